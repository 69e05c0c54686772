/*
 * Looks up reply headers by name and gives each result a fixed text.
 */
#include "platform/net/HttpResponse.h"

#include <algorithm>
#include <cctype>

namespace qg {

std::string HttpResponse::Header(std::string_view name) const {
    auto same = [name](const std::string& other) {
        return other.size() == name.size() &&
               std::equal(other.begin(), other.end(), name.begin(), [](char a, char b) {
                   // tolower is undefined for negative values other than EOF, and char may be
                   // signed.
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    };
    for (const auto& [key, value] : headers)
        if (same(key)) return value;
    // A caller cannot tell an absent header from one sent with an empty value.
    return {};
}

const char* ToString(HttpResponse::Result result) {
    switch (result) {
    case HttpResponse::Result::Success: return "Success";
    case HttpResponse::Result::ConnectionError: return "ConnectionError";
    case HttpResponse::Result::ProtocolError: return "ProtocolError";
    case HttpResponse::Result::DataProcessingError: return "DataProcessingError";
    }
    // Reached only with a value outside the enumerators.
    return "Unknown";
}

} // namespace qg
