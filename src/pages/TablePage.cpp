#include "pages/TablePage.h"

#include "core/Failure.h"
#include "db/Errors.h"
#include "pages/Wizard.h"
#include "report/ErrorReport.h"
#include "report/Handler.h"
#include "ui/DisabledButtons.h"
#include "ui/EnterPresses.h"
#include "ui/WindowPointer.h"

#include <QListWidget>
#include <QPushButton>

namespace pages {
namespace {

QString location(const char* handler) {
    return report::handlerLocation(QStringLiteral("Form2"), QLatin1String(handler));
}

// The listing's result, which a failed listing never made.
const QStringList& needListing(const std::optional<QStringList>& names) {
    if (!names) throw core::Failure(db::AccessError::NotOpen, QStringLiteral("Object required"));
    return *names;
}

}  // namespace

void FillTableList(report::Handler& h, const std::optional<QStringList>& names, QListWidget& list) {
    h.loop(
        112,
        [&] {
            const qsizetype n = needListing(names).size();
            list.clear();
            return n;
        },
        [&](long long i) {
            // 114 let window events run, which they do: the listing was
            // read off the window's thread.
            h.step(116, [&] { list.addItem(names->at(static_cast<qsizetype>(i))); });
        });
    // The listing closed its result as it read it; without one there is
    // nothing to close.
    h.step(122, [&] { needListing(names); });
}

TablePage::TablePage(Wizard& wizard) : wizard_(wizard) {
    wizard_.watchClose(form_);
    connect(form_.PushButton2, &QPushButton::clicked, this, &TablePage::PushButton2_Click);
    connect(form_.PushButton3, &QPushButton::clicked, this, &TablePage::PushButton3_Click);
    // A double-click on a table is a press of "Next >", so it too does
    // nothing while the page waits.
    connect(form_.List1, &QListWidget::itemDoubleClicked, form_.PushButton3, &QPushButton::click);
    ui::EnterPresses::install(form_, *form_.PushButton3);
}

TablePage::~TablePage() = default;

void TablePage::Form_Load() { wizard_.dressPage(form_, form_.pointer()); }

void TablePage::FillTables(report::Handler& h, const std::optional<QStringList>& names) {
    FillTableList(h, names, *form_.List1);
}

void TablePage::SelectFirstTable() {
    if (form_.List1->count() >= 1) form_.List1->setCurrentRow(0);
}

void TablePage::PushButton2_Click() {
    report::Handler h(wizard_.services().boxes, location("PushButton2_Click"));
    wizard_.showLogin(h, 100);
    h.step(102, [&] { form_.hide(); });
}

void TablePage::PushButton3_Click() {
    if (waiting_) return;
    report::Handler h(wizard_.services().boxes, location("PushButton3_Click"));
    // 100 and 102 create the connection and result objects: the preview
    // makes its own, off the window's thread.
    if (h.test(106, [&] { return form_.List1->selectedItems().isEmpty(); })) {
        h.step(176, [&] { wizard_.services().boxes.plain(QLatin1String(report::kProgramTitle), QLatin1String(kSelectTable)); });
        return;
    }
    waiting_ = true;
    held_ = std::make_unique<ui::DisabledButtons>(form_);
    h.step(108, [&] { form_.pointer().setPointer(ui::Pointer::Busy); });
    // 110 and 112 open the connection: the field page's preview does, with
    // the login as the boxes hold it now.
    h.step(114, [&] { wizard_.state().TableName = form_.List1->selectedItems().constFirst()->text(); });
    wizard_.showFields(location("PushButton3_Click"), [this] {
        report::Handler h(wizard_.services().boxes, location("PushButton3_Click"));
        held_.reset();
        h.step(172, [&] { form_.hide(); });
        h.step(174, [&] { form_.pointer().setPointer(ui::Pointer::Default); });
        waiting_ = false;
    });
}

}  // namespace pages
