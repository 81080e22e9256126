/*
 * Commits the targets in order only after every check passes, undoing those already committed,
 * last first, when one fails; then releases all.
 */
#include "export/output/Commit.h"

#include "export/output/OutputTarget.h"

namespace exporter {

void commitAll(const std::vector<OutputTarget*>& targets) {
    // One target commits in one step, needing no rollback.
    if (targets.size() == 1) {
        targets.front()->commitAlone();
        return;
    }
    for (const OutputTarget* t : targets) t->checkCommit();
    std::size_t committed = 0;
    try {
        for (; committed < targets.size(); ++committed) targets[committed]->commit();
    } catch (...) {
        while (committed > 0) targets[--committed]->rollBack();
        throw;
    }
    for (OutputTarget* t : targets) t->release();
}

}  // namespace exporter
