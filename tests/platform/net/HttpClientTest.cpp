/*
 * Tests the HTTP client over real sockets on the loopback address. TestServer answers on its own
 * threads, with routes for plain, failing, redirected, oversized and slow replies, while
 * SilentServer takes connections and never replies. Transfers move without the loop, but a
 * finished one normally completes its task only when the loop runs a frame. Tests therefore pump
 * the loop to get results, and call WaitForTransfers where the network should finish with no frame
 * run. Log capture is part of most checks, since a failed request must also leave a warning.
 */
#include "platform/core/LogCapture.h"

#include "platform/core/Cancellation.h"
#include "platform/core/Loop.h"
#include "platform/core/Routine.h"
#include "platform/core/Task.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace qg;
using Result = HttpResponse::Result;

namespace {

// The test of simultaneous transfers must send at least this many requests, or the gather route
// gives up on them.
constexpr int kGathered = 6;
constexpr std::size_t kHugeBytes = 100u << 20;

// `size` zero bytes, gzip-compressed: a few kilobytes on the wire.
std::string GzipOfZeros(std::size_t size) {
    // Used in one pass: set up, compress everything in a single call, read the size, release. The
    // input is held in memory whole.
    z_stream stream{};
    // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer instead
    // of its own.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> zeros(size, 0);
    // deflateBound gives the worst-case size for these settings, so it needs the initialised
    // stream, and one deflate call with Z_FINISH has room to finish.
    std::string out(deflateBound(&stream, static_cast<uLong>(size)), '\0');
    stream.next_in = zeros.data();
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the worst-case buffer to the bytes really written; total_out is read before deflateEnd
    // releases the stream.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// What the echo route saw of the last request.
struct Seen {
    std::string method;
    std::string body;
    // Values of the repeated X-Tag header, in the order they arrived.
    std::vector<std::string> tags;
    std::string contentType;
};

// A real HTTP server on 127.0.0.1, on a free port, answering on its own threads.
class TestServer {
public:
    TestServer() {
        server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Served-By", "test-server");
            res.set_content("hello, player", "text/plain");
        });
        // Runs on a server thread while the test thread may read the record, so the lock covers
        // all writes to it. The reply goes out after the record is complete, so a client that has
        // its answer can read what was seen.
        auto echo = [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex_);
                seen_.method = req.method;
                seen_.body = req.body;
                // The record is reused by each request; without this the tags of the previous one
                // would remain.
                seen_.tags.clear();
                for (std::size_t i = 0; i < req.get_header_value_count("X-Tag"); ++i)
                    seen_.tags.push_back(req.get_header_value("X-Tag", i));
                seen_.contentType = req.get_header_value("Content-Type");
            }
            res.set_content(req.body, "application/octet-stream");
        };
        server_.Post("/echo", echo);
        server_.Put("/echo", echo);
        server_.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("boom", "text/plain");
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such photo", "text/plain");
        });
        server_.Get("/old", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new"); });
        server_.Get("/new", [](const httplib::Request&, httplib::Response& res) { res.set_content("arrived", "text/plain"); });
        server_.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            // The reply carries a body of its own, so the test can tell that a refused redirect
            // hands over neither the target nor this text.
            res.set_redirect("file:///etc/passwd");
            res.set_content("redirect body", "text/plain");
        });
        // Redirects to itself for ever, so only a limit on the client's side ends it.
        server_.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        // Bodies for the size limit: `n` bytes; 100 MB announced by Content-Length; 100 MB
        // chunked, with no length announced; a small gzip body that decodes to 8 MB.
        server_.Get("/sized", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.get_param_value("n")), 'x'), "application/octet-stream");
        });
        // Sends up to 64 KB for each call, by offset, until the full size is reached. A failed
        // write returns false and ends the reply, which is what happens when the client stops at
        // its limit. The same function serves the announced and the chunked route.
        auto produce = [](std::size_t offset, httplib::DataSink& sink) {
            static const std::string block(64 * 1024, 'x');
            if (offset >= kHugeBytes) {
                sink.done();
                return true;
            }
            return sink.write(block.data(), std::min(block.size(), kHugeBytes - offset));
        };
        server_.Get("/huge", [produce](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(kHugeBytes, "application/octet-stream",
                                     [produce](std::size_t offset, std::size_t, httplib::DataSink& sink) { return produce(offset, sink); });
        });
        server_.Get("/stream", [produce](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", produce);
        });
        server_.Get("/bomb", [this](const httplib::Request&, httplib::Response& res) {
            // The body is compressed already; this header is what makes the client expand it.
            res.set_header("Content-Encoding", "gzip");
            res.set_content(bomb_, "application/octet-stream");
        });
        // Answers only once kGathered requests are in at the same time.
        server_.Get("/gather", [this](const httplib::Request& req, httplib::Response& res) {
            // Waiting releases the mutex, which is how the other requests can get in and be
            // counted. If they do not all come within five seconds the reply is 503, so the test
            // fails instead of hanging.
            std::unique_lock lock(mutex_);
            ++gathered_;
            // Wakes all waiting handlers, since the last request to arrive releases each of them.
            gatherCv_.notify_all();
            if (!gatherCv_.wait_for(lock, std::chrono::seconds(5), [this] { return gathered_ >= kGathered; })) {
                res.status = 503;
                return;
            }
            res.set_content(req.get_param_value("i"), "text/plain");
        });
        // An endless slow stream: notes its first block and the moment the client has gone.
        server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "application/octet-stream",
                [this](std::size_t, httplib::DataSink& sink) {
                    static const std::string block(4 * 1024, 'x');
                    std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the server's pace
                    // A failed write means the connection is gone; returning false ends the
                    // stream.
                    if (!sink.write(block.data(), block.size())) return false;
                    // Noted after a successful write, so a test that waits for it knows that data
                    // has been sent.
                    Note(slowStarted_);
                    return true;
                },
                [this](bool) { Note(slowEnded_); });
        });
        // One request per connection: a crowd of parallel connections kept alive would hold
        // every worker of the server idle.
        server_.set_keep_alive_max_count(1);
        // This callback is the way to get hold of the listening descriptor. It takes the place of
        // the library's own, so the default options are applied by hand, and it has to be set
        // before the bind that creates the socket.
        server_.set_socket_options([this](int fd) {
            httplib::default_socket_options(fd);
            listenFd_ = fd;
        });
        // The system picks a free port, so several servers can exist at the same time.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // A backlog for a crowd of connections arriving at once (listening again only resizes
        // it): the server's own is a handful, and an overflow costs seconds of retried SYNs.
        ::listen(listenFd_, 256);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() is only heard once the accept loop runs; connections queue up until then.
        while (!server_.is_running()) std::this_thread::yield();
    }
    // Joining here, before the members are destroyed, keeps the accept thread from using a server
    // object that is being taken apart.
    ~TestServer() {
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Returns a copy made under the lock, so the caller can read it at leisure while later
    // requests come in.
    Seen LastSeen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // Real-time waits on what the server saw of "/slow" (its own threads run it).
    bool WaitForSlowStarted() { return WaitFor(slowStarted_); }
    bool WaitForSlowEnded() { return WaitFor(slowEnded_); }

private:
    // The flag is set under the mutex so that a waiter cannot check it, miss the change and then
    // sleep through the notification.
    void Note(bool& flag) {
        {
            std::lock_guard lock(mutex_);
            flag = true;
        }
        gatherCv_.notify_all();
    }
    // The flag is taken by reference and read again under the lock after each wake-up; a copy
    // would never change. Returns false after ten seconds.
    bool WaitFor(const bool& flag) {
        std::unique_lock lock(mutex_);
        return gatherCv_.wait_for(lock, std::chrono::seconds(10), [&] { return flag; });
    }

    httplib::Server server_;
    int listenFd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    // Shared by the gather route and the waits on the slow one. Each waiter checks its own
    // condition, so a wake-up meant for another does no harm.
    std::condition_variable gatherCv_;
    int gathered_ = 0;
    bool slowStarted_ = false;
    bool slowEnded_ = false;
    Seen seen_;
    // Built before the constructor body starts the server and constant from then on, so handlers
    // read it without the lock.
    const std::string bomb_ = GzipOfZeros(8u << 20);
};

