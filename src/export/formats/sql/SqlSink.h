#pragma once

#include "export/formats/FormattedRows.h"
#include "export/formats/Sink.h"

#include <QString>

#include <string>
#include <vector>

namespace exporter {

class OutputBuffer;

// SQL: INSERT statements that load the rows into a table of the same
// columns through the mariadb or mysql client, whatever the loading
// session's sql_mode says of backslashes.
// - The file begins with a comment naming the source and sets what the
//   load needs, whatever the loading session had: SET NAMES utf8mb4,
//   sql_mode NO_AUTO_VALUE_ON_ZERO alone (a 0 in an AUTO_INCREMENT column
//   stays 0; zero dates and empty texts load as they are under any mode
//   the session had) and time_zone '+00:00', the zone the export reads
//   TIMESTAMP values in. Its end puts the session's character sets,
//   sql_mode and time zone back.
// - A statement holds rows until the next would take it past
//   kStatementBytes (a row larger than that has a statement of its own), or
//   `rowsPerStatement` rows when that is set.
// - Numbers as the server writes them; dates and times quoted; text between
//   single quotes with quotes doubled, or, when it holds a backslash, NUL,
//   CR, LF or Ctrl-Z (bytes whose reading depends on sql_mode or on the
//   client), as a hex literal marked as UTF-8 (_utf8mb4 X'...'); binary
//   values as X'...', BIT values as b'...', NULL as NULL.
class SqlSink : public Sink, public RowsMerger {
public:
    // Well under the smallest max_allowed_packet in use (MySQL 5.7's 4 MiB).
    static constexpr std::size_t kStatementBytes = 1 << 20;

    // `table`: the table the statements insert into; `source`: what the
    // rows were read from, for the opening comment. With `chunk`, rows are
    // formatted apart into it, each row's values alone, and the file's
    // sink puts the statements around them (formatted()), so the file is
    // the same bytes as one sink writing every row.
    SqlSink(OutputBuffer& out, const std::vector<db::Column>& columns, const QString& table, const QString& source,
            long long rowsPerStatement, FormattedRows* chunk = nullptr);

    void start() override;
    void header() override {}
    void row(const char* const* values, const unsigned long* lengths) override;
    void finish() override;
    RowsMerger* merger() override { return this; }
    void formatted(const FormattedRows& rows, std::size_t first, std::size_t last) override;

private:
    std::size_t bound(const char* const* values, const unsigned long* lengths) const;
    // Ends the statement when the row would take it past its size, and
    // begins the row's place in one.
    void beginRow(std::size_t bound);
    // The row's values, in at most `most` bytes (its bound).
    void tuple(const char* const* values, const unsigned long* lengths, std::size_t most);
    void endStatement();

    OutputBuffer& out_;
    std::vector<db::Column::Type> types_;
    std::string insert_;  // INSERT INTO `t` (`a`, `b`) VALUES\n
    QString source_;
    long long rowsPerStatement_;
    long long rowsInStatement_ = 0;
    std::size_t statementStart_ = 0;  // the file's size where the statement began
    FormattedRows* chunk_;
};

}  // namespace exporter
