/*
 * Puts a photo, as picture or video, on a pair of display elements, and saves media to the device
 * gallery. Each public ShowPhoto call hands its async body to Guarded; the body decides between
 * video and picture, gets the media from its own loader, and ends in ShowVideoTail or ShowPicture.
 * Both tails lead back to that loader's cache: a file that turns out unplayable or undecodable is
 * dropped through a callback or a false result. The class keeps no state of its own; what lasts
 * between calls lives in the elements, the player, the texture pool and the caches. Elements may
 * disappear during an await, so the bodies hold them as Refs and test them again afterwards.
 */
#include "content/ToolUtilMedia.h"

#include "app/ToolUtil.h"
#include "content/ContentFileName.h"
#include "content/ImageLoader.h"
#include "content/PhotoLoader.h"
#include "content/RenderTexturePool.h"
#include "content/TextureRequestManager.h"
#include "content/V4PhotoLoader.h"
#include "content/V4PhotoManager.h"
#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/device/Gallery.h"
#include "platform/host/Input.h"
#include "platform/media/PictureDecoder.h"
#include "platform/media/RenderTexture.h"
#include "platform/media/VideoPlayer.h"
#include "platform/render/Renderer.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/RawImage.h"

#include <exception>
#include <utility>

using qg::GameObject;
using qg::RawImage;
using qg::Ref;
using qg::RenderTexture;
using qg::Task;
using qg::Texture;
using qg::Transform;
using qg::VideoPlayer;

namespace {

// A picture of 2 x 2 transparent pixels: what a display shows for bytes that do not decode.
Texture BlankPicture() {
    qg::PictureDecoder::Picture blank;
    blank.width = 2;
    blank.height = 2;
    // Four bytes per pixel, 16 in all; the zero alpha makes the pixels transparent.
    blank.rgba.assign(2 * 2 * 4, 0);
    return qg::PictureDecoder::Upload(blank);
}

// Lets callers pass an empty callback: calling an empty std::function would throw.
void Report(const std::function<void(bool)>& callback, bool ok) {
    if (callback) callback(ok);
}

// Calls back later on the main loop, as the gallery does; without a loop nobody is told.
void ReportLater(std::function<void(bool)> callback, bool ok) {
    if (!callback) return;
    if (!qg::Loop::Post([callback = std::move(callback), ok] { callback(ok); }))
        qg::Log::Error("ToolUtilMedia: no main loop to report a gallery save on");
}

} // namespace

// --- gallery

void ToolUtilMedia::DownloadPics(const std::string& existingMediaPath, std::optional<Bytes> tex, const std::string& id,
                                 const std::string& fileType, std::function<void(bool)> callback) {
    // Made before the branches so that a video and a picture with the same id get the same base
    // name.
    std::string name = ContentFileName::Safe(id);
    // Only "mp4" selects the file branch here. "v", which IsVideoType also accepts, falls through
    // to the picture branch.
    if (fileType == "mp4") {
        if (existingMediaPath.empty()) {
            qg::Log::Warn("ToolUtilMedia: no video file to save for " + name);
            // Posted to the loop instead of called directly, which keeps the promise that the
            // callback never runs inside this call.
            ReportLater(std::move(callback), false);
            return;
        }
        SaveFileToGallery(std::string(GalleryAlbum), existingMediaPath, std::move(name), std::move(callback));
        return;
    }
    if (!tex) return;  // no picture: nothing saved, nobody told
    SavePictureToGallery(std::string(GalleryAlbum), std::move(*tex), std::move(name), std::move(callback));
}

void ToolUtilMedia::SaveFileToGallery(std::string album, const std::string& path, std::string fileName,
                                      std::function<void(bool)> callback) {
    // The callback is wrapped rather than passed on, so the gallery gets a callable function even
    // when the caller gave none.
    qg::Gallery::SaveFile(path, std::move(album), std::move(fileName),
                          [callback = std::move(callback)](bool ok) { Report(callback, ok); });
}

void ToolUtilMedia::SavePictureToGallery(std::string album, Bytes picture, std::string fileName,
                                         std::function<void(bool)> callback) {
    Guarded(SavePictureAsync(std::move(picture), std::move(album), std::move(fileName), std::move(callback)),
            "DownloadPics");
}

