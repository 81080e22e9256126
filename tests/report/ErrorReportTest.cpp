/*
 * Tests the error text built for a failing handler step and the Handler that runs numbered steps,
 * conditions and loops. Each failure appears as one message box, recorded by RecordingBoxes
 * instead of being shown, and execution goes on with the next step. Handler takes the boxes and a
 * location string, and every caught failure becomes handlerErrorText of its description, that
 * location and the step's number. failures() counts how many were reported.
 */
#include "report/ErrorReport.h"
#include "core/Failure.h"
#include "report/Handler.h"
#include "support/RecordingBoxes.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using core::Failure;
using report::Handler;
using testsupport::RecordingBoxes;

namespace {

// The trailing space lets the error text append "at line N" directly.
const QString kLogin = QStringLiteral("in Quenlo11/7/2013.Form1.PushButton3_Click ");

// Thrown from a function called inside a step, to show that the step, not the thrower, is named.
void failingProcedure() { throw Failure(core::serverError(1045), QStringLiteral("Access denied")); }

}  // namespace

TEST(ErrorReport, TextHasDescriptionLocationStepAndSupportLine) {
    // The location is the fixed prefix, then form and handler joined by dots, then the space.
    EXPECT_EQ(report::handlerLocation(QStringLiteral("Form1"), QStringLiteral("PushButton3_Click")), kLogin);
    EXPECT_EQ(report::handlerErrorText(QStringLiteral("Boom"), kLogin, 108),
              QStringLiteral("Boom\r\nin Quenlo11/7/2013.Form1.PushButton3_Click at line 108\r\r"
                             "Please email screenshot of this message to support@tolvane.com"));
}

TEST(ErrorReport, ShownWithApplicationErrorTitleAndExclamation) {
    RecordingBoxes boxes;
    // One call shows exactly one box.
    report::ReportHandlerError(boxes, QStringLiteral("x"), kLogin, 100);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].exclamation);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Application Error"));
}

// A throwing step is reported and skipped, and the handler goes on with the remaining steps.
TEST(Handler, SecondStepFailingReportsOnceAndRunsTheRest) {
    RecordingBoxes boxes;
    Handler h(boxes, kLogin);
    std::vector<int> ran;
    h.step(100, [&] { ran.push_back(100); });
    h.step(102, [&] { throw std::runtime_error("second step broke"); });
    h.step(104, [&] { ran.push_back(104); });
    h.step(106, [&] { ran.push_back(106); });
    // 102 is missing because its lambda threw before it could record anything.
    EXPECT_EQ(ran, (std::vector<int>{100, 104, 106}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    // A std::exception's what() text becomes the description, and the step number is 102.
    EXPECT_EQ(boxes.shown[0].text, report::handlerErrorText(QStringLiteral("second step broke"), kLogin, 102));
}

TEST(Handler, TwoFailuresInARowGiveTwoReportsInRisingOrder) {
    RecordingBoxes boxes;
    Handler h(boxes, kLogin);
    // Each failing step gets its own box, in the order the steps ran, and failures() reaches 2.
    h.step(104, [] { throw Failure(core::serverError(1), QStringLiteral("first")); });
    h.step(106, [] { throw Failure(core::serverError(2), QStringLiteral("second")); });
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_TRUE(boxes.shown[0].text.startsWith(QStringLiteral("first\r\n")));
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("at line 104\r\r")));
    EXPECT_TRUE(boxes.shown[1].text.contains(QStringLiteral("at line 106\r\r")));
    EXPECT_EQ(h.failures(), 2);
}

// The failure surfaces in step 106's lambda, so 106 is the number reported.
TEST(Handler, FailureInsideCalledProcedureNamesCallersStep) {
    RecordingBoxes boxes;
    Handler h(boxes, kLogin);
    h.step(106, [] { failingProcedure(); });
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, report::handlerErrorText(QStringLiteral("Access denied"), kLogin, 106));
}

TEST(Handler, FailingBranchConditionContinuesInsideTheBranch) {
    RecordingBoxes boxes;
    Handler h(boxes, kLogin);
    bool inside = false;
    // When the condition throws, test() reports it and returns true, so the branch body runs.
    if (h.test(122, []() -> bool { throw Failure(core::serverError(3), QStringLiteral("cannot read")); })) inside = true;
    EXPECT_TRUE(inside);
    // A condition that simply returns false stays false and shows no box, so the total stays at
    // one.
    EXPECT_FALSE(h.test(124, [] { return false; }));
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST(Handler, LoopWhoseHeadFailsIsSkipped) {
    RecordingBoxes boxes;
    Handler h(boxes, kLogin);
    int bodies = 0;
    // A throwing loop head gives zero passes, and a head of 3 gives three, so bodies ends at 3
    // with one box for step 140.
    h.loop(140, []() -> long long { throw Failure(core::serverError(4), QStringLiteral("no count")); }, [&](long long) { ++bodies; });
    h.loop(142, [] { return 3; }, [&](long long) { ++bodies; });
    EXPECT_EQ(bodies, 3);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("at line 140")));
}
