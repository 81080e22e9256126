/*
 * Drives the whole wizard through its four windows against a scratch database, with fakes for
 * message boxes, the save dialog, the program end and the clipboard. A Rig builds one wizard whose
 * settings live in an ini file in a temporary folder. Helpers such as settle and settleJobs run
 * the event loop until the server work is done, because every job's outcome reaches the pages
 * through that loop. DuringWait and a stalling FaultProxy let a test act while a handler waits on
 * a server that never answers. The tests cover startup, the buttons of each page, preview and
 * export contents, cancel and close during an export, the copied command line and the table
 * listing job.
 */
#include "support/ServerStatements.h"
#include "support/TestTargets.h"
#include "db/Connection.h"
#include "db/ConnectionParams.h"
#include "db/RecordSet.h"
#include "export/ExportFixture.h"
#include "jobs/Job.h"
#include "jobs/JobSet.h"
#include "jobs/PageJobs.h"
#include "state/FaultSteps.h"
#include "cli/CopiedCommandLine.h"
#include "pages/Clipboard.h"
#include "pages/FieldPage.h"
#include "pages/LoginPage.h"
#include "pages/OutputPage.h"
#include "pages/SaveFileDialog.h"
#include "export/formats/FileTypes.h"
#include "pages/TablePage.h"
#include "pages/Wizard.h"
#include "report/ErrorReport.h"
#include "report/Handler.h"
#include "platform/Settings.h"
#include "support/FaultProxy.h"
#include "support/RecordingBoxes.h"
#include "pages/ProgramEnd.h"
#include "ui/Clock.h"
#include "ui/WindowPointer.h"

#include <QCheckBox>
#include <QLabel>
#include <QElapsedTimer>
#include <QLocale>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QDir>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

#include <QProcess>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

using testsupport::RecordingBoxes;
using testsupport::ScratchDatabase;