Task<void> ToolUtilMedia::SavePictureAsync(Bytes tex, std::string album, std::string name,
                                           std::function<void(bool)> callback) {
    // A picture that does not decode is no picture: it is not saved, and the save has failed.
    // (Decoded on a worker; without a renderer to make the texture, its header has to do.)
    bool decodes = false;
    if (qg::Renderer::Current()) {
        // The bytes are copied into the decoder, not moved, because the gallery still needs the
        // original encoded picture below.
        auto decode = qg::PictureDecoder::DecodeAsync(tex);
        // Only the answer is kept: the decoded picture goes before the gallery is handed the bytes.
        decodes = (co_await decode).Valid();
    } else {
        // Reading the size from the header proves less than a full decode: damaged pixel data
        // after a good header still passes here.
        decodes = qg::PictureDecoder::ProbeSize(tex).has_value();
    }
    if (!decodes) {
        qg::Log::Warn("ToolUtilMedia: the picture " + name + " does not decode; nothing saved");
        Report(callback, false);
        co_return;
    }
    auto save = qg::Gallery::SavePictureAsync(std::move(tex), std::move(album), name);
    std::filesystem::path saved = co_await save;
    // An empty path is the gallery's answer for a save that did not happen.
    Report(callback, !saved.empty());
}

// --- videos

void ToolUtilMedia::SetRawImgRenderMode(RawImage* image, bool) {
    if (!image) return;
    const Texture& texture = image->texture();
    // Also rules out a zero texture side, by which the scale below divides.
    if (!texture.Valid() || texture.Width() <= 0 || texture.Height() <= 0) return;
    qg::Vec2 size = image->rectTransform()->size();
    float tw = static_cast<float>(texture.Width()), th = static_cast<float>(texture.Height());
    // Takes the larger ratio so that the picture leaves no gap on either axis. An image of 100 x
    // 200 with a texture of 50 x 50 gives ratios 2 and 4, so s = 4 and the image becomes 200 x
    // 200, overflowing in width.
    float s = size.x / tw > size.y / th ? size.x / tw : size.y / th;
    // The flag picks the axis: true sets the width, false the height.
    image->rectTransform()->SetSizeWithCurrentAnchors(true, s * tw);
    image->rectTransform()->SetSizeWithCurrentAnchors(false, s * th);
}

std::shared_ptr<RenderTexture> ToolUtilMedia::GetRenderTexture() {
    return std::make_shared<RenderTexture>(qg::Screen::width(), qg::Screen::height(), 32,
                                           qg::RenderTextureFormat::ARGB32);
}

// `player` must not be null; `rawImage` may be, and then only the player's target changes.
void ToolUtilMedia::AttachRenderTexture(VideoPlayer* player, RawImage* rawImage) {
    int width = qg::Screen::width(), height = qg::Screen::height();
    // This second reference keeps the old texture alive while the target is replaced, so that it
    // can be compared with the new one and released afterwards. Without the comparison, a texture
    // the pool returned again would be released while in use.
    std::shared_ptr<RenderTexture> old = player->targetTexture;
    if (width < 1 || height < 1) {
        qg::Log::Warn("ToolUtilMedia: no screen to size a video texture by");
        player->targetTexture.reset();
    } else {
        player->targetTexture =
            RenderTexturePool::Instance().Get(width, height, qg::RenderTextureFormat::Default, 0, 1);
        player->targetTexture->Create();
    }
    // Handed back once the player no longer holds it, so that the pool may use it again.
    if (old && old != player->targetTexture) RenderTexturePool::Instance().Release(std::move(old));
    if (!rawImage) return;
    // Without a target the raw image is cleared, so it does not go on showing the texture that was
    // just given back.
    if (!player->targetTexture) {
        rawImage->SetTexture({});
        return;
    }
    rawImage->SetTexture(player->targetTexture->texture());
    // Cover-fit to the texture's size.
    qg::Vec2 size = rawImage->rectTransform()->size();
    float tw = static_cast<float>(width), th = static_cast<float>(height);
    // On a 1080 x 1920 screen a raw image of 540 x 540 gives ratios 0.5 and about 0.28, so s = 0.5
    // and the image becomes 540 x 960.
    float s = size.x / tw > size.y / th ? size.x / tw : size.y / th;
    rawImage->rectTransform()->SetSizeWithCurrentAnchors(true, s * tw);
    rawImage->rectTransform()->SetSizeWithCurrentAnchors(false, s * th);
}

