#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <functional>

// Each folder of src/ is a layer that may include only the layers below
// it, and Qt's widget headers only where windows are made: a change that
// reaches up, or lets the database layer or the export engine depend on a
// window, fails here.
namespace {

const QMap<QString, QSet<QString>>& allowedBelow() {
    static const QMap<QString, QSet<QString>> layers{
        {"core", {}},
        {"parquet", {}},
        {"report", {"core"}},
        {"platform", {"core"}},
        {"db", {"core"}},
        {"export", {"core", "parquet", "platform", "db"}},
        {"jobs", {"core", "platform", "db", "export"}},
        {"state", {"core", "report", "platform", "db", "export"}},
        {"cli", {"core", "platform", "db", "export", "jobs", "state"}},
        {"ui", {"core", "report", "platform"}},
        {"pages", {"core", "report", "platform", "db", "export", "jobs", "state", "cli", "ui"}},
        {"app", {"core", "report", "platform", "db", "export", "jobs", "state", "cli", "ui", "pages"}},
    };
    return layers;
}

// The rooms of the export engine: what each may use of the others (and of
// the layers below). The values of a request and an outcome; the output
// (targets, compression, commit); the formats; the source (the server
// session, table keys, result columns); parallel reading (snapshot, chunk
// readers, shards, queue); the engine, which may use them all.
const QMap<QString, QSet<QString>>& allowedRooms() {
    static const QMap<QString, QSet<QString>> rooms{
        {"output", {"core", "platform"}},
        {"request", {"core", "db", "output"}},
        {"formats", {"core", "db", "parquet", "request", "output"}},
        {"source", {"core", "db", "platform", "request", "formats"}},
        {"parallel", {"core", "db", "platform", "request", "formats", "output", "source"}},
        {"engine", {"core", "db", "platform", "parquet", "request", "formats", "output", "source", "parallel"}},
    };
    return rooms;
}

// What an include names: "export/<room>" for the engine's rooms, else its layer.
QString placeOf(const QString& header) {
    const QStringList parts = header.split(QLatin1Char('/'));
    if (parts.size() < 2) return QString();
    if (parts[0] == QLatin1String("export") && parts.size() > 2) return parts[1];
    return parts[0];
}

// Qt headers of the window system.
bool isWidgetHeader(const QString& header) {
    static const QRegularExpression widgets(
        QStringLiteral("^(QtWidgets/|QtGui/|QApplication$|QWidget$|QDialog$|QMessageBox$|QFileDialog$|QPushButton$|"
                       "QListWidget$|QLineEdit$|QLabel$|QCheckBox$|QProgressBar$|QTableView$|QGroupBox$|QFrame$|"
                       "QShortcut$|QCursor$|QIcon$|QPixmap$|QImage$|QPainter$|QColor$|QFont$|QPalette$|"
                       "QGuiApplication$|QScreen$|QClipboard$|QAbstractItemView$)"));
    return widgets.match(header).hasMatch();
}

struct Include {
    QString file;
    QString header;
};

std::vector<Include> includesOf(const QString& folder) {
    std::vector<Include> out;
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*[\"<]([^\">]+)[\">]"));
    QDirIterator it(folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        while (!f.atEnd()) {
            const auto m = include.match(QString::fromUtf8(f.readLine()));
            if (m.hasMatch()) out.push_back({path, m.captured(1)});
        }
    }
    return out;
}

// Calls f(path, line number, text) for every line of the sources below folder.
void forEachLine(const QString& folder, const std::function<void(const QString&, int, const QString&)>& f) {
    QDirIterator it(folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        for (int line = 1; !file.atEnd(); ++line) f(path, line, QString::fromUtf8(file.readLine()));
    }
}

}  // namespace

TEST(Layers, EveryFolderIncludesOnlyTheLayersBelowIt) {
    const QDir src(QStringLiteral(STAVRIX_SOURCE_DIR "/src"));
    ASSERT_TRUE(src.exists());
    const QStringList folders = src.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : folders) {
        ASSERT_TRUE(allowedBelow().contains(folder)) << "a folder of no known layer: " << folder.toStdString();
        const QSet<QString>& allowed = allowedBelow()[folder];
        for (const Include& inc : includesOf(src.filePath(folder))) {
            const qsizetype slash = inc.header.indexOf(QLatin1Char('/'));
            const QString layer = slash > 0 ? inc.header.left(slash) : QString();
            if (!allowedBelow().contains(layer) || layer == folder) continue;
            EXPECT_TRUE(allowed.contains(layer))
                << inc.file.toStdString() << " reaches up to " << inc.header.toStdString();
        }
    }
}

