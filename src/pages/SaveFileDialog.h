#pragma once

#include <QString>

class QWidget;

namespace pages {

// The save-file dialog of the output page's browse button. Behind an
// interface so tests can answer it.
class SaveFileDialog {
public:
    virtual ~SaveFileDialog() = default;
    // Shows the dialog starting with the given file name; returns the chosen
    // full path, or the empty text when the user cancels.
    virtual QString askSaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                    const QString& startName) = 0;
};

// QFileDialog: no overwrite question, no extension added.
class QtSaveFileDialog : public SaveFileDialog {
public:
    QString askSaveFileName(QWidget* parent, const QString& title, const QString& filter,
                            const QString& startName) override;
};

}  // namespace pages
