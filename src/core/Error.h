#pragma once

#include <system_error>

namespace core {

// The kinds of thing that go wrong below the windows, for whoever tells the
// user: the server or the link to it, the output file, a cancel, a request
// that cannot work, a value the file cannot hold.
enum class ErrorKind { Server, File, Cancelled, Usage, Value };

// Every error category of the program knows its kind.
class Category : public std::error_category {
public:
    virtual ErrorKind kind() const noexcept = 0;
};

// The kind of an error; one of a category that is not the program's is the
// server's.
ErrorKind kindOf(const std::error_code& code) noexcept;

// The server's and the client library's own numbers, as they give them.
std::error_code serverError(int number) noexcept;
// The server's or the library's number of an error of theirs; 0 for any other.
int serverNumber(const std::error_code& code) noexcept;
// An errno value of the output file or its folder.
std::error_code fileError(int number) noexcept;
// Work stopped on purpose.
std::error_code cancelledError() noexcept;

// Requests that cannot work as given.
enum class UsageError {
    BadPort = 1,            // not a whole number from 1 to 65535
    LinkOptions,            // link options that cannot work together
    NoResultSet,            // a statement that gives no rows at all
    ColumnCount,            // a result with other columns than chosen
    DuplicateColumn,        // two result columns of one name where names must differ
    TableNameNeeded,        // an SQL file of a query without the table to insert into
    CompressedWorkbook,     // a workbook with a compression of its own
    CompressedParquet,      // a Parquet file with a compression of the whole file
    TooManyColumns,         // more columns than the file type holds
    NoCommandLine,          // files no command line of the tool writes
    NotAWatermark,          // an incremental run's column that is missing, or no TIMESTAMP nor integer
    ObjectAddress,          // an s3:// address without a bucket or a key
    ObjectStoreSettings,    // an object store without credentials or with a bad endpoint
    PartitionColumn,        // a partition column that is not among the exported ones
    ResumeKey,              // a journaled export of a table whose key cannot say where a part ends
};
std::error_code make_error_code(UsageError e) noexcept;

// Values the file cannot hold as they are.
enum class ValueError {
    TooLong = 1,   // a value longer than the file type allows
    NotWritable,   // a value the column's type in the file cannot hold
};
std::error_code make_error_code(ValueError e) noexcept;

}  // namespace core

template <>
struct std::is_error_code_enum<core::UsageError> : std::true_type {};
template <>
struct std::is_error_code_enum<core::ValueError> : std::true_type {};
