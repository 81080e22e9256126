/*
 * Runs a guarded handler's failures into one FailureReporter, counting each one. The reporter is
 * either given by the caller or built here to show message boxes.
 */
#include "report/Handler.h"

#include "report/ErrorReport.h"
#include "core/Failure.h"

namespace report {

Handler::Handler(FailureReporter& reporter, QString location)
    : reporter_(reporter), location_(std::move(location)) {}

// ownReporter_ is declared before reporter_, so it is built first, and reporter_ can bind to it.
Handler::Handler(MessageBoxes& boxes, QString location)
    : ownReporter_(std::in_place, boxes), reporter_(*ownReporter_), location_(std::move(location)) {}

void Handler::report(int number) {
    ++failures_;
    // Must be called while an exception is being handled.
    reporter_.report(core::describeCurrentException(), location_, number);
}

void Handler::report(const QList<StepFailure>& recorded) {
    for (const StepFailure& f : recorded) {
        ++failures_;
        // Uses the handler's own location, not the one recorded.
        reporter_.report(f.description, location_, f.step);
    }
}

}  // namespace report
