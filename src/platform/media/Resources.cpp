#include "platform/media/Resources.h"

#include "platform/core/Log.h"
#include "platform/device/AppSettings.h"
#include "platform/render/Font.h"
#include "platform/render/Renderer.h"
#include "platform/render/SdlLibraries.h"

#include <SDL.h>
#include <SDL_image.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

namespace qg {
namespace {

constexpr const char* kTextExtensions[] = {".json", ".txt"};
constexpr const char* kSpriteExtensions[] = {".png", ".svg", ".jpg"};

struct SpriteCache {
    std::uint64_t rendererId = 0;
    std::map<std::string, Texture, std::less<>> sprites;
};

SpriteCache& Sprites() {
    static SpriteCache cache;
    return cache;
}

bool IsFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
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
    bool safe = !name.empty() && name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
                name.front() != '/';
    if (safe) {
        for (const auto& part : std::filesystem::path(std::string(name)))
            if (part == "..") safe = false;
    }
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
    Texture texture;
    bool found = false;
    for (const char* ext : kSpriteExtensions) {
        auto path = root / "Sprites" / (std::string(name) + ext);
        if (!IsFile(path)) continue;
        found = true;
        SdlLibraries::EnsureImage();
        SDL_Surface* surface = IMG_Load(path.string().c_str());
        if (!surface) {
            Log::Warn("sprite not decoded: " + std::string(name) + ext + ": " + IMG_GetError());
        } else {
            texture = renderer->CreateTexture(surface);
            SDL_FreeSurface(surface);
        }
        break;
    }
    if (!found) Log::Warn("sprite not found: " + std::string(name));
    cache.sprites.emplace(std::string(name), texture);
    return texture;
}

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
    Sprites().sprites.clear();
}

std::size_t Resources::CachedSpriteCount() { return Sprites().sprites.size(); }

} // namespace qg
