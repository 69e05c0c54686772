/*
 * Finds font files by name, opens them through SDL_ttf and hands out shared Font objects, cached
 * by file, pixel size and style. Fonts of one file share one open face, which Native switches to
 * the asking Font's size and style. Resolve turns a name into a path, Get turns a path into a
 * Font, and ForText joins the two, changing to the CJK fallback when the named font lacks a glyph
 * of the text. One mutex guards the cache, the search directories and the record of failed files.
 */
#include "platform/render/Font.h"

#include "platform/core/Log.h"
#include "platform/render/SdlLibraries.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

namespace qg {
namespace {

constexpr std::size_t kSoftCacheLimit = 48;
constexpr const char* kSystemFontDir = "/usr/share/fonts/truetype/dejavu";
// Its first face (Japanese forms) also covers Chinese, Korean and the Latin letters and digits
// that such texts mix in.
constexpr const char* kFallbackFile = "NotoSansCJK-Regular.ttc";
constexpr const char* kSystemFallbackDir = "/usr/share/fonts/opentype/noto";

using Key = std::tuple<std::string, int, int>;

struct Registry {
    std::mutex mutex;
    std::map<Key, std::shared_ptr<Font>> fonts;
    // Weak, so the Fonts alone keep a face open; it closes with the last of them.
    std::map<std::string, std::weak_ptr<Font::Face>> faces;  // by file
    std::vector<std::filesystem::path> dirs;  // newest first
    // Files already warned about, so that each is logged once.
    std::set<std::string> failed;
};

Registry& Reg() {
    static Registry registry;
    return registry;
}

int StyleFlags(FontStyle style) {
    switch (style) {
    case FontStyle::Bold: return TTF_STYLE_BOLD;
    case FontStyle::Italic: return TTF_STYLE_ITALIC;
    case FontStyle::BoldItalic: return TTF_STYLE_BOLD | TTF_STYLE_ITALIC;
    case FontStyle::Normal: break;
    }
    return TTF_STYLE_NORMAL;
}

// Refuses absolute names, backslashes, embedded NULs and any ".." component; "a..b" passes, since
// whole components are compared.
bool SafeName(std::string_view name) {
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    if (!name.empty() && name.front() == '/') return false;
    std::filesystem::path p{std::string(name)};
    for (const auto& part : p)
        if (part == "..") return false;
    return true;
}

// Decodes the UTF-8 sequence at `i`, advancing `i`; -1 for a malformed sequence.
long NextCodePoint(std::string_view s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i++);
    if (lead < 0x80) return lead;
    int extra = 0;
    long cp = 0;
    if ((lead & 0xE0) == 0xC0) { extra = 1; cp = lead & 0x1F; }
    else if ((lead & 0xF0) == 0xE0) { extra = 2; cp = lead & 0x0F; }
    else if ((lead & 0xF8) == 0xF0) { extra = 3; cp = lead & 0x07; }
    else return -1;
    // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82, then 0x20AC.
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (byte(i) & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (byte(i++) & 0x3F);
    }
    return cp;
}

// The caller must hold the registry mutex. Fonts go first, because dropping one may release the
// last owner of a face, which the second loop then finds expired.
void TrimLocked(Registry& reg) {
    for (auto it = reg.fonts.begin(); it != reg.fonts.end();) {
        // A count of 1 means the cache is the only owner.
        if (it->second.use_count() == 1) it = reg.fonts.erase(it);
        else ++it;
    }
    for (auto it = reg.faces.begin(); it != reg.faces.end();) {
        if (it->second.expired()) it = reg.faces.erase(it);
        else ++it;
    }
}

} // namespace

struct Font::Face {
    TTF_Font* native = nullptr;
    int pixelSize = 0;  // what it is set to now
    int styleFlags = 0;

    Face(TTF_Font* font, int size, int flags) : native(font), pixelSize(size), styleFlags(flags) {}
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    ~Face() { TTF_CloseFont(native); }
};

Font::Font(Passkey, std::shared_ptr<Face> face, std::filesystem::path file, int pixelSize, FontStyle style)
    : face_(std::move(face)), file_(std::move(file)), pixelSize_(pixelSize), style_(style) {}

Font::~Font() = default;

// The returned handle is shared: it keeps this size and style only until a Font of the same file
// with others calls Native, so fetch it again before each use rather than storing it.
TTF_Font* Font::Native() const {
    Face& face = *face_;
    if (face.pixelSize != pixelSize_) {
        if (TTF_SetFontSize(face.native, pixelSize_) != 0)
            Log::Warn("font size not set: " + file_.string() + " at " + std::to_string(pixelSize_) + ": " + TTF_GetError());
        face.pixelSize = pixelSize_;
    }
    if (const int flags = StyleFlags(style_); face.styleFlags != flags) {
        TTF_SetFontStyle(face.native, flags);
        face.styleFlags = flags;
    }
    return face.native;
}

int Font::LineHeight() const { return TTF_FontLineSkip(Native()); }

// True for empty text; false for malformed UTF-8, which therefore sends ForText to the fallback.
bool Font::Provides(std::string_view text) const {
    for (std::size_t i = 0; i < text.size();) {
        const long cp = NextCodePoint(text, i);
        if (cp < 0) return false;
        if (cp == '\n' || cp == '\r' || cp == '\t') continue;
        // Which glyphs a face has does not depend on its size or style.
        if (!TTF_GlyphIsProvided32(face_->native, static_cast<Uint32>(cp))) return false;
    }
    return true;
}

