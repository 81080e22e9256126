/*
 * Gathers every option's values by id. fromParser takes the command line's values first.
 * addFromFiles then merges the tool's own option-file group without overriding what the command
 * line set, and records which options came from files. Each file entry is normalised, matched to a
 * long name of the table and checked as a switch or a value before anything is stored, so one bad
 * entry fails the whole merge.
 */
#include "cli/OptionValues.h"

namespace cli {
namespace {

// Underscores become dashes, then spaces are trimmed and case is lowered: " Output_Dir" gives
// "output-dir".
QString normalised(QString key) {
    key.replace(QLatin1Char('_'), QLatin1Char('-'));
    return key.trimmed().toLower();
}

// A switch's value as the server's tools read it; nullopt when it is none
// of their words.
std::optional<bool> switchValue(const std::optional<QString>& value) {
    // A key without "=" turns the switch on. "quiet=OFF" turns it off, and "quiet=maybe" gives
    // nullopt.
    if (!value) return true;
    const QString v = value->trimmed().toLower();
    if (v == QLatin1String("1") || v == QLatin1String("on") || v == QLatin1String("true")) return true;
    if (v == QLatin1String("0") || v == QLatin1String("off") || v == QLatin1String("false")) return false;
    return std::nullopt;
}

}  // namespace

// These are the keys the login reads. addOne passes over them, and printedDefaults prints them
// from the login instead.
bool isLoginKey(const QString& key) {
    static const QStringList keys{"host", "port", "user", "password", "database", "socket", "protocol"};
    return keys.contains(normalised(key));
}

OptionValues OptionValues::fromParser(const QCommandLineParser& parser) {
    OptionValues given;
    for (const OptionSpec& o : optionTable()) {
        if (!parser.isSet(o.longName())) continue;
        // A switch is stored as one empty string so that isSet holds. A value option keeps every
        // value given, in order.
        given.values_[o.id] = o.isSwitch() ? QStringList{QString()} : parser.values(o.longName());
    }
    return given;
}

bool OptionValues::addOne(const FileOption& option, std::map<Opt, QStringList>& files, QString& error) const {
    QString key = normalised(option.key);
    const bool loose = key.startsWith(QLatin1String("loose-"));
    if (loose) key = key.mid(6);
    if (isLoginKey(key)) return true;
    bool clears = false;
    // skip-NAME and disable-NAME clear NAME, but only where NAME is an option. For example,
    // "skip-quiet" stores quiet as off.
    for (const char* prefix : {"skip-", "disable-"}) {
        if (key.startsWith(QLatin1String(prefix)) && optionNamed(key.mid(int(qstrlen(prefix))))) {
            key = key.mid(int(qstrlen(prefix)));
            clears = true;
        }
    }
    const OptionSpec* spec = optionNamed(key);
    // Only long names count, after lowering. "P" becomes "p", which names the password by its
    // short name, so it is refused as unknown. Unknown loose keys are passed over.
    if (spec == nullptr || spec->names.back() != key || !spec->inOptionFiles) {
        if (loose) return true;
        if (spec != nullptr && spec->names.back() == key)
            error = QStringLiteral("--%1 is given on the command line only, not in an option file.").arg(key);
        else if (option.file.isEmpty())
            error = QStringLiteral("Unknown option \"%1\" in the [stavrix-export] group of an option file.")
                        .arg(option.key);
        else
            error = QStringLiteral("Unknown option \"%1\" in the [stavrix-export] group of %2 at line %3.")
                        .arg(option.key, option.file)
                        .arg(option.line);
        return false;
    }
    if (spec->isSwitch()) {
        const std::optional<bool> on = clears ? std::optional<bool>(false) : switchValue(option.value);
        if (!on) {
            error = QStringLiteral("The option file gives \"%1\" the value \"%2\": a switch takes 1, 0, ON, OFF, TRUE "
                                   "or FALSE.")
                        .arg(option.key, *option.value);
            return false;
        }
        // Off removes an earlier on, so the later line in the files wins.
        if (*on)
            files[spec->id] = {QString()};
        else
            files.erase(spec->id);
        return true;
    }
    if (clears || !option.value) {
        error = QStringLiteral("The option file gives \"%1\" without a value: write %1=VALUE.").arg(option.key);
        return false;
    }
    // Values append; addFromFiles then keeps all of them or only the last.
    files[spec->id] << *option.value;
    return true;
}

bool OptionValues::addFromFiles(const QList<FileOption>& options, QString& error) {
    std::map<Opt, QStringList> files;
    for (const FileOption& o : options)
        if (!addOne(o, files, error)) return false;
    for (auto& [id, values] : files) {
        if (isSet(id)) continue;  // the command line's own
        const OptionSpec& spec = option(id);
        // A value option given twice in the files keeps the later one, as
        // the server's tools read it; a repeatable one keeps them all.
        values_[id] = spec.repeatable || spec.isSwitch() ? values : QStringList{values.back()};
        fromFiles_.insert(id);
    }
    return true;
}

QString OptionValues::value(Opt id) const {
    const auto it = values_.find(id);
    // Returns the last value given, or an empty string when the option is unset. A switch's value
    // is always empty.
    return it == values_.end() || it->second.isEmpty() ? QString() : it->second.back();
}

QStringList OptionValues::values(Opt id) const {
    const auto it = values_.find(id);
    return it == values_.end() ? QStringList() : it->second;
}

}  // namespace cli
