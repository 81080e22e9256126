#include "db/ConnectionParams.h"

#include "core/Failure.h"
#include "db/Errors.h"

#include <algorithm>

namespace db {

QString BuildConnectionString(const ConnectionParams& p) {
    return QStringLiteral("DRIVER=") + QLatin1String(kDriverName) + QLatin1Char(';') + QStringLiteral("SERVER=") +
           p.server + QLatin1Char(';') + QStringLiteral("USER=") + p.user + QLatin1Char(';') +
           QStringLiteral("PASSWORD=") + p.password + QLatin1Char(';') + QStringLiteral("DATABASE=") + p.database +
           QLatin1Char(';') + QStringLiteral("PORT=") + p.port + QLatin1Char(';');
}

unsigned portNumber(const QString& port) {
    if (port.isEmpty()) return 0;
    bool ok = false;
    const uint v = port.toUInt(&ok);
    const bool digitsOnly =
        std::all_of(port.begin(), port.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
    if (!ok || !digitsOnly || v < 1 || v > 65535)
        throw core::Failure(kErrConnectionString,
                            QStringLiteral("Invalid port \"") + port +
                                QStringLiteral("\": the port must be a whole number from 1 to 65535."));
    return v;
}

}  // namespace db
