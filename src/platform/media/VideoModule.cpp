/*
 * Loads the shared library that holds the video decoder and forwards VideoDecoder's calls to it
 * through a table of function pointers. The first caller that needs the table finds the file,
 * opens it and checks the table against the sizes compiled here; the result is published in one
 * process-wide atomic, which later calls read without taking the mutex. A VideoDecoder keeps the
 * table it first got beside the module's opaque decoder, so that a decoder is created, used and
 * destroyed by the same library.
 */
#include "platform/media/VideoModule.h"

#include "platform/core/Log.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace qg {
namespace {

struct ModuleState {
    std::mutex mutex;
    std::string path;  // set by UsePath
    std::atomic<const QgVideoModule*> table{nullptr};
};

ModuleState& Module() {
    static ModuleState state;
    return state;
}

// A std::string must not be built from a null pointer, hence the empty text.
void WarnFromModule(const char* message) { Log::Warn(message ? message : ""); }

std::filesystem::path DefaultPath() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        auto beside = exe.parent_path() / VideoModule::kFileName;
        if (std::filesystem::is_regular_file(beside, ec)) return beside;
    }
#ifdef QG_VIDEO_MODULE_BUILD_PATH
    return QG_VIDEO_MODULE_BUILD_PATH;
#else
    // Returned even when nothing is there, so that Load can name the place in its message.
    return exe.parent_path() / VideoModule::kFileName;
#endif
}

const QgVideoModule* Load(const std::filesystem::path& path, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "no video module at '" + path.string() + "'";
        return nullptr;
    }
    // RTLD_NOW resolves the library's symbols here, so a missing one is an error now and not a
    // crash in the middle of a video; RTLD_LOCAL keeps its symbols out of later lookups by other
    // libraries.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        error = "cannot load the video module '" + path.string() + "': " + (why ? why : "unknown error");
        return nullptr;
    }
    auto entry = reinterpret_cast<QgVideoModuleEntryFn>(::dlsym(library, VideoModule::kEntry));
    const QgVideoModule* table = entry ? entry() : nullptr;
    if (!table) {
        error = "'" + path.string() + "' is not a video module";
        ::dlclose(library);
        return nullptr;
    }
    // The structs cross this boundary by pointer, so a size that differs would have both sides
    // reading different layouts. This must pass before a function of the table is called.
    if (table->version != VideoModule::kVersion || table->optionsSize != sizeof(VideoDecoder::Options) ||
        table->infoSize != sizeof(VideoDecoder::Info) || table->frameSize != sizeof(DecodedFrame) ||
        table->audioFormatSize != sizeof(VideoDecoder::AudioFormat)) {
        error = "the video module '" + path.string() + "' is version " + std::to_string(table->version) +
                " of another build (this game wants version " + std::to_string(VideoModule::kVersion) + ")";
        ::dlclose(library);
        return nullptr;
    }
    table->setLog(WarnFromModule);
    Log::Info("video: module loaded from " + path.string());
    return table;  // kept loaded for the rest of the run
}

} // namespace

const QgVideoModule* VideoModule::Get(std::string& error) {
    ModuleState& m = Module();
    // The acquire pairs with the release store below, so a thread that sees the pointer also sees
    // the table it points to.
    if (const QgVideoModule* table = m.table.load(std::memory_order_acquire)) return table;
    std::lock_guard lock(m.mutex);
    // Another thread may have finished the load while this one waited for the mutex.
    if (const QgVideoModule* table = m.table.load(std::memory_order_acquire)) return table;
    const QgVideoModule* table = Load(m.path.empty() ? DefaultPath() : std::filesystem::path(m.path), error);
    m.table.store(table, std::memory_order_release);
    return table;
}

bool VideoModule::IsLoaded() { return Module().table.load() != nullptr; }

void VideoModule::UsePath(const std::string& path) {
    ModuleState& m = Module();
    std::lock_guard lock(m.mutex);
    m.path = path;
    m.table.store(nullptr);
}

// --- the decoder, passed through to the module

VideoDecoder::VideoDecoder() = default;

VideoDecoder::~VideoDecoder() { Close(); }

void VideoDecoder::Close() {
    if (decoder_) module_->destroy(decoder_);
    decoder_ = nullptr;
    info_ = {};
}

bool VideoDecoder::Open(const std::string& path, const Options& options, std::string& error) {
    Close();
    // Kept across Close and later Opens; a failed Get leaves it null, so the next Open tries
    // again.
    if (!module_) module_ = VideoModule::Get(error);
    if (!module_) {
        error = "video playback is not available: " + error;
        return false;
    }
    decoder_ = module_->create();
    if (!decoder_) {
        error = "out of memory";
        return false;
    }
    if (!module_->open(decoder_, path.c_str(), &options, &error)) {
        Close();
        return false;
    }
    info_ = *module_->info(decoder_);
    return true;
}

// Without an open file the settings are dropped, not remembered, so this belongs after Open.
void VideoDecoder::SetOutput(int width, int height, Fit fit, bool pixels) {
    if (decoder_) module_->setOutput(decoder_, width, height, static_cast<int>(fit), pixels);
}

VideoDecoder::Result VideoDecoder::Next(DecodedFrame& out, std::string& error) {
    if (!decoder_) {
        error = "no video open";
        return Result::Error;
    }
    // The module answers with the enum's own numbers: 0 Frame, 1 End, 2 Error.
    return static_cast<Result>(module_->next(decoder_, &out, &error));
}

VideoDecoder::Result VideoDecoder::SeekTo(std::int64_t index, DecodedFrame& out, std::string& error) {
    if (!decoder_) {
        error = "no video open";
        return Result::Error;
    }
    return static_cast<Result>(module_->seekTo(decoder_, index, &out, &error));
}

bool VideoDecoder::DecodeAudio(const std::string& path, const AudioFormat& format, double maxSeconds,
                               const std::atomic<bool>* cancel, std::vector<std::uint8_t>& pcm, std::string& error) {
    pcm.clear();
    const QgVideoModule* module = VideoModule::Get(error);
    if (!module) {
        error = "video sound is not available: " + error;
        return false;
    }
    return module->decodeAudio(path.c_str(), &format, maxSeconds, cancel, &pcm, &error);
}

} // namespace qg
