#pragma once

#include <QString>
#include <QStringList>

namespace cli {

// How many single-character edits (insert, delete, replace, or swap two
// neighbours) turn one word into the other, case ignored.
int editDistance(const QString& a, const QString& b);

// The candidate closest to a mistyped word, when it is close enough to be
// what was meant (one edit in a word of up to five letters, two in a
// longer one); of several as close, one of the same letters, else the
// first; empty when none is.
QString closestTo(const QString& word, const QStringList& candidates);

}  // namespace cli
