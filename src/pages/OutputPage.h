#pragma once

#include "jobs/ExportJob.h"
#include "report/FailureReporter.h"
#include "state/WizardState.h"
#include "ui/Form4.h"

#include <QObject>

#include <memory>

class QShortcut;

namespace pages {

class Wizard;

// The output page's handlers over its window. While its export runs it
// also watches the job: progress on the bar, then failures in message
// boxes.
class OutputPage : public QObject {
    Q_OBJECT
public:
    explicit OutputPage(Wizard& wizard);
    ~OutputPage() override;

    ui::Form4& window() { return form_; }

    void Form_Load();
    void PushButton2_Click();  // "< Back"
    void PushButton3_Click();  // "..."
    void PushButton4_Click();  // "Finish", "Cancel" while it runs, then "Exit"
    void PushButton5_Click();  // "Copy Command Line"

    void showProgress(long long rows, long long estimate);
    bool busy() const { return run_ && run_->job().isRunning(); }

private:
    // The page's boxes into the wizard's choices, as Finish takes them.
    void readChoices(state::WizardState& state) const;
    // The export's outcome: failures in boxes, then steps 188 and 190.
    void exported(const jobs::ExportResult& result);
    // While an export runs nothing else on the page can be pressed or typed,
    // and the Finish button (or Escape) cancels it.
    void setRunning(bool running);
    void resetProgress();
    // A full bar that says how many lines went to which file.
    void showWritten(const exporter::Outcome& outcome);

    Wizard& wizard_;
    ui::Form4 form_;
    QShortcut* escape_;
    QString lastChosen_;
    int initialMinimum_ = 0;
    int initialMaximum_ = 100;
    int initialValue_ = 0;
    QString initialFormat_;
    bool initialTextVisible_ = false;
    std::unique_ptr<jobs::RunningExport> run_;
};

inline constexpr const char* kBrowseTitle = "Choose output file";
inline constexpr const char* kFinishCaption = "Finish";
inline constexpr const char* kCancelCaption = "Cancel";
inline constexpr const char* kExitCaption = "Exit";

// The bar's text while an export runs against the server's estimate of
// its rows: the share done, as "42%".
inline constexpr const char* kProgressFormat = "%p%";

// The bar's text after a completed export: "12,001 lines written to output.txt".
QString WrittenText(long long lines, const QString& fileName);
// The bar's tooltip when values of a file without quotes will not read
// back: how many, and what keeps them whole.
QString AmbiguityNote(long long values);

}  // namespace pages
