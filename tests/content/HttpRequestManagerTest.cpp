/*
 * Runs the HTTP client against a local test server and checks three things: what reaches the
 * server, what the returned task yields, and when failed requests are repeated. A request makes
 * progress while the host's loop is pumped, so a test starts a task, pumps until it completes,
 * then reads the result, the server's record of requests and the captured warnings. Retry pauses
 * are measured on the loop clock, which a test can advance itself. The quit test builds its own
 * host because it has to destroy it halfway, and the timeout test needs no host at all.
 */
#include "content/HttpRequestManager.h"

#include "app/GameDataManager.h"
#include "content/PhotoTestServer.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Stops just before the attempt number, so one prefix matches the warning of each attempt and a
// test can append the number and the error text.
constexpr std::string_view kAttemptWarning = "[HttpRequestManager] 请求失败 (第 ";

// The client's own warnings, each with the loop time at which it was written.
class AttemptLog {
public:
    // The sink holds a pointer to this object, so the object has to stay alive until the
    // destructor takes the sink out again.
    AttemptLog() {
        qg::Log::SetStderr(false);
        qg::Log::SetSink([this](qg::Log::Level level, std::string_view text) {
            // Searching back from position 0 is a prefix test. Other log output is dropped, which
            // lets tests treat the number of lines as the number of failed attempts.
            if (level != qg::Log::Level::Warn || text.rfind(kAttemptWarning, 0) != 0) return;
            std::lock_guard lock(mutex_);
            lines_.push_back({std::string(text), qg::Time::unscaledTime});
        });
    }
    ~AttemptLog() {
        qg::Log::SetSink({});
        qg::Log::SetStderr(true);
    }
    struct Line {
        std::string text;
        double at;
    };
    // Returns a copy taken under the lock, so a caller can index it while further warnings arrive.
    std::vector<Line> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<Line> lines_;
};

template <class T>
std::string ErrorText(const qg::Task<T>& task) {
    try {
        task.Result();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

class HttpRequestManagerTest : public testing::Test {
protected:
    // False means the task was still pending at the limit. A faulted task counts as completed, so
    // true alone does not mean the request succeeded.
    bool Finish(const qg::Task<std::string>& task) {
        return host.loop().PumpUntil([&] { return task.IsCompleted(); }, 20);
    }
    HttpRequestManager& Client() { return *HttpRequestManager::Instance(); }

    // The server goes last, after the host has closed the client's kept-alive connections.
    PhotoTestServer server{"0123456789abcdef0123456789abcdef"};
    // Built before the host and destroyed after it, so warnings written during the host's start
    // and shutdown still find a live sink.
    AttemptLog log;
    qg::HeadlessHost host;
};

} // namespace

TEST_F(HttpRequestManagerTest, EncryptedPostCarriesItsBodyAndTwoHeadersAndReturnsTheReplyText) {
    for (std::string reply : {"cipher reply", ""}) {
        SCOPED_TRACE(reply);
        server.ReplyRaw(reply);
        auto task = Client().PostEncryptedSimple(server.Url("/api/m/v3/ul"), "U2FsdGVkX1+abc/def==", 10);
        ASSERT_TRUE(Finish(task));
        EXPECT_EQ(task.Result(), reply); // an empty body is a success with empty text
        // The server keeps the requests of both passes, so the last one belongs to this pass.
        auto seen = server.Requests().back();
        EXPECT_EQ(seen.method, "POST");
        EXPECT_EQ(seen.path, "/api/m/v3/ul");
        EXPECT_EQ(seen.body, "U2FsdGVkX1+abc/def==");
        EXPECT_EQ(seen.HeaderCount("Content-Type"), 1u);
        EXPECT_EQ(seen.Header("Content-Type"), "application/json");
        EXPECT_EQ(seen.Header("Product"), GameDataManager::SetRequestHeaderValue());
    }
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(HttpRequestManagerTest, FailedAttemptsAreRepeatedOneSecondApartOnTheLoopClockThenRaised) {
    server.SetHandler([](const PhotoTestServer::Seen&, httplib::Response& res) {
        res.status = 500;
        res.set_content("down", "text/plain");
    });
    double started = qg::Time::unscaledTime;
    auto task = Client().PostEncryptedSimple(server.Url("/api/m/gf"), "BODY==", 10);
    ASSERT_TRUE(host.loop().PumpUntil([&] { return log.Lines().size() == 1; }));
    // The pause is loop time: nothing is sent again until a whole second of it has passed.
    host.loop().Advance(0.95);
    // The first pause has 0.05 s left at this point. The in-flight check also catches a repeat
    // that has started but has not reached the server yet.
    EXPECT_EQ(qg::HttpClient::Main().InFlight(), 0u);
    EXPECT_EQ(server.Count(), 1u);
    ASSERT_TRUE(Finish(task));

    // Needed before the try block: if Result() returned normally, both handlers would be skipped
    // and the checks inside them would not run.
    ASSERT_TRUE(task.IsFaulted());
    try {
        task.Result();
    } catch (const HttpRequestManager::RequestError& e) {
        EXPECT_STREQ(e.what(), "请求失败，已重试 3 次仍未成功");
        EXPECT_EQ(e.InnerMessage(), "Http Error: HTTP/1.1 500 Internal Server Error");
        EXPECT_TRUE(e.InnerException());
    } catch (const std::exception& e) {
        ADD_FAILURE() << "wrong error: " << e.what();
    }

    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_LT(lines[0].at - started, 0.5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].text, std::string(kAttemptWarning) + std::to_string(i + 1) +
                                     " 次): Http Error: HTTP/1.1 500 Internal Server Error");
        if (i > 0) {
            // The tolerance absorbs floating-point error in summed frame times. The upper bound
            // holds both pauses near one second, so a pause that doubled to 2 s would fail at i =
            // 2.
            double gap = lines[i].at - lines[i - 1].at;
            EXPECT_GE(gap, 1.0 - 1e-9) << i;
            EXPECT_LT(gap, 1.5) << i;
        }
    }
    // Three requests, each built anew with the same method, URL, body and headers; no fourth.
    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& s : seen) {
        EXPECT_EQ(s.method, "POST");
        EXPECT_EQ(s.path, "/api/m/gf");
        EXPECT_EQ(s.body, "BODY==");
        EXPECT_EQ(s.Header("Content-Type"), "application/json");
        EXPECT_EQ(s.Header("Product"), GameDataManager::SetRequestHeaderValue());
    }
    host.loop().Advance(3);
    EXPECT_EQ(server.Count(), 3u);
}

