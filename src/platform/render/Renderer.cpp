/*
 * Draws rectangles, pictures, triangles and text through SDL, either into a window or into a
 * surface in memory. Callers give positions in canvas units, with the origin in the middle and y
 * up; CanvasToPixel turns them into output pixels. A draw goes through the same stages: skip it if
 * clipped away, compute its pixels, record them with Touch, stop there when only measuring, then
 * run the waiting clear and call SDL. The clip stack and the damage clip together bound where
 * pixels change. Textures carry the id of the renderer that made them.
 */
#include "platform/render/Renderer.h"

#include "platform/core/Log.h"
#include "platform/render/ScaledCopies.h"
#include "platform/render/SdlLibraries.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace qg {
namespace {

// Largest width or height accepted for an output, and the texture limit assumed when SDL reports
// none.
constexpr int kMaxOutputSide = 16384;

// Renderers in the order they were set up: Init appends, the destructor removes, and Current
// returns the last. There is no lock around the list.
std::vector<Renderer*>& LiveRenderers() {
    static std::vector<Renderer*> live;
    return live;
}

// Ids start at 1 and are not handed out again, so a texture left over from a destroyed renderer
// does not match a later one, even if that one sits at the same address.
std::uint64_t NextId() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2. Rounding away from zero
// instead would make edges left of or above the output snap differently from those inside it.
int RoundToInt(float v) { return static_cast<int>(std::floor(v + 0.5f)); }

// The 32-bit format with alpha whose colour channels sit where the output's do, so that SDL
// copies and blends textures onto the output without moving channels around. Falls back on
// the renderer's first format with alpha when it does not take that one.
std::uint32_t PickTextureFormat(Uint32 output, const SDL_RendererInfo& info) {
    // ABGR8888 and BGR888 both keep red in the lowest byte; outputs in other formats get ARGB8888.
    std::uint32_t wanted = SDL_PIXELFORMAT_ARGB8888;
    if (output == SDL_PIXELFORMAT_ABGR8888 || output == SDL_PIXELFORMAT_BGR888) wanted = SDL_PIXELFORMAT_ABGR8888;
    // Init passes a zeroed info when SDL could not describe the renderer, so there is no list to
    // check against.
    if (info.num_texture_formats == 0) return wanted;
    for (Uint32 i = 0; i < info.num_texture_formats; ++i)
        if (info.texture_formats[i] == wanted) return wanted;
    // FOURCC formats are left out because they are not described by the bit counts tested here.
    // Four bytes per pixel also matters to CreateTextureFromRgba, which sizes its buffer for that.
    for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
        Uint32 f = info.texture_formats[i];
        if (SDL_ISPIXELFORMAT_ALPHA(f) && !SDL_ISPIXELFORMAT_FOURCC(f) && SDL_BITSPERPIXEL(f) == 32) return f;
    }
    return wanted;
}

SDL_Color ToSdl(Color c) { return {Color::ToByte(c.r), Color::ToByte(c.g), Color::ToByte(c.b), Color::ToByte(c.a)}; }

// CreateTexture keeps textures in the renderer's format: pictures in another one, or with a
// colour key, are converted first.
bool NeedsConversion(SDL_Surface* surface, Uint32 format) {
    // A colour key belongs to the surface and is not part of the pixel bytes, so uploading the raw
    // bytes would lose it.
    return surface->format->format != format || SDL_HasColorKey(surface);
}

} // namespace

// Rects that do not meet give a reversed result, not a zeroed one: {0,0,10,10} with {20,0,30,10}
// gives {20,0,10,10}. Check Empty before using the width or height.
PixelRect PixelRect::Intersection(const PixelRect& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
}

