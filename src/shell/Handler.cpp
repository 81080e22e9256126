/*
 * Routes a guarded handler's failures to a reporter, counting each one. The reporter is either
 * given by the caller or built here as a message-box reporter.
 */
#include "shell/Handler.h"

#include "shell/ErrorReport.h"
#include "shell/Failure.h"

namespace shell {

Handler::Handler(FailureReporter& reporter, QString location)
    : reporter_(reporter), location_(std::move(location)) {}

Handler::Handler(MessageBoxes& boxes, QString location)
    : ownReporter_(std::in_place, boxes), reporter_(*ownReporter_), location_(std::move(location)) {}

void Handler::report(int number) {
    ++failures_;
    // Must be called while an exception is being handled.
    reporter_.report(describeCurrentException(), location_, number);
}

}  // namespace shell
