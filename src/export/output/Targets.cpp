/*
 * Chooses the output target for a path in a fixed order: an empty path is refused, then standard
 * output is tried, then an S3 URL. Any other path is examined, and it is written in place when it
 * names a file that is not regular. The object helpers act only on S3 URLs and resolve the store
 * settings anew for each call; for a local path they do nothing.
 */
#include "export/output/Targets.h"

#include "export/output/Descriptor.h"
#include "export/output/InPlaceTarget.h"
#include "export/output/S3Folder.h"
#include "export/output/S3Target.h"
#include "export/output/TargetPath.h"

#include <cerrno>

namespace exporter {

std::unique_ptr<OutputTarget> Targets::open(const QString& path, std::stop_token stop) const {
    if (path.isEmpty()) failOutput(EINVAL, QStringLiteral("No output file name was given."));
    if (isStandardOutput(path)) return InPlaceTarget::standardOutput(path, std::move(stop));
    if (S3Location::isUrl(path))
        return std::make_unique<S3Target>(S3Location::object(path), S3Settings::resolve(store_, *environment_), stop);
    const TargetPath target = TargetPath::examine(path);
    // examine() has already raised a failure for a folder, an overlong name or an unwritable file.
    if (target.inPlace()) return InPlaceTarget::open(target, std::move(stop));
    return std::make_unique<LocalFileTarget>(target, local_, std::move(stop));
}

QStringList Targets::objectsUnder(const QString& folder, std::stop_token stop) const {
    if (!S3Location::isUrl(folder)) return {};
    return S3Folder(S3Location::folder(folder), S3Settings::resolve(store_, *environment_), std::move(stop)).objects();
}

void Targets::removeObject(const QString& path, std::stop_token stop) const {
    if (!S3Location::isUrl(path)) return;
    const S3Location where = S3Location::object(path);
    S3Folder(where, S3Settings::resolve(store_, *environment_), std::move(stop)).remove(path);
}

bool Targets::fetchObject(const QString& path, const QString& file, std::stop_token stop) const {
    if (!S3Location::isUrl(path)) return false;
    const S3Location where = S3Location::object(path);
    return S3Folder(where, S3Settings::resolve(store_, *environment_), std::move(stop)).fetch(path, file);
}

}  // namespace exporter
