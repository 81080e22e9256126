#pragma once

#include <QString>

namespace cli {

// What the shell's completion offers after an option: nothing of its own
// (a value to type), one of some words, a file, a folder, or a table of the
// login typed so far.
enum class ValueKind { None, Words, File, Folder, Table };

struct OptionSpec;
ValueKind valueKind(const OptionSpec& option);

// The completion scripts of stavrix-export for bash and zsh, made from the
// table of options: every option shown in --help, the words of those that
// take one of a few, file and folder names, and the tables of the login
// (stavrix-export --complete-tables with the words typed so far).
QString bashCompletion();
QString zshCompletion();

// --shell-completion SHELL: the script in `script`, or false with the
// usage error there.
bool completionScript(const QString& shell, QString& script);

}  // namespace cli