// Sets the source, the output modes and the target before preparing the player. Without a player
// it returns early and `progressCallback` does not run, unlike in ShowVideoPlay and
// ChangeVideoPlay, which run it regardless.
void ToolUtilMedia::ShowVideoPic(Transform* trans, const std::string& path, bool, bool videoPause,
                                 std::function<void()> progressCallback) {
    VideoPlayer* player = trans ? trans->gameObject()->GetComponent<VideoPlayer>() : nullptr;
    if (!player) {
        ToolUtil::LogError("ShowVideoPic: the video element has no player");
        return;
    }
    player->url = path;
    player->audioOutputMode = qg::VideoAudioOutputMode::Direct;
    player->renderMode = qg::VideoRenderMode::RenderTexture;
    AttachRenderTexture(player, trans->gameObject()->GetComponent<RawImage>());
    player->Prepare();
    if (videoPause) player->Pause();
    else player->Play();
    if (progressCallback) progressCallback();
}

void ToolUtilMedia::ShowVideoPlay(Transform* trans, std::function<void()> progressCallback) {
    VideoPlayer* player = trans ? trans->gameObject()->GetComponent<VideoPlayer>() : nullptr;
    if (player) player->Play();
    if (progressCallback) progressCallback();
}

// Replaces only the url and the target. The audio and render modes stay as they were, for instance
// as ShowVideoPic set them.
void ToolUtilMedia::ChangeVideoPlay(Transform* trans, const std::string& path, std::function<void()> progressCallback) {
    VideoPlayer* player = trans ? trans->gameObject()->GetComponent<VideoPlayer>() : nullptr;
    if (player) {
        player->url = path;
        AttachRenderTexture(player, trans->gameObject()->GetComponent<RawImage>());
        player->Play();
    }
    if (progressCallback) progressCallback();
}

void ToolUtilMedia::VideoRelease(Transform* trans) {
    if (!trans) return;
    VideoPlayer* player = trans->gameObject()->GetComponent<VideoPlayer>();
    if (player && player->targetTexture) RenderTexturePool::Instance().Release(player->targetTexture);
}

// Adds one listener for success and one for failure; whichever fires first removes both, so
// `discard` runs at most once. A video that has prepared is therefore kept even if the player
// reports an error later.
void ToolUtilMedia::DiscardOnPrepareError(VideoPlayer* player, std::string path, std::function<void()> discard) {
    if (!player || !discard) return;
    struct Listening {
        qg::Event<VideoPlayer*>::Id prepared = 0;
        qg::Event<VideoPlayer*, std::string>::Id errored = 0;
    };
    // Shared because each listener must remove the other, and the ids are known only after
    // AddListener returns. The lambdas copied earlier see the ids through this pointer.
    auto listening = std::make_shared<Listening>();
    auto stop = [listening](VideoPlayer* p) {
        p->prepareCompleted.RemoveListener(listening->prepared);
        p->errorReceived.RemoveListener(listening->errored);
    };
    listening->prepared = player->prepareCompleted.AddListener([stop](VideoPlayer* p) { stop(p); });
    listening->errored = player->errorReceived.AddListener([stop, path, discard](VideoPlayer* p, std::string error) {
        stop(p);
        // If the element was given a.mp4 and then b.mp4, an error arriving now may concern b.mp4,
        // so the listener for a.mp4 must not delete its file. It has already been removed by then
        // and does not wait for another error.
        if (p->url != path) return;  // the element has moved on to another video
        qg::Log::Warn("ToolUtilMedia: the cached video " + path + " does not play (" + error + "); it is removed");
        discard();
    });
}

// The loading object is hidden as soon as playback has been requested, not when the player reports
// itself prepared. With the video element gone, nothing is touched and loading stays up.
void ToolUtilMedia::ShowVideoTail(Ref<RawImage> bg, Ref<Transform> video, Ref<GameObject> loading,
                                  const std::string& path, bool videoPause, std::function<void()> discard) {
    if (!video) return;
    SetActive(video.Get(), true);
    // This callback is what hides the picture for ShowPhotoCharacter, whose body leaves `bg` alone
    // on the video path; the other two bodies have hidden it already.
    ShowVideoPic(video.Get(), path, false, videoPause, [bg] {
        if (bg) SetActive(bg->gameObject(), false);
    });
    DiscardOnPrepareError(video->gameObject()->GetComponent<VideoPlayer>(), path, std::move(discard));
    if (loading) SetActive(loading.Get(), false);
}

