/*
 * Lists a database's tables off the window's thread. The Listing work opens a connection, lists
 * its tables and closes it through a step handler that records each failure with its step number
 * instead of showing it. The job and listing_ share the one Listing, so deliver() can emit the
 * outcome the work filled in.
 */
#include "jobs/TableListJob.h"

#include "db/Connection.h"
#include "db/Operations.h"
#include "report/Handler.h"

namespace jobs {

struct TableListJob::Listing : Job::Work {
    explicit Listing(db::ConnectionParams p) : params(std::move(p)) {}

    void run() override {
        report::RecordingReporter recorder;
        report::Handler h(recorder, QString());
        db::Connection connection;
        h.step(108, [&] { connection.open(params); });
        h.step(110, [&] { outcome.names = db::ListTables(connection); });
        h.step(124, [&] { connection.Close(); });
        outcome.failures = recorder.failures;
    }

    const db::ConnectionParams params;
    Outcome outcome;
};

TableListJob::TableListJob(db::ConnectionParams params, QObject* parent)
    : TableListJob(std::make_shared<Listing>(std::move(params)), parent) {}

TableListJob::TableListJob(std::shared_ptr<Listing> listing, QObject* parent)
    : Job(listing, parent), listing_(std::move(listing)) {}

void TableListJob::deliver() { emit finished(listing_->outcome); }

}  // namespace jobs
