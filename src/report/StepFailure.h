#pragma once

#include "report/FailureReporter.h"

#include <QList>
#include <QString>

namespace report {

// A failed step, kept to be reported later: work that runs off the
// window's thread records its failures, and the window reports them, in
// order, once the work is over.
struct StepFailure {
    int step = 0;
    QString description;
    QString location;
};

// Records failures instead of showing them.
class RecordingReporter : public FailureReporter {
public:
    void report(const QString& description, const QString& location, int step) override {
        failures.append({step, description, location});
    }
    QList<StepFailure> failures;
};

}  // namespace report
