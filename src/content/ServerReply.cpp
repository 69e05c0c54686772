/*
 * Reads a reply's "code" field as one integer whether it came as a number or as text, and folds
 * text to lower case without asking the locale.
 */
#include "content/ServerReply.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

std::optional<long long> ServerReply::ReadCode(const qg::Json& reply) {
    if (!reply.is_object()) return std::nullopt;
    auto it = reply.find("code");
    if (it == reply.end()) return std::nullopt;
    const qg::Json& code = *it;
    if (code.is_number_integer()) return code.get<long long>();
    if (code.is_number_float()) {
        double v = code.get<double>();
        // The range is tested before the cast, because converting a double too large for long long
        // is undefined. 200.0 gives 200; 200.5 gives none.
        if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9e18) return static_cast<long long>(v);
        return std::nullopt;
    }
    if (code.is_string()) {
        std::string_view text = code.get_ref<const std::string&>();
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        long long v = 0;
        // from_chars skips no white space and takes no plus, hence the trimming above. It must
        // also stop at the very end, so "12a" is refused.
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (!text.empty() && ec == std::errc{} && end == text.data() + text.size()) return v;
    }
    return std::nullopt;
}

std::string ServerReply::LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}
