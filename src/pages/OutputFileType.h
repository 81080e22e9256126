#pragma once

#include "state/WizardState.h"

#include <QString>

namespace ui {
class Form4;
}

namespace pages {

// The kind of file the output name's end picks (export/FileTypes.h), and
// its compression; a name no type claims is delimited text.
void pickFileType(const QString& path, state::WizardState& state);

// Enables the format controls that apply to the type the path box's name
// picks: those of the options the type takes.
void showFileTypeControls(ui::Form4& form);

}  // namespace pages
