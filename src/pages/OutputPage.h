#pragma once

#include "export/ExportRequest.h"
#include "export/ExportPage.h"
#include "ui/Form4.h"

#include <QObject>

namespace pages {

class Wizard;

// The output page's handlers over its window; it is also what the export
// touches on the page (the Finish caption, the pointer, the progress bar).
class OutputPage : public QObject, public exporter::ExportPage {
    Q_OBJECT
public:
    explicit OutputPage(Wizard& wizard);

    ui::Form4& window() { return form_; }

    void Form_Load();
    void PushButton2_Click();  // "< Back"
    void PushButton3_Click();  // "..."
    void PushButton4_Click();  // "Finish", then "Exit"

    QString finishCaption() const override;
    void setFinishCaption(const QString& caption) override;
    void setPointer(shell::Pointer pointer) override;
    void showProgress(long long rows, long long estimate) override;
    void resetProgress() override;

private:
    // One export's inputs as the page and the wizard hold them now.
    exporter::ExportRequest requestFromControls() const;
    // While an export runs nothing else on the page can be pressed or typed.
    void setRunning(bool running);

    Wizard& wizard_;
    ui::Form4 form_;
    QString lastChosen_;
    int initialMinimum_ = 0;
    int initialMaximum_ = 100;
    int initialValue_ = 0;
    bool finishBusy_ = false;
};

inline constexpr const char* kBrowseTitle = "Choose output file";
// The dialog's filters: text files, comma-separated files, all files.
inline constexpr const char* kBrowseFilter = "Text Files (*.txt);;CSV Files (*.csv);;All Files (*)";

}  // namespace pages
