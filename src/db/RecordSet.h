#pragma once

#include "db/Column.h"

#include <QString>
#include <QVariant>
#include <optional>
#include <string_view>
#include <vector>

struct st_mysql_res;
typedef struct st_mysql_res MYSQL_RES;

namespace db {

class Connection;

// The rows of one statement. Opened whole, it holds every row and knows its
// RecordCount; opened streamed, rows are read one at a time as the server
// sends them, RecordCount is -1 and the connection is busy until the
// result is read to its end or closed.
class RecordSet {
public:
    RecordSet();
    ~RecordSet();
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    // Runs the statement and holds its whole result.
    void Open(const QString& statement, Connection& connection);
    // Runs the statement and streams its result.
    void OpenStreamed(const QString& statement, Connection& connection);
    // Reads the answer of the next statement sent with Connection::send.
    void openSent(Connection& connection, bool streamed);

    long long RecordCount() const;
    void MoveNext();
    bool Eof() const { return row_ == nullptr; }
    void Close();
    bool isOpen() const { return connection_ != nullptr; }
    // Whether the statement gave a result (a SELECT), not just a count.
    bool hasResult() const { return result_ != nullptr; }

    int fieldCount() const;
    QString fieldName(int index) const;
    // The result's columns, in result order.
    std::vector<Column> columns() const;
    QVariant value(int index) const;
    // The server's text for a value, byte for byte, without a copy; nullopt
    // for Null. Valid until the next MoveNext.
    std::optional<std::string_view> raw(int index) const {
        const char* p = row_[index];
        if (p == nullptr) return std::nullopt;
        return std::string_view(p, lengths_[index]);
    }
    // The current row as the library holds it: a pointer per column (null
    // for Null) and the lengths. Valid until the next MoveNext.
    const char* const* rowData() const { return row_; }
    const unsigned long* rowLengths() const { return lengths_; }
    // Whether the values of a column are bytes rather than text.
    bool isBinary(int index) const;

private:
    void takeResult(Connection& connection, bool streamed);
    void fetch();
    void checkRow(int index) const;

    Connection* connection_ = nullptr;
    MYSQL_RES* result_ = nullptr;
    bool streamed_ = false;
    char** row_ = nullptr;
    unsigned long* lengths_ = nullptr;
};

// The columns a statement's result would have, as the server reports them
// when it prepares the statement, without running it: no row is read and
// nothing the statement would do is done. False when the statement gives no
// result set; failures (also a statement the server cannot prepare) are
// raised as core::Failure.
bool preparedColumns(Connection& connection, const QString& statement, std::vector<Column>& columns);

}  // namespace db
