#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace db {
class RecordSet;
}

namespace pages {

// What the grid shows of a result: its field names, exact, and its first
// rows with every value cut short. Plain values: it may be read off the
// user-interface thread.
struct PreviewSnapshot {
    QStringList names;
    std::vector<QVariantList> rows;
};

// The preview statement for a table: its first PreviewModel::kMaxRows rows.
QString PreviewQuery(const QString& table);

// The field names and up to PreviewModel::kMaxRows rows from the current
// record on. A text keeps its first kShownChars characters, followed by an
// ellipsis where it was cut; bytes keep what the grid shows of them. The
// whole value is never copied.
PreviewSnapshot TakeSnapshot(db::RecordSet& result);

inline constexpr int kShownChars = 300;

// The preview grid's rows: a read-only snapshot of at most kMaxRows rows of a
// result, with the result's field names as column headers. A Null shows as
// a greyed "NULL", distinct from an empty text.
class PreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 100;

    explicit PreviewModel(QObject* parent = nullptr);

    void load(PreviewSnapshot snapshot);
    void clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList names_;
    std::vector<QVariantList> rows_;
};

}  // namespace pages
