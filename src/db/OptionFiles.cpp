#include "db/OptionFiles.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace db {
namespace {

// Directives nested deeper than this are skipped, as the clients skip them.
constexpr int kMaxIncludeDepth = 10;

// Blank as in the C locale. The clients' own reader also takes byte 0xA0
// for a blank (a Latin-1 no-break space) and so cuts the end off a UTF-8
// value such as "voilà"; the library's reader keeps it, and so do we.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

QByteArray rightTrimmed(const QByteArray& text) {
    qsizetype end = text.size();
    while (end > 0 && isBlank(text[end - 1])) --end;
    return text.left(end);
}

// The line up to a "#" outside quotes. Inside quotes a backslash keeps the
// next character from closing them.
QByteArray withoutEndComment(const QByteArray& line) {
    char quote = 0;
    bool escaped = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if ((c == '\'' || c == '"') && !escaped) {
            if (quote == 0)
                quote = c;
            else if (quote == c)
                quote = 0;
        }
        if (quote == 0 && c == '#') return line.left(i);
        escaped = quote != 0 && c == '\\' && !escaped;
    }
    return line;
}

// A value as written after "=": without the quotes around it when it
// begins and ends with the same one, and with the clients' escapes read.
// An unknown escape keeps its backslash, as does one at the very end.
QByteArray valueOf(QByteArray v) {
    v = v.trimmed();
    if (v.size() > 1 && (v.front() == '"' || v.front() == '\'') && v.front() == v.back()) v = v.mid(1, v.size() - 2);
    QByteArray out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const char c = v[++i];
        static constexpr std::pair<char, char> kEscapes[] = {{'n', '\n'}, {'t', '\t'}, {'r', '\r'}, {'b', '\b'},
                                                             {'s', ' '},  {'"', '"'},  {'\'', '\''}, {'\\', '\\'}};
        const auto* e = std::find_if(std::begin(kEscapes), std::end(kEscapes), [c](auto p) { return p.first == c; });
        if (e == std::end(kEscapes)) out += '\\';
        out += e == std::end(kEscapes) ? c : e->second;
    }
    return out;
}

// As the clients match options: "_" and "-" alike, and "loose-" (in any
// case) only says not to fail on an option unknown.
QString normalisedKey(const QByteArray& key) {
    QString k = QString::fromUtf8(key);
    k.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (k.startsWith(QLatin1String("loose-"), Qt::CaseInsensitive)) k.remove(0, 6);
    return k;
}

// "!include" and "!includedir" as the clients read them: the keyword, then
// blanks or the end of the line, then the argument.
std::optional<QByteArray> directiveArgument(const QByteArray& directive, const char* keyword) {
    const qsizetype n = qsizetype(std::strlen(keyword));
    if (!directive.startsWith(keyword) || (directive.size() > n && !isBlank(directive[n]))) return std::nullopt;
    return directive.mid(n).trimmed();
}

