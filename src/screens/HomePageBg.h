#pragma once
#include "platform/core/Event.h"
#include "platform/render/Texture.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

#include <any>
#include <cstdint>
#include <string>

namespace qg {
class FieldVisitor;
class Transform;
class VideoPlayer;
} // namespace qg

// The lobby wallpaper: shows the photo the player chose as wallpaper (its large picture, or the
// still first frame of its stored video) in `transBg`, or the variant's default picture when
// none is chosen, and shows it again, with a toast, whenever the wallpaper is set.
//
// A wallpaper that cannot be shown never leaves the lobby blank: when the chosen photo has no
// stored video and no readable large picture, or its picture does not decode, or its video does
// not prepare, the default picture is shown instead. Main loop only.
class HomePageBg : public qg::Behaviour {
public:
    const char* TypeName() const override { return "HomePageBg"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // ---- Template fields ----
    // The container, with the children "img" (Image) and "video" (VideoPlayer + RawImage).
    qg::Ref<qg::Transform> transBg;
    // Sprite names of the default pictures; B in the GameId 100 variant.
    std::string imgDefaultA, imgDefaultB;

    // Shows the current wallpaper (or the default picture).
    void SetWallpaper();

    // ---- Messages (their data is not read) ----
    void OnInitSuss(std::uint32_t type, const std::any& data);       // EVENT_GAME_GALLERY_INIT_SUSS
    void OnWallpaperSuss(std::uint32_t type, const std::any& data);  // EVENT_GAME_GALLERY_WALLPAPER_SUSS
    void OnDeleteSuss(std::uint32_t type, const std::any& data);     // EVENT_GAME_GALLERY_DELETE_SUSS

private:
    void RegisterMessages(bool on);
    // The variant's default picture, full size; supersedes any display still under way.
    void ShowDefaultWallpaper();
    // The variant's default picture (cached by the resources); null, with a warning, when its
    // sprite cannot be loaded.
    qg::Texture DefaultPicture() const;
    qg::VideoPlayer* Player() const;

    bool registered_ = false;
    // Counts the wallpaper requests; a late callback of an older one does nothing.
    std::uint64_t request_ = 0;
    // The latest request is a video that has not shown its first frame yet.
    bool waitingVideo_ = false;
    // Its player reported an error: the default picture follows in the next Update.
    bool videoFailed_ = false;
    qg::Ref<qg::VideoPlayer> watchedPlayer_;
    qg::Event<qg::VideoPlayer*, std::string>::Id errorListener_ = 0;
};
