#pragma once

#include "state/WizardState.h"
#include "ui/Form1.h"

#include <QObject>

#include <memory>
#include <optional>

class QLineEdit;

namespace jobs {
template <class Result>
class Job;
struct TableListing;
}  // namespace jobs

namespace ui {
class DisabledButtons;
class Splash;
}  // namespace ui

namespace pages {

class Wizard;

// The login page's handlers over its window.
class LoginPage : public QObject {
    Q_OBJECT
public:
    explicit LoginPage(Wizard& wizard);
    ~LoginPage() override;

    ui::Form1& window() { return form_; }

    // The start-up sequence. It goes on after the splash and after the
    // stored login's test, each from the event loop.
    void Form_Load();
    void PushButton2_Click();  // "Help"
    void PushButton3_Click();  // "Next >"
    void PushButton5_Click();  // "Test Connection"

    // Whether the page waits: on the splash, or on the server.
    bool busy() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void wireBox(QLineEdit* box, const char* key, QString db::ConnectionParams::*field);
    void afterSplash();
    void wait();
    void stopWaiting();

    Wizard& wizard_;
    ui::Form1 form_;
    std::unique_ptr<ui::Splash> splash_;
    bool starting_ = false;
    // At most one piece of server work at a time; its buttons are off meanwhile.
    std::unique_ptr<jobs::Job<bool>> test_;
    std::unique_ptr<jobs::Job<jobs::TableListing>> listing_;
    std::unique_ptr<ui::DisabledButtons> held_;
};

inline constexpr const char* kConnectionSuccessful = "Connection successful.";
inline constexpr const char* kCouldNotConnect =
    "Could not connect. Please check with your administrator. Make sure you are allowed to "
    "connect to your database remotely and not just through web-based control panels.";

// The text of the "Help" message.
QString HelpText();

}  // namespace pages
