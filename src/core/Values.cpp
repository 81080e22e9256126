/*
 * Models a database Null as a QVariant holding std::nullptr_t, recognised by its meta type, with
 * Null substitution and de-duplication built on that test.
 */
#include "core/Values.h"

namespace core {

QVariant Null() { return QVariant::fromValue(nullptr); }

bool isNull(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<std::nullptr_t>();
}

QVariant NullToDefault(const QVariant& value, const QVariant& defaultValue) {
    return isNull(value) ? defaultValue : value;
}

QVariantList DistinctValues(const QVariantList& values) {
    QVariantList result;
    for (qsizetype a = 0; a < values.size(); ++a) {
        bool later = false;
        // Keeps an element only when no equal one follows it, so [1, 2, 1] gives [2, 1].
        for (qsizetype b = a + 1; b < values.size() && !later; ++b) later = values[b] == values[a];
        if (!later) result.append(values[a]);
    }
    return result;
}

}  // namespace core
