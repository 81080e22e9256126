/*
 * Builds the table page at its layout's size, takes the frame, the list and both buttons from the
 * built window by name, then hands them to the pointer object.
 */
#include "ui/Form2.h"

#include "ui/Controls.h"
#include "ui/Layouts.h"
#include "ui/WindowPointer.h"

#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>

namespace ui {

Form2::Form2(QWidget* parent) : QWidget(parent) {
    SetUpPageWindow(*this, layout::kTablePage.width, layout::kTablePage.height);
    layout::Build(*this, layout::kTablePage);
    Frame1 = layout::Built<QGroupBox>(*this, "Frame1");
    List1 = layout::Built<QListWidget>(*this, "List1");
    PushButton2 = layout::Built<QPushButton>(*this, "PushButton2");
    PushButton3 = layout::Built<QPushButton>(*this, "PushButton3");

    pointer_ = new WindowPointer(*this, {Frame1, List1}, {PushButton2, PushButton3});
}

}  // namespace ui
