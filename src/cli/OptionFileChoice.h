#pragma once

#include "cli/OptionValues.h"
#include "db/OptionFiles.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace cli {

// The group of the option files that is stavrix-export's own.
inline constexpr const char* kOptionFileGroup = "stavrix-export";

// What the option files say: the login (from the client groups and the
// tool's own), every other option of the tool's own group in reading
// order, and what reading them found amiss, one line each.
struct OptionFileSettings {
    db::OptionFileLogin login;
    QList<FileOption> options;
    QStringList warnings;
};

// Reads the option files a choice names: the database library's reader
// (readOptionFileSettings), or a stand-in in tests.
using OptionFileReader = std::function<OptionFileSettings(const db::OptionFileChoice&)>;
OptionFileSettings readOptionFileSettings(const db::OptionFileChoice& choice);

// Which files to read (--no-defaults, --defaults-file,
// --defaults-extra-file), from what the command line gives (`args` is it
// whole). As for the server's clients, --no-defaults must come first. A
// file named must be readable. False, with the reason in `error`, when not.
bool readOptionFileChoice(const OptionValues& given, const QStringList& args, db::OptionFileChoice& choice,
                          QString& error);

// What --print-defaults prints: the options the files give, as arguments,
// the password hidden.
QString printedDefaults(const OptionFileSettings& files);

}  // namespace cli