// An empty rect adds nothing. Without these two tests, an empty rect at the origin would stretch
// the union to 0,0, and Touch would report far too large an area.
PixelRect PixelRect::Union(const PixelRect& o) const {
    if (o.Empty()) return *this;
    if (Empty()) return o;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

// The object is not usable until Init has given it an SDL renderer; both factories call Init right
// after construction.
Renderer::Renderer(Passkey) : alive_(std::make_shared<int>(0)), id_(NextId()), texts_(*this) {}

// Draws with SDL's software renderer into a surface in memory, without opening a window or
// acquiring the video subsystem. Returns null, with a logged error, when the size is out of range
// or SDL fails.
std::unique_ptr<Renderer> Renderer::CreateHeadless(int width, int height) {
    if (width < 1 || height < 1 || width > kMaxOutputSide || height > kMaxOutputSide) {
        Log::Error("off-screen renderer refused: size " + std::to_string(width) + "x" + std::to_string(height));
        return nullptr;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        Log::Error(std::string("off-screen surface not created: ") + SDL_GetError());
        return nullptr;
    }
    SDL_Renderer* native = SDL_CreateSoftwareRenderer(surface);
    if (!native) {
        Log::Error(std::string("software renderer not created: ") + SDL_GetError());
        SDL_FreeSurface(surface);
        return nullptr;
    }
    auto renderer = std::make_unique<Renderer>(Passkey{});
    // From here on the object owns both the surface and the SDL renderer; the destructor frees
    // them.
    renderer->Init(nullptr, surface, native);
    return renderer;
}

// Opens the window and tries three SDL renderers in turn: accelerated, software with the requested
// vsync, then software without it. Null means that everything acquired on the way has been given
// back.
std::unique_ptr<Renderer> Renderer::CreateWindowed(const std::string& title, int width, int height, bool resizable,
                                                   bool vsync) {
    if (width < 1 || height < 1 || width > kMaxOutputSide || height > kMaxOutputSide) {
        Log::Error("window refused: size " + std::to_string(width) + "x" + std::to_string(height));
        return nullptr;
    }
    // Paired with ReleaseVideo: the failure paths below call it, and after Init the destructor
    // does, because window_ is set.
    if (!SdlLibraries::AcquireVideo()) return nullptr;
    // With high DPI allowed, the output can have more pixels than the window size asked for, so
    // sizes are read from the renderer and not from these arguments.
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    if (resizable) flags |= SDL_WINDOW_RESIZABLE;
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window) {
        Log::Error(std::string("window not created: ") + SDL_GetError());
        SdlLibraries::ReleaseVideo();
        return nullptr;
    }
    Uint32 vsyncFlag = vsync ? static_cast<Uint32>(SDL_RENDERER_PRESENTVSYNC) : 0u;
    SDL_Renderer* native = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | vsyncFlag);
    if (!native) {
        Log::Info(std::string("no accelerated renderer, using software: ") + SDL_GetError());
        native = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | vsyncFlag);
    }
    // A driver may refuse the software renderer only because of vsync, so the last try goes
    // without it.
    if (!native) native = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!native) {
        Log::Error(std::string("renderer not created: ") + SDL_GetError());
        SDL_DestroyWindow(window);
        SdlLibraries::ReleaseVideo();
        return nullptr;
    }
    auto renderer = std::make_unique<Renderer>(Passkey{});
    renderer->Init(window, nullptr, native);
    return renderer;
}

// Takes ownership of the handles and reads from SDL what the renderer can do. Exactly one of
// `window` and `surface` is set by the factories, and the other is null.
bool Renderer::Init(SDL_Window* window, SDL_Surface* surface, SDL_Renderer* renderer) {
    window_ = window;
    surface_ = surface;
    renderer_ = renderer;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) != 0) info = {};
    else {
        // A reported limit of 0 means that SDL gives none, so kMaxOutputSide stands in. The
        // smaller side is used for both directions: 8192 x 4096 gives 4096.
        int limit = std::min(info.max_texture_width > 0 ? info.max_texture_width : kMaxOutputSide,
                             info.max_texture_height > 0 ? info.max_texture_height : kMaxOutputSide);
        maxTextureSize_ = limit;
        // Prescaled copies are used only with software rendering, and they need render targets
        // because ScaledCopy draws into a texture.
        scaledCopies_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0 && (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
        keepsFrame_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    }
    // An off-screen renderer takes the format of its surface; a windowed one has no surface and
    // asks the window.
    textureFormat_ = PickTextureFormat(surface_ ? surface_->format->format : SDL_GetWindowPixelFormat(window_), info);
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 && surface_) {
        w = surface_->w;
        h = surface_->h;
    }
    output_ = {w, h};
    LiveRenderers().push_back(this);
    return true;
}

// The order matters. Cached text textures go while the SDL renderer still exists, and the token
// given to textures by Adopt is dropped before SDL_DestroyRenderer, which frees the renderer's
// remaining textures itself. The surface goes after the renderer that draws into it, and the
// window after its renderer.
Renderer::~Renderer() {
    texts_.Clear();
    auto& live = LiveRenderers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    alive_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    if (window_) {
        SDL_DestroyWindow(window_);
        SdlLibraries::ReleaseVideo();
    }
}

// The most recently set up renderer that still exists, or null when there is none.
Renderer* Renderer::Current() {
    auto& live = LiveRenderers();
    return live.empty() ? nullptr : live.back();
}

// --- canvas

void Renderer::SetReferenceSize(Vec2 size) {
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    // CanvasScale divides by both values.
    if (!(size.x > 0) || !(size.y > 0)) {
        Log::Warn("canvas reference size refused");
        return;
    }
    reference_ = size;
    needsRedraw_ = true;
}

// Pixels per canvas unit. The smaller ratio makes the whole reference area fit: a 1920x1080
// reference on a 1280x1024 output gives min(0.667, 0.948) = 0.667.
float Renderer::CanvasScale() const {
    return std::min(static_cast<float>(output_.width) / reference_.x, static_cast<float>(output_.height) / reference_.y);
}

// The reference area in output pixels, centred, with what is left over split evenly on both sides.
// For 1920x1080 on 1280x1024 it is 1280x720, starting at y = 152.
Rect Renderer::CanvasRectInPixels() const {
    float s = CanvasScale();
    float w = reference_.x * s, h = reference_.y * s;
    return {(static_cast<float>(output_.width) - w) / 2, (static_cast<float>(output_.height) - h) / 2, w, h};
}

// Everything the output shows, in canvas units, including the strips beside the reference area.
// For 1920x1080 on 1280x1024 it is 1920x1536 around the origin.
Rect Renderer::VisibleCanvasRect() const {
    float s = CanvasScale();
    float w = static_cast<float>(output_.width) / s, h = static_cast<float>(output_.height) / s;
    return {-w / 2, -h / 2, w, h};
}

