#include "cli/Suggestion.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace cli {

int editDistance(const QString& first, const QString& second) {
    const QString a = first.toLower();
    const QString b = second.toLower();
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    // d[i][j]: the distance between a's first i and b's first j characters.
    std::vector<std::vector<int>> d(static_cast<std::size_t>(n + 1), std::vector<int>(static_cast<std::size_t>(m + 1)));
    for (qsizetype i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
    for (qsizetype j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

QString closestTo(const QString& word, const QStringList& candidates) {
    // A word of two letters is one edit from too many others to guess.
    if (word.size() < 3) return QString();
    const int allowed = word.size() <= 5 ? 1 : 2;
    // Of two as close, the one of the same letters: "quite" is "quiet"
    // typed fast more often than "quote" mistyped.
    const auto letters = [](const QString& w) {
        QString sorted = w.toLower();
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    };
    QString best;
    int bestDistance = std::numeric_limits<int>::max();
    bool bestSameLetters = false;
    for (const QString& c : candidates) {
        const int d = editDistance(word, c);
        const bool sameLetters = letters(c) == letters(word);
        if (d < bestDistance || (d == bestDistance && sameLetters && !bestSameLetters)) {
            best = c;
            bestDistance = d;
            bestSameLetters = sameLetters;
        }
    }
    return bestDistance <= allowed ? best : QString();
}

}  // namespace cli
