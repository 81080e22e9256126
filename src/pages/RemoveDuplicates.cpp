#include "pages/RemoveDuplicates.h"

#include "core/Values.h"

#include <QListWidget>

namespace pages {

void RemoveDuplicates(QListWidget& target, const QListWidget& reference) {
    QVariantList indexes;
    // The lists of one table hold tens or hundreds of names: compared at
    // once, without letting window events run in between.
    for (int i = 0; i < target.count(); ++i) {
        const QString text = target.item(i)->text();
        const int refCount = reference.count();
        for (int j = 0; j < refCount; ++j) {
            if (reference.item(j)->text() == text) indexes.append(i);
        }
    }
    indexes = core::DistinctValues(indexes);
    // From the highest index down, so the lower ones stay valid.
    for (qsizetype k = indexes.size() - 1; k >= 0; --k) delete target.takeItem(indexes[k].toInt());
}

}  // namespace pages