// The canvas origin lands in the middle of the output and y is flipped. With a 1920x1080 reference
// on a 1280x720 output, canvas (960, 540) becomes pixel (1280, 0), the top right corner.
// PixelToCanvas is the exact reverse, so change them together.
Vec2 Renderer::CanvasToPixel(Vec2 canvas) const {
    float s = CanvasScale();
    return {static_cast<float>(output_.width) / 2 + canvas.x * s, static_cast<float>(output_.height) / 2 - canvas.y * s};
}

Vec2 Renderer::PixelToCanvas(Vec2 pixel) const {
    float s = CanvasScale();
    return {(pixel.x - static_cast<float>(output_.width) / 2) / s, (static_cast<float>(output_.height) / 2 - pixel.y) / s};
}

bool Renderer::OnResize(int width, int height) {
    if (!window_) {
        Log::Warn("an off-screen renderer keeps its size");
        return false;
    }
    int w = 0, h = 0;
    // The size in pixels comes from SDL, since it can differ from the window size on high DPI
    // screens; the arguments serve only when SDL gives nothing usable.
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) {
        w = width;
        h = height;
    }
    if (w <= 0 || h <= 0) return false;
    output_ = {w, h};
    // Pushed clips are stored in pixels of the old size and mean nothing at the new one. A PopClip
    // for a clip pushed before the resize then finds the stack empty and only warns.
    clips_.clear();
    SDL_RenderSetClipRect(renderer_, nullptr);
    needsRedraw_ = true;
    return true;
}

// Rounds each edge on its own, not position and size. Two rects sharing a canvas edge therefore
// share a pixel edge, with no gap or overlap, though equal canvas widths may differ by a pixel.
// The canvas yMax becomes the top row.
PixelRect Renderer::ToPixels(Rect canvas) const {
    Vec2 topLeft = CanvasToPixel({canvas.xMin(), canvas.yMax()});
    Vec2 bottomRight = CanvasToPixel({canvas.xMax(), canvas.yMin()});
    return {RoundToInt(topLeft.x), RoundToInt(topLeft.y), RoundToInt(bottomRight.x), RoundToInt(bottomRight.y)};
}

// --- drawing

void Renderer::Clear(Color color) { pendingClear_ = color; }

// Runs the clear that Clear only noted down. Whatever draws, presents or reads pixels must call
// this first: SDL_RenderClear ignores the clip and covers the whole output, so a late clear would
// wipe earlier drawing.
void Renderer::FlushClear() {
    if (!pendingClear_) return;
    SDL_Color c = ToSdl(*pendingClear_);
    pendingClear_.reset();
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderClear(renderer_);
}

bool Renderer::ClippedAway() const {
    return (!clips_.empty() && clips_.back().Empty()) || (damageClip_ && damageClip_->Empty());
}

// Looking at the top of the stack is enough, because PushClip has already cut each entry to the
// one below it.
PixelRect Renderer::ClipInPixels() const {
    PixelRect area{0, 0, output_.width, output_.height};
    return clips_.empty() ? area : area.Intersection(clips_.back());
}

// The pixels a draw may change now: the output, cut by the clip on top and by the damage clip when
// one is set.
PixelRect Renderer::DrawArea() const {
    PixelRect area = ClipInPixels();
    return damageClip_ ? area.Intersection(*damageClip_) : area;
}

// Grows touched_, the bounding box of what draws have reached. Draws call it before they test
// measuring_, so a measuring pass learns which area would change without changing a pixel.
void Renderer::Touch(const PixelRect& reach, const PixelRect& area) {
    PixelRect r = reach.Intersection(area);
    if (!r.Empty()) touched_ = touched_.Union(r);
}

// True when a partial redraw shows only a part of the stretched draw `d`. A draw reaching past the
// output gives false, for the reason given at ClipCutsStretch.
bool Renderer::DamageCutsStretch(const SDL_Rect& d) const {
    if (!damageClip_) return false;
    if (d.x < 0 || d.y < 0 || d.x + d.w > output_.width || d.y + d.h > output_.height) return false;
    return !damageClip_->Contains(PixelRect{d.x, d.y, d.x + d.w, d.y + d.h});
}

// Limits drawing to `area` on top of the clip stack, or lifts that limit when given no value. The
// pushed clips stay as they are.
void Renderer::SetDamageClip(std::optional<PixelRect> area) {
    damageClip_ = area;
    ApplyClip();
}

void Renderer::ClearArea(PixelRect area, Color color) {
    area = area.Intersection(DrawArea());
    if (area.Empty() || measuring_) return;
    // A clear still waiting has to run before the fill, or it would later erase it.
    FlushClear();
    SDL_Color c = ToSdl(color);
    // Without blending, the colour replaces the pixels along with their alpha, so a translucent
    // colour also clears.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_Rect r{area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0};
    SDL_RenderFillRect(renderer_, &r);
}

