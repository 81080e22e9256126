#include "state/WizardState.h"

#include "platform/TemporaryFiles.h"

#include <cstdio>
#include <cstdlib>

namespace state {

void ImmediateProgramEnd::end() {
    // Settings are flushed as they are written; leaving without running
    // destructors means a call blocked in the database library cannot hold
    // the exit up. Temporary files of an export still under way are
    // removed here, since no destructor will.
    platform::TemporaryFiles::removeAllNow();
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace state
