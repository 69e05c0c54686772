/*
 * Shrinks a text by trying sizes from large to small and measuring each with the current renderer.
 * Start and Update both call Fit, which compares the text, font and rect with those of the last
 * fit and stops there when nothing differs. Otherwise it lowers the size until Fits agrees or the
 * smallest size is reached.
 */
#include "app/TextBestFit.h"

#include "platform/render/Renderer.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <string_view>

namespace {

// Texts in scripts written without spaces (Chinese, Japanese) are broken between any two
// characters; their lead bytes start at U+3000.
bool BreaksAnywhere(std::string_view text) {
    // In UTF-8, continuation bytes stay below 0xC0, so only lead bytes can match. A single such
    // character makes the whole text count.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xE3; });
}

} // namespace

void TextBestFit::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Field("minFontSize", minFontSize);
}

void TextBestFit::Start() { Fit(); }

void TextBestFit::Update() { Fit(); }

bool TextBestFit::Fits(const qg::Text& text) {
    const qg::RectTransform* rt = text.rectTransform();
    qg::Renderer* renderer = qg::Renderer::Current();
    // Nothing to measure counts as fitting, so the caller doesn't shrink the text for it.
    if (!rt || !renderer || text.text().empty()) return true;
    const qg::Rect rect = rt->rect();
    const float slack = 0.5f;
    if (!text.layout().wrap) return text.preferredWidth() <= rect.width + slack && text.preferredHeight() <= rect.height + slack;
    if (text.preferredHeight() > rect.height + slack) return false;
    if (BreaksAnywhere(text.text())) return true;
    // No word wider than the rect (one that is gets broken inside it).
    qg::TextLayout word = text.layout();
    // With wrapping off, each word is measured as one unbroken line.
    word.wrap = false;
    const std::string& all = text.text();
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find_first_of(" \n", start);
        if (end == std::string::npos) end = all.size();
        if (end > start) {
            word.text = all.substr(start, end - start);
            if (renderer->MeasureText(word, 0).x > rect.width + slack) return false;
        }
        start = end + 1;
    }
    return true;
}

void TextBestFit::Fit() {
    auto* text = gameObject()->GetComponent<qg::Text>();
    const qg::RectTransform* rt = text ? text->rectTransform() : nullptr;
    // Returns before anything is recorded, so the next Update tries again.
    if (!rt || !qg::Renderer::Current()) return;
    // Taken once, before this class changes the size. Taken later, it would be an already shrunk
    // size, and the text couldn't grow back when its content gets shorter.
    if (largest_ <= 0) largest_ = text->fontSize();
    const qg::Rect rect = rt->rect();
    if (text->text() == fittedText_ && text->font() == fittedFont_ && rect.width == fittedWidth_ && rect.height == fittedHeight_)
        return;
    fittedText_ = text->text();
    fittedFont_ = text->font();
    fittedWidth_ = rect.width;
    fittedHeight_ = rect.height;

    // From the largest size down in steps of a twentieth, never below the smallest.
    const float smallest = std::min(minFontSize, largest_);
    float size = largest_;
    text->SetFontSize(size);
    while (size > smallest && !Fits(*text)) {
        // The step is at least 1. From 30 down to 20 it is 1.5: 30, 28.5 and so on to 21, then 20
        // rather than 19.5. At the smallest size the loop ends even if the text still doesn't fit.
        size = std::max(smallest, size - std::max(1.0f, largest_ / 20));
        text->SetFontSize(size);
    }
}