// Whether the clip on top cuts into `d`, a stretched draw inside the output: SDL then
// stretches only the part that shows, from a source rect it rounds to whole pixels, which a
// copy scaled whole would not match exactly. A draw reaching past the output is stretched
// whole first anyway.
bool Renderer::ClipCutsStretch(const SDL_Rect& d) const {
    if (clips_.empty()) return false;
    if (d.x < 0 || d.y < 0 || d.x + d.w > output_.width || d.y + d.h > output_.height) return false;
    const PixelRect& c = clips_.back();
    return d.x < c.x0 || d.y < c.y0 || d.x + d.w > c.x1 || d.y + d.h > c.y1;
}

void Renderer::FillRect(Rect rect, Color color) {
    if (ClippedAway()) return;
    PixelRect p = ToPixels(rect);
    if (p.Empty()) return;
    SDL_Color c = ToSdl(color);
    if (c.a == 0) return;
    Touch(p, DrawArea());
    if (measuring_) return;
    FlushClear();
    // An opaque colour replaces what lies under it: filling without blending gives the same pixels.
    SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_Rect r{p.x0, p.y0, p.x1 - p.x0, p.y1 - p.y0};
    SDL_RenderFillRect(renderer_, &r);
}

// Turns `dst` into pixels and `srcUv` into a source rect, drops the draw if it cannot reach the
// clip, then decides on blending and on a prescaled copy before handing it to SDL. The rotation is
// counter-clockwise around `pivot01`, where (0, 0) is the lower left corner of `dst`.
void Renderer::DrawTexture(const Texture& texture, Rect dst, Color tint, float rotationDegrees, Vec2 pivot01,
                           std::optional<Rect> srcUv) {
    SDL_Texture* native = texture.Native();
    // An SDL texture works only with the renderer that made it, so one carrying another id is
    // skipped.
    if (!native || texture.RendererId() != id_ || ClippedAway()) return;
    PixelRect p = ToPixels(dst);
    if (p.Empty()) return;
    SDL_Rect src{0, 0, texture.Width(), texture.Height()};
    if (srcUv) {
        float tw = static_cast<float>(texture.Width()), th = static_cast<float>(texture.Height());
        int x0 = RoundToInt(srcUv->xMin() * tw), x1 = RoundToInt(srcUv->xMax() * tw);
        // UV y goes up while picture rows go down, so the top edge comes from yMax. For a picture
        // 64 pixels high, a range of 0.5 to 1 gives rows 0 to 32, the upper half.
        int y0 = RoundToInt((1 - srcUv->yMax()) * th), y1 = RoundToInt((1 - srcUv->yMin()) * th);
        x0 = std::clamp(x0, 0, texture.Width());
        x1 = std::clamp(x1, 0, texture.Width());
        y0 = std::clamp(y0, 0, texture.Height());
        y1 = std::clamp(y1, 0, texture.Height());
        // Nothing of the source is left after rounding and clamping, as with a UV rect wholly
        // outside 0..1 or thinner than a pixel.
        if (x1 <= x0 || y1 <= y0) return;
        src = {x0, y0, x1 - x0, y1 - y0};
    }
    SDL_Color c = ToSdl(tint);
    if (c.a == 0) return;
    SDL_Rect d{p.x0, p.y0, p.x1 - p.x0, p.y1 - p.y0};
    // Whole turns reduce to 0, so 360 degrees takes the upright path with its plain copy.
    double angle = std::fmod(static_cast<double>(rotationDegrees), 360.0);
    bool turned = angle != 0;
    // SDL wants the turning point relative to the destination's top left corner, hence the flipped
    // y.
    SDL_FPoint centre{pivot01.x * static_cast<float>(d.w), (1 - pivot01.y) * static_cast<float>(d.h)};

    // Nothing of it inside the clip: skip it before SDL stretches it for nothing. A turned one
    // stays within the circle its corners turn on.
    PixelRect reach = p;
    if (turned) {
        // The radius reaches from the pivot to the farthest corner, plus a pixel for rounding. A
        // 100x60 picture turned about its middle has rx = 50 and ry = 30, so the radius is about
        // 58.3 + 1.
        float cx = static_cast<float>(d.x) + centre.x, cy = static_cast<float>(d.y) + centre.y;
        float rx = std::max(centre.x, static_cast<float>(d.w) - centre.x);
        float ry = std::max(centre.y, static_cast<float>(d.h) - centre.y);
        float radius = std::sqrt(rx * rx + ry * ry) + 1;
        reach = {static_cast<int>(std::floor(cx - radius)), static_cast<int>(std::floor(cy - radius)),
                 static_cast<int>(std::ceil(cx + radius)), static_cast<int>(std::ceil(cy + radius))};
    }
    PixelRect area = DrawArea();
    if (reach.x1 <= area.x0 || reach.y1 <= area.y0 || reach.x0 >= area.x1 || reach.y0 >= area.y1) return;
    Touch(reach, area);
    if (measuring_) return;

    // An opaque picture at full alpha covers what lies under it, so a plain copy gives the same
    // pixels as blending; a turned one leaves corners around it and is always blended.
    bool blend = turned || c.a != 255 || !texture.IsOpaque();
    // Covering the whole output with it makes a clear still waiting pointless.
    if (pendingClear_) {
        // The clear may be dropped only if every output pixel gets replaced: the picture is
        // upright and unblended, covers the output, and neither clip narrows the area. Otherwise
        // the cleared colour must show through or around it.
        if (!blend && !turned && d.x <= 0 && d.y <= 0 && d.x + d.w >= output_.width && d.y + d.h >= output_.height &&
            area.x0 == 0 && area.y0 == 0 && area.x1 == output_.width && area.y1 == output_.height)
            pendingClear_.reset();
        else
            FlushClear();
    }
    SDL_Texture* drawn = native;
    SDL_Rect from = src;
    // Only stretched draws gain from a copy. An upright one cut by the clip stack keeps SDL's own
    // stretch, whose rounding a copy would not match; a turned one is stretched whole anyway.
    if (scaledCopies_ && (d.w != src.w || d.h != src.h) && (turned || !ClipCutsStretch(d))) {
        // A partial redraw cutting it must show the pixels the whole stretch gave: copy it now.
        bool now = !turned && DamageCutsStretch(d);
        // On null the draw goes on with the original texture and source rect, so a missing copy
        // costs time but not the picture.
        if (SDL_Texture* copy = ScaledCopy(texture, src, d.w, d.h, turned || !blend, now)) {
            drawn = copy;
            from = {0, 0, d.w, d.h};
        }
    }
    // Blend mode and tint are stored in the SDL texture and persist between draws, so they are set
    // each time. ScaledCopy also changes them on the original.
    SDL_SetTextureBlendMode(drawn, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(drawn, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(drawn, c.a);
    if (!turned) {
        SDL_RenderCopy(renderer_, drawn, &from, &d);
        return;
    }
    // SDL turns clockwise on a y-down output: the opposite of the canvas.
    SDL_FRect fd{static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.w), static_cast<float>(d.h)};
    SDL_RenderCopyExF(renderer_, drawn, &from, &fd, -angle, &centre, SDL_FLIP_NONE);
}

// The copy of `src` of `texture` stretched to `width` x `height`, made by the renderer itself
// (an unblended draw into a texture of that size, filtered like the texture), so that drawing
// it unscaled gives the pixels the stretch would. A blended upright draw gets a copy in the
// texture's own pixel format, the one the software renderer stretches into before it blends,
// so that the same blend gives the same pixels; a turned one (stretched into 32-bit ARGB
// before it is turned) and an unblended one (copied exactly whatever the format) get 32-bit
// ARGB, the output's usual format. Null until the second draw at that size, and when copies
// cannot be made (then they are switched off).
SDL_Texture* Renderer::ScaledCopy(const Texture& texture, const SDL_Rect& src, int width, int height, bool argb,
                                   bool now) {
    // The caller stretches the original instead when the copy would exceed the texture limit.
    if (width > maxTextureSize_ || height > maxTextureSize_) return nullptr;
    SDL_Texture* native = texture.Native();
    Uint32 format = textureFormat_;
    if (!argb && SDL_QueryTexture(native, &format, nullptr, nullptr, nullptr) != 0) return nullptr;
    ScaledCopies* copies = texture.Copies();
    // The format is part of the key, so that copies of one size made in different formats are kept
    // apart.
    ScaledCopies::Key key{src.x, src.y, src.w, src.h, width, height, format};
    if (const Texture* found = copies->Find(key)) return found->Native();
    // NoteMiss comes first so that the miss is counted even when `now` forces the copy.
    if (!copies->NoteMiss(key) && !now) return nullptr;

    SDL_Texture* target = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_TARGET, width, height);
    // Remembered so that drawing goes back to whatever target was active.
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    bool made = target && SDL_SetRenderTarget(renderer_, target) == 0;
    if (made) {
        // The copy has to hold the plain pixels. A tint left from an earlier draw would be baked
        // in here and then applied again when the copy is drawn.
        SDL_SetTextureBlendMode(native, SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(native, 255, 255, 255);
        SDL_SetTextureAlphaMod(native, 255);
        // The null destination fills the whole target. The next step restores the previous target
        // before looking at `made`, so a failed copy does not leave later draws going into the
        // texture.
        made = SDL_RenderCopy(renderer_, native, &src, nullptr) == 0;
        // Back to the output; SDL restores its viewport and clip.
        made = SDL_SetRenderTarget(renderer_, previous) == 0 && made;
    }
    // One failure switches copies off for all textures of this renderer, so that it is not tried
    // and logged again on each draw.
    if (!made) {
        Log::Warn(std::string("scaled copies switched off: ") + SDL_GetError());
        if (target) SDL_DestroyTexture(target);
        scaledCopies_ = false;
        return nullptr;
    }
    Texture copy;
    if (!Adopt(target, width, height, false, texture.IsOpaque(), copy)) return nullptr;
    // The texture's own store takes over the copy, so callers must not destroy the pointer
    // returned below.
    copies->Keep(key, std::move(copy));
    ++copiesMade_;
    return target;
}

// Draws triangles given in canvas units: three indices each, or three vertices in a row when
// `indices` is empty. The input is checked completely first, so a refused call draws nothing at
// all.
void Renderer::DrawGeometry(const Texture& texture, std::span<const Vertex> vertices, std::span<const int> indices) {
    if (ClippedAway() || vertices.empty()) return;
    if (indices.empty() && vertices.size() % 3 != 0) {
        Log::Warn("geometry refused: vertex count is not a multiple of three");
        return;
    }
    if (indices.size() % 3 != 0) {
        Log::Warn("geometry refused: index count is not a multiple of three");
        return;
    }
    // The indices go to SDL as they are, so each must name an existing vertex; with 4 vertices, 0
    // to 3 are accepted.
    for (int i : indices) {
        if (i < 0 || static_cast<std::size_t>(i) >= vertices.size()) {
            Log::Warn("geometry refused: index out of range");
            return;
        }
    }
    std::vector<SDL_Vertex> converted;
    converted.reserve(vertices.size());
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const auto& v : vertices) {
        Vec2 p = CanvasToPixel(v.position);
        // Only the first vertex finds the list empty. Starting the bounds from it keeps the point
        // 0,0 out of them.
        if (converted.empty()) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
        }
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
        // Positions stay fractional, unlike the edges from ToPixels. The v coordinate is flipped
        // because picture rows run downwards.
        converted.push_back(SDL_Vertex{{p.x, p.y}, ToSdl(v.color), {v.uv.x, 1 - v.uv.y}});
    }
    // Triangles fill the pixels whose centres they cover: a pixel of margin holds them all.
    PixelRect reach{static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1,
                    static_cast<int>(std::ceil(x1)) + 1, static_cast<int>(std::ceil(y1)) + 1};
    Touch(reach, DrawArea());
    if (measuring_) return;
    FlushClear();
    // Unlike DrawTexture, a missing texture or one of another renderer does not stop the draw: the
    // triangles are filled with their vertex colours alone.
    SDL_Texture* native = texture.RendererId() == id_ ? texture.Native() : nullptr;
    // This mode applies when there is no texture; with one, SDL takes the texture's own mode, set
    // below.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    if (native) {
        SDL_SetTextureBlendMode(native, SDL_BLENDMODE_BLEND);
        SDL_SetTextureColorMod(native, 255, 255, 255);
        SDL_SetTextureAlphaMod(native, 255);
    }
    SDL_RenderGeometry(renderer_, native, converted.data(), static_cast<int>(converted.size()),
                       indices.empty() ? nullptr : indices.data(), static_cast<int>(indices.size()));
}

