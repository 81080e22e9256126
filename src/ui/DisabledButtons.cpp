#include "ui/DisabledButtons.h"

#include <QApplication>
#include <QPushButton>
#include <QWidget>

namespace ui {

DisabledButtons::DisabledButtons(QWidget& window) {
    focused_ = qobject_cast<QPushButton*>(QApplication::focusWidget());
    if (focused_ && focused_->window() != &window) focused_ = nullptr;
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (!button->isEnabled()) continue;
        button->setEnabled(false);
        disabled_.emplace_back(button);
    }
}

DisabledButtons::~DisabledButtons() { release(); }

void DisabledButtons::release() {
    for (const QPointer<QPushButton>& button : disabled_)
        if (button) button->setEnabled(true);
    disabled_.clear();
    // Disabling the focused button moved the focus on; it comes back when
    // nothing else took it meanwhile.
    if (focused_ && focused_->isEnabled() && focused_->window()->isVisible() &&
        qobject_cast<QPushButton*>(QApplication::focusWidget()) == nullptr)
        focused_->setFocus();
    focused_ = nullptr;
}

}  // namespace ui
