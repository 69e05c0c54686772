/*
 * Runs an HTTP server on the local machine that answers a small set of API calls with encrypted
 * JSON, serves media files and can be told to fail in chosen ways. Start reads the configuration,
 * has the media made, binds the port, builds the photo catalog and then starts the listener
 * thread; Stop wakes waiting replies and joins that thread. A request is counted first, then a
 * route method builds a plain Reply, and Answer adds delay, fault and encryption. Keys,
 * configuration text and catalog are written before the listener starts and read without a lock,
 * while stateMutex guards counters, remembered bodies, cursors and faults.
 */
#include "content-server/ContentServer.h"

#include "content-server/PhotoCatalog.h"
#include "content/AESUtil.h"
#include "content/EncryptUtil.h"
#include "platform/core/Log.h"
#include "platform/device/AppSettings.h"
#include "platform/storage/Files.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace qg {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// The address that the configuration file uses for this server. LoadConfiguration recognises its
// own media by it, and Start replaces it when the bound port differs, so it must match the port
// number tested there.
constexpr std::string_view kDefaultBase = "http://127.0.0.1:8640";
constexpr int kMaxPhotosPerRequest = 100;

// The built-in sprite each reward picture of the configuration (tpDic) is drawn from.
constexpr std::pair<std::string_view, std::string_view> kRewardSprites[] = {
    {"coin", "reward_coin"}, {"diamond", "reward_diamond"}, {"Remove", "tool_remove"},
    {"Refresh", "tool_shuffle"}, {"undo", "tool_undo"}, {"addGrid", "slot_frame"},
};

// What a route answers before any misbehaviour is applied.
struct Reply {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;        // plain replies
    bool encrypted = false;  // body is the plain text to encrypt
};

Reply PlainText(int status, std::string text) { return {status, "text/plain; charset=utf-8", std::move(text), false}; }

// Holds the plain text; Answer encrypts it later, because the key to use depends on the fault set
// for the path.
Reply Encrypted(const OrderedJson& message) {
    return {200, "text/plain; charset=utf-8", message.dump(), true};
}

// Sent encrypted with status 200 for requests that could be read but not met. Bodies that cannot
// be decrypted get a plain 400 instead.
OrderedJson Refusal(std::string message) {
    OrderedJson reply = OrderedJson::object();
    reply["code"] = 0;
    reply["message"] = std::move(message);
    reply["data"] = nullptr;
    return reply;
}

// std::tolower is undefined for negative values, hence the detour through unsigned char.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The form in which clients sign a tag: the MD5 of its key in lower-case hex.
std::string Signature(std::string_view key) { return Lower(EncryptUtil::Md532(key)); }

std::string Trim(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(begin, end - begin));
}

// A missing field and a field of another type look the same to the caller.
std::optional<std::string> StringField(const Json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// A count that is a JSON integer or a decimal text; clamped to what one request may ask.
std::optional<int> CountField(const Json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end()) return std::nullopt;
    long long value = 0;
    if (it->is_number_integer()) {
        value = it->get<long long>();
    } else if (it->is_string()) {
        const std::string text = it->get<std::string>();
        char* end = nullptr;
        // strtoll stops at the largest value on overflow, so an overlong number still ends up as
        // the maximum after clamping. "250" gives 100 and "-3" gives 0.
        value = std::strtoll(text.c_str(), &end, 10);
        // "12x" fails because parsing stops at the x. The empty text needs its own test, as `end`
        // would point at its terminator.
        if (text.empty() || *end != '\0') return std::nullopt;
    } else {
        return std::nullopt;
    }
    return static_cast<int>(std::clamp<long long>(value, 0, kMaxPhotosPerRequest));
}

// An empty result marks an unknown extension. SafeMediaPath relies on that, so adding a type here
// also makes such files available to clients.
std::string ContentTypeOf(const std::filesystem::path& file) {
    const std::string ext = Lower(file.extension().string());
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".png") return "image/png";
    if (ext == ".webp") return "image/webp";
    if (ext == ".gif") return "image/gif";
    if (ext == ".mp4") return "video/mp4";
    if (ext == ".mp3") return "audio/mpeg";
    if (ext == ".wav") return "audio/wav";
    if (ext == ".ogg") return "audio/ogg";
    return {};
}

