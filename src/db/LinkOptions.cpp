/*
 * Maps SslMode and Protocol values to the words the clients use, and back, through two fixed
 * tables that the same two templates search in order. Protocol::Default has no row, so its name is
 * empty and no word yields it.
 */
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

constexpr std::array<std::pair<Protocol, const char*>, 2> kProtocolNames{{
    {Protocol::Tcp, "tcp"},
    {Protocol::Socket, "socket"},
}};

template <class T, std::size_t N>
QString nameOf(const std::array<std::pair<T, const char*>, N>& names, T value) {
    // A value missing from the table gives an empty string.
    for (const auto& [v, name] : names)
        if (v == value) return QLatin1String(name);
    return QString();
}

template <class T, std::size_t N>
std::optional<T> valueOf(const std::array<std::pair<T, const char*>, N>& names, const QString& name) {
    // Matching ignores case, so "TCP" gives Protocol::Tcp; an unknown word gives nullopt.
    for (const auto& [v, text] : names)
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0) return v;
    return std::nullopt;
}

}  // namespace

QString sslModeName(SslMode mode) { return nameOf(kSslModeNames, mode); }

std::optional<SslMode> sslModeFromName(const QString& name) { return valueOf(kSslModeNames, name); }

QString protocolName(Protocol protocol) { return nameOf(kProtocolNames, protocol); }

std::optional<Protocol> protocolFromName(const QString& name) { return valueOf(kProtocolNames, name); }

}  // namespace db
