/*
 * Turns the wizard's login fields into a connection string and reads such a string back into
 * ConnectionParams. Building and parsing share one quoting rule: a value holding ";" or "{" goes
 * between braces with each "}" doubled, and the parser undoes exactly that. Parsing walks the text
 * once, pair by pair, and keeps only the keywords it knows. It checks the driver and port after
 * the whole string is read, and every refusal is a core::Failure under kErrConnectionString.
 */
#include "db/ConnectionString.h"

#include "db/Errors.h"
#include "core/Failure.h"

#include <algorithm>

namespace db {
namespace {

// A plain value is returned unchanged. "a;b" becomes "{a;b}", and "x{y}" becomes "{x{y}}}", whose
// doubled "}" the parser reads back as one.
QString value(const QString& v) {
    if (!v.contains(QLatin1Char(';')) && !v.contains(QLatin1Char('{'))) return v;
    QString braced = v;
    braced.replace(QLatin1String("}"), QLatin1String("}}"));
    return QLatin1Char('{') + braced + QLatin1Char('}');
}

[[noreturn]] void fail(const QString& text) { throw core::Failure(kErrConnectionString, text); }

}  // namespace

// kDriverName already carries its own braces, so it is appended without value(). Every pair, the
// last included, ends in ";".
QString BuildConnectionString(const state::WizardState& s) {
    return QStringLiteral("DRIVER=") + QLatin1String(kDriverName) + QLatin1Char(';') +
           QStringLiteral("SERVER=") + value(s.Server) + QLatin1Char(';') +
           QStringLiteral("USER=") + value(s.User) + QLatin1Char(';') +
           QStringLiteral("PASSWORD=") + value(s.Password) + QLatin1Char(';') +
           QStringLiteral("DATABASE=") + value(s.Database) + QLatin1Char(';') +
           QStringLiteral("PORT=") + value(s.Port) + QLatin1Char(';');
}

ConnectionParams parseConnectionString(const QString& text) {
    ConnectionParams p;
    QString driver;
    QString port;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        const qsizetype semi = text.indexOf(QLatin1Char(';'), i);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // A pair without "=": ODBC ignores empty pairs; anything else is malformed.
            const QString junk = text.mid(i, semi < 0 ? n - i : semi - i).trimmed();
            if (!junk.isEmpty()) fail(QStringLiteral("Malformed connection string near \"%1\".").arg(junk));
            i = semi < 0 ? n : semi + 1;
            continue;
        }
        const QString key = text.mid(i, eq - i).trimmed().toUpper();
        QString val;
        i = eq + 1;
        // Only a "{" right after "=" opens a braced value, so "SERVER= {a}" is read unbraced as "
        // {a}". For example, PWD={a}}b;c} gives the password a}b;c.
        if (i < n && text[i] == QLatin1Char('{')) {
            ++i;
            for (;;) {
                if (i >= n) fail(QStringLiteral("Unclosed brace in the value of %1.").arg(key));
                if (text[i] == QLatin1Char('}')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('}')) {
                        val += QLatin1Char('}');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                val += text[i++];
            }
            // Only blanks may stand between the closing brace and the ";".
            while (i < n && text[i] == QLatin1Char(' ')) ++i;
            if (i < n && text[i] != QLatin1Char(';'))
                fail(QStringLiteral("Unexpected text after the braced value of %1.").arg(key));
            // The driver's braces are put back so the value can be compared with kDriverName,
            // which is written with them.
            val = (key == QLatin1String("DRIVER")) ? QLatin1Char('{') + val + QLatin1Char('}') : val;
        } else {
            // An unbraced value runs to the next ";" or the end and is kept untrimmed, any "="
            // included.
            const qsizetype end = text.indexOf(QLatin1Char(';'), i);
            val = text.mid(i, end < 0 ? n - i : end - i);
            i = end < 0 ? n : end;
        }
        if (i < n) ++i;  // the ";"

        // A key given twice keeps its last value; UID, PWD and DB count the same as USER, PASSWORD
        // and DATABASE.
        if (key == QLatin1String("DRIVER")) driver = val;
        else if (key == QLatin1String("SERVER")) p.server = val;
        else if (key == QLatin1String("USER") || key == QLatin1String("UID")) p.user = val;
        else if (key == QLatin1String("PASSWORD") || key == QLatin1String("PWD")) p.password = val;
        else if (key == QLatin1String("DATABASE") || key == QLatin1String("DB")) p.database = val;
        else if (key == QLatin1String("PORT")) port = val;
        // Other keywords are the driver's business; this one has none to take.
    }

    // This is checked after the loop, so a string without DRIVER fails even when everything else
    // parsed.
    if (driver.trimmed().compare(QLatin1String(kDriverName), Qt::CaseInsensitive) != 0) {
        fail(driver.isEmpty()
                 ? QStringLiteral("The connection string names no driver.")
                 : QStringLiteral("Data source name not found and no default driver specified: %1")
                       .arg(driver));
    }
    if (!port.isEmpty()) {
        bool ok = false;
        const uint v = port.toUInt(&ok);
        // Besides toUInt succeeding, every character must be an ASCII digit, so a sign, a blank or
        // another script's digit is refused. "0" and "70000" fail the range.
        const bool digitsOnly =
            std::all_of(port.begin(), port.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
        if (!ok || !digitsOnly || v < 1 || v > 65535)
            fail(QStringLiteral("Invalid port \"%1\": the port must be a whole number from 1 to 65535.")
                     .arg(port));
        p.port = v;
    }
    return p;
}

}  // namespace db
