#pragma once

#include "jobs/PageJobs.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace pages {

// The preview grid's rows: a read-only snapshot of at most
// jobs::kPreviewRows rows of a result, with the result's field names as
// column headers. A Null shows as
// a greyed "NULL", distinct from an empty text.
class PreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PreviewModel(QObject* parent = nullptr);

    void load(jobs::PreviewSnapshot snapshot);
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
