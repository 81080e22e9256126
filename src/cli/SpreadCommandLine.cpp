/*
 * Parses the export's spread options (connection count, part limits by rows or bytes, one shard of
 * several) into the request's Spread, then checks them against the items already read.
 * readSpreadOptions resets the Spread, fills it through readNumbers, which stops at the first
 * refused value, and only then checks name placeholders and each item's output and source, so the
 * request's items must be read first. The parsing helpers return 0 for any refused text, so one
 * test covers both a bad form and a value out of range.
 */
#include "cli/SpreadCommandLine.h"

#include "export/output/InPlaceTarget.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace cli {
namespace {

// More connections than this would only queue on the server's threads.
constexpr int kMaxJobs = 64;

// Builds the one-line usage error from the option's long name, the value as given and what was
// wanted.
QString invalid(Opt id, const QString& value, const QString& wanted) {
    return QStringLiteral("Invalid --%1 \"%2\": %3").arg(option(id).longName(), value, wanted);
}

// A whole number from 1 to `most`, digits only.
long long positive(const QString& text, long long most) {
    // At most 18 digits keeps toLongLong from overflowing, since 18 nines is below LLONG_MAX; "0",
    // "-3", "1.5" or 19 digits all give 0, which callers read as refused.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    if (!digits.match(text).hasMatch()) return 0;
    const long long n = text.toLongLong();
    return n >= 1 && n <= most ? n : 0;
}

bool readShard(const QString& text, exporter::Spread& spread, QString& error) {
    // Nine digits per side keeps both numbers small before the range test: "2/8" gives shard 2 of
    // 8, while "0/8", "9/8" or a bare "2" are refused.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,9})/([0-9]{1,9})$"));
    const QRegularExpressionMatch m = form.match(text);
    const long long k = m.hasMatch() ? m.captured(1).toLongLong() : 0;
    const long long n = m.hasMatch() ? m.captured(2).toLongLong() : 0;
    if (k < 1 || n < 1 || k > n || n > INT_MAX) {
        error = invalid(Opt::Shard, text, QStringLiteral("give K/N, the K-th of N shards, with 1 <= K <= N (2/8)."));
        return false;
    }
    spread.shard = static_cast<int>(k);
    spread.shards = static_cast<int>(n);
    return true;
}

bool readNumbers(const OptionValues& given, exporter::Spread& s, QString& error) {
    // The assignment inside the condition stores the parsed value and tests it at once; a set
    // option that parses to 0 is an error, and "--jobs 65" is refused against kMaxJobs of 64,
    // while an option not given keeps the reset default.
    if (given.isSet(Opt::Jobs) && !(s.jobs = int(positive(given.value(Opt::Jobs), kMaxJobs)))) {
        error = invalid(Opt::Jobs, given.value(Opt::Jobs),
                        QStringLiteral("give the number of connections, from 1 to %1.").arg(kMaxJobs));
        return false;
    }
    if (given.isSet(Opt::SplitRows) && !(s.splitRows = positive(given.value(Opt::SplitRows), LLONG_MAX))) {
        error = invalid(Opt::SplitRows, given.value(Opt::SplitRows),
                        QStringLiteral("give the most rows a file holds, a whole number of at least 1."));
        return false;
    }
    // sizeInBytes gives -1 for a size too large and 0 for a bad form, and the message is chosen by
    // that sign.
    if (given.isSet(Opt::SplitBytes) && (s.splitBytes = sizeInBytes(given.value(Opt::SplitBytes))) <= 0) {
        error = invalid(Opt::SplitBytes, given.value(Opt::SplitBytes),
                        s.splitBytes < 0 ? QStringLiteral("give a size below 8 EiB (8589934591G at most).")
                                         : QStringLiteral("give a size of at least 1 byte, with K, M or G for "
                                                          "kibibytes, mebibytes or gibibytes (64M)."));
        return false;
    }
    // --shard is read last, and only when given.
    return !given.isSet(Opt::Shard) || readShard(given.value(Opt::Shard), s, error);
}

// The names the files get, as given.
QStringList givenNames(const OptionValues& given) {
    // Both --output and --name values are searched, since either may carry a placeholder.
    QStringList names = given.values(Opt::Output);
    names << given.values(Opt::Name);
    return names;
}

}  // namespace

// The unit letter, in either case, picks a shift of 10, 20 or 30 bits: "64M" is 64 << 20 =
// 67108864. A number above LLONG_MAX >> shift would overflow when shifted and gives -1; for G that
// limit is 8589934591.
long long sizeInBytes(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,15})([KkMmGg]?)$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return 0;
    const QString unit = m.captured(2).toUpper();
    const int shift = unit == QLatin1String("K") ? 10 : unit == QLatin1String("M") ? 20 : unit == QLatin1String("G") ? 30 : 0;
    const long long number = m.captured(1).toLongLong();
    return number > (LLONG_MAX >> shift) ? -1 : number << shift;
}

bool readSpreadOptions(const OptionValues& given, exporter::ExportRequest& request, QString& error) {
    exporter::Spread& s = request.spread;
    // Resetting first keeps values of any earlier read out of this one.
    s = exporter::Spread();
    if (!readNumbers(given, s, error)) return false;
    const auto namesHold = [&](const char* placeholder) {
        const QStringList names = givenNames(given);
        return std::any_of(names.begin(), names.end(), [&](const QString& n) { return n.contains(QLatin1String(placeholder)); });
    };
    if (!s.splits() && namesHold("{part}")) {
        error = QStringLiteral("{part} in a file name needs --split-rows or --split-bytes.");
        return false;
    }
    if (s.shards == 0 && namesHold("{shard}")) {
        error = QStringLiteral("{shard} in a file name needs --shard K/N.");
        return false;
    }
    // The option the standard-output error names: --shard before --split-rows, else --split-bytes;
    // it is only used when one of them is set.
    const Opt spreading = s.shards > 0 ? Opt::Shard : s.splitRows > 0 ? Opt::SplitRows : Opt::SplitBytes;
    for (const exporter::ExportItem& item : request.items) {
        if ((s.splits() || s.shards > 0) && exporter::isStandardOutput(item.outputPath)) {
            error = QStringLiteral("--%1 writes files of their own, not standard output: give --output FILE.")
                        .arg(option(spreading).longName());
            return false;
        }
        // Shards are ranges of a table's key, so any query item refuses --shard.
        if (s.shards > 0 && std::holds_alternative<exporter::QuerySource>(item.source)) {
            error = QStringLiteral("--shard splits a table by its key: it does not go with --query.");
            return false;
        }
    }
    return true;
}

}  // namespace cli
