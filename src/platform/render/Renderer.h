#pragma once
#include "platform/core/Math.h"
#include "platform/render/TextCache.h"
#include "platform/render/TextLayout.h"
#include "platform/render/Texture.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace qg {

// One corner of a triangle for DrawGeometry: canvas position, colour, texture coordinate.
// Texture coordinates run 0..1 with (0, 0) the lower-left corner of the picture, like canvas
// positions (y up).
struct Vertex {
    Vec2 position;
    Color color;
    Vec2 uv;
};

// One output pixel, 8 bits per channel.
struct Pixel {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Pixel&) const = default;
};

// A rectangle of output pixels: x0, y0 its top-left corner, x1, y1 just past its bottom-right.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    long long Area() const { return Empty() ? 0 : static_cast<long long>(x1 - x0) * (y1 - y0); }
    bool Intersects(const PixelRect& o) const { return !Empty() && !o.Empty() && x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    bool Contains(const PixelRect& o) const { return o.Empty() || (x0 <= o.x0 && y0 <= o.y0 && o.x1 <= x1 && o.y1 <= y1); }
    PixelRect Intersection(const PixelRect& o) const;
    // The smallest rectangle holding both (an empty one adds nothing).
    PixelRect Union(const PixelRect& o) const;
    bool operator==(const PixelRect&) const = default;
};

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// Draws the game with SDL2, into a window or into an off-screen surface.
//
// The UI is laid out on a canvas measured in canvas units: a reference size (1080 x 1920,
// portrait) scaled uniformly to fit the output and centred, with bars on the two sides that
// do not fit (letterbox). Canvas coordinates have their origin at the centre of the output,
// x to the right and y upwards. Everything drawn is given in canvas units; only the pixel
// functions speak of output pixels (origin top-left, y down).
//
// The newest renderer is the current one; textures are made by it and belong to it.
// Main loop only.
class Renderer {
public:
    static constexpr Vec2 kReferenceSize{1080, 1920};

    // A window of `width` x `height`, with an accelerated renderer when there is one (else a
    // software one), synchronised to the display when `vsync`. Starts the video subsystem;
    // null (and an error line) when there is no display or the window cannot be made.
    static std::unique_ptr<Renderer> CreateWindowed(const std::string& title, int width, int height, bool resizable,
                                                    bool vsync = true);
    // An off-screen software renderer over a `width` x `height` surface. Needs no display and
    // does not start the video subsystem. Null (and an error line) for a bad size.
    static std::unique_ptr<Renderer> CreateHeadless(int width, int height);

    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The renderer textures are made with: the newest one alive, or null.
    static Renderer* Current();
    std::uint64_t Id() const { return id_; }
    bool IsHeadless() const { return window_ == nullptr; }
    SDL_Window* Window() const { return window_; }
    SDL_Renderer* Native() const { return renderer_; }

    // --- canvas
    void SetReferenceSize(Vec2 size);
    Vec2 ReferenceSize() const { return reference_; }
    // Output pixels per canvas unit.
    float CanvasScale() const;
    PixelSize OutputSize() const { return output_; }
    // The reference canvas in output pixels: x, y is its top-left corner (y down).
    Rect CanvasRectInPixels() const;
    // The whole output in canvas units (the reference rect plus the letterbox bars).
    Rect VisibleCanvasRect() const;
    Vec2 PixelToCanvas(Vec2 pixel) const;
    Vec2 CanvasToPixel(Vec2 canvas) const;
    // Takes a new output size after a window resize (a windowed renderer asks SDL for the
    // size in pixels, which differs from `width` x `height` on high-density displays). An
    // off-screen surface keeps its size: false and a warning. Asks for a redraw.
    bool OnResize(int width, int height);

    // --- drawing, in canvas units
    // Fills the whole output, bars included, ignoring the clip. Done when the next thing is
    // drawn or read back, and not at all when that is an opaque texture covering the output.
    void Clear(Color color);
    void FillRect(Rect rect, Color color);
    // Draws `texture` into `dst`, multiplied by `tint`, turned counter-clockwise by
    // `rotationDegrees` around the point `pivot01` of `dst` ((0, 0) its lower-left corner,
    // (1, 1) its upper-right). `srcUv` picks part of the picture in texture coordinates
    // (0..1, (0, 0) lower-left). A null texture draws nothing, nor does one that lands wholly
    // outside the clip. An opaque texture (Texture::IsOpaque) drawn upright with a tint alpha
    // of 1 is copied without blending, which gives the same pixels.
    void DrawTexture(const Texture& texture, Rect dst, Color tint = Color::White(), float rotationDegrees = 0,
                     Vec2 pivot01 = {0.5f, 0.5f}, std::optional<Rect> srcUv = {});
    // Triangles (three indices each) coloured by their vertices, textured when `texture` is
    // valid (pass Texture{} for none).
    void DrawGeometry(const Texture& texture, std::span<const Vertex> vertices, std::span<const int> indices);
    // Clipping: drawing is limited to the intersection of every pushed rect.
    void PushClip(Rect rect);
    void PopClip();
    std::size_t ClipDepth() const { return clips_.size(); }
    // Text in `rect`, placed by `layout.alignment` and wrapped into its width when
    // `layout.wrap`; lines that do not fit run over the rect. Rendered at the output's pixel
    // size so it stays crisp, and cached (see TextCache).
    void DrawText(const TextLayout& layout, Rect rect, Color color);
    // Size in canvas units of `layout` wrapped into `wrapWidth` (<= 0, or no wrap: its natural
    // width). Empty text measures zero.
    Vec2 MeasureText(const TextLayout& layout, float wrapWidth = 0);
    TextCache& Texts() { return texts_; }
    // Shows the frame (windowed) and clears the redraw request.
    void Present();