namespace {

// Replaces the real save dialog and records every call. The three ask methods call one another, so
// a call made through the typed entry point is recorded in types, folders and startNames alike.
struct FakeDialog : pages::SaveFileDialog {
    QString answer;
    QString filter;  // the line the user chose; empty: none said
    QStringList startNames;
    QString chosenFilter() const override { return filter; }
    // Inside this method the parameter named filter hides the member of the same name, so the
    // check below is made against the list passed in.
    QString askSaveFileName(QWidget*, const QString& title, const QString& filter, const QString& start) override {
        EXPECT_EQ(title, QStringLiteral("Choose output file"));
        // The page must always offer this exact list of types, in this order, with All Files last.
        EXPECT_EQ(filter, QStringLiteral(
                              "Text Files (*.txt);;CSV Files (*.csv);;Excel Workbooks (*.xlsx);;JSON Lines Files "
                              "(*.jsonl);;SQL Files (*.sql);;Parquet Files (*.parquet);;Compressed Text Files (*.txt.gz "
                              "*.txt.zst);;Compressed CSV Files (*.csv.gz *.csv.zst);;Compressed JSON Lines Files (*.jsonl.gz "
                              "*.jsonl.zst);;Compressed SQL Files (*.sql.gz *.sql.zst);;All Files (*)"));
        startNames << start;
        // An empty answer is how a cancel in the dialog is played.
        return answer;
    }
    QStringList folders;
    QString askSaveFileNameIn(QWidget* parent, const QString& folder, const QString& title, const QString& filter,
                              const QString& start) override {
        folders << folder;
        return askSaveFileName(parent, title, filter, start);
    }
    QStringList types;  // the line each opened on
    QString askSaveFileNameOfType(QWidget* parent, const QString& folder, const QString& title, const QString& filter,
                                  const QString& type, const QString& start) override {
        types << type;
        return askSaveFileNameIn(parent, folder, title, filter, start);
    }
};

// Texts of all items, from top to bottom.
QStringList texts(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// A null QString when nothing is selected, which the tests compare against QString().
QString selected(const QListWidget* list) {
    const auto items = list->selectedItems();
    return items.isEmpty() ? QString() : items.constFirst()->text();
}

void select(QListWidget* list, const QString& text) {
    // Matches the whole text with case, so a name is never picked by a prefix.
    const auto found = list->findItems(text, Qt::MatchExactly);
    // An ASSERT here only leaves this helper; the calling test goes on, with the failure recorded.
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    // Making the item current is what the pages read as the user's choice.
    list->setCurrentItem(found.constFirst());
}

void doubleClick(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    // Clicks in the middle of the item's rectangle, in viewport coordinates, so the hit lands on
    // that item.
    const QPoint at = list->visualItemRect(found.constFirst()).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);  // a double-click starts with a press
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Which of ">", ">>", "<", "<<" and "Next >" are enabled, as "11100".
std::string buttons(ui::Form3& f) {
    // The order of the buttons matches the order of the characters in the returned string.
    std::string s;
    for (QPushButton* b : {f.PushButton5, f.PushButton6, f.PushButton7, f.PushButton8, f.PushButton3})
        s += b->isEnabled() ? '1' : '0';
    return s;
}

// What the output page copied.
struct RecordingClipboard : pages::Clipboard {
    // Every copied text in order, so a test can check that exactly one copy was made.
    QStringList texts;
    void setText(const QString& text) override { texts << text; }
};

// A wizard with its settings and program folder in a temporary folder.
struct Rig {
    // The members are built in the order they are declared: the folder comes first because the
    // store's file lives in it, and the wizard comes last because it holds references to all the
    // others.
    QTemporaryDir dir;
    // An ini file makes every stored key visible through allKeys.
    QSettings store{dir.filePath(QStringLiteral("Stavrix.ini")), QSettings::IniFormat};
    platform::Settings settings{store};
    RecordingBoxes boxes;
    FakeDialog dialog;
    testsupport::RecordingEnd end;
    ui::TimerClock clock;
    RecordingClipboard clipboard;
    // The wizard's dependencies are bundled in one aggregate; the program folder it is given is
    // the temporary folder, which holds the default output file.
    pages::Wizard wizard{{boxes, dialog, end, store, dir.path(), clock, &clipboard, testTargets()}};

    // Writes the five login keys that the wizard reads when it starts.
    void storeLogin(const db::ConnectionParams& s) {
        settings.write(QLatin1String(platform::keys::Server), s.server);
        settings.write(QLatin1String(platform::keys::User), s.user);
        settings.write(QLatin1String(platform::keys::Password), s.password);
        settings.write(QLatin1String(platform::keys::Database), s.database);
        settings.write(QLatin1String(platform::keys::Port), s.port);
    }
    // The login must be stored before start, because start reads it and may begin testing the
    // connection at once.
    void startWith(const db::ConnectionParams& login) {
        storeLogin(login);
        wizard.start();
        settle();
    }
    // Lets the event loop run until no page waits on the server; the work
    // runs beside the window, and its outcome arrives through the loop.
    void settle() {
        QElapsedTimer waited;
        waited.start();
        // Waits for events for at most 20 ms at a time, so the loop neither spins nor sleeps past
        // the end of the work; the limit is one minute.
        while (wizard.busy() && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        EXPECT_FALSE(wizard.busy()) << "still waiting on the server after a minute";
        // One more pass handles what the finished work posted, such as showing the next page.
        QCoreApplication::processEvents();
    }
    // Clicks a button that starts server work and waits for its outcome.
    void press(QPushButton* button) {
        button->click();
        settle();
    }
    // From the table page on to the field page with the given table.
    ui::Form3& pickTable(const QString& table) {
        select(tables().List1, table);
        // Next on the table page opens the chosen table, which needs the server, so this waits
        // like press.
        press(tables().PushButton3);
        return fields();
    }
    // These accessors return the window of each page, which is what the tests click and inspect.
    ui::Form1& login() { return wizard.loginPage().window(); }
    ui::Form2& tables() { return wizard.tablePage().window(); }
    ui::Form3& fields() { return wizard.fieldPage().window(); }
    ui::Form4& output() { return wizard.outputPage().window(); }
    ~Rig() {
        // Hides every top-level window, so visibility checks in the next test see only windows
        // that test has shown.
        for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
    }
};

// people has two rows, the second with a NULL name and an empty city. orders has 250 rows made
// from the server's sequence table, more than the preview's 100-row limit.
void makeShop(ScratchDatabase& db) {
    db.exec(QStringLiteral("CREATE TABLE people (id INT, name VARCHAR(40), city VARCHAR(40))"));
    db.exec(QStringLiteral("INSERT INTO people VALUES (1, 'Ann', 'Oslo'), (2, NULL, '')"));
    db.exec(QStringLiteral("CREATE TABLE orders (id INT, name VARCHAR(10), total DECIMAL(6,2))"));
    // Row seq becomes (seq, "o<seq>", seq / 4), for example (9, "o9", 2.25).
    db.exec(QStringLiteral("INSERT INTO orders SELECT seq, CONCAT('o', seq), seq / 4 FROM seq_1_to_250"));
}

// Every field of the table chosen, on to the output page.
ui::Form4& outputFor(Rig& r, const QString& table) {
    // Moves every field to the chosen list with ">>", then goes on to the output page; none of
    // these steps waits on the server.
    ui::Form3& f = r.pickTable(table);
    f.PushButton6->click();  // ">>"
    f.PushButton3->click();
    return r.output();
}

// Lets the event loop run until no server work runs and its outcome has
// been handled.
void settleJobs(const jobs::JobSet& work) {
    // Works like Rig::settle but watches a JobSet, for tests that hold no wizard or that watch the
    // jobs directly.
    QElapsedTimer waited;
    waited.start();
    while (work.anyRunning() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_FALSE(work.anyRunning()) << "still waiting on the server after a minute";
    QCoreApplication::processEvents();
}

// Runs the probe from the event loop every few milliseconds while the
// action and the server work it starts run.
void probeWhile(const jobs::JobSet& work, const std::function<void()>& probe, const std::function<void()>& action) {
    // The probe only runs while the event loop runs, that is inside the action's own nested loops
    // and inside settleJobs below.
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, probe);
    timer.start();
    action();
    // The timer is destroyed when this returns, so the probe never runs after the work has ended.
    settleJobs(work);
}

// Which of the page's other controls are enabled, as "1111111": "< Back",
// "...", the two boxes and the three check boxes.
std::string otherControls(ui::Form4& o) {
    // Characters follow the order of the comment above; the Finish/Cancel button itself is left
    // out.
    std::string s;
    for (QWidget* w : std::initializer_list<QWidget*>{o.PushButton2, o.PushButton3, o.Text1, o.Text2, o.Check6,
                                                      o.Check7, o.Check8})
        s += w->isEnabled() ? '1' : '0';
    return s;
}

// Whether the server sleeps (SLEEP()) in an export's statement on the
// database.
bool serverSleepsInExport(const QString& database) {
    // Asks the server for an export statement in the database, one starting "SELECT `", whose
    // state is "User sleep"; a non-zero result counts as such a statement.
    return testsupport::runningStatement(database, QStringLiteral("SELECT `"), QStringLiteral("User sleep")) != 0;
}

// Presses Cancel (the button or Escape) once the server sleeps in the
// export's statement; how long the export ran on after it goes to the
// test's record.
void cancelWhenServerSleeps(const jobs::JobSet& work, ui::Form4& o, const QString& database,
                            bool escape) {
    // Stays invalid until the cancel is pressed, which is how the probe knows that it has already
    // acted.
    QElapsedTimer sincePress;
    probeWhile(work,
        [&] {
            // Waits for the server to sleep inside the export statement, so the cancel lands while
            // the query runs and not before it starts.
            if (sincePress.isValid() || !serverSleepsInExport(database)) return;
            // While the export runs the Finish button reads Cancel and every other control is off.
            EXPECT_EQ(o.PushButton4->text(), QStringLiteral("Cancel"));
            EXPECT_EQ(otherControls(o), "0000000");
            sincePress.start();
            if (escape)
                QTest::keyClick(&o, Qt::Key_Escape);
            else
                o.PushButton4->click();
        },
        [&] { o.PushButton4->click(); });
    // Still invalid here means the export completed before the server was ever seen sleeping.
    ASSERT_TRUE(sincePress.isValid()) << "the export ended before it could be cancelled";
    ::testing::Test::RecordProperty("ms_after_cancel", static_cast<int>(sincePress.elapsed()));
}

QStringList filesIn(const QString& folder) {
    // Hidden and system entries are counted too, so a leftover temporary file cannot escape the
    // check.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace

// With nothing stored, the login page shows the default server and port and stores only those two
// keys; no table page exists yet and no box appears.
TEST(Startup, FirstRunShowsDefaultsAndStoresThem) {
    Rig r;
    r.wizard.start();
    r.settle();
    EXPECT_TRUE(r.login().isVisible());
    EXPECT_EQ(r.login().Text1->text(), QStringLiteral("localhost"));
    EXPECT_EQ(r.login().Text5->text(), QStringLiteral("3306"));
    EXPECT_EQ(r.login().windowTitle(), QStringLiteral("Stavrix"));
    // Only the two defaults reach the store, under the program's group; the empty boxes write
    // nothing.
    EXPECT_EQ(r.store.allKeys(), (QStringList{"Stavrix/MyPort", "Stavrix/MyServer"}));
    EXPECT_FALSE(r.wizard.hasTablePage());
    EXPECT_TRUE(r.boxes.shown.empty());
}

// A stored login that is complete and connects skips the login page and lists the tables.
TEST(Startup, CompleteStoredLoginOpensOnTheTablePage) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    makeShop(db);
    Rig r;
    r.startWith(db.login());
    EXPECT_FALSE(r.login().isVisible());
    ASSERT_TRUE(r.wizard.hasTablePage());
    EXPECT_TRUE(r.tables().isVisible());
    // Names come in the server's order, each once.
    EXPECT_EQ(texts(r.tables().List1), (QStringList{"orders", "people"}));
    // The first table is selected, so Next works without a click.
    EXPECT_EQ(selected(r.tables().List1), QStringLiteral("orders"));
    EXPECT_TRUE(r.boxes.shown.empty());
}

// Neither an empty password nor a closed port shows any message at startup; the wizard simply
// stays on the login page.
TEST(Startup, IncompleteOrUnreachableLoginStaysOnLoginPageSilently) {
    REQUIRE_SERVER();
    auto noPassword = testsupport::login();
    noPassword.password.clear();
    // A login at a port where nothing listens, so the connection is refused at once.
    auto stopped = testsupport::login(QStringLiteral("mysql"), testsupport::closedPort());
    for (const auto& s : {noPassword, stopped}) {
        Rig r;
        r.startWith(s);
        EXPECT_TRUE(r.login().isVisible());
        EXPECT_FALSE(r.wizard.hasTablePage());
        EXPECT_TRUE(r.boxes.shown.empty());
        // The stored user still fills its box when the connection is not made.
        EXPECT_EQ(r.login().Text2->text(), s.user);
    }
}

// Each keystroke writes the setting and the wizard's login state at once, not only when a page is
// left.
TEST(LoginPage, BoxesWriteSettingsOnEveryChangeAndSelectAllOnFocus) {
    Rig r;
    r.wizard.start();
    r.settle();
    r.login().Text4->clear();
    // The window must be active for the key clicks to reach the box.
    r.login().activateWindow();
    r.login().Text4->setFocus();
    QTest::keyClicks(r.login().Text4, QStringLiteral("abc"));
    EXPECT_EQ(r.settings.read(QStringLiteral("MyDatabase"), QStringLiteral("-")), QStringLiteral("abc"));
    EXPECT_EQ(r.wizard.state().Login.database, QStringLiteral("abc"));
    QTest::keyClicks(r.login().Text3, QStringLiteral("s;e"));
    EXPECT_EQ(r.settings.read(QStringLiteral("MyPassword"), QStringLiteral("-")), QStringLiteral("s;e"));
    // The password box masks every character, so the three typed characters show as three masks.
    EXPECT_EQ(r.login().Text3->displayText(), QStringLiteral("***"));

    r.login().Text1->setFocus();
    // QTRY waits because select-all on focus may be applied by a later event.
    QTRY_COMPARE(r.login().Text1->selectedText(), QStringLiteral("localhost"));
    EXPECT_EQ(r.login().Text1->selectionStart(), 0);
}

// Help shows one plain box titled with the program's name; its text uses \r for line breaks.
TEST(LoginPage, HelpShowsItsTextInAPlainBox) {
    Rig r;
    r.wizard.start();
    r.settle();
    r.login().PushButton2->click();
    ASSERT_EQ(r.boxes.shown.size(), 1u);
    EXPECT_FALSE(r.boxes.shown[0].exclamation);
    EXPECT_EQ(r.boxes.shown[0].title, QStringLiteral("Stavrix"));
    EXPECT_TRUE(r.boxes.shown[0].text.startsWith(
        QStringLiteral("If you cannot establish connection to your database with this program, please go to: \r\r")));
    EXPECT_TRUE(r.boxes.shown[0].text.endsWith(
        QStringLiteral("the login you are using is correct.\r\r Finally, make sure your host allows a direct connection "
                       "to your MySQL database -- not a web based connection, for example.")));
}

// A wrong password makes Next silent; Test Connection shows the failure text, and the pointer
// returns to normal.
TEST(LoginPage, WrongPasswordNextIsSilentAndTestConnectionSaysSo) {
    REQUIRE_SERVER();
    Rig r;
    auto s = testsupport::login();
    s.password = QStringLiteral("wrong");
    r.startWith(s);
    r.press(r.login().PushButton3);
    EXPECT_TRUE(r.boxes.shown.empty());
    EXPECT_FALSE(r.wizard.hasTablePage());
    r.press(r.login().PushButton5);
    ASSERT_EQ(r.boxes.shown.size(), 1u);
    EXPECT_TRUE(r.boxes.shown[0].text.startsWith(QStringLiteral("Could not connect.")));
    EXPECT_EQ(r.login().pointer().pointer(), ui::Pointer::Default);
}

// Next with an empty table list asks for a table and opens no field page.
TEST(TablePage, EmptyDatabaseAsksForATable) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    Rig r;
    r.startWith(db.login());
    ASSERT_TRUE(r.tables().isVisible());
    EXPECT_EQ(r.tables().List1->count(), 0);
    r.press(r.tables().PushButton3);
    ASSERT_EQ(r.boxes.shown.size(), 1u);
    EXPECT_EQ(r.boxes.shown[0].text, QStringLiteral("Please select a table"));
    EXPECT_FALSE(r.wizard.hasFieldPage());
    EXPECT_EQ(r.tables().pointer().pointer(), ui::Pointer::Default);
}

// ">" and ">>" are on while fields are available, and "<", "<<" and Next are on while any are
// chosen; the digits follow the buttons helper.
TEST(FieldPage, MovesFollowTheButtonRules) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    makeShop(db);
    Rig r;
    r.startWith(db.login());
    ui::Form3& f = r.pickTable(QStringLiteral("people"));
    ASSERT_TRUE(f.isVisible());
    EXPECT_FALSE(r.tables().isVisible());
    EXPECT_EQ(texts(f.List1), (QStringList{"id", "name", "city"}));
    EXPECT_EQ(selected(f.List1), QStringLiteral("id"));
    // Before any move: ">" and ">>" on, the rest off, and the preview grid has the focus.
    EXPECT_EQ(buttons(f), "11000");
    EXPECT_EQ(QApplication::focusWidget(), f.DataGrid1);
    EXPECT_EQ(r.wizard.state().TableName, QStringLiteral("people"));

    f.PushButton5->click();  // ">"
    EXPECT_EQ(texts(f.List1), (QStringList{"name", "city"}));
    // After a move no available field is selected, so a second ">" needs a selection first.
    EXPECT_EQ(selected(f.List1), QString());
    EXPECT_EQ(texts(f.List2), QStringList{"id"});
    EXPECT_EQ(buttons(f), "11111");
    f.PushButton5->click();  // nothing selected now
    ASSERT_EQ(r.boxes.shown.size(), 1u);
    EXPECT_EQ(r.boxes.shown[0].text, QStringLiteral("Please select a field first."));

    f.PushButton6->click();  // ">>"
    EXPECT_EQ(texts(f.List2), (QStringList{"id", "name", "city"}));
    // With every field chosen only "<", "<<" and Next stay on.
    EXPECT_EQ(buttons(f), "00111");
    select(f.List2, QStringLiteral("id"));
    f.PushButton7->click();  // "<": to the end of the available list
    EXPECT_EQ(texts(f.List1), QStringList{"id"});
    // A double-click on a chosen field sends it back to the end of the available list, as "<"
    // does.
    doubleClick(f.List2, QStringLiteral("city"));
    EXPECT_EQ(texts(f.List1), (QStringList{"id", "city"}));
    EXPECT_EQ(texts(f.List2), QStringList{"name"});
    f.PushButton8->click();  // "<<"
    // "<<" appends the chosen fields in their chosen order.
    EXPECT_EQ(texts(f.List1), (QStringList{"id", "city", "name"}));
    EXPECT_EQ(buttons(f), "11000");
    doubleClick(f.List1, QStringLiteral("city"));
    EXPECT_EQ(texts(f.List2), QStringList{"city"});
    // Still the one box from the empty ">" earlier; none of the later moves showed anything.
    EXPECT_EQ(r.boxes.shown.size(), 1u);
}

// Runs from the table to a written file, then checks that a second press, in Exit mode, ends the
// program without writing again.
TEST(Wizard, WholeRoadWritesTheFileAndExitEndsTheProgram) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    makeShop(db);
    Rig r;
    r.startWith(db.login());
    ui::Form3& f = r.pickTable(QStringLiteral("people"));
    EXPECT_EQ(f.DataGrid1->model()->rowCount(), 2);
    select(f.List1, QStringLiteral("name"));
    f.PushButton5->click();
    select(f.List1, QStringLiteral("id"));
    f.PushButton5->click();
    f.PushButton3->click();
    // The column list keeps the chosen order and quotes each name with grave accents.
    EXPECT_EQ(r.wizard.state().ColumnList(), QStringLiteral("`name`, `id`"));
    ui::Form4& o = r.output();
    ASSERT_TRUE(o.isVisible());
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(o.Text2->text(), QStringLiteral(","));
    EXPECT_TRUE(o.Check6->isChecked());
    // The default output is output.txt in the program folder, with a comma separator and the
    // header line on.
    EXPECT_TRUE(o.Text1->text().endsWith(QStringLiteral("/output.txt")));

