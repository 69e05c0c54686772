#include "platform/media/Resources.h"

#include "platform/core/Log.h"
#include "platform/core/WorkQueue.h"
#include "platform/device/AppSettings.h"
#include "platform/render/Font.h"
#include "platform/render/Renderer.h"
#include "platform/render/SdlLibraries.h"

#include <SDL.h>
#include <SDL_image.h>

#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <utility>

namespace qg {
namespace {

constexpr const char* kTextExtensions[] = {".json", ".txt"};
constexpr const char* kSpriteExtensions[] = {".png", ".svg", ".jpg"};
// Sprites decoding at once off the main loop.
constexpr std::size_t kDecoderThreads = 3;

bool IsFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool SafeName(std::string_view name) {
    if (name.empty() || name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos ||
        name.front() == '/')
        return false;
    for (const auto& part : std::filesystem::path(std::string(name)))
        if (part == "..") return false;
    return true;
}

// A sprite's picture as decoded, ready to become a texture.
struct DecodedSprite {
    bool found = false;
    std::string file;                // "<name><ext>" of the file found
    std::string error;               // why it did not decode
    SDL_Surface* surface = nullptr;  // readied for the renderer (Renderer::PrepareForTexture)
    bool opaque = false;             // of the picture as decoded

    DecodedSprite() = default;
    DecodedSprite(const DecodedSprite&) = delete;
    DecodedSprite& operator=(const DecodedSprite&) = delete;
    ~DecodedSprite() {
        if (surface) SDL_FreeSurface(surface);
    }
};

// Sprites/<name> with the first extension found under `root`, decoded for a renderer whose
// texture format is `format`. Any thread.
std::unique_ptr<DecodedSprite> DecodeSprite(const std::filesystem::path& root, const std::string& name,
                                            std::uint32_t format) {
    auto out = std::make_unique<DecodedSprite>();
    for (const char* ext : kSpriteExtensions) {
        auto path = root / "Sprites" / (name + ext);
        if (!IsFile(path)) continue;
        out->found = true;
        out->file = name + ext;
        SdlLibraries::EnsureImage();
        SDL_Surface* surface = IMG_Load(path.string().c_str());
        if (!surface) {
            out->error = IMG_GetError();
            break;
        }
        out->opaque = Renderer::SurfaceIsOpaque(surface);
        out->surface = Renderer::PrepareForTexture(surface, format);
        break;
    }
    return out;
}

// A sprite decoding ahead. Whoever claims it first decodes it: a decoder thread, or the main
// loop when it asks for the sprite before any thread took the job up.
struct Preload {
    std::filesystem::path root;
    std::string name;
    std::uint32_t format = 0;

    std::mutex mutex;
    std::condition_variable cv;
    bool claimed = false;
    bool done = false;
    std::unique_ptr<DecodedSprite> result;

    bool Claim() {
        std::lock_guard lock(mutex);
        return !std::exchange(claimed, true);
    }
    void Run() {
        auto decoded = DecodeSprite(root, name, format);
        {
            std::lock_guard lock(mutex);
            result = std::move(decoded);
            done = true;
        }
        cv.notify_all();
    }
    // The decoded sprite, decoding it here when nobody has started.
    std::unique_ptr<DecodedSprite> Take() {
        if (Claim()) Run();
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return done; });
        return std::move(result);
    }
};

struct SpriteCache {
    std::uint64_t rendererId = 0;
    std::map<std::string, Texture, std::less<>> sprites;
    std::map<std::string, std::shared_ptr<Preload>, std::less<>> preloads;  // not asked for yet
};

SpriteCache& Sprites() {
    static SpriteCache cache;
    return cache;
}

WorkQueue& Decoders() {
    static WorkQueue queue(kDecoderThreads);
    return queue;
}

bool HasExtension(std::string_view name, std::string_view ext) {
    return name.size() > ext.size() && name.substr(name.size() - ext.size()) == ext;
}

// Lets the renderer's text find the fonts shipped with the game before the system's.
void RegisterFontFolder(const std::filesystem::path& root) {
    static std::mutex mutex;
    static std::filesystem::path registered;
    std::lock_guard lock(mutex);
    auto dir = root / "fonts";
    if (dir == registered) return;
    registered = dir;
    Font::AddSearchDirectory(dir);
}

} // namespace

std::filesystem::path Resources::Root() {
    auto root = AppSettings::ResourcesDir();
    RegisterFontFolder(root);
    return root;
}