// A media path from a URL: segments of letters, digits, '.', '_' and '-', none of them hidden,
// "." or "..", ending in a known media extension. Anything else is not ours to serve.
std::optional<std::filesystem::path> SafeMediaPath(std::string_view relative) {
    if (relative.empty() || relative.size() > 512) return std::nullopt;
    std::filesystem::path path;
    std::size_t start = 0;
    // Uses <= so that a trailing slash yields one more, empty segment, which is refused: for "a/"
    // the second round starts at 2, the length. Without a trailing slash `start` ends one past the
    // length and the loop stops.
    while (start <= relative.size()) {
        std::size_t slash = relative.find('/', start);
        if (slash == std::string_view::npos) slash = relative.size();
        std::string_view segment = relative.substr(start, slash - start);
        // The leading-dot test covers ".", ".." and hidden names at once, and the empty test
        // covers a leading or doubled slash.
        if (segment.empty() || segment.front() == '.') return std::nullopt;
        for (char c : segment) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return std::nullopt;
        }
        // A segment cannot contain a slash, so this appends and never replaces the path with an
        // absolute one.
        path /= std::string(segment);
        start = slash + 1;
    }
    if (ContentTypeOf(path).empty()) return std::nullopt;
    return path;
}

std::string GarbageFor(std::size_t length) {
    // Starts with bytes that no Base64 text or JSON document may hold.
    std::string garbage = "\x01<<\xff garbage \xfe>>";
    // A fixed start value makes the bytes repeat from run to run for the same length.
    std::uint32_t state = 2463534242u;
    // Near the size of the real reply, but at least 64 and at most 4096 bytes.
    const std::size_t size = std::clamp<std::size_t>(length, 64, 4096);
    while (garbage.size() < size) {
        // One step of a 32-bit xorshift generator; the state must not be zero, or it would stay
        // zero.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        garbage.push_back(static_cast<char>(state & 0xFF));
    }
    return garbage;
}

} // namespace

struct ContentServer::Impl {
    Options options;
    std::string key;
    std::string tagDefaultKey;
    std::string configText;
    std::map<std::string, std::string, std::less<>> tagKeys;                 // tag2KeyDic
    // Kept as a list in file order, which is also the order in which the catalog receives the
    // tags.
    std::vector<std::pair<std::string, std::string>> characters;            // rl, ke
    PhotoCatalog catalog;

    httplib::Server server;
    std::thread listener;
    std::atomic<int> port{0};
    std::atomic<bool> running{false};
    // Set when the listener returns for whatever reason, so that Start does not wait forever for a
    // server that failed to run.
    std::atomic<bool> listenerDone{false};
    // Never reset, so neither a failed start nor a stopped server can be started again on the same
    // object.
    bool started = false;

    std::mutex stopMutex;
    std::condition_variable stopCv;
    // Guarded by stopMutex, and never set back to false.
    bool stopping = false;

