/*
 * Wraps dlopen and dlsym, binding all symbols at open and keeping them local. It records the
 * loader's message on each failure.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace platform {

SharedLibrary::SharedLibrary(const char* file) : handle_(::dlopen(file, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) error_ = QString::fromLocal8Bit(::dlerror());
}

void* SharedLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    ::dlerror();
    void* address = ::dlsym(handle_, name);
    if (address == nullptr) error_ = QString::fromLocal8Bit(::dlerror());
    return address;
}

}  // namespace platform
