#include "pages/OutputPage.h"

#include "export/ExportTable.h"
#include "pages/FieldPage.h"
#include "pages/SaveFileDialog.h"
#include "pages/Wizard.h"
#include "shell/Blocking.h"
#include "shell/DesktopFolder.h"
#include "shell/ErrorReport.h"
#include "shell/FailureReporter.h"
#include "shell/Handler.h"
#include "ui/WindowPointer.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace pages {

OutputPage::OutputPage(Wizard& wizard) : wizard_(wizard) {
    wizard_.watchClose(form_);
    connect(form_.PushButton2, &QPushButton::clicked, this, &OutputPage::PushButton2_Click);
    connect(form_.PushButton3, &QPushButton::clicked, this, &OutputPage::PushButton3_Click);
    connect(form_.PushButton4, &QPushButton::clicked, this, &OutputPage::PushButton4_Click);
    initialMinimum_ = form_.ProgressBar1->minimum();
    initialMaximum_ = form_.ProgressBar1->maximum();
    initialValue_ = form_.ProgressBar1->value();
}

void OutputPage::Form_Load() {
    wizard_.dressPage(form_, form_.pointer());
    form_.Text1->setText(shell::DefaultOutputPath());
    form_.Text2->setText(QStringLiteral(","));
}

void OutputPage::PushButton3_Click() {
    shell::Handler h(wizard_.services().boxes, shell::handlerLocation(QStringLiteral("Form4"), QStringLiteral("PushButton3_Click")));
    QString chosen;
    // 100 to 104: the dialog's options, title and filters are set as it opens.
    h.step(106, [&] {
        chosen = wizard_.services().saveDialog.askSaveFileName(&form_, QLatin1String(kBrowseTitle),
                                                               QLatin1String(kBrowseFilter), lastChosen_);
    });
    h.step(108, [&] {
        if (!chosen.isEmpty()) lastChosen_ = chosen;
    });
    if (h.test(110, [&] { return chosen.isEmpty(); })) return;
    h.step(112, [&] { form_.Text1->setText(chosen); });
}

void OutputPage::PushButton2_Click() {
    shell::Handler h(wizard_.services().boxes, shell::handlerLocation(QStringLiteral("Form4"), QStringLiteral("PushButton2_Click")));
    FieldPage& fields = wizard_.fieldPage();
    h.step(108, [&] { fields.window().show(); });
    fields.EnterFieldPage(h, 110);
    h.step(138, [&] { form_.hide(); });
    h.step(140, [&] { fields.RemoveChosenFromAvailable(); });
}

void OutputPage::PushButton4_Click() {
    shell::OneAtATime guard(finishBusy_);
    if (!guard) return;
    shell::WizardState& state = wizard_.state();
    state.OutputPath = form_.Text1->text();
    state.Separator = form_.Text2->text();
    state.HeaderLine = form_.Check6->isChecked();
    const exporter::ExportRequest request = requestFromControls();
    shell::BoxReporter reporter(wizard_.services().boxes);
    setRunning(true);
    exporter::ExportTable(state, reporter, *this, wizard_.services().programEnd, request);
    setRunning(false);
}

exporter::ExportRequest OutputPage::requestFromControls() const {
    const shell::WizardState& state = wizard_.state();
    exporter::ExportRequest request;
    request.server = state.Server;
    request.user = state.User;
    request.password = state.Password;
    request.database = state.Database;
    request.port = state.Port;
    request.table = state.TableName;
    // The chosen list holds the names as the server gave them; the export
    // quotes them itself.
    const QListWidget& chosen = *wizard_.fieldPage().window().List2;
    for (int i = 0; i < chosen.count(); ++i) request.columns << chosen.item(i)->text();
    request.outputPath = form_.Text1->text();
    request.separator = form_.Text2->text();
    request.headerLine = form_.Check6->isChecked();
    if (form_.Check7->isChecked()) request.format.quoting = exporter::Quoting::Needed;
    request.format.byteOrderMark = form_.Check8->isChecked();
    return request;
}

void OutputPage::setRunning(bool running) {
    for (QWidget* control : std::initializer_list<QWidget*>{form_.PushButton2, form_.PushButton3, form_.Text1,
                                                            form_.Text2, form_.Check6, form_.Check7, form_.Check8})
        control->setEnabled(!running);
}

QString OutputPage::finishCaption() const { return form_.PushButton4->text(); }

void OutputPage::setFinishCaption(const QString& caption) { form_.PushButton4->setText(caption); }

void OutputPage::setPointer(shell::Pointer pointer) { form_.pointer().setPointer(pointer); }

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
    form_.ProgressBar1->setRange(initialMinimum_, initialMaximum_);
    form_.ProgressBar1->setValue(initialValue_);
}

}  // namespace pages