    // Browse: the chosen name as returned; a cancel keeps the box.
    const QString path = r.dir.filePath(QStringLiteral("people"));
    r.dialog.answer = path;
    o.PushButton3->click();
    EXPECT_EQ(o.Text1->text(), path);
    r.dialog.answer.clear();
    o.PushButton3->click();
    EXPECT_EQ(o.Text1->text(), path);
    // The dialog starts on the name last chosen in it: none the first time, then path.
    EXPECT_EQ(r.dialog.startNames, (QStringList{QString(), path}));

    o.Text2->setText(QStringLiteral(";"));
    r.press(o.PushButton4);
    // The header line comes first; lines end in CR LF and a NULL is written as nothing, so ";2" is
    // the row with no name.
    EXPECT_EQ(testsupport::readAll(path), QByteArray("name;id\r\nAnn;1\r\n;2\r\n"));
    EXPECT_EQ(o.PushButton4->text(), QStringLiteral("Exit"));
    EXPECT_EQ(o.pointer().pointer(), ui::Pointer::Default);
    EXPECT_TRUE(r.boxes.shown.empty());
    // A finished export does not end the program by itself.
    EXPECT_EQ(r.end.ended, 0);

    // Back and forth keeps everything, the button stays in Exit mode.
    o.PushButton2->click();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(texts(f.List2), (QStringList{"name", "id"}));
    EXPECT_EQ(texts(f.List1), QStringList{"city"});
    // Returning to the field page selects the first available field again.
    EXPECT_EQ(selected(f.List1), QStringLiteral("city"));
    EXPECT_EQ(f.DataGrid1->model()->rowCount(), 2);
    f.PushButton3->click();
    EXPECT_EQ(o.Text1->text(), path);
    EXPECT_EQ(o.Text2->text(), QStringLiteral(";"));
    // This content lets the test show that the Exit press wrote nothing.
    testsupport::writeFile(path, "untouched");
    o.PushButton4->click();
    EXPECT_EQ(r.end.ended, 1);
    EXPECT_EQ(testsupport::readAll(path), QByteArray("untouched"));
}

// Going back and choosing another table keeps the chosen field names that the new table also has;
// the preview then shows that table's first 100 rows.
TEST(Wizard, SwitchingTablesKeepsChosenFieldsAndPreviewShows100Rows) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    makeShop(db);
    Rig r;
    r.startWith(db.login());
    select(r.tables().List1, QStringLiteral("people"));
    r.press(r.tables().PushButton3);
    select(r.fields().List1, QStringLiteral("name"));
    r.fields().PushButton5->click();
    r.fields().PushButton2->click();  // "< Back"
    EXPECT_TRUE(r.tables().isVisible());
    EXPECT_EQ(selected(r.tables().List1), QStringLiteral("people"));

    select(r.tables().List1, QStringLiteral("orders"));
    r.press(r.tables().PushButton3);
    ui::Form3& f = r.fields();
    // "name" exists in orders too, so it stays chosen and is not offered again.
    EXPECT_EQ(texts(f.List2), QStringList{"name"});
    EXPECT_EQ(texts(f.List1), (QStringList{"id", "total"}));
    // orders has 250 rows; the preview stops at 100.
    EXPECT_EQ(f.DataGrid1->model()->rowCount(), 100);
    EXPECT_EQ(f.DataGrid1->model()->columnCount(), 3);
    EXPECT_EQ(f.DataGrid1->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("total"));

    // Back to the login page and forward again lists each table once.
    r.fields().PushButton2->click();
    r.tables().PushButton2->click();
    EXPECT_TRUE(r.login().isVisible());
    r.press(r.login().PushButton3);
    EXPECT_EQ(texts(r.tables().List1), (QStringList{"orders", "people"}));
}

// Names holding a grave accent appear unquoted in the lists and are quoted correctly for the
// preview and the export.
TEST(Wizard, GraveAccentNamesPreviewAndExport) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    db.exec(QStringLiteral("CREATE TABLE `we``ird` (`c``ol` INT)"));
    db.exec(QStringLiteral("INSERT INTO `we``ird` VALUES (7), (NULL)"));
    Rig r;
    r.startWith(db.login());
    // Next without a click takes the only table, which is selected first.
    r.press(r.tables().PushButton3);
    ui::Form3& f = r.fields();
    EXPECT_EQ(texts(f.List1), QStringList{"c`ol"});
    EXPECT_EQ(f.DataGrid1->model()->rowCount(), 2);
    // The preview shows a NULL as the text NULL, while the export writes nothing for it.
    EXPECT_EQ(f.DataGrid1->model()->index(1, 0).data().toString(), QStringLiteral("NULL"));
    f.PushButton6->click();
    f.PushButton3->click();
    const QString path = r.dir.filePath(QStringLiteral("weird.txt"));
    r.output().Text1->setText(path);
    r.press(r.output().PushButton4);
    EXPECT_TRUE(r.boxes.shown.empty());
    // The header shows the name as stored; the NULL row is an empty line.
    EXPECT_EQ(testsupport::readAll(path), QByteArray("c`ol\r\n7\r\n\r\n"));
}

// Closing any window ends the program through the recording end, counted once per close.
TEST(Wizard, ClosingAnyPageEndsTheProgram) {
    Rig r;
    r.wizard.start();
    r.settle();
    r.login().close();
    EXPECT_EQ(r.end.ended, 1);
    // The table page is shown directly, without a login, only to close it.
    r.tables().show();
    r.tables().close();
    EXPECT_EQ(r.end.ended, 2);
}

namespace {

// Acts once from inside a handler's wait, as soon as the condition holds:
// the handler's nested event loop runs the timer.
class DuringWait {
public:
    // Checks the condition every 5 ms. A handler that waits on the server runs a nested event
    // loop, so the check runs inside that wait. The action happens once and the timer stops.
    DuringWait(std::function<bool()> ready, std::function<void()> act) {
        // The lambda captures this, so a DuringWait must stay where it was built until the wait it
        // watches is over.
        QObject::connect(&timer_, &QTimer::timeout, [this, ready = std::move(ready), act = std::move(act)] {
            // A tick already queued when the action ran is ignored through ran.
            if (ran || !ready()) return;
            ran = true;
            timer_.stop();
            act();
        });
        timer_.start(5);
    }
    bool ran = false;

private:
    QTimer timer_;
};

// Counts every enabled push button in the window, whichever it is.
int enabledButtons(QWidget& page) {
    int n = 0;
    for (QPushButton* b : page.findChildren<QPushButton*>()) n += b->isEnabled() ? 1 : 0;
    return n;
}

// A login whose server accepts the connection and never answers.
db::ConnectionParams silentLogin(const testsupport::FaultProxy& proxy) {
    // Every field is filled so the wizard treats the login as complete and tries it; only the
    // proxy's port matters.
    db::ConnectionParams s;
    s.server = QStringLiteral("127.0.0.1");
    s.port = QString::number(proxy.port());
    s.user = QStringLiteral("u");
    s.password = QStringLiteral("p");
    s.database = QStringLiteral("d");
    return s;
}

void typeLogin(ui::Form1& page, const db::ConnectionParams& s) {
    // setText fires each box's change handler, so the login reaches the settings and the state as
    // if typed.
    page.Text1->setText(s.server);
    page.Text5->setText(s.port);
    page.Text2->setText(s.user);
    page.Text3->setText(s.password);
    page.Text4->setText(s.database);
}

void pressEnter(QWidget* on) {
    // The key goes to the focused control, so which button Enter presses depends on where the
    // focus is.
    on->setFocus();
    QTest::keyClick(on, Qt::Key_Return);
}

}  // namespace

