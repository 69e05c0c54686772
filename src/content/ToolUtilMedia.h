#pragma once
#include "content/PhotoItem.h"
#include "platform/core/Task.h"
#include "platform/scene/Ref.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qg {
class GameObject;
class RawImage;
class RenderTexture;
class Transform;
class VideoPlayer;
} // namespace qg

// The photo and video display operations of ToolUtil, kept with the photo content because they
// reach its loaders (ToolUtil itself lives in the app frame, which cannot see them). Callers use
// them as they would use ToolUtil's: same names, same arguments.
//
// A display pair is a raw-image element for a picture (`bg`) and a video element (`video`, an
// object carrying a VideoPlayer and a RawImage), often with a loading object that stays up
// until the media is in. ShowPhotoCharacter (by photo id of a level photo set), ShowPhoto (by
// server handle) and ShowPhotoUI (by PhotoItem) each start a task and return at once. Nothing
// cancels them: a later call on the same elements runs beside an earlier one and whichever
// finishes last leaves its media there. An error inside a task (a loader's download error, an
// element destroyed meanwhile) ends it where it stands, with the loading object still up; it
// is logged as a warning and never reaches the caller, so the returned tasks never fail.
//
// A cached picture that does not decode is shown as a blank 2 x 2 picture and its cache file
// is removed, so that the next request downloads it again; a cached video that the player
// cannot prepare is removed the same way.
//
// Videos play into render textures of RenderTexturePool. DownloadPics saves into the device
// gallery album "Quenby". Main loop only.
class ToolUtilMedia {
public:
    ToolUtilMedia() = delete;

    using Bytes = std::vector<std::uint8_t>;

    static constexpr std::string_view GalleryAlbum = "Quenby";

    // Saves into the gallery album under the file name ContentFileName::Safe(id): with
    // fileType "mp4" the file at `existingMediaPath` (a cached video), else the picture `tex`
    // (its PNG or JPEG bytes, checked to decode first). `callback` (optional) then receives
    // true, or false when nothing was saved: no file, a picture that does not decode, a
    // refused write. Never called back inside this call. With another type and no picture
    // nothing is saved and the callback is never called.
    static void DownloadPics(const std::string& existingMediaPath, std::optional<Bytes> tex, const std::string& id,
                             const std::string& fileType, std::function<void(bool)> callback);

    // The two saves behind DownloadPics, into any album under a file name that is safe already
    // (the gallery fits the extension to the content). A file: a cached video or picture,
    // copied. A picture: PNG or JPEG bytes, checked to decode first (the decoded picture is
    // dropped before the gallery writes). `callback` (optional) receives the outcome on the
    // main loop, never inside the call.
    static void SaveFileToGallery(std::string album, const std::string& path, std::string fileName,
                                  std::function<void(bool)> callback);
    static void SavePictureToGallery(std::string album, Bytes picture, std::string fileName,
                                     std::function<void(bool)> callback);

    // Cover-fit: with the image's size (w, h) and its texture's (tw, th), s = w / tw when
    // w / tw > h / th, else h / th; the image becomes s * tw by s * th. Nothing without a
    // texture. `isFull` has no effect.
    static void SetRawImgRenderMode(qg::RawImage* image, bool isFull);
    // A new render texture of the screen's size (RGBA, depth 32). Not pooled.
    static std::shared_ptr<qg::RenderTexture> GetRenderTexture();

    // Plays (or, with `videoPause`, prepares and holds) the local video `path` in the video
    // element: the player's old target goes back to the pool, a pooled texture of the screen's
    // size becomes its target and the element's raw image, which is cover-fitted to it; then
    // `progressCallback` runs (at once). `isFull` has no effect.
    static void ShowVideoPic(qg::Transform* trans, const std::string& path, bool isFull, bool videoPause,
                             std::function<void()> progressCallback);
    // Plays the element's player, then runs the callback.
    static void ShowVideoPlay(qg::Transform* trans, std::function<void()> progressCallback);
    // Switches the element to another video (a new pooled texture), plays it, runs the callback.
    static void ChangeVideoPlay(qg::Transform* trans, const std::string& path, std::function<void()> progressCallback);
    // Gives the element's render texture back to the pool (nothing for a missing element or a
    // player without one). The player keeps it as its target, so the pool hands it out again
    // only once the element has gone: for displays being destroyed.
    static void VideoRelease(qg::Transform* trans);

