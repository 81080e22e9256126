/*
 * Tests, through Qt and GoogleTest, which pointer each page shows and how cursor files are loaded.
 * Each PageRules entry pairs a page factory with an accessor for that page's WindowPointer and a
 * list of controls with their hover rule. The first test shows each page and moves the real mouse
 * over every listed control, starting from each of the three settings, then compares the resulting
 * pointer. Later tests read the cursors Qt reports on the widgets, feed LoadCursorFile good and
 * broken bytes built by uitest::cursorFile, and load HAND-M.CUR from a temporary folder.
 */
#include "ui/CursorFile.h"
#include "ui/Form1.h"
#include "ui/Form2.h"
#include "ui/Form3.h"
#include "ui/Form4.h"
#include "ui/LookAndFeel.h"
#include "ui/UiSupport.h"
#include "ui/WindowPointer.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using ui::Pointer;

namespace {

// How hovering over a control changes the setting: Arrow sets Default, Hand sets Custom, and
// Nothing leaves the setting as it was; under Busy, none of them changes it.
enum class Hover { Arrow, Hand, Nothing };

struct PageRules {
    // Builds a fresh page, so each entry owns its window only for one pass of the loop.
    std::function<std::unique_ptr<QWidget>()> make;
    // Reaches the page's WindowPointer through the QWidget that make returned; this only works
    // because page<Page> casts back to the same Page it built.
    std::function<ui::WindowPointer&(QWidget&)> pointer;
    std::vector<std::pair<const char*, Hover>> rules;  // "" is the window's own surface
};

// Binds both lambdas to one page type, so the static_cast in the accessor always matches the
// object made by make.
template <class Page>
PageRules page(std::vector<std::pair<const char*, Hover>> rules) {
    return {[] { return std::make_unique<Page>(); },
            [](QWidget& w) -> ui::WindowPointer& { return static_cast<Page&>(w).pointer(); }, std::move(rules)};
}

// Turns a setting into text for failure messages; "?" is returned for a value outside the three
// cases.
const char* nameOf(Pointer p) {
    switch (p) {
    case Pointer::Default: return "default";
    case Pointer::Busy: return "busy";
    case Pointer::Custom: return "custom";
    }
    return "?";
}

// True only when the file opens and every byte is written; a short write counts as failure.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

// Every surface, button and plain control of the four pages, starting from
// each pointer setting in turn.
TEST(Pointer, HoverRulesOfEveryPageAndBusyStays) {
    // Controls left out of a list are not checked; Label, Text and Check entries marked Nothing
    // are surfaces that must leave the setting unchanged.
    const std::vector<PageRules> pages = {
        page<ui::Form1>({{"", Hover::Arrow}, {"Frame1", Hover::Arrow}, {"Text1", Hover::Arrow}, {"Text2", Hover::Arrow},
                         {"Text3", Hover::Arrow}, {"Text4", Hover::Arrow}, {"PushButton5", Hover::Hand},
                         {"PushButton2", Hover::Hand}, {"PushButton3", Hover::Hand}, {"Label2", Hover::Nothing},
                         {"Label9", Hover::Nothing}, {"Text5", Hover::Nothing}}),
        page<ui::Form2>({{"", Hover::Arrow}, {"Frame1", Hover::Arrow}, {"List1", Hover::Arrow},
                         {"PushButton2", Hover::Hand}, {"PushButton3", Hover::Hand}}),
        page<ui::Form3>({{"", Hover::Arrow}, {"Label1", Hover::Arrow}, {"Label2", Hover::Arrow}, {"List1", Hover::Arrow},
                         {"List2", Hover::Arrow}, {"DataGrid1", Hover::Arrow}, {"PushButton2", Hover::Hand},
                         {"PushButton3", Hover::Hand}, {"PushButton5", Hover::Hand}, {"PushButton6", Hover::Hand},
                         {"PushButton7", Hover::Hand}, {"PushButton8", Hover::Hand}, {"Line1", Hover::Nothing}}),
        page<ui::Form4>({{"", Hover::Arrow}, {"Frame1", Hover::Arrow}, {"Frame2", Hover::Arrow}, {"Frame3", Hover::Arrow},
                         {"Frame4", Hover::Arrow}, {"Text1", Hover::Arrow}, {"PushButton2", Hover::Hand},
                         {"PushButton3", Hover::Hand}, {"PushButton4", Hover::Hand}, {"Text2", Hover::Nothing},
                         {"Check6", Hover::Nothing}, {"Check7", Hover::Nothing}, {"Check8", Hover::Nothing},
                         {"ProgressBar1", Hover::Nothing}}),
    };
    for (const PageRules& p : pages) {
        const auto window = p.make();
        ui::WindowPointer& pointer = p.pointer(*window);
        // A new page starts at Default, before it is shown or hovered.
        EXPECT_EQ(pointer.pointer(), Pointer::Default);
        ASSERT_TRUE(uitest::showActive(*window));
        for (const auto& [name, hover] : p.rules) {
            // An empty name (first character zero) stands for the window's own surface.
            QWidget& target = *name ? uitest::control(*window, QString::fromLatin1(name)) : *window;
            // Two points, so that each step really moves the mouse.
            const QList<QPoint> at = uitest::pointsOver(*window, target);
            ASSERT_EQ(at.size(), 2);
            int step = 0;
            for (Pointer before : {Pointer::Default, Pointer::Custom, Pointer::Busy}) {
                pointer.setPointer(before);
                // The index alternates between the two points: Default uses at[0], Custom at[1]
                // and Busy at[0] again, so consecutive moves never land on the same point.
                uitest::moveMouse(*window, at[step++ % 2]);
                Pointer expected = before;
                // Busy always survives a hover; otherwise an Arrow control forces Default, a Hand
                // control forces Custom, and a Nothing control keeps the value of before.
                if (before != Pointer::Busy && hover == Hover::Arrow) expected = Pointer::Default;
                if (before != Pointer::Busy && hover == Hover::Hand) expected = Pointer::Custom;
                EXPECT_EQ(pointer.pointer(), expected)
                    << window->objectName().toStdString() << "." << name << " from " << nameOf(before);
            }
        }
        // Leaves the pointer at Default before the window is hidden and destroyed at the end of
        // the pass.
        pointer.setPointer(Pointer::Default);
        window->hide();
    }
}

TEST(Pointer, SettingCoversTheWholeWindowAndDefaultGivesControlsTheirOwnBack) {
    ui::Form1 login;
    ui::WindowPointer& pointer = login.pointer();
    // Records the text field's own I-beam before any setting, so the last check can see that
    // Default gives it back.
    const Qt::CursorShape textShape = login.Text1->cursor().shape();
    ASSERT_EQ(textShape, Qt::IBeamCursor);

    // Busy must show on the window, an edit field, a button and a label alike, whatever their own
    // cursors are.
    pointer.setPointer(Pointer::Busy);
    for (QWidget* w : std::initializer_list<QWidget*>{&login, login.Text1, login.PushButton5, login.Label2})
        EXPECT_EQ(w->cursor().shape(), Qt::WaitCursor) << w->objectName().toStdString();

    // No hand cursor loaded: the custom setting shows the arrow.
    pointer.setPointer(Pointer::Custom);
    EXPECT_EQ(login.PushButton3->cursor().shape(), Qt::ArrowCursor);
    // Custom also replaces the edit field's I-beam, just as Busy does.
    EXPECT_EQ(login.Text1->cursor().shape(), Qt::ArrowCursor);

    pointer.setPointer(Pointer::Default);
    EXPECT_EQ(login.cursor().shape(), Qt::ArrowCursor);
    // Default puts the arrow back on the window but returns each control to the shape it had
    // before.
    EXPECT_EQ(login.Text1->cursor().shape(), textShape);
}

TEST(CursorFile, LoadsThePictureWithTheHotSpotOfTheFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("hand.cur"));
    // Builds a 32-pixel cursor in one colour with its hot spot at (9, 3) and writes it into a
    // throwaway folder.
    ASSERT_TRUE(writeFile(path, uitest::cursorFile(32, QPoint(9, 3), QColor(0x10, 0x80, 0x20))));

