#pragma once

#include "state/WizardState.h"
#include "ui/Form1.h"

#include <QObject>

class QLineEdit;
class QListWidget;

namespace db {
class Connection;
}

namespace report {
class Handler;
}

namespace pages {

class Wizard;

// The login page's handlers over its window.
class LoginPage : public QObject {
    Q_OBJECT
public:
    explicit LoginPage(Wizard& wizard);

    ui::Form1& window() { return form_; }

    // The start-up sequence.
    void Form_Load();
    void PushButton2_Click();  // "Help"
    void PushButton3_Click();  // "Next >"
    void PushButton5_Click();  // "Test Connection"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void wireBox(QLineEdit* box, const char* key, QString state::WizardState::*field);

    Wizard& wizard_;
    ui::Form1 form_;
    bool nextBusy_ = false;
    bool testBusy_ = false;
};

inline constexpr const char* kConnectionSuccessful = "Connection successful.";
inline constexpr const char* kCouldNotConnect =
    "Could not connect. Please check with your administrator. Make sure you are allowed to "
    "connect to your database remotely and not just through web-based control panels.";

// The text of the "Help" message.
QString HelpText();

// Steps 110 to 124 of "Next >": the table names of an open connection into
// the table page's list, in the server's order, then the connection closed.
void FillTableList(report::Handler& h, db::Connection& connection, QListWidget& list);

}  // namespace pages
