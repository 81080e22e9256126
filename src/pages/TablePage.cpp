#include "pages/TablePage.h"

#include "db/Connection.h"
#include "db/ConnectionString.h"
#include "db/Errors.h"
#include "db/RecordSet.h"
#include "pages/FieldPage.h"
#include "pages/LoginPage.h"
#include "pages/Wizard.h"
#include "shell/Blocking.h"
#include "report/ErrorReport.h"
#include "core/Failure.h"
#include "report/Handler.h"
#include "core/Values.h"
#include "ui/DisabledButtons.h"
#include "ui/EnterPresses.h"
#include "ui/WindowPointer.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>

#include <optional>

namespace pages {

TablePage::TablePage(Wizard& wizard) : wizard_(wizard) {
    wizard_.watchClose(form_);
    connect(form_.PushButton2, &QPushButton::clicked, this, &TablePage::PushButton2_Click);
    connect(form_.PushButton3, &QPushButton::clicked, this, &TablePage::PushButton3_Click);
    // A double-click on a table is a press of "Next >", so it too does
    // nothing while the page waits.
    connect(form_.List1, &QListWidget::itemDoubleClicked, form_.PushButton3, &QPushButton::click);
    ui::EnterPresses::install(form_, *form_.PushButton3);
}

void TablePage::Form_Load() { wizard_.dressPage(form_, form_.pointer()); }

void TablePage::PushButton2_Click() {
    report::Handler h(wizard_.services().boxes, report::handlerLocation(QStringLiteral("Form2"), QStringLiteral("PushButton2_Click")));
    h.step(100, [&] { wizard_.loginPage().window().show(); });
    h.step(102, [&] { form_.hide(); });
}

void TablePage::PushButton3_Click() {
    shell::OneAtATime guard(nextBusy_);
    if (!guard) return;
    report::Handler h(wizard_.services().boxes, report::handlerLocation(QStringLiteral("Form2"), QStringLiteral("PushButton3_Click")));
    // The preview's result is released before its connection.
    std::unique_ptr<db::Connection> connection;
    std::unique_ptr<db::RecordSet> preview;
    h.step(100, [&] { connection = std::make_unique<db::Connection>(); });
    h.step(102, [&] { preview = std::make_unique<db::RecordSet>(); });
    if (h.test(106, [&] { return form_.List1->selectedItems().isEmpty(); })) {
        h.step(176, [&] { wizard_.services().boxes.plain(QLatin1String(report::kProgramTitle), QLatin1String(kSelectTable)); });
        return;
    }
    // The choice as it is now: the list can change while the open waits.
    const QString chosen = form_.List1->selectedItems().constFirst()->text();
    ui::DisabledButtons heldHere(form_);
    h.step(108, [&] { form_.pointer().setPointer(ui::Pointer::Busy); });
    h.step(110, [&] { core::need(connection); });
    h.step(112, [&] {
        const QString cs = db::BuildConnectionString(wizard_.state());
        db::Connection& c = core::need(connection);
        shell::runBlocking([&] { c.Open(cs); });
    });
    h.step(114, [&] { wizard_.state().TableName = chosen; });
    FieldPage& fields = wizard_.fieldPage();
    h.step(116, [&] { fields.window().show(); });
    // The field page is on screen while its preview loads; its buttons come
    // back before the entry steps set them by their rule.
    std::optional<ui::DisabledButtons> heldThere(std::in_place, fields.window());
    h.step(118, [&] { fields.window().List1->clear(); });
    h.step(120, [&] { fields.ClearPreview(); });
    h.step(122, [&] { core::need(connection).CursorLocation = db::adUseClient; });
    // The rows are read as they arrive and cut short at once, so a table of
    // large values never sits whole in memory.
    PreviewSnapshot snapshot;
    h.step(124, [&] {
        db::Connection& c = core::need(connection);
        db::RecordSet& rs = core::need(preview);
        const QString query = PreviewQuery(wizard_.state().TableName);
        shell::runBlocking([&] {
            rs.OpenStreamed(query, c);
            snapshot = TakeSnapshot(rs);
        });
    });
    h.step(126, [&] {
        if (!core::need(preview).isOpen()) db::raiseClosed();
        fields.FillPreview(std::move(snapshot));
    });
    h.loop(
        128, [&] { return core::need(preview).fieldCount(); },
        [&](long long i) {
            h.step(130, [] { QCoreApplication::processEvents(); });
            h.step(132, [&] {
                const QVariant name = core::NullToDefault(preview->fieldName(static_cast<int>(i)), QString());
                fields.window().List1->addItem(name.toString());
            });
        });
    heldThere.reset();
    h.step(142, [&] { fields.UpdateFieldButtons(); });
    h.step(166, [&] { fields.SelectFirstAvailable(); });
    h.step(168, [&] { fields.FocusPreview(); });
    h.step(170, [&] { fields.RemoveChosenFromAvailable(); });
    h.step(172, [&] { form_.hide(); });
    h.step(174, [&] { form_.pointer().setPointer(ui::Pointer::Default); });
}

}  // namespace pages
