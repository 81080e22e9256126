#include "export/output/HiddenNames.h"

#include "export/output/TargetPath.h"
#include "platform/TemporaryFiles.h"

#include <QRandomGenerator>

#include <cerrno>

namespace exporter {
namespace {

// A random 64-bit number in base 36 has at most this many letters.
constexpr qsizetype kRandomLetters = 13;

// The hidden name's start beside target: "." + its name + ".", followed by
// random letters. A name too long for that is shortened, at the start of a
// UTF-8 character, so that every name the folder allows gets a temporary one.
QByteArray hiddenStem(const QByteArray& target) {
    const QByteArray dir = dirOf(target);
    QByteArray name = nameOf(target);
    const qsizetype room = qMax<qsizetype>(1, nameMax(dir) - 2 - kRandomLetters);
    if (name.size() > room) {
        qsizetype cut = room;
        while (cut > 1 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.truncate(cut);
    }
    return dir + "/." + name + '.';
}

}  // namespace

int createUnderFreshName(const QByteArray& target, const std::function<bool(const char*)>& create,
                         QByteArray& name, int& slot) {
    const QByteArray stem = hiddenStem(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray candidate = stem + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const int held = platform::TemporaryFiles::hold(candidate.constData());
        if (create(candidate.constData())) {
            name = candidate;
            slot = held;
            return 0;
        }
        const int error = errno;
        platform::TemporaryFiles::release(held);
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

}  // namespace exporter
