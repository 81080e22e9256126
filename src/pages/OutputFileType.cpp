/*
 * Maps the output path's ending to a file type and compression, and enables only the format
 * controls that type accepts.
 */
#include "pages/OutputFileType.h"

#include "export/formats/FileTypes.h"
#include "ui/Form4.h"

#include <QCheckBox>
#include <QLineEdit>

namespace pages {

void pickFileType(const QString& path, state::WizardState& state) {
    const exporter::NamedType named = exporter::typeOfName(path);
    // A name no type claims, such as one without an ending, falls back to delimited text.
    state.OutputType = named.type.value_or(exporter::textFileType());
    state.OutputCompression = named.compression;
}

void showFileTypeControls(ui::Form4& form) {
    // A throwaway state, so judging the box's current name changes nothing the wizard holds.
    state::WizardState picked;
    pickFileType(form.Text1->text(), picked);
    using exporter::FormatOption;
    const exporter::FileType type = picked.OutputType;
    form.Text2->setEnabled(type->takes(FormatOption::Separator));
    form.Check7->setEnabled(type->takes(FormatOption::Quote));
    form.Check8->setEnabled(type->takes(FormatOption::Bom));
    form.Check6->setEnabled(type->takes(FormatOption::NoHeader));
}

}  // namespace pages
