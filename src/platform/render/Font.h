#pragma once
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

typedef struct _TTF_Font TTF_Font;

namespace qg {

enum class FontStyle { Normal, Bold, Italic, BoldItalic };

// A TrueType font at one pixel size and style. Fonts are shared through a cache keyed by
// (file, pixel size, style); every size and style of one file draws with one opened face,
// which each font sets to its own size and style when it is used (Native). The output is the
// same as with a face of its own, without opening and setting up the file again for each
// size. Use them on the main loop.
class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The cached font, opened on first use; null (and one warning per file) when the file
    // cannot be opened. `pixelSize` is clamped to 1..1000.
    static std::shared_ptr<Font> Get(const std::filesystem::path& file, int pixelSize, FontStyle style = FontStyle::Normal);

    // Finds a font by name: "" is the default font (DejaVuSans), "DejaVuSans-Bold" a file
    // name without extension, "X.ttf" a file name, each searched in the added folders (newest
    // first) and then the system's DejaVu folder. A name with "..", a backslash or an
    // absolute path is refused. Empty when nothing is found.
    static std::filesystem::path Resolve(std::string_view name);
    static constexpr const char* kDefaultName = "DejaVuSans";
    // The face used for texts whose characters the chosen font lacks (Chinese, Japanese,
    // Korean): "NotoSansCJK-Regular.ttc" in the added folders, then the system's Noto
    // folder. Empty when it is not installed.
    static std::filesystem::path FallbackPath();
    // The font for `text` in the font named `name`: that font when it has a glyph for every
    // character of the text (line breaks and tabs aside), else the fallback face when it is
    // installed, else that font anyway. Null when the named font cannot be opened.
    static std::shared_ptr<Font> ForText(std::string_view name, std::string_view text, int pixelSize,
                                         FontStyle style = FontStyle::Normal);
    // Adds a folder searched before the ones added earlier (the built-in resources' fonts).
    static void AddSearchDirectory(const std::filesystem::path& dir);
    // Drops cached fonts nobody else holds.
    static void TrimCache();
    static std::size_t CachedCount();

    // The file's face, set to this font's size and style: use it before another font of the
    // same file asks for it.
    TTF_Font* Native() const;
    int PixelSize() const { return pixelSize_; }
    FontStyle Style() const { return style_; }
    const std::filesystem::path& File() const { return file_; }
    // Height of one line in pixels.
    int LineHeight() const;
    // Whether the font has a glyph for every character of the UTF-8 `text` (line breaks and
    // tabs aside; an undecodable byte counts as missing).
    bool Provides(std::string_view text) const;

    // One opened file, shared by the fonts of every size and style.
    struct Face;

private:
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    Font(Passkey, std::shared_ptr<Face> face, std::filesystem::path file, int pixelSize, FontStyle style);

private:
    std::shared_ptr<Face> face_;
    std::filesystem::path file_;
    int pixelSize_ = 0;
    FontStyle style_ = FontStyle::Normal;
};

} // namespace qg