// Cuts the new clip to the one on top, so nesting can only narrow it: {50,50,200,80} inside
// {0,0,100,100} gives {50,50,100,80}. A clip that comes out empty is pushed too, which keeps each
// PopClip matched to its PushClip.
void Renderer::PushClip(Rect rect) {
    PixelRect p = ToPixels(rect);
    if (!clips_.empty()) {
        const PixelRect& top = clips_.back();
        p = {std::max(p.x0, top.x0), std::max(p.y0, top.y0), std::min(p.x1, top.x1), std::min(p.y1, top.y1)};
    }
    clips_.push_back(p);
    ApplyClip();
}

void Renderer::PopClip() {
    if (clips_.empty()) {
        Log::Warn("clip stack is empty");
        return;
    }
    clips_.pop_back();
    ApplyClip();
}

// Hands the combined clip to SDL. It has to run after each change to clips_ or damageClip_, since
// SDL holds its own copy of the rect.
void Renderer::ApplyClip() {
    if (clips_.empty() && !damageClip_) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    PixelRect p = DrawArea();
    if (p.Empty()) return;  // nothing is drawn while it is on top
    SDL_Rect r{p.x0, p.y0, p.x1 - p.x0, p.y1 - p.y0};
    SDL_RenderSetClipRect(renderer_, &r);
}

