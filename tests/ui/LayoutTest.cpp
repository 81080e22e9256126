#include "ui/Form1.h"
#include "ui/Form2.h"
#include "ui/Form3.h"
#include "ui/Form4.h"
#include "ui/Icon.h"
#include "ui/Layouts.h"
#include "ui/Splash.h"
#include "platform/Settings.h"
#include "ui/UiSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <map>

// The places and sizes of the controls come from the one table of the
// windows' designs (ui/Layouts.h): each window must be built exactly as its
// table says. What must not drift with a slip in that table is typed here on
// its own: the window's inner size, every text the user reads, the tab
// order, the fonts, and that controls lie inside their frames and push
// buttons clear of each other.
namespace {

using ui::layout::Kind;

int px(double twips) { return static_cast<int>(std::floor(twips / 15.0 + 0.5)); }

// The text a control shows: a frame's title, a caption, a text box's text,
// a progress bar's text; "" for the others.
QString shownText(QWidget& w) {
    if (auto* frame = qobject_cast<QGroupBox*>(&w)) return frame->title();
    if (auto* label = qobject_cast<QLabel*>(&w)) return label->text();
    if (auto* text = qobject_cast<QLineEdit*>(&w)) return text->text();
    if (auto* button = qobject_cast<QAbstractButton*>(&w)) return button->text();
    if (auto* bar = qobject_cast<QProgressBar*>(&w)) return bar->format();
    return QString();
}

bool isKind(QWidget& w, Kind kind) {
    switch (kind) {
    case Kind::Frame: return qobject_cast<QGroupBox*>(&w);
    case Kind::Label:
    case Kind::Picture: return qobject_cast<QLabel*>(&w);
    case Kind::TextBox: {
        auto* text = qobject_cast<QLineEdit*>(&w);
        return text && text->echoMode() == QLineEdit::Normal;
    }
    case Kind::PasswordBox: {
        auto* text = qobject_cast<QLineEdit*>(&w);
        return text && text->echoMode() == QLineEdit::Password;
    }
    case Kind::List: return qobject_cast<QListWidget*>(&w);
    case Kind::PushButton: return qobject_cast<QPushButton*>(&w);
    case Kind::CheckBox: return qobject_cast<QCheckBox*>(&w);
    case Kind::Grid: return qobject_cast<QTableView*>(&w);
    case Kind::ProgressBar: return qobject_cast<QProgressBar*>(&w);
    case Kind::Line: {
        auto* f = qobject_cast<QFrame*>(&w);
        return f && w.metaObject() == &QFrame::staticMetaObject &&
               (f->frameShape() == QFrame::HLine || f->frameShape() == QFrame::VLine);
    }
    }
    return false;
}

// A line runs from its first point and is one pixel thick.
QRect lineRect(double x1, double y1, double x2, double y2) {
    return QRect(px(x1), px(y1), std::max(1, px(x2) - px(x1)), std::max(1, px(y2) - px(y1)));
}

void expectFont(const QFont& font, double points, const std::string& what) {
    EXPECT_EQ(font.family(), QStringLiteral("Arial")) << what;
    EXPECT_DOUBLE_EQ(font.pointSizeF(), points) << what;
    EXPECT_EQ(font.weight(), QFont::Bold) << what;
}

// The built window against its design: its name and inner size, and every
// control of the table, and no other named one but the extra ones, of its
// kind, with its text, in its frame, at its rectangle, in the font of its
// kind.
void expectBuiltAsDesigned(QWidget& window, const ui::layout::Window& design, const QStringList& extra = {}) {
    EXPECT_EQ(window.objectName(), QString::fromLatin1(design.name));
    EXPECT_EQ(window.size(), QSize(px(design.width), px(design.height))) << design.name;
    QStringList expectedNames = extra;
    for (const ui::layout::Control& row : design.controls) {
        const std::string what = std::string(design.name) + "." + row.name;
        expectedNames << QString::fromLatin1(row.name);
        QWidget& w = uitest::control(window, QString::fromLatin1(row.name));
        ASSERT_TRUE(isKind(w, row.kind)) << what << " is a " << w.metaObject()->className();
        EXPECT_EQ(shownText(w), QString::fromUtf8(row.text)) << what;
        const QString container = *row.container ? QString::fromLatin1(row.container) : window.objectName();
        EXPECT_EQ(w.parentWidget()->objectName(), container) << what;
        const ui::TwipsBox& b = row.box;
        QRect designed = row.kind == Kind::Line ? lineRect(b.left, b.top, b.left + b.width, b.top + b.height)
                                                : QRect(px(b.left), px(b.top), px(b.width), px(b.height));
        // A caption longer than its design widens the control to the right.
        if (row.kind == Kind::Label || row.kind == Kind::CheckBox)
            designed.setWidth(std::max(designed.width(), w.sizeHint().width()));
        EXPECT_EQ(w.geometry(), designed) << what;
        if (auto* check = qobject_cast<QCheckBox*>(&w)) {
            EXPECT_EQ(check->isChecked(), row.ticked) << what;
        }
        if (row.kind == Kind::PushButton) {
            expectFont(w.font(), 11.25, what);
        } else if (row.kind != Kind::Line && row.kind != Kind::ProgressBar && row.kind != Kind::Picture) {
            expectFont(w.font(), 9, what);
        }
        if (row.kind == Kind::Frame || row.kind == Kind::Label || row.kind == Kind::Line) {
            EXPECT_EQ(w.focusPolicy(), Qt::NoFocus) << what;
        }
    }
    QStringList actualNames;
    for (QWidget* w : uitest::namedControls(window)) actualNames << w->objectName();
    actualNames.sort();
    expectedNames.sort();
    EXPECT_EQ(actualNames, expectedNames) << design.name;
}

// Every text the window shows, as the user reads it: the listed controls
// show exactly their text, every other named control none.
void expectTexts(QWidget& window, const std::map<QString, QString>& texts) {
    for (const auto& [name, text] : texts) uitest::control(window, name);
    for (QWidget* w : uitest::namedControls(window)) {
        const auto listed = texts.find(w->objectName());
        EXPECT_EQ(shownText(*w), listed == texts.end() ? QString() : listed->second)
            << window.objectName().toStdString() << "." << w->objectName().toStdString();
    }
}

void expectPageWindow(QWidget& window, double widthTwips, double heightTwips) {
    const QSize inner(px(widthTwips), px(heightTwips));
    EXPECT_EQ(window.size(), inner);
    EXPECT_EQ(window.minimumSize(), inner);
    EXPECT_EQ(window.maximumSize(), inner);
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(window.isWindow());
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Stavrix"));
    QList<int> sizes;
    for (QSize s : window.windowIcon().availableSizes()) sizes << s.width();
    EXPECT_EQ(sizes, ui::kIconSizes);
}

// Tab from the first control round to it again, as the user does. The
// design's tab order, less the controls that Tab passes by, is that order.
void expectTabOrder(QWidget& window, const ui::layout::Window& design, const QStringList& order) {
    QStringList designed;
    for (const char* name : design.tabOrder) {
        QWidget& w = uitest::control(window, QString::fromLatin1(name));
        if (w.focusPolicy() & Qt::TabFocus) designed << w.objectName();
    }
    EXPECT_EQ(designed, order) << design.name;

    ASSERT_TRUE(uitest::showActive(window));
    uitest::control(window, order.first()).setFocus(Qt::TabFocusReason);
    QStringList visited;
    for (int i = 0; i <= order.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        visited << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(visited, order + QStringList{order.first()}) << window.objectName().toStdString();
    window.hide();
}

// Where a control lies in its window.
QRect inWindow(QWidget& window, const QWidget& control) {
    return QRect(control.mapTo(&window, QPoint(0, 0)), control.size());
}

// Every control (but those passed by) lies wholly inside its frame or
// window, and no push button overlaps another anywhere in the window. With
// apart, the controls of one frame or of the window are clear of each other
// too (the login page's labels touch their text boxes by design).
void expectInsideAndApart(QWidget& window, bool apart, const QStringList& passedBy = {}) {
    QList<QWidget*> controls;
    for (QWidget* c : uitest::namedControls(window))
        if (!passedBy.contains(c->objectName())) controls << c;
    const std::string where = window.objectName().toStdString() + ".";
    for (QWidget* c : controls) {
        const std::string what = where + c->objectName().toStdString();
        EXPECT_TRUE(QRect(QPoint(0, 0), c->parentWidget()->size()).contains(c->geometry())) << what;
        for (QWidget* other : controls) {
            if (other == c) continue;
            if (apart && other->parentWidget() == c->parentWidget()) {
                EXPECT_FALSE(c->geometry().intersects(other->geometry()))
                    << what << " and " << other->objectName().toStdString();
            }
            if (qobject_cast<QPushButton*>(c) && qobject_cast<QPushButton*>(other)) {
                EXPECT_FALSE(inWindow(window, *c).intersects(inWindow(window, *other)))
                    << what << " and " << other->objectName().toStdString();
            }
        }
    }
}

}  // namespace

TEST(Layout, LoginPageMatchesItsDesign) {
    ui::Form1 w;
    expectPageWindow(w, 8040, 3690);
    expectBuiltAsDesigned(w, ui::layout::kLoginPage);
    expectTexts(w, {{"Frame1", "MySQL Login"},
                    {"Label2", "Server:"},
                    {"Label9", "Port:"},
                    {"Label1", "Username:"},
                    {"Label4", "Password:"},
                    {"Label3", "Database:"},
                    {"PushButton5", "Test Connection"},
                    {"PushButton2", "Help"},
                    {"PushButton3", "Next >"}});
    expectTabOrder(w, ui::layout::kLoginPage,
                   {"Text1", "Text5", "Text2", "Text3", "Text4", "PushButton5", "PushButton2", "PushButton3"});

    // The password box shows one "*" a character, never the text.
    QTest::keyClicks(w.Text3, QStringLiteral("s3cr"));
    EXPECT_EQ(w.Text3->text(), QStringLiteral("s3cr"));
    EXPECT_EQ(w.Text3->displayText(), QStringLiteral("****"));
}

TEST(Layout, TablePageMatchesItsDesign) {
    ui::Form2 w;
    expectPageWindow(w, 5880, 2640);
    expectBuiltAsDesigned(w, ui::layout::kTablePage);
    expectTexts(w, {{"Frame1", "Which table do you want to export as a text file?"},
                    {"PushButton2", "< Back"},
                    {"PushButton3", "Next >"}});
    EXPECT_EQ(w.List1->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(w.List1->isSortingEnabled());
    expectTabOrder(w, ui::layout::kTablePage, {"List1", "PushButton2", "PushButton3"});
}

TEST(Layout, FieldPageMatchesItsDesign) {
    ui::Form3 w;
    expectPageWindow(w, 5880, 5085);
    expectBuiltAsDesigned(w, ui::layout::kFieldPage);
    expectTexts(w, {{"Label2", " Preview:"},
                    {"Label1", " Which fields would you like to export to a text file?"},
                    {"PushButton5", ">"},
                    {"PushButton6", ">>"},
                    {"PushButton7", "<"},
                    {"PushButton8", "<<"},
                    {"PushButton2", "< Back"},
                    {"PushButton3", "Next >"}});
    expectFont(w.DataGrid1->horizontalHeader()->font(), 9, "DataGrid1 headings");
    for (QListWidget* list : {w.List1, w.List2}) {
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_FALSE(list->isSortingEnabled());
    }
    expectTabOrder(w, ui::layout::kFieldPage,
                   {"List1", "DataGrid1", "List2", "PushButton2", "PushButton3", "PushButton5", "PushButton6",
                    "PushButton7", "PushButton8"});
}

TEST(Layout, OutputPageMatchesItsDesign) {
    ui::Form4 w;
    expectPageWindow(w, 5880, 5350);
    expectBuiltAsDesigned(w, ui::layout::kOutputPage);
    expectTexts(w, {{"Frame1", "Save Output To This Text File"},
                    {"Text1", "Text1"},
                    {"PushButton3", "..."},
                    {"Frame2", "Separate Fields With These Character(s)"},
                    {"Text2", "Text2"},
                    {"Frame3", "First Line Options"},
                    {"Check6", "First line in text file will contain field names"},
                    {"Frame4", "Format"},
                    {"Check7", "Put quotes around values that need them (CSV)"},
                    {"Check8", "Begin the file with a byte-order mark (for spreadsheets)"},
                    {"PushButton2", "< Back"},
                    {"PushButton4", "Finish"},
                    {"ProgressBar1", "Progress Bar"},
                    {"PushButton5", "Copy Command Line"},
                    {"Label1", "-p asks for the password"}});
    EXPECT_TRUE(w.Check6->isChecked());
    EXPECT_FALSE(w.Check7->isChecked());
    EXPECT_FALSE(w.Check8->isChecked());
    EXPECT_EQ(w.ProgressBar1->value(), w.ProgressBar1->minimum());
    expectTabOrder(w, ui::layout::kOutputPage,
                   {"PushButton2", "PushButton4", "PushButton5", "Text1", "PushButton3", "Text2", "Check6", "Check7",
                    "Check8"});
}

TEST(Layout, ControlsLieInsideTheirFramesAndButtonsApart) {
    ui::Form1 login;
    ui::Form2 tables;
    ui::Form3 fields;
    ui::Form4 output;
    expectInsideAndApart(login, false);
    for (QWidget* page : std::initializer_list<QWidget*>{&tables, &fields, &output}) expectInsideAndApart(*page, true);

    QTemporaryDir folder;
    QSettings store(folder.filePath(QStringLiteral("Stavrix.ini")), QSettings::IniFormat);
    platform::Settings settings(store);
    uitest::ManualClock clock;
    ui::Splash splash(settings, folder.path(), clock);
    // The border's lines run on past the window by design.
    expectInsideAndApart(splash, true, {"Line1", "Line2", "Line3", "Line4"});
}

// The format frame sits below the first-line frame like the frames above
// it; the controls under the frames move down by exactly what it takes,
// from where the page without the format frame had them.
TEST(Layout, OutputPageFormatFrameMakesRoomBelowTheFrames) {
    ui::Form4 w;
    const auto gapBelow = [](const QWidget* upper, const QWidget* lower) {
        return lower->y() - (upper->y() + upper->height());
    };
    const int gap = gapBelow(w.Frame1, w.Frame2);
    EXPECT_GT(gap, 0);
    EXPECT_EQ(gapBelow(w.Frame2, w.Frame3), gap);
    EXPECT_EQ(gapBelow(w.Frame3, w.Frame4), gap);
    EXPECT_EQ(w.Frame4->x(), w.Frame3->x());
    EXPECT_EQ(w.Frame4->width(), w.Frame3->width());
    const int shift = w.Frame4->height() + gap;

    // The page without the format frame: below the first-line frame, the
    // line, the two buttons and the progress bar, then the window's edge.
    const struct {
        QWidget* control;
        QRect before;
    } below[] = {
        {w.Line1, {px(120), px(2640), px(5640), 1}},
        {w.PushButton2, {px(120), px(2760), px(2775), px(405)}},
        {w.PushButton4, {px(3000), px(2760), px(2760), px(405)}},
        {w.ProgressBar1, {px(120), px(3270), px(5640), px(405)}},
    };
    for (const auto& b : below)
        EXPECT_EQ(b.control->geometry(), b.before.translated(0, shift)) << b.control->objectName().toStdString();
    // The command line's row is below all of it, with the gap the buttons
    // keep above the bar.
    const int commandRow = w.PushButton5->height() + w.ProgressBar1->y() - w.PushButton4->geometry().bottom() - 1;
    EXPECT_EQ(w.size(), QSize(px(5880), px(3810) + shift + commandRow));
    EXPECT_GT(w.Line1->y(), w.Frame4->y() + w.Frame4->height());

    // The new boxes wide enough for their texts and dressed like the old one.
    for (QCheckBox* box : {w.Check7, w.Check8}) {
        EXPECT_LE(box->sizeHint().width(), box->width()) << box->objectName().toStdString();
        EXPECT_EQ(box->font(), w.Check6->font());
        EXPECT_EQ(box->palette().color(QPalette::Window), w.Check6->palette().color(QPalette::Window));
        EXPECT_EQ(box->autoFillBackground(), w.Check6->autoFillBackground());
    }
    EXPECT_EQ(w.Frame4->font(), w.Frame3->font());
    EXPECT_EQ(w.Frame4->palette().color(QPalette::Window), w.Frame3->palette().color(QPalette::Window));
}

TEST(Layout, SplashMatchesItsDesign) {
    QTemporaryDir folder;
    QSettings store(folder.filePath(QStringLiteral("Stavrix.ini")), QSettings::IniFormat);
    platform::Settings settings(store);
    uitest::ManualClock clock;
    ui::Splash w(settings, folder.path(), clock);

    EXPECT_TRUE(w.isWindow());
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w.size(), QSize(px(4560), px(3030)));
    expectBuiltAsDesigned(w, ui::layout::kSplash, {"Line1", "Line2", "Line3", "Line4"});
    expectTexts(w, {{"Check1", "Hide this at next startup"}});
    // Until a picture is shown the border lines frame the designed window:
    // left and top on the edges, right and bottom just inside, all running
    // on past it.
    const struct {
        QFrame* line;
        QRect place;
    } border[] = {
        {w.Line1, lineRect(0, 0, 0, 10000)},
        {w.Line2, lineRect(0, 0, 10000, 0)},
        {w.Line3, lineRect(4550, 0, 4550, 10000)},
        {w.Line4, lineRect(0, 3020, 10000, 3020)},
    };
    for (const auto& b : border) {
        const std::string what = b.line->objectName().toStdString();
        EXPECT_TRUE(isKind(*b.line, Kind::Line)) << what;
        EXPECT_EQ(b.line->geometry(), b.place) << what;
        EXPECT_EQ(b.line->focusPolicy(), Qt::NoFocus) << what;
    }
    EXPECT_FALSE(w.Check1->isChecked());
    expectTabOrder(w, ui::layout::kSplash, {"Check1"});
}

TEST(Layout, CaptionsOfLabelsAndCheckBoxesAreNeverCut) {
    ui::Form1 login;
    ui::Form2 tables;
    ui::Form3 fields;
    ui::Form4 output;
    int seen = 0;
    for (QWidget* page : std::initializer_list<QWidget*>{&login, &tables, &fields, &output}) {
        for (QWidget* w : uitest::namedControls(*page)) {
            if (!qobject_cast<QLabel*>(w) && !qobject_cast<QCheckBox*>(w)) continue;
            const std::string what = page->objectName().toStdString() + "." + w->objectName().toStdString();
            EXPECT_GE(w->width(), w->sizeHint().width()) << what;
            EXPECT_LE(w->geometry().right(), w->parentWidget()->rect().right()) << what;
            ++seen;
        }
    }
    EXPECT_EQ(seen, 11);
    // The header option's caption needs more than its design: it grows to
    // the right, from its designed place.
    EXPECT_EQ(output.Check6->pos(), QPoint(px(240), px(300)));
    EXPECT_EQ(output.Check6->height(), px(255));
    EXPECT_GT(output.Check6->width(), px(3975));
}
