#pragma once

#include "ui/Pointer.h"

#include <QCursor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <initializer_list>
#include <optional>
#include <vector>

class QWidget;

namespace ui {

// The one pointer setting of a window, which governs the mouse pointer over
// the window and all its controls, and the hover rules that change it:
// moving over a hand button sets the custom pointer, moving over the window
// itself or an arrow surface sets the default one, moving over any other
// control changes nothing, and busy is never replaced by a hover.
class WindowPointer : public QObject {
    Q_OBJECT
public:
    WindowPointer(QWidget& window, std::initializer_list<QWidget*> arrowSurfaces,
                  std::initializer_list<QWidget*> handButtons);

    ui::Pointer pointer() const { return pointer_; }
    // Set by the page actions (busy while they work, default after).
    void setPointer(ui::Pointer pointer);

    // The picture of the custom setting; without one it shows the arrow.
    void setCustomCursor(const QCursor& cursor);
    const std::optional<QCursor>& customCursor() const { return custom_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void movedOver(QWidget& widget);
    void show(const QCursor& cursor);
    void restoreOwnCursors();

    struct OwnCursor {
        QPointer<QWidget> widget;
        QCursor cursor;
    };

    QWidget& window_;
    QHash<const QWidget*, ui::Pointer> hoverRules_;
    ui::Pointer pointer_ = ui::Pointer::Default;
    std::optional<QCursor> custom_;
    // Controls with a cursor of their own (text boxes), kept while a busy or
    // custom pointer covers them.
    std::vector<OwnCursor> covered_;
};

}  // namespace ui
