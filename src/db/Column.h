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

    // What the server says beyond `type`, for a file type that keeps each
    // column's own type (Parquet); the others go by `type` alone.
    enum class Detail {
        None,
        Year,       // an Integer: YEAR
        Timestamp,  // a DateTime: TIMESTAMP, an instant (DATETIME is a wall-clock time)
        Enum,       // Text: ENUM
        Set,        // Text: SET
        Json,       // Text the server marks as JSON in its extended metadata
        Geometry,   // Binary: the server's SRID, then the value as WKB
    };

    QString name;
    Type type = Type::Text;
    bool isUnsigned = false;
    int decimals = 0;  // digits after the point (decimal) or of the seconds' fraction
    Detail detail = Detail::None;
    int integerBytes = 0;   // TINYINT 1, SMALLINT 2, MEDIUMINT 3, INT 4, BIGINT 8
    int precision = 0;      // DECIMAL: its digits in all
    long long length = 0;   // the server's column length: a BIT's bits, a number's characters
    bool notNull = false;   // the result holds no NULL there
    bool zerofill = false;  // numbers come with leading zeros

    bool isBinary() const { return type == Type::Binary || type == Type::Bit; }
    // A number: text that never starts a spreadsheet formula.
    bool isNumeric() const {
        return type == Type::Integer || type == Type::Decimal || type == Type::Float || type == Type::Double;
    }
};

}  // namespace db
