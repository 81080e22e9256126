#pragma once

#include "cli/Choices.h"
#include "cli/OptionValues.h"
#include "db/ConnectionParams.h"

#include <QString>

namespace cli {

// Reads the options for how stavrix-export reaches its server (--compress,
// --ssl-mode, --ssl-ca, --socket, --protocol, --connect-timeout,
// --read-timeout) into the
// connection's link and timeouts, with the tool's defaults for those not
// given. False, with the reason in `error`, for a value that cannot work.
bool readLinkOptions(const OptionValues& given, db::ConnectionParams& connection, QString& error);

// The words of --compress, --ssl-mode and --protocol.
const Choices<db::Compression>& compressions();
const Choices<db::SslMode>& sslModes();
const Choices<db::Protocol>& protocols();

// The note under --help's connection options: the rule that --compress
// auto follows, and how localhost is reached.
QString linkHelpText();

}  // namespace cli
