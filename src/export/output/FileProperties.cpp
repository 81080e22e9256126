#include "export/output/FileProperties.h"

#include "export/output/Descriptor.h"

#include <cerrno>
#include <functional>
#include <optional>
#include <sys/xattr.h>
#include <vector>

namespace exporter {
namespace {

using Warn = std::function<void(const QString& what, int error)>;

// The access control list, as the kernel keeps it among the extended attributes.
constexpr char kAclName[] = "system.posix_acl_access";

// The names of path's extended attributes. False, with errno, when they
// cannot be listed.
bool attributeNames(const char* path, std::vector<QByteArray>& names) {
    QByteArray list;
    for (;;) {
        const ssize_t size = ::listxattr(path, nullptr, 0);
        if (size < 0) return false;
        list.resize(size);
        const ssize_t n = ::listxattr(path, list.data(), list.size());
        if (n >= 0) {
            list.truncate(n);
            break;
        }
        if (errno != ERANGE) return false;  // grew in between: ask again
    }
    for (const QByteArray& name : list.split('\0'))
        if (!name.isEmpty()) names.push_back(name);
    return true;
}

// One extended attribute's value, from a path or (with path null) from fd.
// False, with errno, when it cannot be read.
bool attributeValue(const char* path, int fd, const char* name, QByteArray& value) {
    const auto get = [&](void* data, std::size_t size) {
        return path ? ::getxattr(path, name, data, size) : ::fgetxattr(fd, name, data, size);
    };
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) return false;
        value.resize(size);
        const ssize_t n = get(value.data(), static_cast<std::size_t>(value.size()));
        if (n >= 0) {
            value.truncate(n);
            return true;
        }
        if (errno != ERANGE) return false;
    }
}

// The entries of an ACL's attribute: a 4-byte version, then 8 bytes each,
// tag and permissions first, little-endian. Calls f(tag, permissions&) for
// each; false when the value is not such a list.
template <class F>
bool forEachAclEntry(QByteArray& acl, F f) {
    if (acl.size() < 4 || (acl.size() - 4) % 8 != 0 || acl[0] != 2 || acl[1] != 0 || acl[2] != 0 || acl[3] != 0)
        return false;
    for (qsizetype at = 4; at < acl.size(); at += 8) {
        auto* entry = reinterpret_cast<unsigned char*>(acl.data() + at);
        const unsigned tag = entry[0] | entry[1] << 8;
        unsigned permissions = entry[2] | entry[3] << 8;
        f(tag, permissions);
        entry[2] = static_cast<unsigned char>(permissions);
        entry[3] = static_cast<unsigned char>(permissions >> 8);
    }
    return true;
}

constexpr unsigned kAclGroupObject = 0x04;
constexpr unsigned kAclMask = 0x10;

// What the owning group may do under an ACL: its entry as the mask lets it
// through. -1 when the value cannot be read.
int aclGroupRights(QByteArray acl) {
    unsigned group = 07;
    unsigned mask = 07;
    const bool read = forEachAclEntry(acl, [&](unsigned tag, unsigned& permissions) {
        if (tag == kAclGroupObject) group = permissions & 07;
        if (tag == kAclMask) mask = permissions & 07;
    });
    return read ? static_cast<int>(group & mask) : -1;
}

// The old file's extended attributes but its ACL onto fd; returns the
// ACL's value, or none when the old file had none.
std::optional<QByteArray> copyAttributes(int fd, const QByteArray& oldPath, const Warn& warn) {
    std::vector<QByteArray> names;
    if (!attributeNames(oldPath.constData(), names) && errno != ENOTSUP)
        warn(QStringLiteral("extended attributes"), errno);
    std::optional<QByteArray> acl;
    for (const QByteArray& name : names) {
        QByteArray value;
        if (!attributeValue(oldPath.constData(), -1, name.constData(), value)) {
            if (errno != ENODATA) warn(QStringLiteral("extended attribute ") + QString::fromUtf8(name), errno);
            continue;
        }
        if (name == kAclName) {
            acl = value;
            continue;
        }
        if (::fsetxattr(fd, name.constData(), value.constData(), static_cast<std::size_t>(value.size()), 0) == 0)
            continue;
        const int error = errno;
        // One the new file has already (a security label) is no loss.
        QByteArray already;
        if (!attributeValue(nullptr, fd, name.constData(), already) || already != value)
            warn(QStringLiteral("extended attribute ") + QString::fromUtf8(name), error);
    }
    return acl;
}

}  // namespace

// As an editor's safe save does: the old file's owner and group where the
// process may set them (the superuser may, a user may pick a group of his
// own), its permission bits, never its set-user-ID, set-group-ID or sticky
// bit, its access control list and its other extended attributes. Where the
// group cannot be kept, the new group gets no more than everyone has, so the
// old group's rights do not pass to another one.
void keepProperties(int fd, const struct stat& old, const QByteArray& oldPath, const QString& shown,
                    QStringList& warnings) {
    const Warn warn = [&](const QString& what, int error) {
        warnings << QStringLiteral("The output file \"%1\" did not keep its %2 (%3).")
                        .arg(shown, what, systemText(error));
    };
    mode_t mode = old.st_mode & 0777;
    struct stat now {};
    const bool groupLost = ::fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
                           ::fchown(fd, old.st_uid, old.st_gid) != 0 &&
                           ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0;
    std::optional<QByteArray> acl = copyAttributes(fd, oldPath, warn);
    // A file that had no ACL gets none, whatever the folder's default ACL
    // gave the new one.
    if (!acl) ::fremovexattr(fd, kAclName);

    // With an ACL, the mode's group bits are its mask, which may let through
    // more than the owning group had: the bits say what the group had, in
    // case the ACL cannot be set, and the ACL, set last, brings the mask back.
    if (const int group = acl ? aclGroupRights(*acl) : -1; group >= 0)
        mode = (mode & ~mode_t{070}) | static_cast<mode_t>(group) << 3;
    if (groupLost) {
        mode &= ~((~mode & 07) << 3);
        const unsigned others = mode & 07;
        if (acl)
            forEachAclEntry(*acl, [&](unsigned tag, unsigned& permissions) {
                if (tag == kAclGroupObject) permissions &= others;
            });
    }
    ::fchmod(fd, mode);
    if (acl && ::fsetxattr(fd, kAclName, acl->constData(), static_cast<std::size_t>(acl->size()), 0) != 0)
        warn(QStringLiteral("access control list"), errno);
}

}  // namespace exporter