// Gets the text as a finished texture at its pixel size and draws it unscaled, placed in `rect` by
// its alignment. The rect does not clip: text larger than the box sticks out unless a clip is
// pushed.
void Renderer::DrawText(const TextLayout& layout, Rect rect, Color color) {
    if (layout.text.empty() || ClippedAway()) return;
    float s = CanvasScale();
    int pixelSize = std::max(1, RoundToInt(layout.fontSize * s));
    PixelRect box = ToPixels(rect);
    // The wrap width is in output pixels, at least 1, because 0 stands for no wrapping.
    int wrap = layout.wrap ? std::max(1, box.x1 - box.x0) : 0;
    Texture texture = texts_.Get(layout, pixelSize, wrap);
    SDL_Texture* native = texture.Native();
    if (!native) return;
    int tw = texture.Width(), th = texture.Height();
    int boxW = box.x1 - box.x0, boxH = box.y1 - box.y0;
    // Upper left is the starting point. Centred text wider than its box hangs over evenly: 120
    // pixels in a box of 100 moves x by -10.
    int x = box.x0, y = box.y0;
    switch (layout.alignment) {
    case TextAnchor::UpperCenter:
    case TextAnchor::MiddleCenter:
    case TextAnchor::LowerCenter: x += (boxW - tw) / 2; break;
    case TextAnchor::UpperRight:
    case TextAnchor::MiddleRight:
    case TextAnchor::LowerRight: x += boxW - tw; break;
    default: break;
    }
    // The first switch set the horizontal place and this one sets the vertical; the upper anchors
    // need no shift.
    switch (layout.alignment) {
    case TextAnchor::MiddleLeft:
    case TextAnchor::MiddleCenter:
    case TextAnchor::MiddleRight: y += (boxH - th) / 2; break;
    case TextAnchor::LowerLeft:
    case TextAnchor::LowerCenter:
    case TextAnchor::LowerRight: y += boxH - th; break;
    default: break;
    }
    SDL_Color c = ToSdl(color);
    if (c.a == 0) return;
    // Records the box of the text itself, which can be smaller than `rect` or reach outside it.
    Touch({x, y, x + tw, y + th}, DrawArea());
    if (measuring_) return;
    FlushClear();
    SDL_SetTextureBlendMode(native, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(native, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(native, c.a);
    SDL_Rect d{x, y, tw, th};
    SDL_RenderCopy(renderer_, native, nullptr, &d);
}

// Goes through the same text cache and pixel size as DrawText, then divides by the scale to return
// canvas units. At scale 0.5, a font size of 24 is rendered at 12 pixels, and a texture 90 pixels
// wide measures 180. Results therefore depend on the output size.
Vec2 Renderer::MeasureText(const TextLayout& layout, float wrapWidth) {
    if (layout.text.empty()) return {};
    float s = CanvasScale();
    int pixelSize = std::max(1, RoundToInt(layout.fontSize * s));
    // A width of zero or less means no limit, even when the layout asks for wrapping.
    int wrap = layout.wrap && wrapWidth > 0 ? std::max(1, RoundToInt(wrapWidth * s)) : 0;
    Texture texture = texts_.Get(layout, pixelSize, wrap);
    return {static_cast<float>(texture.Width()) / s, static_cast<float>(texture.Height()) / s};
}

void Renderer::Present() {
    // A frame with nothing but a Clear still has to show its colour.
    FlushClear();
    SDL_RenderPresent(renderer_);
    needsRedraw_ = false;
}

// --- reading back

std::vector<std::uint8_t> Renderer::ReadPixels() {
    // Four bytes per pixel in the order red, green, blue, alpha, with rows from the top and no
    // padding. The result is empty when the output has no area or when reading fails.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(output_.width) * static_cast<std::size_t>(output_.height) * 4);
    if (pixels.empty()) return pixels;
    // Without this, a frame cleared but not yet drawn on would read back the old pixels.
    FlushClear();
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), output_.width * 4) != 0) {
        Log::Warn(std::string("pixels not read: ") + SDL_GetError());
        return {};
    }
    return pixels;
}

