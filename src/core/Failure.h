#pragma once

#include <QString>
#include <exception>
#include <string>

namespace core {

// The one failure type of database and file work: a number and a
// description. For server and client errors of the database library the
// number is its error code and the description its own message text.
class Failure : public std::exception {
public:
    Failure(int number, QString description);

    int number() const noexcept { return number_; }
    const QString& description() const noexcept { return description_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int number_;
    QString description_;
    std::string what_;
};

// The object a step works on; a step whose object was never created fails
// instead of crashing.
template <class Pointer>
auto& need(const Pointer& object) {
    if (!object) throw Failure(424, QStringLiteral("Object required"));
    return *object;
}

// Description of whatever is in flight inside a catch block: a Failure's
// own text, a standard exception's message, or a plain fallback.
QString describeCurrentException();

}  // namespace core
