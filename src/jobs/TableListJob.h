#pragma once

#include "db/ConnectionParams.h"
#include "jobs/Job.h"
#include "report/StepFailure.h"

#include <QStringList>
#include <optional>

namespace jobs {

// The tables of a login's database, in the server's order: the steps of
// the login page's "Next >" that open the connection (108), run
// "SHOW TABLES;" (110) and close it (124). Each failed step is recorded
// with its number for the page to report.
class TableListJob : public Job {
    Q_OBJECT
public:
    struct Outcome {
        std::optional<QStringList> names;  // none when the listing failed
        QList<report::StepFailure> failures;
    };

    explicit TableListJob(db::ConnectionParams params, QObject* parent = nullptr);

signals:
    void finished(const jobs::TableListJob::Outcome& outcome);

private:
    struct Listing;
    TableListJob(std::shared_ptr<Listing> listing, QObject* parent);
    void deliver() override;

    std::shared_ptr<Listing> listing_;
};

}  // namespace jobs
