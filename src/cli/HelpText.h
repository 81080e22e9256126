#pragma once

#include <QString>

namespace cli {

// What stavrix-export --help prints: the usage, the options of the table
// group by group (a group's note after its options), the exit statuses,
// three examples and where the manual page is.
QString exportHelpText();

// The lines of one option in the help: its names and value, then its text
// wrapped to the help's width, in a column of its own.
QString helpEntry(const QString& names, const QString& text);

}  // namespace cli
