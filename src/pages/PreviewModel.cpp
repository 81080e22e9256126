#include "pages/PreviewModel.h"

#include "db/RecordSet.h"
#include "shell/Helpers.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QGuiApplication>

namespace pages {
namespace {

constexpr qsizetype kShownBytes = 32;

QString showBytes(const QByteArray& bytes) {
    QString text = QStringLiteral("0x") + QString::fromLatin1(bytes.left(kShownBytes).toHex().toUpper());
    if (bytes.size() > kShownBytes) text += QStringLiteral("...");
    return text;
}

}  // namespace

PreviewModel::PreviewModel(QObject* parent) : QAbstractTableModel(parent) {}

void PreviewModel::load(db::RecordSet& result) {
    beginResetModel();
    names_.clear();
    rows_.clear();
    const int columns = result.fieldCount();
    for (int i = 0; i < columns; ++i) names_ << result.fieldName(i);
    while (!result.Eof() && rows_.size() < kMaxRows) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i) row << result.value(i);
        rows_.push_back(std::move(row));
        result.MoveNext();
    }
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
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const QVariant& v = rows_[static_cast<std::size_t>(index.row())][index.column()];
    const bool null = shell::isNull(v);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            if (null) return QStringLiteral("NULL");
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
    return section + 1;
}

}  // namespace pages
