#include "pages/OutputFileType.h"

#include "export/FileType.h"
#include "ui/Form4.h"

#include <QCheckBox>
#include <QLineEdit>

namespace pages {

void pickFileType(const QString& path, state::WizardState& state) {
    const exporter::NamedType named = exporter::typeOfName(path);
    state.OutputType = named.type.value_or(exporter::FileType::Text);
    state.OutputCompression = named.compression;
}

void showFileTypeControls(ui::Form4& form) {
    state::WizardState picked;
    pickFileType(form.Text1->text(), picked);
    const bool text = picked.OutputType == exporter::FileType::Text;
    form.Text2->setEnabled(text);
    form.Check7->setEnabled(text);
    form.Check8->setEnabled(text);
    form.Check6->setEnabled(text || picked.OutputType == exporter::FileType::Xlsx);
}

}  // namespace pages
