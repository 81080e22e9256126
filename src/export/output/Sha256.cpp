/*
 * Computes SHA-256 digests through OpenSSL's EVP interface. Each Sha256 owns one digest context,
 * which takes bytes through add() or addFile(). hex() finalizes the digest and makes the context
 * ready for a new hash, and sha256OfFile runs those steps for one file.
 */
#include "export/output/Sha256.h"

#include <QFile>

#include <openssl/evp.h>

#include <new>

namespace exporter {

struct Sha256::Context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    // A context that cannot be allocated or initialized is raised as std::bad_alloc, so no Sha256
    // exists without a ready context.
    if (context_->md == nullptr || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
}

Sha256::~Sha256() = default;

void Sha256::add(const void* data, std::size_t size) {
    if (size > 0) EVP_DigestUpdate(context_->md, data, size);
}

QByteArray Sha256::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_->md, digest, &length);
    // Reinitializing right after finalizing lets the same object hash a new stream.
    EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr);
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex();
}

bool Sha256::addFile(const QString& path, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    // Large reads: the hash runs faster than small ones come.
    constexpr qint64 kRead = 1 << 20;
    const std::unique_ptr<char[]> buffer(new char[kRead]);
    for (;;) {
        const qint64 n = file.read(buffer.get(), kRead);
        if (n < 0) {
            error = file.errorString();
            return false;
        }
        // read() returns 0 only at end of file, so an empty file adds nothing and still succeeds.
        if (n == 0) return true;
        add(buffer.get(), static_cast<std::size_t>(n));
    }
}

QByteArray sha256OfFile(const QString& path, QString& error) {
    Sha256 hash;
    if (!hash.addFile(path, error)) return {};
    return hash.hex();
}

}  // namespace exporter
