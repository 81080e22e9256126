#include "db/LinkOptions.h"

#include <array>
#include <utility>

namespace db {
namespace {

constexpr std::array<std::pair<SslMode, const char*>, 5> kSslModeNames{{
    {SslMode::Disabled, "disabled"},
    {SslMode::Preferred, "preferred"},
    {SslMode::Required, "required"},
    {SslMode::VerifyCa, "verify-ca"},
    {SslMode::VerifyIdentity, "verify-identity"},
}};

}  // namespace

QString sslModeName(SslMode mode) {
    for (const auto& [m, name] : kSslModeNames)
        if (m == mode) return QLatin1String(name);
    return QString();
}

std::optional<SslMode> sslModeFromName(const QString& name) {
    for (const auto& [m, text] : kSslModeNames)
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0) return m;
    return std::nullopt;
}

}  // namespace db
