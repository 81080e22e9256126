#pragma once

#include "shell/Pointer.h"

#include <QString>

namespace exporter {

// What ExportTable touches on the output page around the export job: the
// Finish button's caption, the page's pointer and its progress bar.
class ExportPage {
public:
    virtual ~ExportPage() = default;
    virtual QString finishCaption() const = 0;
    virtual void setFinishCaption(const QString& caption) = 0;
    virtual void setPointer(shell::Pointer pointer) = 0;
    // Rows written so far against the estimated total; a total of 0 or less
    // means no estimate (a busy bar).
    virtual void showProgress(long long rows, long long estimate) = 0;
    // Back to the bar's initial state.
    virtual void resetProgress() = 0;
};

inline constexpr const char* kFinishCaption = "Finish";
inline constexpr const char* kExitCaption = "Exit";

}  // namespace exporter
