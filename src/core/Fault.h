#pragma once

#include "core/Error.h"
#include "core/Failure.h"

#include <QString>
#include <system_error>

namespace core {

// Where server work stopped: the stages every piece of it goes through, in
// order. The windows turn a stage into their own step numbers; the tool
// does not need it.
enum class Phase {
    Connect,     // reaching the server and logging in
    Query,       // sending the statement and reading its result's shape
    OpenOutput,  // making the output file, before any row is read
    Rows,        // reading rows and writing them
    Finish,      // closing the file's content
    Replace,     // putting the new file in the old one's place
};

// How a piece of server work failed: the stage and the error, with the
// description the user reads.
struct Fault {
    Phase phase = Phase::Connect;
    std::error_code code;
    QString description;
    QString explanation;  // plainer words, where there are any (Failure::explanation)

    ErrorKind kind() const noexcept { return kindOf(code); }
    static Fault of(Phase phase, const Failure& failure) {
        return {phase, failure.code(), failure.description(), failure.explanation()};
    }
};

}  // namespace core
