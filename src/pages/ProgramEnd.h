#pragma once

#include "state/WizardState.h"

namespace jobs {
class JobSet;
}

namespace pages {

// The real end: every window goes at once; the server work under way is
// cancelled and given a few seconds to stop (its temporary files removed,
// the server's statement stopped), then the program ends whether or not it
// has.
class ImmediateProgramEnd : public state::ProgramEnd {
public:
    static constexpr int kStopWorkMs = 20'000;
    // The work to stop first: the application's jobs.
    void stopFirst(jobs::JobSet& work) { work_ = &work; }
    void end() override;

private:
    jobs::JobSet* work_ = nullptr;
};

}  // namespace pages
