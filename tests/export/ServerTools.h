#pragma once

// Running programs against the test server: the export tool, the mariadb
// client, Python; and the table of every common column type.

#include "db/ConnectionParams.h"
#include "support/TestServer.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

struct Ran {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end; with a config home, the tool finds no stored settings.
inline Ran run(const QString& program, const QStringList& args, const QByteArray& input = QByteArray(),
               const QString& configHome = QString()) {
    QProcess p;
    if (!configHome.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        p.setProcessEnvironment(env);
    }
    p.start(program, args);
    if (!p.waitForStarted()) return {-1, {}, program.toUtf8() + " did not start"};
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// The mariadb client in the scratch database, with files read from this side.
inline Ran client(const ScratchDatabase& db, const QString& sql) {
    const db::ConnectionParams s = db.login();
    return run(QStringLiteral("mariadb"),
               {"--no-defaults", "--default-character-set=utf8mb4", "--local-infile=1", "--batch",
                "--skip-column-names", "-h", s.server, "-P", s.port, "-u", s.user, "--password=" + s.password,
                db.name()},
               sql.toUtf8());
}

// Statements that end with ";" and a line end, one at a time.
inline void execScript(ScratchDatabase& db, const char* script) {
    for (const QString& statement : QString::fromUtf8(script).split(QStringLiteral(";\n")))
        if (!statement.trimmed().isEmpty()) db.exec(statement);
}

// A table of every common column type, with values that test the format.
inline const char* const kEveryTypeTable = R"(
CREATE TABLE every (id INT PRIMARY KEY, ti TINYINT, tu TINYINT UNSIGNED, si SMALLINT, su SMALLINT UNSIGNED,
 mi MEDIUMINT, mu MEDIUMINT UNSIGNED, i INT, iu INT UNSIGNED, bi BIGINT, bu BIGINT UNSIGNED, de DECIMAL(30,10),
 fl FLOAT, db DOUBLE, d DATE, dt DATETIME(6), tm TIME(3), ts TIMESTAMP(6) NULL, yr YEAR, c CHAR(10), vc VARCHAR(100),
 tx TEXT, l1 VARCHAR(20) CHARACTER SET latin1, en ENUM('a','b,c','"q"',''), st SET('x','y','z'), bn BINARY(4),
 vb VARBINARY(20), bl BLOB, js JSON, bt BIT(10));
INSERT INTO every VALUES
 (1, -128, 255, -32768, 65535, -8388608, 16777215, -2147483648, 4294967295, -9223372036854775808,
  18446744073709551615, -12345678901234567890.0123456789, 1.23457, 0.1, '2024-02-29', '2024-02-29 23:59:58.123456',
  '-838:59:59.000', '2038-01-19 03:14:07.999999', 2155, 'NULL', 'a,b"c"\r\nd', 'line\nbreak', 'Zoë', 'b,c', 'x,z',
  X'00FF0D0A', X'0D0A00FF2C22', X'000102FF', '{"a": [1, "x,y"]}', b'1010101010'),
 (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
 (3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3.4e38, 1.7976931348623157e308, '0000-00-00', '1000-01-01 00:00:00',
  '00:00:00', '1980-01-01 00:00:01', 1901, '', '', '', '', '', '', X'', X'', X'', '[]', b'0'),
 (4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0.0000000001, -1.5, 4.9e-324, '9999-12-31', '9999-12-31 23:59:59.999999',
  '838:59:59.999', NULL, 0, '"', '"NULL"', 'NULL ', '"', '"q"', '', X'22', X'4E554C4C', X'2C', 'null',
  b'1111111111'),
 (5, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0.1, 1e-7, '2000-01-01', '2000-01-01 00:00:00.000001', '12:34:56.789',
  '2000-01-01 00:00:00', 2000, 'null', '=1+2', '@SUM(A1)', '\t-x', 'a', 'y', X'7F80', X'E29883',
  'Zoë ☃ 𝄞', '"x"', b'0000000001'),
 (6, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, -0, 3, '2001-01-01', NULL, NULL, NULL, NULL, ' ', ' , ', '\r', ',', 'b,c',
  'x,y,z', X'0D', X'0A', REPEAT(X'00FF0D0A2C22', 5000), '{"s": "\\r\\n\\"x\\""}', b'0000000000')
)";

}  // namespace testsupport
