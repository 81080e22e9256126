#pragma once

#include "cli/ClientArguments.h"
#include "cli/OptionValues.h"
#include "db/OptionFiles.h"

#include <QString>

namespace platform {
class Settings;
}

namespace cli {

struct ExportCommand;

// The login: each field from the command line, then the option files, then
// the wizard's stored settings, then the built-in defaults; the password
// from -p (asked later), --password=VALUE (with a warning), --password-file,
// an option file or the stored settings, in that order. False, with the
// usage error in `error`, for a port that is no port or a password given
// two ways.
bool readLogin(const OptionValues& given, const ClientArguments& client, const db::OptionFileLogin& files,
               const platform::Settings& settings, ExportCommand& job, QString& error, const QString& usage);

}  // namespace cli
