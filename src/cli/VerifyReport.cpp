/*
 * Turns a manifest check into the lines --verify prints and its exit status. An unusable or faulty
 * check passes on its fault lines with status 2 or 1; a whole one reports the files and tables,
 * and still ends with 2 when some tables have no server figures to compare.
 */
#include "cli/VerifyReport.h"

namespace cli {

VerifyReport verifyReport(const exporter::ManifestCheck& check) {
    using Result = exporter::ManifestCheck::Result;
    switch (check.result) {
        case Result::Unusable: return {check.faults, 2};
        case Result::Faulty: return {check.faults, 1};
        case Result::Whole: break;
    }
    // "1 file holds" for one file, "3 files hold" for three.
    const QString files = check.files == 1 ? QStringLiteral("1 file holds") : QStringLiteral("%1 files hold").arg(check.files);
    QStringList lines{QStringLiteral("%1 what %2 lists.").arg(files, check.manifest)};
    if (!check.tables.isEmpty())
        lines << QStringLiteral("The server holds the rows of %1 as exported.").arg(check.tables.join(QStringLiteral(", ")));
    // Status 0 only when every table had figures to compare.
    if (check.uncompared.isEmpty()) return {lines, 0};
    const QString snapshots =
        check.snapshots == 1 ? QStringLiteral("1 snapshot") : QStringLiteral("%1 snapshots").arg(check.snapshots);
    lines << QStringLiteral("The manifest keeps no server figures for %1, whose files a resumed export read in %2: "
                            "--against-server has nothing to compare.")
                 .arg(check.uncompared.join(QStringLiteral(", ")), snapshots);
    return {lines, 2};
}

}  // namespace cli
