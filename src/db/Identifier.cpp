#include "db/Identifier.h"

namespace db {

QString quoteIdentifier(const QString& name) {
    QString inner = name;
    inner.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + inner + QLatin1Char('`');
}

}  // namespace db
