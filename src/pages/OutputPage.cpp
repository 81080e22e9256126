#include "core/Defaults.h"
#include "pages/OutputPage.h"

#include "export/ExportJob.h"
#include "export/ExportRequest.h"
#include "pages/FieldPage.h"
#include "pages/SaveFileDialog.h"
#include "pages/Wizard.h"
#include "shell/Blocking.h"
#include "platform/DesktopFolder.h"
#include "report/ErrorReport.h"
#include "report/FailureReporter.h"
#include "report/Handler.h"
#include "platform/Settings.h"
#include "ui/EnterPresses.h"
#include "ui/WindowPointer.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>

namespace pages {

OutputPage::OutputPage(Wizard& wizard) : wizard_(wizard), reporter_(wizard.services().boxes) {
    wizard_.watchClose(form_);
    connect(form_.PushButton2, &QPushButton::clicked, this, &OutputPage::PushButton2_Click);
    connect(form_.PushButton3, &QPushButton::clicked, this, &OutputPage::PushButton3_Click);
    connect(form_.PushButton4, &QPushButton::clicked, this, &OutputPage::PushButton4_Click);
    ui::EnterPresses::install(form_, *form_.PushButton4);
    initialMinimum_ = form_.ProgressBar1->minimum();
    initialMaximum_ = form_.ProgressBar1->maximum();
    initialValue_ = form_.ProgressBar1->value();
    initialFormat_ = form_.ProgressBar1->format();
    initialTextVisible_ = form_.ProgressBar1->isTextVisible();
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), &form_);
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, this, &OutputPage::PushButton4_Click);
}

void OutputPage::Form_Load() {
    wizard_.dressPage(form_, form_.pointer());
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
        chosen = wizard_.services().saveDialog.askSaveFileNameIn(&form_, folder, QLatin1String(kBrowseTitle),
                                                                 QLatin1String(kBrowseFilter), lastChosen_);
    });
    h.step(108, [&] {
        if (!chosen.isEmpty()) lastChosen_ = chosen;
    });
    if (h.test(110, [&] { return chosen.isEmpty(); })) return;
    h.step(112, [&] { form_.Text1->setText(chosen); });
}

void OutputPage::PushButton2_Click() {
    // Pressed while the export waits, the page would leave under it.
    if (finishBusy_) return;
    report::Handler h(wizard_.services().boxes, report::handlerLocation(QStringLiteral("Form4"), QStringLiteral("PushButton2_Click")));
    FieldPage& fields = wizard_.fieldPage();
    h.step(108, [&] { fields.window().show(); });
    h.step(110, [&] { fields.UpdateFieldButtons(); });
    h.step(134, [&] { fields.SelectFirstAvailable(); });
    h.step(136, [&] { fields.FocusPreview(); });
    h.step(138, [&] { form_.hide(); });
    h.step(140, [&] { fields.RemoveChosenFromAvailable(); });
}

void OutputPage::PushButton4_Click() {
    if (running_ != nullptr) {  // the button reads "Cancel"
        running_->cancel();
        return;
    }
    shell::OneAtATime guard(finishBusy_);
    if (!guard) return;
    report::Handler h(wizard_.services().boxes, report::handlerLocation(QStringLiteral("Form4"), QStringLiteral("PushButton4_Click")));
    if (h.test(106, [&] { return form_.PushButton4->text() == QLatin1String(kExitCaption); })) {
        h.step(108, [&] { wizard_.services().programEnd.end(); });
        return;
    }
    h.step(110, [&] { form_.pointer().setPointer(ui::Pointer::Busy); });
    state::WizardState& state = wizard_.state();
    state.OutputPath = form_.Text1->text();
    state.Separator = form_.Text2->text();
    state.HeaderLine = form_.Check6->isChecked();

    const exporter::ExportRequest request = requestFromControls();
    exporter::ExportJob job(request);
    running_ = &job;
    setRunning(true);
    const exporter::ExportOutcome outcome = job.run(*this);
    running_ = nullptr;
    setRunning(false);
    if (outcome.cancelled) {
        // Not a failure: the page is as before, ready for another try.
        resetProgress();
        form_.pointer().setPointer(ui::Pointer::Default);
        return;
    }

    h.step(188, [&] { form_.PushButton4->setText(QLatin1String(kExitCaption)); });
    h.step(190, [&] {
        if (outcome.failures == 0)
            showWritten(outcome, request);
        else
            resetProgress();
        form_.pointer().setPointer(ui::Pointer::Default);
    });
}

exporter::ExportRequest OutputPage::requestFromControls() const {
    exporter::ExportRequest request;
    exporter::takeWizardState(request, wizard_.state());
    // The chosen list holds the names as the server gave them; the export
    // quotes them itself.
    const QListWidget& chosen = *wizard_.fieldPage().window().List2;
    for (int i = 0; i < chosen.count(); ++i) request.columns << chosen.item(i)->text();
    if (form_.Check7->isChecked()) request.format.quoting = exporter::Quoting::Needed;
    request.format.byteOrderMark = form_.Check8->isChecked();
    return request;
}

void OutputPage::setRunning(bool running) {
    for (QWidget* control : std::initializer_list<QWidget*>{form_.PushButton2, form_.PushButton3, form_.Text1,
                                                            form_.Text2, form_.Check6, form_.Check7, form_.Check8})
        control->setEnabled(!running);
    form_.PushButton4->setText(QLatin1String(running ? kCancelCaption : kFinishCaption));
    escape_->setEnabled(running);
}

void OutputPage::report(const QString& description, const QString& location, int step) {
    reporter_.report(description, location, step);
}

void OutputPage::showProgress(long long rows, long long estimate) {
    QProgressBar& bar = *form_.ProgressBar1;
    if (estimate <= 0) {
        bar.setRange(0, 0);  // busy: no total to measure against
        return;
    }
    // The bar counts in int; scale large tables down.
    const long long scale = std::max(1LL, estimate / 1'000'000'000LL + 1);
    bar.setRange(0, static_cast<int>(estimate / scale));
    bar.setValue(static_cast<int>(std::min(rows, estimate) / scale));
}

void OutputPage::resetProgress() {
    QProgressBar& bar = *form_.ProgressBar1;
    bar.setRange(initialMinimum_, initialMaximum_);
    bar.setValue(initialValue_);
    bar.setFormat(initialFormat_);
    bar.setTextVisible(initialTextVisible_);
}

void OutputPage::showWritten(const exporter::ExportOutcome& outcome, const exporter::ExportRequest& request) {
    QProgressBar& bar = *form_.ProgressBar1;
    bar.setRange(0, 1);
    bar.setValue(1);
    const long long lines = outcome.rows + (request.headerLine ? 1 : 0);
    bar.setFormat(WrittenText(lines, QFileInfo(request.outputPath).fileName()));
    bar.setTextVisible(true);
}

QString WrittenText(long long lines, const QString& fileName) {
    // Grouped as the user's numbers are, also where the locale would omit it.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    const QString count = locale.toString(lines);
    return lines == 1 ? QStringLiteral("%1 line written to %2").arg(count, fileName)
                      : QStringLiteral("%1 lines written to %2").arg(count, fileName);
}

}  // namespace pages
