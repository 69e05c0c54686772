#pragma once
#include "platform/render/Font.h"

#include <string>

namespace qg {

// Where text sits in its rectangle: vertical (upper, middle, lower) and horizontal (left,
// centre, right). Lines of wrapped text are aligned horizontally the same way.
enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

// What a piece of text looks like, independent of its colour (colour is applied when drawn,
// so a colour change costs no new rendering).
struct TextLayout {
    std::string text;            // UTF-8; "\n" starts a new line
    std::string font;            // a font name for Font::Resolve, or a font file; "" is the default
    float fontSize = 40;         // canvas units (the em size)
    FontStyle style = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;            // wrap words into the width of the rectangle

    bool operator==(const TextLayout&) const = default;
};

} // namespace qg
