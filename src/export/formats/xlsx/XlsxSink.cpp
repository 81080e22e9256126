#include "export/formats/xlsx/XlsxSink.h"

#include <cerrno>

#include "core/Failure.h"
#include "export/formats/Calendar.h"
#include "export/formats/Encoding.h"
#include "export/output/OutputBuffer.h"
#include "export/formats/RawRowSink.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace exporter {
namespace {

// A failure of the workbook's library is one of writing the file.
const std::error_code kWorkbookError = core::fileError(EIO);
constexpr int kMeasuredRows = 100;
constexpr double kMinWidth = 8;
constexpr double kMaxWidth = 60;

// The number a cell holds for a day: days since 1899-12-30, as the
// spreadsheet counts from 1900-03-01 on (before it, its count has a 29
// February 1900 that never was).
const long long kEpoch = daysFromCivil(1899, 12, 30);
const long long kFirstExactDay = daysFromCivil(1900, 3, 1);

// Significant digits of a decimal number's text: from the first digit that
// is not zero to the last.
int significantDigits(std::string_view t) {
    int first = -1;
    int last = -1;
    int position = 0;
    for (const char c : t) {
        if (c < '0' || c > '9') continue;
        if (c != '0') {
            if (first < 0) first = position;
            last = position;
        }
        ++position;
    }
    return first < 0 ? 0 : last - first + 1;
}

std::optional<double> parseDouble(std::string_view t) {
    double v = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (error != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The number as the library writes it into the sheet: sixteen significant
// digits.
double asWritten(double v) {
    char text[40];
    const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 16);
    double back = 0;
    std::from_chars(text, result.ptr, back);
    return back;
}

// U+FFFE or U+FFFF: characters XML does not allow, which the library
// passes on as they are.
bool notInXml(std::string_view ch) {
    return ch.size() >= 3 && ch[0] == '\xEF' && ch[1] == '\xBF' && (ch[2] == '\xBE' || ch[2] == '\xBF');
}

// Whether the sheet's text from here begins with "_": the text's own, or a
// character written as _xHHHH_, by the library (the control characters
// but tab and LF) or here (U+FFFE, U+FFFF).
bool writtenWithUnderscore(std::string_view t) {
    if (t.empty()) return false;
    const auto c = static_cast<unsigned char>(t[0]);
    return c == '_' || (c >= 0x01 && c < 0x20 && c != '\t' && c != '\n') || notInXml(t);
}

bool isHexDigit(char c) {
    const char lower = static_cast<char>(c | 0x20);
    return (c >= '0' && c <= '9') || (lower >= 'a' && lower <= 'f');
}

// Whether the text after a "_" would make it, in the sheet, the start of
// an escaped character _xHHHH_, which readers turn into that character.
bool completesEscape(std::string_view t) {
    return t.size() >= 5 && t[0] == 'x' && std::all_of(t.begin() + 1, t.begin() + 5, isHexDigit) &&
           writtenWithUnderscore(t.substr(5));
}

// A count with its thousands grouped, as the messages show numbers.
QString characters(long long n) {
    QString digits = QString::number(n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
    return digits;
}

// The cell format of a column's numbers and dates: whole numbers, its
// decimals, the date, or the time to the millisecond a workbook keeps.
std::string numberFormat(const db::Column& c) {
    using T = db::Column::Type;
    const auto places = [](int n) { return n > 0 ? "." + std::string(static_cast<std::size_t>(n), '0') : std::string(); };
    switch (c.type) {
        case T::Integer:
        case T::Bit: return "0";
        case T::Decimal: return "0" + places(c.decimals);
        case T::Date: return "yyyy-mm-dd";
        case T::DateTime: return "yyyy-mm-dd hh:mm:ss" + places(std::min(c.decimals, 3));
        default: return {};
    }
}

}  // namespace

XlsxSink::XlsxSink(OutputBuffer& out, QByteArray localPath, const std::vector<db::Column>& columns,
                   const FormatOptions& format, bool headerLine, long long sheetRows)
    : out_(out),
      localPath_(std::move(localPath)),
      binary_(textualBinary(format.binary)),
      headerLine_(headerLine),
      sheetRows_(sheetRows > 1 ? std::min(sheetRows, kSheetRows) : kSheetRows) {
    if (columns.size() > static_cast<std::size_t>(kSheetColumns))
        throw core::Failure(core::UsageError::TooManyColumns, QStringLiteral("The result has %1 columns; a sheet holds at most %2.")
                                              .arg(columns.size())
                                              .arg(kSheetColumns));
    for (const db::Column& c : columns) {
        types_.push_back(c.type);
        names_.push_back(c.name.toUtf8());
        widths_.push_back(kMinWidth);
        // The number formats, made once the workbook exists.
        dateFormats_.push_back(numberFormat(c));
    }
}

XlsxSink::~XlsxSink() {
    if (book_ != nullptr) lxw_workbook_free(book_);
    if (copyFd_ >= 0) ::close(copyFd_);
}

void XlsxSink::check(int error) const {
    if (error != LXW_NO_ERROR)
        throw core::Failure(kWorkbookError, QStringLiteral("Writing the workbook failed: ") +
                                              QString::fromUtf8(lxw_strerror(static_cast<lxw_error>(error))) +
                                              QLatin1Char('.'));
}

void XlsxSink::start() {
    QByteArray path = localPath_;
    if (path.isEmpty()) {
        // Written in place: the workbook is made in a file of its own and
        // copied out when complete (the zip format seeks back as it writes).
        const QByteArray dir = QFile::encodeName(QDir::tempPath());
#ifdef O_TMPFILE
        copyFd_ = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
        if (copyFd_ < 0) {
            QByteArray name = dir + "/.stavrix-xlsx.XXXXXX";
            copyFd_ = ::mkstemp(name.data());
            if (copyFd_ >= 0) ::unlink(name.constData());
        }
        if (copyFd_ < 0)
            throw core::Failure(kWorkbookError, QStringLiteral("No temporary file for the workbook could be made in %1.")
                                                  .arg(QDir::tempPath()));
        path = "/proc/self/fd/" + QByteArray::number(copyFd_);
    }
    tmpdir_ = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir_.data();
    book_ = workbook_new_opt(path.constData(), &options);
    if (book_ == nullptr) throw core::Failure(kWorkbookError, QStringLiteral("The workbook could not be started."));
    bold_ = workbook_add_format(book_);
    format_set_bold(bold_);
    for (const std::string& f : dateFormats_) {
        lxw_format* format = nullptr;
        if (!f.empty()) {
            format = workbook_add_format(book_);
            format_set_num_format(format, f.c_str());
        }
        formats_.push_back(format);
    }
    for (std::size_t i = 0; i < names_.size(); ++i)
        measure(static_cast<int>(i), utf8Length(std::string_view(names_[i].constData(), names_[i].size())));
    newSheet();
}

void XlsxSink::newSheet() {
    sheet_ = workbook_add_worksheet(book_, nullptr);
    if (sheet_ == nullptr) throw core::Failure(kWorkbookError, QStringLiteral("No further sheet could be added."));
    sheets_.push_back(sheet_);
    sheetRow_ = 0;
    if (sheets_.size() > 1 && headerLine_) writeHeader();
}

void XlsxSink::header() { writeHeader(); }

void XlsxSink::writeHeader() {
    // Bold names, kept in view while the rows scroll.
    for (std::size_t i = 0; i < names_.size(); ++i)
        text(static_cast<int>(i), std::string_view(names_[i].constData(), names_[i].size()), true, bold_);
    worksheet_freeze_panes(sheet_, 1, 0);
    ++sheetRow_;
}

void XlsxSink::row(const char* const* values, const unsigned long* lengths) {
    if (sheetRow_ >= sheetRows_) newSheet();
    const int n = static_cast<int>(types_.size());
    for (int i = 0; i < n; ++i) {
        if (values[i] == nullptr) continue;
        cell(i, types_[static_cast<std::size_t>(i)], std::string_view(values[i], lengths[i]));
        valueBytes_ += static_cast<long long>(lengths[i]);
    }
    ++sheetRow_;
    ++rows_;
}

void XlsxSink::formatted(const FormattedRows& rows, std::size_t first, std::size_t last) {
    replayRawRows(rows, first, last, types_.size(), *this);
}

void XlsxSink::measure(int column, std::size_t chars) {
    double& w = widths_[static_cast<std::size_t>(column)];
    w = std::clamp(static_cast<double>(chars) + 2, w, kMaxWidth);
}

void XlsxSink::cell(int column, db::Column::Type type, std::string_view v) {
    using T = db::Column::Type;
    if (rows_ < kMeasuredRows && type != T::Text) measure(column, v.size());
    lxw_format* format = formats_[static_cast<std::size_t>(column)];
    switch (type) {
        case T::Integer:
            if (numberDigits(v).size() <= 15) {
                if (const auto d = parseDouble(v)) return number(column, *d, format);
            }
            return text(column, v, false);
        case T::Decimal:
            if (significantDigits(v) <= 15) {
                if (const auto d = parseDouble(v)) return number(column, *d, format);
            }
            return text(column, v, false);
        case T::Float:
        case T::Double:
            if (const auto d = parseDouble(v); d && asWritten(*d) == *d) return number(column, *d, nullptr);
            return text(column, v, false);
        case T::Date:
            return dateTime(column, v, false);
        case T::DateTime:
            return dateTime(column, v, true);
        case T::Time:
            return text(column, v, false);
        case T::Bit: {
            const std::uint64_t bits = bitValue(v);
            if (bits < 1'000'000'000'000'000ULL) return number(column, static_cast<double>(bits), format);
            const std::string digits = std::to_string(bits);
            return text(column, digits, false);
        }
        case T::Text:
            return text(column, v, true);
        case T::Binary: {
            std::string encoded;
            encoded.swap(scratch_);
            encodeBinary(v, binary_, encoded);
            text(column, encoded, false);
            encoded.swap(scratch_);
            return;
        }
    }
}

void XlsxSink::number(int column, double value, lxw_format* format) {
    check(worksheet_write_number(sheet_, static_cast<lxw_row_t>(sheetRow_), static_cast<lxw_col_t>(column), value,
                                 format));
}

void XlsxSink::text(int column, std::string_view v, bool checkUtf8, lxw_format* format) {
    // Copied for the library, which takes text ending in NUL.
    std::size_t chars = v.size();
    if (checkUtf8)
        chars = cellText(v);
    else
        scratch_.assign(v);
    if (static_cast<long long>(chars) > kCellCharacters)
        throw core::Failure(core::ValueError::TooLong,
                            QStringLiteral("The value of column \"%1\" in row %2 has %3 characters; a cell of the "
                                           "workbook holds at most %4. Nothing was cut: choose another file type "
                                           "for this table.")
                                .arg(QString::fromUtf8(names_[static_cast<std::size_t>(column)]),
                                     characters(rows_ + 1), characters(static_cast<long long>(chars)),
                                     characters(kCellCharacters)));
    if (rows_ < kMeasuredRows) measure(column, chars);
    check(worksheet_write_string(sheet_, static_cast<lxw_row_t>(sheetRow_), static_cast<lxw_col_t>(column),
                                 scratch_.c_str(), format));
}

// Bytes that are not UTF-8, and NUL, cannot be in a cell: U+FFFD, counted.
// U+FFFE and U+FFFF would make the sheet's XML unreadable: they are written
// as _xFFFE_ and _xFFFF_, which readers turn back into the character. A "_"
// that would begin such a form with what follows it is written as the
// form's own "_", _x005F_, so that every text reads back as it was.
std::size_t XlsxSink::cellText(std::string_view v) {
    scratch_.clear();
    std::size_t chars = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(v.data());
    for (std::size_t i = 0; i < v.size(); ++chars) {
        const std::size_t len = p[i] == 0 ? 0 : utf8SequenceLength(p + i, v.size() - i);
        if (len == 0) {
            scratch_.append(kReplacement);
            ++replaced_;
            ++i;
            continue;
        }
        const std::string_view ch = v.substr(i, len);
        if (notInXml(ch))
            scratch_.append(ch.back() == '\xBE' ? "_xFFFE_" : "_xFFFF_");
        else if (ch.front() == '_' && completesEscape(v.substr(i + 1)))
            scratch_.append("_x005F_");
        else
            scratch_.append(ch);
        i += len;
    }
    return chars;
}

void XlsxSink::dateTime(int column, std::string_view v, bool withTime) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    long long micros = 0;
    bool ok = v.size() >= 10 && digitsAt(v, 0, 4, y) && v[4] == '-' && digitsAt(v, 5, 2, mo) && v[7] == '-' &&
              digitsAt(v, 8, 2, d) && mo >= 1 && mo <= 12 && d >= 1 && d <= 31;
    if (ok && withTime) {
        ok = v.size() >= 19 && v[10] == ' ' && digitsAt(v, 11, 2, h) && v[13] == ':' && digitsAt(v, 14, 2, mi) &&
             v[16] == ':' && digitsAt(v, 17, 2, s);
        if (ok && v.size() > 19) {
            ok = v[19] == '.' && v.size() <= 26 && v.size() > 20;
            long long scale = 100000;
            for (std::size_t i = 20; ok && i < v.size(); ++i, scale /= 10) {
                ok = v[i] >= '0' && v[i] <= '9';
                micros += (v[i] - '0') * scale;
            }
        }
    } else if (ok) {
        ok = v.size() == 10;
    }
    const long long day = ok ? daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) : 0;
    // Spreadsheet programs and readers hold an instant to the millisecond
    // and round to it: a value with digits past it stays text, so that none
    // is read as another second, day or year.
    if (!ok || day < kFirstExactDay || micros % 1000 != 0) return text(column, v, false);
    const long long days = day - kEpoch;
    const long long ofDay = ((h * 60LL + mi) * 60 + s) * 1000 + micros / 1000;
    const double serial = asWritten(static_cast<double>(days) + static_cast<double>(ofDay) / 86'400e3);
    // Kept as a date only when the cell's number gives back every millisecond.
    if (std::llround((serial - static_cast<double>(days)) * 86'400e3) != ofDay) return text(column, v, false);
    number(column, serial, formats_[static_cast<std::size_t>(column)]);
}

void XlsxSink::finish() {
    // Every sheet gets the widths measured on the first.
    for (lxw_worksheet* ws : sheets_)
        for (std::size_t i = 0; i < widths_.size(); ++i)
            worksheet_set_column(ws, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i), widths_[i], nullptr);
    lxw_workbook* book = book_;
    book_ = nullptr;  // closed, also when closing fails
    check(workbook_close(book));
    if (copyFd_ < 0) return;
    if (::lseek(copyFd_, 0, SEEK_SET) != 0)
        throw core::Failure(kWorkbookError, QStringLiteral("The finished workbook could not be read back."));
    std::vector<char> chunk(1 << 20);
    for (;;) {
        const ssize_t n = ::read(copyFd_, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw core::Failure(kWorkbookError, QStringLiteral("The finished workbook could not be read back."));
        if (n == 0) break;
        out_.append(chunk.data(), static_cast<std::size_t>(n));
    }
}

QStringList XlsxSink::warnings() const {
    QStringList w;
    if (replaced_ > 0)
        w << QString::number(replaced_) +
                 QStringLiteral(" bytes of text that were not UTF-8 (or were NUL, which a cell cannot hold) were "
                                "written as the replacement character U+FFFD.");
    return w;
}

}  // namespace exporter
