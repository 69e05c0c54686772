#pragma once
#include "platform/media/RenderTexture.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>

// The shared pool of the render textures that videos play into. Displays take a texture by
// size and format and hand it back when they switch to another video or go away; idle textures
// wait here, oldest first, at most MAX_POOL_SIZE_PER_KEY of one key, for the next video of that
// size. Main loop only.
//
// A texture handed back belongs to the pool, which hands it out again or destroys it. The pool
// never destroys, nor hands out again, a texture that someone else still holds (a video player
// that was not given another target, say): it lets go of it instead, and the texture lives on
// with its holder. Handing back a texture that is already waiting here changes nothing.
class RenderTexturePool {
public:
    static constexpr std::int32_t MAX_POOL_SIZE_PER_KEY = 4;

    // What idle textures are filed under: the five properties a request gives.
    struct LinkRTKey {
        std::int32_t width = 0;
        std::int32_t height = 0;
        qg::RenderTextureFormat format = qg::RenderTextureFormat::Default;
        std::int32_t depth = 0;
        std::int32_t antiAliasing = 1;

        bool operator==(const LinkRTKey&) const = default;
        // ((width * 17 + height) * 19 + antiAliasing) + (format * 23 + depth) * 29, wrapping.
        std::int32_t GetHashCode() const;
    };

    static RenderTexturePool& Instance();

    // An idle texture of the key when the oldest one waiting is still usable, else a new one
    // (created on the current renderer). Only that oldest one is looked at: one that is no
    // longer created (its renderer went) is destroyed, one still held elsewhere is let go; the
    // others stay queued. `antiAliasing` picks the colour space (linear below 2) and is not
    // applied: every texture here has a single sample.
    std::shared_ptr<qg::RenderTexture> Get(std::int32_t width, std::int32_t height, qg::RenderTextureFormat format,
                                           std::int32_t depth, std::int32_t antiAliasing);
    // Files the texture under its own size, format and depth. Ignored for none, for one that
    // is no longer created and for one already waiting here. When the key already holds four,
    // the oldest goes first.
    void Release(std::shared_ptr<qg::RenderTexture> rt);
    // Destroys every idle texture and forgets every key.
    void Clear();

private:
    RenderTexturePool() = default;

    struct KeyHash {
        std::size_t operator()(const LinkRTKey& key) const { return static_cast<std::size_t>(key.GetHashCode()); }
    };
    // Destroys an idle texture, unless someone besides the pool still holds it.
    static void Destroy(std::shared_ptr<qg::RenderTexture>& rt);
    std::shared_ptr<qg::RenderTexture> TakeOldest(std::deque<std::shared_ptr<qg::RenderTexture>>& queue);

    std::unordered_map<LinkRTKey, std::deque<std::shared_ptr<qg::RenderTexture>>, KeyHash> _pool;
    std::unordered_set<const qg::RenderTexture*> queued_;  // every texture in _pool
};
