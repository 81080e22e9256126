/*
 * Makes the controls of the wizard pages as designed: each is named, placed from a twips box
 * relative to its parent and given its font, then coloured or fitted as its kind needs. Two proxy
 * styles change drawing: one shows "*" in password boxes, the other draws a two-pixel highlight
 * frame around the focused button, check box, list or grid. Every style made here is parented to
 * its control, so it is deleted with it. Lines are placed from two twips points, and the tab order
 * is chained from a list.
 */
#include "ui/Controls.h"

#include "report/MessageBoxes.h"
#include "ui/Colour.h"
#include "ui/Icon.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QTableView>
#include <algorithm>

namespace ui {
namespace {


// The size is set as a fractional point size, so 11.25 points is kept rather than rounded.
QFont arialBold(double points) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setWeight(QFont::Bold);
    return font;
}

// Geometry is set before anything that reads the control's width, such as fitCaption.
template <class T>
T* place(T* control, const char* name, const TwipsBox& box, const QFont& font) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(TwipsRect(box));
    control->setFont(font);
    return control;
}

// Qt's styles mask passwords with a dot; the login page shows "*".
class AsteriskStyle : public QProxyStyle {
public:
    // The base is a fresh copy of the application's current style, which the proxy takes over, so
    // everything but the mask looks as it does elsewhere.
    AsteriskStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// A caption is never cut: a label or check box is at least as wide as its
// text needs in its font, growing to the right of its designed left.
template <class T>
T* fitCaption(T* control) {
    // sizeHint is measured in the font that place set; the control only grows, so one 60 pixels
    // wide whose text needs 75 becomes 75 wide, with the same left and height.
    const int needed = control->sizeHint().width();
    if (needed > control->width()) control->resize(needed, control->height());
    return control;
}

// The focus as a clear frame in the highlight colour: the plain look draws
// it faintly, or only after the keyboard moved it.
class FocusMarkStyle : public QProxyStyle {
public:
    FocusMarkStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // The control is drawn as usual first, and the mark over it.
        QProxyStyle::drawControl(element, option, painter, widget);
        if (!(option->state & State_HasFocus)) return;
        // A button's mark sits 2 pixels inside its edge: a rect of (0,0,100,30) is marked as
        // (2,2,96,26).
        if (element == CE_PushButton) mark(option->rect.adjusted(2, 2, -2, -2), *option, painter);
        else if (element == CE_CheckBox) mark(option->rect, *option, painter);
        else if (element == CE_ShapedFrame && qobject_cast<const QAbstractItemView*>(widget))
            mark(option->rect, *option, painter);
    }

    // Lists keep room inside their frame for the whole mark.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        const int base = QProxyStyle::pixelMetric(metric, option, widget);
        // Item views get a frame at least as wide as the mark, so their contents do not paint over
        // it.
        if (metric == PM_DefaultFrameWidth && qobject_cast<const QAbstractItemView*>(widget))
            return std::max(base, kMarkWidth);
        return base;
    }

private:
    static void mark(const QRect& rect, const QStyleOption& option, QPainter* painter) {
        painter->save();
        // The active highlight is used even in an inactive window, so the mark keeps its colour.
        QPen pen(option.palette.color(QPalette::Active, QPalette::Highlight), kMarkWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the rect is inset by half the pen width to keep the
        // whole stroke inside: for (0,0,100,30) the path is (1,1,98,28).
        painter->drawRect(QRectF(rect).adjusted(kMarkWidth / 2.0, kMarkWidth / 2.0, -kMarkWidth / 2.0, -kMarkWidth / 2.0));
        painter->restore();
    }
    static constexpr int kMarkWidth = 2;
};

// Each control its own, which goes with it.
template <class T>
T* markFocus(T* control) {
    auto* style = new FocusMarkStyle;
    style->setParent(control);
    control->setStyle(style);
    return control;
}

}  // namespace

QFont ControlFont() { return arialBold(9); }

QFont ButtonFont() { return arialBold(11.25); }

void SetBackColour(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    widget.setPalette(palette);
    widget.setBackgroundRole(QPalette::Window);
    // Without auto-fill a child widget does not paint its Window colour.
    widget.setAutoFillBackground(true);
}

void SetUpPageWindow(QWidget& window, double widthTwips, double heightTwips) {
    // CustomizeWindowHint drops the default decorations, so only the hints named here appear and
    // there is no maximise box.
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
    // A fixed size also stops the user from resizing the window.
    window.setFixedSize(TwipsToPixels(widthTwips), TwipsToPixels(heightTwips));
    window.setWindowTitle(QLatin1String(report::kProgramTitle));
    window.setWindowIcon(ProgramIcon());
    SetBackColour(window, ColourFromValue(colour::White));
}

