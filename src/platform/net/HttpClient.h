#pragma once
#include "platform/core/Task.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

#include <cstddef>
#include <memory>

namespace qg {

// HTTP over libcurl's multi interface on a network thread of the client's own, started with its
// first transfer: the thread opens libcurl (CurlLibrary) before anything else, so the main loop
// never waits for that, and curl sleeps there until a socket is ready or a timer of its own is
// due, so a transfer moves at the speed of the network, never at the frame rate. When libcurl
// cannot be opened, every transfer ends as a ConnectionError "the network library is
// unavailable: <why>", completing like any other. Each ended transfer is
// queued for the main loop, where its task completes in the routines step of the next frame
// (after that frame's Start and Update, where routine waits resume) or, on the real clock,
// already while the loop waits for that frame (Loop::WaitForFrame), in the order the transfers
// ended; every continuation runs on the main loop.
//
// Every transfer is limited to http and https (redirects too, at most 5 followed), verifies
// certificates and host names, has a connect time-out, a stall limit (less than 1 byte/s for the
// stall time ends it) and, when the request has one, its own whole-request time-out, so every
// task completes. A reply body is taken only up to the request's body limit, counted after
// decoding: a reply that announces a longer body, or delivers more, ends as a ConnectionError.
// A task cancelled by its owner (Task::TieTo, Task::Cancel) ends its transfer too.
//
// A client belongs to the loop that was current when it was created and must not outlive it.
// Destroying a client stops its thread and completes every task still open at once, inside the
// destructor: with the reply when the transfer had ended already, else with ConnectionError
// "cancelled", so nothing awaiting it is left hanging. Nothing of the client runs afterwards.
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

    // Starts the transfer on the network thread at once. Never throws for a transport
    // problem: a malformed request completes the task at once with ConnectionError, and a bad
    // URL or an unsupported scheme ends the transfer with one. Each failed transfer logs one warning (method, URL without
    // its query, error); bodies and headers are never logged.
    Task<HttpResponse> Send(HttpRequest request);

    // Settings for transfers started afterwards.
    void SetConnectTimeout(double seconds);
    double ConnectTimeout() const;
    void SetStallTimeout(int seconds);
    int StallTimeout() const;

    // Transfers started whose tasks have not completed (nor been cancelled).
    std::size_t InFlight() const;

    // For tests and tools that step the loop by hand: blocks until every transfer started so
    // far has ended on the network thread (its task then completes in the next frame), or
    // `realSecondsLimit` of real time has passed; false then.
    bool WaitForTransfers(double realSecondsLimit = 10.0);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qg
