#pragma once
#include "platform/core/Task.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

#include <cstddef>
#include <memory>

namespace qg {

// HTTP over libcurl's multi interface, driven by the main loop: a hook in the events step of
// every frame moves the transfers on without ever blocking, and completes the finished ones'
// tasks right there. All libcurl work happens on the main thread inside that hook.
//
// Every transfer is limited to http and https (redirects too, at most 5 followed), verifies
// certificates and host names, has a connect time-out, a stall limit (less than 1 byte/s for the
// stall time ends it) and, when the request has one, its own whole-request time-out, so every
// task completes. A reply body is taken only up to the request's body limit, counted after
// decoding: a reply that announces a longer body, or delivers more, ends as a ConnectionError.
//
// A client belongs to the loop that was current when it was created and must not outlive it.
// Destroying a client cancels what it still runs: each of those tasks completes at once, inside
// the destructor, with ConnectionError "cancelled", so nothing awaiting it is left hanging.
class HttpClient {
public:
    static constexpr double kDefaultConnectTimeoutSeconds = 10.0;
    static constexpr int kDefaultStallSeconds = 30;
    static constexpr long kMaxRedirects = 5;

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The client of the current loop, created on first use and destroyed with the loop (so a
    // new loop gets a new one). Throws std::logic_error when no loop exists.
    static HttpClient& Main();

    // Starts the transfer; it runs from the next frame on. Never throws for a transport
    // problem: a bad URL, an unsupported scheme or a malformed request completes the task at
    // once with ConnectionError. Each failed transfer logs one warning (method, URL without
    // its query, error); bodies and headers are never logged.
    Task<HttpResponse> Send(HttpRequest request);

    // Settings for transfers started afterwards.
    void SetConnectTimeout(double seconds);
    double ConnectTimeout() const;
    void SetStallTimeout(int seconds);
    int StallTimeout() const;

    // Transfers started and not yet completed.
    std::size_t InFlight() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qg