// Asks the kernel which port it assigned. The answer is in network byte order, hence ntohs.
int BoundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Port 0 lets the kernel choose a free port. The caller owns the returned descriptor and must
// close it.
int BindLoopback() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

// A port on 127.0.0.1 that nothing listens on.
int RefusingPort() {
    // Binding finds a port that is free at this moment; closing the socket leaves it without a
    // listener, so a connection there is refused.
    int fd = BindLoopback();
    int port = BoundPort(fd);
    close(fd);
    return port;
}

// A listening socket that never answers: the kernel completes each connection into the backlog,
// the client sends its request, and no byte ever comes back.
class SilentServer {
public:
    // There is no accept call anywhere; up to the backlog, connections are completed without one.
    SilentServer() : fd_(BindLoopback()) { listen(fd_, 16); }
    ~SilentServer() { close(fd_); }
    std::string Url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(BoundPort(fd_)) + path; }

private:
    int fd_;
};

// Copies by length, so zero bytes in the middle are kept.
std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Matches any part of a mapped file's path, so "libcurl" is found whatever version number follows
// it.
bool Mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos) return true;
    return false;
}

class HttpClientTest : public testing::Test {
protected:
    // If the task does not finish in time, the failure is recorded and an empty response returned,
    // because the task has no result to read yet.
    HttpResponse Run(const Task<HttpResponse>& task) {
        EXPECT_TRUE(loop.PumpUntil([&] { return task.IsCompleted(); }, 10));
        return task.IsCompleted() ? task.Result() : HttpResponse{};
    }