    // Photo `id` of the level photo sets: its cached video (types "mp4", "v") only when the
    // file is on disk, otherwise its large ("l", `isFull`) or small ("s") picture, from the
    // cache or downloaded. An id below 1 shows nothing. `progressCallback` is not used.
    static qg::Task<void> ShowPhotoCharacter(qg::RawImage* bg, qg::Transform* video, qg::GameObject* loading, int id,
                                             std::string fileType, bool isFull, bool videoPause,
                                             std::function<void()> progressCallback = {});
    // The photo of a server handle: its cached video or picture, else what the photo API says
    // it is (a video for "mp4", a large picture otherwise). An empty handle shows nothing.
    static qg::Task<void> ShowPhoto(qg::RawImage* bg, qg::Transform* video, qg::GameObject* loading, std::string hid,
                                    bool isFull);
    // A photo of the per-tag pools: its video when the record has one, else its picture of kind
    // `toString` ("s" or "l"). A missing item shows nothing.
    static qg::Task<void> ShowPhotoUI(qg::RawImage* bg, qg::Transform* video, qg::GameObject* loading,
                                      std::optional<PhotoItem> photoItem, std::string toString, bool isFull);

private:
    static bool IsVideoType(std::string_view fileType);
    static void SetActive(qg::GameObject* object, bool active);
    static void SetActive(qg::Transform* transform, bool active);
    // Takes a pooled texture of the screen's size for the element and returns the old one.
    static void AttachRenderTexture(qg::VideoPlayer* player, qg::RawImage* rawImage);
    // Calls `discard` when the player fails to prepare `path` (listens until it prepares or fails).
    static void DiscardOnPrepareError(qg::VideoPlayer* player, std::string path, std::function<void()> discard);
    // The video tail shared by ShowPhoto and ShowPhotoUI: hides bg, plays `path`, hides loading.
    static void ShowVideoTail(qg::Ref<qg::RawImage> bg, qg::Ref<qg::Transform> video, qg::Ref<qg::GameObject> loading,
                              const std::string& path, bool videoPause, std::function<void()> discard);
    // The picture tail: decodes `bytes` into a fresh picture (blank 2 x 2 when they do not
    // decode) shown in bg, cover-fitted, then hides loading. True when the bytes decoded (or
    // no renderer could tell).
    static qg::Task<bool> ShowPicture(qg::Ref<qg::RawImage> bg, qg::Ref<qg::GameObject> loading, std::optional<Bytes> bytes);
    // Awaits a display task; an error it ends with is logged here.
    static qg::Task<void> Guarded(qg::Task<void> task, std::string operation);

    static qg::Task<void> ShowPhotoCharacterAsync(qg::Ref<qg::RawImage> bg, qg::Ref<qg::Transform> video,
                                                  qg::Ref<qg::GameObject> loading, int id, std::string fileType,
                                                  bool isFull, bool videoPause);
    static qg::Task<void> ShowPhotoAsync(qg::Ref<qg::RawImage> bg, qg::Ref<qg::Transform> video,
                                         qg::Ref<qg::GameObject> loading, std::string hid);
    static qg::Task<void> ShowPhotoUIAsync(qg::Ref<qg::RawImage> bg, qg::Ref<qg::Transform> video,
                                           qg::Ref<qg::GameObject> loading, PhotoItem photoItem, std::string toString);
    static qg::Task<void> SavePictureAsync(Bytes tex, std::string album, std::string name,
                                           std::function<void(bool)> callback);
};
