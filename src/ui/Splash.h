#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QFrame;
class QLabel;

namespace platform {
class Settings;
}

namespace ui {

class Clock;

// A border line from its first point to its second, in twips.
struct LineTwips {
    double x1;
    double y1;
    double x2;
    double y2;
};

// Where everything goes on a splash of a given picture, in twips: the
// window is the picture plus a strip below it for the check box, and four
// lines draw its border (the window cuts off what lies outside it).
struct SplashLayout {
    double width;
    double height;
    double checkTop;
    LineTwips left;
    LineTwips top;
    LineTwips right;
    LineTwips bottom;
};
SplashLayout LayOutSplash(double pictureWidth, double pictureHeight);

// The start-up splash: the first picture of the "Splash" folder of the
// program, a border and the check box "Hide this at next startup".
class Splash : public QWidget {
    Q_OBJECT
public:
    Splash(platform::Settings& settings, QString programFolder, Clock& clock, QWidget* parent = nullptr);

    // Shows the splash for four seconds, then hides it for good and calls
    // `done`. Nothing is shown when the user has hidden it ("ShowAgain" not
    // 0, or not a number), when the folder holds no ordinary file, or when
    // its first file is not a readable picture; `done` is then called at
    // once. Returns whether it was shown.
    bool SplashShow(std::function<void()> done = {});

    QLabel* Image1;
    QCheckBox* Check1;
    QFrame* Line1;
    QFrame* Line2;
    QFrame* Line3;
    QFrame* Line4;

private:
    void Check1_Click(bool ticked);
    QString firstPicture() const;
    void placeBorder(const SplashLayout& layout);

    platform::Settings& settings_;
    QString programFolder_;
    Clock& clock_;
    bool done_ = false;
};

}  // namespace ui
