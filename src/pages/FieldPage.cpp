/*
 * Runs the field page. Entering from the table page loads a preview of the chosen table as a job
 * off the window's thread. When that job finishes, the page fills the grid and the available list
 * (List1), sets buttons, selection and focus, and only then calls back. The arrow buttons and
 * double clicks move names between List1 and the chosen list (List2), and each move sets the
 * buttons again by what the lists hold. Next copies List2 into the wizard state's Columns and
 * shows the output page; Back returns to the tables. While the preview loads, waiting_ makes
 * busy() true and held_ keeps the buttons off.
 */
#include "pages/FieldPage.h"

#include "core/Values.h"
#include "db/Errors.h"
#include "db/Identifier.h"
#include "jobs/PageJobs.h"
#include "state/FaultSteps.h"
#include "pages/RemoveDuplicates.h"
#include "pages/Wizard.h"
#include "report/ErrorReport.h"
#include "report/Handler.h"
#include "state/Requests.h"
#include "ui/DisabledButtons.h"
#include "ui/EnterPresses.h"

#include <QListWidget>
#include <QPushButton>
#include <QTableView>

namespace pages {

FieldPage::FieldPage(Wizard& wizard) : wizard_(wizard) {
    wizard_.watchClose(form_);
    form_.DataGrid1->setModel(&preview_);
    // The grid only shows the preview; its cells cannot be edited.
    form_.DataGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(form_.PushButton2, &QPushButton::clicked, this, &FieldPage::PushButton2_Click);
    connect(form_.PushButton3, &QPushButton::clicked, this, &FieldPage::PushButton3_Click);
    connect(form_.PushButton5, &QPushButton::clicked, this, &FieldPage::PushButton5_Click);
    connect(form_.PushButton6, &QPushButton::clicked, this, &FieldPage::PushButton6_Click);
    connect(form_.PushButton7, &QPushButton::clicked, this, &FieldPage::PushButton7_Click);
    connect(form_.PushButton8, &QPushButton::clicked, this, &FieldPage::PushButton8_Click);
    connect(form_.List1, &QListWidget::itemDoubleClicked, this, &FieldPage::List1_DblClick);
    connect(form_.List2, &QListWidget::itemDoubleClicked, this, &FieldPage::List2_DblClick);
    ui::EnterPresses::install(form_, *form_.PushButton3);
}

FieldPage::~FieldPage() = default;

void FieldPage::Form_Load() { wizard_.dressPage(form_, form_.pointer()); }

void FieldPage::EnterFromTables(const QString& location, std::function<void()> done) {
    report::Handler h(wizard_.services().boxes, location);
    h.step(116, [&] { form_.show(); });
    // On screen while its preview loads; its buttons come back before the
    // entry steps set them by their rule.
    waiting_ = true;
    // Holding this object keeps the window's buttons off until held_ is reset in the finish
    // callback.
    held_ = std::make_unique<ui::DisabledButtons>(form_);
    h.step(118, [&] { form_.List1->clear(); });
    h.step(120, [&] { ClearPreview(); });
    // 122 to 124: the preview is read whole off the window's thread, each
    // value cut short as it arrives; 112 opens its connection there.
    if (loading_) loading_.release()->deleteLater();
    loading_ = jobs::previewJob(wizard_.state().Login, wizard_.state().TableName);
    wizard_.jobs().add(*loading_);
    // location and done are captured by value: this method and its Handler are gone by the time
    // the preview arrives.
    loading_->onFinished(this, [this, location, done = std::move(done)](const jobs::Preview& o) {
                report::Handler h(wizard_.services().boxes, location);
                // A fault from the job is reported as the numbered steps it failed at, before any
                // later step runs.
                if (o.fault) h.report(state::previewSteps(*o.fault));
                // An empty list when no snapshot came, so the loop's body never indexes a missing
                // snapshot.
                const QStringList names = o.snapshot ? o.snapshot->names : QStringList();
                h.step(126, [&] {
                    // Without a snapshot, step 126 fails as a closed connection instead of
                    // dereferencing the empty optional.
                    if (!o.snapshot) db::raiseClosed();
                    FillPreview(*o.snapshot);
                });
                h.loop(
                    128,
                    [&] {
                        // The count is read inside step 128, so a missing snapshot fails there
                        // too.
                        if (!o.snapshot) db::raiseClosed();
                        return names.size();
                    },
                    [&](long long i) {
                        // 130 let window events run, which they do.
                        h.step(132, [&] {
                            // The loop's index is a long long; it is cast to the list's index
                            // type.
                            const QVariant name = core::NullToDefault(names.at(static_cast<qsizetype>(i)), QString());
                            form_.List1->addItem(name.toString());
                        });
                    });
                held_.reset();
                // busy() turns false here, before the entry steps and done run.
                waiting_ = false;
                h.step(142, [&] { UpdateFieldButtons(); });
                h.step(166, [&] { SelectFirstAvailable(); });
                h.step(168, [&] { FocusPreview(); });
                // List2 is not cleared on entry, so a name chosen on an earlier visit is taken out
                // of the freshly filled List1.
                h.step(170, [&] { RemoveChosenFromAvailable(); });
                // done runs only here, once the preview has arrived, not when EnterFromTables
                // returns.
                done();
            });
    loading_->start();
}

void FieldPage::ClearPreview() { preview_.clear(); }

void FieldPage::FillPreview(jobs::PreviewSnapshot snapshot) { preview_.load(std::move(snapshot)); }

void FieldPage::UpdateFieldButtons() {
    // Example: 4 available and 0 chosen turn on ">" and ">>" and leave "<", "<<" and "Next >" off.
    const bool available = form_.List1->count() > 0;
    form_.PushButton5->setEnabled(available);
    form_.PushButton6->setEnabled(available);
    const bool chosen = form_.List2->count() > 0;
    for (QPushButton* button : {form_.PushButton7, form_.PushButton8, form_.PushButton3}) button->setEnabled(chosen);
}

void FieldPage::SelectFirstAvailable() {
    if (form_.List1->count() > 0) form_.List1->setCurrentRow(0);
}

void FieldPage::FocusPreview() { form_.DataGrid1->setFocus(); }

void FieldPage::RemoveChosenFromAvailable() { RemoveDuplicates(*form_.List1, *form_.List2); }

// Moves only the first selected item, appended to the end of the target. It returns false when
// nothing is selected, so the callers skip the button update.
bool FieldPage::moveSelected(QListWidget& source, QListWidget& target) {
    const QList<QListWidgetItem*> selected = source.selectedItems();
    if (selected.isEmpty()) return false;
    target.addItem(selected.constFirst()->text());
    // takeItem hands the item over, so it is deleted here. Its row is looked up while it is still
    // in the list.
    delete source.takeItem(source.row(selected.constFirst()));
    // Nothing stays picked in the source afterwards, so a second ">" without a new selection asks
    // for a field instead of moving another one.
    source.setCurrentRow(-1);
    source.clearSelection();
    return true;
}

void FieldPage::moveOne(QListWidget& source, QListWidget& target, const char* handler) {
    report::Handler h(wizard_.services().boxes, report::handlerLocation(QStringLiteral("Form3"), QLatin1String(handler)));
    // An empty selection shows the "select a field" message at step 130 and moves nothing.
    if (h.test(100, [&] { return source.selectedItems().isEmpty(); })) {
        h.step(130, [&] { wizard_.services().boxes.plain(QLatin1String(report::kProgramTitle), QLatin1String(kSelectField)); });
        return;
    }
    // The result is not needed here: the selection was just found non-empty.
    h.step(102, [&] { moveSelected(source, target); });
    h.step(106, [&] { UpdateFieldButtons(); });
}

void FieldPage::moveAll(QListWidget& source, QListWidget& target, const char* handler) {
    report::Handler h(wizard_.services().boxes, report::handlerLocation(QStringLiteral("Form3"), QLatin1String(handler)));
    h.step(100, [&] {
        // All items are copied in order first and removed afterwards. With 3 items the target gets
        // them appended as rows 0, 1 and 2.
        for (int i = 0; i < source.count(); ++i) target.addItem(source.item(i)->text());
    });
    h.step(106, [&] {
        // Removing from the last row down keeps each remaining index valid; counting up would skip
        // every other item.
        for (int i = source.count() - 1; i >= 0; --i) delete source.takeItem(i);
    });
    h.step(112, [&] { UpdateFieldButtons(); });
}

void FieldPage::PushButton5_Click() { moveOne(*form_.List1, *form_.List2, "PushButton5_Click"); }
void FieldPage::PushButton7_Click() { moveOne(*form_.List2, *form_.List1, "PushButton7_Click"); }
void FieldPage::PushButton6_Click() { moveAll(*form_.List1, *form_.List2, "PushButton6_Click"); }
void FieldPage::PushButton8_Click() { moveAll(*form_.List2, *form_.List1, "PushButton8_Click"); }

// A double click goes without the step handler, so an empty selection does nothing and shows no
// message.
void FieldPage::List1_DblClick() {
    if (moveSelected(*form_.List1, *form_.List2)) UpdateFieldButtons();
}

void FieldPage::List2_DblClick() {
    if (moveSelected(*form_.List2, *form_.List1)) UpdateFieldButtons();
}

void FieldPage::PushButton3_Click() {
    report::Handler h(wizard_.services().boxes, report::handlerLocation(QStringLiteral("Form3"), QStringLiteral("PushButton3_Click")));
    // A reference: the chosen names are written straight into the wizard's state.
    QStringList& columns = wizard_.state().Columns;
    // Cleared first, so Columns is exactly List2 in list order and not added to an earlier visit's
    // names.
    h.step(106, [&] { columns.clear(); });
    h.step(108, [&] {
        for (int i = 0; i < form_.List2->count(); ++i) columns << form_.List2->item(i)->text();
    });
    // 110 to 114 joined the names into the quoted list, which the request
    // now makes of them (WizardState::ColumnList).
    wizard_.showOutput(h, 116);
    // The page hides only after the output page was shown.
    h.step(118, [&] { form_.hide(); });
}

void FieldPage::PushButton2_Click() {
    report::Handler h(wizard_.services().boxes, report::handlerLocation(QStringLiteral("Form3"), QStringLiteral("PushButton2_Click")));
    wizard_.showTablesAgain(h, 100);
    // The page hides only after the tables were shown again.
    h.step(102, [&] { form_.hide(); });
}

}  // namespace pages
