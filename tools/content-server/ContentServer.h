#pragma once
#include "content-server/MediaLibrary.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qg {

// A local stand-in for the game's servers, on 127.0.0.1 only:
//   POST /api                        the configuration (plain JSON both ways)
//   POST /u/bind_device              device binding (encrypted both ways)
//   POST /api/m/v3/ul                photo records of server tags (encrypted)
//   POST /api/m/v3/ul/event/report   photo event report (encrypted; only acknowledged)
//   POST /api/m/gf                   fresh URLs of a photo by its handle (encrypted)
//   POST /api/m/v4/ul                level photo sets of character tags (encrypted)
//   GET  /media/...                  the photos, videos, sounds, reward pictures and tile faces it generated,
//                                    and any file put there
// Encrypted bodies are AESUtil cipher text under the request key. The server runs on worker
// threads of its own, so tests can start it in-process; every public method is thread-safe.
// Misbehaviours make it fail on purpose, for one path or for all of them.
class ContentServer {
public:
    enum class Fault {
        None,
        Status500,  // HTTP 500 with a short text body
        Garbage,    // HTTP 200 with bytes that are neither Base64 nor JSON
        Hang,       // HTTP 200 headers, then a body that never ends (see dribbleMs)
        WrongKey,   // encrypted replies use another key (plain replies are unchanged)
    };
    struct Misbehaviour {
        int delayMs = 0;            // wait this long before answering (ends early on Stop)
        Fault fault = Fault::None;
        int dribbleMs = 0;          // Hang: send one byte of the real body every dribbleMs, never the end;
                                    // 0 sends nothing at all
    };
    // A hanging reply drops its connection after this long, so that clients that gave up long
    // ago do not hold the server's workers forever.
    static constexpr int kHangLimitSeconds = 300;

    struct Options {
        int port = 8640;                    // 0: any free port (see Port())
        std::filesystem::path dataDir;      // empty: DefaultDataDir(); media go to <dataDir>/media
        std::filesystem::path configFile;   // empty: the built-in Config/gameConfig.json
        std::string requestKey;             // empty: app setting "request_key"
        std::string tagDefaultKey;          // empty: app setting "photo_tag_default_key"
        MediaLibrary::Plan media;
        bool checkSignatures = true;        // refuse photo requests whose tag signature is wrong
        int threads = 64;                   // worker threads (a hanging reply holds one)
        bool logRequests = false;           // one log line per answered request
    };

    explicit ContentServer(Options options);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // Reads the configuration, makes missing media, binds 127.0.0.1 and starts answering.
    // False (logged) when the key is not 32 bytes, the configuration is not JSON, the media
    // cannot be made or the port is taken. Once per instance.
    bool Start();
    // Ends hanging and delayed replies, stops listening and joins the workers. Idempotent.
    void Stop();
    bool IsRunning() const;

    int Port() const;                       // the bound port, 0 before Start
    std::string BaseUrl() const;            // "http://127.0.0.1:<port>"
    std::string ApiUrl() const;             // BaseUrl() + "/api", the game's server_url
    std::filesystem::path DataDir() const;
    std::filesystem::path MediaDir() const; // DataDir() / "media"

    // $XDG_DATA_HOME/quenby-content-server, else ~/.local/share/quenby-content-server.
    static std::filesystem::path DefaultDataDir();
    // The key that Fault::WrongKey encrypts with: the MD5 hex digits of `key`.
    static std::string OtherKey(std::string_view key);

    // For every path without a misbehaviour of its own.
    void SetMisbehaviour(const Misbehaviour& misbehaviour);
    // For one request path ("/api/m/v4/ul"), or for every path under a prefix ending in '/'
    // ("/media/"); the longest match wins.
    void SetMisbehaviour(const std::string& path, const Misbehaviour& misbehaviour);
    void ClearMisbehaviour();

    // Requests received per path (any method, also refused ones), since Start or ResetCounters.
    int RequestCount(std::string_view path) const;
    std::map<std::string, int> RequestCounts() const;
    // The last body posted to `path`, decrypted when it could be; nullopt when none came.
    std::optional<std::string> LastRequestBody(std::string_view path) const;
    void ResetCounters();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qg
