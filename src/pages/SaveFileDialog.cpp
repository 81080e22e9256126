#include "pages/SaveFileDialog.h"

#include <QFileDialog>

namespace pages {

QString QtSaveFileDialog::askSaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                          const QString& startName) {
    QFileDialog dialog(parent, title, startName, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setDefaultSuffix(QString());
    if (!startName.isEmpty()) dialog.selectFile(startName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

}  // namespace pages
