#pragma once

#include <QString>
#include <QStringList>

namespace db {

// A table or field name as it enters a statement: between grave accents,
// with any grave accent inside doubled, so no name can change the statement.
QString quoteIdentifier(const QString& name);

// Names quoted as above, joined by a comma and a blank: "`a`, `b`".
QString quoteIdentifierList(const QStringList& names);

// A text as an SQL string literal that means the same in every SQL mode:
// between single quotes with quotes doubled, or in hexadecimal when it
// holds a backslash.
QString quoteString(const QString& text);

}  // namespace db