bool Resources::IsSafeName(std::string_view name) {
    bool safe = SafeName(name);
    if (!safe) Log::Warn("resource name refused: \"" + std::string(name) + "\"");
    return safe;
}

std::optional<std::string> Resources::LoadText(std::string_view name) {
    if (!IsSafeName(name)) return std::nullopt;
    auto root = Root();
    std::filesystem::path path;
    for (const char* ext : kTextExtensions) {
        if (HasExtension(name, ext) && IsFile(root / std::string(name))) {
            path = root / std::string(name);
            break;
        }
    }
    for (const char* ext : kTextExtensions) {
        if (!path.empty()) break;
        auto candidate = root / (std::string(name) + ext);
        if (IsFile(candidate)) path = candidate;
    }
    if (path.empty()) {
        Log::Warn("resource text not found: " + std::string(name));
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Warn("resource text unreadable: " + std::string(name));
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Texture Resources::LoadSprite(std::string_view name) {
    if (!IsSafeName(name)) return {};
    Renderer* renderer = Renderer::Current();
    if (!renderer) {
        Log::Warn("sprite not loaded without a renderer: " + std::string(name));
        return {};
    }
    auto& cache = Sprites();
    if (cache.rendererId != renderer->Id()) {
        cache.sprites.clear();
        cache.rendererId = renderer->Id();
    }
    if (auto it = cache.sprites.find(name); it != cache.sprites.end()) return it->second;

    auto root = Root();
    std::unique_ptr<DecodedSprite> decoded;
    if (auto it = cache.preloads.find(name); it != cache.preloads.end()) {
        auto preload = std::move(it->second);
        cache.preloads.erase(it);
        decoded = preload->Take();
    } else {
        decoded = DecodeSprite(root, std::string(name), renderer->TextureFormat());
    }
    Texture texture;
    if (!decoded->found) Log::Warn("sprite not found: " + std::string(name));
    else if (!decoded->surface) Log::Warn("sprite not decoded: " + decoded->file + ": " + decoded->error);
    else texture = renderer->CreateTexture(decoded->surface, decoded->opaque);
    cache.sprites.emplace(std::string(name), texture);
    return texture;
}

void Resources::PreloadSprite(std::string_view name) {
    Renderer* renderer = Renderer::Current();
    if (!renderer || !SafeName(name)) return;
    auto& cache = Sprites();
    if (cache.rendererId == renderer->Id() && cache.sprites.find(name) != cache.sprites.end()) return;
    if (cache.preloads.size() >= kMaxPreloads || cache.preloads.find(name) != cache.preloads.end()) return;
    // The image loaders start here, before any decoder thread uses them.
    SdlLibraries::EnsureImage();
    auto preload = std::make_shared<Preload>();
    preload->root = Root();
    preload->name = std::string(name);
    preload->format = renderer->TextureFormat();
    cache.preloads.emplace(preload->name, preload);
    // Newest first: the screen placed last is the one about to be drawn.
    Decoders().PushFirst([preload] {
        if (preload->Claim()) preload->Run();
        // SDL keeps its error text per thread and frees it only for threads of its own.
        SDL_TLSCleanup();
    });
}

void Resources::StartDecoders() { Decoders(); }

std::size_t Resources::PreloadedSpriteCount() { return Sprites().preloads.size(); }

bool Resources::Exists(std::string_view name) {
    if (!IsSafeName(name)) return false;
    auto root = Root();
    if (IsFile(root / std::string(name))) return true;
    for (const char* ext : kTextExtensions)
        if (IsFile(root / (std::string(name) + ext))) return true;
    for (const char* ext : kSpriteExtensions)
        if (IsFile(root / (std::string(name) + ext))) return true;
    return false;
}

std::filesystem::path Resources::FontPath(std::string_view name) {
    if (!name.empty() && !IsSafeName(name)) return {};
    Root();
    auto path = Font::Resolve(name);
    if (path.empty()) Log::Warn("font not found: " + std::string(name.empty() ? Font::kDefaultName : name));
    return path;
}

void Resources::ClearCache() {
    auto& cache = Sprites();
    cache.sprites.clear();
    // A decode no thread has taken up yet is dropped with its job.
    for (auto& [name, preload] : cache.preloads) preload->Claim();
    cache.preloads.clear();
}

std::size_t Resources::CachedSpriteCount() { return Sprites().sprites.size(); }

} // namespace qg
