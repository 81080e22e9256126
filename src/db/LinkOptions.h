#pragma once

#include <QString>
#include <optional>

namespace db {

// Whether and how the link to the server is encrypted, in the meanings the
// MySQL clients give these words.
enum class SslMode {
    Disabled,        // never encrypt
    Preferred,       // encrypt when the server offers it
    Required,        // fail unless encrypted
    VerifyCa,        // and the certificate is signed by the given authority
    VerifyIdentity,  // and it names the host connected to
};

// How a connection to this machine is made. Default is the clients' rule:
// "localhost" (or no host) is the local Unix socket, any other host TCP;
// Tcp and Socket choose for "localhost". Other hosts are always reached
// over TCP, as the clients reach them.
enum class Protocol { Default, Tcp, Socket };

// Whether the protocol's compression is used: Auto decides by the address
// the server's host name resolves to.
enum class Compression { Auto, On, Off };

// How a connection reaches its server, beyond the connection string.
struct LinkOptions {
    SslMode sslMode = SslMode::Preferred;
    QString sslCa;  // certificate authority file for VerifyCa and VerifyIdentity
    Compression compression = Compression::Auto;
    QString socket;  // the local Unix socket for "localhost"; empty: the library's
    Protocol protocol = Protocol::Default;
};

// The mode's word as the MySQL clients spell it ("verify-ca"), and back,
// ignoring case.
QString sslModeName(SslMode mode);
std::optional<SslMode> sslModeFromName(const QString& name);

// "tcp" and "socket" as the clients spell them (empty for Default), and
// back, ignoring case; Default has no word.
QString protocolName(Protocol protocol);
std::optional<Protocol> protocolFromName(const QString& name);

}  // namespace db
