#pragma once

#include "report/FailureReporter.h"
#include "report/MessageBoxes.h"
#include "report/StepFailure.h"

#include <QString>
#include <optional>

namespace report {

// A guarded button handler: numbered steps, each failure reported once with
// the step's number, after which the handler goes on with its next step.
class Handler {
public:
    Handler(FailureReporter& reporter, QString location);
    // Reports in the "Application Error" message box.
    Handler(MessageBoxes& boxes, QString location);
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;

    // One plain step. Returns whether it succeeded.
    template <class F>
    bool step(int number, F&& action) {
        try {
            action();
            return true;
        } catch (...) {
            report(number);
            return false;
        }
    }

    // The condition line of a branch. A condition that fails is reported and
    // counts as true: the handler continues with the first step inside.
    template <class F>
    bool test(int number, F&& condition) {
        try {
            return static_cast<bool>(condition());
        } catch (...) {
            report(number);
            return true;
        }
    }

    // A loop whose head step reads the bound. When the head fails the body is
    // skipped as a whole, so a loop never runs without a bound.
    template <class Count, class Body>
    void loop(int headNumber, Count&& count, Body&& body) {
        std::optional<long long> n;
        try {
            n = static_cast<long long>(count());
        } catch (...) {
            report(headNumber);
            return;
        }
        for (long long i = 0; i < *n; ++i) body(i);
    }

    // Reports the exception being handled as a failure of the given step;
    // for handlers that catch on their own.
    void report(int number);
    // Reports failures that steps run elsewhere recorded, in their order.
    void report(const QList<StepFailure>& recorded);

    int failures() const { return failures_; }

private:
    std::optional<BoxReporter> ownReporter_;
    FailureReporter& reporter_;
    QString location_;
    int failures_ = 0;
};

}  // namespace report
