/*
 * Opens libcurl at run time on the first call to curlLibrary(), binds each function the client
 * needs by name, and runs curl_global_init once. The outcome, the functions or the reason they are
 * unavailable, is kept, so every later call returns the same functions or throws the same failure
 * without trying again.
 */
#include "export/output/CurlLibrary.h"

#include "core/Failure.h"
#include "platform/SharedLibrary.h"

#include <mutex>
#include <optional>

namespace exporter {
namespace {

// The soname of the libcurl the program is built against (Debian's libcurl4).
constexpr const char* kFile = "libcurl.so.4";

// Casts the symbol to the pointer's type; a missing symbol leaves it null and returns false.
template <class F>
bool bind(const platform::SharedLibrary& library, F& function, const char* name) {
    function = reinterpret_cast<F>(library.symbol(name));
    return function != nullptr;
}

// The library's functions, or why it could not be loaded.
struct Loaded {
    CurlLibrary functions{};
    QString error;
};

Loaded load() {
    // Static, so the library stays loaded and the bound pointers stay valid for the program's
    // life.
    static platform::SharedLibrary library(kFile);
    Loaded l;
    CurlLibrary& f = l.functions;
    decltype(&curl_global_init) globalInit = nullptr;
    // The && chain stops at the first function that cannot be bound.
    const bool whole = library.loaded() && bind(library, globalInit, "curl_global_init") &&
                       bind(library, f.easyInit, "curl_easy_init") &&
                       bind(library, f.easyCleanup, "curl_easy_cleanup") &&
                       bind(library, f.easySetopt, "curl_easy_setopt") &&
                       bind(library, f.easyPerform, "curl_easy_perform") &&
                       bind(library, f.easyGetinfo, "curl_easy_getinfo") &&
                       bind(library, f.easyStrerror, "curl_easy_strerror") &&
                       bind(library, f.slistAppend, "curl_slist_append") &&
                       bind(library, f.slistFreeAll, "curl_slist_free_all");
    // The library's own error text, or a failed global init, becomes the reason kept for every
    // later call.
    if (!whole)
        l.error = library.error();
    else if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        l.error = QStringLiteral("it could not be initialised");
    return l;
}

}  // namespace

const CurlLibrary& curlLibrary() {
    static std::once_flag once;
    static std::optional<Loaded> loaded;
    // call_once makes the first caller load it while others wait, from any thread.
    std::call_once(once, [] { loaded = load(); });
    if (!loaded->error.isEmpty())
        throw core::Failure(core::fileError(ELIBACC),
                            QStringLiteral("Object storage needs libcurl (%1), which cannot be loaded: %2.")
                                .arg(QLatin1String(kFile), loaded->error));
    return loaded->functions;
}

}  // namespace exporter
