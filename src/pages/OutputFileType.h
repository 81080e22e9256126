#pragma once

#include "state/WizardState.h"

#include <QString>

namespace ui {
class Form4;
}

namespace pages {

// The kind of file the output name's end picks: .xlsx a workbook, .jsonl
// JSON Lines, .sql INSERT statements, anything else delimited text; each
// but the workbook also with .gz or .zst for compression.
void pickFileType(const QString& path, state::WizardState& state);

// Enables the format controls that apply to the type the path box's name
// picks: the separator and the format frame for delimited text, the header
// line for text and workbooks.
void showFileTypeControls(ui::Form4& form);

}  // namespace pages
