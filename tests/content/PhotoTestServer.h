#pragma once
#include "content/AESUtil.h"

#include <httplib.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A real HTTP server on 127.0.0.1 (a free port) for the photo client's tests: it records every
// request it gets, decrypting the body under the request key, and answers through a handler
// that the test sets (by default an empty 200 reply). Handlers run on the server's threads.
class PhotoTestServer {
public:
    struct Seen {
        std::string method;
        std::string path;
        std::string body;       // as it came
        std::string plain;      // the body decrypted under the key ("" when it would not decrypt)
        bool decrypted = false;
        httplib::Headers headers;

        std::string Header(const std::string& name) const {
            auto it = headers.find(name);
            return it == headers.end() ? std::string() : it->second;
        }
        std::size_t HeaderCount(const std::string& name) const { return headers.count(name); }
    };
    using Handler = std::function<void(const Seen&, httplib::Response&)>;

    explicit PhotoTestServer(std::string key) : key_(std::move(key)) {
        auto route = [this](const httplib::Request& req, httplib::Response& res) {
            Seen seen;
            seen.method = req.method;
            seen.path = req.path;
            seen.body = req.body;
            seen.headers = req.headers;
            try {
                seen.plain = AESUtil::Decrypt(req.body, key_);
                seen.decrypted = true;
            } catch (const std::exception&) {
            }
            Handler handler;
            {
                std::lock_guard lock(mutex_);
                seen_.push_back(seen);
                handler = handler_;
            }
            if (handler) handler(seen, res);
        };
        server_.Get(".*", route);
        server_.Post(".*", route);
        server_.Put(".*", route);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~PhotoTestServer() {
        server_.stop();
        thread_.join();
    }
    PhotoTestServer(const PhotoTestServer&) = delete;
    PhotoTestServer& operator=(const PhotoTestServer&) = delete;

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    void SetHandler(Handler handler) {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    // Answers every request with the cipher text of `plain` under `key` (the server's own key
    // unless another is given).
    void ReplyEncrypted(const std::string& plain, const std::string& key = {}) {
        std::string cipher = AESUtil::Encrypt(plain, key.empty() ? key_ : key);
        SetHandler([cipher](const Seen&, httplib::Response& res) { res.set_content(cipher, "text/plain"); });
    }
    // Answers every request with exactly this body.
    void ReplyRaw(const std::string& body) {
        SetHandler([body](const Seen&, httplib::Response& res) { res.set_content(body, "text/plain"); });
    }

    std::vector<Seen> Requests() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::size_t Count() {
        std::lock_guard lock(mutex_);
        return seen_.size();
    }

private:
    std::string key_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    Handler handler_;
    std::vector<Seen> seen_;
};
