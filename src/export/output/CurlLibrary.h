#pragma once

#include <curl/curl.h>

namespace exporter {

// The libcurl functions the object store's client calls, from the library
// loaded on first use: only exports to or from object storage need it, and
// loading it with all it links to would slow every other start.
struct CurlLibrary {
    decltype(&curl_easy_init) easyInit;
    decltype(&curl_easy_cleanup) easyCleanup;
    decltype(&curl_easy_setopt) easySetopt;
    decltype(&curl_easy_perform) easyPerform;
    decltype(&curl_easy_getinfo) easyGetinfo;
    decltype(&curl_easy_strerror) easyStrerror;
    decltype(&curl_slist_append) slistAppend;
    decltype(&curl_slist_free_all) slistFreeAll;
};

// Loads and initialises libcurl once, from any thread. Throws core::Failure
// naming the library when it cannot be loaded or lacks a function.
const CurlLibrary& curlLibrary();

}  // namespace exporter
