#include "content/RenderTexturePool.h"

#include "platform/core/Log.h"

#include <string>
#include <utility>

using qg::RenderTexture;
using qg::RenderTextureFormat;
using qg::RenderTextureReadWrite;

std::int32_t RenderTexturePool::LinkRTKey::GetHashCode() const {
    // Unsigned arithmetic wraps like the 32-bit signed sum it stands for.
    auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
    std::uint32_t hash = (u(width) * 17u + u(height)) * 19u + u(antiAliasing);
    hash += (u(static_cast<std::int32_t>(format)) * 23u + u(depth)) * 29u;
    return static_cast<std::int32_t>(hash);
}

RenderTexturePool& RenderTexturePool::Instance() {
    static RenderTexturePool instance;
    return instance;
}

void RenderTexturePool::Destroy(std::shared_ptr<RenderTexture>& rt) {
    // Only the pool holds it: free its texture now. Anyone else keeps a working texture.
    if (rt && rt.use_count() == 1) rt->Release();
    rt.reset();
}

std::shared_ptr<RenderTexture> RenderTexturePool::TakeOldest(std::deque<std::shared_ptr<RenderTexture>>& queue) {
    std::shared_ptr<RenderTexture> rt = std::move(queue.front());
    queue.pop_front();
    queued_.erase(rt.get());
    return rt;
}

std::shared_ptr<RenderTexture> RenderTexturePool::Get(std::int32_t width, std::int32_t height, RenderTextureFormat format,
                                                      std::int32_t depth, std::int32_t antiAliasing) {
    LinkRTKey key{width, height, format, depth, antiAliasing};
    auto& queue = _pool[key];
    if (!queue.empty()) {
        std::shared_ptr<RenderTexture> rt = TakeOldest(queue);
        // Still held elsewhere means still drawn into or shown there: not ours to hand out.
        if (rt && rt->IsCreated() && rt.use_count() == 1) return rt;
        Destroy(rt);
    }
    auto readWrite = antiAliasing < 2 ? RenderTextureReadWrite::Linear : RenderTextureReadWrite::Default;
    auto rt = std::make_shared<RenderTexture>(width, height, depth, format, readWrite);
    if (!rt->Create())
        qg::Log::Warn("render texture " + std::to_string(width) + "x" + std::to_string(height) +
                      " not created yet; it is made when first drawn into");
    return rt;
}

void RenderTexturePool::Release(std::shared_ptr<RenderTexture> rt) {
    if (!rt || !rt->IsCreated() || queued_.count(rt.get()) > 0) return;
    // The texture has a single sample whatever was asked, so that is what it is filed under.
    LinkRTKey key{rt->width(), rt->height(), rt->format(), rt->depth(), 1};
    auto& queue = _pool[key];
    while (queue.size() >= static_cast<std::size_t>(MAX_POOL_SIZE_PER_KEY)) {
        std::shared_ptr<RenderTexture> oldest = TakeOldest(queue);
        Destroy(oldest);
    }
    // Its old picture needs no discarding: whoever takes it next clears it first.
    queued_.insert(rt.get());
    queue.push_back(std::move(rt));
}

void RenderTexturePool::Clear() {
    for (auto& [key, queue] : _pool)
        for (auto& rt : queue) Destroy(rt);
    _pool.clear();
    queued_.clear();
}
