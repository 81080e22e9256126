#pragma once

#include <QObject>
#include <QPointer>

class QPushButton;
class QWidget;

namespace ui {

// Enter on a page presses its forward button, wherever the focus is, unless
// the focused control takes Enter itself: a focused push button is pressed
// instead, and a control that accepts the key keeps it. A disabled button
// is not pressed. Owned by the window it watches.
class EnterPresses : public QObject {
    Q_OBJECT
public:
    static void install(QWidget& window, QPushButton& forward);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EnterPresses(QWidget& window, QPushButton& forward);

    QPointer<QPushButton> forward_;
};

}  // namespace ui
