#pragma once

#include <QString>

namespace state {

// The wizard's choices for one run. The login fields mirror the login boxes;
// nothing here is validated (the port may be empty or not a number).
struct WizardState {
    QString Server;
    QString User;
    QString Password;
    QString Database;
    QString Port;
    QString TableName;   // exactly as the server lists it, unquoted
    QString ColumnList;  // chosen names, each quoted, joined by ", "
    QString OutputPath;
    QString Separator;
    bool HeaderLine = true;
};

// Ends the program at once. Behind an interface so tests can observe it.
class ProgramEnd {
public:
    virtual ~ProgramEnd() = default;
    virtual void end() = 0;
};

// The real end: no further handler runs and nothing waits for a database
// call that may still be blocked on another thread.
class ImmediateProgramEnd : public ProgramEnd {
public:
    void end() override;
};

}  // namespace state
