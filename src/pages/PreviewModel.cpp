#include "pages/PreviewModel.h"

#include "core/Values.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QGuiApplication>

#include <algorithm>
#include <string_view>

namespace pages {
namespace {


QString showBytes(const QByteArray& bytes) {
    QString text = QStringLiteral("0x") + QString::fromLatin1(bytes.left(jobs::kShownBytes).toHex().toUpper());
    if (bytes.size() > jobs::kShownBytes) text += QStringLiteral("...");
    return text;
}

}  // namespace

PreviewModel::PreviewModel(QObject* parent) : QAbstractTableModel(parent) {}

void PreviewModel::load(jobs::PreviewSnapshot snapshot) {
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
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const QVariant& v = rows_[static_cast<std::size_t>(index.row())][index.column()];
    const bool null = core::isNull(v);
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