    // Mutable so that the const queries can lock it.
    mutable std::mutex stateMutex;
    std::optional<Misbehaviour> globalMisbehaviour;
    std::map<std::string, Misbehaviour, std::less<>> pathMisbehaviour;
    std::map<std::string, int, std::less<>> counts;
    std::map<std::string, std::string, std::less<>> lastBodies;
    // Guarded by stateMutex like the maps above, but kept by ResetCounters.
    std::map<std::string, int, std::less<>> poolCursors;  // uid and tag -> next pool position

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port.load()); }

    // True when the server began to stop during the wait.
    bool WaitOrStop(int ms) {
        std::unique_lock lock(stopMutex);
        // The predicate is checked before sleeping, so a stop that came earlier returns true at
        // once, and a spurious wake-up goes on waiting.
        return stopCv.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)), [this] { return stopping; });
    }

    // An exact path first, then the longest prefix ending in '/', then the global one.
    Misbehaviour MisbehaviourFor(std::string_view path) const {
        std::lock_guard lock(stateMutex);
        if (auto exact = pathMisbehaviour.find(path); exact != pathMisbehaviour.end()) return exact->second;
        const Misbehaviour* best = nullptr;
        std::size_t bestLength = 0;
        for (const auto& [pattern, misbehaviour] : pathMisbehaviour) {
            // For "/api/m/gf" the pattern "/api/m/" with 7 characters beats "/api/" with 5. A
            // pattern without the final slash applies to that exact path alone.
            if (!pattern.empty() && pattern.back() == '/' && path.starts_with(pattern) && pattern.size() > bestLength) {
                best = &misbehaviour;
                bestLength = pattern.size();
            }
        }
        // Returned by value, so the caller can use it after the lock is gone and the map has
        // changed.
        if (best) return *best;
        return globalMisbehaviour.value_or(Misbehaviour{});
    }

    // Keeps just the latest body of a path.
    void Remember(const std::string& path, std::string body) {
        std::lock_guard lock(stateMutex);
        lastBodies[path] = std::move(body);
    }

    // The posted cipher text as a JSON object, or the reason why not.
    std::optional<Json> DecryptRequest(const httplib::Request& req, std::string& why) {
        std::string plain;
        try {
            // White space around the text, such as a final line break, is removed first because it
            // is not part of the cipher text.
            plain = AESUtil::Decrypt(Trim(req.body), key);
        } catch (const std::exception&) {
            // A body that cannot be decrypted is remembered as it was posted; otherwise the plain
            // text is kept. A test can therefore look at the request in both cases.
            Remember(req.path, req.body);
            why = "the body is not cipher text under the request key";
            return std::nullopt;
        }
        Remember(req.path, plain);
        // With exceptions switched off a parse error gives a discarded value, which fails the
        // object test below like any other wrong type.
        Json json = Json::parse(plain, nullptr, false);
        if (!json.is_object()) {
            why = "the decrypted body is not a JSON object";
            return std::nullopt;
        }
        return json;
    }

    // Unknown tags fall back to the default key. CharacterKey has no such fallback, so the two are
    // not interchangeable.
    std::string TagKey(std::string_view tag) const {
        auto it = tagKeys.find(tag);
        return it != tagKeys.end() ? it->second : tagDefaultKey;
    }
    // Takes the first entry when a tag is listed twice, and gives an empty key for an unknown one.
    std::string CharacterKey(std::string_view tag) const {
        for (const auto& [rl, ke] : characters)
            if (rl == tag) return ke;
        return {};
    }

    // ---- routes -------------------------------------------------------------------------------

    Reply Configuration(const httplib::Request& req) {
        // This route takes the body as it comes and replies without encryption, unlike the other
        // POST routes.
        Remember(req.path, req.body);
        return {200, "application/json; charset=utf-8", configText, false};
    }

    Reply BindDevice(const httplib::Request& req) {
        std::string why;
        std::optional<Json> body = DecryptRequest(req, why);
        if (!body) return PlainText(400, "bad request: " + why);
        std::optional<std::string> token = StringField(*body, "device_token");
        if (!token || token->empty()) return Encrypted(Refusal("device_token missing"));
        OrderedJson reply = OrderedJson::object();
        reply["code"] = 1;
        const std::string uid = StringField(*body, "uid").value_or("");
        // "d" and 16 hex digits make 17 characters. The same token and uid give the same hid
        // across restarts, and the line break keeps "ab" with "c" apart from "a" with "bc". The
        // nested braces build an object with one member.
        reply["data"] = {{"hid", "d" + Lower(EncryptUtil::Md532(*token + "\n" + uid)).substr(0, 16)}};
        reply["message"] = "ok";
        return Encrypted(reply);
    }

    Reply TagPhotos(const httplib::Request& req) {
        std::string why;
        std::optional<Json> body = DecryptRequest(req, why);
        if (!body) return PlainText(400, "bad request: " + why);
        auto items = body->find("items");
        if (items == body->end() || !items->is_array()) return Encrypted(Refusal("items missing"));
        const std::string uid = StringField(*body, "uid").value_or("");
        OrderedJson urls = OrderedJson::object();
        for (const Json& item : *items) {
            if (!item.is_object()) return Encrypted(Refusal("an item is not an object"));
            std::optional<std::string> tag = StringField(item, "tg");
            std::optional<int> count = CountField(item, "n");
            if (!tag || tag->empty() || !count) return Encrypted(Refusal("an item lacks tg or n"));
            // The tag's key is needed to sign, so a client with the wrong key for a tag is refused
            // here. A missing signature is compared as an empty text.
            if (options.checkSignatures && StringField(item, "s").value_or("") != Signature(TagKey(*tag)))
                return Encrypted(Refusal("bad signature for tag " + *tag));
            int first = 0;
            {
                // Reading and moving the cursor form one step under the lock, so two requests at
                // the same time get different stretches of the pool. The catalog is asked after
                // the lock is released.
                std::lock_guard lock(stateMutex);
                int& cursor = poolCursors[uid + '\n' + *tag];
                first = cursor;
                // A repeated request continues where the last one ended: two requests for 10
                // photos start at 0 and then at 10 % kBlockSize. The uid is part of the key, so
                // users do not move each other's position.
                cursor = (cursor + *count) % PhotoCatalog::kBlockSize;
            }
            OrderedJson& list = urls[*tag];
            // A new entry starts as null and becomes an array here. A tag that appears twice among
            // the items adds to its first list.
            if (!list.is_array()) list = OrderedJson::array();
            for (const PhotoCatalog::Photo& photo : catalog.TagPool(*tag, first, *count))
                list.push_back(catalog.PoolRecord(photo));
        }
        OrderedJson reply = OrderedJson::object();
        reply["code"] = 1;
        reply["message"] = "ok";
        reply["data"] = {{"urls", urls}};
        return Encrypted(reply);
    }

    Reply EventReport(const httplib::Request& req) {
        std::string why;
        // Decrypting serves to check the body and to remember it for LastRequestBody; the event
        // itself is not looked at.
        if (!DecryptRequest(req, why)) return PlainText(400, "bad request: " + why);
        OrderedJson reply = OrderedJson::object();
        reply["code"] = 1;
        reply["message"] = "ok";
        reply["type"] = 0;
        reply["ratio"] = 0;
        reply["data"] = nullptr;
        return Encrypted(reply);
    }

    Reply FreshUrls(const httplib::Request& req) {
        std::string why;
        std::optional<Json> body = DecryptRequest(req, why);
        if (!body) return PlainText(400, "bad request: " + why);
        // The hid is the one handed out in the photo records, so no tag or signature is needed to
        // find the photo again.
        std::optional<PhotoCatalog::Photo> photo = catalog.FindByHid(StringField(*body, "hid").value_or(""));
        if (!photo) return Encrypted(Refusal("unknown hid"));
        OrderedJson reply = OrderedJson::object();
        reply["code"] = 1;
        reply["message"] = "ok";
        reply["data"] = catalog.FreshUrls(*photo);
        return Encrypted(reply);
    }

    Reply LevelSets(const httplib::Request& req) {
        std::string why;
        std::optional<Json> body = DecryptRequest(req, why);
        if (!body) return PlainText(400, "bad request: " + why);
        auto tags = body->find("rl");
        // Runs parallel to `rl`: the signature at index i belongs to the tag at index i.
        auto signs = body->find("sign");
        std::optional<int> count = CountField(*body, "n");
        if (tags == body->end() || !tags->is_array() || !count) return Encrypted(Refusal("rl or n missing"));
        OrderedJson data = OrderedJson::object();
        for (std::size_t i = 0; i < tags->size(); ++i) {
            const Json& tag = (*tags)[i];
            if (!tag.is_string()) return Encrypted(Refusal("a tag of rl is not a text"));
            const std::string name = tag.get<std::string>();
            // Stays empty when the list is missing, too short or holds another type there, and is
            // then compared like any other signature.
            std::string sign;
            if (signs != body->end() && signs->is_array() && i < signs->size() && (*signs)[i].is_string())
                sign = (*signs)[i].get<std::string>();
            // Signed with the character's own key and not with the key TagPhotos uses for a tag.
            if (options.checkSignatures && sign != Signature(CharacterKey(name)))
                return Encrypted(Refusal("bad signature for tag " + name));
            OrderedJson list = OrderedJson::array();
            for (const PhotoCatalog::Photo& photo : catalog.LevelSet(name, *count))
                list.push_back(catalog.LevelRecord(photo));
            // Assigning replaces an earlier list, so a tag named twice appears once in the reply.
            data[name] = std::move(list);
        }
        OrderedJson reply = OrderedJson::object();
        reply["code"] = 1;
        reply["message"] = "ok";
        reply["data"] = std::move(data);
        return Encrypted(reply);
    }

    Reply Media(const httplib::Request& req) {
        constexpr std::string_view prefix = "/media/";
        // The path is checked before it is joined to the media folder, so the file name built
        // below stays inside that folder by its text.
        std::optional<std::filesystem::path> relative =
            req.path.starts_with(prefix) ? SafeMediaPath(std::string_view(req.path).substr(prefix.size())) : std::nullopt;
        if (!relative) return PlainText(404, "not found");
        const std::filesystem::path file = options.dataDir / "media" / *relative;
        // Reads the whole file into memory; an unreadable file is answered like a missing one.
        std::optional<std::string> bytes = Files::TryReadAllText(file);
        if (!bytes) return PlainText(404, "not found");
        // The type cannot be empty here, since SafeMediaPath has already refused unknown
        // extensions.
        return {200, ContentTypeOf(file), std::move(*bytes), false};
    }

    // ---- answering, with the misbehaviour of the path -----------------------------------------

    void Answer(const httplib::Request& req, httplib::Response& res, Reply reply) {
        const Misbehaviour misbehaviour = MisbehaviourFor(req.path);
        // The delay comes before the fault and applies to ordinary replies too. It waits on the
        // stop signal and not in a plain sleep, so that Stop does not have to sit it out.
        if (misbehaviour.delayMs > 0 && WaitOrStop(misbehaviour.delayMs)) {
            res.status = 503;
            res.set_content("stopping", "text/plain");
            return;
        }
        switch (misbehaviour.fault) {
        case Fault::Status500:
            res.status = 500;
            res.set_content("internal server error", "text/plain");
            return;
        case Fault::Garbage:
            res.status = 200;
            // The size is taken from the plain body, before any encryption, and the normal content
            // type is kept.
            res.set_content(GarbageFor(reply.body.size()), reply.contentType);
            return;
        default:
            break;
        }
        std::string body = std::move(reply.body);
        // OtherKey yields 32 characters, the length the cipher needs, so this produces well-formed
        // cipher text that the client's key does not open.
        if (reply.encrypted) body = AESUtil::Encrypt(body, misbehaviour.fault == Fault::WrongKey ? OtherKey(key) : key);
        res.status = reply.status;
        if (misbehaviour.fault != Fault::Hang) {
            res.set_content(body, reply.contentType);
            return;
        }
        // The provider runs after this method has returned and may be copied, so the body and the
        // position are held by shared pointers. A plain counter would be separate in each copy.
        auto shared = std::make_shared<const std::string>(std::move(body));
        auto sent = std::make_shared<std::size_t>(0);
        const int dribbleMs = misbehaviour.dribbleMs;
        // Ends the hang even if the client never closes the connection.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(kHangLimitSeconds);
        auto provider = [this, shared, sent, dribbleMs, giveUp](std::size_t, httplib::DataSink& sink) {
            // Sets the pace of the loop, one round per `dribbleMs` or per 100 ms when nothing is
            // sent, and ends it when the server stops. Returning false drops the connection.
            if (WaitOrStop(dribbleMs > 0 ? dribbleMs : 100)) return false;
            if (std::chrono::steady_clock::now() > giveUp) return false;
            if (!sink.is_writable()) return false;
            // One byte goes out a round: with dribbleMs 50 that is about 20 bytes a second. After
            // the last byte the connection stays open in silence.
            if (dribbleMs > 0 && *sent < shared->size()) {
                if (!sink.write(shared->data() + *sent, 1)) return false;
                ++*sent;
            }
            return true;  // never done
        };
        // Chunked encoding announces no length, so the client cannot tell that the body is
        // complete and keeps waiting.
        res.set_chunked_content_provider(reply.contentType, provider);
    }

    // The route runs before Answer looks at the fault, so bodies are remembered and pool cursors
    // move even when the reply is then replaced by an error.
    void Route(const std::string& pattern, bool post, Reply (Impl::*route)(const httplib::Request&)) {
        auto handler = [this, route](const httplib::Request& req, httplib::Response& res) {
            Answer(req, res, (this->*route)(req));
        };
        if (post) server.Post(pattern, handler);
        else server.Get(pattern, handler);
    }

    // Fills the keys, the characters and the list of media to make. It must run before
    // MediaLibrary::Ensure, which works from that list. Optional sections that are missing or of
    // the wrong type are passed over; an unreadable file or invalid JSON fails the start.
    bool LoadConfiguration() {
        std::filesystem::path file = options.configFile;
        if (file.empty()) file = AppSettings::ResourcesDir() / "Config" / "gameConfig.json";
        std::optional<std::string> text = Files::TryReadAllText(file);
        if (!text) {
            Log::Error("content server: cannot read the configuration " + file.string());
            return false;
        }
        Json json = Json::parse(*text, nullptr, false);
        if (!json.is_object()) {
            Log::Error("content server: the configuration is not a JSON object: " + file.string());
            return false;
        }
        if (auto keys = json.find("tag2KeyDic"); keys != json.end() && keys->is_object()) {
            for (auto& [tag, value] : keys->items())
                if (value.is_string()) tagKeys[tag] = value.get<std::string>();
        }
        if (auto content = json.find("content_config"); content != json.end() && content->is_object()) {
            if (auto list = content->find("character"); list != content->end() && list->is_array()) {
                for (const Json& character : *list) {
                    if (!character.is_object()) continue;
                    // Entries without a tag or key are kept with empty texts, so the list matches
                    // the objects of the configuration one to one.
                    characters.emplace_back(StringField(character, "rl").value_or(""),
                                            StringField(character, "ke").value_or(""));
                }
            }
        }
        // Extra sounds it names on this server are the game's built-in sounds of the same name.
        if (auto sounds = json.find("SUrls"); sounds != json.end() && sounds->is_array()) {
            const std::string prefix = std::string(kDefaultBase) + "/media/";
            for (const Json& url : *sounds) {
                // Addresses on other hosts are left alone, as this server cannot supply them.
                if (!url.is_string() || !url.get<std::string>().starts_with(prefix)) continue;
                std::optional<std::filesystem::path> file = SafeMediaPath(url.get<std::string>().substr(prefix.size()));
                if (!file || Lower(file->extension().string()) != ".mp3") continue;
                // The file name alone decides the source: "sound/pop.mp3" is made from
                // Music/Sound/pop.wav, whatever folder the address names.
                std::filesystem::path source = AppSettings::ResourcesDir() / "Music" / "Sound" / file->filename();
                source.replace_extension(".wav");
                std::error_code ec;
                // The error_code form reports a failed lookup as false and does not throw. A sound
                // without a source is left out silently.
                if (std::filesystem::is_regular_file(source, ec)) options.media.sounds.emplace_back(file->string(), source);
            }
        }
        // Reward pictures it names on this server are drawn from the game's built-in sprites.
        if (auto pictures = json.find("tpDic"); pictures != json.end() && pictures->is_object()) {
            const std::string prefix = std::string(kDefaultBase) + "/media/";
            for (auto& [name, url] : pictures->items()) {
                if (!url.is_string() || !url.get<std::string>().starts_with(prefix)) continue;
                std::optional<std::filesystem::path> file = SafeMediaPath(url.get<std::string>().substr(prefix.size()));
                if (!file || Lower(file->extension().string()) != ".png") continue;
                // The init-capture gives the lambda an ordinary reference, since `name` is a
                // structured binding and not all compilers let a lambda capture one directly.
                auto sprite = std::find_if(std::begin(kRewardSprites), std::end(kRewardSprites),
                                           [&name = name](const auto& entry) { return entry.first == name; });
                // A missing picture is worth a warning but does not keep the server from starting.
                if (sprite == std::end(kRewardSprites)) {
                    Log::Warn("content server: no built-in sprite for the reward picture " + name + ", " +
                              file->string() + " is not made");
                    continue;
                }
                const std::filesystem::path source =
                    AppSettings::ResourcesDir() / "Sprites" / (std::string(sprite->second) + ".svg");
                std::error_code ec;
                if (!std::filesystem::is_regular_file(source, ec)) {
                    Log::Warn("content server: the sprite " + source.string() + " is missing, " + file->string() +
                              " is not made");
                    continue;
                }
                options.media.icons.emplace_back(file->string(), source);
            }
        }
        // Tile faces it names on this server are gems it draws itself, one per kind.
        if (auto faces = json.find("itemIconUrl"); faces != json.end() && faces->is_array()) {
            const std::string prefix = std::string(kDefaultBase) + "/media/";
            // The kind is the position in the list, and skipped entries still use up their number:
            // if entry 1 lies on another host, entry 2 is still drawn as kind 2.
            for (std::size_t kind = 0; kind < faces->size(); ++kind) {
                const Json& url = (*faces)[kind];
                if (!url.is_string() || !url.get<std::string>().starts_with(prefix)) continue;
                std::optional<std::filesystem::path> file = SafeMediaPath(url.get<std::string>().substr(prefix.size()));
                if (!file || Lower(file->extension().string()) != ".png") continue;
                options.media.tileFaces.emplace_back(file->string(), static_cast<int>(kind));
            }
        }
        // Moved last, after the parsed copy has served its purpose. The text itself is kept, so
        // clients get the file's own layout and order.
        configText = std::move(*text);
        return true;
    }
};