// While the stored login is tested at startup, the login page is shown with a busy pointer and
// every button off; a Help click in that time does nothing.
TEST(Startup, LoginPageShowsBusyWhileTheStoredLoginIsTested) {
    // The proxy accepts connections and forwards nothing, so the login's test waits until the
    // proxy goes.
    auto proxy = std::make_unique<testsupport::FaultProxy>(testsupport::closedPort(),
                                                           testsupport::FaultProxy::Fault::Stall, 0);
    Rig r;
    r.storeLogin(silentLogin(*proxy));
    bool shown = false;
    ui::Pointer during = ui::Pointer::Default;
    int enabledDuring = -1;
    // The proxy holding a connection means the test has reached the server and waits.
    DuringWait wait([&] { return proxy->connections() > 0; },
                    [&] {
                        shown = r.login().isVisible();
                        during = r.login().pointer().pointer();
                        enabledDuring = enabledButtons(r.login());
                        QTest::mouseClick(r.login().PushButton2, Qt::LeftButton);  // "Help": nothing now
                        // Destroying the proxy drops its connection, so the wait ends in a failure
                        // at once.
                        proxy.reset();  // the test fails at once
                    });
    r.wizard.start();
    r.settle();
    ASSERT_TRUE(wait.ran);
    EXPECT_TRUE(shown);
    EXPECT_EQ(during, ui::Pointer::Busy);
    EXPECT_EQ(enabledDuring, 0);
    EXPECT_TRUE(r.login().isVisible());
    EXPECT_EQ(r.login().pointer().pointer(), ui::Pointer::Default);
    // The three buttons come back on once the failed test has been handled, and still no box
    // appears.
    EXPECT_EQ(enabledButtons(r.login()), 3);
    EXPECT_FALSE(r.wizard.hasTablePage());
    EXPECT_TRUE(r.boxes.shown.empty());
}

// The same check runs for both Next and Test Connection, each with its own proxy, in one wizard.
TEST(LoginPage, ButtonsAreOffWhileNextOrTestConnectionWaitsForTheServer) {
    Rig r;
    r.wizard.start();
    r.settle();
    for (QPushButton* pressed : {r.login().PushButton3, r.login().PushButton5}) {
        const std::string what = pressed->text().toStdString();
        auto proxy = std::make_unique<testsupport::FaultProxy>(testsupport::closedPort(),
                                                               testsupport::FaultProxy::Fault::Stall, 0);
        typeLogin(r.login(), silentLogin(*proxy));
        // Boxes from the previous pass are cleared so each pass counts only its own.
        r.boxes.shown.clear();
        int enabledDuring = -1;
        DuringWait wait([&] { return proxy->connections() > 0; },
                        [&] {
                            enabledDuring = enabledButtons(r.login());
                            QTest::mouseClick(r.login().PushButton2, Qt::LeftButton);  // "Help"
                            // Clicking Next and Test Connection again during the wait must start
                            // nothing.
                            QTest::mouseClick(r.login().PushButton3, Qt::LeftButton);
                            QTest::mouseClick(r.login().PushButton5, Qt::LeftButton);
                            proxy.reset();
                        });
        r.press(pressed);
        ASSERT_TRUE(wait.ran) << what;
        EXPECT_EQ(enabledDuring, 0) << what;
        EXPECT_EQ(enabledButtons(r.login()), 3) << what;
        EXPECT_TRUE(r.login().isVisible()) << what;
        EXPECT_FALSE(r.wizard.hasTablePage()) << what;
        // Only the test's own answer: the clicks made while it waited did nothing.
        ASSERT_EQ(r.boxes.shown.size(), pressed == r.login().PushButton5 ? 1u : 0u) << what;
        if (!r.boxes.shown.empty()) {
            EXPECT_TRUE(r.boxes.shown[0].text.startsWith(QStringLiteral("Could not connect.")));
        }
    }
}

// Calling the click handlers directly, while a job waits, still leaves one job running.
TEST(Pages, AHandlerRunAgainWhileItsPageWaitsStartsNoSecondJob) {
    auto proxy = std::make_unique<testsupport::FaultProxy>(testsupport::closedPort(),
                                                           testsupport::FaultProxy::Fault::Stall, 0);
    Rig r;
    r.wizard.start();
    r.settle();
    typeLogin(r.login(), silentLogin(*proxy));
    r.login().PushButton3->click();  // waits on a server that never answers
    // One job: the login test waiting on the silent proxy.
    ASSERT_EQ(r.wizard.jobs().runningCount(), 1);
    // However a handler is reached again (a key, a stray event), the page
    // runs one job at a time.
    r.wizard.loginPage().PushButton3_Click();
    r.wizard.loginPage().PushButton5_Click();
    EXPECT_EQ(r.wizard.jobs().runningCount(), 1);
    EXPECT_TRUE(r.wizard.busy());
    proxy.reset();  // the wait fails at once
    r.settle();
    EXPECT_EQ(r.wizard.jobs().runningCount(), 0);
    EXPECT_TRUE(r.boxes.shown.empty());
    EXPECT_TRUE(r.login().isVisible());
}

// The slow view sleeps one second for its one row, so the field page is shown while its preview
// still runs, and Back or Next on either page does nothing in that time.
TEST(Wizard, BackDuringASlowPreviewOrExportDoesNothing) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    makeShop(db);
    db.exec(QStringLiteral("CREATE VIEW slow AS SELECT id, SLEEP(1) AS pause FROM people WHERE id = 1"));
    Rig r;
    r.startWith(db.login());
    int tablesDuring = -1;
    int fieldsDuring = -1;
    // The field page becomes visible before the preview has ended, which is when the clicks below
    // are made.
    DuringWait wait([&] { return r.wizard.hasFieldPage() && r.fields().isVisible(); },
                    [&] {
                        tablesDuring = enabledButtons(r.tables());
                        fieldsDuring = enabledButtons(r.fields());
                        QTest::mouseClick(r.tables().PushButton2, Qt::LeftButton);  // "< Back"
                        QTest::mouseClick(r.fields().PushButton2, Qt::LeftButton);
                        QTest::mouseClick(r.fields().PushButton3, Qt::LeftButton);
                    });
    ui::Form3& f = r.pickTable(QStringLiteral("slow"));
    ASSERT_TRUE(wait.ran);
    EXPECT_EQ(tablesDuring, 0);
    EXPECT_EQ(fieldsDuring, 0);
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(r.tables().isVisible());
    EXPECT_FALSE(r.login().isVisible());
    EXPECT_FALSE(r.wizard.outputPage().window().isVisible());
    // The preview still finished, with the view's one row and both of its columns.
    EXPECT_EQ(f.DataGrid1->model()->rowCount(), 1);
    EXPECT_EQ(texts(f.List1), (QStringList{"id", "pause"}));
    EXPECT_EQ(buttons(f), "11000");
    // Once the preview ends, the table page's two buttons are back on.
    EXPECT_EQ(enabledButtons(r.tables()), 2);

    // "< Back" on the output page while the export waits.
    select(f.List1, QStringLiteral("id"));
    f.PushButton5->click();
    f.PushButton3->click();
    ui::Form4& o = r.output();
    const QString path = r.dir.filePath(QStringLiteral("slow.txt"));
    o.Text1->setText(path);
    // The busy pointer marks the running export; Back is clicked then and must be ignored.
    DuringWait exporting([&] { return o.pointer().pointer() == ui::Pointer::Busy; },
                         [&] { QTest::mouseClick(o.PushButton2, Qt::LeftButton); });
    r.press(o.PushButton4);
    ASSERT_TRUE(exporting.ran);
    EXPECT_TRUE(o.isVisible());
    EXPECT_FALSE(f.isVisible());
    // Only id was chosen, and the export completed despite the Back click.
    EXPECT_EQ(testsupport::readAll(path), QByteArray("id\r\n1\r\n"));
    EXPECT_TRUE(r.boxes.shown.empty());
}

// Text values are cut to 300 characters followed by an ellipsis; binary values show 0x and the hex
// of at most 32 bytes followed by "..."; a NULL shows as NULL.
TEST(Preview, KeepsTheFirstCharactersOfLargeValuesAndExactNamesAndRows) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    db.exec(QStringLiteral("CREATE TABLE big (id INT, `long body` LONGTEXT, bin LONGBLOB)"));
    // 5 MB of text, 300 characters exactly, 301 three-byte characters, a
    // pair of surrogates across the cut, Null and 40 bytes.
    db.exec(QStringLiteral("INSERT INTO big VALUES (1, REPEAT('ab', 2621440), NULL), (2, REPEAT('x', 300), ''), "
                           "(3, REPEAT(_utf8mb4 x'E282AC', 301), REPEAT(x'00FF', 20)), "
                           "(4, CONCAT(REPEAT('y', 299), _utf8mb4 x'F09F9880', 'z'), x'01')"));
    // 150 short rows make 154 in all, past the preview's 100.
    db.exec(QStringLiteral("INSERT INTO big SELECT seq + 4, 'r', NULL FROM seq_1_to_150"));
    Rig r;
    r.startWith(db.login());
    ui::Form3& f = r.pickTable(QStringLiteral("big"));
    const QAbstractItemModel& m = *f.DataGrid1->model();
    EXPECT_EQ(m.rowCount(), 100);
    ASSERT_EQ(m.columnCount(), 3);
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("long body"));
    EXPECT_EQ(texts(f.List1), (QStringList{"id", "long body", "bin"}));
    const QString ellipsis(QChar(0x2026));
    // 5 MB of "ab" shows as 150 pairs, 300 characters, then the ellipsis.
    EXPECT_EQ(m.index(0, 1).data().toString(), QStringLiteral("ab").repeated(150) + ellipsis);
    // Exactly 300 characters are kept whole, with no ellipsis.
    EXPECT_EQ(m.index(1, 1).data().toString(), QStringLiteral("x").repeated(300));
    // 301 three-byte characters keep 300, so the cut counts characters, not bytes.
    EXPECT_EQ(m.index(2, 1).data().toString(), QString(QChar(0x20AC)).repeated(300) + ellipsis);
    // The 300th unit would fall inside the surrogate pair, so the whole pair is dropped and 299
    // characters remain.
    EXPECT_EQ(m.index(3, 1).data().toString(), QStringLiteral("y").repeated(299) + ellipsis);
    EXPECT_EQ(m.index(0, 2).data().toString(), QStringLiteral("NULL"));
    // An empty binary value shows only the prefix.
    EXPECT_EQ(m.index(1, 2).data().toString(), QStringLiteral("0x"));
    // 40 bytes show the first 32, that is 16 repeats of the pair, followed by "...".
    EXPECT_EQ(m.index(2, 2).data().toString(), QStringLiteral("0x") + QStringLiteral("00FF").repeated(16) + QStringLiteral("..."));
    EXPECT_EQ(m.index(3, 2).data().toString(), QStringLiteral("0x01"));
    // Row 99 is one of the short rows, which shows that the rows keep their order.
    EXPECT_EQ(m.index(99, 1).data().toString(), QStringLiteral("r"));
    EXPECT_TRUE(r.boxes.shown.empty());
}

