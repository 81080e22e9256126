#include "export/ExportTable.h"

#include "db/Identifier.h"
#include "export/ExportJob.h"
#include "shell/ErrorReport.h"
#include "shell/Handler.h"

namespace exporter {
namespace {

// The page's side of a job: failures to the reporter, progress to the bar.
class PageObserver : public ExportObserver {
public:
    PageObserver(shell::FailureReporter& reporter, ExportPage& page) : reporter_(reporter), page_(page) {}
    void report(const QString& description, const QString& location, int step) override {
        reporter_.report(description, location, step);
    }
    void showProgress(long long rows, long long estimate) override { page_.showProgress(rows, estimate); }

private:
    shell::FailureReporter& reporter_;
    ExportPage& page_;
};

}  // namespace

QString ExportQuery(const shell::WizardState& state) {
    return QStringLiteral("SELECT ") + state.ColumnList + QStringLiteral(" FROM ") +
           db::quoteIdentifier(state.TableName);
}

void takeWizardState(ExportRequest& request, const shell::WizardState& state) {
    request.server = state.Server;
    request.user = state.User;
    request.password = state.Password;
    request.database = state.Database;
    request.port = state.Port;
    request.table = state.TableName;
    request.outputPath = state.OutputPath;
    request.separator = state.Separator;
    request.headerLine = state.HeaderLine;
}

void ExportTable(const shell::WizardState& state, shell::FailureReporter& reporter, ExportPage& page,
                 shell::ProgramEnd& programEnd, const ExportRequest& request) {
    shell::Handler h(reporter, shell::handlerLocation(QStringLiteral("Form4"), QStringLiteral("PushButton4_Click")));
    if (h.test(106, [&] { return page.finishCaption() == QLatin1String(kExitCaption); })) {
        h.step(108, [&] { programEnd.end(); });
        return;
    }
    h.step(110, [&] { page.setPointer(shell::Pointer::Busy); });

    ExportRequest r = request;
    takeWizardState(r, state);
    PageObserver observer(reporter, page);
    ExportJob(r, state.ColumnList).run(observer);

    h.step(188, [&] { page.setFinishCaption(QLatin1String(kExitCaption)); });
    h.step(190, [&] {
        page.resetProgress();
        page.setPointer(shell::Pointer::Default);
    });
}

}  // namespace exporter