// Settles the options and nothing more; files and sockets are first touched by Start.
ContentServer::ContentServer(Options options) : impl_(std::make_unique<Impl>()) {
    if (options.dataDir.empty()) options.dataDir = DefaultDataDir();
    std::error_code ec;
    // The file helpers would take a relative path as one under the game's data folder.
    if (std::filesystem::path absolute = std::filesystem::absolute(options.dataDir, ec); !ec) options.dataDir = absolute;
    impl_->options = std::move(options);
}

// Needed even when the caller forgets to stop: destroying a thread that is still joinable ends the
// program.
ContentServer::~ContentServer() { Stop(); }

// XDG_DATA_HOME counts only when it is absolute, as the XDG rules demand. Without it and without
// HOME the folder lies below the current directory.
std::filesystem::path ContentServer::DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        return std::filesystem::path(xdg) / "quenby-content-server";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "quenby-content-server";
}

// MD5 in hex is always 32 characters, so the result passes as a key, and a test can work out the
// same one.
std::string ContentServer::OtherKey(std::string_view key) { return Lower(EncryptUtil::Md532(key)); }

bool ContentServer::Start() {
    Impl& s = *impl_;
    if (s.started) {
        Log::Error("content server: an instance starts only once");
        return false;
    }
    // Set before the checks, so an attempt that fails below also uses up the instance.
    s.started = true;
    // A key given in the options wins over the app setting, which lets tests run with their own.
    s.key = s.options.requestKey.empty() ? AppSettings::Get("request_key") : s.options.requestKey;
    s.tagDefaultKey = s.options.tagDefaultKey.empty() ? AppSettings::Get("photo_tag_default_key") : s.options.tagDefaultKey;
    try {
        // A trial run whose result is thrown away: a key of the wrong length makes it throw now
        // and not at the first request.
        AESUtil::Encrypt("", s.key);
    } catch (const std::exception&) {
        Log::Error("content server: the request key must be 32 bytes (app setting request_key)");
        return false;
    }
    if (!s.LoadConfiguration()) return false;
    if (MediaLibrary::Ensure(MediaDir(), s.options.media) < 0) return false;

    // Only SO_REUSEADDR: a second server must not share the port with a running one.
    s.server.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // A hanging or delayed reply occupies a worker for its whole duration, so a few more are
    // needed to keep answering other requests.
    const int threads = std::max(4, s.options.threads);
    // httplib takes ownership of the queue it is handed.
    s.server.new_task_queue = [threads] { return std::make_unique<httplib::ThreadPool>(threads).release(); };
    // An idle kept-alive connection holds up Stop() for as long as this.
    s.server.set_keep_alive_timeout(1);
    // Small replies go out at once instead of waiting for the client's delayed acknowledgement.
    s.server.set_tcp_nodelay(true);
    // Bodies may have up to 1 MiB; httplib turns larger ones down before a route sees them.
    s.server.set_payload_max_length(1 << 20);
    s.server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        std::lock_guard lock(impl_->stateMutex);
        // Runs before routing, so unknown paths and requests that later fail are counted too.
        // Unhandled lets the normal routing go on.
        ++impl_->counts[req.path];
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Catches what a route or the encryption throws, so a single bad request does not end the
    // server.
    s.server.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
        Log::Warn("content server: a request to " + req.path + " failed inside the server");
        res.status = 500;
        res.set_content("internal server error", "text/plain");
    });
    if (s.options.logRequests) {
        s.server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            Log::Info("content server: " + req.method + " " + req.path + " " + std::to_string(res.status));
        });
    }
    // httplib matches a pattern against the whole path, so "/api" does not catch the longer paths
    // that begin with it.
    s.Route("/api", true, &Impl::Configuration);
    s.Route("/u/bind_device", true, &Impl::BindDevice);
    s.Route("/api/m/v3/ul", true, &Impl::TagPhotos);
    s.Route("/api/m/v3/ul/event/report", true, &Impl::EventReport);
    s.Route("/api/m/gf", true, &Impl::FreshUrls);
    s.Route("/api/m/v4/ul", true, &Impl::LevelSets);
    s.Route("/media/.+", false, &Impl::Media);

    int bound = 0;
    // Port 0 asks the system for a free port, which callers then learn from Port(); a failure
    // gives a value of 0 or less in both branches.
    if (s.options.port == 0) {
        bound = s.server.bind_to_any_port("127.0.0.1");
    } else if (s.server.bind_to_port("127.0.0.1", s.options.port)) {
        bound = s.options.port;
    }
    if (bound <= 0) {
        Log::Error("content server: cannot listen on 127.0.0.1:" + std::to_string(s.options.port) +
                   " (is another server running there?)");
        return false;
    }
    s.port = bound;
    // Has to wait for the bound port, because the catalog puts the base address into the URLs it
    // hands out. The lambda is called on the spot to collect the character tags.
    s.catalog = PhotoCatalog(s.BaseUrl(), s.options.media.pictures, s.options.media.videos, [&] {
        std::vector<std::string> tags;
        for (const auto& character : s.characters) tags.push_back(character.first);
        return tags;
    }());
    if (bound != 8640) {
        // The configuration names this server's default address: point it at the real one.
        const std::string base = s.BaseUrl();
        // The search goes on behind the inserted address, so replaced text is not looked at again.
        // This must be finished before the listener starts, as requests read configText without a
        // lock.
        for (std::size_t at = s.configText.find(kDefaultBase); at != std::string::npos;
             at = s.configText.find(kDefaultBase, at + base.size())) {
            s.configText.replace(at, kDefaultBase.size(), base);
        }
    }
    s.running = true;
    // The reference stays valid because it points into impl_, and Stop joins the thread before
    // that is destroyed.
    s.listener = std::thread([&s] {
        s.server.listen_after_bind();
        s.listenerDone = true;
    });
    // httplib's stop() does nothing until its accept loop runs: wait for it, so that an
    // immediate Stop() cannot be lost.
    while (!s.server.is_running() && !s.listenerDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Log::Info("content server: listening on " + s.BaseUrl() + ", data in " + DataDir().string());
    return true;
}

