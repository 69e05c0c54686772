/*
 * Opens the sound mixer at run time and keeps its functions in a table of pointers. Load publishes
 * a finished table through an atomic pointer, which Get then reads without a lock; the mutex is
 * for loading and for changing the path. UsePath withdraws the current table but destroys none,
 * since tables stay owned by the shared state. FreeChunk goes by the last table loaded, so chunks
 * can still be freed after a path change.
 */
#include "platform/media/MixerLibrary.h"

#include <SDL.h>

#include <dlfcn.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace qg {
namespace {

// The mutex covers path and loaded. The two pointers are atomic because Get and FreeChunk read
// them without taking it.
struct LibraryState {
    std::mutex mutex;
    std::string path;  // set by UsePath
    std::atomic<const MixerLibrary*> table{nullptr};
    // The last table loaded, kept through UsePath: chunks made with it are freed through it.
    std::atomic<const MixerLibrary*> last{nullptr};
    // Tables of every library loaded, kept for the rest of the run (see UsePath).
    std::vector<std::unique_ptr<MixerLibrary>> loaded;
};

LibraryState& Library() {
    static LibraryState state;
    return state;
}

// Fn is deduced from the slot, so the cast matches the mixer's declared type. Only the first
// missing name is kept for the error message.
template <typename Fn>
void Resolve(void* library, const char* name, Fn& slot, std::string& missing) {
    slot = reinterpret_cast<Fn>(::dlsym(library, name));
    if (!slot && missing.empty()) missing = name;
}

std::unique_ptr<MixerLibrary> Open(const std::string& path, std::string& error) {
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror may return null, and building a string from null is undefined, hence the
        // fallback text.
        const char* why = ::dlerror();
        error = "cannot load '" + path + "': " + (why ? why : "unknown error");
        return nullptr;
    }
    auto table = std::make_unique<MixerLibrary>();
    std::string missing;
    Resolve(library, "Mix_Init", table->Init, missing);
    Resolve(library, "Mix_Quit", table->Quit, missing);
    Resolve(library, "Mix_OpenAudioDevice", table->OpenAudioDevice, missing);
    Resolve(library, "Mix_CloseAudio", table->CloseAudio, missing);
    Resolve(library, "Mix_QuerySpec", table->QuerySpec, missing);
    Resolve(library, "Mix_AllocateChannels", table->AllocateChannels, missing);
    Resolve(library, "Mix_Volume", table->Volume, missing);
    Resolve(library, "Mix_PlayChannel", table->PlayChannel, missing);
    Resolve(library, "Mix_Pause", table->Pause, missing);
    Resolve(library, "Mix_Resume", table->Resume, missing);
    Resolve(library, "Mix_Playing", table->Playing, missing);
    Resolve(library, "Mix_Paused", table->Paused, missing);
    Resolve(library, "Mix_HaltChannel", table->HaltChannel, missing);
    Resolve(library, "Mix_FadeOutChannel", table->FadeOutChannel, missing);
    Resolve(library, "Mix_LoadWAV_RW", table->LoadWAV_RW, missing);
    Resolve(library, "Mix_FreeChunk", table->FreeChunkNow, missing);
    Resolve(library, "Mix_GetChunk", table->GetChunk, missing);
    Resolve(library, "Mix_QuickLoad_RAW", table->QuickLoad_RAW, missing);
    // One check after all the lookups: a table with even one null pointer is never handed out, so
    // callers need not test each function.
    if (!missing.empty()) {
        error = "'" + path + "' has no " + missing;
        ::dlclose(library);
        return nullptr;
    }
    return table;  // the library stays loaded for the rest of the run
}

} // namespace

const MixerLibrary* MixerLibrary::Load(std::string& error) {
    LibraryState& s = Library();
    if (const MixerLibrary* table = s.table.load(std::memory_order_acquire)) return table;
    std::lock_guard lock(s.mutex);
    // Another thread may have finished loading while this one waited for the mutex.
    if (const MixerLibrary* table = s.table.load(std::memory_order_acquire)) return table;
    // A failure stores nothing, which is why the next call tries again.
    auto table = Open(s.path.empty() ? std::string(kFileName) : s.path, error);
    if (!table) return nullptr;
    // Owned by unique_ptr, so a table keeps its address when the vector grows and pointers already
    // handed out stay valid.
    s.loaded.push_back(std::move(table));
    // Stored before table, so a thread that sees the new table also sees last set.
    s.last.store(s.loaded.back().get(), std::memory_order_release);
    s.table.store(s.loaded.back().get(), std::memory_order_release);
    return s.loaded.back().get();
}

const MixerLibrary* MixerLibrary::Get() { return Library().table.load(std::memory_order_acquire); }

void MixerLibrary::UsePath(const std::string& path) {
    LibraryState& s = Library();
    std::lock_guard lock(s.mutex);
    // The same path again keeps the loaded table.
    if (path == s.path) return;
    s.path = path;
    s.table.store(nullptr, std::memory_order_release);
}

void MixerLibrary::FreeChunk(Mix_Chunk* chunk) {
    if (!chunk) return;
    if (const MixerLibrary* mix = Library().last.load(std::memory_order_acquire)) {
        mix->FreeChunkNow(chunk);
        return;
    }
    // As the mixer frees one: the samples when the chunk owns them, then the chunk.
    if (chunk->allocated) SDL_free(chunk->abuf);
    SDL_free(chunk);
}

} // namespace qg
