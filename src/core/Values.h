#pragma once

#include <QVariant>
#include <QVariantList>

namespace core {

// A database Null: a value of its own, distinct from the empty text, from
// zero and from a never-assigned (invalid) value.
QVariant Null();
bool isNull(const QVariant& value);

// The default when the value is Null, otherwise the value unchanged.
QVariant NullToDefault(const QVariant& value, const QVariant& defaultValue);

// The values without repetitions; of equal values only the last occurrence
// is kept, at its own place among the others.
QVariantList DistinctValues(const QVariantList& values);

}  // namespace core
