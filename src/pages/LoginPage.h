#pragma once

#include "shell/WizardState.h"
#include "ui/Form1.h"

#include <QObject>

class QLineEdit;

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
    void wireBox(QLineEdit* box, const char* key, QString shell::WizardState::*field);

    Wizard& wizard_;
    ui::Form1 form_;
    bool nextBusy_ = false;
    bool testBusy_ = false;
};

// The text of the "Help" message.
QString HelpText();

}  // namespace pages
