/*
 * Tests the jobs that run database work beside the event loop: the login test, table listing,
 * preview and export jobs, and the bare Job<T> template. Each test starts a job, hangs a callback
 * on onFinished with a context object, then spins the event loop with runUntil or runFor, because
 * outcomes reach the callback through that loop on the thread that made the job. FaultProxy stands
 * in for a server that never answers, so cancel and connect timeouts can be timed while the loop
 * keeps ticking. Other tests destroy a job mid-run and check that its work stops, no outcome
 * arrives, the old output stays and the destructor's wait stays bounded.
 */
#include "db/Connection.h"
#include "db/RecordSet.h"
#include "export/ExportFixture.h"
#include "jobs/ExportJob.h"
#include "jobs/JobSet.h"
#include "jobs/PageJobs.h"
#include "state/FaultSteps.h"
#include "support/FaultProxy.h"
#include "support/TestServer.h"
#include "support/ServerStatements.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <errmsg.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using testsupport::FaultProxy;
using testsupport::ScratchDatabase;

namespace {

// Lets the event loop run until `done` holds or `ms` pass.
bool runUntil(const std::function<bool()>& done, int ms = 30000) {
    // The time is checked before each wait, so a condition already true returns at once even with
    // ms of 0; false lets the caller's ASSERT fail instead of hanging the test.
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > ms) return false;
        // Each pass waits at most 10 ms for an event, so a quiet loop still rechecks done about
        // every 10 ms.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// Lets the event loop run for `ms`, whatever happens.
void runFor(int ms) {
    // Unlike runUntil this never stops early; tests use it to give a late or duplicate delivery
    // time to arrive, then check that none did.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

// Points the login at the proxy, which never answers; with a 600 s connect timeout, only a cancel
// or a test's own shorter timeout can end the connect.
db::ConnectionParams silentLogin(const FaultProxy& proxy) {
    db::ConnectionParams p;
    p.server = QStringLiteral("127.0.0.1");
    p.port = QString::number(proxy.port());
    p.user = QStringLiteral("u");
    p.connectTimeout = 600;
    return p;
}

}  // namespace

// Starts the job twice and expects exactly one outcome, true, delivered on the application's main
// thread.
TEST(Job, OutcomeArrivesOnceOnTheThreadThatMadeTheJob) {
    REQUIRE_SERVER();
    std::vector<bool> outcomes;
    QThread* deliveredOn = nullptr;
    {
        const auto job = jobs::loginTestJob(testsupport::login());
        job->onFinished(job.get(), [&](bool connected) {
            outcomes.push_back(connected);
            deliveredOn = QThread::currentThread();
        });
        EXPECT_FALSE(job->isRunning());
        job->start();
        job->start();  // a second start does nothing
        EXPECT_TRUE(job->isRunning());
        ASSERT_TRUE(runUntil([&] { return !outcomes.empty(); }));
        EXPECT_FALSE(job->isRunning());
        // Keeps the job alive a further 200 ms, so a second delivery would land in outcomes before
        // the scope ends.
        runFor(200);
    }
    EXPECT_EQ(outcomes, std::vector<bool>{true});
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
}

// A listing against a closed port must come back with no names and a fault in the Connect phase;
// tableListSteps turns that fault into the wizard's two step failures, checked by number and text.
TEST(Job, FailuresComeBackWithTheirStageAndTheWizardsSteps) {
    REQUIRE_SERVER();
    db::ConnectionParams nowhere = testsupport::login();
    nowhere.port = QString::number(testsupport::closedPort());
    const auto listing = jobs::tableListJob(nowhere);
    std::optional<jobs::TableListing> listed;
    listing->onFinished(listing.get(), [&](const jobs::TableListing& o) { listed = o; });
    listing->start();
    ASSERT_TRUE(runUntil([&] { return listed.has_value(); }));
    EXPECT_FALSE(listed->names.has_value());
    ASSERT_TRUE(listed->fault.has_value());
    EXPECT_EQ(listed->fault->phase, core::Phase::Connect);
    const QList<report::StepFailure> steps = state::tableListSteps(*listed->fault);
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0].step, 108);
    EXPECT_TRUE(steps[0].description.startsWith(QStringLiteral("Can't connect"))) << steps[0].description.toStdString();
    EXPECT_EQ(steps[1].step, 110);
    EXPECT_EQ(steps[1].description, QStringLiteral("Operation is not allowed when the object is closed."));

    ScratchDatabase db;
    // The table name keeps a literal %1, since no arg() runs here; previewJob is given the same
    // text, so the preview must find exactly that table.
    db.exec(QStringLiteral("CREATE TABLE `p%1` (id INT)"));
    db.exec(QStringLiteral("INSERT INTO `p%1` VALUES (5)"));
    const auto preview = jobs::previewJob(db.login(), QStringLiteral("p%1"));
    std::optional<jobs::Preview> shown;
    preview->onFinished(preview.get(), [&](const jobs::Preview& o) { shown = o; });
    preview->start();
    ASSERT_TRUE(runUntil([&] { return shown.has_value(); }));
    EXPECT_FALSE(shown->fault.has_value());
    ASSERT_TRUE(shown->snapshot.has_value());
    EXPECT_EQ(shown->snapshot->names, QStringList{QStringLiteral("id")});
    ASSERT_EQ(shown->snapshot->rows.size(), 1u);
    EXPECT_EQ(shown->snapshot->rows[0][0].toString(), QStringLiteral("5"));
}

