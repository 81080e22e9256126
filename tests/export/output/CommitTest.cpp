/*
 * Runs commitAll over in-memory targets with chosen faults, to check that the files of one export
 * are committed together or not at all. Each case writes new bytes to every target and snapshots
 * the store. It then expects either every file replaced, or a core::Failure with the store exactly
 * as before.
 */
#include "core/Failure.h"
#include "export/output/Commit.h"
#include "support/MemoryTarget.h"

#include <gtest/gtest.h>

// Every file of an export takes its place, or none does: a target that
// cannot commit, found before the first or failing in its turn, leaves
// every target as it was.
TEST(Commit, EveryFileTakesItsPlaceOrNone) {
    using Faults = MemoryTarget::Faults;
    const struct {
        const char* what;
        std::vector<Faults> faults;
        bool committed;
    } cases[] = {
        {"one file", {{}}, true},
        {"three files", {{}, {}, {}}, true},
        {"the second refuses before any commit", {{}, {.failCheck = true}, {}}, false},
        {"the second fails in its turn", {{}, {.failCommit = true}, {}}, false},
        {"the last fails in its turn", {{}, {}, {.failCommit = true}}, false},
        {"the only one fails", {{.failCommit = true}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStore store;
        // Existing files around a new one, so a failed commit must both keep the old bytes of f0
        // and f2 and leave f1 absent.
        store.files = {{"f0", "old 0"}, {"f2", "old 2"}};  // f1 is new
        std::vector<std::unique_ptr<MemoryTarget>> targets;
        std::vector<exporter::OutputTarget*> all;
        for (std::size_t i = 0; i < c.faults.size(); ++i) {
            targets.push_back(std::make_unique<MemoryTarget>(store, QStringLiteral("f%1").arg(i), c.faults[i]));
            const QByteArray bytes = "new " + QByteArray::number(qulonglong(i));
            targets.back()->write(bytes.constData(), std::size_t(bytes.size()));
            all.push_back(targets.back().get());
        }
        // Taken after the writes, so the failing case compares against what the store held just
        // before commitAll.
        const QMap<QString, QByteArray> before = store.files;
        if (c.committed) {
            exporter::commitAll(all);
            for (std::size_t i = 0; i < c.faults.size(); ++i)
                EXPECT_EQ(store.files.value(QStringLiteral("f%1").arg(i)), "new " + QByteArray::number(qulonglong(i)));
        } else {
            EXPECT_THROW(exporter::commitAll(all), core::Failure);
            EXPECT_EQ(store.files, before);
        }
    }
}
