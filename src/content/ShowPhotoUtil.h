#pragma once
#include "platform/core/GameContext.h"
#include "platform/core/Math.h"
#include "platform/core/Task.h"
#include "platform/render/Texture.h"
#include "platform/scene/Ref.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qg {
class GameObject;
class Image;
class RawImage;
class RectTransform;
class RenderTexture;
class Transform;
class VideoPlayer;
} // namespace qg

// What the photo display asks of the level photo cache.
struct ShowPhotoUtilLinks : qg::LinkSet {
    // The bytes of the stored picture of a photo id and kind ("s", "l"), or none when it is
    // not stored.
    qg::Link<qg::Task<std::optional<std::vector<std::uint8_t>>>(int id, const std::string& kind)> LocalFileBytes{
        *this, "ShowPhotoUtil.LocalFileBytes"};
    // The local path of the stored video of a photo id, or none.
    qg::Link<std::optional<std::string>(int id)> LocalFilePath{*this, "ShowPhotoUtil.LocalFilePath"};
    // Told when a stored file of the latest request turns out unusable: a picture ("s", "l")
    // that does not decode, a video ("v") that does not prepare; the cache can then drop it so
    // that it is fetched again.
    qg::Link<void(int id, const std::string& kind)> DiscardLocalFile{*this, "ShowPhotoUtil.DiscardLocalFile"};
};

// Shows a stored photo or video inside a UI container, scaled to cover it, and plays, pauses
// or replays the container's video. It never downloads: what is not stored is not shown.
//
// A container has two direct children: "img" (an Image, for pictures) and "video" (a
// VideoPlayer and a RawImage showing the player's render texture). The utility places them,
// centred, at the size that covers the container (or, full screen, the root canvas above it),
// keeping the media's proportions; what overflows is cut by whatever masks the container.
//
// Every request for a container is numbered, and a newer one supersedes the older ones: after
// each wait (file read, decoding, the player becoming active, preparing) a superseded request
// stops without touching the display, calling a callback or logging. Pictures the utility
// decodes and render textures it takes from the pool are its own and are freed or returned
// when replaced; pictures handed in by callers are never freed.
//
// The stored files are found through the links below, which the level photo cache serves.
// Failures are not reported to callers (they go to the game's silent error log), except that
// PlayCurrentVideo can say that it could not play. An error that escapes a request is logged.
// Main loop only.
class ShowPhotoUtil {
public:
    ShowPhotoUtil() = delete;

    // The level photo cache's stored files (ShowPhotoUtilLinks), wired at start-up.
    static ShowPhotoUtilLinks& Links() { return qg::LinksOf<ShowPhotoUtilLinks>::Get(); }

    // Starts showing the stored file of photo `id` in the container and returns at once:
    // kinds "s" and "l" (any case, blanks around them ignored) show the small or large picture
    // in "img", "v" and "mp4" the video in "video", from its first frame, paused there with
    // `videoPause` or else playing (`onVideoComplete` when it ends). `onVideoStart` runs once
    // the video shows, also paused. An id of 0 or less or another kind shows nothing (and
    // still supersedes older requests).
    static void ShowLocalMedia(qg::Transform* transBg, int id, const std::string& fileType, bool isFull,
                               std::function<void()> onVideoStart, std::function<void()> onVideoComplete,
                               bool videoPause);
    // Plays the video an earlier request left in the container (from its first frame with
    // `restart`), superseding older requests; `onVideoComplete` runs when it ends. When it
    // cannot play (no container or children, no video, no render texture, the video does not
    // prepare) `onVideoFailed` runs instead, unless a newer request has taken over by then;
    // so a caller waiting for the end is always told something.
    static void PlayCurrentVideo(qg::Transform* transBg, std::function<void()> onVideoStart,
                                 std::function<void()> onVideoComplete, bool restart,
                                 std::function<void()> onVideoFailed = {});
    // Shows `tex` in "img" at once (the video is stopped, its texture returned, its child
    // hidden). Takes no request number: a request still under way may show its media later.
    static void ShowImage(qg::Transform* transBg, const qg::Texture& tex, bool isFull);

    // ---- Saving into the device gallery ----
    // The album of these saves.
    static constexpr std::string_view GalleryAlbumName = "Nightfern";
    using SaveCallback = std::function<void(bool)>;