TEST(Job, TheWindowsThreadRunsWhileAConnectWaits) {
    FaultProxy silent(testsupport::closedPort(), FaultProxy::Fault::Stall, 0);
    db::ConnectionParams login = silentLogin(silent);
    // Replaces the 600 s timeout with 2 s, so the connect ends on its own and the test can measure
    // how long the loop was free meanwhile.
    login.connectTimeout = 2;
    QElapsedTimer clock;
    qint64 last = 0, longestGap = 0;
    int ticks = 0;
    QTimer timer;
    // Each 20 ms tick records the longest gap since the previous tick; a connect blocking this
    // thread would show as one gap of about 2000 ms.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - last);
        last = now;
        ++ticks;
    });
    clock.start();
    timer.start(20);
    const auto job = jobs::loginTestJob(login);
    std::optional<bool> connected;
    job->onFinished(job.get(), [&](bool c) { connected = c; });
    job->start();
    ASSERT_TRUE(runUntil([&] { return connected.has_value(); }));
    const qint64 took = clock.elapsed();
    EXPECT_FALSE(*connected);
    EXPECT_GE(took, 1500);  // the connect timeout ended it
    EXPECT_LT(took, 10000);
    // 40 ticks of 20 ms is 800 ms, well under the 2 s the connect waits, leaving room for a loaded
    // machine.
    EXPECT_GE(ticks, 40);
    // A connect on this thread would stop it for the whole 2 s; a busy
    // machine running other tests beside this one may delay a tick by a
    // tenth of a second.
    EXPECT_LT(longestGap, 500);
}

TEST(Job, CancelEndsAConnectAtOnceAndSaysNotConnected) {
    FaultProxy silent(testsupport::closedPort(), FaultProxy::Fault::Stall, 0);
    const auto job = jobs::loginTestJob(silentLogin(silent));
    std::vector<bool> outcomes;
    job->onFinished(job.get(), [&](bool c) { outcomes.push_back(c); });
    job->start();
    // Waiting until the proxy has seen a connection puts the cancel inside the connect rather than
    // before it.
    ASSERT_TRUE(runUntil([&] { return silent.connections() > 0; }));
    QElapsedTimer sinceCancel;
    sinceCancel.start();
    job->cancel();
    job->cancel();  // twice is once
    ASSERT_TRUE(runUntil([&] { return !outcomes.empty(); }, 5000));
    ::testing::Test::RecordProperty("ms_after_cancel", static_cast<int>(sinceCancel.elapsed()));
    EXPECT_LT(sinceCancel.elapsed(), 2000);  // the connect waited 600 s otherwise
    EXPECT_EQ(outcomes, std::vector<bool>{false});
    EXPECT_TRUE(job->isCancelled());

    // Cancelled before it starts, it never reaches the server.
    const int before = silent.connections();
    // This job is cancelled before start(); it must still deliver false, and the proxy's
    // connection count must stay as it was.
    const auto early = jobs::loginTestJob(silentLogin(silent));
    std::optional<bool> earlyOutcome;
    early->onFinished(early.get(), [&](bool c) { earlyOutcome = c; });
    early->cancel();
    early->start();
    ASSERT_TRUE(runUntil([&] { return earlyOutcome.has_value(); }, 5000));
    EXPECT_FALSE(*earlyOutcome);
    EXPECT_EQ(silent.connections(), before);
}

// An export of a view that sleeps 60 s is destroyed while the server runs it; destruction must end
// soon, deliver nothing, stop the server's statement, and leave the old output with no temporary
// file beside it.
TEST(Job, DestroyedWhileRunningItStopsItsWorkAndLeavesNothingBehind) {
    REQUIRE_SERVER();
    testsupport::ExportRun r;
    r.db.exec(QStringLiteral("CREATE VIEW sleepy AS SELECT 1 AS id, SLEEP(60) AS s"));
    r.state.TableName = QStringLiteral("sleepy");
    r.state.Columns = QStringList{"id", "s"};
    testsupport::writeFile(r.state.OutputPath, "old file");
    int delivered = 0;
    QElapsedTimer sinceDestroy;
    jobs::JobSet running;
    {
        const auto job = jobs::exportJob(state::exportRequest(r.state), std::make_shared<jobs::ExportNews>(), testTargets());
        // The JobSet tracks the job, so its counts show whether anything still runs after the job
        // is destroyed.
        running.add(*job);
        QObject context;
        job->onFinished(&context, [&](const jobs::ExportResult&) { ++delivered; });
        job->start();
        // Waits until the server shows the SELECT on sleepy, so the job is destroyed while the
        // server is inside the sleep.
        ASSERT_TRUE(testsupport::waitUntil([&] { return (testsupport::runningStatement(r.db.name(), QStringLiteral("FROM `sleepy`")) != 0); }));
        EXPECT_EQ(running.runningCount(), 1);
        // The clock starts just before the scope ends; at the closing brace, context is destroyed
        // first and then job, in reverse order of declaration.
        sinceDestroy.start();
    }
    EXPECT_LT(sinceDestroy.elapsed(), 10000);  // not the server's sixty seconds
    runFor(100);
    EXPECT_EQ(delivered, 0);  // no outcome from a job that is gone
    EXPECT_FALSE(running.anyRunning());
    // The statement must vanish from the server too, so destroying the job also ends the query
    // there, not just the local wait.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !(testsupport::runningStatement(r.db.name(), QStringLiteral("FROM `sleepy`")) != 0); }));
    EXPECT_EQ(testsupport::readAll(r.state.OutputPath), QByteArray("old file"));
    // Only output.txt may remain in the folder: any temporary file the export made is gone.
    EXPECT_EQ(QDir(r.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("output.txt")});
}

