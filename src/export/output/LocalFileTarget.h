#pragma once

#include "export/output/Descriptor.h"
#include "export/output/OutputTarget.h"

#include <sys/types.h>

namespace exporter {

struct TargetPath;

// A regular file on a local file system, replaced in one step: the bytes go
// into a temporary file beside the target (without a name where the file
// system can make one, so it cannot outlive the program; else under a
// hidden name held in platform::TemporaryFiles), which takes the target's
// place when committed. Until then the old file keeps its content. A
// replaced file keeps its properties (export/output/FileProperties.h); a
// symbolic link has the file it points to replaced.
class LocalFileTarget : public OutputTarget {
public:
    struct Options {
        // The hidden-name path, which file systems without unnamed files
        // take, also where unnamed files can be made.
        bool namedTemporary = false;
    };

    // Checks the folder and makes the temporary file.
    LocalFileTarget(const TargetPath& path, const Options& options, std::stop_token stop);
    ~LocalFileTarget() override { discard(); }

    void write(const char* data, std::size_t size) override;
    void finish() override;
    void park() override;
    void commitAlone() override;
    void checkCommit() const override;
    void commit() override;
    void rollBack() noexcept override;
    void release() noexcept override;
    void discard() noexcept override;
    QByteArray localPath() const override;
    std::size_t sizeOnDisk() const override;
    QStringList warnings() const override { return warnings_; }

private:
    void create(const TargetPath& path, const Options& options);
    // A file made without a name gets a hidden one beside the target.
    void nameAnonymous();
    void dropHiddenName() noexcept;
    // Exchanging is not possible here: the old file keeps a second name.
    void swapByLink();

    static constexpr std::size_t kWritebackChunk = 2 << 20;
    Descriptor file_;
    QByteArray final_;          // resolved target
    QByteArray tempName_;       // the hidden name, when it has one
    int held_ = -1;             // its slot in platform::TemporaryFiles
    bool anonymous_ = false;    // created without a name (O_TMPFILE)
    std::size_t written_ = 0;
    std::size_t synced_ = 0;    // bytes whose write-back has been started
    bool finished_ = false;
    bool swapped_ = false;      // commit() has run
    bool hadOld_ = false;       // and the hidden name holds the old file
    dev_t folderDevice_ = 0;    // the target's folder when the file was made
    ino_t folderInode_ = 0;
    QStringList warnings_;
};

}  // namespace exporter
