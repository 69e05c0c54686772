/*
 * Builds an HttpRequest for GET and POST; whatever a caller does not pass keeps the struct's
 * default, so Post leaves the default body limit.
 */
#include "platform/net/HttpRequest.h"

namespace qg {

HttpRequest HttpRequest::Get(std::string url, int timeoutSeconds, std::size_t bodyLimitBytes) {
    HttpRequest request;
    request.url = std::move(url);
    request.timeoutSeconds = timeoutSeconds;
    request.bodyLimitBytes = bodyLimitBytes;
    return request;
}

HttpRequest HttpRequest::Post(std::string url, std::string_view utf8Body, Headers headers, int timeoutSeconds) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers = std::move(headers);
    // The bytes are copied, so the view need not outlive the call.
    request.body.assign(utf8Body.begin(), utf8Body.end());
    request.timeoutSeconds = timeoutSeconds;
    return request;
}

} // namespace qg
