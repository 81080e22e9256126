/*
 * Rewrites a command line in the server clients' style into one QCommandLineParser can read, and
 * blanks passwords in the process's own arguments. readClientArguments walks the words once. It
 * takes out each password form and turns attached short options into long ones, while optionOf
 * checks the parser's options so that a word belonging to one passes untouched. The
 * secretArguments it returns are indices into the original list, for hideSecret to overwrite one
 * argument at a time.
 */
#include "cli/ClientArguments.h"

#include <cstring>

namespace cli {
namespace {

const QString kPasswordLong = QStringLiteral("--password");
const QString kPasswordShort = QStringLiteral("-p");

// The short options whose value may be attached, and their long names.
struct Attached {
    QChar letter;
    const char* name;
};
// Only these three letters are rewritten: "-P3307" becomes "--port=3307" and "-Dshop" becomes
// "--database=shop".
constexpr Attached kAttached[] = {{QLatin1Char('u'), "user"}, {QLatin1Char('P'), "port"}, {QLatin1Char('D'), "database"}};

const QCommandLineOption* find(const QList<QCommandLineOption>& options, const QString& name) {
    for (const QCommandLineOption& o : options)
        if (o.names().contains(name)) return &o;
    return nullptr;
}

// The option a word names, with one or two dashes and any "=value" left
// off; nullptr for a word that is no option's.
const QCommandLineOption* optionOf(const QList<QCommandLineOption>& options, const QString& word) {
    if (!word.startsWith(QLatin1Char('-')) || word.size() < 2) return nullptr;
    QString name = word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1);
    // Cuts the name at the first "=", so "--port=3307" gives "port"; a word with no "=" keeps its
    // whole name.
    name = name.left(name.indexOf(QLatin1Char('=')) < 0 ? name.size() : name.indexOf(QLatin1Char('=')));
    return find(options, name);
}

}  // namespace

ClientArguments readClientArguments(const QStringList& args, const QList<QCommandLineOption>& options) {
    ClientArguments out;
    // Records a password given inside the word at index; a second password in any form sets the
    // error, but the later value is still the one kept.
    const auto give = [&](int index, const QString& value) {
        if (out.password != ClientArguments::Password::NotGiven)
            out.error = QStringLiteral("The password is given more than once.");
        out.password = ClientArguments::Password::Given;
        out.passwordValue = value;
        out.secretArguments << index;
    };
    // The program name passes through unchanged as args[0], where the parser expects it.
    if (!args.isEmpty()) out.args << args.front();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // From "--" on, every word, the "--" included, goes to the parser unread.
        if (a == QLatin1String("--")) {
            out.args << args.mid(i);
            break;
        }
        if (a == kPasswordLong || a == kPasswordShort) {
            if (out.password != ClientArguments::Password::NotGiven)
                out.error = QStringLiteral("The password is given more than once.");
            out.password = ClientArguments::Password::Ask;
            // The clients read "-p secret" as a question and a stray word;
            // saying so beats an unexpected argument.
            if (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1Char('-')) && out.error.isEmpty())
                out.error = QStringLiteral("%1 alone asks for the password; a password given with it follows "
                                           "without a blank (-pVALUE) or after \"=\" (--password=VALUE).")
                                .arg(a);
            continue;
        }
        if (a.startsWith(kPasswordLong + QLatin1Char('='))) {
            give(i, a.mid(kPasswordLong.size() + 1));
            continue;
        }
        const QCommandLineOption* option = optionOf(options, a);
        // Checked after optionOf, so a parser option written with one dash that starts with p
        // (such as "-port") is not taken for -pVALUE.
        if (option == nullptr && a.size() > 2 && a.startsWith(kPasswordShort)) {
            give(i, a.mid(2));
            continue;
        }
        if (option == nullptr && a.size() > 2 && a[0] == QLatin1Char('-') && a[1] != QLatin1Char('-')) {
            bool rewritten = false;
            for (const Attached& s : kAttached) {
                if (a[1] != s.letter) continue;
                out.args << QStringLiteral("--") + QLatin1String(s.name) + QLatin1Char('=') + a.mid(2);
                rewritten = true;
            }
            if (rewritten) continue;
        }
        out.args << a;
        // The next word is this option's value, whatever it looks like.
        if (option != nullptr && !option->valueName().isEmpty() && !a.contains(QLatin1Char('=')) &&
            i + 1 < args.size()) {
            out.args << args[++i];
        }
    }
    return out;
}

void hideSecret(char* argument) {
    char* value = nullptr;
    if (std::strncmp(argument, "--password=", 11) == 0)
        value = argument + 11;
    else if (std::strncmp(argument, "-p", 2) == 0)
        value = argument + 2;
    // Overwrites only the characters after the prefix, in the argument's own memory, so its length
    // and prefix stay as they were.
    if (value != nullptr) std::memset(value, 'x', std::strlen(value));
}

}  // namespace cli