TEST_F(HttpRequestManagerTest, ASecondAttemptThatSucceedsReturnsItsBodyAfterOneWarning) {
    // The handler owns a share of the counter, and the counter is atomic because the server may
    // call the handler on another thread.
    auto calls = std::make_shared<std::atomic<int>>(0);
    server.SetHandler([calls](const PhotoTestServer::Seen&, httplib::Response& res) {
        if (++*calls == 1) {
            res.status = 500;
            return;
        }
        res.set_content("second", "text/plain");
    });
    auto task = Client().PostEncryptedSimple(server.Url("/api/m/v3/ul"), "X", 10);
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(task.Result(), "second");
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, std::string(kAttemptWarning) + "1 次): Http Error: HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(server.Count(), 2u);
}

TEST_F(HttpRequestManagerTest, AReplyOverTheApiBodyLimitIsAFailedAttemptAndEndsAfterTheLastOne) {
    // The two sizes sit on either side of the limit: 1000 bytes is accepted, 1001 is refused.
    qg::AppSettings::Set("api_body_limit_bytes", "1000");
    for (std::size_t size : {1000u, 1001u}) {
        SCOPED_TRACE(size);
        server.ReplyRaw(std::string(size, 'r'));
        auto task = Client().PostEncryptedSimple(server.Url("/api/m/v4/ul"), "X", 10);
        ASSERT_TRUE(Finish(task));
        if (size == 1000u) {
            EXPECT_EQ(task.Result().size(), 1000u);
            EXPECT_EQ(server.Count(), 1u);
            continue;
        }
        // The count spans both passes: one request for the accepted reply, then MaxRetryCount for
        // the refused one. That constant therefore includes the first attempt.
        EXPECT_EQ(server.Count(), 1u + HttpRequestManager::MaxRetryCount);
        try {
            task.Result();
            ADD_FAILURE() << "an oversized reply was taken";
        } catch (const HttpRequestManager::RequestError& e) {
            EXPECT_EQ(e.InnerMessage(), "Http Error: reply body over the limit of 1000 bytes");
        }
        host.loop().Advance(5);  // and nothing more is sent
        EXPECT_EQ(server.Count(), 1u + HttpRequestManager::MaxRetryCount);
    }
    EXPECT_EQ(log.Lines().size(), static_cast<std::size_t>(HttpRequestManager::MaxRetryCount));
}

