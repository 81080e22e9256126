#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace cli {

// One enumerated option's words and what each means. Every such option of
// the tool reads its value here: case does not matter, anything else is a
// usage error naming the words.
template <class T>
class Choices {
public:
    Choices(QString option, std::initializer_list<std::pair<const char*, T>> words)
        : option_(std::move(option)), words_(words) {}

    std::optional<T> read(const QString& value, QString& error) const {
        for (const auto& [word, v] : words_)
            if (value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0) return v;
        QStringList names = words();
        const QString last = names.takeLast();
        error = QStringLiteral("Unknown --") + option_ + QStringLiteral(" value \"") + value +
                QStringLiteral("\": use ") + names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last +
                QLatin1Char('.');
        return std::nullopt;
    }

    // The word for a value, as the help and a copied command line spell it.
    QString word(T value) const {
        for (const auto& [word, v] : words_)
            if (v == value) return QLatin1String(word);
        return QString();
    }

    // Every word, in the order given.
    QStringList words() const {
        QStringList names;
        for (const auto& w : words_) names << QLatin1String(w.first);
        return names;
    }

private:
    QString option_;
    std::vector<std::pair<const char*, T>> words_;
};

}  // namespace cli
