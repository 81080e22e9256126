#pragma once

#include <vector>

namespace exporter {

class OutputTarget;

// Puts every finished file of an export in its target's place, all or
// none: whatever would stop a commit is looked for on every target before
// the first one, and a commit that still fails rolls back the targets
// already committed, so they hold either every new file or every old one.
// A single file is put in place in one step. Throws the failure that
// stopped it.
void commitAll(const std::vector<OutputTarget*>& targets);

}  // namespace exporter