TEST_F(HttpRequestManagerTest, PlainOperationsSendJsonBodiesAndOneJsonContentType) {
    server.ReplyRaw("ok");
    // The caller's lower-case content-type must be replaced, not sent beside the JSON one, so
    // header names have to be matched without regard to case.
    auto post = Client().Post(server.Url("/plain/post"),
                              HttpRequestManager::HeaderMap{{"content-type", "text/plain"}, {"X-Game", "qg"}},
                              {{"b", 2}, {"a", "Zoë"}, {"list", qg::Json::array({1, "x"})}}, 5);
    ASSERT_TRUE(Finish(post));
    EXPECT_EQ(post.Result(), "ok");
    auto seen = server.Requests().back();
    EXPECT_EQ(seen.method, "POST");
    // Members keep the order in which they were given, b before a, and the non-ASCII letter is
    // sent unescaped.
    EXPECT_EQ(seen.body, R"({"b":2,"a":"Zoë","list":[1,"x"]})");
    EXPECT_EQ(seen.HeaderCount("Content-Type"), 1u);
    EXPECT_EQ(seen.Header("Content-Type"), "application/json");
    EXPECT_EQ(seen.Header("X-Game"), "qg");

    auto put = Client().Put(server.Url("/plain/put"), {{"k", "v"}, {"n", "1"}}, 5);
    ASSERT_TRUE(Finish(put));
    seen = server.Requests().back();
    EXPECT_EQ(seen.method, "PUT");
    EXPECT_EQ(seen.body, R"({"k":"v","n":"1"})");
    EXPECT_EQ(seen.Header("Content-Type"), "application/json");

    auto get = Client().Get(server.Url("/plain/get"), 5);
    ASSERT_TRUE(Finish(get));
    EXPECT_EQ(get.Result(), "ok");
    seen = server.Requests().back();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.body, "");
    EXPECT_EQ(seen.HeaderCount("Content-Type"), 0u);
    // The Product header belongs to the encrypted post; a plain GET goes out without it.
    EXPECT_EQ(seen.HeaderCount("Product"), 0u);
}

// The game quits while a failed request waits for its next attempt: the wait ends with the
// loop, and the code that awaited the request is neither resumed nor left suspended.
TEST(HttpRequestManagerQuit, QuittingWhileARetryWaitsLeavesNothingWaiting) {
    PhotoTestServer server{"0123456789abcdef0123456789abcdef"};
    server.SetHandler([](const PhotoTestServer::Seen&, httplib::Response& res) { res.status = 500; });
    AttemptLog log;
    // Tracks the lifetime of the waiting coroutine: its frame holds a copy of this pointer, so the
    // weak pointer expires once the frame is destroyed.
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> caller = alive;
    bool resumed = false;
    {
        qg::HeadlessHost host;
        // Everything is passed as a parameter because parameters live in the coroutine frame,
        // while captures would live in the lambda object. The flag is a reference and must outlive
        // the frame.
        auto awaitRequest = [](std::string url, std::shared_ptr<int> keep, bool& done) -> qg::Task<void> {
            qg::Task<std::string> request = HttpRequestManager::Instance()->PostEncryptedSimple(url, "X", 10);
            try {
                co_await request;
            } catch (const std::exception&) {
            }
            // Reached after success or failure alike, since the handler swallows the error, so the
            // flag shows any resumption.
            done = keep != nullptr;
        };
        awaitRequest(server.Url("/api/m/gf"), alive, resumed).Forget();
        // Leaves the coroutine as the sole owner.
        alive.reset();
        ASSERT_TRUE(host.loop().PumpUntil([&] { return log.Lines().size() == 1; }));
        EXPECT_FALSE(caller.expired());
    }
    EXPECT_TRUE(caller.expired());
    EXPECT_FALSE(resumed);
    EXPECT_EQ(server.Count(), 1u);
}

TEST(HttpRequestManagerTimeout, IsRoundedUpToWholeSeconds) {
    // Zero, negative and NaN timeouts give 0, and 1e12 is clamped to the largest int. These need
    // handling before the conversion, since casting NaN or an out-of-range float to int is
    // undefined.
    struct Case {
        float timeout;
        int seconds;
    } cases[] = {{10, 10}, {2.5f, 3}, {0.1f, 1}, {3.0001f, 4}, {0, 0}, {-2, 0},
                 {std::numeric_limits<float>::quiet_NaN(), 0}, {1e12f, std::numeric_limits<int>::max()}};
    for (const auto& c : cases) EXPECT_EQ(HttpRequestManager::TimeoutSeconds(c.timeout), c.seconds) << c.timeout;
}