// Enter presses the forward button of the page unless the focus sits on another push button; a
// double-click on a table opens it.
TEST(Keyboard, EnterPressesTheForwardButtonAndDoubleClickPicksATable) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    makeShop(db);
    Rig r;
    r.wizard.start();
    r.settle();
    typeLogin(r.login(), db.login());
    // Key events reach only an active window, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&r.login()));
    pressEnter(r.login().Text4);  // in a text box: "Next >"
    r.settle();
    ASSERT_TRUE(r.wizard.hasTablePage());
    EXPECT_TRUE(r.tables().isVisible());
    EXPECT_FALSE(r.login().isVisible());

    // On a focused push button Enter presses that button.
    r.tables().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&r.tables()));
    pressEnter(r.tables().PushButton2);
    EXPECT_TRUE(r.login().isVisible());
    EXPECT_FALSE(r.tables().isVisible());
    r.press(r.login().PushButton3);

    doubleClick(r.tables().List1, QStringLiteral("people"));
    r.settle();
    ui::Form3& f = r.fields();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(r.wizard.state().TableName, QStringLiteral("people"));
    EXPECT_EQ(texts(f.List1), (QStringList{"id", "name", "city"}));

    // "Next >" is off with nothing chosen: Enter does nothing.
    f.activateWindow();
    // Next is off while nothing is chosen, so Enter must not move on.
    pressEnter(f.List1);
    EXPECT_FALSE(r.wizard.outputPage().window().isVisible());
    select(f.List1, QStringLiteral("name"));
    f.PushButton5->click();
    // Enter from the preview grid reaches Next.
    pressEnter(f.DataGrid1);
    ui::Form4& o = r.output();
    EXPECT_TRUE(o.isVisible());
    EXPECT_EQ(r.wizard.state().ColumnList(), QStringLiteral("`name`"));

    const QString path = r.dir.filePath(QStringLiteral("people.txt"));
    o.Text1->setText(path);
    o.activateWindow();
    // Enter on a check box presses Finish, which starts the export.
    pressEnter(o.Check6);  // "Finish"
    r.settle();
    EXPECT_EQ(testsupport::readAll(path), QByteArray("name\r\nAnn\r\n\r\n"));
    EXPECT_EQ(o.PushButton4->text(), QStringLiteral("Exit"));
    EXPECT_TRUE(r.boxes.shown.empty());
}

// Browse passes the folder of the typed name only when that folder exists; a missing folder or an
// empty box passes no folder.
TEST(OutputPage, BrowseOpensInTheFolderOfTheBox) {
    Rig r;
    ui::Form4& o = r.output();
    ASSERT_TRUE(QDir(r.dir.path()).mkpath(QStringLiteral("sub")));
    const QString sub = QDir(r.dir.filePath(QStringLiteral("sub"))).absolutePath();
    for (const QString& typed : {sub + QStringLiteral("/out.txt"), r.dir.filePath(QStringLiteral("none/out.txt")), QString()}) {
        o.Text1->setText(typed);
        o.PushButton3->click();
    }
    EXPECT_EQ(r.dialog.folders, (QStringList{sub, QString(), QString()}));
    // No name was ever chosen in the dialog, so none is offered as the start.
    EXPECT_EQ(r.dialog.startNames, (QStringList{QString(), QString(), QString()}));
}

// The real dialog opens in the given folder, or in the last name's folder when none is given, and
// keeps the last name's file part.
TEST(OutputPage, SaveDialogStartsInTheFolderWithTheLastName) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("b")));
    const QString a = QDir(dir.filePath(QStringLiteral("a"))).absolutePath();
    const QString b = QDir(dir.filePath(QStringLiteral("b"))).absolutePath();
    struct Case {
        QString folder, startName, directory, selected;
    };
    // Folder a with the last name in b opens in a on a/last.csv; no folder opens in b; no last
    // name selects nothing.
    for (const Case& c : {Case{a, b + QStringLiteral("/last.csv"), a, a + QStringLiteral("/last.csv")},
                          Case{QString(), b + QStringLiteral("/last.csv"), b, b + QStringLiteral("/last.csv")},
                          Case{a, QString(), a, QString()}}) {
        QString directory, selected;
        // The real dialog is modal and runs its own event loop, so its state is read from inside
        // that loop and it is then rejected.
        DuringWait wait([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
                        [&] {
                            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                            directory = d->directory().absolutePath();
                            const QStringList files = d->selectedFiles();
                            // A selection that is a folder, or none at all, counts as no file
                            // chosen.
                            selected = files.isEmpty() || QFileInfo(files.constFirst()).isDir() ? QString() : files.constFirst();
                            d->reject();
                        });
        pages::QtSaveFileDialog dialog;
        // A rejected dialog returns an empty name.
        EXPECT_EQ(dialog.askSaveFileNameIn(nullptr, c.folder, QStringLiteral("Choose output file"),
                                           QStringLiteral("All Files (*)"), c.startName),
                  QString());
        ASSERT_TRUE(wait.ran);
        EXPECT_EQ(directory, c.directory);
        EXPECT_EQ(selected, c.selected);
    }
}

// The dialog opens on the type the box's name has, so the list shows the
// files of that type; Qt's dialog shows that line chosen.
TEST(OutputPage, SaveDialogOpensOnTheTypeOfTheName) {
    Rig r;
    ui::Form4& o = r.output();
    // Endings are matched without case, so OUT.CSV.GZ finds the compressed CSV line; an unknown
    // ending passes no line.
    const std::vector<std::pair<const char*, const char*>> names{
        {"out.csv", "CSV Files (*.csv)"},
        {"OUT.CSV.GZ", "Compressed CSV Files (*.csv.gz *.csv.zst)"},
        {"out.xlsx", "Excel Workbooks (*.xlsx)"},
        {"out.dat", ""}};
    QStringList lines;
    for (const auto& [name, line] : names) {
        o.Text1->setText(r.dir.filePath(QLatin1String(name)));
        o.PushButton3->click();
        lines << QLatin1String(line);
    }
    EXPECT_EQ(r.dialog.types, lines);
    QString shown;
    DuringWait wait([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
                    [&] {
                        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                        shown = d->selectedNameFilter();
                        d->reject();
                    });
    pages::QtSaveFileDialog dialog;
    // The real dialog must show the requested type as the chosen filter.
    EXPECT_EQ(dialog.askSaveFileNameOfType(nullptr, r.dir.path(), QStringLiteral("Choose output file"),
                                           exporter::dialogFilters(), QStringLiteral("CSV Files (*.csv)"), QString()),
              QString());
    ASSERT_TRUE(wait.ran);
    EXPECT_EQ(shown, QStringLiteral("CSV Files (*.csv)"));
}

// With quoting on, values that hold the separator, a quote or nothing are quoted and inner quotes
// are doubled; with the mark on, the file starts with the three byte order mark bytes.
TEST(OutputPage, FormatBoxesQuoteValuesThatNeedItAndWriteTheMark) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    db.exec(QStringLiteral("CREATE TABLE names (id INT, name VARCHAR(40))"));
    db.exec(QStringLiteral("INSERT INTO names VALUES (1, 'Smith, John'), (2, NULL), (3, ''), (4, 'say \"hi\"')"));
    Rig r;
    r.startWith(db.login());
    ui::Form4& o = outputFor(r, QStringLiteral("names"));
    // Both are off by default.
    EXPECT_FALSE(o.Check7->isChecked());
    EXPECT_FALSE(o.Check8->isChecked());
    const QString path = r.dir.filePath(QStringLiteral("names.csv"));
    o.Text1->setText(path);
    o.Check7->setChecked(true);
    o.Check8->setChecked(true);
    r.press(o.PushButton4);
    EXPECT_TRUE(r.boxes.shown.empty());
    EXPECT_EQ(testsupport::readAll(path),
              QByteArray("\xEF\xBB\xBFid,name\r\n1,\"Smith, John\"\r\n2,\r\n3,\"\"\r\n4,\"say \"\"hi\"\"\"\r\n"));
    EXPECT_EQ(o.PushButton4->text(), QStringLiteral("Exit"));
}

