#pragma once

#include "export/request/FormatOptions.h"
#include "export/formats/Sink.h"

#include <string>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace exporter {

class OutputBuffer;

// An Excel workbook, written by libxlsxwriter in its constant-memory mode
// (each row goes to a temporary file as it is written) into the output's
// temporary file, which the export then puts in the target's place as any
// other. A target written in place (standard output, a pipe) gets the
// finished workbook copied from an unnamed file in the system's temporary
// folder.
//
// Cells follow the column's type:
// - integers (and BIT) of at most 15 digits are numbers, longer ones text;
//   DECIMAL values of at most 15 significant digits are numbers shown with
//   the column's decimals, others text, so no digit is rounded away;
// - FLOAT and DOUBLE are numbers, or text for a value the workbook's
//   sixteen digits would change;
// - DATE, DATETIME and TIMESTAMP values from 1900-03-01 on are date cells
//   (yyyy-mm-dd, hh:mm:ss and the column's fractional digits up to
//   milliseconds, as fine as readers hold an instant); earlier and zero
//   dates, and values with digits past the millisecond, are text; TIME
//   values are text (they may be negative or past 24 hours);
// - text is a text cell, never a formula; bytes that are not UTF-8 (and
//   NUL) become U+FFFD and are counted; U+FFFE and U+FFFF, which XML does
//   not allow, are written as _xFFFE_ and _xFFFF_, and a "_" that would
//   begin such a form as _x005F_, so readers read the text back as it was;
//   binary values are base64 (or hex) text; NULL is an empty cell.
// The header row is bold and stays in view; column widths come from the
// first 100 rows. A value longer than a cell holds (32,767 characters)
// fails the export, naming its column and row. Past a sheet's last row the
// rows go on in a new sheet, with the header row again.
class XlsxSink : public Sink, public RowsMerger {
public:
    static constexpr long long kCellCharacters = 32767;
    static constexpr long long kSheetRows = 1048576;
    static constexpr int kSheetColumns = 16384;

    // `localPath`: where the library may write the workbook by name; when
    // empty it writes it into an unnamed file of the system's temporary
    // folder, copied into `out` at the end. `sheetRows` 0: a sheet's real
    // limit (tests choose fewer).
    XlsxSink(OutputBuffer& out, QByteArray localPath, const std::vector<db::Column>& columns,
             const FormatOptions& format, bool headerLine, long long sheetRows = 0);
    ~XlsxSink() override;

    void start() override;
    void header() override;
    void row(const char* const* values, const unsigned long* lengths) override;
    void finish() override;
    RowsMerger* merger() override { return this; }
    // Rows read on another thread (RawRowSink), written in their order.
    void formatted(const FormattedRows& rows, std::size_t first, std::size_t last) override;
    // The bytes of the values written, as text: what a part of a split
    // workbook counts, the workbook itself being compressed.
    long long partBytes() const override { return valueBytes_; }
    QStringList warnings() const override;

private:
    void newSheet();
    void writeHeader();
    void cell(int column, db::Column::Type type, std::string_view v);
    void number(int column, double value, lxw_format* format);
    void text(int column, std::string_view v, bool checkUtf8, lxw_format* format = nullptr);
    // Text as a cell holds it, into scratch_; returns its characters.
    std::size_t cellText(std::string_view v);
    void dateTime(int column, std::string_view v, bool withTime);
    void check(int error) const;
    void measure(int column, std::size_t characters);

    OutputBuffer& out_;
    QByteArray localPath_;
    std::vector<db::Column::Type> types_;
    std::vector<QByteArray> names_;
    std::vector<lxw_format*> formats_;  // per column: its number or date format, or none
    std::vector<double> widths_;
    BinaryEncoding binary_;
    bool headerLine_;
    long long sheetRows_;
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* bold_ = nullptr;
    std::vector<lxw_worksheet*> sheets_;
    long long sheetRow_ = 0;  // the next row of the sheet to write
    long long rows_ = 0;      // data rows written
    int copyFd_ = -1;         // the workbook's own file, for a target written in place
    QByteArray tmpdir_;       // where the library keeps the sheets' rows until the end
    std::vector<std::string> dateFormats_;
    std::string scratch_;
    long long replaced_ = 0;
    long long valueBytes_ = 0;
};

}  // namespace exporter
