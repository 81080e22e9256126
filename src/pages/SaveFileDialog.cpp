/*
 * Shows a modal QFileDialog that asks for a save path. The two shorter asks pass an empty folder
 * and an empty type down to askSaveFileNameOfType, which does the work and remembers the filter of
 * the last accepted choice.
 */
#include "pages/SaveFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace pages {

QString QtSaveFileDialog::askSaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                          const QString& startName) {
    return askSaveFileNameIn(parent, QString(), title, filter, startName);
}

QString QtSaveFileDialog::askSaveFileNameIn(QWidget* parent, const QString& folder, const QString& title,
                                            const QString& filter, const QString& startName) {
    return askSaveFileNameOfType(parent, folder, title, filter, QString(), startName);
}

QString QtSaveFileDialog::askSaveFileNameOfType(QWidget* parent, const QString& folder, const QString& title,
                                                const QString& filter, const QString& type, const QString& startName) {
    // With no folder, the start name is also where the dialog opens.
    QFileDialog dialog(parent, title, folder.isEmpty() ? startName : folder, filter);
    if (!type.isEmpty()) dialog.selectNameFilter(type);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setDefaultSuffix(QString());
    // When a folder is given, only the start name's file part goes in the name box, so its path
    // does not override the folder.
    if (!startName.isEmpty()) dialog.selectFile(folder.isEmpty() ? startName : QFileInfo(startName).fileName());
    // On cancel, chosenFilter_ keeps the earlier choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    chosenFilter_ = dialog.selectedNameFilter();
    return dialog.selectedFiles().constFirst();
}

}  // namespace pages
