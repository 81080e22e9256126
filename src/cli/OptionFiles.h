#pragma once

#include "db/OptionFiles.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QCommandLineParser;

namespace cli {

// The group of the option files that is stavrix-export's own.
inline constexpr const char* kOptionFileGroup = "stavrix-export";

// Reads the option files a choice names: the database library's reader
// (db::readOptionFiles), or a stand-in in tests.
using OptionFileReader = std::function<db::OptionFileLogin(const db::OptionFileChoice&)>;

// --no-defaults, --defaults-file and --defaults-extra-file.
QList<QCommandLineOption> optionFileCommandLineOptions();

// Which files to read, from a parser that has parsed `args` with those
// options. As for the server's clients, --no-defaults must come first. A
// file named must be readable. False, with the reason in `error`, when not.
bool readOptionFileChoice(const QCommandLineParser& parser, const QStringList& args, db::OptionFileChoice& choice,
                          QString& error);

}  // namespace cli
