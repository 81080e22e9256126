#include "ui/LookAndFeel.h"

#include "platform/Files.h"
#include "ui/Colour.h"
#include "ui/Controls.h"
#include "ui/CursorFile.h"
#include "ui/Twips.h"
#include "ui/WindowPointer.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QStringDecoder>
#include <QWidget>
#include <optional>

namespace ui {
namespace {

// Style sheets are a few kilobytes; anything much larger is not one.
constexpr qint64 kLargestSkin = 1024 * 1024;

// Centre offset in twips, fraction kept until the one conversion to pixels.
int centred(int screenPixels, int windowPixels) {
    return TwipsToPixels((PixelsToTwips(screenPixels) - PixelsToTwips(windowPixels)) / 2.0);
}

bool takesFaceColour(const QWidget& control) {
    return qobject_cast<const QLabel*>(&control) || qobject_cast<const QGroupBox*>(&control) ||
           qobject_cast<const QCheckBox*>(&control) || qobject_cast<const QRadioButton*>(&control);
}

// Qt reports a sheet it cannot parse only as a warning while polishing, so a
// probe widget is polished with the sheet while that warning is listened for.
QtMessageHandler previousHandler = nullptr;
bool sheetRejected = false;

void listenForRejection(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("Could not parse stylesheet"))) {
        sheetRejected = true;
        return;
    }
    if (previousHandler) previousHandler(type, context, message);
}

bool isStyleSheet(const QString& text) {
    QWidget probe;
    sheetRejected = false;
    previousHandler = qInstallMessageHandler(listenForRejection);
    probe.setStyleSheet(text);
    probe.ensurePolished();
    qInstallMessageHandler(previousHandler);
    return !sheetRejected;
}

// The skin file's text, when it is UTF-8 text that Qt parses as a style sheet.
std::optional<QString> readStyleSheet(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestSkin) return std::nullopt;
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (utf8.hasError() || text.contains(QChar(0))) return std::nullopt;
    if (!isStyleSheet(text)) return std::nullopt;
    return text;
}

}  // namespace

void CenterForm(QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen) return;
    CenterForm(window, screen->geometry().size());
}

void CenterForm(QWidget& window, const QSize& screen) {
    const QSize outer = window.frameGeometry().size();
    window.move(centred(screen.width(), outer.width()), window.y());
    window.move(window.x(), centred(screen.height(), outer.height()));
}

void ApplyFaceColor(QWidget& window) {
    const QColor face = ColourFromValue(colour::ButtonFace);
    SetBackColour(window, face);
    for (QWidget* control : window.findChildren<QWidget*>())
        if (takesFaceColour(*control)) SetBackColour(*control, face);
}

bool ApplySkin(QWidget& loginPage, const QString& programFolder) {
    const QString path = platform::ProgramFile(programFolder, QString::fromLatin1(kSkinFile));
    const QFileInfo info(path);
    if (!info.isFile() || info.isHidden()) return false;
    ApplyFaceColor(loginPage);
    if (const auto sheet = readStyleSheet(path)) loginPage.setStyleSheet(*sheet);
    return true;
}

void LoadHandCursor(WindowPointer& pointer, const QString& programFolder) {
    const QString path = platform::ProgramFile(programFolder, QString::fromLatin1(kHandCursorFile));
    if (!platform::FileExists(path)) return;
    if (const auto cursor = LoadCursorFile(path)) pointer.setCustomCursor(*cursor);
}

}  // namespace ui
