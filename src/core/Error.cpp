/*
 * Defines the program's five error categories, one per ErrorKind, each a single static instance
 * from only<C>(), along with the functions that make error codes of them and read them back.
 * std::error_code compares categories by address, so serverNumber recognises a server error by
 * comparing against that one instance, and kindOf recovers the kind with a dynamic_cast of the
 * category. Codes of a category that is not the program's count as server errors.
 */
#include "core/Error.h"

#include <cstring>
#include <string>

namespace core {
namespace {

class ServerCategory : public Category {
public:
    const char* name() const noexcept override { return "server"; }
    std::string message(int number) const override { return "server error " + std::to_string(number); }
    ErrorKind kind() const noexcept override { return ErrorKind::Server; }
};

class FileCategory : public Category {
public:
    const char* name() const noexcept override { return "file"; }
    // The number is an errno value, so strerror gives the system's text for it.
    std::string message(int number) const override { return std::strerror(number); }
    ErrorKind kind() const noexcept override { return ErrorKind::File; }
};

class CancelledCategory : public Category {
public:
    const char* name() const noexcept override { return "cancelled"; }
    std::string message(int) const override { return "cancelled"; }
    ErrorKind kind() const noexcept override { return ErrorKind::Cancelled; }
};

class UsageCategory : public Category {
public:
    const char* name() const noexcept override { return "usage"; }
    std::string message(int number) const override { return "request that cannot work (" + std::to_string(number) + ")"; }
    ErrorKind kind() const noexcept override { return ErrorKind::Usage; }
};

class ValueCategory : public Category {
public:
    const char* name() const noexcept override { return "value"; }
    std::string message(int number) const override { return "value the file cannot hold (" + std::to_string(number) + ")"; }
    ErrorKind kind() const noexcept override { return ErrorKind::Value; }
};

// A function-local static is created on first use and the same object is returned on every call,
// so codes made anywhere share one category address.
template <class C>
const C& only() {
    static const C category;
    return category;
}

}  // namespace

ErrorKind kindOf(const std::error_code& code) noexcept {
    // The cast gives null for a standard category such as system_category, which then falls back
    // to Server.
    const auto* ours = dynamic_cast<const Category*>(&code.category());
    return ours != nullptr ? ours->kind() : ErrorKind::Server;
}

std::error_code serverError(int number) noexcept { return {number, only<ServerCategory>()}; }
int serverNumber(const std::error_code& code) noexcept {
    return &code.category() == &only<ServerCategory>() ? code.value() : 0;
}

std::error_code fileError(int number) noexcept { return {number, only<FileCategory>()}; }
// The value is 1 because an error_code of value 0 tests as no error at all.
std::error_code cancelledError() noexcept { return {1, only<CancelledCategory>()}; }
std::error_code make_error_code(UsageError e) noexcept { return {static_cast<int>(e), only<UsageCategory>()}; }
std::error_code make_error_code(ValueError e) noexcept { return {static_cast<int>(e), only<ValueCategory>()}; }

}  // namespace core