// --- pictures

Task<bool> ToolUtilMedia::ShowPicture(Ref<RawImage> bg, Ref<GameObject> loading, std::optional<Bytes> bytes) {
    Texture picture;
    // Absent and empty bytes count alike: nothing to decode, a blank picture and a false result.
    bool hadBytes = bytes && !bytes->empty();
    if (hadBytes) {
        auto decode = qg::PictureDecoder::DecodeAsync(std::move(*bytes));
        picture = co_await decode;
    }
    // Without a renderer a failed decode says nothing about the bytes, so they get the benefit of
    // the doubt; otherwise callers would delete good cache files.
    bool decoded = picture.Valid() || (hadBytes && !qg::Renderer::Current());
    // The answer is still returned when the element has gone, so the caller can drop a bad cache
    // file even though nothing is shown.
    if (!bg) co_return decoded;
    if (!picture.Valid()) {
        ToolUtil::LogError("ShowPicture: the picture could not be decoded");
        picture = BlankPicture();
    }
    bg->SetTexture(picture);
    SetRawImgRenderMode(bg.Get(), false);
    if (loading) SetActive(loading.Get(), false);
    co_return decoded;
}

// --- the display operations

Task<void> ToolUtilMedia::Guarded(Task<void> task, std::string operation) {
    // Ends normally whatever the inner task throws, so a caller may ignore the returned task. The
    // second handler catches exceptions not derived from std::exception.
    try {
        co_await task;
    } catch (const std::exception& e) {
        qg::Log::Warn("ToolUtilMedia: " + operation + " ended early: " + e.what());
    } catch (...) {
        qg::Log::Warn("ToolUtilMedia: " + operation + " ended early with an unknown error");
    }
}

Task<void> ToolUtilMedia::ShowPhotoCharacter(RawImage* bg, Transform* video, GameObject* loading, int id,
                                             std::string fileType, bool isFull, bool videoPause,
                                             std::function<void()>) {
    return Guarded(ShowPhotoCharacterAsync(bg, video, loading, id, std::move(fileType), isFull, videoPause),
                   "ShowPhotoCharacter");
}

Task<void> ToolUtilMedia::ShowPhotoCharacterAsync(Ref<RawImage> bg, Ref<Transform> video, Ref<GameObject> loading, int id,
                                                  std::string fileType, bool isFull, bool videoPause) {
    if (id < 1) co_return;
    std::optional<std::string> path = V4PhotoLoader::GetLocalFilePath(id);
    // Turns a video without a local file into a picture request: "v" with `isFull` becomes "l".
    // Past this line a video type implies a non-empty path, which the dereference of `path` below
    // relies on.
    if ((!path || path->empty()) && IsVideoType(fileType)) fileType = isFull ? "l" : "s";
    // Must follow the line above, so that the URL belongs to the kind actually fetched.
    std::optional<std::string> url = V4PhotoManager::Instance()->GetUrlByIdAndType(id, fileType);

    if (IsVideoType(fileType)) {
        // Both spellings, "mp4" and "v", are discarded as "v".
        ShowVideoTail(bg, video, loading, *path, videoPause, [id] { V4PhotoLoader::DiscardLocalFile(id, "v"); });
        co_return;
    }
    auto local = V4PhotoLoader::GetLocalFileBytes(id, fileType);
    std::optional<Bytes> bytes = co_await local;
    // Only an absent result leads to a download. Present but empty bytes go on to ShowPicture,
    // fail there, and have their cache entry discarded below.
    if (!bytes) {
        auto download = V4PhotoLoader::DownloadFileAsync(id, url.value_or(""), fileType);
        bytes = co_await download;
    }
    if (!bg) co_return;
    SetActive(bg->gameObject(), true);
    auto show = ShowPicture(bg, loading, std::move(bytes));
    bool decoded = co_await show;
    if (!decoded) V4PhotoLoader::DiscardLocalFile(id, fileType);
    // Hidden last, so a video already on display stays until the picture is in place.
    if (video) SetActive(video.Get(), false);
}

// The unnamed flag is ignored: pictures are requested as "l" in any case.
Task<void> ToolUtilMedia::ShowPhoto(RawImage* bg, Transform* video, GameObject* loading, std::string hid, bool) {
    return Guarded(ShowPhotoAsync(bg, video, loading, std::move(hid)), "ShowPhoto");
}

