#pragma once
#include "platform/render/Texture.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qg {

// The built-in resources under AppSettings::ResourcesDir(): configuration texts, templates,
// sprites and fonts, found by name.
//
// Names come from data (templates, configuration), so a name with a ".." component, a leading
// "/" or a backslash is refused with a warning and reads as missing: nothing outside the
// resources folder can be reached through them. Main loop only for sprites; texts may be
// read from any thread.
//
// Sprites about to be drawn can be decoded ahead on worker threads (PreloadSprite: an image
// placed on screen asks for its sprite so); LoadSprite then waits for that decode, or does it
// itself when no worker has taken it up yet, and makes the texture on the main loop. Either
// way a sprite is decoded once and its texture has the same pixels.
class Resources {
public:
    Resources() = delete;

    // The resources folder (read afresh each time, so tests may point it elsewhere).
    static std::filesystem::path Root();

    // "Config/gameConfig" reads Config/gameConfig.json, else Config/gameConfig.txt (a name
    // with one of those extensions is read as it is). Nullopt when missing or refused.
    static std::optional<std::string> LoadText(std::string_view name);
    // Sprites/<name>.png, else .svg (rasterised at its own size), else .jpg, made into a
    // texture by the current renderer and cached by name. An unknown name gives a null texture
    // and one warning (the miss is cached too). Null without a renderer.
    static Texture LoadSprite(std::string_view name);
    // Starts decoding the sprite `name` off the main loop for a LoadSprite to come. Nothing
    // when it is cached or already decoding, without a renderer, or while kMaxPreloads decoded
    // sprites wait to be asked for; a refused name is left to LoadSprite, which warns.
    static void PreloadSprite(std::string_view name);
    // Starts the decoder threads of PreloadSprite now rather than on the first preload (the
    // engine does so at start: see Audio::BeginOpening).
    static void StartDecoders();
    static constexpr std::size_t kMaxPreloads = 64;
    // Sprites preloaded and not asked for yet (decoded or still decoding).
    static std::size_t PreloadedSpriteCount();
    // True when a file called `name`, or `name` with one of the extensions above, exists.
    static bool Exists(std::string_view name);
    // A font by name ("" for the default one, DejaVuSans): fonts/<name>.ttf among the
    // resources, else the system's DejaVu fonts. Empty when none is found or the name is
    // refused.
    static std::filesystem::path FontPath(std::string_view name = {});

    // False (and a warning) for names that could leave the resources folder.
    static bool IsSafeName(std::string_view name);
    // Forgets every cached and preloaded sprite.
    static void ClearCache();
    static std::size_t CachedSpriteCount();
};

} // namespace qg
