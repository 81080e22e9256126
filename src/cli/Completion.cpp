/*
 * Builds the bash and zsh completion scripts from the table of options, each as a fixed head, a
 * middle generated from every option not hidden, and a fixed tail. valueKind sorts each option's
 * value into one kind, and both shells act on the same kind: offer the option's words, file names,
 * folder names, or the login's tables, which the scripts get by running the tool again with the
 * words typed so far plus --complete-tables. completionScript picks the shell by its exact name
 * and, for any other name, puts the usage error in the same out-parameter.
 */
#include "cli/Completion.h"

#include "cli/OptionTable.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace cli {
namespace {

// Every option --help shows, as typed with its dashes.
QStringList shownNames() {
    QStringList names;
    // Only the long spelling of each shown option goes in. The bash tail offers these words
    // whenever the current word starts with a dash, so single-letter names are never offered
    // there.
    for (const OptionSpec& o : optionTable())
        if (!o.hidden()) names << QStringLiteral("--") + o.longName();
    return names;
}

// "--name|-n" for a case label of the option's names.
QString caseLabel(const OptionSpec& o) {
    QStringList names;
    // A name of one character is a short option, so {"table", "t"} gives "--table|-t", a bash case
    // pattern that matches either spelling in the order of o.names.
    for (const QString& n : o.names) names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
    return names.join(QLatin1Char('|'));
}

// The head steps back over a lone "=", so "--table=na" completes like "--table na". It then opens
// a case on the word before the cursor. The cases from bashCases follow it directly, and kBashTail
// closes them with esac.
const char* const kBashHead = R"script(# bash completion for stavrix-export, made by stavrix-export --shell-completion bash
# from its table of options.

# The words typed before index $1, an option's "=" and value joined to it,
# so that the tool reads the login they give.
_stavrix_export_login_words() {
    local i w
    _stavrix_export_words=()
    for ((i = 1; i < $1; i++)); do
        w=${COMP_WORDS[i]}
        if [[ $w == = && ${#_stavrix_export_words[@]} -gt 0 ]]; then
            ((i + 1 < $1)) && { _stavrix_export_words[-1]+="=${COMP_WORDS[i + 1]}"; ((i++)); }
            continue
        fi
        [[ $w == "~/"* ]] && w=$HOME/${w#"~/"}
        _stavrix_export_words+=("$w")
    done
}

_stavrix_export() {
    local cur=${COMP_WORDS[COMP_CWORD]} at=$((COMP_CWORD - 1))
    # "--option=value" reaches here as "--option", "=" and the value.
    if [[ $cur == = ]]; then
        cur=
    elif [[ ${COMP_WORDS[at]} == = ]]; then
        at=$((at - 1))
    fi
    local prev=${COMP_WORDS[at]} tool=${COMP_WORDS[0]}
    [[ $tool == "~/"* ]] && tool=$HOME/${tool#"~/"}
    COMPREPLY=()
    case $prev in
)script";

// %1 becomes the shown long names. A matching case returns before reaching this line, so option
// names are offered only when the previous word takes no value of its own.
const char* const kBashTail = R"script(    esac
    [[ $cur == -* ]] && mapfile -t COMPREPLY < <(compgen -W '%1' -- "$cur")
    return 0
}
complete -F _stavrix_export stavrix-export
)script";

// What the script does after an option of a kind: offers its words, file
// or folder names or the login's tables; nothing for a value to type.
QString bashAction(ValueKind kind, const QStringList& words) {
    // %1 is compgen's source (-W words, -f or -d). Every action returns at once, so the tail's
    // option list is not offered as well.
    const QString offer = QStringLiteral("mapfile -t COMPREPLY < <(compgen %1 -- \"$cur\"); return 0");
    switch (kind) {
        case ValueKind::None: break;
        case ValueKind::Words: return offer.arg(QStringLiteral("-W '") + words.join(QLatin1Char(' ')) + QLatin1Char('\''));
        // compopt -o filenames makes bash treat the results as paths, for example adding a slash
        // after folders. Any error from compopt is discarded.
        case ValueKind::File: return QStringLiteral("compopt -o filenames 2>/dev/null; ") + offer.arg(QStringLiteral("-f"));
        case ValueKind::Folder: return QStringLiteral("compopt -o filenames 2>/dev/null; ") + offer.arg(QStringLiteral("-d"));
        case ValueKind::Table:
            // First gathers the words typed before index $at into _stavrix_export_words, then runs
            // $tool (the command word with ~/ expanded) with them and --complete-tables. Its error
            // output is dropped, and each line of its output becomes a -W word. The newline and
            // twelve spaces keep the case body indented.
            return QStringLiteral("_stavrix_export_login_words \"$at\"\n            ") +
                   offer.arg(QStringLiteral("-W \"$(\"$tool\" \"${_stavrix_export_words[@]}\" --complete-tables "
                                            "2>/dev/null)\""));
    }
    // Reached for ValueKind::None: the option takes a typed value, so its case ends completion and
    // offers nothing.
    return QStringLiteral("return 0");
}

// The cases of the script, one per action: options of words one each,
// the others together by kind.
QString bashCases() {
    QString cases;
    // Kept in the order options are first seen. Options merge whenever their action text is
    // identical: two FILE options share one "--a|--b)" case, while word options merge only when
    // their word lists match.
    std::vector<std::pair<QStringList, QString>> shared;  // labels, action
    for (const OptionSpec& o : optionTable()) {
        // Switches take no value, so there is nothing to complete after them. Hidden options stay
        // out, just as in --help.
        if (o.hidden() || o.isSwitch()) continue;
        const QString action = bashAction(valueKind(o), o.words ? o.words() : QStringList());
        auto same = std::find_if(shared.begin(), shared.end(), [&](const auto& c) { return c.second == action; });
        if (same == shared.end())
            shared.push_back({{caseLabel(o)}, action});
        else
            same->first << caseLabel(o);
    }
    for (const auto& [labels, action] : shared)
        cases += QStringLiteral("        %1)\n            %2 ;;\n").arg(labels.join(QLatin1Char('|')), action);
    return cases;
}

// An option's description as zsh's completion shows it: its first
// sentence, without the characters that end the description or the quoted
// word.
QString zshDescription(const QString& help) {
    // Keeps the text before the first ". ", then before the first "; ". For example, "The table to
    // export. Repeat it." becomes "The table to export". A single sentence loses its final period
    // through the chop below.
    QString d = help.section(QStringLiteral(". "), 0, 0).section(QStringLiteral("; "), 0, 0);
    if (d.endsWith(QLatin1Char('.'))) d.chop(1);
    // Backslashes are escaped first, so the backslashes added by the later escapes are not
    // doubled. [ ] and : separate the parts of a zsh _arguments spec. ' becomes '\'' because
    // zshSpecs wraps the whole spec in single quotes.
    d.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    d.replace(QLatin1Char('['), QStringLiteral("\\["));
    d.replace(QLatin1Char(']'), QStringLiteral("\\]"));
    d.replace(QLatin1Char(':'), QStringLiteral("\\:"));
    d.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return d;
}

QString zshAction(const OptionSpec& o) {
    // The message zsh shows for the value: "FILE" becomes "file", and "A|B" becomes "a b".
    const QString message = o.valueName.toLower().replace(QLatin1Char('|'), QLatin1Char(' '));
    switch (valueKind(o)) {
        // An action of a single space makes zsh show the message and offer no matches.
        case ValueKind::None: return message + QStringLiteral(": ");
        case ValueKind::Words: return message + QStringLiteral(":(") + o.words().join(QLatin1Char(' ')) + QLatin1Char(')');
        case ValueKind::File: return message + QStringLiteral(":_files");
        case ValueKind::Folder: return message + QStringLiteral(":_files -/");
        // The helper defined in kZshHead, which asks the tool for the login's tables.
        case ValueKind::Table: return message + QStringLiteral(":_stavrix_export_tables");
    }
    return message;
}

// One zsh completion entry per name: "*--table=[The table to export]:name:…".
QStringList zshSpecs(const OptionSpec& o) {
    QStringList specs;
    for (const QString& n : o.names) {
        const bool letter = n.size() == 1;
        // A leading "*" lets zsh offer a repeatable option again after it has been used.
        QString spec = (o.repeatable ? QStringLiteral("*") : QString()) + (letter ? QStringLiteral("-") : QStringLiteral("--")) + n;
        // "-t+" accepts the value joined to the letter or as the next word. "--table=" accepts it
        // after "=" or as the next word.
        if (!o.isSwitch()) spec += letter ? QStringLiteral("+") : QStringLiteral("=");
        spec += QLatin1Char('[') + zshDescription(o.help) + QLatin1Char(']');
        if (!o.isSwitch()) spec += QLatin1Char(':') + zshAction(o);
        // Single quotes keep zsh from reading the brackets, colons and parentheses of the spec as
        // globs.
        specs << QLatin1Char('\'') + spec + QLatin1Char('\'');
    }
    return specs;
}

// The table helper passes the words from the second up to CURRENT-2, leaving out the option being
// completed. When the current word is "--opt=value", the option lies inside it, so the words go up
// to CURRENT-1. The head ends in "_arguments -S \", and zshCompletion appends the specs after it.
const char* const kZshHead = R"script(#compdef stavrix-export
# zsh completion for stavrix-export, made by stavrix-export --shell-completion zsh
# from its table of options.

# The tables of the login that the words typed before the option being
# completed give, one a line; nothing when the server cannot be reached.
_stavrix_export_table_names() {
  local last=$((CURRENT - 2)) w tool=${words[1]}
  [[ ${words[CURRENT]} == --*=* ]] && last=$((CURRENT - 1))
  local -a given
  for w in "${(@)words[2,last]}"; do
    [[ $w == '~/'* ]] && w=$HOME/${w#'~/'}
    given+=("$w")
  done
  [[ $tool == '~/'* ]] && tool=$HOME/${tool#'~/'}
  "$tool" "${given[@]}" --complete-tables 2>/dev/null
}

_stavrix_export_tables() {
  local -a tables
  tables=(${(f)"$(_stavrix_export_table_names)"})
  compadd -a tables
}

_stavrix_export() {
  _arguments -S \
)script";

}  // namespace

// The order of the checks decides ties. Switches come first, and the table option is checked by
// its id before its words, so its values come from the server. Then come word lists, then the
// value names FILE or PATH (files) and DIR (folders). Any other value name gets no completion.
ValueKind valueKind(const OptionSpec& o) {
    if (o.isSwitch()) return ValueKind::None;
    if (o.id == Opt::Table) return ValueKind::Table;
    if (o.words != nullptr) return ValueKind::Words;
    if (o.valueName == QLatin1String("FILE") || o.valueName == QLatin1String("PATH")) return ValueKind::File;
    if (o.valueName == QLatin1String("DIR")) return ValueKind::Folder;
    return ValueKind::None;
}

QString bashCompletion() {
    const QString script = QString::fromUtf8(kBashHead) + bashCases();
    return script + QString::fromUtf8(kBashTail).arg(shownNames().join(QLatin1Char(' ')));
}

QString zshCompletion() {
    QStringList specs;
    for (const OptionSpec& o : optionTable())
        if (!o.hidden()) specs << zshSpecs(o);
    // Joining with a backslash and newline puts each spec on its own continued line of the
    // _arguments call. The final line calls the function with the shell's arguments.
    return QString::fromUtf8(kZshHead) + QStringLiteral("    ") + specs.join(QStringLiteral(" \\\n    ")) +
           QStringLiteral("\n}\n\n_stavrix_export \"$@\"\n");
}

// The match is exact and case-sensitive: "Bash" gets the error text, and the return value is
// false.
bool completionScript(const QString& shell, QString& script) {
    if (shell == QLatin1String("bash")) {
        script = bashCompletion();
        return true;
    }
    if (shell == QLatin1String("zsh")) {
        script = zshCompletion();
        return true;
    }
    script = QStringLiteral("Unknown --shell-completion value \"%1\": use bash or zsh.").arg(shell);
    return false;
}

}  // namespace cli
