#include "ui/EnterPresses.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace ui {

void EnterPresses::install(QWidget& window, QPushButton& forward) {
    window.installEventFilter(new EnterPresses(window, forward));
}

EnterPresses::EnterPresses(QWidget& window, QPushButton& forward) : QObject(&window), forward_(&forward) {}

bool EnterPresses::eventFilter(QObject* watched, QEvent* event) {
    // Key events reach the window only when the focused control left them.
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return QObject::eventFilter(watched, event);
    if (key->modifiers() & ~Qt::KeypadModifier) return QObject::eventFilter(watched, event);
    // Held down, Enter would press the button again and again.
    if (key->isAutoRepeat()) return true;
    auto* window = static_cast<QWidget*>(watched);
    auto* focused = qobject_cast<QPushButton*>(window->focusWidget());
    QPushButton* target = focused ? focused : forward_.data();
    if (target) target->click();
    return true;
}

}  // namespace ui
