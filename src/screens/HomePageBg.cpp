/*
 * Puts the player's chosen wallpaper behind the lobby, with a default picture to fall back on.
 * Start subscribes to the gallery messages and to the video player's errors, then calls
 * SetWallpaper, which later messages can call again. Results may arrive long after they were asked
 * for, so request_ goes up with each new display and a first-frame callback carrying an older
 * number is ignored. A video error travels through videoFailed_ to the next Update, which switches
 * to the default picture.
 */
#include "screens/HomePageBg.h"

#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/ToolUtil.h"
#include "content/GamePhotoManager.h"
#include "content/ShowPhotoUtil.h"
#include "content/V4PhotoLoader.h"
#include "platform/core/Log.h"
#include "platform/media/Resources.h"
#include "platform/media/VideoPlayer.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

#include <utility>

using qg::Ref;

void HomePageBg::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Component("transBg", transBg);
    v.Field("imgDefaultA", imgDefaultA);
    v.Field("imgDefaultB", imgDefaultB);
}

// One table serves both directions, so a message added here is also taken off in OnDestroy. The
// handles are built afresh in each call and must name the same object and method both times.
void HomePageBg::RegisterMessages(bool on) {
    auto& bus = GameConst::Messenger();
    const std::pair<std::uint32_t, GameMessenger::MessengerHandle> handlers[] = {
        {EventName::EVENT_GAME_GALLERY_INIT_SUSS, {this, &HomePageBg::OnInitSuss}},
        {EventName::EVENT_GAME_GALLERY_WALLPAPER_SUSS, {this, &HomePageBg::OnWallpaperSuss}},
        {EventName::EVENT_GAME_GALLERY_DELETE_SUSS, {this, &HomePageBg::OnDeleteSuss}},
    };
    for (const auto& [id, handle] : handlers) {
        if (on) bus.RegisterEvent(id, handle);
        else bus.UnRegisterEvent(id, handle);
    }
}

void HomePageBg::Start() {
    RegisterMessages(true);
    registered_ = true;
    // A video that fails to prepare is told by its player; the display itself reports nothing.
    if (qg::VideoPlayer* player = Player()) {
        // Kept so that OnDestroy takes the listener off this same player without searching transBg
        // again.
        watchedPlayer_ = player;
        Ref<HomePageBg> self(this);
        // Sets a flag, and only while the first frame is still awaited: an error after that leaves
        // the wallpaper as it is.
        errorListener_ = player->errorReceived.AddListener([self](qg::VideoPlayer*, std::string) {
            if (HomePageBg* bg = self.Get(); bg && bg->waitingVideo_) bg->videoFailed_ = true;
        });
    }
    SetWallpaper();
}

void HomePageBg::Update() {
    if (!videoFailed_) return;
    videoFailed_ = false;
    qg::Log::Warn("HomePageBg: the wallpaper video could not be shown; showing the default wallpaper");
    ShowDefaultWallpaper();
}

void HomePageBg::OnDestroy() {
    if (registered_) RegisterMessages(false);
    registered_ = false;
    if (qg::VideoPlayer* player = watchedPlayer_.Get()) player->errorReceived.RemoveListener(errorListener_);
    watchedPlayer_.Reset();
    ++request_;
}

qg::VideoPlayer* HomePageBg::Player() const {
    qg::Transform* container = transBg.Get();
    qg::Transform* video = container ? container->Find("video") : nullptr;
    return video ? video->gameObject()->GetComponent<qg::VideoPlayer>() : nullptr;
}

void HomePageBg::SetWallpaper() {
    // If request 4 is a video and the player picks another as request 5, the first frame of 4
    // finds 4 != 5 and leaves waitingVideo_ up for 5.
    const std::uint64_t request = ++request_;
    waitingVideo_ = false;
    videoFailed_ = false;
    GamePhotoManager* photos = GamePhotoManager::Instance();
    const int id = photos ? photos->GetUserBg() : 0;
    if (id <= 0) {
        ShowDefaultWallpaper();
        return;
    }
    if (V4PhotoLoader::GetLocalFilePath(id)) {
        // Raised before the call, so that a first frame or an error reported from within it
        // already finds the flag up; raised afterwards, it could stay up for a video already
        // shown.
        waitingVideo_ = true;
        Ref<HomePageBg> self(this);
        auto shown = [self, request] {
            if (HomePageBg* bg = self.Get(); bg && bg->request_ == request) bg->waitingVideo_ = false;
        };
        ShowPhotoUtil::ShowLocalMedia(transBg.Get(), id, "v", true, shown, {}, true);
        return;
    }
    // The large picture is read and decoded off the frame; until it is in (and for good when it
    // is missing, unreadable or does not decode) the default picture stands in for it.
    ShowPhotoUtil::ShowLocalMedia(transBg.Get(), id, "l", true, {}, {}, true);
    qg::Texture picture = DefaultPicture();
    if (picture.Valid()) ShowPhotoUtil::ShowImage(transBg.Get(), picture, true);
}

qg::Texture HomePageBg::DefaultPicture() const {
    const std::string& name = GameDataManager::Instance().IsPlatformGame() ? imgDefaultB : imgDefaultA;
    qg::Texture picture = qg::Resources::LoadSprite(name);
    if (!picture.Valid()) qg::Log::Warn("HomePageBg: the default wallpaper \"" + name + "\" could not be loaded");
    return picture;
}

void HomePageBg::ShowDefaultWallpaper() {
    // The new number makes the first-frame callback of an abandoned video stale, and lowering
    // waitingVideo_ keeps a late error of that video from asking for the default picture again.
    ++request_;
    waitingVideo_ = false;
    // An id of 0 shows nothing but supersedes a picture or video still being loaded, which
    // would otherwise replace the default picture when it arrives.
    ShowPhotoUtil::ShowLocalMedia(transBg.Get(), 0, "l", true, {}, {}, true);
    qg::Texture picture = DefaultPicture();
    if (picture.Valid()) ShowPhotoUtil::ShowImage(transBg.Get(), picture, true);
}

void HomePageBg::OnInitSuss(std::uint32_t, const std::any&) { SetWallpaper(); }

void HomePageBg::OnWallpaperSuss(std::uint32_t, const std::any&) {
    SetWallpaper();
    GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, ToolUtil::GetConfigLanStr("Wallpaper set successfully"));
}

void HomePageBg::OnDeleteSuss(std::uint32_t, const std::any&) {
    GamePhotoManager* photos = GamePhotoManager::Instance();
    // An id above 0 means a wallpaper is still chosen after the deletion, so the display goes on
    // undisturbed instead of being loaded again.
    if (!photos || photos->GetUserBg() <= 0) ShowDefaultWallpaper();
}
