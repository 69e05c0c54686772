/*
 * Loads the crypto library on first demand and turns its symbols into one table of function
 * pointers. Require is the way in: a lock-free read serves calls once a table is published, and
 * before that the load runs under the mutex. Load opens the file, ResolveAll fills the table by
 * name, and the result goes into one process-wide state. A failed load is remembered as text and
 * thrown again to later callers until UsePath clears it.
 */
#include "platform/crypto/CryptoLibrary.h"

#include "platform/core/Log.h"
#include "platform/crypto/CryptoError.h"

#include <dlfcn.h>

#include <atomic>
#include <list>
#include <mutex>
#include <utility>

namespace qg {
namespace {

struct Opened {
    void* handle = nullptr;
    CryptoLibrary::Functions functions{};
};

struct LibraryState {
    // Guards the other members; only table is also read without it.
    std::mutex mutex;
    std::string path;  // set by UsePath
    bool tried = false;
    std::string error; // why the last load failed
    // The release store pairs with the acquire loads, so a thread that sees the pointer also sees
    // the filled table.
    std::atomic<const CryptoLibrary::Functions*> table{nullptr};
    // Every library opened in this run, kept for good: a table handed out stays valid.
    std::list<Opened> opened;
};

LibraryState& State() {
    static LibraryState state;
    return state;
}

std::string DlError() {
    const char* why = ::dlerror();
    return why ? why : "unknown error";
}

// Clears any stale dlerror text before the lookup, so that the reason reported belongs to this
// symbol. On failure slot is left as it was.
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

bool ResolveAll(void* handle, CryptoLibrary::Functions& f, const std::string& path, std::string& error) {
#define QG_RESOLVE(member, name) Resolve(handle, #name, f.member, path, error)
    // The chain stops at the first missing symbol, so error names that one.
    return QG_RESOLVE(cipher_fetch, EVP_CIPHER_fetch) && QG_RESOLVE(cipher_free, EVP_CIPHER_free) &&
           QG_RESOLVE(cipher_ctx_new, EVP_CIPHER_CTX_new) && QG_RESOLVE(cipher_ctx_free, EVP_CIPHER_CTX_free) &&
           QG_RESOLVE(encrypt_init, EVP_EncryptInit_ex2) && QG_RESOLVE(encrypt_update, EVP_EncryptUpdate) &&
           QG_RESOLVE(encrypt_final, EVP_EncryptFinal_ex) && QG_RESOLVE(decrypt_init, EVP_DecryptInit_ex2) &&
           QG_RESOLVE(decrypt_update, EVP_DecryptUpdate) && QG_RESOLVE(decrypt_final, EVP_DecryptFinal_ex) &&
           QG_RESOLVE(md_fetch, EVP_MD_fetch) && QG_RESOLVE(md_free, EVP_MD_free) && QG_RESOLVE(digest, EVP_Digest);
#undef QG_RESOLVE
}

const CryptoLibrary::Functions* Load(LibraryState& s, const std::string& path, std::string& error) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = "cannot open " + path + " (" + DlError() + ")";
        return nullptr;
    }
    // The same library opened again (after UsePath) keeps its table.
    for (const Opened& known : s.opened) {
        // dlopen returns the same handle for a library already open and counts one more reference,
        // which is dropped here. Returning the old table keeps its address, by which Aes256Cbc and
        // Md5 recognise their shared objects.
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
    // A list does not move its elements when it grows, so pointers to earlier tables survive this.
    return &s.opened.emplace_back(std::move(library)).functions;
}

} // namespace

const CryptoLibrary::Functions& CryptoLibrary::Require(std::string_view what) {
    LibraryState& s = State();
    if (const Functions* table = s.table.load(std::memory_order_acquire)) return *table;
    std::lock_guard lock(s.mutex);
    // Another thread may have finished the load while this one waited for the lock.
    if (const Functions* table = s.table.load(std::memory_order_acquire)) return *table;
    auto unavailable = [&] {
        return CryptoError(std::string(what) + ": the crypto library is unavailable: " + s.error);
    };
    // Tried without a table means that the load failed, and s.error still holds the reason.
    if (s.tried) throw unavailable();
    s.tried = true;
    const Functions* table = Load(s, s.path.empty() ? std::string(kFileName) : s.path, s.error);
    if (!table) {
        Log::Error("Crypto: the crypto library is unavailable: " + s.error);
        throw unavailable();
    }
    s.table.store(table, std::memory_order_release);
    return *table;
}

bool CryptoLibrary::IsLoaded() { return State().table.load(std::memory_order_acquire) != nullptr; }

void CryptoLibrary::UsePath(const std::string& path) {
    LibraryState& s = State();
    std::lock_guard lock(s.mutex);
    s.path = path;
    s.tried = false;
    s.error.clear();
    s.table.store(nullptr, std::memory_order_release);
}

} // namespace qg
