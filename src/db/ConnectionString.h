#pragma once

#include "state/WizardState.h"

#include <QString>

namespace db {

inline constexpr const char* kDriverName = "{MySQL ODBC 5.1 Driver}";

// "DRIVER={MySQL ODBC 5.1 Driver};SERVER=...;USER=...;PASSWORD=...;DATABASE=...;PORT=...;"
// from the five login fields. Ordinary values go in as typed; a value that
// holds ";" or "{" is wrapped in braces ("}" doubled) so it arrives intact.
QString BuildConnectionString(const state::WizardState& state);

// What a connection string asks for.
struct ConnectionParams {
    QString server;    // empty means localhost
    QString user;
    QString password;
    QString database;
    unsigned port = 0;  // 0 means the default port
};

// Parses with ODBC's rules: KEY=value pairs split on ";", keywords
// case-insensitive, a braced value may hold ";" with "}}" for "}". Throws
// core::Failure for a driver other than ours or a port that is not a whole
// number from 1 to 65535.
ConnectionParams parseConnectionString(const QString& text);

}  // namespace db
