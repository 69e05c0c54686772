#include "platform/net/HttpClient.h"

#include "platform/core/Log.h"
#include "platform/net/CurlLibrary.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace qg {
namespace {

// Curl's clean-ups, through the table the handle was made with.
struct EasyDeleter {
    const CurlLibrary::Functions* curl = nullptr;
    void operator()(CURL* easy) const { curl->easy_cleanup(easy); }
};
struct ListDeleter {
    const CurlLibrary::Functions* curl = nullptr;
    void operator()(curl_slist* list) const { curl->slist_free_all(list); }
};

// RFC 9110 token characters: what a method or a header name may consist of.
bool IsTokenChar(char c) {
    if (std::isalnum(static_cast<unsigned char>(c))) return true;
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}
bool IsToken(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), IsTokenChar);
}
bool IsHeaderValue(std::string_view s) {
    return std::none_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}
bool IsPlausibleUrl(std::string_view s) {
    return !s.empty() && std::none_of(s.begin(), s.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

// The URL as it may appear in the log: no query, no fragment, no user name or password.
std::string UrlForLog(std::string_view url) {
    url = url.substr(0, std::min(url.find('?'), url.find('#')));
    std::string out;
    auto scheme = url.find("://");
    std::size_t authority = scheme == std::string_view::npos ? 0 : scheme + 3;
    auto authorityEnd = std::min(url.find('/', authority), url.size());
    auto at = url.substr(authority, authorityEnd - authority).rfind('@');
    if (at != std::string_view::npos) {
        out.append(url.substr(0, authority));
        out.append(url.substr(authority + at + 1));
    } else {
        out.append(url);
    }
    // Control characters would let a URL forge log lines.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

std::string_view TrimLine(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

void LogFailure(std::string_view method, std::string_view url, const HttpResponse& response) {
    std::string line = "HTTP ";
    line += IsToken(method) ? method : std::string_view("?");
    line += ' ';
    line += UrlForLog(url);
    line += " failed: ";
    line += response.error;
    Log::Warn(line);
}

// The status code of a status line ("HTTP/1.1 200 OK"); 0 when there is none.
long StatusOf(std::string_view statusLine) {
    auto space = statusLine.find(' ');
    if (space == std::string_view::npos) return 0;
    std::string_view rest = statusLine.substr(space + 1);
    long status = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), status);
    return ec == std::errc() && end != rest.data() ? status : 0;
}

HttpResponse Failure(std::string error) {
    HttpResponse response;
    response.result = HttpResponse::Result::ConnectionError;
    response.error = std::move(error);
    return response;
}

} // namespace

class HttpClient::Impl {
public:
    // One transfer: the request as checked on the main loop, then, from the network thread's
    // set-up on, what curl runs it with. Everything curl points into lives here; the easy handle
    // is declared last so that it is cleaned up first.
    struct Transfer {
        std::uint64_t id = 0;
        HttpResponse response;
        std::string method;
        std::string url;
        HttpRequest::Headers requestHeaders;
        bool hasExpect = false;
        int timeoutSeconds = 0;
        double connectTimeoutSeconds = kDefaultConnectTimeoutSeconds;
        int stallSeconds = kDefaultStallSeconds;
        std::string statusLine;
        std::size_t bodyLimit = HttpRequest::kDefaultBodyLimitBytes;
        // The Content-Length of the response being received, when it announced one.
        std::optional<std::uint64_t> announcedLength;
        bool overLimit = false;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        std::vector<std::uint8_t> requestBody; // curl reads the body from here while it runs
        std::unique_ptr<curl_slist, ListDeleter> headers;
        std::unique_ptr<CURL, EasyDeleter> easy;
    };

    // A transfer that has ended on the network thread, waiting to be handed to its task.
    struct Ended {
        std::uint64_t id = 0;
        HttpResponse response;
    };

    // What the two threads share: the fields under `mutex`, and `anyEnded`, which lets a frame
    // skip the lock when nothing has ended. `owner` belongs to the main thread, where the
    // cancellation callbacks of tasks that outlive the client find it null.
    struct Shared {
        std::mutex mutex;
        std::condition_variable idle;
        std::vector<std::unique_ptr<Transfer>> incoming; // handed over, not yet added
        std::vector<std::uint64_t> aborts;               // tasks cancelled by their owners
        std::vector<Ended> ended;                        // in the order the transfers ended
        std::size_t active = 0;                          // handed over and not yet ended
        bool wakePosted = false;
        bool stopping = false;
        std::atomic<bool> anyEnded = false;
        Impl* owner = nullptr;
        // Set by the network thread once curl is open and its transfer set made; until then (and
        // for good when curl cannot be used) the thread is woken through `wake` instead.
        const CurlLibrary::Functions* curl = nullptr;
        CURLM* multi = nullptr;
        std::condition_variable wake;
    };

    // The main thread's side of a transfer: its task, and what the failure warning names.
    struct Waiting {
        TaskCompletionSource<HttpResponse> completion;
        std::string method;
        std::string url;
    };

    Impl() : loop(Loop::Current()), shared(std::make_shared<Shared>()) {
        shared->owner = this;
        if (loop) {
            hook = loop->AddHook(FramePhase::Routines, [this] { Deliver(); });
            betweenFramesHook = loop->AddBetweenFramesHook([this] { Deliver(); });
        }
    }

    // Runs in the routines step of every frame, where routine waits and timers resume, and on
    // the real clock also between frames as soon as a transfer has ended, so a chain of
    // requests does not wait a frame per step. A behaviour that subscribes in its Start to what
    // a reply announces may therefore start after the reply: it looks at what is in place
    // already. Hands the ended transfers to their tasks, in the order they ended. The tasks
    // complete last, so their continuations may start new transfers or even destroy the
    // client.
    void Deliver() {
        if (!shared->anyEnded.load(std::memory_order_acquire)) return;
        std::vector<Ended> batch;
        {
            std::lock_guard lock(shared->mutex);
            batch.swap(shared->ended);
            shared->anyEnded = false;
            shared->wakePosted = false;
        }
        CompleteEnded(std::move(batch));
    }

    void CompleteEnded(std::vector<Ended> batch) {
        std::vector<std::pair<TaskCompletionSource<HttpResponse>, HttpResponse>> finished;
        finished.reserve(batch.size());
        for (Ended& ended : batch) {
            auto it = waiting.find(ended.id);
            if (it == waiting.end()) continue; // its task was cancelled meanwhile
            if (ended.response.result != HttpResponse::Result::Success) LogFailure(it->second.method, it->second.url, ended.response);
            finished.emplace_back(it->second.completion, std::move(ended.response));
            waiting.erase(it);
        }
        for (auto& [completion, response] : finished) completion.SetResult(std::move(response));
    }

    // Stops the network thread, then completes every task still open, right here: with its
    // reply when the transfer had ended already, else with "cancelled".
    void Close() {
        closing = true;
        shared->owner = nullptr;
        if (Loop::Current() == loop) {
            if (hook) loop->RemoveHook(hook);
            if (betweenFramesHook) loop->RemoveHook(betweenFramesHook);
        }
        hook = 0;
        betweenFramesHook = 0;
        if (thread.joinable()) {
            {
                std::lock_guard lock(shared->mutex);
                shared->stopping = true;
            }
            Wake();
            thread.join();
        }
        // The thread is gone (it ended what curl ran): what it left is this thread's alone now.
        shared->incoming.clear();
        CompleteEnded(std::exchange(shared->ended, {}));

        std::vector<std::pair<TaskCompletionSource<HttpResponse>, HttpResponse>> cancelled;
        for (auto& [id, entry] : waiting) {
            HttpResponse response = Failure("cancelled");
            LogFailure(entry.method, entry.url, response);
            cancelled.emplace_back(entry.completion, std::move(response));
        }
        waiting.clear();
        for (auto& [completion, response] : cancelled) completion.SetResult(std::move(response));
    }

    bool WaitUntilEnded(double realSecondsLimit) {
        std::unique_lock lock(shared->mutex);
        return shared->idle.wait_for(lock, std::chrono::duration<double>(realSecondsLimit), [this] { return shared->active == 0; });
    }

    Task<HttpResponse> Start(HttpRequest request);

    Loop* loop = nullptr;
    Loop::HookId hook = 0;
    Loop::HookId betweenFramesHook = 0;
    std::shared_ptr<Shared> shared;
    std::thread thread;
    // Main thread only: the tasks of the transfers not yet delivered, by id (ids grow).
    std::map<std::uint64_t, Waiting> waiting;
    std::uint64_t nextId = 1;
    bool closing = false;
    double connectTimeoutSeconds = kDefaultConnectTimeoutSeconds;
    int stallSeconds = kDefaultStallSeconds;

    // Wakes the network thread: out of curl's poll once it runs, else out of its wait.
    void Wake() {
        std::lock_guard lock(shared->mutex);
        if (shared->multi) shared->curl->multi_wakeup(shared->multi);
        else shared->wake.notify_all();
    }

private:
    // The network thread. It opens curl first, so the main loop never waits for that; then it
    // sets up and adds what was handed over, drops what was cancelled, lets curl move every
    // transfer on and hands the ended ones to the main loop, then sleeps in curl until a socket
    // is ready, a curl timer is due or the main thread wakes it. Stopping, it ends what curl
    // still runs.
    void Run() {
        std::string error;
        curl = CurlLibrary::Get(error);
        CURLM* multi = curl ? curl->multi_init() : nullptr;
        if (!multi) {
            RunWithoutCurl(curl ? "HTTP client could not be created" : "the network library is unavailable: " + error);
            return;
        }
        {
            std::lock_guard lock(shared->mutex);
            shared->curl = curl;
            shared->multi = multi;
        }
        std::map<CURL*, std::unique_ptr<Transfer>> running;
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> added;
            std::vector<std::uint64_t> aborts;
            {
                std::lock_guard lock(shared->mutex);
                if (shared->stopping) break;
                added.swap(shared->incoming);
                aborts.swap(shared->aborts);
            }
            std::vector<Ended> ended;
            std::size_t dropped = 0;
            for (auto& transfer : added) {
                if (std::string problem = SetUp(*transfer); !problem.empty()) {
                    ended.push_back({transfer->id, Failure(std::move(problem))});
                    continue;
                }
                CURL* easy = transfer->easy.get();
                CURLMcode code = curl->multi_add_handle(multi, easy);
                if (code == CURLM_OK) {
                    running.emplace(easy, std::move(transfer));
                } else {
                    ended.push_back({transfer->id, Failure(std::string("could not start the transfer: ") + curl->multi_strerror(code))});
                }
            }
            for (std::uint64_t id : aborts) {
                auto it = std::find_if(running.begin(), running.end(), [id](const auto& entry) { return entry.second->id == id; });
                if (it == running.end()) continue; // it had ended already
                curl->multi_remove_handle(multi, it->first);
                running.erase(it);
                ++dropped;
            }

            int stillRunning = 0;
            CURLMcode code = curl->multi_perform(multi, &stillRunning);
            if (code != CURLM_OK) Log::Error(std::string("HTTP: ") + curl->multi_strerror(code));
            int left = 0;
            while (CURLMsg* message = curl->multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                auto it = running.find(message->easy_handle);
                if (it == running.end()) continue;
                std::unique_ptr<Transfer> transfer = std::move(it->second);
                running.erase(it);
                curl->multi_remove_handle(multi, transfer->easy.get());
                Finish(*transfer, message->data.result);
                ended.push_back({transfer->id, std::move(transfer->response)});
            }
            if (!ended.empty() || dropped > 0) Hand(std::move(ended), dropped);

            code = curl->multi_poll(multi, nullptr, 0, kIdlePollMs, nullptr);
            if (code != CURLM_OK) Log::Error(std::string("HTTP: ") + curl->multi_strerror(code));
        }
        {
            std::lock_guard lock(shared->mutex);
            shared->multi = nullptr; // no wake-up reaches it any more
        }
        for (auto& [easy, transfer] : running) curl->multi_remove_handle(multi, easy);
        running.clear();
        curl->multi_cleanup(multi);
    }

    // The network thread when curl cannot be used: every transfer handed over ends with `error`,
    // in the order handed over, and completes on the main loop like any other.
    void RunWithoutCurl(const std::string& error) {
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> added;
            {
                std::unique_lock lock(shared->mutex);
                shared->wake.wait(lock, [this] { return shared->stopping || !shared->incoming.empty(); });
                if (shared->stopping) return;
                added.swap(shared->incoming);
                shared->aborts.clear(); // each of them is among those handed over, or ended
            }
            std::vector<Ended> ended;
            for (auto& transfer : added) ended.push_back({transfer->id, Failure(error)});
            Hand(std::move(ended), 0);
        }
    }

    // Gives a transfer its easy handle, with every option; what went wrong, else empty.
    std::string SetUp(Transfer& transfer) {
        transfer.easy = {curl->easy_init(), EasyDeleter{curl}};
        if (!transfer.easy) return "could not start the transfer";
        transfer.headers = {nullptr, ListDeleter{curl}};
        auto append = [this, &transfer](const char* line) {
            curl_slist* grown = curl->slist_append(transfer.headers.get(), line);
            if (!grown) return false;
            transfer.headers.release();
            transfer.headers.reset(grown);
            return true;
        };
        for (const auto& [name, value] : transfer.requestHeaders) {
            // "Name;" is how curl is told to send a header with an empty value.
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            if (!append(line.c_str())) return "out of memory";
        }
        // No "Expect: 100-continue" round trip before a body: game requests are small.
        if (!transfer.hasExpect && !transfer.requestBody.empty() && !append("Expect:")) return "out of memory";

        CURL* easy = transfer.easy.get();
        CURLcode rc = CURLE_OK;
        auto set = [this, &rc, easy](CURLoption option, auto value) {
            if (rc == CURLE_OK) rc = curl->easy_setopt(easy, option, value);
        };
        set(CURLOPT_URL, transfer.url.c_str());
        set(CURLOPT_PRIVATE, static_cast<void*>(&transfer));
        set(CURLOPT_ERRORBUFFER, transfer.errorBuffer);
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, kMaxRedirects);
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        set(CURLOPT_ACCEPT_ENCODING, "");
        set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(1.0, transfer.connectTimeoutSeconds * 1000.0)));
        if (transfer.timeoutSeconds > 0) set(CURLOPT_TIMEOUT, static_cast<long>(transfer.timeoutSeconds));
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(1, transfer.stallSeconds)));
        set(CURLOPT_WRITEFUNCTION, &Impl::OnBody);
        set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
        set(CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
        set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
        if (transfer.headers) set(CURLOPT_HTTPHEADER, transfer.headers.get());

        const std::string& method = transfer.method;
        bool sendsBody = !transfer.requestBody.empty() || method == "POST" || method == "PUT" || method == "PATCH";
        if (method == "HEAD" && transfer.requestBody.empty()) {
            set(CURLOPT_NOBODY, 1L);
        } else if (method == "GET" && transfer.requestBody.empty()) {
            set(CURLOPT_HTTPGET, 1L);
        } else if (sendsBody) {
            // Never a null pointer here: curl would read the body from stdin instead.
            static const char kEmpty[] = "";
            const char* data = transfer.requestBody.empty() ? kEmpty : reinterpret_cast<const char*>(transfer.requestBody.data());
            set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.requestBody.size()));
            set(CURLOPT_POSTFIELDS, data);
            if (method != "POST") set(CURLOPT_CUSTOMREQUEST, method.c_str());
        } else {
            set(CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        if (rc != CURLE_OK) return std::string("could not set up the transfer: ") + curl->easy_strerror(rc);
        return {};
    }

    // Queues ended transfers for the next delivery, and wakes a loop that waits for posted work
    // (PumpUntil, or the real clock between frames) once for as many as end before it. They count as ended only once
    // queued and the wake-up posted, so a frame run after WaitForTransfers delivers them.
    void Hand(std::vector<Ended> ended, std::size_t dropped) {
        const std::size_t count = ended.size() + dropped;
        bool wake = false;
        {
            std::lock_guard lock(shared->mutex);
            for (Ended& e : ended) shared->ended.push_back(std::move(e));
            if (!shared->ended.empty()) {
                shared->anyEnded.store(true, std::memory_order_release);
                if (!shared->wakePosted) wake = shared->wakePosted = true;
            }
        }
        if (wake) Loop::Post([] {});
        {
            std::lock_guard lock(shared->mutex);
            shared->active -= count;
        }
        shared->idle.notify_all();
    }

    // A wake-up from curl at least this often when nothing is due (the main thread's wake-ups
    // come at once).
    static constexpr int kIdlePollMs = 1000;

    // Network thread only: curl's functions, once opened.
    const CurlLibrary::Functions* curl = nullptr;

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        std::size_t bytes = size * count;
        // Counted as delivered, that is after decoding, so a small compressed reply cannot
        // expand past the limit either.
        HttpResponse& response = transfer->response;
        response.receivedBytes += bytes;
        if (response.body.size() + bytes > transfer->bodyLimit) {
            transfer->overLimit = true;
            return 0; // ends the transfer
        }
        try {
            response.body.insert(response.body.end(), data, data + bytes);
        } catch (const std::bad_alloc&) {
            return 0; // ends the transfer with a write error
        }
        return bytes;
    }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        std::size_t bytes = size * count;
        std::string_view line = TrimLine(std::string_view(data, bytes));
        try {
            auto& headers = transfer->response.headers;
            if (line.substr(0, 5) == "HTTP/") {
                // A new response begins (after an interim 100 or a followed redirect): only the
                // last one counts.
                transfer->statusLine.assign(line);
                headers.clear();
                transfer->response.body.clear();
                transfer->response.receivedBytes = 0;
                transfer->announcedLength.reset();
            } else if (line.empty()) {
                // The headers are complete: a body announced over the limit is not waited for.
                // Interim and redirect responses announce no body of their own that is taken,
                // and neither does a reply to HEAD.
                long status = StatusOf(transfer->statusLine);
                bool bodyTaken = status >= 200 && (status < 300 || status >= 400) && transfer->method != "HEAD";
                if (bodyTaken && transfer->announcedLength && *transfer->announcedLength > transfer->bodyLimit) {
                    transfer->overLimit = true;
                    return 0;
                }
            } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
                if (!headers.empty()) {
                    headers.back().second += ' ';
                    headers.back().second += TrimBlanks(line);
                }
            } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
                std::string_view name = line.substr(0, colon);
                std::string_view value = TrimBlanks(line.substr(colon + 1));
                headers.emplace_back(std::string(name), std::string(value));
                if (SameIgnoringCase(name, "Content-Length")) {
                    std::uint64_t length = 0;
                    const char* valueEnd = value.data() + value.size();
                    auto [end, ec] = std::from_chars(value.data(), valueEnd, length);
                    // A length too large to read is certainly over the limit.
                    if (ec == std::errc::result_out_of_range) length = std::numeric_limits<std::uint64_t>::max();
                    if (ec == std::errc::result_out_of_range || (ec == std::errc() && end == valueEnd))
                        transfer->announcedLength = length;
                }
            }
        } catch (const std::bad_alloc&) {
            return 0;
        }
        return bytes;
    }

    void Finish(Transfer& transfer, CURLcode code) {
        HttpResponse& response = transfer.response;
        long status = 0;
        curl->easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
        response.responseCode = status;
        if (code == CURLE_OK && status >= 400) {
            response.result = HttpResponse::Result::ProtocolError;
            response.error = transfer.statusLine.empty() ? "HTTP " + std::to_string(status) : transfer.statusLine;
        } else if (code == CURLE_OK && status > 0) {
            response.result = HttpResponse::Result::Success;
            response.error.clear();
        } else if (transfer.overLimit) {
            response.result = HttpResponse::Result::ConnectionError;
            response.error = "reply body over the limit of " + std::to_string(transfer.bodyLimit) + " bytes";
            response.body.clear();
            response.headers.clear();
        } else {
            response.result = (code == CURLE_BAD_CONTENT_ENCODING || code == CURLE_WRITE_ERROR)
                                  ? HttpResponse::Result::DataProcessingError
                                  : HttpResponse::Result::ConnectionError;
            if (code == CURLE_OK) response.error = "no HTTP response";
            else response.error = transfer.errorBuffer[0] ? std::string(transfer.errorBuffer) : curl->easy_strerror(code);
            // Whatever arrived before the failure is not an answer (a refused redirect's body).
            response.body.clear();
            response.headers.clear();
        }
    }
};

