#include "ui/Controls.h"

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
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QTableView>
#include <algorithm>

namespace ui {
namespace {

const QString kCaption = QStringLiteral("Stavrix");

QFont arialBold(double points) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setWeight(QFont::Bold);
    return font;
}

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
    AsteriskStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

QFont ControlFont() { return arialBold(9); }

QFont ButtonFont() { return arialBold(11.25); }

void SetBackColour(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    widget.setPalette(palette);
    widget.setBackgroundRole(QPalette::Window);
    widget.setAutoFillBackground(true);
}

void SetUpPageWindow(QWidget& window, double widthTwips, double heightTwips) {
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
    window.setFixedSize(TwipsToPixels(widthTwips), TwipsToPixels(heightTwips));
    window.setWindowTitle(kCaption);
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
    return label;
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
    auto* list = place(new QListWidget(parent), name, box, ControlFont());
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSortingEnabled(false);
    return list;
}

QPushButton* MakePushButton(QWidget* parent, const char* name, const QString& text, const TwipsBox& box) {
    auto* button = place(new QPushButton(text, parent), name, box, ButtonFont());
    QPalette palette = button->palette();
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
    auto* check = place(new QCheckBox(text, parent), name, box, ControlFont());
    check->setChecked(ticked);
    SetBackColour(*check, ColourFromValue(colour::White));
    return check;
}

QTableView* MakeGrid(QWidget* parent, const char* name, const TwipsBox& box) {
    auto* grid = place(new QTableView(parent), name, box, ControlFont());
    // Tab leaves the grid for the next control instead of walking its cells.
    grid->setTabKeyNavigation(false);
    grid->horizontalHeader()->setFont(ControlFont());
    grid->verticalHeader()->setFont(ControlFont());
    return grid;
}

QProgressBar* MakeProgressBar(QWidget* parent, const char* name, const QString& text, const TwipsBox& box) {
    auto* bar = place(new QProgressBar(parent), name, box, ControlFont());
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
    palette.setColor(QPalette::WindowText, ColourFromValue(colour::WindowText));
    line->setPalette(palette);
    PlaceLine(*line, x1, y1, x2, y2);
    return line;
}

void PlaceLine(QFrame& line, double x1, double y1, double x2, double y2) {
    const int left = TwipsToPixels(std::min(x1, x2));
    const int top = TwipsToPixels(std::min(y1, y2));
    const int right = TwipsToPixels(std::max(x1, x2));
    const int bottom = TwipsToPixels(std::max(y1, y2));
    const bool across = bottom == top;
    line.setFrameShape(across ? QFrame::HLine : QFrame::VLine);
    line.setGeometry(left, top, across ? std::max(1, right - left) : 1,
                     across ? 1 : std::max(1, bottom - top));
}

void SetTabOrder(std::initializer_list<QWidget*> controls) {
    QWidget* previous = nullptr;
    for (QWidget* control : controls) {
        if (previous) QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

}  // namespace ui
