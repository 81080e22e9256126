#pragma once

#include <QString>

namespace db {

// Which option files to read, chosen as the server's own clients choose
// them: by default the usual ones (/etc/my.cnf, /etc/mysql/my.cnf,
// ~/.my.cnf and those they include), their [client] groups and the
// program's own group.
struct OptionFileChoice {
    QString group;      // the program's own group, e.g. "stavrix-export"
    bool none = false;  // read no file at all
    QString onlyFile;   // read this file instead of the usual ones
    QString extraFile;  // read this file after the others
};

// What the files say of a login; a text is empty and the port 0 where no
// file sets it.
struct OptionFileLogin {
    QString host;
    QString user;
    QString password;
    QString database;
    unsigned port = 0;
};

// Reads the files with the database library's own reader, so they mean
// what they mean to the server's clients. A later file overrides an earlier
// one. Nothing is connected to, whatever the files say. A file that is
// missing reads as empty: check a file the user named before.
OptionFileLogin readOptionFiles(const OptionFileChoice& choice);

}  // namespace db