Pixel Renderer::PixelAt(int x, int y) {
    // Outside the output, and when reading fails, the result is a default Pixel, which callers
    // cannot tell from a real pixel of that value.
    if (x < 0 || y < 0 || x >= output_.width || y >= output_.height) return {};
    FlushClear();
    std::uint8_t rgba[4] = {};
    SDL_Rect r{x, y, 1, 1};
    if (SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_RGBA32, rgba, 4) != 0) return {};
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

bool Renderer::SavePng(const std::filesystem::path& path) {
    auto pixels = ReadPixels();
    if (pixels.empty()) return false;
    SdlLibraries::EnsureImage();
    // The surface borrows the memory of `pixels` and does not copy it, so the vector must outlive
    // it. SDL_FreeSurface leaves such memory alone.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), output_.width, output_.height, 32,
                                                              output_.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        Log::Warn(std::string("screenshot surface not created: ") + SDL_GetError());
        return false;
    }
    bool ok = IMG_SavePNG(surface, path.string().c_str()) == 0;
    if (!ok) Log::Warn("screenshot not saved: " + path.string() + ": " + IMG_GetError());
    SDL_FreeSurface(surface);
    return ok;
}

// --- textures

// Whether every pixel of `surface` is fully opaque. Layouts other than 8-bit alpha in four
// bytes count as translucent: they are blended, as every texture was.
bool Renderer::SurfaceIsOpaque(SDL_Surface* surface) {
    // Pixels matching the colour key are see-through, whatever their alpha says.
    if (SDL_HasColorKey(surface)) return false;
    const SDL_PixelFormat* format = surface->format;
    if (format->palette) {
        // Checks the whole palette and not which entries the picture uses, so one translucent
        // unused colour is enough to have it blended.
        for (int i = 0; i < format->palette->ncolors; ++i)
            if (format->palette->colors[i].a != 255) return false;
        return true;
    }
    if (format->Amask == 0) return true;
    if (format->BytesPerPixel != 4 || format->Aloss != 0 || format->Ashift % 8 != 0) return false;
    // Place of the alpha byte in memory: a shift of 24 is byte 3 on little-endian machines and
    // byte 0 on big-endian ones.
    int alphaByte = format->Ashift / 8;
    if (SDL_BYTEORDER == SDL_BIG_ENDIAN) alphaByte = 3 - alphaByte;
    bool locked = SDL_MUSTLOCK(surface);
    // Answering false when the pixels cannot be read costs only some speed, since the picture is
    // then blended.
    if (locked && SDL_LockSurface(surface) != 0) return false;
    bool opaque = Texture::OpaqueRows(static_cast<const std::uint8_t*>(surface->pixels), surface->w, surface->h,
                                      surface->pitch, alphaByte);
    if (locked) SDL_UnlockSurface(surface);
    return opaque;
}

int Renderer::MaxTextureSize() const { return maxTextureSize_; }

