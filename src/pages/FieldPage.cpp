#include "pages/FieldPage.h"

#include "db/Connection.h"
#include "db/Errors.h"
#include "db/Identifier.h"
#include "db/RecordSet.h"
#include "pages/OutputPage.h"
#include "pages/TablePage.h"
#include "pages/Wizard.h"
#include "shell/Blocking.h"
#include "shell/DelDupes.h"
#include "shell/ErrorReport.h"
#include "shell/Failure.h"
#include "shell/Handler.h"
#include "ui/EnterPresses.h"

#include <QListWidget>
#include <QPushButton>
#include <QTableView>

namespace pages {
namespace {

// Runs a step numbered when a guarded handler runs it, plainly otherwise.
template <class F>
void stepOrRun(shell::Handler* h, int line, F&& action) {
    if (h) h->step(line, std::forward<F>(action));
    else action();
}

}  // namespace

QString PreviewQuery(const QString& table) {
    return QStringLiteral("SELECT * FROM ") + db::quoteIdentifier(table) + QStringLiteral(" LIMIT 100;");
}

FieldPage::FieldPage(Wizard& wizard) : wizard_(wizard) {
    wizard_.watchClose(form_);
    form_.DataGrid1->setModel(&preview_);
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

void FieldPage::Form_Load() { wizard_.dressPage(form_, form_.pointer()); }

void FieldPage::ClearPreview() { preview_.clear(); }

void FieldPage::LoadPreview(shell::Handler& h, std::unique_ptr<db::Connection>& connection,
                            std::unique_ptr<db::RecordSet>& result, const QString& table) {
    h.step(122, [&] { shell::need(connection).CursorLocation = db::adUseClient; });
    // The rows are read as they arrive and cut short at once, so a table of
    // large values never sits whole in memory.
    PreviewSnapshot snapshot;
    h.step(124, [&] {
        db::Connection& c = shell::need(connection);
        db::RecordSet& rs = shell::need(result);
        const QString query = PreviewQuery(table);
        shell::runBlocking([&] {
            rs.OpenStreamed(query, c);
            snapshot = TakeSnapshot(rs);
        });
    });
    h.step(126, [&] {
        db::RecordSet& rs = shell::need(result);
        if (!rs.isOpen()) throw shell::Failure(db::kErrNotOpen, QStringLiteral("Operation is not allowed when the object is closed."));
        preview_.load(std::move(snapshot));
    });
}

void FieldPage::UpdateFieldButtons(shell::Handler* h, int line) {
    const bool available = form_.List1->count() > 0;
    stepOrRun(h, line, [] {});
    if (available) {
        stepOrRun(h, line + 2, [&] { form_.PushButton5->setEnabled(true); });
        stepOrRun(h, line + 4, [&] { form_.PushButton6->setEnabled(true); });
    } else {
        stepOrRun(h, line + 6, [&] { form_.PushButton5->setEnabled(false); });
        stepOrRun(h, line + 8, [&] { form_.PushButton6->setEnabled(false); });
    }
    const int chosenLine = line + 10;
    const bool chosen = form_.List2->count() > 0;
    stepOrRun(h, chosenLine, [] {});
    for (int k = 0; k < 3; ++k) {
        QPushButton* button = k == 0 ? form_.PushButton7 : k == 1 ? form_.PushButton8 : form_.PushButton3;
        stepOrRun(h, chosenLine + (chosen ? 2 : 8) + 2 * k, [&] { button->setEnabled(chosen); });
    }
}

void FieldPage::EnterFieldPage(shell::Handler& h, int line) {
    UpdateFieldButtons(&h, line);
    h.step(line + 24, [&] {
        if (form_.List1->count() > 0) form_.List1->setCurrentRow(0);
    });
    h.step(line + 26, [&] { form_.DataGrid1->setFocus(); });
}

void FieldPage::RemoveChosenFromAvailable() { shell::RemoveDuplicates(*form_.List1, *form_.List2); }

bool FieldPage::moveSelected(QListWidget& source, QListWidget& target) {
    const QList<QListWidgetItem*> selected = source.selectedItems();
    if (selected.isEmpty()) return false;
    target.addItem(selected.constFirst()->text());
    delete source.takeItem(source.row(selected.constFirst()));
    source.setCurrentRow(-1);
    source.clearSelection();
    return true;
}

void FieldPage::moveOne(QListWidget& source, QListWidget& target, const char* handler, int updateLine) {
    shell::Handler h(wizard_.services().boxes, shell::handlerLocation(QStringLiteral("Form3"), QLatin1String(handler)));
    if (h.test(100, [&] { return source.selectedItems().isEmpty(); })) {
        h.step(130, [&] { wizard_.services().boxes.plain(QLatin1String(shell::kProgramTitle), QLatin1String(kSelectField)); });
        return;
    }
    h.step(102, [&] { moveSelected(source, target); });
    UpdateFieldButtons(&h, updateLine);
}

void FieldPage::moveAll(QListWidget& source, QListWidget& target, const char* handler) {
    shell::Handler h(wizard_.services().boxes, shell::handlerLocation(QStringLiteral("Form3"), QLatin1String(handler)));
    h.step(100, [&] {
        for (int i = 0; i < source.count(); ++i) target.addItem(source.item(i)->text());
    });
    h.step(106, [&] {
        for (int i = source.count() - 1; i >= 0; --i) delete source.takeItem(i);
    });
    UpdateFieldButtons(&h, 112);
}

void FieldPage::PushButton5_Click() { moveOne(*form_.List1, *form_.List2, "PushButton5_Click", 106); }
void FieldPage::PushButton7_Click() { moveOne(*form_.List2, *form_.List1, "PushButton7_Click", 106); }
void FieldPage::PushButton6_Click() { moveAll(*form_.List1, *form_.List2, "PushButton6_Click"); }
void FieldPage::PushButton8_Click() { moveAll(*form_.List2, *form_.List1, "PushButton8_Click"); }

void FieldPage::List1_DblClick() {
    if (moveSelected(*form_.List1, *form_.List2)) UpdateFieldButtons(nullptr, 0);
}

void FieldPage::List2_DblClick() {
    if (moveSelected(*form_.List2, *form_.List1)) UpdateFieldButtons(nullptr, 0);
}

void FieldPage::PushButton3_Click() {
    shell::Handler h(wizard_.services().boxes, shell::handlerLocation(QStringLiteral("Form3"), QStringLiteral("PushButton3_Click")));
    QString& columns = wizard_.state().ColumnList;
    h.step(106, [&] { columns.clear(); });
    h.step(108, [&] {
        for (int i = 0; i < form_.List2->count(); ++i)
            columns += db::quoteIdentifier(form_.List2->item(i)->text()) + QStringLiteral(", ");
    });
    h.step(114, [&] { columns.chop(2); });
    h.step(116, [&] { wizard_.outputPage().window().show(); });
    h.step(118, [&] { form_.hide(); });
}

void FieldPage::PushButton2_Click() {
    shell::Handler h(wizard_.services().boxes, shell::handlerLocation(QStringLiteral("Form3"), QStringLiteral("PushButton2_Click")));
    h.step(100, [&] { wizard_.tablePage().window().show(); });
    h.step(102, [&] { form_.hide(); });
}

}  // namespace pages
