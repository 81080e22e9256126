#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace shell {

// True when the platform can report a last-modification time for the path.
// Never throws.
bool FileExists(const QString& path);

// A database Null: a value of its own, distinct from the empty text, from
// zero and from a never-assigned (invalid) value.
QVariant Null();
bool isNull(const QVariant& value);

// The default when the value is Null, otherwise the value unchanged.
QVariant NullToDefault(const QVariant& value, const QVariant& defaultValue);

// The values without repetitions; of equal values only the last occurrence
// is kept, at its own place among the others.
QVariantList DistinctValues(const QVariantList& values);

// The folder that holds the program's executable.
QString ProgramFolder();
// An optional file of the program folder (tests pass a folder of their own),
// named with '/' separators ("x/o.cjs"), in the platform's own form.
QString ProgramFile(const QString& folder, const QString& relative);

}  // namespace shell
