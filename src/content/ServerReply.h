#pragma once
#include "platform/storage/Json.h"

#include <optional>
#include <string>
#include <string_view>

// What the photo servers' replies have in common.
class ServerReply {
public:
    ServerReply() = delete;

    // The reply's `code` as an integer: a JSON integer, a number without a fraction, or a text
    // holding a decimal integer (surrounding white space and a leading "+" allowed); none for
    // anything else and for a reply that is no object.
    static std::optional<long long> ReadCode(const qg::Json& reply);
    // The text with its ASCII capitals made small (signatures are compared in lower case).
    static std::string LowerAscii(std::string_view text);
};
