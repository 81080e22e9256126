#pragma once

#include <QString>
#include <QVariant>
#include <string_view>
#include <optional>

struct st_mysql_res;
typedef struct st_mysql_res MYSQL_RES;

namespace db {

class Connection;

// The rows of one statement. A static cursor, or any cursor on a connection
// with a client-side cursor location, fetches the whole result at once and
// knows its RecordCount. A forward-only cursor on a server-side location
// streams rows as the server sends them: RecordCount is -1 and the
// connection is busy until the result is read to its end or closed.
class RecordSet {
public:
    RecordSet();
    ~RecordSet();
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    void Open(const QString& statement, Connection& connection, int cursorType);
    // Opens streamed whatever the cursor: rows are read one at a time as the
    // server sends them, so no more than one row is held.
    void OpenStreamed(const QString& statement, Connection& connection);
    long long RecordCount() const;
    void MoveNext();
    bool Eof() const { return row_ == nullptr; }
    void Close();
    bool isOpen() const { return connection_ != nullptr; }

    int fieldCount() const;
    QString fieldName(int index) const;
    QVariant value(int index) const;
    // The server's text for a value, byte for byte, without a copy; nullopt
    // for Null. Valid until the next MoveNext.
    std::optional<std::string_view> raw(int index) const {
        const char* p = row_[index];
        if (p == nullptr) return std::nullopt;
        return std::string_view(p, lengths_[index]);
    }
    // Whether the values of a column are bytes rather than text.
    bool isBinary(int index) const;
    // Whether a column holds numbers (integers of every size, decimal,
    // float, double, year): text that never starts a spreadsheet formula.
    bool isNumeric(int index) const;
    // Whether a column is FLOAT, whose values the server writes with six
    // significant digits, so their text may not give back the same value.
    bool isFloat(int index) const;

private:
    void open(const QString& statement, Connection& connection, bool streamed);
    void fetch();
    void checkRow(int index) const;

    Connection* connection_ = nullptr;
    MYSQL_RES* result_ = nullptr;
    bool streamed_ = false;
    char** row_ = nullptr;
    unsigned long* lengths_ = nullptr;
};

}  // namespace db