    // Members are destroyed from the last to the first: the client goes while the loop, the log
    // capture and the server are all still there for its open transfers.
    TestServer server;
    LogCapture log;
    Loop loop;
    HttpClient client;
};

} // namespace

TEST_F(HttpClientTest, RoutineAwaitsAGetAndSeesStatusBodyAndHeaders) {
    HttpResponse response;
    bool done = false;
    // The routine takes what it needs as parameters and captures nothing: parameters are kept in
    // the coroutine's frame, while the lambda object is gone after this statement. The referenced
    // locals live until the end of the test.
    StartRoutine([](HttpClient& c, std::string url, HttpResponse& out, bool& finished) -> Routine {
        out = co_await c.Send(HttpRequest::Get(url));
        finished = true;
    }(client, server.Url("/hello"), response, done));
    EXPECT_FALSE(done); // nothing happens inside Send: the loop drives the transfer
    ASSERT_TRUE(loop.PumpUntil([&] { return done; }, 10));
    EXPECT_EQ(response.result, Result::Success);
    EXPECT_TRUE(response.Ok());
    EXPECT_EQ(response.responseCode, 200);
    EXPECT_EQ(response.Text(), "hello, player");
    // The server sent X-Served-By; looking a header up ignores case.
    EXPECT_EQ(response.Header("x-served-by"), "test-server");
    EXPECT_EQ(response.error, "");
    EXPECT_EQ(log.Count(Log::Level::Warn), 0);
    EXPECT_EQ(client.InFlight(), 0u);
}

TEST_F(HttpClientTest, BodyBytesAndHeadersReachTheServerExactly) {
    const std::string utf8 = "{\"name\":\"Zoë\",\"note\":\"日本語 ✓ 🎉\"}";
    HttpRequest put;
    put.method = "PUT";
    put.url = server.Url("/echo");
    // Holds a zero byte, a line break and bytes that are not valid UTF-8, so any handling as text
    // would change it.
    put.body = {0x00, 0xff, 0x0d, 0x0a, 0x80, 0x41};
    // The reverse order of the other case, to show that repeated headers are sent as listed and
    // neither sorted nor merged.
    put.headers = {{"X-Tag", "second"}, {"X-Tag", "first"}};
    struct Case {
        HttpRequest request;
        std::vector<std::string> tags;
        std::string contentType;
    } cases[] = {
        {HttpRequest::Post(server.Url("/echo"), utf8,
                           {{"Content-Type", "application/json; charset=utf-8"}, {"X-Tag", "first"}, {"X-Tag", "second"}}),
         {"first", "second"}, "application/json; charset=utf-8"},
        {put, {"second", "first"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.method);
        HttpResponse response = Run(client.Send(c.request));
        EXPECT_TRUE(response.Ok()) << response.error;
        Seen seen = server.LastSeen();
        EXPECT_EQ(seen.method, c.request.method);
        EXPECT_EQ(seen.body, Text(c.request.body));
        EXPECT_EQ(response.body, c.request.body); // and back again, byte for byte
        EXPECT_EQ(seen.tags, c.tags);
        // The PUT names no content type, so nothing is checked about what arrives for it.
        if (!c.contentType.empty()) {
            EXPECT_EQ(seen.contentType, c.contentType);
        }
    }
}

TEST_F(HttpClientTest, ErrorStatusIsAProtocolErrorThatKeepsTheBody) {
    struct Case {
        const char* path;
        long code;
        const char* error;
        const char* body;
    } cases[] = {
        {"/fail", 500, "HTTP/1.1 500 Internal Server Error", "boom"},
        {"/missing", 404, "HTTP/1.1 404 Not Found", "no such photo"},
    };
    // An answer with an error status is still an answer: the code and body are kept, the error
    // text is the status line, and the result differs from that of a failed connection.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HttpResponse response = Run(client.Send(HttpRequest::Get(server.Url(c.path))));
        EXPECT_EQ(response.result, Result::ProtocolError);
        EXPECT_FALSE(response.Ok());
        EXPECT_EQ(response.responseCode, c.code);
        EXPECT_EQ(response.error, c.error);
        EXPECT_EQ(response.Text(), c.body);
        EXPECT_TRUE(log.Contains(std::string("HTTP GET ") + server.Url(c.path) + " failed: " + c.error));
    }
}