QGroupBox* MakeFrame(QWidget* parent, const char* name, const QString& title, const TwipsBox& box) {
    auto* frame = place(new QGroupBox(title, parent), name, box, ControlFont());
    SetBackColour(*frame, ColourFromValue(colour::White));
    return frame;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const TwipsBox& box) {
    auto* label = place(new QLabel(text, parent), name, box, ControlFont());
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetBackColour(*label, ColourFromValue(colour::White));
    // Fitted after the font is set, so the width is measured in Arial bold.
    return fitCaption(label);
}

QLineEdit* MakeTextBox(QWidget* parent, const char* name, const QString& text, const TwipsBox& box) {
    return place(new QLineEdit(text, parent), name, box, ControlFont());
}

QLineEdit* MakePasswordBox(QWidget* parent, const char* name, const TwipsBox& box) {
    QLineEdit* text = MakeTextBox(parent, name, QString(), box);
    auto* style = new AsteriskStyle;
    style->setParent(text);
    text->setStyle(style);
    text->setEchoMode(QLineEdit::Password);
    return text;
}

QListWidget* MakeList(QWidget* parent, const char* name, const TwipsBox& box) {
    auto* list = markFocus(place(new QListWidget(parent), name, box, ControlFont()));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Sorting is off, so items keep the order they were added in; this matters where a list's
    // order is read back, as with the chosen fields.
    list->setSortingEnabled(false);
    return list;
}

QPushButton* MakePushButton(QWidget* parent, const char* name, const QString& text, const TwipsBox& box) {
    auto* button = markFocus(place(new QPushButton(text, parent), name, box, ButtonFont()));
    QPalette palette = button->palette();
    // The face is white in every colour group.
    palette.setColor(QPalette::Button, ColourFromValue(colour::White));
    // Only the enabled states: a disabled button keeps the greyed text that
    // tells it apart.
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::ButtonText, ColourFromValue(colour::ButtonText));
    button->setPalette(palette);
    // Enter in a text box must not press a button of its own accord.
    button->setAutoDefault(false);
    return button;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& text, bool ticked,
                        const TwipsBox& box) {
    auto* check = markFocus(place(new QCheckBox(text, parent), name, box, ControlFont()));
    check->setChecked(ticked);
    SetBackColour(*check, ColourFromValue(colour::White));
    return fitCaption(check);
}

QTableView* MakeGrid(QWidget* parent, const char* name, const TwipsBox& box) {
    auto* grid = markFocus(place(new QTableView(parent), name, box, ControlFont()));
    // Tab leaves the grid for the next control instead of walking its cells.
    grid->setTabKeyNavigation(false);
    grid->horizontalHeader()->setFont(ControlFont());
    grid->verticalHeader()->setFont(ControlFont());
    return grid;
}

QProgressBar* MakeProgressBar(QWidget* parent, const char* name, const QString& text, const TwipsBox& box) {
    auto* bar = place(new QProgressBar(parent), name, box, ControlFont());
    // The range runs from 0 to 100 and starts empty; the caption is stored as the format but not
    // drawn while the text is hidden.
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setFormat(text);
    bar->setTextVisible(false);
    return bar;
}

QFrame* MakeLine(QWidget* parent, const char* name, double x1, double y1, double x2, double y2) {
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(1);
    QPalette palette = line->palette();
    // A plain QFrame line draws in WindowText, so this role sets its colour.
    palette.setColor(QPalette::WindowText, ColourFromValue(colour::WindowText));
    line->setPalette(palette);
    PlaceLine(*line, x1, y1, x2, y2);
    return line;
}

void PlaceLine(QFrame& line, double x1, double y1, double x2, double y2) {
    // The endpoints are sorted, so either order works; a line is horizontal only when both y
    // values round to the same pixel row, and otherwise it is placed as a vertical line.
    const int left = TwipsToPixels(std::min(x1, x2));
    const int top = TwipsToPixels(std::min(y1, y2));
    const int right = TwipsToPixels(std::max(x1, x2));
    const int bottom = TwipsToPixels(std::max(y1, y2));
    const bool across = bottom == top;
    line.setFrameShape(across ? QFrame::HLine : QFrame::VLine);
    // The length is at least one pixel: left 7 and right 133 at row 33 give an HLine at (7,33),
    // 126 by 1.
    line.setGeometry(left, top, across ? std::max(1, right - left) : 1,
                     across ? 1 : std::max(1, bottom - top));
}

void SetTabOrder(std::initializer_list<QWidget*> controls) {
    // Each control is chained to the one before it; with fewer than two nothing changes.
    QWidget* previous = nullptr;
    for (QWidget* control : controls) {
        if (previous) QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

}  // namespace ui
