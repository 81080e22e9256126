#pragma once

#include "ui/Form2.h"

#include <QObject>

namespace pages {

class Wizard;

// The table page's handlers over its window.
class TablePage : public QObject {
    Q_OBJECT
public:
    explicit TablePage(Wizard& wizard);

    ui::Form2& window() { return form_; }

    void Form_Load();
    void PushButton2_Click();  // "< Back"
    void PushButton3_Click();  // "Next >"

private:
    Wizard& wizard_;
    ui::Form2 form_;
    bool nextBusy_ = false;
};

inline constexpr const char* kSelectTable = "Please select a table";

}  // namespace pages
