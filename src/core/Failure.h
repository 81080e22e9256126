#pragma once

#include "core/Error.h"

#include <QString>
#include <exception>
#include <string>
#include <system_error>

namespace core {

// The one failure type of database and file work, raised where the work
// fails: what went wrong as an error code of its category, and a
// description for the user. For the server and the client library the code
// is their own number and the description their own message text.
class Failure : public std::exception {
public:
    Failure(std::error_code code, QString description);

    const std::error_code& code() const noexcept { return code_; }
    ErrorKind kind() const noexcept { return kindOf(code_); }
    const QString& description() const noexcept { return description_; }
    // What a user without the library's manual reads, where the description
    // (the library's own words) leaves it unsaid; empty otherwise.
    const QString& explanation() const noexcept { return explanation_; }
    void explain(QString text) { explanation_ = std::move(text); }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::error_code code_;
    QString description_;
    QString explanation_;
    std::string what_;
};

// Description of whatever is in flight inside a catch block: a Failure's
// own text, a standard exception's message, or a plain fallback.
QString describeCurrentException();

// Work stopped on purpose: "Cancelled.".
Failure cancelled();
[[noreturn]] void raiseCancelled();
// The machine gave no memory for the work (ENOMEM, a file error, as the
// system reports it for a write).
Failure outOfMemory(const QString& description = QStringLiteral("Out of memory"));

}  // namespace core
