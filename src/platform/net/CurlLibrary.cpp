/*
 * Opens libcurl at run time and hands out a table of its functions, kept in one process-wide
 * state. Get returns the published table without locking; when there is none it takes the mutex,
 * and Load opens the file, resolves every symbol and runs curl's set-up before the table is
 * published. UsePath resets the outcome but keeps the list of opened libraries, so a later load
 * can find one again.
 */
#include "platform/net/CurlLibrary.h"

#include "platform/core/Log.h"

#include <dlfcn.h>

#include <atomic>
#include <list>
#include <mutex>
#include <utility>

namespace qg {
namespace {

struct Opened {
    void* handle = nullptr;
    CurlLibrary::Functions functions{};
};

struct LibraryState {
    std::mutex mutex;
    std::string path;  // set by UsePath
    bool tried = false;
    std::string error; // why the last load failed
    std::atomic<const CurlLibrary::Functions*> table{nullptr};
    // Every library opened and set up in this run, kept for good: a table handed out stays valid.
    std::list<Opened> opened;
};

LibraryState& State() {
    static LibraryState state;
    return state;
}

// Reading dlerror also clears it, so a second call for the same failure would give "unknown
// error".
std::string DlError() {
    const char* why = ::dlerror();
    return why ? why : "unknown error";
}

// The slot is written only when the symbol is found; the dlerror call before the lookup discards
// an older message, so the reported reason belongs to this one.
template <typename Fn>
bool Resolve(void* handle, const char* name, Fn& slot, const std::string& path, std::string& error) {
    ::dlerror();
    void* symbol = ::dlsym(handle, name);
    if (!symbol) {
        error = path + " has no " + name + " (" + DlError() + ")";
        return false;
    }
    slot = reinterpret_cast<Fn>(symbol);
    return true;
}

bool ResolveAll(void* handle, CurlLibrary::Functions& f, const std::string& path, std::string& error) {
// For example, easy_init looks up "curl_easy_init" and fills f.easy_init; the && chain stops at
// the first missing name, which is the one the error reports.
#define QG_RESOLVE(member) Resolve(handle, "curl_" #member, f.member, path, error)
    return QG_RESOLVE(global_init) && QG_RESOLVE(easy_init) && QG_RESOLVE(easy_setopt) && QG_RESOLVE(easy_getinfo) &&
           QG_RESOLVE(easy_cleanup) && QG_RESOLVE(easy_strerror) && QG_RESOLVE(slist_append) &&
           QG_RESOLVE(slist_free_all) && QG_RESOLVE(multi_init) && QG_RESOLVE(multi_add_handle) &&
           QG_RESOLVE(multi_remove_handle) && QG_RESOLVE(multi_perform) && QG_RESOLVE(multi_info_read) &&
           QG_RESOLVE(multi_poll) && QG_RESOLVE(multi_wakeup) && QG_RESOLVE(multi_cleanup) &&
           QG_RESOLVE(multi_strerror);
#undef QG_RESOLVE
}

const CurlLibrary::Functions* Load(LibraryState& s, const std::string& path, std::string& error) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = "cannot open " + path + " (" + DlError() + ")";
        return nullptr;
    }
    // The same library opened again (after UsePath) is set up already.
    for (const Opened& known : s.opened) {
        // dlopen gives the same handle for a library already open and counts one more reference,
        // which the dlclose here gives back; curl's global set-up is not run twice.
        if (known.handle == handle) {
            ::dlclose(handle);
            return &known.functions;
        }
    }
    Opened library{handle, {}};
    if (!ResolveAll(handle, library.functions, path, error)) {
        ::dlclose(handle);
        return nullptr;
    }
    CURLcode code = library.functions.global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) {
        // Left open: curl may have set up part of itself.
        error = path + " failed to set up (" + library.functions.easy_strerror(code) + ")";
        return nullptr;
    }
    // List nodes do not move when more are added, so this address outlives later loads.
    return &s.opened.emplace_back(std::move(library)).functions;
}

} // namespace

const CurlLibrary::Functions* CurlLibrary::Get(std::string& error) {
    LibraryState& s = State();
    if (const Functions* table = s.table.load(std::memory_order_acquire)) return table;
    std::lock_guard lock(s.mutex);
    // Another thread may have published the table while this one waited for the mutex.
    if (const Functions* table = s.table.load(std::memory_order_acquire)) return table;
    if (s.tried) {
        error = s.error;
        return nullptr;
    }
    s.tried = true;
    const Functions* table = Load(s, s.path.empty() ? std::string(kFileName) : s.path, s.error);
    if (!table) {
        Log::Error("HTTP: the network library is unavailable: " + s.error);
        error = s.error;
        return nullptr;
    }
    // Pairs with the acquire loads: a thread that sees the pointer also sees the filled table.
    s.table.store(table, std::memory_order_release);
    return table;
}

bool CurlLibrary::IsLoaded() { return State().table.load(std::memory_order_acquire) != nullptr; }

void CurlLibrary::UsePath(const std::string& path) {
    LibraryState& s = State();
    std::lock_guard lock(s.mutex);
    s.path = path;
    s.tried = false;
    s.error.clear();
    s.table.store(nullptr, std::memory_order_release);
}

} // namespace qg
