#pragma once

#include "core/Fault.h"
#include "report/StepFailure.h"

#include <QList>

namespace state {

// The steps of a page's handler that a fault of the work it started makes
// fail, in order, each with what its box says: the failing step with the
// fault's description, then the steps that fail for want of what it would
// have made. These are the numbers the windows have always shown.

// The login page's "Next >" listing the tables: opening 108, listing 110.
QList<report::StepFailure> tableListSteps(const core::Fault& fault);
// The table page's "Next >" reading the preview: opening 112, reading 124.
QList<report::StepFailure> previewSteps(const core::Fault& fault);
// The output page's "Finish": opening 118, the query 120, the rows 140 to
// 160, the file 180 and 184.
QList<report::StepFailure> exportSteps(const core::Fault& fault);

}  // namespace state
