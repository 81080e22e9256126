/*
 * Checks pages::RemoveDuplicates on real list widgets: it removes from the target every item whose
 * text also appears in the reference list, and it leaves the reference list as it was.
 */
#include "pages/RemoveDuplicates.h"

#include <QListWidget>
#include <gtest/gtest.h>

namespace {

QStringList texts(const QListWidget& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) out << list.item(i)->text();
    return out;
}

// Runs RemoveDuplicates on lists built from the given texts.
QStringList removeDuplicates(const QStringList& target, const QStringList& reference) {
    // The lists live only for one call; their texts are read back before they are destroyed.
    QListWidget t, r;
    t.addItems(target);
    r.addItems(reference);
    pages::RemoveDuplicates(t, r);
    // The reference list must come back unchanged in content and order.
    EXPECT_EQ(texts(r), reference);
    return texts(t);
}

}  // namespace

TEST(Helpers, RemoveDuplicatesTakesChosenNamesOutOfTheTarget) {
    const QStringList a{QStringLiteral("a")};
    EXPECT_EQ(removeDuplicates({"a", "b", "c", "b"}, {"b"}), (QStringList{"a", "c"}));
    // Matching respects case: "A" does not remove "a".
    EXPECT_EQ(removeDuplicates(a, {"A"}), a);
    // A name listed twice in the reference still removes that name once, giving {"a"}.
    EXPECT_EQ(removeDuplicates({"a", "b"}, {"b", "b"}), a);
    EXPECT_EQ(removeDuplicates({}, {"b"}), QStringList{});
    EXPECT_EQ(removeDuplicates({"a", "b"}, {}), (QStringList{"a", "b"}));
    // The match is exact: "name " with a trailing space and "Name" both stay, while both copies of
    // "id" go.
    EXPECT_EQ(removeDuplicates({"id", "name ", "Name", "id"}, {"name", "id"}), (QStringList{"name ", "Name"}));
}