// The ".cnf" files of a folder in byte order of their names, as the
// clients read them; false with errno when the folder cannot be read.
bool cnfFilesIn(const QString& folder, QStringList& files) {
    struct Closer {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    const std::unique_ptr<DIR, Closer> d(::opendir(QFile::encodeName(folder).constData()));
    if (d == nullptr) return false;
    std::vector<QByteArray> names;
    while (const dirent* e = ::readdir(d.get())) {
        const QByteArray name(e->d_name);
        if (name.endsWith(".cnf")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const QByteArray& name : names) files << prefix + QFile::decodeName(name);
    return true;
}

// Where the reading of one file stands.
struct Place {
    QString file;
    int line = 0;
    int depth = 0;       // how many includes led here
    QString group;       // the group the line is in
    bool seenGroup = false;
    bool keep = false;   // the group is one of those read
};

class Reader {
public:
    explicit Reader(const QString& ownGroup) : groups_{"client", "client-server", "client-mariadb"} {
        if (!ownGroup.isEmpty()) groups_ << ownGroup;
    }

    // False when the file cannot be opened.
    bool read(const QString& file, int depth);
    void readRequired(const QString& file) {
        if (!read(file, 0)) warn(QStringLiteral("Could not open required defaults file: %1").arg(file));
    }
    OptionFileContents contents;

private:
    bool line(QByteArray text, Place& at);
    bool directive(const QByteArray& text, const Place& at);
    bool includeFolder(const QString& folder, const Place& at);
    void option(const QByteArray& text, const Place& at);
    void warn(const QString& text) { contents.warnings << text + QLatin1Char('.'); }

    QStringList groups_;
};

bool Reader::read(const QString& file, int depth) {
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) return false;
    // Another user could have written it: the clients do not read it.
    if ((st.st_mode & S_IWOTH) != 0 && S_ISREG(st.st_mode)) {
        warn(QStringLiteral("World-writable config file '%1' is ignored").arg(file));
        return true;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    Place at;
    at.file = file;
    at.depth = depth;
    while (!f.atEnd()) {
        ++at.line;
        if (!line(f.readLine(), at)) break;
    }
    return true;
}

// One line; false when the rest of the file is to be left, where the
// clients give up on it.
bool Reader::line(QByteArray text, Place& at) {
    text = text.trimmed();
    if (text.isEmpty() || text.startsWith('#') || text.startsWith(';')) return true;
    if (text.startsWith('!')) return directive(text.mid(1).trimmed(), at);
    if (text.startsWith('[')) {
        const qsizetype end = text.indexOf(']');
        if (end < 0) {
            warn(QStringLiteral("Wrong group definition in config file: %1 at line %2").arg(at.file).arg(at.line));
            return false;
        }
        at.group = QString::fromUtf8(rightTrimmed(text.mid(1, end - 1)));
        at.seenGroup = true;
        at.keep = groups_.contains(at.group, Qt::CaseInsensitive);
        return true;
    }
    if (!at.seenGroup) {
        warn(QStringLiteral("Found option without preceding group in config file: %1 at line: %2")
                 .arg(at.file)
                 .arg(at.line));
        return false;
    }
    if (at.keep) option(text, at);
    return true;
}

bool Reader::directive(const QByteArray& text, const Place& at) {
    const std::optional<QByteArray> folder = directiveArgument(text, "includedir");
    const std::optional<QByteArray> file = folder ? std::nullopt : directiveArgument(text, "include");
    if (!folder && !file) return true;  // not one the clients know: left alone
    if (at.depth >= kMaxIncludeDepth) {
        warn(QStringLiteral("skipping '!%1' directive as maximum include recursion level was reached in file %2 "
                            "at line %3")
                 .arg(QString::fromUtf8(text), at.file)
                 .arg(at.line));
        return true;
    }
    const QByteArray& argument = folder ? *folder : *file;
    if (argument.isEmpty()) {
        warn(QStringLiteral("Wrong '!%1' directive in config file: %2 at line %3")
                 .arg(QLatin1String(folder ? "includedir" : "include"), at.file)
                 .arg(at.line));
        return false;
    }
    if (folder) return includeFolder(QFile::decodeName(argument), at);
    read(QFile::decodeName(argument), at.depth + 1);  // a missing one is left out
    return true;
}

bool Reader::includeFolder(const QString& folder, const Place& at) {
    QStringList files;
    if (!cnfFilesIn(folder, files)) {
        const int error = errno;
        warn(QStringLiteral("Can't read dir of '%1' (Errcode: %2 \"%3\")")
                 .arg(folder)
                 .arg(error)
                 .arg(QString::fromLocal8Bit(std::strerror(error))));
        return false;
    }
    for (const QString& f : files) read(f, at.depth + 1);
    return true;
}

void Reader::option(const QByteArray& text, const Place& at) {
    const QByteArray bare = rightTrimmed(withoutEndComment(text));
    const qsizetype equals = bare.indexOf('=');
    const QByteArray key = rightTrimmed(equals < 0 ? bare : bare.left(equals));
    if (key.isEmpty()) return;
    std::optional<QString> value;
    if (equals >= 0) value = QString::fromUtf8(valueOf(bare.mid(equals + 1)));
    const QString named = normalisedKey(key);
    const bool loose = named.size() != QString::fromUtf8(key).size();
    contents.entries.push_back({at.group, named, value, at.file, at.line, loose});
}

// The whole number at the start of a text, as the library reads a port.
unsigned leadingNumber(const QString& text) { return unsigned(std::atoi(text.toUtf8().constData())); }

// A login option without a value is left out: the clients refuse it (or
// ask for a password), and the library's reader passes it over.
void takeLogin(OptionFileLogin& login, const OptionFileEntry& e) {
    if (!e.value) return;
    const QString& value = *e.value;
    const struct {
        const char* key;
        QString* field;
    } texts[] = {{"host", &login.host},         {"user", &login.user},     {"password", &login.password},
                 {"database", &login.database}, {"socket", &login.socket}};
    for (const auto& t : texts)
        if (e.key == QLatin1String(t.key)) *t.field = value;
    if (e.key == QLatin1String("port")) login.port = leadingNumber(value);
    if (e.key != QLatin1String("protocol")) return;
    if (const std::optional<Protocol> p = protocolFromName(value)) {
        login.protocol = *p;
    } else {
        login.warnings << QStringLiteral("Unknown protocol \"%1\" in config file: %2 at line %3 is ignored; "
                                         "use tcp or socket.")
                              .arg(value, e.file)
                              .arg(e.line);
    }
}

}  // namespace

QStringList defaultOptionFiles() {
    QStringList folders{QStringLiteral("/etc"), QStringLiteral("/etc/mysql")};
    // MYSQL_HOME counts only without MARIADB_HOME; set but empty, either names "/".
    const char* home = std::getenv("MARIADB_HOME");
    if (home == nullptr) home = std::getenv("MYSQL_HOME");
    if (home != nullptr && !folders.contains(QFile::decodeName(home))) folders << QFile::decodeName(home);
    QStringList files;
    for (const QString& folder : folders) files << folder + QStringLiteral("/my.cnf");
    if (const char* user = std::getenv("HOME")) files << QFile::decodeName(user) + QStringLiteral("/.my.cnf");
    return files;
}

OptionFileContents readOptionFileEntries(const OptionFileChoice& choice) {
    Reader reader(choice.group);
    if (choice.none) return reader.contents;
    if (!choice.onlyFile.isEmpty()) {
        reader.readRequired(choice.onlyFile);
    } else {
        for (const QString& file : defaultOptionFiles()) reader.read(file, 0);
    }
    if (!choice.extraFile.isEmpty()) reader.readRequired(choice.extraFile);
    return reader.contents;
}

OptionFileLogin readOptionFiles(const OptionFileChoice& choice) {
    const OptionFileContents contents = readOptionFileEntries(choice);
    OptionFileLogin login;
    login.warnings = contents.warnings;
    for (const OptionFileEntry& e : contents.entries) takeLogin(login, e);
    return login;
}

}  // namespace db