Task<HttpResponse> HttpClient::Impl::Start(HttpRequest request) {
    auto fail = [&request](std::string error) {
        HttpResponse response = Failure(std::move(error));
        LogFailure(request.method, request.url, response);
        return Task<HttpResponse>::FromResult(std::move(response));
    };
    if (closing) return fail("cancelled");
    if (!loop || Loop::Current() != loop || !Loop::IsMainThread()) return fail("HTTP client used off its main loop");
    if (!IsToken(request.method)) return fail("invalid request method");
    if (!IsPlausibleUrl(request.url)) return fail("malformed URL");
    bool hasExpect = false;
    for (const auto& [name, value] : request.headers) {
        if (!IsToken(name) || !IsHeaderValue(value)) return fail("invalid request header");
        hasExpect = hasExpect || SameIgnoringCase(name, "Expect");
    }

    // The rest of the set-up is curl's, on the network thread.
    auto transfer = std::make_unique<Transfer>();
    transfer->method = request.method;
    transfer->url = request.url;
    transfer->requestHeaders = std::move(request.headers);
    transfer->hasExpect = hasExpect;
    transfer->timeoutSeconds = request.timeoutSeconds;
    transfer->connectTimeoutSeconds = connectTimeoutSeconds;
    transfer->stallSeconds = stallSeconds;
    transfer->bodyLimit = request.bodyLimitBytes;
    transfer->requestBody = std::move(request.body);

    if (!thread.joinable()) {
        try {
            thread = std::thread([this] { Run(); });
        } catch (const std::system_error& e) {
            return fail(std::string("could not start the network thread: ") + e.what());
        }
    }

    const std::uint64_t id = nextId++;
    transfer->id = id;
    Waiting& entry = waiting[id];
    entry.method = transfer->method;
    entry.url = transfer->url;
    Task<HttpResponse> task = entry.completion.GetTask();
    {
        std::lock_guard lock(shared->mutex);
        shared->incoming.push_back(std::move(transfer));
        ++shared->active;
    }
    Wake();
    // A task cancelled by its owner (TieTo, Cancel) ends its transfer too: nobody can see the
    // reply any more. A task that completed normally is no longer waiting by then.
    task.OnCompleted([keep = shared, id] {
        Impl* impl = keep->owner;
        if (!impl || impl->waiting.erase(id) == 0) return;
        {
            std::lock_guard lock(keep->mutex);
            keep->aborts.push_back(id);
        }
        impl->Wake();
    });
    return task;
}

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}

HttpClient::~HttpClient() { impl_->Close(); }

HttpClient& HttpClient::Main() {
    Loop* loop = Loop::Current();
    if (!loop) throw std::logic_error("no main loop");
    return loop->Service<HttpClient>();
}

Task<HttpResponse> HttpClient::Send(HttpRequest request) { return impl_->Start(std::move(request)); }

void HttpClient::SetConnectTimeout(double seconds) { impl_->connectTimeoutSeconds = seconds; }
double HttpClient::ConnectTimeout() const { return impl_->connectTimeoutSeconds; }
void HttpClient::SetStallTimeout(int seconds) { impl_->stallSeconds = seconds; }
int HttpClient::StallTimeout() const { return impl_->stallSeconds; }
std::size_t HttpClient::InFlight() const { return impl_->waiting.size(); }
bool HttpClient::WaitForTransfers(double realSecondsLimit) { return impl_->WaitUntilEnded(realSecondsLimit); }

} // namespace qg