    const auto cursor = ui::LoadCursorFile(path);
    ASSERT_TRUE(cursor.has_value());
    EXPECT_EQ(cursor->shape(), Qt::BitmapCursor);
    // The hot spot must come from the file's entry, not from a default.
    EXPECT_EQ(cursor->hotSpot(), QPoint(9, 3));
    const QImage picture = cursor->pixmap().toImage();
    ASSERT_EQ(picture.size(), QSize(32, 32));
    // Every pixel has the same colour, so (5, 5) stands for the whole picture; any alpha or
    // channel-order mix-up would change it.
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(0x10, 0x80, 0x20));
}

TEST(CursorFile, WhatIsNoCursorGivesNothing) {
    const QByteArray good = uitest::cursorFile(16, QPoint(1, 1), Qt::black);
    QByteArray icon = good;
    icon[2] = 1;  // an icon file, whose entry holds no hot spot
    QByteArray noImages = good;
    // Byte 4 is the low byte of the image count, which cursorFile writes as 1; clearing it leaves
    // a file with no images.
    noImages[4] = 0;
    // Keeps only the 6-byte ICONDIR and the 16-byte entry, then puts 64 junk bytes where the
    // bitmap header should be.
    QByteArray noPicture = good.left(6 + 16);
    noPicture.append(QByteArray(64, 'x'));
    struct Case {
        const char* what;
        std::optional<QByteArray> bytes;
    } cases[] = {
        {"missing file", std::nullopt},
        {"empty file", QByteArray()},
        {"header cut short", good.left(12)},
        {"icon file", icon},
        {"no images", noImages},
        {"no picture behind the header", noPicture},
        {"hot spot outside the picture", uitest::cursorFile(16, QPoint(16, 2), Qt::black)},
    };
    for (const Case& c : cases) {
        // Each case gets its own empty folder; in the missing-file case nothing is ever written
        // there.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("HAND-M.CUR"));
        if (c.bytes) {
            // The empty case passes even if the write is reported as failed, because a zero-byte
            // file is all that case needs.
            ASSERT_TRUE(writeFile(path, *c.bytes) || c.bytes->isEmpty());
        }
        // Every case, including a hot spot at x 16 on a 16-pixel picture, must produce no cursor
        // at all rather than a partial one.
        EXPECT_FALSE(ui::LoadCursorFile(path).has_value()) << c.what;
    }
}

