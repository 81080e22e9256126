/*
 * Makes gtest print QString and QByteArray values as quoted text in its failure messages, with
 * control bytes escaped so they stay visible.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <ostream>

// Readable gtest output for Qt's text types.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// CR and LF print as \r and \n; other control bytes and DEL print as \x and unpadded hex, e.g. a
// tab prints as \x9. std::dec restores the stream afterwards.
inline void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << '"';
    for (char c : b) {
        if (c == '\r') *os << "\\r";
        else if (c == '\n') *os << "\\n";
        else if (static_cast<unsigned char>(c) < 32 || c == 127) *os << "\\x" << std::hex << int(static_cast<unsigned char>(c)) << std::dec;
        else *os << c;
    }
    *os << '"';
}
