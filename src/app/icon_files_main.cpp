// Writes the program icon as the PNG files of an icon theme, at build time:
// FOLDER/NxN/apps/stavrix.png for every size the program draws. Painting
// on an image needs no screen, nor an application object.
#include "ui/Icon.h"

#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: stavrix-icon-files FOLDER\n", stderr);
        return 2;
    }
    for (int size : ui::kIconSizes) {
        const QString folder = QFile::decodeName(argv[1]) + QStringLiteral("/%1x%1/apps").arg(size);
        const QString file = folder + QStringLiteral("/stavrix.png");
        if (!QDir().mkpath(folder) || !ui::ProgramIconImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "stavrix-icon-files: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