// Takes over a new SDL texture and wraps it in `out` with this renderer's token and id. Creators
// may pass a null texture straight on: it is logged here, and `out` stays untouched.
bool Renderer::Adopt(SDL_Texture* texture, int width, int height, bool streaming, bool opaque, Texture& out) {
    if (!texture) {
        Log::Warn(std::string("texture not created: ") + SDL_GetError());
        return false;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    Uint32 format = textureFormat_;
    // Asked from SDL because a target made by ScaledCopy can have a format other than
    // textureFormat_.
    SDL_QueryTexture(texture, &format, nullptr, nullptr, nullptr);
    out = Texture::Wrap(texture, width, height, format, streaming, opaque, alive_, id_);
    return true;
}

// Takes over `surface` and returns the one to use from then on, which the caller frees: a
// converted one, with the original already freed, or the original if it fits or cannot be
// converted. CreateTexture then has no conversion left to do.
SDL_Surface* Renderer::PrepareForTexture(SDL_Surface* surface, std::uint32_t format) {
    if (!surface || !NeedsConversion(surface, format)) return surface;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, format, 0);
    if (!converted) return surface;
    SDL_FreeSurface(surface);
    return converted;
}

Texture Renderer::CreateTexture(SDL_Surface* surface) {
    if (!surface) return {};
    return CreateTexture(surface, SurfaceIsOpaque(surface));
}

// The caller keeps `surface` and must free it. Pass `opaque` as true only if every pixel is:
// DrawTexture then copies without blending, and translucent pixels would overwrite what lies
// beneath.
Texture Renderer::CreateTexture(SDL_Surface* surface, bool opaque) {
    Texture out;
    if (!surface) return out;
    if (surface->w < 1 || surface->h < 1 || surface->w > maxTextureSize_ || surface->h > maxTextureSize_) {
        Log::Warn("texture refused: size " + std::to_string(surface->w) + "x" + std::to_string(surface->h));
        return out;
    }
    // Kept in the renderer's own format, whatever the picture came in: drawing it then takes
    // SDL's fast copies and blends.
    SDL_Surface* converted = surface;
    if (NeedsConversion(surface, textureFormat_)) {
        converted = SDL_ConvertSurfaceFormat(surface, textureFormat_, 0);
        if (!converted) {
            Log::Warn(std::string("texture not converted: ") + SDL_GetError());
            return out;
        }
    }
    SDL_Texture* texture = SDL_CreateTexture(renderer_, textureFormat_, SDL_TEXTUREACCESS_STATIC, surface->w, surface->h);
    bool locked = SDL_MUSTLOCK(converted);
    if (texture && (!locked || SDL_LockSurface(converted) == 0)) {
        if (SDL_UpdateTexture(texture, nullptr, converted->pixels, converted->pitch) != 0) {
            SDL_DestroyTexture(texture);
            texture = nullptr;
        }
        if (locked) SDL_UnlockSurface(converted);
    }
    // Only the copy made here is freed.
    if (converted != surface) SDL_FreeSurface(converted);
    Adopt(texture, surface->w, surface->h, false, opaque, out);
    return out;
}

Texture Renderer::CreateTextureFromRgba(int width, int height, std::span<const std::uint8_t> rgba) {
    // The byte count must match exactly, so 10x4 needs 160 bytes. Multiplying as size_t keeps
    // large sizes from overflowing an int.
    if (width < 1 || height < 1 || rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        Log::Warn("texture refused: " + std::to_string(rgba.size()) + " bytes for " + std::to_string(width) + "x" +
                  std::to_string(height));
        return {};
    }
    if (width > maxTextureSize_ || height > maxTextureSize_) {
        Log::Warn("texture refused: size " + std::to_string(width) + "x" + std::to_string(height));
        return {};
    }
    std::vector<std::uint8_t> native(rgba.size());
    Texture out;
    SDL_Texture* texture = SDL_CreateTexture(renderer_, textureFormat_, SDL_TEXTUREACCESS_STATIC, width, height);
    // The steps run in order and stop at the first failure. The texture is then destroyed and set
    // to null, so that Adopt reports it and an empty Texture is returned.
    if (texture && (SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGBA32, rgba.data(), width * 4, textureFormat_,
                                      native.data(), width * 4) != 0 ||
                    SDL_UpdateTexture(texture, nullptr, native.data(), width * 4) != 0)) {
        SDL_DestroyTexture(texture);
        texture = nullptr;
    }
    // Opacity is read from the caller's bytes, where alpha is always byte 3, and not from the
    // converted ones, whose order depends on textureFormat_.
    Adopt(texture, width, height, false, Texture::OpaqueRows(rgba.data(), width, height, width * 4, 3), out);
    return out;
}

Texture Renderer::CreateStreamingTexture(int width, int height) {
    Texture out;
    if (width < 1 || height < 1 || width > maxTextureSize_ || height > maxTextureSize_) {
        Log::Warn("streaming texture refused: size " + std::to_string(width) + "x" + std::to_string(height));
        return out;
    }
    // Marked as streaming and not opaque: its pixels are written later, so nothing is known about
    // their alpha and it is drawn with blending.
    Adopt(SDL_CreateTexture(renderer_, textureFormat_, SDL_TEXTUREACCESS_STREAMING, width, height), width, height,
          true, false, out);
    return out;
}

} // namespace qg
