#pragma once

#include "cli/Choices.h"
#include "db/ConnectionParams.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>

namespace cli {

// The options for how stavrix-export reaches its server: --compress,
// --ssl-mode, --ssl-ca, --socket, --protocol, --connect-timeout,
// --read-timeout.
QList<QCommandLineOption> linkCommandLineOptions();

// Reads them from a parser that has them, into the connection's link and
// timeouts, with the tool's defaults for those not given. False, with the
// reason in `error`, for a value that cannot work.
bool readLinkOptions(const QCommandLineParser& parser, db::ConnectionParams& connection, QString& error);

// The words of --compress, --ssl-mode and --protocol.
const Choices<db::Compression>& compressions();
const Choices<db::SslMode>& sslModes();
const Choices<db::Protocol>& protocols();

// A paragraph for the end of --help: the rule that --compress auto follows.
QString linkHelpText();

}  // namespace cli
