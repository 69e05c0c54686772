#pragma once
#include "platform/render/TextLayout.h"
#include "platform/ui/Graphic.h"

#include <string>
#include <string_view>

namespace qg {

// A piece of text (UTF-8) in its rect: font by name ("" for the default one), size in canvas
// units, style, alignment, and whether long lines wrap into the rect's width or run over it.
// Scaled objects draw their text at the scaled size, so it stays crisp.
class Text : public Graphic {
public:
    enum class HorizontalWrapMode { Wrap, Overflow };
    static constexpr Color kDefaultColor{50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1};

    Text() { color_ = kDefaultColor; }
    const char* TypeName() const override { return "Text"; }

    const std::string& text() const { return layout_.text; }
    void SetText(std::string_view text);
    const std::string& font() const { return layout_.font; }
    void SetFont(std::string_view font);
    float fontSize() const { return layout_.fontSize; }
    void SetFontSize(float size);
    FontStyle fontStyle() const { return layout_.style; }
    void SetFontStyle(FontStyle style);
    TextAnchor alignment() const { return layout_.alignment; }
    void SetAlignment(TextAnchor alignment);
    HorizontalWrapMode horizontalOverflow() const { return layout_.wrap ? HorizontalWrapMode::Wrap : HorizontalWrapMode::Overflow; }
    void SetHorizontalOverflow(HorizontalWrapMode mode);
    // Kept for the templates that set it; lines are spaced by the font for now.
    float lineSpacing() const { return lineSpacing_; }
    void SetLineSpacing(float spacing);

    // Everything but the colour, as the renderer takes it.
    const TextLayout& layout() const { return layout_; }

    // The size the text asks for, in canvas units (measured with the current renderer; 0
    // without one): its width on one line per paragraph, and its height wrapped into the
    // rect's current width (when it wraps).
    float preferredWidth() const;
    float preferredHeight() const;

    void Draw(UiDrawContext& context) override;
    void Describe(ComponentFacts& facts) const override { facts.text = text(); }
    void Reflect(FieldVisitor& v) override;

private:
    TextLayout layout_;
    TextLayout scaled_;  // the layout at the object's scale, reused from frame to frame
    float lineSpacing_ = 1;
};

} // namespace qg