// While the export runs, Back, Browse, both boxes and the three check boxes are all off; they come
// back on when it ends.
TEST(OutputPage, OtherControlsAreDisabledWhileTheExportRuns) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    makeShop(db);
    // Each row keeps the server busy for a moment.
    db.exec(QStringLiteral("CREATE VIEW slow AS SELECT id, name, SLEEP(0.2) AS pause FROM people"));
    Rig r;
    r.startWith(db.login());
    ui::Form4& o = outputFor(r, QStringLiteral("slow"));
    o.Text1->setText(r.dir.filePath(QStringLiteral("slow.txt")));
    ASSERT_EQ(otherControls(o), "1111111");

    std::vector<std::string> seen;
    probeWhile(r.wizard.jobs(),
        [&] {
            // Only samples taken with the busy pointer count, which is while the export runs.
            if (o.pointer().pointer() == ui::Pointer::Busy) seen.push_back(otherControls(o));
        },
        [&] { o.PushButton4->click(); });
    ASSERT_FALSE(seen.empty());
    for (const std::string& state : seen) EXPECT_EQ(state, "0000000");
    EXPECT_EQ(otherControls(o), "1111111");
    EXPECT_TRUE(r.boxes.shown.empty());
    // SLEEP returns 0, so the pause column holds 0 in each row.
    EXPECT_EQ(testsupport::readAll(o.Text1->text()), QByteArray("id,name,pause\r\n1,Ann,0\r\n2,,0\r\n"));
}

// Typing or choosing a name sets the file type from its ending, and with it which controls apply.
TEST(OutputPage, TheNamesEndPicksTheFileTypeAndTheControlsThatApply) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    makeShop(db);
    Rig r;
    r.startWith(db.login());
    ui::Form4& o = outputFor(r, QStringLiteral("people"));
    EXPECT_EQ(o.Text1->text().section(QLatin1Char('/'), -1), QStringLiteral("output.txt"));
    ASSERT_EQ(otherControls(o), "1111111");
    // Separator and format frame for delimited text, the header line for
    // text and workbooks; the dialog's choice counts as typing.
    const std::vector<std::pair<const char*, const char*>> names{
        {"people.jsonl", "1110000"}, {"people.XLSX", "1110100"}, {"people.sql.gz", "1110000"},
        {"people.csv.zst", "1111111"}, {"people.jsonl.zst", "1110000"}, {"people", "1111111"}};
    for (const auto& [name, controls] : names) {
        o.Text1->setText(r.dir.filePath(QString::fromUtf8(name)));
        EXPECT_EQ(otherControls(o), controls) << name;
    }
    r.dialog.answer = r.dir.filePath(QStringLiteral("chosen.sql"));
    o.PushButton3->click();
    // A name chosen in the dialog switches the controls just as typing it would.
    EXPECT_EQ(otherControls(o), "1110000");
    // A name typed without an ending takes the ending of the type chosen in
    // the dialog, which is then the one written; under a text line, or with
    // an ending of its own, it stays as typed.
    const std::vector<std::tuple<const char*, const char*, const char*>> chosen{
        {"orders", "Excel Workbooks (*.xlsx)", "orders.xlsx"},
        {"orders", "Compressed CSV Files (*.csv.gz *.csv.zst)", "orders.csv.gz"},
        {"orders", "JSON Lines Files (*.jsonl)", "orders.jsonl"},
        {"orders", "Text Files (*.txt)", "orders"},
        {"orders", "CSV Files (*.csv)", "orders"},
        {"orders", "All Files (*)", "orders"},
        {"orders.txt", "Excel Workbooks (*.xlsx)", "orders.txt"},
    };
    for (const auto& [typed, line, written] : chosen) {
        r.dialog.answer = r.dir.filePath(QLatin1String(typed));
        r.dialog.filter = QLatin1String(line);
        o.PushButton3->click();
        // Each browse goes through the dialog, so the box shows the name after the type's ending
        // has been applied.
        EXPECT_EQ(o.Text1->text(), r.dir.filePath(QLatin1String(written))) << line;
    }
    // Clears the chosen line so later dialogs report none.
    r.dialog.filter.clear();

    o.Text1->setText(r.dir.filePath(QStringLiteral("people.jsonl")));
    o.Check7->setChecked(true);  // for delimited text only: left alone here
    r.press(o.PushButton4);
    EXPECT_TRUE(r.boxes.shown.empty());
    EXPECT_EQ(testsupport::readAll(o.Text1->text()),
              QByteArray("{\"id\":1,\"name\":\"Ann\",\"city\":\"Oslo\"}\n"
                         "{\"id\":2,\"name\":null,\"city\":\"\"}\n"));
    EXPECT_EQ(otherControls(o), "1110000");
}

// An export that fails on the server shows a report, leaves the page in Exit mode with its
// controls back on and an empty bar, and keeps the file that was there.
TEST(OutputPage, FailedExportEndsInExitModeAndKeepsTheOldFile) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    makeShop(db);
    Rig r;
    r.startWith(db.login());
    ui::Form4& o = outputFor(r, QStringLiteral("people"));
    const QString path = r.dir.filePath(QStringLiteral("people.txt"));
    testsupport::writeFile(path, "old");
    o.Text1->setText(path);
    // Dropping the table after the field page makes the export's statement fail.
    db.exec(QStringLiteral("DROP TABLE people"));
    r.press(o.PushButton4);
    ASSERT_FALSE(r.boxes.shown.empty());
    // The report names the output page's Finish handler as the place of the failure.
    EXPECT_TRUE(r.boxes.shown[0].text.contains(
        QStringLiteral("in Quenlo11/7/2013.Form4.PushButton4_Click at line 120\r\r")))
        << r.boxes.shown[0].text.toStdString();
    EXPECT_EQ(o.PushButton4->text(), QStringLiteral("Exit"));
    EXPECT_EQ(o.pointer().pointer(), ui::Pointer::Default);
    EXPECT_EQ(o.ProgressBar1->value(), o.ProgressBar1->minimum());
    EXPECT_FALSE(o.ProgressBar1->isTextVisible());
    EXPECT_EQ(otherControls(o), "1111111");
    EXPECT_EQ(testsupport::readAll(path), QByteArray("old"));
    EXPECT_EQ(r.end.ended, 0);
    // Exit mode ends the program on the next press.
    o.PushButton4->click();
    EXPECT_EQ(r.end.ended, 1);
}

// Cancelled while the server works on the first row, and while rows
// stream: no report, the old file as it was, no temporary file, the page
// back in Finish mode; the next Finish exports.
TEST(OutputPage, CancelKeepsTheOldFileAndReturnsToFinishMode) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    makeShop(db);
    // The gate lets the views' sleep be switched on only after the preview has read them.
    db.exec(QStringLiteral("CREATE TABLE gate (pause INT)"));
    db.exec(QStringLiteral("INSERT INTO gate VALUES (0)"));
    // Waits before its first row once the gate says so.
    db.exec(QStringLiteral("CREATE VIEW waiting AS SELECT p.id, p.name, SLEEP(g.pause) AS z FROM people p JOIN gate g"));
    // 20 MB at once, more than the link's buffers hold, so the export is
    // reading rows when the server starts to trickle.
    db.exec(QStringLiteral("CREATE VIEW trickle AS SELECT seq, REPEAT('x', 400) AS pad, "
                           "IF(seq > 50000, SLEEP(0.05), 0) AS z FROM seq_1_to_200000"));

    const struct {
        const char* table;
        bool escape;
        // Empty means no second Finish, since the trickle would take hours.
        QByteArray afterwards;  // the file of the next Finish
    } cases[] = {
        {"waiting", true, "id,name,z\r\n1,Ann,0\r\n2,,0\r\n"},
        {"trickle", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        Rig r;
        r.startWith(db.login());
        ui::Form4& o = outputFor(r, QString::fromLatin1(c.table));
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("out.txt"));
        testsupport::writeFile(path, "old contents\r\n");
        o.Text1->setText(path);
        o.activateWindow();
        QTRY_VERIFY(o.isActiveWindow());  // Escape is the window's shortcut
        // Set after the preview, so only the export sleeps.
        db.exec(QStringLiteral("UPDATE gate SET pause = 60"));

        cancelWhenServerSleeps(r.wizard.jobs(), o, db.name(), c.escape);
        // Back long before the server would be done (it sleeps a minute
        // before the first row, and the trickle would take hours), and the
        // server has stopped the statement too (its connection is gone a
        // moment after the kill).
        EXPECT_TRUE(testsupport::waitUntil([&] { return !serverSleepsInExport(db.name()); }));
        EXPECT_TRUE(r.boxes.shown.empty()) << r.boxes.shown[0].text.toStdString();
        EXPECT_EQ(o.PushButton4->text(), QStringLiteral("Finish"));
        EXPECT_EQ(otherControls(o), "1111111");
        EXPECT_EQ(o.pointer().pointer(), ui::Pointer::Default);
        EXPECT_EQ(o.ProgressBar1->value(), o.ProgressBar1->minimum());
        EXPECT_FALSE(o.ProgressBar1->isTextVisible());
        EXPECT_EQ(testsupport::readAll(path), QByteArray("old contents\r\n"));
        // Only the old file remains: the export's temporary file was removed.
        EXPECT_EQ(filesIn(out.path()), QStringList{"out.txt"});
        EXPECT_EQ(r.end.ended, 0);

        // Escape does nothing once nothing runs.
        QTest::keyClick(&o, Qt::Key_Escape);
        EXPECT_EQ(o.PushButton4->text(), QStringLiteral("Finish"));
        // Turns the sleep back off so the next Finish and the next case run at once.
        db.exec(QStringLiteral("UPDATE gate SET pause = 0"));
        if (c.afterwards.isEmpty()) continue;
        r.press(o.PushButton4);
        EXPECT_EQ(testsupport::readAll(path), c.afterwards);
        EXPECT_EQ(o.PushButton4->text(), QStringLiteral("Exit"));
        EXPECT_EQ(filesIn(out.path()), QStringList{"out.txt"});
    }
}

