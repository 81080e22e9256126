#include "shell/Handler.h"

#include "shell/ErrorReport.h"
#include "shell/Failure.h"

namespace shell {

Handler::Handler(MessageBoxes& boxes, QString location)
    : boxes_(boxes), location_(std::move(location)) {}

void Handler::report(int number) {
    ++failures_;
    ReportHandlerError(boxes_, describeCurrentException(), location_, number);
}

}  // namespace shell
