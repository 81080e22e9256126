/*
 * Wraps the MariaDB/MySQL C client's result handling. Statements go out through Connection::send,
 * openSent reads the server's answer, and takeResult picks a stored or a streamed result. fetch
 * then advances the current row, whose pointers and lengths the accessors read. Column metadata,
 * whether from an open result or from preparing a statement without running it, becomes Column
 * records through the helpers in the anonymous namespace. A RecordSet counts as open while
 * connection_ is set, which happens only after the answer was read without error; Close returns it
 * to the empty state and runs before every open and on destruction.
 */
#include "db/RecordSet.h"

#include "core/Failure.h"
#include "core/Values.h"
#include "db/Connection.h"
#include "db/Errors.h"

#include <mysql.h>

#include <algorithm>
#include <string_view>

namespace db {
namespace {

// The charset number the client reports for string and blob columns that hold bytes rather than
// text; typeOf splits those types on it.
constexpr unsigned kBinaryCharset = 63;

// Maps the wire type to the program's coarse column types: every integer width and YEAR become
// Integer, and both DATETIME and TIMESTAMP forms become DateTime. String, blob and geometry types
// are Binary only with the binary charset, so a BLOB with that charset gives Binary while a
// VARCHAR with a text charset gives Text. Any wire type not listed falls to Text.
Column::Type typeOf(const MYSQL_FIELD& f) {
    switch (f.type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_YEAR:
            return Column::Type::Integer;
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            return Column::Type::Decimal;
        case MYSQL_TYPE_FLOAT:
            return Column::Type::Float;
        case MYSQL_TYPE_DOUBLE:
            return Column::Type::Double;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
            return Column::Type::Date;
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_DATETIME2:
        case MYSQL_TYPE_TIMESTAMP:
        case MYSQL_TYPE_TIMESTAMP2:
            return Column::Type::DateTime;
        case MYSQL_TYPE_TIME:
        case MYSQL_TYPE_TIME2:
            return Column::Type::Time;
        case MYSQL_TYPE_BIT:
            return Column::Type::Bit;
        case MYSQL_TYPE_STRING:
        case MYSQL_TYPE_VAR_STRING:
        case MYSQL_TYPE_VARCHAR:
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
        case MYSQL_TYPE_BLOB:
        case MYSQL_TYPE_GEOMETRY:
            return f.charsetnr == kBinaryCharset ? Column::Type::Binary : Column::Type::Text;
        default:
            return Column::Type::Text;
    }
}

// Storage width of an integer wire type, 0 for anything else; YEAR is an Integer in typeOf but
// gets 0 here, and shows up instead through Detail::Year.
int integerBytes(enum_field_types type) {
    switch (type) {
        case MYSQL_TYPE_TINY: return 1;
        case MYSQL_TYPE_SHORT: return 2;
        case MYSQL_TYPE_INT24: return 3;
        case MYSQL_TYPE_LONG: return 4;
        case MYSQL_TYPE_LONGLONG: return 8;
        default: return 0;
    }
}

// JSON is LONGTEXT to the classic protocol; only the extended metadata
// (Connector/C 3.3 and MariaDB 10.5 on) says what the server meant.
bool markedJson(const MYSQL_FIELD& f) {
    // Zero-initialised so nothing is read from it when the lookup fails; the && means the
    // comparison runs only on a zero return.
    MARIADB_CONST_STRING format{};
    return mariadb_field_attr(&format, &f, MARIADB_FIELD_ATTR_FORMAT_NAME) == 0 &&
           std::string_view(format.str, format.length) == "json";
}

// First match wins: YEAR, TIMESTAMP and GEOMETRY from the type, then ENUM and SET from the flags,
// then JSON. A TIMESTAMP therefore never reports Json, and the extended-metadata lookup runs only
// for columns that no earlier check caught.
Column::Detail detailOf(const MYSQL_FIELD& f) {
    using D = Column::Detail;
    if (f.type == MYSQL_TYPE_YEAR) return D::Year;
    if (f.type == MYSQL_TYPE_TIMESTAMP || f.type == MYSQL_TYPE_TIMESTAMP2) return D::Timestamp;
    if (f.type == MYSQL_TYPE_GEOMETRY) return D::Geometry;
    if ((f.flags & ENUM_FLAG) != 0) return D::Enum;
    if ((f.flags & SET_FLAG) != 0) return D::Set;
    if (markedJson(f)) return D::Json;
    return D::None;
}

// A DECIMAL's length counts its digits, the point when it has a scale and
// the sign when it is signed.
int decimalPrecision(const MYSQL_FIELD& f) {
    // Columns that are not decimal get precision 0.
    if (f.type != MYSQL_TYPE_NEWDECIMAL && f.type != MYSQL_TYPE_DECIMAL) return 0;
    // Example: a signed DECIMAL(10,2) reports length 12, and taking 1 for the point and 1 for the
    // sign leaves 10; an unsigned DECIMAL(5,0) reports 5 and keeps 5.
    const long long digits = static_cast<long long>(f.length) - (f.decimals > 0 ? 1 : 0) -
                             ((f.flags & UNSIGNED_FLAG) != 0 ? 0 : 1);
    // Clamped to at least 1, so a short length never gives zero or a negative precision.
    return static_cast<int>(std::max(digits, 1LL));
}

// Shared by preparedColumns and RecordSet::columns, so both describe a column the same way; the
// name is read with its explicit length rather than as a C string.
Column columnOf(const MYSQL_FIELD& f) {
    Column c;
    c.name = QString::fromUtf8(f.name, static_cast<qsizetype>(f.name_length));
    c.type = typeOf(f);
    c.isUnsigned = (f.flags & UNSIGNED_FLAG) != 0;
    c.decimals = static_cast<int>(f.decimals);
    c.detail = detailOf(f);
    c.integerBytes = integerBytes(f.type);
    c.precision = decimalPrecision(f);
    c.length = static_cast<long long>(f.length);
    c.notNull = (f.flags & NOT_NULL_FLAG) != 0;
    c.zerofill = (f.flags & ZEROFILL_FLAG) != 0;
    return c;
}

}  // namespace

// The statement handle is closed on every path: inside the catch before the failure is rethrown,
// otherwise after the metadata has been copied out.
bool preparedColumns(Connection& connection, const QString& statement, std::vector<Column>& columns) {
    MYSQL* m = connection.handle();
    MYSQL_STMT* stmt = mysql_stmt_init(m);
    // With no statement handle to ask, the failure is reported through the connection's own error
    // state.
    if (stmt == nullptr) connection.raise();
    const QByteArray sql = statement.toUtf8();
    MYSQL_RES* meta = nullptr;
    try {
        if (mysql_stmt_prepare(stmt, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
            throw core::Failure(core::serverError(int(mysql_stmt_errno(stmt))), QString::fromUtf8(mysql_stmt_error(stmt)));
        meta = mysql_stmt_result_metadata(stmt);
        // A null metadata with error number 0 is a statement without a result set, such as an
        // INSERT; it is not a failure and leads to a false return.
        if (meta == nullptr && mysql_stmt_errno(stmt) != 0)
            throw core::Failure(core::serverError(int(mysql_stmt_errno(stmt))), QString::fromUtf8(mysql_stmt_error(stmt)));
    } catch (...) {
        mysql_stmt_close(stmt);
        throw;
    }
    // Cleared only after a successful prepare, so a thrown failure leaves the caller's vector as
    // it was; a false return leaves it empty.
    columns.clear();
    if (meta != nullptr) {
        const unsigned n = mysql_num_fields(meta);
        // Fields are copied into Column values before the metadata is freed, because the
        // MYSQL_FIELD records belong to that result.
        for (unsigned i = 0; i < n; ++i) columns.push_back(columnOf(*mysql_fetch_field_direct(meta, i)));
        mysql_free_result(meta);
    }
    mysql_stmt_close(stmt);
    // meta is already freed here; only whether it was null is used.
    return meta != nullptr;
}

RecordSet::RecordSet() = default;

RecordSet::~RecordSet() { Close(); }

// Closing first frees any previous result before the connection carries the new statement.
void RecordSet::Open(const QString& statement, Connection& connection) {
    Close();
    connection.send(statement);
    openSent(connection, false);
}

void RecordSet::OpenStreamed(const QString& statement, Connection& connection) {
    Close();
    connection.send(statement);
    openSent(connection, true);
}

// Closes again because openSent is also called directly after a separate Connection::send;
// mysql_read_query_result then collects the answer to that send.
void RecordSet::openSent(Connection& connection, bool streamed) {
    Close();
    MYSQL* m = connection.handle();
    if (mysql_read_query_result(m) != 0) connection.raise();
    takeResult(connection, streamed);
}

// streamed_ is set first because fetch and Close read it. connection_ is set only after the error
// check, so a failed read leaves the set closed. A statement without a result set still counts as
// open, with hasResult false and Eof true.
void RecordSet::takeResult(Connection& connection, bool streamed) {
    MYSQL* m = connection.handle();
    streamed_ = streamed;
    // mysql_store_result reads every row into client memory now; mysql_use_result leaves them to
    // be pulled one per fetch, which keeps the connection busy until the end.
    result_ = streamed_ ? mysql_use_result(m) : mysql_store_result(m);
    if (result_ == nullptr && mysql_errno(m) != 0) connection.raise();
    connection_ = &connection;
    if (result_ == nullptr) return;
    try {
        // Loads the first row so that Eof and value work as soon as the set is open.
        fetch();
    } catch (...) {
        // A statement that fails with its first row has no result: left
        // open, it would read as a complete result without rows.
        Close();
        throw;
    }
}

void RecordSet::fetch() {
    row_ = mysql_fetch_row(result_);
    if (row_ == nullptr) {
        lengths_ = nullptr;
        // With a streamed result a NULL row is the end or a failure.
        MYSQL* m = connection_->handle();
        // A stored result was read whole, so its NULL row can only be the end; only for a streamed
        // one does the connection's error number tell a failed read from the last row.
        if (streamed_ && mysql_errno(m) != 0) connection_->raise();
        return;
    }
    // The lengths are refreshed on every successful fetch; raw sizes its views from them.
    lengths_ = mysql_fetch_lengths(result_);
}

// Gives 0 for a statement without a result set, -1 when streamed because the total is unknown
// until read, else the stored row count.
long long RecordSet::RecordCount() const {
    if (connection_ == nullptr) raiseClosed();
    if (result_ == nullptr) return 0;
    return streamed_ ? -1 : static_cast<long long>(mysql_num_rows(result_));
}

void RecordSet::MoveNext() {
    if (connection_ == nullptr) raiseClosed();
    // Same test as Eof: moving past the end raises instead of doing nothing.
    if (row_ == nullptr)
        throw core::Failure(AccessError::NoCurrentRecord,
                            QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    fetch();
}

// Also serves as the closed-set check for fieldName, columns and checkRow.
int RecordSet::fieldCount() const {
    if (connection_ == nullptr) raiseClosed();
    return result_ ? static_cast<int>(mysql_num_fields(result_)) : 0;
}

QString RecordSet::fieldName(int index) const {
    if (index < 0 || index >= fieldCount())
        throw core::Failure(AccessError::NoSuchField, QStringLiteral("Item cannot be found in the collection."));
    const MYSQL_FIELD* f = mysql_fetch_field_direct(result_, static_cast<unsigned>(index));
    return QString::fromUtf8(f->name, static_cast<qsizetype>(f->name_length));
}

// Read from the result's metadata on each call, so it stays valid after the last row.
std::vector<Column> RecordSet::columns() const {
    std::vector<Column> out;
    const int n = fieldCount();
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        out.push_back(columnOf(*mysql_fetch_field_direct(result_, static_cast<unsigned>(i))));
    }
    return out;
}

// BIT counts as bytes alongside binary-charset strings, since the text protocol sends BIT values
// as raw bits rather than digits.
bool RecordSet::isBinary(int index) const {
    return typeOf(*mysql_fetch_field_direct(result_, static_cast<unsigned>(index))) == Column::Type::Binary ||
           mysql_fetch_field_direct(result_, static_cast<unsigned>(index))->type == MYSQL_TYPE_BIT;
}

// The index is checked before the row, so an out-of-range index raises NoSuchField even at the end
// of the result.
void RecordSet::checkRow(int index) const {
    if (index < 0 || index >= fieldCount())
        throw core::Failure(AccessError::NoSuchField, QStringLiteral("Item cannot be found in the collection."));
    if (row_ == nullptr)
        throw core::Failure(AccessError::NoCurrentRecord,
                            QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
}

// Null becomes core::Null(), a binary column a QByteArray copy, and anything else a UTF-8 decoded
// QString.
QVariant RecordSet::value(int index) const {
    checkRow(index);
    const auto v = raw(index);
    if (!v) return core::Null();
    if (isBinary(index)) return QByteArray(v->data(), static_cast<qsizetype>(v->size()));
    return QString::fromUtf8(v->data(), static_cast<qsizetype>(v->size()));
}

void RecordSet::Close() {
    if (result_ != nullptr) {
        // Freeing a half-read stream would read every remaining row first;
        // abandoning the connection ends it at once instead.
        if (streamed_ && row_ != nullptr && connection_ != nullptr && connection_->isOpen())
            mariadb_cancel(connection_->handle());
        // Freed after any cancel, so the client's memory is released in both cases.
        mysql_free_result(result_);
    }
    result_ = nullptr;
    row_ = nullptr;
    lengths_ = nullptr;
    // Cleared last; isOpen then reads false and later calls raise the closed-set failure.
    connection_ = nullptr;
}

}  // namespace db
