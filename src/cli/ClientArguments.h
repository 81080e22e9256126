#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

namespace cli {

// The argument forms the server's clients take that QCommandLineParser
// cannot read: a password option whose value is optional ("-p" and
// "--password" ask for it, "-pVALUE" and "--password=VALUE" give it) and
// short options with their value attached ("-uann", "-P3307", "-Dshop").
struct ClientArguments {
    QStringList args;  // the rest, for the parser; attached values as "--user=ann"
    enum class Password { NotGiven, Ask, Given } password = Password::NotGiven;
    QString passwordValue;
    // Which of the original arguments hold the password, to be hidden from
    // other users' view of the process.
    QList<int> secretArguments;
    QString error;  // a usage error, or empty
};

// Reads the password and attached short options out of args (args[0] is the
// program). `options` are the parser's, so that a word that is the value of
// another option ("--separator -p") or a long option written with one dash
// ("-port") is left alone. Reading stops at "--".
ClientArguments readClientArguments(const QStringList& args, const QList<QCommandLineOption>& options);

// Overwrites the password in an argument that holds one ("-pVALUE",
// "--password=VALUE") in place, so that the process's command line no
// longer shows it.
void hideSecret(char* argument);

}  // namespace cli
