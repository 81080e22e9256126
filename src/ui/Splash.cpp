/*
 * Builds the start-up splash from the kSplash design. SplashShow checks the ShowAgain setting and
 * the first file of the program's Splash folder. It then sizes the window to that picture plus a
 * strip, places the check box and four border lines through LayOutSplash, and shows the window
 * centred. After four seconds, through the Clock, it hides the window and calls `done`. Ticking
 * the check box writes ShowAgain at once. done_ turns any call after a successful showing into an
 * immediate call of `done`.
 */
#include "ui/Splash.h"

#include "platform/Files.h"
#include "report/MessageBoxes.h"
#include "platform/Settings.h"
#include "ui/Clock.h"
#include "ui/Colour.h"
#include "ui/Controls.h"
#include "ui/Layouts.h"
#include "ui/LookAndFeel.h"
#include "ui/Twips.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

namespace ui {
namespace {

constexpr int kShowSeconds = 4;

constexpr double kStrip = 300;        // below the picture, for the check box
constexpr double kCheckGap = 20;      // between the check box and the bottom edge
constexpr double kBorderInset = 10;   // right and bottom lines, inside the edge
constexpr double kLineReach = 10000;  // lines run on past any window

}  // namespace

// For a picture of 4215×2400 twips: width 4215, height 2700, and check box top 2700−375−20 = 2305.
// The left and top lines run 10000 twips from the origin, and the right and bottom lines sit 10
// inside the edges. The window clips the overshoot.
SplashLayout LayOutSplash(double pictureWidth, double pictureHeight) {
    const double w = pictureWidth;
    const double h = pictureHeight + kStrip;
    return {w,
            h,
            h - layout::Find(layout::kSplash, "Check1").box.height - kCheckGap,
            {0, 0, 0, kLineReach},
            {0, 0, kLineReach, 0},
            {w - kBorderInset, 0, w - kBorderInset, kLineReach},
            {0, h - kBorderInset, kLineReach, h - kBorderInset}};
}

Splash::Splash(platform::Settings& settings, QString programFolder, Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      settings_(settings),
      programFolder_(std::move(programFolder)),
      clock_(clock) {
    const layout::Window& design = layout::kSplash;
    // The design's 4560×3030 twips is 304×202 pixels.
    setFixedSize(TwipsToPixels(design.width), TwipsToPixels(design.height));
    SetBackColour(*this, ColourFromValue(colour::White));

    // Created bottom to top: the check box over the picture, the border over both.
    layout::Build(*this, design);
    Image1 = layout::Built<QLabel>(*this, "Image1");
    Check1 = layout::Built<QCheckBox>(*this, "Check1");
    // The lines are made after Build, so they stack above the picture and the check box.
    Line1 = MakeLine(this, "Line1", 0, 0, 0, 0);
    Line2 = MakeLine(this, "Line2", 0, 0, 0, 0);
    Line3 = MakeLine(this, "Line3", 0, 0, 0, 0);
    Line4 = MakeLine(this, "Line4", 0, 0, 0, 0);
    // The picture height passed is the design height minus the strip, so the layout's window
    // height equals the design's.
    placeBorder(LayOutSplash(design.width, design.height - kStrip));

    connect(Check1, &QCheckBox::toggled, this, &Splash::Check1_Click);
}

bool Splash::SplashShow(std::function<void()> done) {
    const auto notShown = [&] {
        if (done) done();
        return false;
    };
    if (done_) return notShown();
    bool isNumber = false;
    // The setting is read as text, with "0" when it is absent, and trimmed. " 0 " and "0.0" both
    // count as zero, while empty or non-numeric text hides the splash.
    const double showAgain =
        settings_.read(QString::fromLatin1(platform::keys::ShowAgain), QStringLiteral("0")).trimmed().toDouble(&isNumber);
    if (!isNumber || showAgain != 0) return notShown();

    const QString path = firstPicture();
    if (path.isEmpty() || !platform::FileExists(path)) return notShown();
    QImageReader reader(path);
    const QImage picture = reader.read();
    if (picture.isNull()) return notShown();

    setWindowTitle(QLatin1String(report::kProgramTitle));
    // This emits toggled only if the box was ticked. The connected slot would then write "0".
    Check1->setChecked(false);
    Image1->move(0, 0);
    Image1->setPixmap(QPixmap::fromImage(picture));
    // Pixels become twips by ×15. For example, a 281×160 pixel picture gives a window of 281×180
    // pixels.
    const SplashLayout layout = LayOutSplash(PixelsToTwips(picture.width()), PixelsToTwips(picture.height()));
    setFixedSize(TwipsToPixels(layout.width), TwipsToPixels(layout.height));
    Image1->resize(TwipsToPixels(layout.width), TwipsToPixels(layout.height));
    // Only the height changes; the check box keeps its designed left of 120 twips, which is 8
    // pixels.
    Check1->move(Check1->x(), TwipsToPixels(layout.checkTop));
    placeBorder(layout);

    show();
    CenterForm(*this);
    done_ = true;
    // The wait is 4 × 1000 = 4000 milliseconds. `done` is moved into the callback, so it runs
    // once, after the hide.
    clock_.after(kShowSeconds * 1000, this, [this, done = std::move(done)] {
        hide();
        if (done) done();
    });
    return true;
}

void Splash::Check1_Click(bool ticked) {
    settings_.write(QString::fromLatin1(platform::keys::ShowAgain), ticked ? QStringLiteral("1") : QStringLiteral("0"));
}

QString Splash::firstPicture() const {
    // Ordinary files only (no hidden files, folders or special files), in
    // the order the file system lists them.
    QDirIterator listing(platform::ProgramFile(programFolder_, QStringLiteral("Splash")), QDir::Files);
    // An empty string means no ordinary file was listed. SplashShow treats that as nothing to
    // show.
    return listing.hasNext() ? QDir::toNativeSeparators(listing.next()) : QString();
}

void Splash::placeBorder(const SplashLayout& layout) {
    // Line1 takes the left edge, Line2 the top, Line3 the right and Line4 the bottom.
    for (auto [line, place] : {std::pair{Line1, layout.left}, std::pair{Line2, layout.top},
                               std::pair{Line3, layout.right}, std::pair{Line4, layout.bottom}})
        PlaceLine(*line, place.x1, place.y1, place.x2, place.y2);
}

}  // namespace ui
