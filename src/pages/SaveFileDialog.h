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
    // The same, opening in the given folder with the start name's file name
    // in the name box; an empty folder leaves it to the start name.
    virtual QString askSaveFileNameIn(QWidget* parent, const QString& folder, const QString& title,
                                      const QString& filter, const QString& startName) {
        (void)folder;
        return askSaveFileName(parent, title, filter, startName);
    }
    // The same, opening on the filter's line `type` (as "CSV Files
    // (*.csv)"); an empty one leaves the filter's first line.
    virtual QString askSaveFileNameOfType(QWidget* parent, const QString& folder, const QString& title,
                                          const QString& filter, const QString& type, const QString& startName) {
        (void)type;
        return askSaveFileNameIn(parent, folder, title, filter, startName);
    }
    // The line of the filter the user chose last, e.g. "Excel Workbooks
    // (*.xlsx)"; empty when unknown.
    virtual QString chosenFilter() const { return QString(); }
};

// QFileDialog: no overwrite question, no extension added (the page adds a
// chosen type's).
class QtSaveFileDialog : public SaveFileDialog {
public:
    QString askSaveFileName(QWidget* parent, const QString& title, const QString& filter,
                            const QString& startName) override;
    QString askSaveFileNameIn(QWidget* parent, const QString& folder, const QString& title,
                              const QString& filter, const QString& startName) override;
    QString askSaveFileNameOfType(QWidget* parent, const QString& folder, const QString& title,
                                  const QString& filter, const QString& type, const QString& startName) override;
    QString chosenFilter() const override { return chosenFilter_; }

private:
    QString chosenFilter_;
};

}  // namespace pages
