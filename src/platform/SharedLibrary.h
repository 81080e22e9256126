#pragma once

#include <QString>

namespace platform {

// A shared library opened while the program runs, for a feature few runs
// use: linked at start, it and what it needs would be loaded by every run.
// It stays loaded until the program ends.
class SharedLibrary {
public:
    // Opens `file` (the name the dynamic loader looks for, its soname);
    // loaded() says whether it could.
    explicit SharedLibrary(const char* file);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // The address of `name` in it; null when it has none.
    void* symbol(const char* name) const;
    // Why the last open or lookup failed, in the loader's words.
    QString error() const { return error_; }

private:
    void* handle_ = nullptr;
    mutable QString error_;
};

}  // namespace platform
