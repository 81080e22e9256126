#include "db/Connection.h"
#include "db/ConnectionString.h"
#include "db/Operations.h"
#include "db/RecordSet.h"
#include "shell/ErrorReport.h"
#include "shell/Handler.h"
#include "support/RecordingBoxes.h"
#include "support/TestServer.h"

#include <QStringList>

using shell::Pointer;
using testsupport::RecordingBoxes;
using testsupport::ScratchDatabase;

namespace {

struct ListStub : db::TableList {
    void clear() override { names.clear(); }
    void add(const QString& name) override { names << name; }
    QStringList names;
};

// The names as the server lists them, read without the code under test.
QStringList serverOrder(ScratchDatabase& scratch) {
    db::Connection c;
    c.Open(db::BuildConnectionString(scratch.login()));
    auto rs = c.Execute(QStringLiteral("SHOW TABLES"));
    QStringList out;
    for (; !rs->Eof(); rs->MoveNext()) out << rs->value(0).toString();
    return out;
}

struct TestRun {
    RecordingBoxes boxes;
    std::vector<Pointer> pointers;
    void run(const shell::WizardState& s) {
        db::TestConnection(s, boxes, [this](Pointer p) { pointers.push_back(p); });
    }
};

}  // namespace

TEST(CanConnect, TrueOnlyWhenTheLoginWorks) {
    REQUIRE_SERVER();
    EXPECT_TRUE(db::CanConnect(testsupport::login()));
    auto s = testsupport::login();
    s.Password = QStringLiteral("wrong");
    EXPECT_FALSE(db::CanConnect(s));
    EXPECT_FALSE(db::CanConnect(testsupport::login(QString(), testsupport::closedPort())));
    s = testsupport::login();
    s.Port = QStringLiteral("abc");
    EXPECT_FALSE(db::CanConnect(s));  // never "the default port" instead
}

TEST(CanConnect, PasswordWithSeparatorsAndBracesLogsIn) {
    REQUIRE_SERVER();
    ScratchDatabase scratch;
    const QString user = QStringLiteral("odd;user{");
    const QString password = QStringLiteral("p;w{x}=y}");
    scratch.exec(QStringLiteral("DROP USER IF EXISTS 'odd;user{'@'%'"));
    scratch.exec(QStringLiteral("CREATE USER 'odd;user{'@'%' IDENTIFIED BY 'p;w{x}=y}'"));
    scratch.exec(QStringLiteral("GRANT SELECT ON `%1`.* TO 'odd;user{'@'%'").arg(scratch.name()));
    auto s = scratch.login();
    s.User = user;
    s.Password = password;
    EXPECT_TRUE(db::CanConnect(s));
    s.Password = QStringLiteral("p;w{x}=y");
    EXPECT_FALSE(db::CanConnect(s));
    scratch.exec(QStringLiteral("DROP USER 'odd;user{'@'%'"));
}

TEST(TestConnection, SuccessShowsPlainMessageAndRestoresPointer) {
    REQUIRE_SERVER();
    TestRun t;
    t.run(testsupport::login());
    ASSERT_EQ(t.boxes.shown.size(), 1u);
    EXPECT_FALSE(t.boxes.shown[0].exclamation);
    EXPECT_EQ(t.boxes.shown[0].title, QStringLiteral("Stavrix"));
    EXPECT_EQ(t.boxes.shown[0].text, QStringLiteral("Connection successful."));
    EXPECT_EQ(t.pointers, (std::vector<Pointer>{Pointer::Busy, Pointer::Default}));
}

TEST(TestConnection, FailureShowsOnlyTheFixedMessage) {
    REQUIRE_SERVER();
    for (const auto& s : {testsupport::login(QStringLiteral("missing_db")),
                          testsupport::login(QString(), testsupport::closedPort())}) {
        TestRun t;
        t.run(s);
        ASSERT_EQ(t.boxes.shown.size(), 1u);
        EXPECT_FALSE(t.boxes.shown[0].exclamation);
        EXPECT_EQ(t.boxes.shown[0].title, QStringLiteral("Stavrix"));
        EXPECT_EQ(t.boxes.shown[0].text,
                  QStringLiteral("Could not connect. Please check with your administrator. Make sure you are "
                                 "allowed to connect to your database remotely and not just through web-based "
                                 "control panels."));
        EXPECT_EQ(t.pointers, (std::vector<Pointer>{Pointer::Busy, Pointer::Default}));
    }
}

TEST(ListTables, ServerOrderEachOnceAndConnectionClosed) {
    REQUIRE_SERVER();
    ScratchDatabase scratch;
    for (const char* t : {"zeta", "Alpha", "mid dle", "we`ird", "ÜBER"})
        scratch.exec(QStringLiteral("CREATE TABLE %1 (i INT)").arg(QStringLiteral("`") + QString::fromUtf8(t).replace("`", "``") + "`"));
    RecordingBoxes boxes;
    ListStub list;
    list.names << QStringLiteral("left over");
    for (int pass = 0; pass < 2; ++pass) {
        shell::Handler h(boxes, shell::handlerLocation(QStringLiteral("Form1"), QStringLiteral("PushButton3_Click")));
        db::Connection c;
        c.CursorLocation = db::adUseClient;
        c.Open(db::BuildConnectionString(scratch.login()));
        db::ListTables(h, c, list);
        EXPECT_FALSE(c.isOpen());
    }
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(list.names, serverOrder(scratch));
    EXPECT_EQ(list.names.size(), 5);
}

TEST(ListTables, EmptyDatabaseGivesEmptyListWithoutFailure) {
    REQUIRE_SERVER();
    ScratchDatabase scratch;
    RecordingBoxes boxes;
    shell::Handler h(boxes, QStringLiteral("x "));
    ListStub list;
    db::Connection c;
    c.Open(db::BuildConnectionString(scratch.login()));
    db::ListTables(h, c, list);
    EXPECT_TRUE(list.names.isEmpty());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST(ListTables, ClosedConnectionReportsEachStepOnce) {
    RecordingBoxes boxes;
    shell::Handler h(boxes, QStringLiteral("in Quenlo11/7/2013.Form1.PushButton3_Click "));
    ListStub list;
    list.names << QStringLiteral("kept");
    db::Connection c;  // never opened
    db::ListTables(h, c, list);
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("at line 110")));
    EXPECT_TRUE(boxes.shown[1].text.contains(QStringLiteral("at line 112")));
    EXPECT_TRUE(boxes.shown[2].text.contains(QStringLiteral("at line 122")));
    EXPECT_EQ(list.names, QStringList{QStringLiteral("kept")});
}