TEST_F(HttpClientTest, RedirectsAreFollowedWithinHttpOnly) {
    HttpResponse followed = Run(client.Send(HttpRequest::Get(server.Url("/old"))));
    EXPECT_TRUE(followed.Ok()) << followed.error;
    EXPECT_EQ(followed.Text(), "arrived");

    HttpResponse refused = Run(client.Send(HttpRequest::Get(server.Url("/to-file"))));
    // A redirect out of HTTP counts as a failed transfer, although the server did answer.
    EXPECT_EQ(refused.result, Result::ConnectionError);
    EXPECT_NE(refused.error, "");
    EXPECT_TRUE(refused.body.empty()) << refused.Text(); // neither the file nor the redirect's own body
    // The headers of the redirect reply are dropped too, so nothing suggests a usable answer.
    EXPECT_TRUE(refused.headers.empty());
}

TEST_F(HttpClientTest, TransportFailuresCompleteWithAConnectionErrorAndOneWarningEach) {
    HttpRequest badMethod = HttpRequest::Get(server.Url("/hello"));
    // Line breaks in a method would write extra lines into the request, so it has to be refused;
    // the header value below is the same case.
    badMethod.method = "GET /x HTTP/1.1\r\nX:";
    HttpRequest injectedHeader = HttpRequest::Get(server.Url("/hello"));
    injectedHeader.headers = {{"X-Ok", "1\r\nHost: elsewhere"}};
    std::vector<std::pair<std::string, HttpRequest>> cases = {
        {"refused", HttpRequest::Get("http://127.0.0.1:" + std::to_string(RefusingPort()) + "/")},
        {"file scheme", HttpRequest::Get("file:///etc/passwd")},
        {"ftp scheme", HttpRequest::Get("ftp://127.0.0.1:1/")},
        {"no host", HttpRequest::Get("http://")},
        {"not a URL", HttpRequest::Get("not a url")},
        {"control characters", HttpRequest::Get(server.Url("/hello\r\nX: y"))},
        {"empty", HttpRequest::Get("")},
        {"endless redirects", HttpRequest::Get(server.Url("/loop"))},
        {"bad method", badMethod},
        {"header injection", injectedHeader},
    };
    std::vector<Task<HttpResponse>> tasks;
    // All are sent before the loop runs, so failures found at once and failures found on the
    // network are mixed together.
    for (auto& [name, request] : cases) tasks.push_back(client.Send(request));
    ASSERT_TRUE(loop.PumpUntil([&] {
        for (auto& t : tasks)
            if (!t.IsCompleted()) return false;
        return true;
    }));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        const HttpResponse& response = tasks[i].Result();
        EXPECT_EQ(response.result, Result::ConnectionError);
        EXPECT_NE(response.error, "");
        // "root:" is how the password file usually begins; finding it would mean that a file URL
        // had been read.
        EXPECT_EQ(response.Text().find("root:"), std::string::npos);
    }
    // Exactly one warning for each of the ten cases, which catches silent failures as well as
    // doubled messages.
    EXPECT_EQ(log.Count(Log::Level::Warn), static_cast<int>(cases.size()));
    EXPECT_EQ(client.InFlight(), 0u);
}

