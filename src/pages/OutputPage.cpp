/*
 * Runs the output page. The path box's name picks the file type and, with it, which format
 * controls are on; Browse opens a save dialog near the typed path. Finish reads the controls into
 * the wizard state, builds an export request and runs it as a RunningExport job. While the job
 * runs, setRunning turns the other controls off and makes Finish a Cancel, also bound to Escape;
 * progress signals drive the bar. exported() then brings the controls back and shows the written
 * count or resets the bar, and the button reads Exit. The copy button builds the same request from
 * a copy of the state and puts its command line on the clipboard.
 */
#include "core/Defaults.h"
#include "pages/OutputPage.h"

#include "state/FaultSteps.h"
#include "pages/OutputFileType.h"
#include "cli/CopiedCommandLine.h"
#include "export/formats/FileTypes.h"
#include "pages/Clipboard.h"
#include "pages/SaveFileDialog.h"
#include "pages/Wizard.h"
#include "state/Requests.h"
#include "platform/DesktopFolder.h"
#include "report/ErrorReport.h"
#include "report/FailureReporter.h"
#include "report/Handler.h"
#include "platform/Settings.h"
#include "report/MessageBoxes.h"
#include "ui/EnterPresses.h"
#include "ui/WindowPointer.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>
#include <limits>

namespace pages {

OutputPage::OutputPage(Wizard& wizard) : wizard_(wizard) {
    wizard_.watchClose(form_);
    connect(form_.PushButton2, &QPushButton::clicked, this, &OutputPage::PushButton2_Click);
    connect(form_.PushButton3, &QPushButton::clicked, this, &OutputPage::PushButton3_Click);
    connect(form_.PushButton4, &QPushButton::clicked, this, &OutputPage::PushButton4_Click);
    connect(form_.PushButton5, &QPushButton::clicked, this, &OutputPage::PushButton5_Click);
    ui::EnterPresses::install(form_, *form_.PushButton4);
    // The bar's designed look is kept so resetProgress can bring it back after a cancelled or
    // failed export.
    initialMinimum_ = form_.ProgressBar1->minimum();
    initialMaximum_ = form_.ProgressBar1->maximum();
    initialValue_ = form_.ProgressBar1->value();
    initialFormat_ = form_.ProgressBar1->format();
    initialTextVisible_ = form_.ProgressBar1->isTextVisible();
    // Parented to the window, which owns and deletes it; it is off until an export runs, when
    // Escape cancels.
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), &form_);
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, this, &OutputPage::PushButton4_Click);
    // The name's end picks the kind of file, and with it the controls that apply.
    connect(form_.Text1, &QLineEdit::textChanged, this, [this] { showFileTypeControls(form_); });
}

OutputPage::~OutputPage() = default;

void OutputPage::Form_Load() {
    wizard_.dressPage(form_, form_.pointer());
    // Setting the box fires textChanged, so the format controls match the default path's type from
    // the start.
    form_.Text1->setText(platform::DefaultOutputPath());
    form_.Text2->setText(QLatin1String(core::defaults::Separator));
}

void OutputPage::PushButton3_Click() {
    report::Handler h(wizard_.services().boxes, report::handlerLocation(QStringLiteral("Form4"), QStringLiteral("PushButton3_Click")));
    QString chosen;
    // 100 to 104: the dialog's options, title and filters are set as it opens.
    h.step(106, [&] {
        // It opens where the box's path lies, when that folder is there.
        const QFileInfo typed(form_.Text1->text());
        const QString folder = !form_.Text1->text().isEmpty() && typed.dir().exists() ? typed.absolutePath() : QString();
        SaveFileDialog& dialog = wizard_.services().saveDialog;
        // It shows the type the box's name has.
        chosen = dialog.askSaveFileNameOfType(&form_, folder, QLatin1String(kBrowseTitle), exporter::dialogFilters(),
                                              exporter::dialogFilterOf(form_.Text1->text()), lastChosen_);
        // The type chosen in the dialog is the one written.
        chosen = exporter::withChosenEnding(chosen, dialog.chosenFilter());
    });
    h.step(108, [&] {
        // An empty name counts as no choice: it keeps lastChosen_ and the box as they were.
        if (!chosen.isEmpty()) lastChosen_ = chosen;
    });
    if (h.test(110, [&] { return chosen.isEmpty(); })) return;
    h.step(112, [&] { form_.Text1->setText(chosen); });
}

void OutputPage::PushButton2_Click() {
    // Pressed while the export waits, the page would leave under it.
    if (busy()) return;
    report::Handler h(wizard_.services().boxes, report::handlerLocation(QStringLiteral("Form4"), QStringLiteral("PushButton2_Click")));
    wizard_.showFieldsAgain(h);
}

