/*
 * Checks that push buttons, a check box and a list draw a focus frame in the palette's highlight
 * colour only while they hold the focus. It counts highlight-coloured pixels in a picture of the
 * control taken before and after focusing it. Each page is given the face colour, is shown active,
 * and is hidden again before the next page is tried.
 */
#include "ui/Form2.h"
#include "ui/Form4.h"
#include "ui/LookAndFeel.h"
#include "ui/UiSupport.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Pixels of the control's picture in its highlight colour.
int highlighted(QWidget& control) {
    // The picture is converted to RGB32 so that each pixel compares exactly with the opaque
    // highlight value; a nearby colour counts for nothing.
    const QImage picture = control.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb mark = control.palette().color(QPalette::Active, QPalette::Highlight).rgb();
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) == mark) ++n;
    return n;
}

}  // namespace

TEST(FocusMark, ButtonsListsAndCheckBoxesFrameTheFocus) {
    ui::Form4 output;
    ui::ApplyFaceColor(output);
    ui::Form2 tables;
    ui::ApplyFaceColor(tables);
    tables.List1->addItem(QStringLiteral("orders"));
    struct Case {
        QWidget* control;
        QWidget* elsewhere;
    };
    const std::vector<std::pair<QWidget*, std::vector<Case>>> pages{
        {&output, {{output.PushButton2, output.Text1}, {output.PushButton3, output.Text1}, {output.Check6, output.Text1}}},
        {&tables, {{tables.List1, tables.PushButton2}}},
    };
    for (const auto& [page, cases] : pages) {
        ASSERT_TRUE(uitest::showActive(*page)) << page->objectName().toStdString();
        for (const Case& c : cases) {
            const std::string what = c.control->objectName().toStdString();
            // The focus goes to another control first, and QTRY_VERIFY waits until it has arrived,
            // so the first count is taken of the unfocused look.
            c.elsewhere->setFocus();
            QTRY_VERIFY(c.elsewhere->hasFocus());
            const int unfocused = highlighted(*c.control);
            c.control->setFocus(Qt::MouseFocusReason);  // by the mouse too, not only by Tab
            QTRY_VERIFY(c.control->hasFocus());
            const int focused = highlighted(*c.control);
            // For example, a control of 80 by 25 pixels must show at least 2 × (80 + 25) = 210
            // highlighted pixels.
            EXPECT_EQ(unfocused, 0) << what;
            // A frame two pixels wide all the way round.
            EXPECT_GE(focused, 2 * (c.control->width() + c.control->height())) << what;
        }
        // The page is hidden so that the next page can be shown and become the active window.
        page->hide();
    }
}