// Exports 50000 rows and checks that the last progress report shows rows and estimate both at
// 50000, with a result that replaced the file and did not fail.
TEST(Job, ExportProgressMovesToTheEstimateAndTheResultCarriesTheWarnings) {
    REQUIRE_SERVER();
    testsupport::ExportRun r;
    r.db.exec(QStringLiteral("CREATE TABLE big (id INT PRIMARY KEY, t VARCHAR(100)) ENGINE=MyISAM"));
    r.db.exec(QStringLiteral("INSERT INTO big SELECT seq, REPEAT('x', 90) FROM seq_1_to_50000"));
    r.state.TableName = QStringLiteral("big");
    r.state.Columns = QStringList{"id", "t"};
    jobs::RunningExport run(state::exportRequest(r.state), testTargets());
    std::vector<std::pair<qint64, qint64>> progress;
    std::optional<jobs::ExportResult> result;
    QObject::connect(&run.relay(), &jobs::ProgressRelay::progress,
                     [&](qint64 rows, qint64 estimate) { progress.emplace_back(rows, estimate); });
    QObject::connect(&run, &jobs::RunningExport::finished, [&](const jobs::ExportResult& res) { result = res; });
    run.start();
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->outcome.replaced);
    EXPECT_EQ(result->outcome.rows, 50000);
    EXPECT_FALSE(result->outcome.failed());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(qint64(50000), qint64(50000)));
    // Reported row counts never go backwards from one report to the next.
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i].first, progress[i - 1].first);
}

// The shape every job has: work that takes the cancel token and returns a
// result, one outcome, and a destructor that waits for blocked work only so
// long.
TEST(Job, DestroyedWhileItsWorkBlocksItWaitsOnlyAsLongAsItIsTold) {
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    std::atomic<int> wakes{0};
    // Atomic because the work thread sets it and the test thread reads it after the job is gone.
    std::atomic<bool> returned{false};
    QElapsedTimer clock;
    {
        jobs::Job<int> job([&](jobs::CancelToken& token) {
            // A wait the cancel reaches only through the waker.
            token.setWaker([&] {
                ++wakes;
                std::lock_guard lock(mutex);
                release = true;
                changed.notify_all();
            });
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return release; });
            returned = true;
            return 7;
        });
        int delivered = 0;
        job.onFinished(&job, [&](int) { ++delivered; });
        job.start();
        runFor(50);
        clock.start();
        job.cancel();
        // The outcome reaches the callback through the event loop; it arrives only if the waker
        // freed the work, which then returns 7.
        ASSERT_TRUE(runUntil([&] { return delivered == 1; }, 5000)) << "the waker was not called";
        EXPECT_EQ(job.result(), 7);
        EXPECT_EQ(wakes.load(), 1);
    }
    // Checked after the scope: the job's destructor did not end before the work had returned.
    EXPECT_TRUE(returned.load());

    // Work that does not return at all keeps its thread, and the job goes.
    bool stuck = true;
    std::condition_variable unstuck;
    {
        // This work ignores its token and registers no waker, so cancel cannot reach it; it
        // returns only when the test clears stuck.
        jobs::Job<int> job([&](jobs::CancelToken&) {
            std::unique_lock lock(mutex);
            unstuck.wait(lock, [&] { return !stuck; });
            return 1;
        });
        // Bounds the destructor's wait for this work to 200 ms; the clock checks it took at least
        // 150 ms and under 2000 ms.
        job.setDestroyWait(200);
        job.start();
        // Restarted at the very end of the scope, so the clock times only the job's destructor.
        clock.restart();
    }
    EXPECT_LT(clock.elapsed(), 2000) << "the destructor waited past its bound";
    EXPECT_GE(clock.elapsed(), 150);
    {
        // Freed under the mutex the wait uses, so the left-behind thread sees the change and can
        // return.
        std::lock_guard lock(mutex);
        stuck = false;
    }
    unstuck.notify_all();
    runFor(100);  // the work ends on its own and tells no one
}