TEST_F(HttpClientTest, FailureWarningNamesMethodAndUrlButNoSecrets) {
    std::string hostAndPath = "127.0.0.1:" + std::to_string(RefusingPort()) + "/score";
    // User info, query, fragment, body and header each hold a value beginning with SECRET, so one
    // search of the line finds a leak from any of them.
    HttpRequest request = HttpRequest::Post("http://player:SECRETPW@" + hostAndPath + "?key=SECRETQ#SECRETF", "SECRETBODY",
                                            {{"Authorization", "Bearer SECRETHDR"}});
    HttpResponse response = Run(client.Send(request));
    EXPECT_EQ(response.result, Result::ConnectionError);
    auto lines = log.Lines();
    // The whole log must be this one line, so nothing can slip out through a second message
    // either.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, Log::Level::Warn);
    // rfind from position 0 can match only at the start, which makes this a prefix check. The
    // expected URL ends at the path.
    EXPECT_EQ(lines[0].text.rfind("HTTP POST http://" + hostAndPath + " failed: ", 0), 0u) << lines[0].text;
    EXPECT_EQ(lines[0].text.find("SECRET"), std::string::npos) << lines[0].text;
}

TEST_F(HttpClientTest, SilentServerEndsByTheRequestTimeOutOrTheStallLimit) {
    SilentServer silent;
    // A transfer on which no data moves for one second is given up.
    client.SetStallTimeout(1);
    // Here the request's own time-out is one second as well; the next request sets none and
    // depends on the stall limit alone.
    auto timed = client.Send(HttpRequest::Get(silent.Url("/timed"), 1));
    auto stalled = client.Send(HttpRequest::Get(silent.Url("/stalled")));
    // A long time-out does not switch the stall limit off.
    auto stalledTimed = client.Send(HttpRequest::Get(silent.Url("/stalled-timed"), 60));
    // Ten seconds is far below the 60 of the last request, so only the stall limit can have ended
    // that one in time.
    ASSERT_TRUE(loop.PumpUntil([&] { return timed.IsCompleted() && stalled.IsCompleted() && stalledTimed.IsCompleted(); }, 10));
    for (const auto* task : {&timed, &stalled, &stalledTimed}) {
        EXPECT_EQ(task->Result().result, Result::ConnectionError);
        EXPECT_NE(task->Result().error, "");
    }
    EXPECT_EQ(client.InFlight(), 0u);
}

