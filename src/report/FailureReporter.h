#pragma once

#include <QString>

namespace report {

class MessageBoxes;

// Where a guarded handler's failures go: a message box in the program, a
// line on standard error in the command-line tool, a list in tests.
class FailureReporter {
public:
    virtual ~FailureReporter() = default;
    virtual void report(const QString& description, const QString& location, int step) = 0;
};

// Reports through ReportHandlerError's "Application Error" box.
class BoxReporter : public FailureReporter {
public:
    explicit BoxReporter(MessageBoxes& boxes) : boxes_(boxes) {}
    void report(const QString& description, const QString& location, int step) override;

private:
    MessageBoxes& boxes_;
};

}  // namespace report