void OutputPage::PushButton4_Click() {
    if (busy()) {  // the button reads "Cancel"
        // While the job runs this is Cancel: it only asks the job to stop, and exported() later
        // reports the outcome.
        run_->job().cancel();
        return;
    }
    report::Handler h(wizard_.services().boxes, report::handlerLocation(QStringLiteral("Form4"), QStringLiteral("PushButton4_Click")));
    // The caption decides: once an export has ended it reads Exit, and the press ends the program.
    if (h.test(106, [&] { return form_.PushButton4->text() == QLatin1String(kExitCaption); })) {
        h.step(108, [&] { wizard_.services().programEnd.end(); });
        return;
    }
    h.step(110, [&] { form_.pointer().setPointer(ui::Pointer::Busy); });
    state::WizardState& state = wizard_.state();
    // Written into the wizard's own state, unlike the copy button, which reads into a copy.
    readChoices(state);

    std::optional<exporter::ExportRequest> request;
    h.step(112, [&] { request = state::exportRequest(state); });
    // A request that could not be built leaves the page as it was, with the default pointer back.
    if (!request) {
        form_.pointer().setPointer(ui::Pointer::Default);
        return;
    }
    // An earlier run is handed to the event loop for deletion instead of being destroyed inside
    // this handler.
    if (run_) run_.release()->deleteLater();
    run_ = std::make_unique<jobs::RunningExport>(std::move(*request), wizard_.services().targets);
    wizard_.jobs().add(run_->job());
    connect(&run_->relay(), &jobs::ProgressRelay::progress, this,
            [this](qint64 rows, qint64 estimate, qint64) { showProgress(rows, estimate); });
    // Every row is written and the file's end is (a workbook is packed):
    // the bar says it works on, not that it is done.
    connect(&run_->relay(), &jobs::ProgressRelay::finishing, this, [this] {
        // A 0 to 0 range makes the bar show busy motion without a value.
        form_.ProgressBar1->setRange(0, 0);
        form_.ProgressBar1->setTextVisible(initialTextVisible_);
    });
    connect(run_.get(), &jobs::RunningExport::finished, this, &OutputPage::exported);
    // Controls go off before the job starts, so no press changes the choices while it runs.
    setRunning(true);
    run_->start();
}

void OutputPage::readChoices(state::WizardState& state) const {
    state.OutputPath = form_.Text1->text();
    state.Separator = form_.Text2->text();
    state.HeaderLine = form_.Check6->isChecked();
    state.QuoteValues = form_.Check7->isChecked();
    state.ByteOrderMark = form_.Check8->isChecked();
    pickFileType(state.OutputPath, state);
}

void OutputPage::PushButton5_Click() {
    report::Handler h(wizard_.services().boxes, report::handlerLocation(QStringLiteral("Form4"), QStringLiteral("PushButton5_Click")));
    // The export Finish would run now; copying changes no choice.
    state::WizardState state = wizard_.state();
    readChoices(state);
    std::optional<exporter::ExportRequest> request;
    h.step(100, [&] { request = state::exportRequest(state); });
    if (!request) return;
    h.step(102, [&] {
        wizard_.clipboard().setText(cli::commandLineFor(*request));
    });
}

void OutputPage::exported(const jobs::ExportResult& result) {
    // Controls come back first on every outcome, so the page does not stay in its running state.
    setRunning(false);
    const exporter::Outcome& outcome = result.outcome;
    // The same location as Finish, so these steps are reported as part of its handler.
    report::Handler h(wizard_.services().boxes, report::handlerLocation(QStringLiteral("Form4"), QStringLiteral("PushButton4_Click")));
    if (outcome.fault) h.report(state::exportSteps(*outcome.fault));
    if (outcome.cancelled) {
        // Not a failure: the page is as before, ready for another try.
        resetProgress();
        form_.pointer().setPointer(ui::Pointer::Default);
        for (const QString& warning : run_->warnings())
            wizard_.services().boxes.plain(QLatin1String(report::kProgramTitle), warning);
        return;
    }
    // Any outcome that was not cancelled, failed or not, turns the button into Exit.
    h.step(188, [&] { form_.PushButton4->setText(QLatin1String(kExitCaption)); });
    h.step(190, [&] {
        if (!outcome.failed())
            showWritten(outcome);
        else
            resetProgress();
        form_.pointer().setPointer(ui::Pointer::Default);
    });
    // Warnings come last, after the bar shows the result.
    for (const QString& warning : run_->warnings())
        wizard_.services().boxes.plain(QLatin1String(report::kProgramTitle), warning);
}

