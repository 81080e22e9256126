/*
 * Copies text to the desktop clipboard held by the application.
 */
#include "pages/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace pages {

void QtClipboard::setText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

}  // namespace pages