// The program's real end, from the close box while rows stream: the old
// file as it was and no temporary file, also where the file has a name.
TEST(OutputPage, CloseBoxDuringTheExportEndsTheProgramWithoutATemporaryFile) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    db.exec(QStringLiteral("CREATE VIEW trickle AS SELECT seq, REPEAT('x', 400) AS pad, "
                           "IF(seq > 50000, SLEEP(0.05), 0) AS z FROM seq_1_to_200000"));
    // The child runs this test again from the start in a new process; the
    // folder it writes to is the parent's, handed down in the environment.
    const char* const folderVariable = "STAVRIX_TEST_CLOSE_BOX_FOLDER";
    QTemporaryDir out;
    // The variable is unset only in the first run, so its presence marks the child.
    const bool parent = !qEnvironmentVariableIsSet(folderVariable);
    // Set before EXPECT_EXIT so the child inherits it.
    if (parent) qputenv(folderVariable, out.path().toLocal8Bit());
    const QString path = QDir(qEnvironmentVariable(folderVariable)).filePath(QStringLiteral("out.txt"));
    // Only the parent writes the old contents; the child must leave them as they are.
    if (parent) testsupport::writeFile(path, "old contents\r\n");
    // The threadsafe style starts the test binary again and runs this test from its start in the
    // child, which is why the folder is passed in the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Rig r;
            r.startWith(db.login());
            ui::Form4& o = outputFor(r, QStringLiteral("trickle"));
            o.Text1->setText(path);
            probeWhile(r.wizard.jobs(),
                [&] {
                    // Acts only once the server streams the export's statement.
                    if (!serverSleepsInExport(db.name())) return;
                    o.close();
                    // Exit code 3 means the close box did not end the program exactly once.
                    if (r.end.ended != 1) std::_Exit(3);
                    // The test expects this real end to exit with code 0.
                    pages::ImmediateProgramEnd().end();
                },
                [&] { o.PushButton4->click(); });
            std::_Exit(4);  // the export ended by itself
        },
        ::testing::ExitedWithCode(0), "");
    // Unset so later tests in this process do not take the child's path.
    qunsetenv(folderVariable);
    EXPECT_EQ(testsupport::readAll(path), QByteArray("old contents\r\n"));
    EXPECT_EQ(filesIn(out.path()), QStringList{"out.txt"});
}

// A completed export leaves the bar full with a text counting every line written, header included,
// so 12000 rows give 12,001 lines.
TEST(OutputPage, CompletedExportLeavesAFullBarSayingWhatWasWritten) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    db.exec(QStringLiteral("CREATE TABLE many AS SELECT seq FROM seq_1_to_12000"));
    const QLocale before;
    // A fixed locale makes the digit grouping in the text predictable; it is restored after the
    // export.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Rig r;
    r.startWith(db.login());
    ui::Form4& o = outputFor(r, QStringLiteral("many"));
    o.Text1->setText(r.dir.filePath(QStringLiteral("output.txt")));
    r.press(o.PushButton4);
    QLocale::setDefault(before);
    EXPECT_TRUE(r.boxes.shown.empty());
    EXPECT_EQ(o.PushButton4->text(), QStringLiteral("Exit"));
    EXPECT_EQ(o.pointer().pointer(), ui::Pointer::Default);
    QProgressBar& bar = *o.ProgressBar1;
    EXPECT_LT(bar.minimum(), bar.maximum());
    EXPECT_EQ(bar.value(), bar.maximum());
    EXPECT_TRUE(bar.isTextVisible());
    EXPECT_EQ(bar.format(), QStringLiteral("12,001 lines written to output.txt"));
    EXPECT_EQ(bar.text(), bar.format());
    EXPECT_EQ(otherControls(o), "1111111");
}

namespace {

// Runs a command the output page copied, with the password from a file
// instead of -p, and no stored login or option file.
void runCopied(QString command, const ScratchDatabase& db) {
    // Everything goes in a temporary folder that also stands in as the home and config folder, so
    // the tool finds no stored login or option file.
    QTemporaryDir elsewhere;
    const QString pw = elsewhere.filePath(QStringLiteral("pw"));
    testsupport::writeFile(pw, db.login().password.toUtf8());
    // Replaces the interactive -p with a password file, so the shell run never waits for input.
    command.replace(QStringLiteral(" -p "), QStringLiteral(" --password-file ") + cli::shellQuote(pw) + QLatin1Char(' '));
    // The command starts with the tool's name, which is swapped for the path of the built tool.
    command.replace(0, int(std::strlen("stavrix-export")), cli::shellQuote(QStringLiteral(STAVRIX_EXPORT_BIN)));
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), elsewhere.path());
    env.insert(QStringLiteral("HOME"), elsewhere.path());
    shell.setProcessEnvironment(env);
    // Running through the shell checks the command's quoting as a user would paste it.
    shell.start(QStringLiteral("/bin/sh"), {"-c", command});
    // The tool gets a minute to finish; any exit code other than 0 prints its error output.
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
}

}  // namespace

// The copied command line, run in a shell with the password given another
// way, writes the file the wizard writes, byte for byte.
TEST(OutputPage, CopiedCommandLineWritesTheWizardsFile) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    db.exec(QStringLiteral("CREATE TABLE `odd names` (id INT, `it's` VARCHAR(20), `-note` TEXT, pic BLOB)"));
    db.exec(QStringLiteral("INSERT INTO `odd names` VALUES (1, 'a;b', 'say \"hi\"', x'00FF'), (2, NULL, '', NULL)"));
    Rig r;
    r.startWith(db.login());
    ui::Form3& f = r.pickTable(QStringLiteral("odd names"));
    // The fields are chosen in an order of their own, not the table's, to show that the order is
    // carried.
    for (const char* field : {"-note", "id", "it's"}) {  // an order of their own
        select(f.List1, QLatin1String(field));
        f.PushButton5->click();
    }
    f.PushButton3->click();
    ui::Form4& o = r.output();
    const QString path = r.dir.filePath(QStringLiteral("it's a $file.csv"));
    o.Text1->setText(path);
    o.Text2->setText(QStringLiteral("; '"));
    o.Check6->setChecked(false);
    o.Check7->setChecked(true);
    o.Check8->setChecked(true);
    o.PushButton5->click();
    ASSERT_EQ(r.clipboard.texts.size(), 1u);
    QString command = r.clipboard.texts.front();
    EXPECT_TRUE(command.startsWith(QStringLiteral("stavrix-export --server 127.0.0.1 "))) << command.toStdString();
    EXPECT_TRUE(command.contains(QStringLiteral(" -p "))) << command.toStdString();
    // The copied line must not contain the password itself.
    EXPECT_FALSE(command.contains(db.login().password));
    // The label tells the user that -p will ask for the password.
    EXPECT_EQ(o.Label1->text(), QStringLiteral("-p asks for the password"));
    EXPECT_TRUE(r.boxes.shown.empty());

    r.press(o.PushButton4);
    const QByteArray wizardFile = testsupport::readAll(path);
    // "a;b" holds a byte of the separator "; '": quoted, so it reads back.
    ASSERT_EQ(wizardFile, QByteArray("\xEF\xBB\xBF\"say \"\"hi\"\"\"; '1; '\"a;b\"\r\n\"\"; '2; '\r\n"));
    // The file is removed so the tool's run has to write it anew.
    ASSERT_TRUE(QFile::remove(path));

    runCopied(command, db);
    EXPECT_EQ(testsupport::readAll(path), wizardFile);
}

// The wizard writes a .csv file without quotes unless asked, and its BIT
// values as the server's bytes; the tool quotes a .csv file, so the copied
// line says --quote none, and the tool writes the wizard's bytes.
TEST(OutputPage, CopiedCommandLineOfAnUnquotedCsvFileWritesItsBytes) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    db.exec(QStringLiteral("CREATE TABLE products (id INT, name VARCHAR(40), flag BIT(8))"));
    db.exec(QStringLiteral("INSERT INTO products VALUES (1, 'Coffee beans, dark roast', b'11111111'), (2, NULL, 0)"));
    Rig r;
    r.startWith(db.login());
    ui::Form4& o = outputFor(r, QStringLiteral("products"));
    const QString path = r.dir.filePath(QStringLiteral("products.csv"));
    o.Text1->setText(path);
    o.PushButton5->click();
    ASSERT_EQ(r.clipboard.texts.size(), 1u);
    const QString command = r.clipboard.texts.front();
    // --quote none stands right after the separator in the command.
    EXPECT_TRUE(command.contains(QStringLiteral(" --output ") + cli::shellQuote(path) +
                                 QStringLiteral(" --separator , --quote none")))
        << command.toStdString();
    r.press(o.PushButton4);
    const QByteArray wizardFile = testsupport::readAll(path);
    // The comma inside the unquoted name cannot be told apart from a separator; each BIT value is
    // written as its single byte.
    ASSERT_EQ(wizardFile, QByteArray("id,name,flag\r\n1,Coffee beans, dark roast,\xff\r\n2,,\x00\r\n", 50));
    ASSERT_TRUE(QFile::remove(path));
    runCopied(command, db);
    EXPECT_EQ(testsupport::readAll(path), wizardFile);
}

// While rows stream against the server's estimate the bar says how much is
// done; without an estimate it only shows that work goes on.
TEST(OutputPage, ProgressBarShowsTheShareDone) {
    Rig r;
    pages::OutputPage& page = r.wizard.outputPage();
    QProgressBar& bar = *page.window().ProgressBar1;
    const struct {
        long long rows, estimate;
        bool textVisible;
        const char* text;
    } cases[] = {
        {0, 200, true, "0%"}, {84, 200, true, "42%"}, {250, 200, true, "100%"},
        {6'000'000'000LL, 12'000'000'000LL, true, "50%"}, {10, -1, false, ""},
    };
    for (const auto& c : cases) {
        page.showProgress(c.rows, c.estimate);
        EXPECT_EQ(bar.isTextVisible(), c.textVisible) << c.rows;
        if (c.textVisible) {
            EXPECT_EQ(bar.text(), QLatin1String(c.text)) << c.rows;
        }
    }
}

