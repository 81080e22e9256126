#pragma once

#include "ui/Form2.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class QListWidget;

namespace report {
class Handler;
}

namespace ui {
class DisabledButtons;
}

namespace pages {

class Wizard;

// The table page's handlers over its window.
class TablePage : public QObject {
    Q_OBJECT
public:
    explicit TablePage(Wizard& wizard);
    ~TablePage() override;

    ui::Form2& window() { return form_; }

    void Form_Load();
    void PushButton2_Click();  // "< Back"
    void PushButton3_Click();  // "Next >"

    // The login page's listing, steps 112 to 122: the names in the
    // server's order, each once.
    void FillTables(report::Handler& h, const std::optional<QStringList>& names);
    // Step 126: the first table selected, when there is one.
    void SelectFirstTable();

    bool busy() const { return waiting_; }

private:
    Wizard& wizard_;
    ui::Form2 form_;
    bool waiting_ = false;
    std::unique_ptr<ui::DisabledButtons> held_;
};

inline constexpr const char* kSelectTable = "Please select a table";

// Steps 112 to 122 of the login page's "Next >": the names of a listing
// into a list, in the server's order; each step that needs the listing
// fails when there is none.
void FillTableList(report::Handler& h, const std::optional<QStringList>& names, QListWidget& list);

}  // namespace pages
