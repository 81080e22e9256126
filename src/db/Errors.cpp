#include "db/Errors.h"

#include <string>

namespace db {
namespace {

// The database layer's own refusals count as the server's: the user sees a
// failed database step either way.
class AccessCategory : public core::Category {
public:
    const char* name() const noexcept override { return "database access"; }
    std::string message(int number) const override { return "database access error " + std::to_string(number); }
    core::ErrorKind kind() const noexcept override { return core::ErrorKind::Server; }
};

}  // namespace

std::error_code make_error_code(AccessError e) noexcept {
    static const AccessCategory category;
    return {static_cast<int>(e), category};
}

void raiseClosed() { throw core::Failure(AccessError::NotOpen, QLatin1String(kClosedText)); }


}  // namespace db