    // --- drawing part of a frame
    // Whether what was drawn stays on the output after Present, so that a frame may redraw
    // only what changed: true for the software renderers (off-screen or windowed).
    bool KeepsFrame() const { return keepsFrame_; }
    // Limits all drawing to `area` (output pixels) beneath the pushed clips; nullopt lifts the
    // limit. A stretched draw it cuts is drawn from a scaled copy when there are copies, so
    // that the pixels inside it are those a whole frame would give.
    void SetDamageClip(std::optional<PixelRect> area);
    // Fills `area` of the output with `color`, replacing what was there (within the limit).
    void ClearArea(PixelRect area, Color color);
    // While measuring, draw calls change no pixel. Measuring or not, each draw call widens
    // Touched() by the output pixels it may change (within the clip).
    void SetMeasuring(bool measuring) { measuring_ = measuring; }
    bool IsMeasuring() const { return measuring_; }
    // The pixels touched since the last call, and starts afresh.
    PixelRect TakeTouched() { return std::exchange(touched_, PixelRect{}); }
    // The pushed clips in output pixels (the whole output when there is none).
    PixelRect ClipInPixels() const;

    // --- redraw requests: the scene draws a frame only when something asked for it
    void RequestRedraw() { needsRedraw_ = true; }
    bool NeedsRedraw() const { return needsRedraw_; }

    // --- reading back what was drawn (before Present, for a window)
    // RGBA bytes of the whole output, rows top to bottom.
    std::vector<std::uint8_t> ReadPixels();
    Pixel PixelAt(int x, int y);
    bool SavePng(const std::filesystem::path& path);

    // --- textures
    // The SDL pixel format every texture is kept in (an SDL_PixelFormatEnum): 32 bits with
    // alpha, colour channels in the output's order.
    std::uint32_t TextureFormat() const { return textureFormat_; }
    // A copy of `surface` (any format). Null texture and a warning on failure or a size over
    // MaxTextureSize.
    Texture CreateTexture(SDL_Surface* surface);
    // The same for a picture readied off the main loop: `opaque` is SurfaceIsOpaque of the
    // picture as it was decoded, and a surface already in TextureFormat() (PrepareForTexture)
    // is copied as it is.
    Texture CreateTexture(SDL_Surface* surface, bool opaque);
    // Whether a texture made of `surface` counts as opaque (Texture::IsOpaque). Any thread.
    static bool SurfaceIsOpaque(SDL_Surface* surface);
    // Readies a decoded picture on any thread for CreateTexture of a renderer whose
    // TextureFormat() is `format`: the converted copy when CreateTexture would convert it
    // (another format or a colour key), taking `surface`; else, and when the conversion
    // fails, `surface` itself, left for CreateTexture to convert (and warn).
    static SDL_Surface* PrepareForTexture(SDL_Surface* surface, std::uint32_t format);
    // `width` x `height` RGBA pixels, rows top to bottom.
    Texture CreateTextureFromRgba(int width, int height, std::span<const std::uint8_t> rgba);
    // A texture whose content is replaced often (video frames): see Texture::UpdatePixels.
    Texture CreateStreamingTexture(int width, int height);
    // Largest width or height of a texture.
    int MaxTextureSize() const;
    // Whether a texture drawn at another size than its own is drawn from a copy already scaled
    // to that size (see ScaledCopies) instead of being stretched on every draw. On where SDL
    // scales on the CPU (the software renderer), which makes the copy the way it would make
    // the stretch, so the pixels stay the same; off where a GPU scales for nothing. A draw cut
    // by the clip is still stretched, as SDL stretches only the part that shows.
    bool UsesScaledCopies() const { return scaledCopies_; }
    void SetUsesScaledCopies(bool use) { scaledCopies_ = use; }
    // How many scaled copies were made so far.
    std::uint64_t ScaledCopiesMade() const { return copiesMade_; }

private:
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    explicit Renderer(Passkey);

private:
    bool Init(SDL_Window* window, SDL_Surface* surface, SDL_Renderer* renderer);
    PixelRect ToPixels(Rect canvas) const;
    void ApplyClip();
    bool ClippedAway() const;
    // The part of the output drawing may touch: the clip on top, else the whole output.
    PixelRect DrawArea() const;
    bool ClipCutsStretch(const SDL_Rect& d) const;
    bool DamageCutsStretch(const SDL_Rect& d) const;
    void Touch(const PixelRect& reach, const PixelRect& area);
    SDL_Texture* ScaledCopy(const Texture& texture, const SDL_Rect& src, int width, int height, bool argb, bool now);
    void FlushClear();
    bool Adopt(SDL_Texture* texture, int width, int height, bool streaming, bool opaque, Texture& out);

    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::shared_ptr<int> alive_;
    std::uint64_t id_ = 0;
    Vec2 reference_ = kReferenceSize;
    PixelSize output_;
    std::vector<PixelRect> clips_;
    bool needsRedraw_ = true;
    int maxTextureSize_ = 8192;
    bool scaledCopies_ = false;
    std::uint64_t copiesMade_ = 0;
    std::uint32_t textureFormat_ = 0;
    bool keepsFrame_ = false;
    bool measuring_ = false;
    std::optional<PixelRect> damageClip_;
    PixelRect touched_;
    std::optional<Color> pendingClear_;  // a Clear not done yet
    TextCache texts_;
};

} // namespace qg