    // Saves photo `id`'s stored file into the gallery and returns at once: its video for the
    // kinds "mp4" and "v", else its stored picture of kind `photoType` ("s" when empty).
    // `callback` (optional) receives whether it was saved: false for an id below 1, nothing
    // stored, a picture that does not decode, or a refused write.
    static void SavePicsToPhone(int id, const std::string& fileType, const std::string& photoType, SaveCallback callback);
    // Saves under GetGalleryFileName (id, fileType): for a video kind the file at
    // `existingMediaPath`; otherwise the picture `tex` (PNG or JPEG bytes) or, without one, the
    // picture file at the path. `callback` gets false when there is nothing to save.
    static void DownloadPics(const std::string& existingMediaPath, std::optional<std::vector<std::uint8_t>> tex,
                             const std::string& id, const std::string& fileType, SaveCallback callback);
    // The gallery file name of a save: a blank id becomes the local time "yyyyMMddHHmmss";
    // characters other than letters, digits, '.', '_' and '-' become '_'; without an extension
    // ".mp4" (video kinds) or ".png" is added. The name before the extension passes
    // ContentFileName::Safe, so that no outside name leaves the album or names a hidden file.
    static std::string GetGalleryFileName(const std::string& id, const std::string& fileType);

private:
    static void OnGallerySaveFinished(bool success, const std::string& path, const SaveCallback& callback);
    static qg::Task<void> SavePicsToPhoneAsync(int id, std::string fileType, std::string photoType,
                                               SaveCallback callback);

    struct ViewRefs {
        qg::Ref<qg::Image> img;
        qg::Ref<qg::GameObject> video;
    };
    struct VideoRefs : ViewRefs {
        qg::Ref<qg::VideoPlayer> player;
        qg::Ref<qg::RawImage> rawImage;
    };
    using LifeKey = std::weak_ptr<const qg::Life>;
    template <class V>
    using ByLife = std::map<LifeKey, V, std::owner_less<LifeKey>>;

    static std::string NormalizeFileType(const std::string& fileType);
    static bool IsVideoType(const std::string& fileType);
    static int BeginShow(qg::Transform* transBg);
    static bool IsShowCurrent(const qg::Ref<qg::Transform>& transBg, int version);
    static bool TryGetViewRefs(qg::Transform* transBg, ViewRefs& refs);
    static bool TryGetVideoRefs(qg::Transform* transBg, VideoRefs& refs);
    static bool HasUsablePlaceholderImage(qg::Image* img);
    static qg::Vec2 GetContainerSize(qg::RectTransform* container, bool isFull);
    static qg::Vec2 GetFullScreenUiSize(qg::RectTransform* container);
    static void ApplyCoverSize(qg::RectTransform* target, float contentWidth, float contentHeight, float containerWidth,
                               float containerHeight);
    static void ResizeImage(qg::Image* img, bool isFull);
    static void ResizeRawImage(qg::RawImage* rawImage, const qg::RenderTexture* texture, bool isFull);
    static void ClearRenderTexture(qg::RenderTexture& texture);
    static void ReleaseVideoTexture(qg::GameObject* video);
    static void ReleaseVideoTexture(qg::VideoPlayer* player, qg::RawImage* rawImage);
    static void ReleaseDynamicImageSprite(qg::Image* img);
    static void SetVideoCompleteHandler(qg::VideoPlayer* player, qg::Ref<qg::Transform> transBg, int version,
                                        std::function<void()> onVideoComplete);
    static void ClearVideoCompleteHandler(qg::VideoPlayer* player);

    // The waits behind the operations; parameters by value, since they outlive the call.
    static qg::Task<void> ShowImageAsync(qg::Ref<qg::Transform> transBg, int id, std::string fileType, bool isFull,
                                         int version);
    static qg::Task<void> ShowVideoAsync(qg::Ref<qg::Transform> transBg, int id, bool isFull,
                                         std::function<void()> onVideoStart, std::function<void()> onVideoComplete,
                                         int version, bool videoPause);
    // True once the video plays; false when it could not.
    static qg::Task<bool> PlayCurrentVideoAsync(qg::Ref<qg::Transform> transBg, std::function<void()> onVideoStart,
                                                std::function<void()> onVideoComplete, bool restart, int version);
    // Both end early once `stillWanted` turns false, and when the player goes.
    static qg::Task<void> WaitUntilVideoActiveAsync(qg::Ref<qg::VideoPlayer> player, std::function<bool()> stillWanted);
    // Fails with the player's error text (or because the player went while preparing).
    static qg::Task<void> PrepareVideoAsync(qg::Ref<qg::VideoPlayer> player, std::function<bool()> stillWanted);

    static ByLife<int>& _showVersions() {                      // by container
        struct Slot {
            ByLife<int> value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    static ByLife<std::uint64_t>& _videoCompleteHandlers() {   // by player: listener id
        struct Slot {
            ByLife<std::uint64_t> value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    static ByLife<qg::Texture>& _dynamicPictures() {           // by img: the picture decoded into it
        struct Slot {
            ByLife<qg::Texture> value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
};