// Without quoting, a value holding the separator is counted and the bar's text and tooltip say so;
// with quoting there is neither.
TEST(OutputPage, TheBarSaysWhenValuesWillNotReadBack) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    db.exec(QStringLiteral("CREATE TABLE notes (id INT, note VARCHAR(20))"));
    db.exec(QStringLiteral("INSERT INTO notes VALUES (1, 'a,b'), (2, 'plain')"));
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const bool quoted : {false, true}) {
        Rig r;
        r.startWith(db.login());
        ui::Form4& o = outputFor(r, QStringLiteral("notes"));
        o.Text1->setText(r.dir.filePath(QStringLiteral("notes.txt")));
        o.Check7->setChecked(quoted);
        r.press(o.PushButton4);
        EXPECT_TRUE(r.boxes.shown.empty());
        if (quoted) {
            EXPECT_EQ(o.ProgressBar1->format(), QStringLiteral("3 lines written to notes.txt"));
            EXPECT_EQ(o.ProgressBar1->toolTip(), QString());
        } else {
            // "a,b" holds the separator, so one value is counted; header plus two rows make three
            // lines.
            EXPECT_EQ(o.ProgressBar1->format(), QStringLiteral("3 lines written to notes.txt; 1 value will not read back"));
            EXPECT_EQ(o.ProgressBar1->toolTip(),
                      QStringLiteral("1 value contains the separator, a quotation mark or a line break; \"Put quotes "
                                     "around values that need them (CSV)\" keeps them whole."));
        }
    }
    QLocale::setDefault(before);
}

// WrittenText groups the count with the default locale's separator and uses the singular for
// exactly one line.
TEST(OutputPage, WrittenTextGroupsTheCountAsTheLocaleDoes) {
    const QLocale before;
    const struct {
        QLocale locale;
        long long lines;
        const char* expected;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), 12001, "12,001 lines written to output.txt"},
        {QLocale(QLocale::German, QLocale::Germany), 1234567, "1.234.567 lines written to output.txt"},
        {QLocale::c(), 12001, "12,001 lines written to output.txt"},
        {QLocale::c(), 1, "1 line written to output.txt"},
        {QLocale::c(), 0, "0 lines written to output.txt"},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(pages::WrittenText(c.lines, QStringLiteral("output.txt")), QString::fromLatin1(c.expected));
    }
    QLocale::setDefault(before);
}

namespace {

// The names as the server lists them, read without the code under test.
QStringList serverOrder(ScratchDatabase& scratch) {
    db::Connection c;
    c.open(scratch.login());
    auto rs = c.Execute(QStringLiteral("SHOW TABLES"));
    QStringList out;
    // Steps through the record set with MoveNext until Eof.
    for (; !rs->Eof(); rs->MoveNext()) out << rs->value(0).toString();
    return out;
}

// "Test Connection" pressed on the login page with the given login; the
// pointer is taken as each box shows and once more at the end.
struct TestRun {
    Rig r;
    std::vector<ui::Pointer> pointers;
    void run(const db::ConnectionParams& s) {
        r.wizard.start();
        r.settle();
        typeLogin(r.login(), s);
        // onShow runs as each box is shown, before the handler goes on.
        r.boxes.onShow = [this] { pointers.push_back(r.login().pointer().pointer()); };
        r.press(r.login().PushButton5);
        pointers.push_back(r.login().pointer().pointer());
    }
};

}  // namespace

TEST(TestConnection, SuccessShowsPlainMessageAndRestoresPointer) {
    REQUIRE_SERVER();
    TestRun t;
    t.run(testsupport::login());
    ASSERT_EQ(t.r.boxes.shown.size(), 1u);
    EXPECT_FALSE(t.r.boxes.shown[0].exclamation);
    EXPECT_EQ(t.r.boxes.shown[0].title, QStringLiteral("Stavrix"));
    EXPECT_EQ(t.r.boxes.shown[0].text, QStringLiteral("Connection successful."));
    EXPECT_EQ(t.pointers, (std::vector<ui::Pointer>{ui::Pointer::Busy, ui::Pointer::Default}));
    EXPECT_FALSE(t.r.wizard.hasTablePage());
}

// A missing database and a closed port give the same fixed text, with nothing from the server in
// it.
TEST(TestConnection, FailureShowsOnlyTheFixedMessage) {
    REQUIRE_SERVER();
    for (const auto& s : {testsupport::login(QStringLiteral("missing_db")),
                          testsupport::login(QString(), testsupport::closedPort())}) {
        TestRun t;
        t.run(s);
        ASSERT_EQ(t.r.boxes.shown.size(), 1u);
        EXPECT_FALSE(t.r.boxes.shown[0].exclamation);
        EXPECT_EQ(t.r.boxes.shown[0].title, QStringLiteral("Stavrix"));
        EXPECT_EQ(t.r.boxes.shown[0].text,
                  QStringLiteral("Could not connect. Please check with your administrator. Make sure you are "
                                 "allowed to connect to your database remotely and not just through web-based "
                                 "control panels."));
        EXPECT_EQ(t.pointers, (std::vector<ui::Pointer>{ui::Pointer::Busy, ui::Pointer::Default}));
    }
}

namespace {

// The login page's listing as a job, its outcome taken from the event loop.
jobs::TableListing listTables(const db::ConnectionParams& login) {
    // Runs the login page's table-listing job on its own, outside any wizard.
    const auto job = jobs::tableListJob(login);
    jobs::JobSet work;
    work.add(*job);
    std::optional<jobs::TableListing> outcome;
    // The job is the context of the connection, and the outcome arrives as an event.
    job->onFinished(job.get(), [&](const jobs::TableListing& o) { outcome = o; });
    job->start();
    settleJobs(work);
    // One more pass delivers an outcome posted just as the job ended.
    QCoreApplication::processEvents();
    EXPECT_TRUE(outcome.has_value());
    // With no outcome an empty listing is returned, after the failure has been recorded.
    return outcome.value_or(jobs::TableListing{});
}

}  // namespace

// Names with case, a space, a grave accent and a non-ASCII letter are listed in server order, each
// once, even after two fills of a list that started with an item left over.
TEST(ListTables, ServerOrderEachOnce) {
    REQUIRE_SERVER();
    ScratchDatabase scratch;
    for (const char* t : {"zeta", "Alpha", "mid dle", "we`ird", "ÜBER"})
        scratch.exec(QStringLiteral("CREATE TABLE %1 (i INT)").arg(QStringLiteral("`") + QString::fromUtf8(t).replace("`", "``") + "`"));
    RecordingBoxes boxes;
    QListWidget list;
    list.addItem(QStringLiteral("left over"));
    for (int pass = 0; pass < 2; ++pass) {
        report::Handler h(boxes, report::handlerLocation(QStringLiteral("Form1"), QStringLiteral("PushButton3_Click")));
        const auto listed = listTables(scratch.login());
        EXPECT_FALSE(listed.fault.has_value());
        // Each fill replaces what the list held, so the second pass adds no duplicates.
        pages::FillTableList(h, listed.names, list);
    }
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(texts(&list), serverOrder(scratch));
    EXPECT_EQ(list.count(), 5);
}

TEST(ListTables, EmptyDatabaseGivesEmptyListWithoutFailure) {
    REQUIRE_SERVER();
    ScratchDatabase scratch;
    RecordingBoxes boxes;
    report::Handler h(boxes, QStringLiteral("x "));
    QListWidget list;
    const auto listed = listTables(scratch.login());
    pages::FillTableList(h, listed.names, list);
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(boxes.shown.empty());
}

// A listing that cannot reach the server gives no names and a fault; reporting the fault shows one
// box per step, and the list keeps what it held.
TEST(ListTables, ServerGoneAfterTheTestReportsEachStepOnce) {
    RecordingBoxes boxes;
    report::Handler h(boxes, QStringLiteral("in Quenlo11/7/2013.Form1.PushButton3_Click "));
    QListWidget list;
    list.addItem(QStringLiteral("kept"));
    db::ConnectionParams nowhere;
    nowhere.server = QStringLiteral("127.0.0.1");
    nowhere.port = QString::number(testsupport::closedPort());
    const auto listed = listTables(nowhere);
    EXPECT_FALSE(listed.names.has_value());
    ASSERT_TRUE(listed.fault.has_value());
    // tableListSteps turns the fault into the steps the handler reports.
    h.report(state::tableListSteps(*listed.fault));
    pages::FillTableList(h, listed.names, list);
    ASSERT_EQ(boxes.shown.size(), 4u);
    // The four boxes name four different places in the handler, in order.
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("at line 108")));
    EXPECT_TRUE(boxes.shown[1].text.contains(QStringLiteral("at line 110")));
    EXPECT_TRUE(boxes.shown[2].text.contains(QStringLiteral("at line 112")));
    EXPECT_TRUE(boxes.shown[3].text.contains(QStringLiteral("at line 122")));
    // Filling with no names leaves the list as it was.
    EXPECT_EQ(texts(&list), QStringList{QStringLiteral("kept")});
}

// Next takes the table selected when it is pressed; a selection changed while the open waits does
// not count.
TEST(TablePage, NextTakesTheTableChosenBeforeItsOpenWaits) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    makeShop(db);
    Rig r;
    r.startWith(db.login());
    ASSERT_TRUE(r.tables().isVisible());
    auto proxy = std::make_unique<testsupport::FaultProxy>(testsupport::closedPort(),
                                                           testsupport::FaultProxy::Fault::Stall, 0);
    // The login boxes now point at the silent proxy, so the table's open will wait on it.
    typeLogin(r.login(), silentLogin(*proxy));
    select(r.tables().List1, QStringLiteral("people"));
    DuringWait wait([&] { return proxy->connections() > 0; },
                    [&] {
                        // This change arrives during the wait and must not reach the wizard's
                        // state.
                        select(r.tables().List1, QStringLiteral("orders"));
                        proxy.reset();  // the open fails at once
                    });
    r.press(r.tables().PushButton3);
    ASSERT_TRUE(wait.ran);
    EXPECT_EQ(r.wizard.state().TableName, QStringLiteral("people"));
    ASSERT_FALSE(r.boxes.shown.empty());
    // The failed open is reported from the table page's Next handler.
    EXPECT_TRUE(r.boxes.shown[0].text.contains(QStringLiteral("PushButton3_Click at line 112")));
}
