/*
 * Reads and writes an incremental export's state file as one JSON object. readRunState tells a
 * missing or blank file (no run yet) from a broken one, stateOf checks the fields, and
 * writeRunState replaces the file whole.
 */
#include "export/engine/RunState.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

namespace exporter {
namespace {

std::optional<RunState> stateOf(const QJsonObject& o, const QString& path, QString& error) {
    // A newer format is refused before any field is read, with its own message.
    if (o.value(QLatin1String("format")).toInt() > RunState::kFormat) {
        error = QStringLiteral("The state file %1 was written by a newer version of the program.").arg(path);
        return std::nullopt;
    }
    // A missing runs field reads as -1, so it fails the check below.
    RunState s{o.value(QLatin1String("database")).toString(), o.value(QLatin1String("table")).toString(),
               o.value(QLatin1String("column")).toString(),
               static_cast<long long>(o.value(QLatin1String("runs")).toDouble(-1)),
               o.value(QLatin1String("next_from")).toString().toLatin1()};
    if (o.value(QLatin1String("format")).toInt() != RunState::kFormat || s.table.isEmpty() || s.column.isEmpty() ||
        s.runs < 0 || (!s.from.isEmpty() && !isBoundText(s.from))) {
        error = QStringLiteral("The state file %1 is not an incremental export's state.").arg(path);
        return std::nullopt;
    }
    return s;
}

}  // namespace

bool isBoundText(const QByteArray& time) {
    // Only a date, a time and exactly six fraction digits, separated as shown, match; a bound with
    // fewer fraction digits, or with a 'T' between date and time, fails.
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{6}$"));
    return pattern.match(QString::fromLatin1(time)).hasMatch();
}

std::optional<RunState> readRunState(const QString& path, QString& error) {
    error.clear();
    QFile file(path);
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("The state file %1 cannot be read: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // A file holding only whitespace counts as no run yet, not as an error.
    if (bytes.trimmed().isEmpty()) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject()) {
        error = QStringLiteral("The state file %1 is not an incremental export's state.").arg(path);
        return std::nullopt;
    }
    return stateOf(doc.object(), path, error);
}

bool writeRunState(const QString& path, const RunState& state, QString& error) {
    QJsonObject o;
    o.insert(QLatin1String("format"), RunState::kFormat);
    o.insert(QLatin1String("database"), state.database);
    o.insert(QLatin1String("table"), state.table);
    o.insert(QLatin1String("column"), state.column);
    o.insert(QLatin1String("runs"), static_cast<double>(state.runs));
    o.insert(QLatin1String("next_from"), QString::fromLatin1(state.from));
    // The written time is for a person reading the file; stateOf does not read it back.
    o.insert(QLatin1String("written"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    // QSaveFile writes beside the file and replaces it only on commit, so a failed write leaves
    // the old state in place.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(o).toJson()) >= 0 && file.commit()) return true;
    error = QStringLiteral("The state file %1 cannot be written: %2").arg(path, file.errorString());
    return false;
}

}  // namespace exporter
