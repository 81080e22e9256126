#pragma once

#include "cli/OptionTable.h"

#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <set>

namespace cli {

// One option an option file gives in the tool's own group: its key as the
// file writes it and its value, if any.
struct FileOption {
    QString key;
    std::optional<QString> value;
    QString file{};  // where it stands, for messages; empty when unknown
    int line = 0;
};

// What stavrix-export was given, option by option: the command line over
// the option files. An option the command line gives keeps only its own
// values; one it leaves out takes the files'.
class OptionValues {
public:
    OptionValues() = default;
    // What a parser that has the table's options read.
    static OptionValues fromParser(const QCommandLineParser& parser);

    // Adds the files' options beneath the command line's, as the server's
    // own tools read their group: "_" and "-" alike, "loose-" before one
    // that may be unknown, a switch set alone or by 1/ON/TRUE, cleared by
    // 0/OFF/FALSE or "skip-". The login's keys (host, port, user, password,
    // database, socket, protocol) are the login's, read apart. False, with
    // the reason in `error`, for an option the tool does not know or that
    // only the command line gives.
    bool addFromFiles(const QList<FileOption>& options, QString& error);

    bool isSet(Opt id) const { return values_.count(id) > 0; }
    // The last value given.
    QString value(Opt id) const;
    QStringList values(Opt id) const;
    // Whether the value comes from an option file.
    bool fromFiles(Opt id) const { return fromFiles_.count(id) > 0; }
    // Leaves an option as never given.
    void clear(Opt id) { values_.erase(id); }

private:
    bool addOne(const FileOption& option, std::map<Opt, QStringList>& files, QString& error) const;

    std::map<Opt, QStringList> values_;
    std::set<Opt> fromFiles_;
};

// The keys of the login that option files give in every group they read.
bool isLoginKey(const QString& key);

}  // namespace cli
