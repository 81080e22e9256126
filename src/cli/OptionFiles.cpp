/*
 * Parses the three option-file options with QCommandLineParser. optionFileCommandLineOptions gives
 * the parser their definitions. After parsing, readOptionFileChoice turns what was set into a
 * db::OptionFileChoice, checking the order, the clashes and that each named file opens.
 */
#include "cli/OptionFiles.h"

#include <QCommandLineParser>
#include <QFile>

namespace cli {
namespace {

const QString kNoDefaults = QStringLiteral("no-defaults");
const QString kDefaultsFile = QStringLiteral("defaults-file");
const QString kDefaultsExtraFile = QStringLiteral("defaults-extra-file");

// Test-opens the file read-only. The message carries the path, the option's name and Qt's reason.
bool readable(const QString& option, const QString& path, QString& error) {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) return true;
    error = QStringLiteral("Cannot read the option file \"%1\" of --%2: %3").arg(path, option, f.errorString());
    return false;
}

}  // namespace

// no-defaults has no value name, so it is a switch; the other two take a FILE.
QList<QCommandLineOption> optionFileCommandLineOptions() {
    return {
        {kNoDefaults, QStringLiteral("Read no option file; must be the first option.")},
        {kDefaultsFile,
         QStringLiteral("Read the login from this option file only, instead of the usual ones (/etc/my.cnf, "
                        "/etc/mysql/my.cnf, ~/.my.cnf)."),
         QStringLiteral("FILE")},
        {kDefaultsExtraFile, QStringLiteral("Read this option file after the usual ones."), QStringLiteral("FILE")},
    };
}

bool readOptionFileChoice(const QCommandLineParser& p, const QStringList& args, db::OptionFileChoice& choice,
                          QString& error) {
    choice = db::OptionFileChoice();
    choice.group = QLatin1String(kOptionFileGroup);
    if (p.isSet(kNoDefaults)) {
        // The first word after the program's name must be the switch itself, with one dash or two.
        const QString first = args.value(1);
        if (first != QLatin1String("--no-defaults") && first != QLatin1String("-no-defaults")) {
            error = QStringLiteral("--no-defaults must be the first option.");
            return false;
        }
        if (p.isSet(kDefaultsFile) || p.isSet(kDefaultsExtraFile)) {
            error = QStringLiteral("--no-defaults reads no option file: it cannot go with --defaults-file or "
                                   "--defaults-extra-file.");
            return false;
        }
        choice.none = true;
        return true;
    }
    // Both files may be named. Each is tested when met, so the first unreadable one is reported.
    if (p.isSet(kDefaultsFile)) {
        choice.onlyFile = p.value(kDefaultsFile);
        if (!readable(kDefaultsFile, choice.onlyFile, error)) return false;
    }
    if (p.isSet(kDefaultsExtraFile)) {
        choice.extraFile = p.value(kDefaultsExtraFile);
        if (!readable(kDefaultsExtraFile, choice.extraFile, error)) return false;
    }
    return true;
}

}  // namespace cli
