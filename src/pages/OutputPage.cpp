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
#include "ui/EnterPresses.h"
#include "ui/WindowPointer.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace pages {

OutputPage::OutputPage(Wizard& wizard) : wizard_(wizard) {
    wizard_.watchClose(form_);
    connect(form_.PushButton2, &QPushButton::clicked, this, &OutputPage::PushButton2_Click);
    connect(form_.PushButton3, &QPushButton::clicked, this, &OutputPage::PushButton3_Click);
    connect(form_.PushButton4, &QPushButton::clicked, this, &OutputPage::PushButton4_Click);
    ui::EnterPresses::install(form_, *form_.PushButton4);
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
    shell::Handler h(wizard_.services().boxes, shell::handlerLocation(QStringLiteral("Form4"), QStringLiteral("PushButton2_Click")));
    FieldPage& fields = wizard_.fieldPage();
    h.step(108, [&] { fields.window().show(); });
    h.step(110, [&] { fields.UpdateFieldButtons(); });
    h.step(134, [&] { fields.SelectFirstAvailable(); });
    h.step(136, [&] { fields.FocusPreview(); });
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
    shell::BoxReporter reporter(wizard_.services().boxes);
    exporter::ExportTable(state, reporter, *this, wizard_.services().programEnd);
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
