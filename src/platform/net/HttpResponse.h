#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qg {

// The outcome of one transfer. Every request ends in one of these; Send never throws for a
// network problem.
struct HttpResponse {
    enum class Result {
        Success,             // the server answered with a status below 400
        ConnectionError,     // no usable answer: refused, DNS, time-out, TLS, refused scheme or
                             // redirect, malformed request, a body over the request's limit,
                             // cancelled
        ProtocolError,       // the server answered with 400 or above (body kept)
        DataProcessingError, // the answer arrived but could not be decoded or stored
    };

    Result result = Result::ConnectionError;
    // The status of the last response received (0 when none was).
    long responseCode = 0;
    // Empty on success; the status line ("HTTP/1.1 500 Internal Server Error") for a protocol
    // error; the transfer's own error text otherwise.
    std::string error;
    // The body of the final response: kept for Success and ProtocolError, empty otherwise.
    std::vector<std::uint8_t> body;
    // Body bytes of the final response that the transfer delivered (after decoding), also when
    // it failed: at most one chunk past the request's body limit.
    std::size_t receivedBytes = 0;
    // Headers of the final response in the order received (empty when there was none).
    std::vector<std::pair<std::string, std::string>> headers;

    std::string Text() const { return std::string(body.begin(), body.end()); }
    // Success with a 2xx status.
    bool Ok() const { return result == Result::Success && responseCode >= 200 && responseCode < 300; }
    // The first header of that name, compared ignoring case; empty when absent.
    std::string Header(std::string_view name) const;
};

const char* ToString(HttpResponse::Result result);

} // namespace qg
