#pragma once

#include "pages/PreviewModel.h"
#include "ui/Form3.h"

#include <QObject>

#include <functional>
#include <memory>

class QListWidget;
class QListWidgetItem;

namespace jobs {
template <class Result>
class Job;
struct Preview;
}

namespace ui {
class DisabledButtons;
}

namespace pages {

class Wizard;

// The field page's handlers over its window, and the preview grid.
class FieldPage : public QObject {
    Q_OBJECT
public:
    explicit FieldPage(Wizard& wizard);
    ~FieldPage() override;

    ui::Form3& window() { return form_; }
    PreviewModel& preview() { return preview_; }

    void Form_Load();
    void PushButton2_Click();  // "< Back"
    void PushButton3_Click();  // "Next >"
    void PushButton5_Click();  // ">"
    void PushButton6_Click();  // ">>"
    void PushButton7_Click();  // "<"
    void PushButton8_Click();  // "<<"
    void List1_DblClick();
    void List2_DblClick();

    // The preview grid: emptied, then filled with a table's first rows.
    void ClearPreview();
    void FillPreview(jobs::PreviewSnapshot snapshot);

    // The table page's "Next >" from step 116 on, in its handler's steps
    // (`location`): this page shown, its preview and available fields
    // loaded for the chosen table, the entry steps; then `done`.
    void EnterFromTables(const QString& location, std::function<void()> done);
    bool busy() const { return waiting_; }

    // ">" and ">>" follow the available list, "<", "<<" and "Next >" the
    // chosen one.
    void UpdateFieldButtons();
    // On entry: the first available field selected, the focus to the grid.
    void SelectFirstAvailable();
    void FocusPreview();
    // Names already chosen leave the available list.
    void RemoveChosenFromAvailable();

private:
    void moveOne(QListWidget& source, QListWidget& target, const char* handler);
    void moveAll(QListWidget& source, QListWidget& target, const char* handler);
    bool moveSelected(QListWidget& source, QListWidget& target);

    Wizard& wizard_;
    ui::Form3 form_;
    PreviewModel preview_;
    bool waiting_ = false;
    std::unique_ptr<jobs::Job<jobs::Preview>> loading_;
    std::unique_ptr<ui::DisabledButtons> held_;
};

inline constexpr const char* kSelectField = "Please select a field first.";

}  // namespace pages
