#pragma once

#include "report/MessageBoxes.h"

class QWidget;

namespace ui {

// Message boxes shown with QMessageBox, modal to the given window.
class QtMessageBoxes : public report::MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}
    void warning(const QString& title, const QString& text) override;
    void plain(const QString& title, const QString& text) override;

private:
    QWidget* parent_;
};

}  // namespace ui
