#pragma once

#include "state/WizardState.h"

namespace pages {

// The real end: every window goes at once; the server work under way is
// cancelled and given a few seconds to stop (its temporary files removed,
// the server's statement stopped), then the program ends whether or not it
// has.
class ImmediateProgramEnd : public state::ProgramEnd {
public:
    static constexpr int kStopWorkMs = 20'000;
    void end() override;
};

}  // namespace pages
