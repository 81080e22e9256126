/*
 * Tests the look-and-feel helpers: twips-to-pixel rounding, colour values turned into colours, the
 * face colour given by widget kind, the optional skin file, and window centring. The fixture swaps
 * the application palette's Button colour for a distinctive one, so that a colour read from a page
 * can be traced back to the palette in force at that moment. It restores the old palette
 * afterwards.
 */
#include "ui/Colour.h"
#include "ui/Form1.h"
#include "ui/Form2.h"
#include "ui/Form3.h"
#include "ui/Form4.h"
#include "ui/LookAndFeel.h"
#include "ui/Twips.h"
#include "ui/UiSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMoveEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTableView>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>

namespace {

// Pages start in this colour before ApplyFaceColor runs, and push buttons keep it afterwards.
const QColor kWhite(0xFF, 0xFF, 0xFF);
// A button face unlike any default, so the colour is seen to come from the
// palette of the moment.
const QColor kFace(0xC8, 0xB4, 0x9A);

// SetUp must run before any page is built or coloured, and TearDown puts the saved palette back so
// that later tests see the original Button colour.
class LookAndFeel : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = QApplication::palette();
        QPalette palette = saved_;
        palette.setColor(QPalette::Button, kFace);
        QApplication::setPalette(palette);
    }
    void TearDown() override { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

// Reads the colour of whatever role the widget paints its background with, so a label and a text
// box are each judged by what they actually fill.
QColor background(const QWidget& w) { return w.palette().color(w.backgroundRole()); }

// Kinds that take the face colour are chosen by class, never by object name.
bool takesFace(const QWidget& w) {
    return qobject_cast<const QLabel*>(&w) || qobject_cast<const QGroupBox*>(&w) || qobject_cast<const QCheckBox*>(&w);
}

// The window, its frames, labels and check boxes in the one colour; text
// boxes, lists, the grid and the push buttons as designed.
void expectDressed(QWidget& window, const QColor& colour) {
    const std::string page = window.objectName().toStdString();
    EXPECT_EQ(background(window), colour) << page;
    EXPECT_TRUE(window.autoFillBackground()) << page;
    for (QWidget* w : uitest::namedControls(window)) {
        const std::string what = page + "." + w->objectName().toStdString();
        if (takesFace(*w)) {
            EXPECT_EQ(background(*w), colour) << what;
            EXPECT_TRUE(w->autoFillBackground()) << what;
        } else if (qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(w->palette().color(QPalette::Button), kWhite) << what;
        } else if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractItemView*>(w)) {
            // Text boxes and item views keep the application's Base colour whether or not the face
            // colour has been applied.
            EXPECT_EQ(w->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base)) << what;
        }
    }
}

