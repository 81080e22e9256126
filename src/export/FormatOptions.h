#pragma once

#include <QByteArray>

namespace exporter {

// How values are quoted in the file.
enum class Quoting {
    None,    // values as they are
    Needed,  // between double quotes when a reader would misread them
    All,     // every non-NULL value between double quotes
};

// How the bytes of binary, varbinary and blob columns are written.
enum class BinaryEncoding { Raw, Hex, Base64 };

// The file's format beyond separator and header line. The defaults give
// the plain format byte for byte: no quotes, NULL as nothing, CR LF, no
// byte-order mark, binary values as their raw bytes.
struct FormatOptions {
    Quoting quoting = Quoting::None;
    QByteArray nullText;  // UTF-8
    bool crlf = true;     // false: LF alone
    bool byteOrderMark = false;
    BinaryEncoding binary = BinaryEncoding::Raw;
    bool formulaGuard = false;  // a leading ' before text a spreadsheet would run

    bool isPlain() const {
        return quoting == Quoting::None && nullText.isEmpty() && crlf && !byteOrderMark &&
               binary == BinaryEncoding::Raw && !formulaGuard;
    }
};

}  // namespace exporter
