#include "jobs/ProgressRelay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Shown {
    std::vector<long long> rows;
    QStringList told;  // items, closings and warnings, in order

    explicit Shown(jobs::ProgressRelay& relay) {
        QObject::connect(&relay, &jobs::ProgressRelay::progress, [this](qint64 n, qint64, qint64) { rows.push_back(n); });
        QObject::connect(&relay, &jobs::ProgressRelay::item, [this](int i, int n, const QString& name) {
            told << QStringLiteral("item %1/%2 %3").arg(i).arg(n).arg(name);
        });
        QObject::connect(&relay, &jobs::ProgressRelay::finishing, [this] { told << QStringLiteral("finishing"); });
        QObject::connect(&relay, &jobs::ProgressRelay::warning, [this](const QString& w) { told << w; });
    }
};

}  // namespace

// Changes pushed by the work as fast as it goes are shown at most once an
// interval, the last of them too; after finish nothing more is shown.
TEST(ProgressRelay, ShowsPushedCountsAtMostOnceAnIntervalAndTheLastOne) {
    constexpr int kInterval = 20;
    jobs::ProgressRelay relay(kInterval);
    Shown shown(relay);
    relay.start();
    ASSERT_EQ(shown.rows, std::vector<long long>{0});

    QElapsedTimer clock;
    clock.start();
    std::thread work([news = relay.news()] {
        for (long long n = 1; n <= 200000; ++n) news->setCounts(n, 200000);
    });
    QTRY_COMPARE_WITH_TIMEOUT(shown.rows.back(), 200000LL, 10000);
    work.join();
    const qint64 took = clock.elapsed();
    EXPECT_LE(qint64(shown.rows.size()), took / kInterval + 3) << "shown more often than once an interval";
    for (std::size_t i = 1; i < shown.rows.size(); ++i) EXPECT_GT(shown.rows[i], shown.rows[i - 1]);

    relay.finish();
    const std::size_t final = shown.rows.size();
    relay.news()->setCounts(200001, 200001);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.rows.size(), final) << "shown after finish";
}

// A new file, its closing and the warnings come in the order they were
// told, each once; finish shows what no interval has shown yet.
TEST(ProgressRelay, FilesClosingsAndWarningsComeInOrderEachOnce) {
    jobs::ProgressRelay relay(20);
    Shown shown(relay);
    relay.start();
    const auto news = relay.news();
    news->setItem(0, 2, QStringLiteral("orders"));
    QTRY_COMPARE(shown.told, QStringList{"item 0/2 orders"});
    news->setFinishing();
    QTRY_COMPARE(shown.told, (QStringList{"item 0/2 orders", "finishing"}));
    news->warn(QStringLiteral("Table a keeps no snapshot."));
    news->setItem(1, 2, QStringLiteral("lines"));
    news->setCounts(5, 10);
    relay.finish();
    EXPECT_EQ(shown.told,
              (QStringList{"item 0/2 orders", "finishing", "item 1/2 lines", "Table a keeps no snapshot."}));
    EXPECT_EQ(shown.rows.back(), 5);
}