void ContentServer::Stop() {
    Impl& s = *impl_;
    // Makes a second call, or a call without a successful start, do nothing.
    if (!s.listener.joinable()) return;
    {
        // The flag changes under the mutex so that a waiter between its check and its sleep cannot
        // miss the wake-up.
        std::lock_guard lock(s.stopMutex);
        s.stopping = true;
    }
    // Delayed and hanging replies must be released before the join, which waits for the workers
    // that serve them.
    s.stopCv.notify_all();
    s.server.stop();
    s.listener.join();
    // Cleared after the join, so IsRunning stays true while requests are still finishing.
    s.running = false;
}

bool ContentServer::IsRunning() const { return impl_->running; }
int ContentServer::Port() const { return impl_->port; }
std::string ContentServer::BaseUrl() const { return impl_->BaseUrl(); }
std::string ContentServer::ApiUrl() const { return impl_->BaseUrl() + "/api"; }
std::filesystem::path ContentServer::DataDir() const { return impl_->options.dataDir; }
std::filesystem::path ContentServer::MediaDir() const { return impl_->options.dataDir / "media"; }

// Applies to paths that no entry of pathMisbehaviour matches, and replaces an earlier global
// setting.
void ContentServer::SetMisbehaviour(const Misbehaviour& misbehaviour) {
    std::lock_guard lock(impl_->stateMutex);
    impl_->globalMisbehaviour = misbehaviour;
}

