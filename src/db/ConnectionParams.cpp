/*
 * Converts the typed port text to a number for the connection, with 0 standing for the default.
 */
#include "db/ConnectionParams.h"

#include "core/Failure.h"

#include <algorithm>

namespace db {

unsigned portNumber(const QString& port) {
    if (port.isEmpty()) return 0;
    bool ok = false;
    const uint v = port.toUInt(&ok);
    // Only ASCII digits pass, whatever toUInt accepts, so a sign or a non-ASCII digit rejects the
    // text.
    const bool digitsOnly =
        std::all_of(port.begin(), port.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
    if (!ok || !digitsOnly || v < 1 || v > 65535)
        throw core::Failure(core::UsageError::BadPort,
                            QStringLiteral("Invalid port \"") + port +
                                QStringLiteral("\": the port must be a whole number from 1 to 65535."));
    return v;
}

}  // namespace db