TEST(Pointer, HandCursorOfTheProgramFolderShowsOverButtons) {
    QTemporaryDir folder;
    ui::Form2 tables;
    ui::WindowPointer& pointer = tables.pointer();

    // The folder is still empty, so LoadHandCursor finds no HAND-M.CUR and must leave customCursor
    // unset.
    ui::LoadHandCursor(pointer, folder.path());  // no file: nothing loaded
    EXPECT_FALSE(pointer.customCursor().has_value());

    ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("HAND-M.CUR")), uitest::cursorFile(32, QPoint(12, 2), Qt::red)));
    ui::LoadHandCursor(pointer, folder.path());
    ASSERT_TRUE(pointer.customCursor().has_value());

    ASSERT_TRUE(uitest::showActive(tables));
    // Asks for a single point; if none is found, value(0) gives the null point, and moveMouse then
    // reports a failure.
    uitest::moveMouse(tables, uitest::pointsOver(tables, *tables.PushButton3, 1).value(0));
    EXPECT_EQ(pointer.pointer(), Pointer::Custom);
    EXPECT_EQ(tables.PushButton3->cursor().shape(), Qt::BitmapCursor);
    // The button carries the loaded bitmap with the hot spot of the file, (12, 2).
    EXPECT_EQ(tables.PushButton3->cursor().hotSpot(), QPoint(12, 2));
    uitest::moveMouse(tables, uitest::pointsOver(tables, *tables.List1, 1).value(0));
    // Moving onto the list, an Arrow control, returns the setting to Default, and that takes the
    // custom cursor off the button as well.
    EXPECT_EQ(tables.PushButton3->cursor().shape(), Qt::ArrowCursor);
    tables.hide();
}