std::filesystem::path Font::FallbackPath() {
    std::vector<std::filesystem::path> dirs;
    {
        // Copied under the lock so that the file checks below run without it.
        std::lock_guard lock(Reg().mutex);
        dirs = Reg().dirs;
    }
    dirs.emplace_back(kSystemFallbackDir);
    // With an error code, a missing or unreadable directory counts as no match instead of
    // throwing.
    std::error_code ec;
    for (const auto& dir : dirs)
        if (auto path = dir / kFallbackFile; std::filesystem::is_regular_file(path, ec)) return path;
    return {};
}

std::shared_ptr<Font> Font::ForText(std::string_view name, std::string_view text, int pixelSize, FontStyle style) {
    auto path = Resolve(name);
    if (path.empty()) return nullptr;
    auto font = Get(path, pixelSize, style);
    // A named font that does not open gives null here; the fallback is tried only for missing
    // glyphs.
    if (!font || font->Provides(text)) return font;
    auto fallbackPath = FallbackPath();
    if (fallbackPath.empty() || fallbackPath == path) return font;
    auto fallback = Get(fallbackPath, pixelSize, style);
    return fallback ? fallback : font;
}

std::shared_ptr<Font> Font::Get(const std::filesystem::path& file, int pixelSize, FontStyle style) {
    if (file.empty()) return nullptr;
    // Clamped before the key is built, so sizes 0 and 1 share one cache entry.
    pixelSize = std::clamp(pixelSize, 1, 1000);
    auto& reg = Reg();
    std::lock_guard lock(reg.mutex);
    Key key{file.string(), pixelSize, static_cast<int>(style)};
    if (auto it = reg.fonts.find(key); it != reg.fonts.end()) return it->second;
    std::shared_ptr<Face> face;
    if (auto it = reg.faces.find(file.string()); it != reg.faces.end()) face = it->second.lock();
    if (!face) {
        if (!SdlLibraries::EnsureTtf()) return nullptr;
        TTF_Font* native = TTF_OpenFont(file.string().c_str(), pixelSize);
        if (!native) {
            // insert reports true only the first time; later calls try to open the file again but
            // stay quiet.
            if (reg.failed.insert(file.string()).second)
                Log::Warn("font not opened: " + file.string() + ": " + TTF_GetError());
            return nullptr;
        }
        TTF_SetFontStyle(native, StyleFlags(style));
        TTF_SetFontHinting(native, TTF_HINTING_LIGHT);
        face = std::make_shared<Face>(native, pixelSize, StyleFlags(style));
        // Assignment, not emplace, since an expired entry for this file may still be there.
        reg.faces[file.string()] = face;
    }
    // The limit is soft: fonts still in use stay, so the cache can grow past it. The local face
    // pointer keeps this file's face open even if the trim drops its last Font.
    if (reg.fonts.size() >= kSoftCacheLimit) TrimLocked(reg);
    auto font = std::make_shared<Font>(Passkey{}, std::move(face), file, pixelSize, style);
    reg.fonts.emplace(key, font);
    return font;
}

std::filesystem::path Font::Resolve(std::string_view name) {
    if (!SafeName(name)) {
        Log::Warn("font name refused: " + std::string(name));
        return {};
    }
    std::string file(name.empty() ? kDefaultName : name);
    std::vector<std::string> candidates;
    std::string ext = std::filesystem::path(file).extension().string();
    // Any other ending counts as part of the name: "Sans.v2" is tried as "Sans.v2.ttf", then
    // "Sans.v2.otf".
    if (ext == ".ttf" || ext == ".otf" || ext == ".ttc") {
        candidates.push_back(file);
    } else {
        candidates.push_back(file + ".ttf");
        candidates.push_back(file + ".otf");
    }
    std::vector<std::filesystem::path> dirs;
    {
        std::lock_guard lock(Reg().mutex);
        dirs = Reg().dirs;
    }
    dirs.emplace_back(kSystemFontDir);
    std::error_code ec;
    // Directory order outranks extension order: an .otf in a newer directory wins over a .ttf in
    // an older one.
    for (const auto& dir : dirs)
        for (const auto& c : candidates) {
            auto path = dir / c;
            if (std::filesystem::is_regular_file(path, ec)) return path;
        }
    return {};
}

void Font::AddSearchDirectory(const std::filesystem::path& dir) {
    auto& reg = Reg();
    std::lock_guard lock(reg.mutex);
    // Adding a known directory again moves it to the front instead of listing it twice.
    auto it = std::find(reg.dirs.begin(), reg.dirs.end(), dir);
    if (it != reg.dirs.end()) reg.dirs.erase(it);
    reg.dirs.insert(reg.dirs.begin(), dir);
}

void Font::TrimCache() {
    auto& reg = Reg();
    std::lock_guard lock(reg.mutex);
    TrimLocked(reg);
}

std::size_t Font::CachedCount() {
    auto& reg = Reg();
    std::lock_guard lock(reg.mutex);
    return reg.fonts.size();
}

} // namespace qg
