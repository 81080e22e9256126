#pragma once

#include <QString>

namespace db {

// What a result says of one of its columns: its name as the server
// reports it and enough of its type to write its values faithfully.
struct Column {
    enum class Type {
        Integer,   // TINYINT to BIGINT, YEAR
        Decimal,   // exact: DECIMAL
        Float,     // FLOAT: the server writes six significant digits
        Double,    // DOUBLE
        Date,      // DATE
        DateTime,  // DATETIME, TIMESTAMP
        Time,      // TIME
        Bit,       // BIT: bytes
        Text,      // character data, also ENUM, SET, JSON
        Binary,    // bytes: BINARY, VARBINARY, BLOB, GEOMETRY
    };

    QString name;
    Type type = Type::Text;
    bool isUnsigned = false;
    int decimals = 0;  // digits after the point (decimal) or of the seconds' fraction

    bool isBinary() const { return type == Type::Binary || type == Type::Bit; }
    // A number: text that never starts a spreadsheet formula.
    bool isNumeric() const {
        return type == Type::Integer || type == Type::Decimal || type == Type::Float || type == Type::Double;
    }
};

}  // namespace db
