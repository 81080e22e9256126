#pragma once

class QListWidget;

namespace pages {

// Removes from the target list every entry whose text equals the text of an
// entry of the reference list (exact, case-sensitive). The reference list is
// not changed; the remaining entries keep their order.
void RemoveDuplicates(QListWidget& target, const QListWidget& reference);

}  // namespace pages
