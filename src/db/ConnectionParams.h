#pragma once

#include "core/Defaults.h"
#include "db/LinkOptions.h"

#include <QString>

namespace db {

// Everything a connection needs, as one value: the five login fields as
// typed (the port is text, checked when a connection opens), how the link
// is made, and how long to wait.
struct ConnectionParams {
    QString server;    // empty means localhost
    QString port;      // empty means the default port
    QString user;
    QString password;
    QString database;  // empty: none
    LinkOptions link;
    int connectTimeout = core::defaults::PageConnectTimeout;  // seconds
    int readTimeout = core::defaults::PageReadTimeout;        // seconds per read or write of the link
};

// The port as a number: 0 for an empty text (the default port); a text that
// is not a whole number from 1 to 65535 throws core::Failure.
unsigned portNumber(const QString& port);

}  // namespace db
