/*
 * Turns the option-file options into a choice of files, reads those files into a login, the tool's
 * own group's other options and warnings, and renders what they give for --print-defaults.
 * readOptionFileChoice comes first and checks its options against the whole argument list. Its
 * choice then goes to readOptionFileSettings, whose result printedDefaults reads.
 */
#include "cli/OptionFileChoice.h"

#include <QFile>

namespace cli {
namespace {

// Opens the file read-only just to learn that it can be read; the QFile closes it when it goes out
// of scope. On failure the message names the path, the option's long name and Qt's reason.
bool readable(Opt id, const QString& path, QString& error) {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) return true;
    error = QStringLiteral("Cannot read the option file \"%1\" of --%2: %3")
                .arg(path, option(id).longName(), f.errorString());
    return false;
}

}  // namespace

OptionFileSettings readOptionFileSettings(const db::OptionFileChoice& choice) {
    OptionFileSettings settings;
    // The login comes from the database library's reader, which covers the client groups and the
    // tool's own. Each of its warnings is kept with "warning: " before it.
    settings.login = db::readOptionFiles(choice);
    for (const QString& w : settings.login.warnings) settings.warnings << QStringLiteral("warning: ") + w;
    // Only entries of the chosen group, matched without regard to case, become options. A loose
    // entry gets its "loose-" prefix back, so OptionValues can pass over it when unknown. File and
    // line stay for error messages.
    for (const db::OptionFileEntry& e : db::readOptionFileEntries(choice).entries)
        if (e.group.compare(choice.group, Qt::CaseInsensitive) == 0)
            settings.options.append({e.loose ? QStringLiteral("loose-") + e.key : e.key, e.value, e.file, e.line});
    return settings;
}

bool readOptionFileChoice(const OptionValues& given, const QStringList& args, db::OptionFileChoice& choice,
                          QString& error) {
    choice = db::OptionFileChoice();
    choice.group = QLatin1String(kOptionFileGroup);
    if (given.isSet(Opt::NoDefaults)) {
        // args.value(1) is the first word after the program's name. One dash or two are taken.
        const QString first = args.value(1);
        if (first != QLatin1String("--no-defaults") && first != QLatin1String("-no-defaults")) {
            error = QStringLiteral("--no-defaults must be the first option.");
            return false;
        }
        if (given.isSet(Opt::DefaultsFile) || given.isSet(Opt::DefaultsExtraFile)) {
            error = QStringLiteral("--no-defaults reads no option file: it cannot go with --defaults-file or "
                                   "--defaults-extra-file.");
            return false;
        }
        // With none set no file is read, and the other two fields stay empty, since the checks
        // above refuse them.
        choice.none = true;
        return true;
    }
    // Both files may be named together. Each is tested as soon as it is met, so the first
    // unreadable one is the error reported.
    if (given.isSet(Opt::DefaultsFile)) {
        choice.onlyFile = given.value(Opt::DefaultsFile);
        if (!readable(Opt::DefaultsFile, choice.onlyFile, error)) return false;
    }
    if (given.isSet(Opt::DefaultsExtraFile)) {
        choice.extraFile = given.value(Opt::DefaultsExtraFile);
        if (!readable(Opt::DefaultsExtraFile, choice.extraFile, error)) return false;
    }
    return true;
}

QString printedDefaults(const OptionFileSettings& files) {
    QStringList words;
    const db::OptionFileLogin& l = files.login;
    const auto add = [&](Opt id, const QString& value) {
        if (!value.isEmpty()) words << QStringLiteral("--") + option(id).longName() + QLatin1Char('=') + value;
    };
    add(Opt::Server, l.host);
    add(Opt::Port, l.port != 0 ? QString::number(l.port) : QString());
    add(Opt::User, l.user);
    if (!l.password.isEmpty()) words << QStringLiteral("--password=*****");
    add(Opt::Database, l.database);
    // The login's keys are printed above, a password masked, whichever
    // group gave them.
    for (const FileOption& o : files.options)
        if (!isLoginKey(o.key.startsWith(QLatin1String("loose-")) ? o.key.mid(6) : o.key))
            words << QStringLiteral("--") + o.key + (o.value ? QLatin1Char('=') + *o.value : QString());
    return QStringLiteral("stavrix-export would have been started with the following arguments:\n") +
           words.join(QLatin1Char(' ')) + QLatin1Char('\n');
}

}  // namespace cli
