#include "platform/storage/Json.h"

namespace qg {

bool JsonDepthWithin(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;  // the escaped character, a quote included, does not end the string
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > limit) return false;
            break;
        case ']':
        case '}':
            // A stray closer makes the text invalid; the parser refuses it.
            if (depth > 0) --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace qg