TEST_F(HttpClientTest, ReplyBodiesAreTakenOnlyUpToTheRequestsLimitCountedAfterDecoding) {
    constexpr std::size_t kLimit = 1u << 20;
    constexpr std::size_t kChunk = 64u * 1024; // what one delivery past the limit may add
    struct Case {
        const char* name;
        // Where Content-Length already exceeds the limit, the transfer ends before any body is
        // taken, hence 0 received. Where the size is not known beforehand, or only the compressed
        // size is, bytes are counted as they arrive and the transfer ends with the delivery that
        // crosses the limit.
        std::string path;
        std::size_t limit;
        bool ok;
        std::size_t minReceived, maxReceived;
    } cases[] = {
        {"exactly the limit", "/sized?n=" + std::to_string(kLimit), kLimit, true, kLimit, kLimit},
        {"one byte over, announced", "/sized?n=" + std::to_string(kLimit + 1), kLimit, false, 0, 0},
        {"the same under a larger limit", "/sized?n=" + std::to_string(kLimit + 1), 2 * kLimit, true, kLimit + 1, kLimit + 1},
        {"100 MB announced", "/huge", kLimit, false, 0, 0},
        {"100 MB unannounced", "/stream", kLimit, false, kLimit + 1, kLimit + kChunk},
        {"gzip that decodes to 8 MB", "/bomb", kLimit, false, kLimit + 1, kLimit + kChunk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request = HttpRequest::Get(server.Url(c.path));
        // The limit itself is still allowed: 1,048,576 bytes pass and one more fails.
        request.bodyLimitBytes = c.limit;
        HttpResponse response = Run(client.Send(request));
        EXPECT_GE(response.receivedBytes, c.minReceived);
        EXPECT_LE(response.receivedBytes, c.maxReceived);
        if (c.ok) {
            EXPECT_TRUE(response.Ok()) << response.error;
            // For an accepted reply the counter and the body agree, also when nothing was near the
            // limit.
            EXPECT_EQ(response.body.size(), response.receivedBytes);
            continue;
        }
        const std::string error = "reply body over the limit of " + std::to_string(c.limit) + " bytes";
        EXPECT_EQ(response.result, Result::ConnectionError);
        EXPECT_EQ(response.error, error);
        // What arrived before the limit was crossed is thrown away, though receivedBytes still
        // tells how much it was.
        EXPECT_TRUE(response.body.empty());
        // The log names the URL without its query, so the part from the question mark is cut here.
        // Without one, find gives npos and substr keeps the whole path.
        EXPECT_TRUE(log.Contains("HTTP GET " + server.Url(c.path.substr(0, c.path.find('?'))) + " failed: " + error));
    }
    // The compressed reply is small on the wire: the limit is what it expands to.
    EXPECT_LT(GzipOfZeros(8u << 20).size(), kLimit / 16);
    EXPECT_EQ(client.InFlight(), 0u);
}

TEST_F(HttpClientTest, TransfersRunAtTheSameTime) {
    // The server answers none of them until all are in, so they must be in flight together.
    std::vector<Task<HttpResponse>> tasks;
    for (int i = 0; i < kGathered; ++i) tasks.push_back(client.Send(HttpRequest::Get(server.Url("/gather?i=" + std::to_string(i)))));
    // A request counts as in flight from Send on, before the loop has run at all.
    EXPECT_EQ(client.InFlight(), static_cast<std::size_t>(kGathered));
    ASSERT_TRUE(loop.PumpUntil([&] {
        for (auto& t : tasks)
            if (!t.IsCompleted()) return false;
        return true;
    }));
    for (int i = 0; i < kGathered; ++i) {
        EXPECT_TRUE(tasks[i].Result().Ok()) << tasks[i].Result().error;
        // Each request carries its own number, so replies handed to the wrong task would show.
        EXPECT_EQ(tasks[i].Result().Text(), std::to_string(i));
    }
}

TEST_F(HttpClientTest, TransfersMoveWithoutFramesAndCompleteOnTheMainThreadAfterUpdateInOrder) {
    constexpr std::size_t kBytes = 8u << 20;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::string> order;
    std::vector<std::thread::id> threads;
    // Captures nothing, and takes the request and the name by value, because the routine goes on
    // after the caller's temporaries are gone.
    auto await = [](HttpClient& c, HttpRequest request, std::string name, std::vector<std::string>& seen,
                    std::vector<std::thread::id>& on) -> Routine {
        HttpResponse response = co_await c.Send(std::move(request));
        seen.push_back(name + " " + std::to_string(response.body.size()));
        on.push_back(std::this_thread::get_id());
    };
    HttpRequest big = HttpRequest::Get(server.Url("/sized?n=" + std::to_string(kBytes)));
    // Set to exactly the size of the reply, so the limit cannot be what ends it.
    big.bodyLimitBytes = kBytes;
    StartRoutine(await(client, big, "big", order, threads));
    // Not one frame runs while the whole reply arrives.
    ASSERT_TRUE(client.WaitForTransfers());
    // Started only after the big transfer has ended, which fixes the order in which the two tasks
    // must complete.
    StartRoutine(await(client, HttpRequest::Get(server.Url("/hello")), "hello", order, threads));
    ASSERT_TRUE(client.WaitForTransfers());
    EXPECT_TRUE(order.empty()); // the tasks complete on the loop only
    // Transfers that have ended still count until the loop has completed their tasks.
    EXPECT_EQ(client.InFlight(), 2u);

    // They complete after the frame's Start and Update, as routine waits do.
    loop.AddHook(FramePhase::Update, [&] { order.push_back("update"); });
    loop.RunFrames(1);
    // Both finish in the one frame, after its Update and in the order they ended. "hello, player"
    // is 13 bytes long.
    EXPECT_EQ(order, (std::vector<std::string>{"update", "big " + std::to_string(kBytes), "hello 13"}));
    EXPECT_EQ(threads, (std::vector<std::thread::id>{mainThread, mainThread}));
    EXPECT_EQ(client.InFlight(), 0u);
}

TEST_F(HttpClientTest, CancellingATaskEndsItsTransferWithoutResumingTheAwaiter) {
    CancellationSource owner;
    bool resumed = false;
    // Ties the task to the token, so cancelling the source cancels the task.
    Task<HttpResponse> task = client.Send(HttpRequest::Get(server.Url("/slow"))).TieTo(owner.Token());
    StartRoutine([](Task<HttpResponse> t, bool& r) -> Routine {
        co_await t;
        r = true;
    }(task, resumed));
    // No frame runs during this wait, so the request must reach the server without the loop's
    // help.
    ASSERT_TRUE(server.WaitForSlowStarted()); // bytes are flowing
    EXPECT_EQ(client.InFlight(), 1u);

    owner.Cancel();
    // Cancelling takes effect inside Cancel; no frame is needed before the task and the count show
    // it.
    EXPECT_TRUE(task.IsCanceled());
    EXPECT_EQ(client.InFlight(), 0u);
    EXPECT_TRUE(server.WaitForSlowEnded()); // the client dropped the connection
    ASSERT_TRUE(client.WaitForTransfers());
    // Gives a wrongly scheduled resumption the frames it would need to show itself.
    loop.RunFrames(3);
    EXPECT_FALSE(resumed);
    EXPECT_EQ(log.Count(Log::Level::Warn), 0); // a cancelled task is no failed transfer

    // The client is still usable after one of its transfers was cancelled.
    HttpResponse after = Run(client.Send(HttpRequest::Get(server.Url("/hello"))));
    EXPECT_TRUE(after.Ok()) << after.error;
}

TEST_F(HttpClientTest, ManyParallelTransfersEachGetTheirOwnReply) {
    constexpr int kTransfers = 100;
    std::vector<Task<HttpResponse>> tasks;
    // The sizes are all different, from 0 to 99 * 1013 = 100,287 bytes, so a reply given to the
    // wrong task shows up by its length.
    for (int i = 0; i < kTransfers; ++i)
        tasks.push_back(client.Send(HttpRequest::Get(server.Url("/sized?n=" + std::to_string(i * 1013)))));
    EXPECT_EQ(client.InFlight(), static_cast<std::size_t>(kTransfers));
    ASSERT_TRUE(loop.PumpUntil([&] {
        for (auto& t : tasks)
            if (!t.IsCompleted()) return false;
        return true;
    }, 30));
    for (int i = 0; i < kTransfers; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(tasks[i].Result().Ok()) << tasks[i].Result().error;
        EXPECT_EQ(tasks[i].Result().body.size(), static_cast<std::size_t>(i * 1013));
    }
    EXPECT_EQ(client.InFlight(), 0u);
    EXPECT_EQ(log.Count(Log::Level::Warn), 0);
}

TEST_F(HttpClientTest, DestroyingAClientCompletesEveryOpenTaskInsideTheDestructor) {
    SilentServer silent;
    // A client of the test's own, so it can be destroyed while the fixture's loop lives on.
    auto own = std::make_unique<HttpClient>();
    std::vector<std::string> seen;
    auto await = [](HttpClient& c, std::string url, std::vector<std::string>& out) -> Routine {
        HttpResponse response = co_await c.Send(HttpRequest::Get(url));
        out.push_back(response.Ok() ? response.Text() : response.error);
    };
    // One transfer has ended and waits for the next frame; the other is still running.
    StartRoutine(await(*own, server.Url("/hello"), seen));
    ASSERT_TRUE(own->WaitForTransfers());
    StartRoutine(await(*own, silent.Url(), seen));
    // The ended transfer and the running one both count, since no frame has run.
    EXPECT_EQ(own->InFlight(), 2u);

    // Both routines resume inside this call, so what they refer to must still exist.
    own.reset();
    // The ended transfer still delivers its real reply; only the one that was running is reported
    // as cancelled.
    EXPECT_EQ(seen, (std::vector<std::string>{"hello, player", "cancelled"}));
    loop.RunFrames(3); // the wake-up already posted for the ended one does nothing
    EXPECT_EQ(seen.size(), 2u);
}

// Does without the fixture, because the loop has to be created and destroyed within the test.
TEST(HttpClientMainTest, MainClientLivesWithItsLoop) {
    TestServer server;
    SilentServer silent;
    LogCapture log;
    // Declared outside the block so that the task can still be examined after the loop has gone.
    Task<HttpResponse> pending;
    {
        Loop loop;
        HttpClient& main = HttpClient::Main();
        EXPECT_EQ(&main, &HttpClient::Main());
        auto task = main.Send(HttpRequest::Get(server.Url("/hello")));
        ASSERT_TRUE(loop.PumpUntil([&] { return task.IsCompleted(); }));
        EXPECT_TRUE(task.Result().Ok());
        // Sent to the silent server, so it is certain to be open when the block ends.
        pending = main.Send(HttpRequest::Get(silent.Url()));
        loop.RunFrames(2);
    }
    ASSERT_TRUE(pending.IsCompleted()); // the loop went, and its client with it
    EXPECT_EQ(pending.Result().error, "cancelled");
    {
        // A second loop gets a main client that works, untouched by the end of the first.
        Loop loop;
        auto task = HttpClient::Main().Send(HttpRequest::Get(server.Url("/new")));
        ASSERT_TRUE(loop.PumpUntil([&] { return task.IsCompleted(); }));
        EXPECT_EQ(task.Result().Text(), "arrived");
    }
    // With no loop alive there is no main client to return, and asking for one throws.
    EXPECT_THROW(HttpClient::Main(), std::logic_error);
}

TEST_F(HttpClientTest, TheNetworkLibraryIsOpenedOnlyForTheFirstTransfer) {
    // Only an earlier test in this process can have opened it.
    if (CurlLibrary::IsLoaded()) GTEST_SKIP() << "the network library was opened by an earlier test in this process";
    // The fixture has already made a client and a loop; neither they nor running frames may open
    // the library.
    loop.RunFrames(3);
    EXPECT_FALSE(CurlLibrary::IsLoaded());
    EXPECT_FALSE(Mapped("libcurl"));

    HttpResponse response = Run(client.Send(HttpRequest::Get(server.Url("/hello"))));
    EXPECT_TRUE(response.Ok()) << response.error;
    EXPECT_TRUE(CurlLibrary::IsLoaded());
    // Checked in the process's memory map as well, so the test does not rest on IsLoaded alone.
    EXPECT_TRUE(Mapped("libcurl"));
}

TEST_F(HttpClientTest, WithoutTheNetworkLibraryEveryRequestFailsWithTheReasonLoggedOnce) {
    // The path is shared by the whole process, so it is put back even when an assertion leaves the
    // test early.
    struct RestorePath {
        ~RestorePath() { CurlLibrary::UsePath(""); }
    } restore;
    struct Case {
        std::string path;
        std::string says;
    };
    // The first library cannot be opened at all; the second opens but lacks the functions that are
    // looked up in it.
    const Case cases[] = {
        {"/nonexistent/libcurl.so.4", "cannot open /nonexistent/libcurl.so.4"},
        // A real library, mapped already, that is not curl.
        {"libz.so.1", "libz.so.1 has no curl_global_init"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CurlLibrary::UsePath(c.path);
        LogCapture failures;
        // Two clients, so two network threads: neither opens the library again.
        for (int round = 0; round < 2; ++round) {
            HttpClient own;
            std::vector<Task<HttpResponse>> tasks = {own.Send(HttpRequest::Get(server.Url("/hello"))),
                                                     own.Send(HttpRequest::Post(server.Url("/echo"), "x"))};
            ASSERT_TRUE(loop.PumpUntil([&] { return tasks[0].IsCompleted() && tasks[1].IsCompleted(); }, 10));
            for (const auto& task : tasks) {
                EXPECT_EQ(task.Result().result, Result::ConnectionError);
                // The message must begin with the general reason followed by the particular one;
                // more text may follow.
                EXPECT_EQ(task.Result().error.rfind("the network library is unavailable: " + c.says, 0), 0u) << task.Result().error;
            }
            EXPECT_EQ(own.InFlight(), 0u);
        }
        EXPECT_FALSE(CurlLibrary::IsLoaded());
        // A single error for both clients: the failed attempt is remembered for this path and not
        // repeated.
        EXPECT_EQ(failures.Count(Log::Level::Error), 1);
        // Two rounds of two requests each.
        EXPECT_EQ(failures.Count(Log::Level::Warn), 4); // one per failed request, as for any failure
    }

    // Setting the path again also drops the remembered failure, so a new client in the same
    // process can open the library.
    CurlLibrary::UsePath("");
    HttpClient own;
    HttpResponse response = Run(own.Send(HttpRequest::Get(server.Url("/hello"))));
    EXPECT_EQ(response.Text(), "hello, player") << response.error;
}
