#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qg {

// One HTTP request for HttpClient::Send. Any method name works (GET, POST, PUT, DELETE...);
// headers go out in the order given (an empty value is sent as an empty header); the body may
// be empty. A body sent without a Content-Type header goes out as
// application/x-www-form-urlencoded.
struct HttpRequest {
    using Headers = std::vector<std::pair<std::string, std::string>>;

    static constexpr std::size_t kDefaultBodyLimitBytes = 4 * 1024 * 1024;

    std::string method = "GET";
    std::string url;
    Headers headers;
    std::vector<std::uint8_t> body;
    // Whole-request limit in seconds; 0 means none. The client's stall limit applies either way.
    int timeoutSeconds = 0;
    // The largest reply body taken, counted after decoding (a compressed reply is measured by
    // what it expands to). A reply that announces or delivers more ends the transfer.
    std::size_t bodyLimitBytes = kDefaultBodyLimitBytes;

    static HttpRequest Get(std::string url, int timeoutSeconds = 0, std::size_t bodyLimitBytes = kDefaultBodyLimitBytes);
    static HttpRequest Post(std::string url, std::string_view utf8Body, Headers headers = {}, int timeoutSeconds = 0);
};

} // namespace qg
