#pragma once
#include "app/Singleton.h"
#include "platform/core/Task.h"
#include "platform/net/HttpRequest.h"
#include "platform/storage/Json.h"
#include "platform/storage/OrderedMap.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The client through which the encrypted photo API's requests leave the game. Every operation
// makes up to MaxRetryCount attempts, 1 second of loop time apart, and resumes on the main loop
// with the body of the first successful attempt (empty text for an empty body). After the last
// failed attempt it fails with RequestError; it never reports a failure as empty text.
// Transfers go through the loop's qg::HttpClient: http and https only, redirects included, each
// attempt limited by its time-out (when not 0) and the transport's stall limit, and its reply to
// the app setting "api_body_limit_bytes" (a longer reply is a failed attempt).
// Keeps no state between requests; main loop only; any number of requests may run at once.
class HttpRequestManager : public SingletonMono<HttpRequestManager> {
public:
    const char* TypeName() const override { return "HttpRequestManager"; }

    // Attempts per request.
    static constexpr int MaxRetryCount = 3;

    // The error after the last attempt: "请求失败，已重试 3 次仍未成功", with the last attempt's
    // error ("Http Error: " followed by the transport's error text, or whatever preparing the
    // request raised) as its inner error.
    class RequestError : public std::runtime_error {
    public:
        RequestError(const std::string& message, std::exception_ptr inner, std::string innerMessage);
        const std::exception_ptr& InnerException() const noexcept { return inner_; }
        const std::string& InnerMessage() const noexcept { return innerMessage_; }

    private:
        std::exception_ptr inner_;
        std::string innerMessage_;
    };

    using HeaderMap = qg::OrderedMap<std::string, std::string>;

    // POST of an already encrypted body (its Base64 text as UTF-8), with the headers
    // Content-Type "application/json" and Product (GameDataManager::SetRequestHeaderValue()).
    qg::Task<std::string> PostEncryptedSimple(std::string url, std::string encryptedData, float timeout);
    // GET without body or headers.
    qg::Task<std::string> Get(std::string url, float timeout);
    // POST of `postData` as compact JSON; the entries of `headerData` go first, in order, then
    // Content-Type "application/json", which replaces any Content-Type of `headerData`.
    qg::Task<std::string> Post(std::string url, std::optional<HeaderMap> headerData,
                               qg::OrderedMap<std::string, qg::Json> postData, float timeout);
    // PUT of `putData` as compact JSON with Content-Type "application/json".
    qg::Task<std::string> Put(std::string url, HeaderMap putData, float timeout);

    // The time-out an attempt is sent with: `timeout` seconds rounded up to whole seconds
    // (10 stays 10, 2.5 becomes 3); 0 for zero, negative or NaN (the transport's stall limit
    // then applies).
    static int TimeoutSeconds(float timeout);

private:
    // What every attempt of one request is built from anew.
    struct RequestPlan {
        std::string method;
        std::string url;
        qg::HttpRequest::Headers headers;
        std::vector<std::uint8_t> body;
        float timeout = 0;
    };

    // Static, so that a request in flight never refers to the component.
    static qg::Task<std::string> SendRequestWithRetry(RequestPlan plan);
    static qg::Task<std::string> SendRequest(qg::HttpRequest request, float timeout);
    // Each entry as a header, in the map's order.
    static void AddHeaders(qg::HttpRequest::Headers& headers, const HeaderMap& entries);
};