TEST(Layers, NoWindowInTheDatabaseLayerTheExportEngineOrTheJobs) {
    const QDir src(QStringLiteral(STAVRIX_SOURCE_DIR "/src"));
    for (const char* folder : {"core", "report", "platform", "db", "export", "jobs", "state", "cli"}) {
        for (const Include& inc : includesOf(src.filePath(QLatin1String(folder)))) {
            EXPECT_FALSE(isWidgetHeader(inc.header)) << inc.file.toStdString() << " includes " << inc.header.toStdString();
            EXPECT_FALSE(inc.header.startsWith(QLatin1String("pages/")) || inc.header.startsWith(QLatin1String("ui/")))
                << inc.file.toStdString() << " includes " << inc.header.toStdString();
        }
    }
}

TEST(Layers, NoNestedEventLoopOrHomeMadeWaitInTheProgram) {
    // The application's main loop and modal boxes and dialogs aside.
    static const QRegularExpression waits(
        QStringLiteral("processEvents|QEventLoop|\\bloop\\.exec\\(|QThread::(m|u)?sleep|std::this_thread::sleep"));
    forEachLine(QStringLiteral(STAVRIX_SOURCE_DIR "/src"), [](const QString& path, int line, const QString& text) {
        if (text.trimmed().startsWith(QLatin1String("//"))) return;
        EXPECT_FALSE(waits.match(text).hasMatch()) << path.toStdString() << ":" << line << ": " << text.toStdString();
    });
}

// Below the pages work reports what happened in its own words: a window's
// button or step has no place there, nor in what the tool prints.
TEST(Layers, NoWindowNamesBelowThePages) {
    const QDir src(QStringLiteral(STAVRIX_SOURCE_DIR "/src"));
    static const QRegularExpression windowNames(QStringLiteral("\\bForm[0-9]|PushButton[0-9]|_Click\\b"));
    for (const char* folder : {"core", "platform", "db", "export", "jobs", "cli"})
        forEachLine(src.filePath(QLatin1String(folder)), [](const QString& path, int line, const QString& text) {
            EXPECT_FALSE(windowNames.match(text).hasMatch())
                << path.toStdString() << ":" << line << ": " << text.toStdString();
        });
}

TEST(Layers, EveryRoomOfTheExportUsesOnlyTheRoomsItMay) {
    const QDir exportDir(QStringLiteral(STAVRIX_SOURCE_DIR "/src/export"));
    const QStringList rooms = exportDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_TRUE(exportDir.entryList(QDir::Files).isEmpty()) << "every file of the export belongs to a room";
    for (const QString& room : rooms) {
        ASSERT_TRUE(allowedRooms().contains(room)) << "a room of no known rules: " << room.toStdString();
        for (const Include& inc : includesOf(exportDir.filePath(room))) {
            const QString place = placeOf(inc.header);
            if (place.isEmpty() || place == room || (!allowedRooms().contains(place) && !allowedBelow().contains(place)))
                continue;
            EXPECT_TRUE(allowedRooms()[room].contains(place))
                << inc.file.toStdString() << " reaches " << inc.header.toStdString();
        }
    }
}

// A format writes bytes into the buffer it is given, with the encoders the
// formats share: it knows no target, no compression, and no other format.
TEST(Layers, AFormatUsesTheBufferAndTheSharedEncodersOnly) {
    const QDir formats(QStringLiteral(STAVRIX_SOURCE_DIR "/src/export/formats"));
    const QSet<QString> buffers{"export/output/OutputBuffer.h", "export/output/ChunkBuffer.h"};
    for (const Include& inc : includesOf(formats.path())) {
        if (inc.header.startsWith(QLatin1String("export/output/"))) {
            EXPECT_TRUE(buffers.contains(inc.header)) << inc.file.toStdString() << " includes " << inc.header.toStdString();
        }
        const QString own = QFileInfo(inc.file).dir().dirName();
        static const QRegularExpression typeFolder(QStringLiteral("^export/formats/([a-z]+)/"));
        const auto m = typeFolder.match(inc.header);
        if (m.hasMatch()) {
            EXPECT_EQ(m.captured(1), own) << inc.file.toStdString() << " uses another format: " << inc.header.toStdString();
        }
    }
}