// The temporary directory is removed when the Folder is destroyed. write makes the parent folders
// first, so that "x/o.cjs" can be created; a failed ASSERT in it returns from write only, and the
// test goes on.
struct Folder {
    QTemporaryDir dir;
    QString path(const QString& relative) const { return dir.filePath(relative); }
    void write(const QString& relative, const QByteArray& bytes) const {
        QDir(dir.path()).mkpath(QFileInfo(relative).path());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

}  // namespace

// Rounds halves upward: 7.5 gives floor(0.5 + 0.5) = 1, and -7.5 gives floor(-0.5 + 0.5) = 0. 2737
// / 15 = 182.47 gives 182. The rectangle {120, 3150, 7800, 405} becomes 8, 210, 520, 27.
TEST(Twips, FifteenTwipsMakeAPixelToTheNearestPixel) {
    struct Case {
        double twips;
        int pixels;
    } cases[] = {{0, 0}, {15, 1}, {7, 0}, {8, 1}, {7.5, 1}, {-7.5, 0}, {-8, -1}, {2737, 182}, {2398, 160}, {8040, 536}};
    for (const Case& c : cases) EXPECT_EQ(ui::TwipsToPixels(c.twips), c.pixels) << c.twips;
    EXPECT_EQ(ui::TwipsRect({120, 3150, 7800, 405}), QRect(8, 210, 520, 27));
}

// The lowest byte is red, the middle green and the highest blue, so 0x123456 gives red 0x56. The
// system values follow the current palette, which is why ButtonFace yields kFace under the
// fixture.
TEST_F(LookAndFeel, ColourValuesNameSystemOrPlainColours) {
    struct Case {
        quint32 value;
        QColor colour;
    } cases[] = {
        {0xFFFFFF, kWhite},
        {0x0000FF, QColor(0xFF, 0, 0)},  // red in the lowest byte
        {0x123456, QColor(0x56, 0x34, 0x12)},
        {ui::colour::ButtonFace, kFace},
        {ui::colour::ButtonText, QApplication::palette().color(QPalette::ButtonText)},
        {ui::colour::WindowText, QApplication::palette().color(QPalette::WindowText)},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::ColourFromValue(c.value), c.colour) << std::hex << c.value;
}

TEST_F(LookAndFeel, FaceColourGoesByKindOnEveryPage) {
    ui::Form1 login;
    ui::Form2 tables;
    ui::Form3 fields;
    ui::Form4 output;
    for (QWidget* page : std::initializer_list<QWidget*>{&login, &tables, &fields, &output}) {
        expectDressed(*page, kWhite);
        ui::ApplyFaceColor(*page);
        expectDressed(*page, kFace);
    }

    // Not by name: a label called like a text box takes the colour, a text
    // box called like a label does not.
    QWidget window;
    // Both widgets are children of window and are deleted with it.
    auto* label = new QLabel(&window);
    label->setObjectName(QStringLiteral("Text1"));
    auto* text = new QLineEdit(&window);
    text->setObjectName(QStringLiteral("Label1"));
    ui::ApplyFaceColor(window);
    EXPECT_EQ(background(*label), kFace);
    EXPECT_EQ(background(*text), QApplication::palette().color(QPalette::Base));
}

// Only a file at x/o.cjs counts. A folder with that name, or the file placed at the top level,
// leaves the page white and unstyled. Once the file is there, the page takes the face colour even
// if its contents are unusable, but the style sheet is set only when it is real style-sheet text.
TEST_F(LookAndFeel, SkinFileDressesTheLoginPageOnlyWhenItIsThere) {
    const QByteArray sheet = "QLabel { color: #204060; }\nQPushButton { border-radius: 3px; }\n";
    struct Case {
        const char* what;
        std::function<void(const Folder&)> prepare;
        bool dressed;
        QString styleSheet;
    } cases[] = {
        {"no skin file", [](const Folder&) {}, false, QString()},
        {"a folder by the skin file's name", [](const Folder& f) { QDir(f.dir.path()).mkpath(QStringLiteral("x/o.cjs")); },
         false, QString()},
        {"skin file beside the wrong folder", [&](const Folder& f) { f.write(QStringLiteral("o.cjs"), sheet); }, false,
         QString()},
        {"a style sheet", [&](const Folder& f) { f.write(QStringLiteral("x/o.cjs"), sheet); }, true,
         QString::fromLatin1(sheet)},
        {"text that is no style sheet", [](const Folder& f) { f.write(QStringLiteral("x/o.cjs"), "}}} {{{ QLabel {"); },
         true, QString()},
        {"bytes that are no text", [](const Folder& f) { f.write(QStringLiteral("x/o.cjs"), QByteArray("\xff\xfe\x00\x01", 4)); },
         true, QString()},
    };
    // Each case gets a fresh folder and login page, so nothing carries over from the case before.
    for (const Case& c : cases) {
        Folder folder;
        c.prepare(folder);
        ui::Form1 login;
        EXPECT_EQ(ui::ApplySkin(login, folder.dir.path()), c.dressed) << c.what;
        expectDressed(login, c.dressed ? kFace : kWhite);
        EXPECT_EQ(login.styleSheet(), c.styleSheet) << c.what;
        login.Text3->setText(QStringLiteral("pw"));
        // Whatever the skin does, the password box keeps masking its text.
        EXPECT_EQ(login.Text3->displayText(), QStringLiteral("**")) << c.what;
    }
}

// The outer window is centred as (screen − window) / 2, rounded half up. For 1000 × 600 and 1203 ×
// 705: −101.5 becomes −101 and −52.5 becomes −52, so the window is left partly off screen.
TEST(CenterForm, CentresTheOuterWindowOnTheWholeScreenKeepingHalves) {
    struct Case {
        QSize screen;
        QSize window;
        QPoint at;
    } cases[] = {
        {{1000, 800}, {536, 246}, {232, 277}},       // 232 and 277 exactly
        {{1000, 800}, {537, 247}, {232, 277}},       // 231.5 and 276.5 to the nearer pixel above
        {{1000, 600}, {1203, 705}, {-101, -52}},     // larger than the screen: negative, not clamped
    };
    for (const Case& c : cases) {
        QWidget window;
        window.resize(c.window);
        ui::CenterForm(window, c.screen);
        EXPECT_EQ(window.pos(), c.at) << c.window.width() << "x" << c.window.height();
    }
}

// The expected corner uses frameGeometry, so the title bar and borders count toward the size being
// centred.
TEST(CenterForm, SetsLeftBeforeTopAndCountsTheFrame) {
    ui::Form2 window;
    window.move(3, 4);
    ASSERT_TRUE(uitest::showActive(window));
    // Records the position of every Move event, and returns false so that each event still reaches
    // the window.
    struct MoveLog : QObject {
        QList<QPoint> moves;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Move) moves << static_cast<QMoveEvent*>(e)->pos();
            return false;
        }
    } log;
    window.installEventFilter(&log);
    const QSize screen(1000, 700);
    const QSize outer = window.frameGeometry().size();
    const int left = static_cast<int>(std::floor((screen.width() - outer.width()) / 2.0 + 0.5));
    const int top = static_cast<int>(std::floor((screen.height() - outer.height()) / 2.0 + 0.5));

    ui::CenterForm(window, screen);
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(left, top));
    // Exactly two moves are expected: the first changes x while y is still the old 4, which shows
    // that left is set before top.
    ASSERT_EQ(log.moves.size(), 2);
    EXPECT_EQ(log.moves[0].x(), window.x());
    EXPECT_EQ(log.moves[0].y(), 4);
    // log was declared after window and is destroyed first, so the filter is taken off here.
    window.removeEventFilter(&log);
}
