#pragma once

#include <QString>

namespace platform {

// Asks for a secret on the process's terminal (/dev/tty, whatever standard
// input and output are), as the server's clients ask for a password: the
// prompt is written there and one line is read with echo off. False, with
// the reason in `error`, when there is no terminal. A signal that ends the
// program while it waits puts the terminal's echo back first.
bool askOnTerminal(const QString& prompt, QString& answer, QString& error);

// The width in columns of the terminal a descriptor writes to; 0 when it
// is no terminal (or says no width).
int terminalColumns(int fd);

}  // namespace platform
