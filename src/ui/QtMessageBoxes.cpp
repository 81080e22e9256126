/*
 * Implements report::MessageBoxes with modal QMessageBox dialogs that carry one OK button. Each
 * dialog is parented to the window given at construction. warning shows the warning icon, and
 * plain shows none.
 */
#include "ui/QtMessageBoxes.h"

#include <QMessageBox>

namespace ui {
namespace {

void show(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace

void QtMessageBoxes::warning(const QString& title, const QString& text) {
    show(parent_, QMessageBox::Warning, title, text);
}

void QtMessageBoxes::plain(const QString& title, const QString& text) {
    show(parent_, QMessageBox::NoIcon, title, text);
}

}  // namespace ui
