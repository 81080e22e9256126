#pragma once

#include <QString>

namespace db {

// A table or field name as it enters a statement: between grave accents,
// with any grave accent inside doubled, so no name can change the statement.
QString quoteIdentifier(const QString& name);

}  // namespace db