Task<void> ToolUtilMedia::ShowPhotoAsync(Ref<RawImage> bg, Ref<Transform> video, Ref<GameObject> loading,
                                         std::string hid) {
    if (hid.empty()) co_return;
    bool isVideo = false;
    // A cached file answers the question of kind without a request to the photo API.
    if (PhotoLoader::HasLocalFile(hid)) {
        isVideo = PhotoLoader::FileIsMp4(hid);
    } else {
        auto lookup = TextureRequestManager::LoadPhotoUrlByHid(hid);
        LoadPhotoInfo info = co_await lookup;
        // A refused lookup carries no photo type, so it takes the picture path.
        isVideo = info.photoType == "mp4";
    }
    if (isVideo) {
        // The elements are switched before the fetch, so the video element is already active while
        // its file downloads.
        if (bg) SetActive(bg->gameObject(), false);
        if (video) SetActive(video.Get(), true);
        auto fetch = PhotoLoader::GetOrDownloadFilePathAsync(hid, "v");
        std::optional<std::string> path = co_await fetch;
        if (!path || path->empty()) {
            ToolUtil::LogError("ShowPhoto: no video file for " + hid);
            co_return;
        }
        // `hid` is captured by value because the player may report its error long after this
        // coroutine has finished.
        ShowVideoTail(bg, video, loading, *path, false, [hid] { PhotoLoader::DeleteCachedFile(hid); });
        co_return;
    }
    if (bg) SetActive(bg->gameObject(), true);
    if (video) SetActive(video.Get(), false);
    auto fetch = PhotoLoader::GetOrDownloadFileAsync(hid, "l");
    std::optional<Bytes> bytes = co_await fetch;
    auto show = ShowPicture(bg, loading, std::move(bytes));
    bool decoded = co_await show;
    // Also reached when the fetch brought no bytes, since ShowPicture returns false for those too.
    if (!decoded) PhotoLoader::DeleteCachedFile(hid);
}

Task<void> ToolUtilMedia::ShowPhotoUI(RawImage* bg, Transform* video, GameObject* loading,
                                      std::optional<PhotoItem> photoItem, std::string toString, bool) {
    // A missing item yields a task that is already complete, so callers can await the result
    // either way.
    if (!photoItem) return Task<void>::FromResult();
    return Guarded(ShowPhotoUIAsync(bg, video, loading, std::move(*photoItem), std::move(toString)), "ShowPhotoUI");
}

Task<void> ToolUtilMedia::ShowPhotoUIAsync(Ref<RawImage> bg, Ref<Transform> video, Ref<GameObject> loading,
                                           PhotoItem photoItem, std::string toString) {
    // The record alone decides the kind; an item without a record takes the picture path.
    if (photoItem.imageInfoDetail && !photoItem.imageInfoDetail->imageInfo.v.empty()) {
        if (bg) SetActive(bg->gameObject(), false);
        if (video) SetActive(video.Get(), true);
        auto fetch = ImageLoader::LoadFilePathAsync(photoItem);
        std::string path = co_await fetch;
        std::string cacheName = photoItem.ToString("v");
        ShowVideoTail(bg, video, loading, path, false, [cacheName] { ImageLoader::DeleteCachedFile(cacheName, "mp4"); });
        co_return;
    }
    if (bg) SetActive(bg->gameObject(), true);
    if (video) SetActive(video.Get(), false);
    auto fetch = ImageLoader::LoadFileAsync(photoItem, toString);
    Bytes bytes = co_await fetch;
    auto show = ShowPicture(bg, loading, std::move(bytes));
    bool decoded = co_await show;
    // Uses the same `toString` as the load above, so the kind removed is the kind that failed to
    // decode.
    if (!decoded) ImageLoader::DeleteCachedFile(photoItem.ToString(toString), "png");
}

// --- helpers

bool ToolUtilMedia::IsVideoType(std::string_view fileType) { return fileType == "mp4" || fileType == "v"; }

// Both overloads accept null, so callers can pass on an element that may be missing.
void ToolUtilMedia::SetActive(GameObject* object, bool active) {
    if (object) object->SetActive(active);
}

void ToolUtilMedia::SetActive(Transform* transform, bool active) {
    if (transform) transform->gameObject()->SetActive(active);
}
