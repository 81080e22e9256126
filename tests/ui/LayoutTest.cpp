#include "ui/Form1.h"
#include "ui/Form2.h"
#include "ui/Form3.h"
#include "ui/Form4.h"
#include "ui/Icon.h"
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
#include <cmath>
#include <vector>

namespace {

enum class Kind { Frame, Label, TextBox, List, PushButton, CheckBox, Grid, ProgressBar, Line, Picture };

// One row of a window's design: kind, text, container ("" for the window)
// and outer rectangle in twips. A line's rectangle runs from its first point
// and is one pixel (15 twips) thick.
struct Row {
    const char* name;
    Kind kind;
    const char* text;
    const char* container;
    double left, top, width, height;
};

int px(double twips) { return static_cast<int>(std::floor(twips / 15.0 + 0.5)); }

QString textOf(QWidget& w, Kind kind) {
    switch (kind) {
    case Kind::Frame: return static_cast<QGroupBox&>(w).title();
    case Kind::Label: return static_cast<QLabel&>(w).text();
    case Kind::TextBox: return static_cast<QLineEdit&>(w).text();
    case Kind::PushButton:
    case Kind::CheckBox: return static_cast<QAbstractButton&>(w).text();
    case Kind::ProgressBar: return static_cast<QProgressBar&>(w).format();
    default: return QString();
    }
}

bool isKind(QWidget& w, Kind kind) {
    switch (kind) {
    case Kind::Frame: return qobject_cast<QGroupBox*>(&w);
    case Kind::Label:
    case Kind::Picture: return qobject_cast<QLabel*>(&w);
    case Kind::TextBox: return qobject_cast<QLineEdit*>(&w);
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

void expectFont(const QFont& font, double points, const std::string& what) {
    EXPECT_EQ(font.family(), QStringLiteral("Arial")) << what;
    EXPECT_DOUBLE_EQ(font.pointSizeF(), points) << what;
    EXPECT_EQ(font.weight(), QFont::Bold) << what;
}

void expectControls(QWidget& window, const std::vector<Row>& rows) {
    QStringList expectedNames;
    for (const Row& row : rows) {
        const std::string what = window.objectName().toStdString() + "." + row.name;
        expectedNames << QString::fromLatin1(row.name);
        QWidget& w = uitest::control(window, QString::fromLatin1(row.name));
        ASSERT_TRUE(isKind(w, row.kind)) << what << " is a " << w.metaObject()->className();
        EXPECT_EQ(textOf(w, row.kind), QString::fromLatin1(row.text)) << what;
        const QString container = *row.container ? QString::fromLatin1(row.container) : window.objectName();
        EXPECT_EQ(w.parentWidget()->objectName(), container) << what;
        QRect designed(px(row.left), px(row.top), px(row.width), px(row.height));
        // A caption longer than its design widens the control to the right.
        if (row.kind == Kind::Label || row.kind == Kind::CheckBox)
            designed.setWidth(std::max(designed.width(), w.sizeHint().width()));
        EXPECT_EQ(w.geometry(), designed) << what;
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
    EXPECT_EQ(actualNames, expectedNames) << window.objectName().toStdString();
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

// Tab from the first control round to it again, as the user does.
void expectTabOrder(QWidget& window, const QStringList& order) {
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

}  // namespace

TEST(Layout, LoginPageMatchesItsDesign) {
    ui::Form1 w;
    expectPageWindow(w, 8040, 3690);
    expectControls(w, {
        {"Frame1", Kind::Frame, "MySQL Login", "", 120, 120, 7800, 2895},
        {"Label2", Kind::Label, "Server:", "Frame1", 240, 405, 1095, 255},
        {"Text1", Kind::TextBox, "", "Frame1", 1320, 360, 4575, 345},
        {"Label9", Kind::Label, "Port:", "Frame1", 6000, 405, 495, 255},
        {"Text5", Kind::TextBox, "", "Frame1", 6480, 360, 1095, 345},
        {"Label1", Kind::Label, "Username:", "Frame1", 240, 885, 1095, 255},
        {"Text2", Kind::TextBox, "", "Frame1", 1320, 840, 6255, 345},
        {"Label4", Kind::Label, "Password:", "Frame1", 240, 1365, 1095, 255},
        {"Text3", Kind::TextBox, "", "Frame1", 1320, 1320, 6255, 345},
        {"Label3", Kind::Label, "Database:", "Frame1", 240, 1845, 975, 255},
        {"Text4", Kind::TextBox, "", "Frame1", 1320, 1800, 6255, 345},
        {"PushButton5", Kind::PushButton, "Test Connection", "Frame1", 240, 2280, 3600, 405},
        {"PushButton2", Kind::PushButton, "Help", "Frame1", 3960, 2280, 3600, 405},
        {"PushButton3", Kind::PushButton, "Next >", "", 120, 3150, 7800, 405},
    });
    expectTabOrder(w, {"Text1", "Text5", "Text2", "Text3", "Text4", "PushButton5", "PushButton2", "PushButton3"});

    // The password box shows one "*" a character, never the text.
    QTest::keyClicks(w.Text3, QStringLiteral("s3cr"));
    EXPECT_EQ(w.Text3->text(), QStringLiteral("s3cr"));
    EXPECT_EQ(w.Text3->displayText(), QStringLiteral("****"));
}

TEST(Layout, TablePageMatchesItsDesign) {
    ui::Form2 w;
    expectPageWindow(w, 5880, 2640);
    expectControls(w, {
        {"Frame1", Kind::Frame, "Which table do you want to export as a text file?", "", 120, 120, 5640, 1935},
        {"List1", Kind::List, "", "Frame1", 240, 300, 5160, 1410},
        {"PushButton2", Kind::PushButton, "< Back", "", 120, 2180, 2775, 405},
        {"PushButton3", Kind::PushButton, "Next >", "", 3000, 2180, 2760, 405},
    });
    EXPECT_EQ(w.List1->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(w.List1->isSortingEnabled());
    expectTabOrder(w, {"List1", "PushButton2", "PushButton3"});
}

TEST(Layout, FieldPageMatchesItsDesign) {
    ui::Form3 w;
    expectPageWindow(w, 5880, 5085);
    expectControls(w, {
        {"Label2", Kind::Label, " Preview:", "", 120, 120, 3855, 255},
        {"DataGrid1", Kind::Grid, "", "", 120, 480, 5640, 1360},
        {"Label1", Kind::Label, " Which fields would you like to export to a text file?", "", 120, 2040, 4455, 255},
        {"List1", Kind::List, "", "", 120, 2400, 2535, 1860},
        {"PushButton5", Kind::PushButton, ">", "", 2737, 2398, 420, 405},
        {"PushButton6", Kind::PushButton, ">>", "", 2737, 2878, 420, 405},
        {"PushButton7", Kind::PushButton, "<", "", 2737, 3358, 420, 405},
        {"PushButton8", Kind::PushButton, "<<", "", 2737, 3838, 420, 405},
        {"List2", Kind::List, "", "", 3240, 2400, 2520, 1860},
        {"Line1", Kind::Line, "", "", 120, 4440, 5640, 15},
        {"PushButton2", Kind::PushButton, "< Back", "", 120, 4560, 2775, 405},
        {"PushButton3", Kind::PushButton, "Next >", "", 3000, 4560, 2760, 405},
    });
    expectFont(w.DataGrid1->horizontalHeader()->font(), 9, "DataGrid1 headings");
    for (QListWidget* list : {w.List1, w.List2}) {
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_FALSE(list->isSortingEnabled());
    }
    expectTabOrder(w, {"List1", "DataGrid1", "List2", "PushButton2", "PushButton3", "PushButton5", "PushButton6",
                       "PushButton7", "PushButton8"});
}

TEST(Layout, OutputPageMatchesItsDesign) {
    ui::Form4 w;
    expectPageWindow(w, 5880, 5350);
    expectControls(w, {
        {"Frame1", Kind::Frame, "Save Output To This Text File", "", 120, 120, 5640, 800},
        {"Text1", Kind::TextBox, "Text1", "Frame1", 240, 300, 4575, 345},
        {"PushButton3", Kind::PushButton, "...", "Frame1", 4920, 300, 480, 345},
        {"Frame2", Kind::Frame, "Separate Fields With These Character(s)", "", 120, 960, 5640, 800},
        {"Text2", Kind::TextBox, "Text2", "Frame2", 240, 300, 5160, 345},
        {"Frame3", Kind::Frame, "First Line Options", "", 120, 1800, 5640, 675},
        {"Check6", Kind::CheckBox, "First line in text file will contain field names", "Frame3", 240, 300, 3975, 255},
        {"Frame4", Kind::Frame, "Format", "", 120, 2515, 5640, 990},
        {"Check7", Kind::CheckBox, "Put quotes around values that need them (CSV)", "Frame4", 240, 300, 5160, 255},
        {"Check8", Kind::CheckBox, "Begin the file with a byte-order mark (for spreadsheets)", "Frame4", 240, 615, 5160,
         255},
        {"Line1", Kind::Line, "", "", 120, 3670, 5640, 15},
        {"PushButton2", Kind::PushButton, "< Back", "", 120, 3790, 2775, 405},
        {"PushButton4", Kind::PushButton, "Finish", "", 3000, 3790, 2760, 405},
        {"ProgressBar1", Kind::ProgressBar, "Progress Bar", "", 120, 4300, 5640, 405},
        {"PushButton5", Kind::PushButton, "Copy Command Line", "", 120, 4810, 2775, 405},
        {"Label1", Kind::Label, "-p asks for the password", "", 3000, 4885, 2760, 255},
    });
    EXPECT_TRUE(w.Check6->isChecked());
    EXPECT_FALSE(w.Check7->isChecked());
    EXPECT_FALSE(w.Check8->isChecked());
    EXPECT_EQ(w.ProgressBar1->value(), w.ProgressBar1->minimum());
    expectTabOrder(w, {"PushButton2", "PushButton4", "PushButton5", "Text1", "PushButton3", "Text2", "Check6",
                       "Check7", "Check8"});
}

// The format frame sits below the first-line frame like the frames above
// it; the controls under the frames move down by exactly what it takes, the
// rest keep the page's original design.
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

    // The original design of the page: what moves and what stays.
    const struct {
        QWidget* control;
        QRect designed;
        bool moves;
    } designed[] = {
        {w.Frame1, {px(120), px(120), px(5640), px(800)}, false},
        {w.Text1, {px(240), px(300), px(4575), px(345)}, false},
        {w.PushButton3, {px(4920), px(300), px(480), px(345)}, false},
        {w.Frame2, {px(120), px(960), px(5640), px(800)}, false},
        {w.Text2, {px(240), px(300), px(5160), px(345)}, false},
        {w.Frame3, {px(120), px(1800), px(5640), px(675)}, false},
        {w.Check6, {px(240), px(300), px(3975), px(255)}, false},
        {w.Line1, {px(120), px(2640), px(5640), 1}, true},
        {w.PushButton2, {px(120), px(2760), px(2775), px(405)}, true},
        {w.PushButton4, {px(3000), px(2760), px(2760), px(405)}, true},
        {w.ProgressBar1, {px(120), px(3270), px(5640), px(405)}, true},
    };
    for (const auto& d : designed) {
        const QRect expected = d.moves ? d.designed.translated(0, shift) : d.designed;
        const QRect actual = d.control->geometry();
        const std::string what = d.control->objectName().toStdString();
        if (qobject_cast<QCheckBox*>(d.control)) {
            // A check box grows to the right when its caption needs it.
            EXPECT_EQ(actual.topLeft(), expected.topLeft()) << what;
            EXPECT_EQ(actual.height(), expected.height()) << what;
            EXPECT_GE(actual.width(), expected.width()) << what;
        } else {
            EXPECT_EQ(actual, expected) << what;
        }
    }
    // The command line's row is below all of it.
    const int commandRow = w.PushButton5->height() + gapBelow(w.PushButton4, w.ProgressBar1);
    EXPECT_EQ(w.size(), QSize(px(5880), px(3810) + shift + commandRow));
    EXPECT_GT(w.Line1->y(), w.Frame4->y() + w.Frame4->height());

    // Every control inside its container, clear of its neighbours, and the
    // new boxes wide enough for their texts.
    const QList<QWidget*> controls = uitest::namedControls(w);
    for (QWidget* c : controls) {
        const QRect inParent(QPoint(0, 0), c->parentWidget()->size());
        EXPECT_TRUE(inParent.contains(c->geometry())) << c->objectName().toStdString();
        for (QWidget* other : controls) {
            if (other != c && other->parentWidget() == c->parentWidget()) {
                EXPECT_FALSE(c->geometry().intersects(other->geometry()))
                    << c->objectName().toStdString() << " and " << other->objectName().toStdString();
            }
        }
    }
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
    // Until a picture is shown the border lines frame the designed window.
    expectControls(w, {
        {"Check1", Kind::CheckBox, "Hide this at next startup", "", 120, 1200, 4215, 375},
        {"Image1", Kind::Picture, "", "", 120, 240, 1215, 855},
        {"Line1", Kind::Line, "", "", 0, 0, 15, 10000},
        {"Line2", Kind::Line, "", "", 0, 0, 10000, 15},
        {"Line3", Kind::Line, "", "", 4550, 0, 15, 10000},
        {"Line4", Kind::Line, "", "", 0, 3020, 10000, 15},
    });
    EXPECT_FALSE(w.Check1->isChecked());
    expectTabOrder(w, {"Check1"});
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
