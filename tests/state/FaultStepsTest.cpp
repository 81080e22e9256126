#include "db/Errors.h"
#include "state/FaultSteps.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cerrno>

using core::Phase;

namespace {

// "118: text | 120: text", a report list in one line.
QString shown(const QList<report::StepFailure>& steps) {
    QStringList lines;
    for (const report::StepFailure& s : steps) lines << QString::number(s.step) + QStringLiteral(": ") + s.description;
    return lines.join(QStringLiteral(" | "));
}

core::Fault fault(Phase phase, std::error_code code, const char* text) {
    return {phase, code, QLatin1String(text), {}};
}

const QString kClosed = QLatin1String(db::kClosedText);

}  // namespace

// Every stage and kind of a failed export becomes the boxes the output
// page's "Finish" has always shown: the failing step with the failure's
// words, then the steps that fail for want of what it would have made.
TEST(FaultSteps, EachStageAndKindGivesTheFinishButtonsSteps) {
    const struct {
        core::Fault fault;
        QString steps;
    } cases[] = {
        {fault(Phase::Connect, core::serverError(1045), "Access denied"),
         "118: Access denied | 120: " + kClosed + " | 140: " + kClosed},
        {fault(Phase::Connect, db::AccessError::NotEncrypted, "not encrypted"),
         "118: not encrypted | 120: " + kClosed + " | 140: " + kClosed},
        {fault(Phase::Query, core::serverError(1146), "no table"), "120: no table | 140: " + kClosed},
        {fault(Phase::Query, core::UsageError::NoResultSet, "no rows"), "120: no rows | 140: " + kClosed},
        {fault(Phase::OpenOutput, core::fileError(ENOENT), "no folder"), "180: no folder | 184: Bad file name or number"},
        {fault(Phase::OpenOutput, core::UsageError::TableNameNeeded, "needs --into"),
         "180: needs --into | 184: Bad file name or number"},
        {fault(Phase::Rows, core::serverError(2013), "Lost connection"), "160: Lost connection"},
        {fault(Phase::Rows, core::fileError(ENOSPC), "disk full"), "184: disk full"},
        {fault(Phase::Rows, core::ValueError::TooLong, "cell too long"), "184: cell too long"},
        {fault(Phase::Finish, core::fileError(EIO), "workbook failed"), "184: workbook failed"},
        {fault(Phase::Replace, core::fileError(EPERM), "immutable"), "184: immutable"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(state::exportSteps(c.fault)), c.steps) << c.steps.toStdString();
}

// The pages' own server work: the login page's listing and the table
// page's preview.
TEST(FaultSteps, TheListingAndThePreviewFailAtTheirOwnSteps) {
    const core::Fault down = fault(Phase::Connect, core::serverError(2002), "down");
    const core::Fault refused = fault(Phase::Query, core::serverError(1142), "refused");
    EXPECT_EQ(shown(state::tableListSteps(down)), "108: down | 110: " + kClosed);
    EXPECT_EQ(shown(state::tableListSteps(refused)), QStringLiteral("110: refused"));
    EXPECT_EQ(shown(state::previewSteps(down)), "112: down | 124: " + kClosed);
    EXPECT_EQ(shown(state::previewSteps(refused)), QStringLiteral("124: refused"));
}

// The kinds the errors of every layer belong to.
TEST(FaultSteps, ErrorsKnowTheirKind) {
    using core::ErrorKind;
    EXPECT_EQ(core::kindOf(core::serverError(1045)), ErrorKind::Server);
    EXPECT_EQ(core::kindOf(db::AccessError::NotOpen), ErrorKind::Server);
    EXPECT_EQ(core::kindOf(core::fileError(ENOSPC)), ErrorKind::File);
    EXPECT_EQ(core::kindOf(core::cancelledError()), ErrorKind::Cancelled);
    EXPECT_EQ(core::kindOf(core::UsageError::BadPort), ErrorKind::Usage);
    EXPECT_EQ(core::kindOf(core::ValueError::TooLong), ErrorKind::Value);
    // The same number in two categories is two errors.
    EXPECT_NE(core::serverError(7), core::fileError(7));
    EXPECT_NE(std::error_code(core::UsageError::BadPort), std::error_code(core::ValueError::TooLong));
}
