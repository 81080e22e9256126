#include "pages/ProgramEnd.h"

#include "jobs/JobSet.h"
#include "platform/TemporaryFiles.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace pages {

void ImmediateProgramEnd::end() {
    for (QWidget* window : QApplication::topLevelWidgets()) window->hide();
    if (work_ != nullptr) work_->cancelAll(kStopWorkMs);
    // Settings are flushed as they are written. A temporary file of work
    // that did not stop in time is removed here, since nothing else will.
    platform::TemporaryFiles::removeAllNow();
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace pages
