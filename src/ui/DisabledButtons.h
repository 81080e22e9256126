#pragma once

#include <QPointer>
#include <vector>

class QPushButton;
class QWidget;

namespace ui {

// While a handler waits on the server its window keeps handling events, so
// the window's push buttons are disabled for that time: a click then does
// nothing. Each button it disabled is enabled again when it ends (or on
// release()), and the focus goes back to the button that held it.
class DisabledButtons {
public:
    explicit DisabledButtons(QWidget& window);
    ~DisabledButtons();
    DisabledButtons(const DisabledButtons&) = delete;
    DisabledButtons& operator=(const DisabledButtons&) = delete;

    void release();

private:
    std::vector<QPointer<QPushButton>> disabled_;
    QPointer<QPushButton> focused_;
};

}  // namespace ui
