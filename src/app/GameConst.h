#pragma once
#include "platform/core/GameContext.h"
#include "app/GameMessenger.h"
#include "platform/core/Routine.h"
#include "platform/render/Texture.h"
#include "platform/scene/Ref.h"
#include "platform/storage/Json.h"
#include "platform/storage/OrderedMap.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class PopupManager;
class GuidePopupManager;
class PageManager;
struct GameConfig;
namespace qg {
class Image;
}

// What the app frame asks of the subsystems above it.
struct GameConstLinks : qg::LinkSet {
    // Plays an effect of "Music/Sound" by name (the sound manager).
    qg::Link<void(const std::string& name)> PlaySound{*this, "GameConst.PlaySound"};
    // Sends one analytics event with its properties (a JSON object), in their order.
    qg::Link<void(const std::string& eventName, const qg::Json& properties)> SendBI{*this, "GameConst.SendBI"};
    // Sends one attribution event with its text properties.
    qg::Link<void(const std::string& eventId, const qg::OrderedMap<std::string, std::string>& values)> ReportAfEvent{
        *this, "GameConst.ReportAfEvent"};
};

// Process-wide state of the app frame: the message bus, the UI managers, the configuration in
// force, and a few download and report helpers. Static members only; main loop only.
class GameConst {
public:
    // The one message bus; exists from the first use of GameConst, never replaced or cleared.
    static GameMessenger& Messenger() {
        struct Slot {
            GameMessenger value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    // The UI managers of the start-up object; set once at start-up.
    static qg::Ref<PopupManager>& PopupMgr() {
        struct Slot {
            qg::Ref<PopupManager> value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    static qg::Ref<GuidePopupManager>& GuidePopupMgr() {
        struct Slot {
            qg::Ref<GuidePopupManager> value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    static qg::Ref<PageManager>& PageMgr() {
        struct Slot {
            qg::Ref<PageManager> value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    // The configuration in force: none until the first one is taken. Readers cope with none.
    static std::shared_ptr<GameConfig>& gameConfig() {
        struct Slot {
            std::shared_ptr<GameConfig> value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    // True once a configuration has been taken; never reset.
    static bool& isGetConfig() {
        struct Slot {
            bool value = false;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }

    // Services of later subsystems (GameConstLinks), wired at start-up.
    static GameConstLinks& Links() { return qg::LinksOf<GameConstLinks>::Get(); }

    // The UI template "Prefab/<name>" when there is one (its name, for qg::Templates), else nothing.
    static std::optional<std::string> GetResourceByName(std::string_view name);

    // Downloads a picture by GET and decodes it: on a connection or HTTP error calls back with
    // a null texture; with the picture when one was decoded; not at all when the download
    // gave no picture.
    static qg::Routine GetTexture2DByUrl(std::string url, std::function<void(qg::Texture)> onTextureLoaded);
    // Like GetTexture2DByUrl; a decoded picture is also shown in the image at its own size,
    // fading in over 0.2 s.
    static qg::Routine ImageByUrl(std::string url, qg::Ref<qg::Image> ImgIcon, std::function<void(qg::Texture)> onTextureLoaded);
    // Download and decode; the callback hears only of a picture that came out.
    static qg::Routine LoadSingleImageCoroutine(std::string url, std::function<void(qg::Texture)> callback);
    static qg::Routine LoadTextureBytesCoroutine(std::string url, std::function<void(qg::Texture)> callback);
    static qg::Routine LoadTextureCoroutine(std::string url, std::function<void(qg::Texture)> callback);
    // Waits one frame; uses neither argument.
    static qg::Routine LoadPicsContentTypeInfo(std::string url, std::function<void(qg::Texture)> callback);

    // Sends one attribution event (through Links().ReportAfEvent).
    static void ReportAfEvent(const std::string& eventId, const qg::OrderedMap<std::string, std::string>& dicAF);

    // Every member of a JSON object as text: nested objects converted the same way and written
    // as JSON text, arrays as JSON text, other values as their text; then "uid" is set to the
    // device's identifier.
    static qg::OrderedMap<std::string, std::string> ToDictionary(const qg::Json& node);
};
