#pragma once
#include <curl/curl.h>

#include <string>

namespace qg {

// The system's libcurl, opened at run time rather than linked, so that a program of the game
// maps it (and the many libraries it pulls in) only once it transfers something: HttpClient
// opens it on its network thread, and nothing else in the process calls curl.
//
// The library is opened once per process by its soname (from the build), with RTLD_NOW |
// RTLD_LOCAL, and curl's process-wide set-up runs right after. A library that cannot be opened,
// lacks one of the functions or fails to set up is an error with the reason, logged once; the
// outcome, good or bad, holds for the rest of the run (a failed load is not tried again on every
// request). The library is never unloaded.
class CurlLibrary {
public:
    CurlLibrary() = delete;

#ifdef QG_CURL_SONAME
    static constexpr const char* kFileName = QG_CURL_SONAME;
#else
    static constexpr const char* kFileName = "libcurl.so.4";
#endif

    // Exactly the functions the HTTP client calls, with curl's own signatures (the option and
    // info calls are variadic, as in curl).
    struct Functions {
        decltype(&::curl_global_init) global_init;
        decltype(&::curl_easy_init) easy_init;
        decltype(&::curl_easy_setopt) easy_setopt;
        decltype(&::curl_easy_getinfo) easy_getinfo;
        decltype(&::curl_easy_cleanup) easy_cleanup;
        decltype(&::curl_easy_strerror) easy_strerror;
        decltype(&::curl_slist_append) slist_append;
        decltype(&::curl_slist_free_all) slist_free_all;
        decltype(&::curl_multi_init) multi_init;
        decltype(&::curl_multi_add_handle) multi_add_handle;
        decltype(&::curl_multi_remove_handle) multi_remove_handle;
        decltype(&::curl_multi_perform) multi_perform;
        decltype(&::curl_multi_info_read) multi_info_read;
        decltype(&::curl_multi_poll) multi_poll;
        decltype(&::curl_multi_wakeup) multi_wakeup;
        decltype(&::curl_multi_cleanup) multi_cleanup;
        decltype(&::curl_multi_strerror) multi_strerror;
    };

    // The table, opening the library on the first call (blocking the caller meanwhile, so only
    // the network thread calls it); null with `error` set when it cannot be used.
    static const Functions* Get(std::string& error);
    // The library has been opened and set up (in this process, by Get).
    static bool IsLoaded();
    // The file the next load opens instead of the library (empty: back to the library), and
    // forgets the last outcome. A library opened already stays mapped. For tests.
    static void UsePath(const std::string& path);
};

} // namespace qg