void OutputPage::setRunning(bool running) {
    // PushButton4 is left out of this list: it stays on as Cancel.
    for (QWidget* control : std::initializer_list<QWidget*>{form_.PushButton2, form_.PushButton3, form_.Text1,
                                                            form_.Text2, form_.Check6, form_.Check7, form_.Check8,
                                                            form_.PushButton5})
        control->setEnabled(!running);
    form_.PushButton4->setText(QLatin1String(running ? kCancelCaption : kFinishCaption));
    escape_->setEnabled(running);
    // Turning every control on would also enable options the type does not take; this sets the
    // format controls back by the path's type.
    if (!running) showFileTypeControls(form_);
}

void OutputPage::showProgress(long long rows, long long estimate) {
    QProgressBar& bar = *form_.ProgressBar1;
    // A zero or negative estimate gives no total, so the busy bar is shown instead of dividing by
    // it.
    if (estimate <= 0) {
        bar.setRange(0, 0);  // busy: no total to measure against
        bar.setTextVisible(initialTextVisible_);
        return;
    }
    // The bar counts in int: a larger table counts in millionths, so the
    // share it shows stays exact.
    const long long done = std::min(rows, estimate);
    if (estimate <= std::numeric_limits<int>::max()) {
        bar.setRange(0, static_cast<int>(estimate));
        bar.setValue(static_cast<int>(done));
    } else {
        constexpr int kSteps = 1'000'000;
        bar.setRange(0, kSteps);
        // Example: 1,500,000,000 rows done of an estimate of 3,000,000,000 gives 0.5 × 1,000,000 =
        // 500,000 of 1,000,000.
        bar.setValue(static_cast<int>(static_cast<double>(done) / static_cast<double>(estimate) * kSteps));
    }
    bar.setFormat(QLatin1String(kProgressFormat));
    bar.setTextVisible(true);
}

void OutputPage::resetProgress() {
    QProgressBar& bar = *form_.ProgressBar1;
    bar.setRange(initialMinimum_, initialMaximum_);
    bar.setValue(initialValue_);
    bar.setFormat(initialFormat_);
    bar.setTextVisible(initialTextVisible_);
    // Clears the ambiguity note a previous export may have left.
    bar.setToolTip(QString());
}

void OutputPage::showWritten(const exporter::Outcome& outcome) {
    const state::WizardState& state = wizard_.state();
    QProgressBar& bar = *form_.ProgressBar1;
    // A 0 to 1 range set at 1 shows the bar full.
    bar.setRange(0, 1);
    bar.setValue(1);
    // The header line counts as written: 500 rows with a header give 501 lines.
    const long long lines = outcome.rows + (state.HeaderLine ? 1 : 0);
    QString text = WrittenText(lines, QFileInfo(state.OutputPath).fileName());
    // A file without quotes whose values hold the separator, a quote or a
    // line break reads back wrong: said where the user looks for the result.
    const long long ambiguous = outcome.ambiguousValues;
    // Example: 2 such values append "; 2 values will not read back" to the bar's text.
    if (ambiguous > 0)
        text += QStringLiteral("; ") + QLocale().toString(ambiguous) +
                (ambiguous == 1 ? QStringLiteral(" value will not read back") : QStringLiteral(" values will not read back"));
    bar.setFormat(text);
    // An empty tip clears one a previous export left.
    bar.setToolTip(ambiguous > 0 ? AmbiguityNote(ambiguous) : QString());
    bar.setTextVisible(true);
}

// The wording follows the count: 1 gives "1 value contains", 3 give "3 values contain".
QString AmbiguityNote(long long values) {
    return QLocale().toString(values) +
           (values == 1 ? QStringLiteral(" value contains") : QStringLiteral(" values contain")) +
           QStringLiteral(" the separator, a quotation mark or a line break; \"Put quotes around values that need "
                          "them (CSV)\" keeps them whole.");
}

QString WrittenText(long long lines, const QString& fileName) {
    // Grouped as the user's numbers are, also where the locale would omit it.
    QLocale locale;
    // Clearing the flag forces grouping, so in an English locale 12345 lines read "12,345 lines
    // written to out.csv".
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    const QString count = locale.toString(lines);
    // Only exactly 1 takes the singular; 0 reads "0 lines written to".
    return lines == 1 ? QStringLiteral("%1 line written to %2").arg(count, fileName)
                      : QStringLiteral("%1 lines written to %2").arg(count, fileName);
}

}  // namespace pages
