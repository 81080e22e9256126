#include "ui/WindowPointer.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>

namespace ui {
namespace {

// The pages' controls carry their names; the parts Qt builds inside them
// (viewports, headers, scroll bars) have none or a "qt_" one.
bool isNamedControl(const QWidget& widget) {
    const QString name = widget.objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

}  // namespace

WindowPointer::WindowPointer(QWidget& window, std::initializer_list<QWidget*> arrowSurfaces,
                             std::initializer_list<QWidget*> handButtons)
    : QObject(&window), window_(window) {
    for (QWidget* surface : arrowSurfaces) hoverRules_.insert(surface, ui::Pointer::Default);
    for (QWidget* button : handButtons) hoverRules_.insert(button, ui::Pointer::Custom);
    // Every move counts, not only entering: watch the window and everything
    // in it with mouse tracking on.
    window_.setMouseTracking(true);
    window_.installEventFilter(this);
    for (QWidget* child : window_.findChildren<QWidget*>()) {
        child->setMouseTracking(true);
        child->installEventFilter(this);
    }
}

void WindowPointer::setPointer(ui::Pointer pointer) {
    pointer_ = pointer;
    switch (pointer) {
    case ui::Pointer::Default:
        restoreOwnCursors();
        window_.unsetCursor();
        break;
    case ui::Pointer::Busy:
        show(QCursor(Qt::WaitCursor));
        break;
    case ui::Pointer::Custom:
        show(custom_ ? *custom_ : QCursor(Qt::ArrowCursor));
        break;
    }
}

void WindowPointer::setCustomCursor(const QCursor& cursor) {
    custom_ = cursor;
    if (pointer_ == ui::Pointer::Custom) show(cursor);
}

bool WindowPointer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        // A move that a child passed on to its parent has been seen already,
        // by the widget right under the mouse.
        if (!widget->childAt(at)) movedOver(*widget);
    }
    return false;
}

void WindowPointer::movedOver(QWidget& widget) {
    for (QWidget* w = &widget; w; w = w->parentWidget()) {
        const auto rule = hoverRules_.constFind(w);
        std::optional<ui::Pointer> wanted;
        if (rule != hoverRules_.cend())
            wanted = *rule;
        else if (w == &window_)
            wanted = ui::Pointer::Default;
        else if (!isNamedControl(*w))
            continue;  // part of a control: its control decides
        if (wanted && pointer_ != ui::Pointer::Busy && pointer_ != *wanted) setPointer(*wanted);
        return;
    }
}

void WindowPointer::show(const QCursor& cursor) {
    window_.setCursor(cursor);
    for (QWidget* child : window_.findChildren<QWidget*>()) {
        if (!child->testAttribute(Qt::WA_SetCursor)) continue;  // follows the window
        const bool known = std::any_of(covered_.begin(), covered_.end(),
                                       [child](const OwnCursor& own) { return own.widget == child; });
        if (!known) covered_.push_back({child, child->cursor()});
        child->setCursor(cursor);
    }
}

void WindowPointer::restoreOwnCursors() {
    for (const OwnCursor& own : covered_)
        if (own.widget) own.widget->setCursor(own.cursor);
    covered_.clear();
}

}  // namespace ui