// A path ending in '/' covers everything below it; see MisbehaviourFor for which entry wins.
void ContentServer::SetMisbehaviour(const std::string& path, const Misbehaviour& misbehaviour) {
    std::lock_guard lock(impl_->stateMutex);
    impl_->pathMisbehaviour[path] = misbehaviour;
}

// Requests already past MisbehaviourFor keep the copy they took, so a reply that hangs now goes on
// hanging.
void ContentServer::ClearMisbehaviour() {
    std::lock_guard lock(impl_->stateMutex);
    impl_->globalMisbehaviour.reset();
    impl_->pathMisbehaviour.clear();
}

// A path that was never requested gives 0 and is not added to the map.
int ContentServer::RequestCount(std::string_view path) const {
    std::lock_guard lock(impl_->stateMutex);
    auto it = impl_->counts.find(path);
    return it != impl_->counts.end() ? it->second : 0;
}

std::map<std::string, int> ContentServer::RequestCounts() const {
    std::lock_guard lock(impl_->stateMutex);
    // Copies entry by entry, since the inner map has another comparator and so another type.
    return {impl_->counts.begin(), impl_->counts.end()};
}

// Gives the decrypted text for the encrypted routes, or the raw body when decryption failed.
// Nothing is returned for a path whose route has not remembered a body.
std::optional<std::string> ContentServer::LastRequestBody(std::string_view path) const {
    std::lock_guard lock(impl_->stateMutex);
    auto it = impl_->lastBodies.find(path);
    if (it == impl_->lastBodies.end()) return std::nullopt;
    return it->second;
}

// Misbehaviour and pool cursors are left alone, so photo requests continue where they were.
void ContentServer::ResetCounters() {
    std::lock_guard lock(impl_->stateMutex);
    impl_->counts.clear();
    impl_->lastBodies.clear();
}

} // namespace qg
