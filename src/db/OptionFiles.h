#pragma once

#include "db/LinkOptions.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace db {

// Which option files to read, chosen as the server's own clients choose
// them: by default the usual ones (defaultOptionFiles() and those they
// include), their [client] groups and the program's own group.
struct OptionFileChoice {
    QString group;      // the program's own group, e.g. "stavrix-export"
    bool none = false;  // read no file at all
    QString onlyFile;   // read this file instead of the usual ones
    QString extraFile;  // read this file after the others
};

// One option as a file gives it.
struct OptionFileEntry {
    QString group;                 // as the file names it: "client", "stavrix-export"
    QString key;                   // "_" written as "-", without a "loose-" prefix
    std::optional<QString> value;  // none for an option without "=" (a flag)
    QString file;
    int line = 0;                  // from 1
    bool loose = false;            // written with "loose-": no failure if unknown
};

// What the files say, in reading order: a later entry overrides an earlier
// one of the same key. The warnings are lines for standard error, in the
// clients' words.
struct OptionFileContents {
    std::vector<OptionFileEntry> entries;
    QStringList warnings;
};

// The files read by default, in order, as the MariaDB clients read them on
// Linux: /etc/my.cnf, /etc/mysql/my.cnf, my.cnf in $MARIADB_HOME (or else in
// $MYSQL_HOME), then ~/.my.cnf.
QStringList defaultOptionFiles();

// Reads the chosen files as the server's clients do, and keeps the entries
// of the groups [client], [client-server], [client-mariadb] and the
// program's own. "!include FILE" reads FILE there; "!includedir DIR" the
// files in DIR whose names end in ".cnf", in byte order of their names. A
// world-writable file is skipped, with a warning. A file named in the
// choice that cannot be read gives a warning; a usual one that is missing
// is left out silently. Nothing is connected to.
OptionFileContents readOptionFileEntries(const OptionFileChoice& choice);

// What the files say of a login; a text is empty and the port 0 where no
// file sets it.
struct OptionFileLogin {
    QString host;
    QString user;
    QString password;
    QString database;
    unsigned port = 0;
    QString socket{};
    Protocol protocol = Protocol::Default;
    QStringList warnings{};  // the reader's, and a protocol word not understood
};

// The login from readOptionFileEntries: host, user, password, database,
// port, socket and protocol, the last entry of each winning.
OptionFileLogin readOptionFiles(const OptionFileChoice& choice);

}  // namespace db
