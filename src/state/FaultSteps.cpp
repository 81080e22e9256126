#include "state/FaultSteps.h"

#include "db/Errors.h"

namespace state {
namespace {

report::StepFailure failed(int step, const core::Fault& fault) { return {step, fault.description, QString()}; }

// A step that fails because the one before left no open connection or
// result behind.
report::StepFailure closed(int step) { return {step, QLatin1String(db::kClosedText), QString()}; }

}  // namespace

QList<report::StepFailure> tableListSteps(const core::Fault& fault) {
    if (fault.phase == core::Phase::Connect) return {failed(108, fault), closed(110)};
    return {failed(110, fault)};
}

QList<report::StepFailure> previewSteps(const core::Fault& fault) {
    if (fault.phase == core::Phase::Connect) return {failed(112, fault), closed(124)};
    return {failed(124, fault)};
}

QList<report::StepFailure> exportSteps(const core::Fault& fault) {
    switch (fault.phase) {
        case core::Phase::Connect:
            return {failed(118, fault), closed(120), closed(140)};
        case core::Phase::Query:
            return {failed(120, fault), closed(140)};
        case core::Phase::OpenOutput:
            // Nothing was opened, so the write fails too.
            return {failed(180, fault), {184, QStringLiteral("Bad file name or number"), QString()}};
        case core::Phase::Rows:
            // What the server or the link cut short fails reading; what the
            // file could not take fails writing.
            if (fault.kind() == core::ErrorKind::Server) return {failed(160, fault)};
            return {failed(184, fault)};
        case core::Phase::Finish:
        case core::Phase::Replace:
            break;
    }
    return {failed(184, fault)};
}

}  // namespace state
