/*
 * Builds the field page's preview. PreviewQuery asks for at most PreviewModel::kMaxRows rows of a
 * table. TakeSnapshot copies the field names and those rows out of a record set, cutting each
 * value short. PreviewModel::load then swaps the copy into the grid's model in one reset. Text
 * keeps at most kShownChars units plus an ellipsis, and binary values keep one byte more than are
 * shown, so the model never holds a whole large value; data() turns each kept value into a cell's
 * text, colour and font.
 */
#include "pages/PreviewModel.h"

#include "db/Identifier.h"
#include "db/RecordSet.h"
#include "core/Values.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QGuiApplication>

#include <algorithm>
#include <string_view>

namespace pages {
namespace {

// Binary cells show this many bytes in hex; for example, a 100-byte value keeps 33 bytes and shows
// as "0x", 64 hex digits and "...".
constexpr qsizetype kShownBytes = 32;

QString showBytes(const QByteArray& bytes) {
    QString text = QStringLiteral("0x") + QString::fromLatin1(bytes.left(kShownBytes).toHex().toUpper());
    if (bytes.size() > kShownBytes) text += QStringLiteral("...");
    return text;
}

// A UTF-8 sequence is at most 4 bytes, so this many bytes hold more than
// kShownChars UTF-16 units of any text that is longer.
constexpr std::size_t kTextBytes = 4 * kShownChars;

QString shortText(std::string_view v) {
    // Only a bounded prefix is decoded, so a long value is never converted whole.
    QString text = QString::fromUtf8(v.data(), static_cast<qsizetype>(std::min(v.size(), kTextBytes)));
    if (text.size() <= kShownChars) return text;
    qsizetype keep = kShownChars;
    if (text.at(keep - 1).isHighSurrogate()) --keep;  // never half a character
    text.truncate(keep);
    text += QChar(0x2026);
    return text;
}

QVariant shortValue(const db::RecordSet& result, int column) {
    const auto v = result.raw(column);
    // A database null becomes the program's Null marker, which data() tells apart from an empty
    // text.
    if (!v) return core::Null();
    // One byte past those shown tells the grid that more follow.
    if (result.isBinary(column))
        return QByteArray(v->data(), static_cast<qsizetype>(std::min<std::size_t>(v->size(), kShownBytes + 1)));
    return shortText(*v);
}

}  // namespace

QString PreviewQuery(const QString& table) {
    // Joined, not filled in by chained arg(): a second arg() would read
    // the table's name for placeholders of its own.
    return QStringLiteral("SELECT * FROM ") + db::quoteIdentifier(table) + QStringLiteral(" LIMIT ") +
           QString::number(PreviewModel::kMaxRows) + QLatin1Char(';');
}

PreviewSnapshot TakeSnapshot(db::RecordSet& result) {
    PreviewSnapshot snapshot;
    const int columns = result.fieldCount();
    for (int i = 0; i < columns; ++i) snapshot.names << result.fieldName(i);
    // Reads from the result's current row and stops at its end or at kMaxRows, leaving the result
    // past the last row taken.
    while (!result.Eof() && snapshot.rows.size() < PreviewModel::kMaxRows) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i) row << shortValue(result, i);
        snapshot.rows.push_back(std::move(row));
        result.MoveNext();
    }
    return snapshot;
}

PreviewModel::PreviewModel(QObject* parent) : QAbstractTableModel(parent) {}

void PreviewModel::load(PreviewSnapshot snapshot) {
    // A reset rather than row inserts, so views drop every old index along with the old column
    // count.
    beginResetModel();
    names_ = std::move(snapshot.names);
    rows_ = std::move(snapshot.rows);
    endResetModel();
}

void PreviewModel::clear() {
    beginResetModel();
    names_.clear();
    rows_.clear();
    endResetModel();
}

int PreviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PreviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

QVariant PreviewModel::data(const QModelIndex& index, int role) const {
    // An index outside the snapshot answers an empty variant for every role.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const QVariant& v = rows_[static_cast<std::size_t>(index.row())][index.column()];
    const bool null = core::isNull(v);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            if (null) return QStringLiteral("NULL");
            // Binary values kept by shortValue show as hex, with "..." when the kept extra byte
            // shows that more followed.
            if (v.metaType() == QMetaType::fromType<QByteArray>()) return showBytes(v.toByteArray());
            return v.toString();
        case Qt::ForegroundRole:
            if (null) return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
            return {};
        case Qt::FontRole:
            if (null) {
                QFont f;
                f.setItalic(true);
                return f;
            }
            return {};
        default:
            return {};
    }
}

QVariant PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return section < names_.size() ? names_[section] : QVariant();
    // The vertical header numbers rows from 1.
    return section + 1;
}

}  // namespace pages
