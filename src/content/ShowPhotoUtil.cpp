/*
 * Shows a photo or a video in a container that has an "img" and a "video" child, and saves media
 * to the device gallery. ShowLocalMedia and PlayCurrentVideo give each request a new number for
 * its container; their coroutines compare it after a wait and stop once a newer request has taken
 * over. Static maps keyed by life tokens hold those numbers, the pictures decoded here and the
 * end-of-video listeners. Render textures come from RenderTexturePool and go back through
 * ReleaseVideoTexture, which has to run before a player gets another target. Saving is a separate
 * path that ends in DownloadPics and reports through a callback.
 */
#include "content/ShowPhotoUtil.h"

#include "app/ToolUtil.h"
#include "content/ContentFileName.h"
#include "content/RenderTexturePool.h"
#include "content/ToolUtilMedia.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/media/PictureDecoder.h"
#include "platform/media/RenderTexture.h"
#include "platform/media/VideoPlayer.h"
#include "platform/render/Renderer.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutRebuilder.h"
#include "platform/storage/DateTimeText.h"
#include "platform/ui/RawImage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <utility>

using qg::Color;
using qg::GameObject;
using qg::Image;
using qg::RawImage;
using qg::RectTransform;
using qg::Ref;
using qg::RenderTexture;
using qg::Task;
using qg::Texture;
using qg::Transform;
using qg::Vec2;
using qg::VideoPlayer;

namespace {

// Larger render textures than this are no size a container can sensibly ask for.
constexpr double kMaxRenderTextureSide = 8192;

bool Positive(Vec2 size) { return size.x > 0 && size.y > 0; }

// An exception_ptr cannot be read directly, so it is thrown again here to let the catch clauses
// reach its message.
void LogEscaped(const std::exception_ptr& error, const char* operation) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qg::Log::Error(std::string("ShowPhotoUtil: ") + operation + " failed: " + e.what());
    } catch (...) {
        qg::Log::Error(std::string("ShowPhotoUtil: ") + operation + " failed with an unknown error");
    }
}

// Starts a request nobody waits for; an error that escapes it is logged here.
void StartLogged(Task<void> task, const char* operation) {
    // The callback keeps its own copy of the task, so the error can still be read when the task
    // ends after the caller has returned.
    task.OnCompleted([task, operation] {
        if (auto error = task.Error()) LogEscaped(error, operation);
    });
}

// Brings every layout up to date, so that sizes set by layout groups are known.
void ForceCanvasUpdates() {
    if (qg::LayoutRebuilder* rebuilder = qg::LayoutRebuilder::Find()) rebuilder->RebuildDirty();
}

// Zero without a renderer, which the callers treat as "size not known" rather than as an error.
Vec2 ScreenSize() {
    qg::Renderer* renderer = qg::Renderer::Current();
    if (!renderer) return {0, 0};
    return {static_cast<float>(renderer->OutputSize().width), static_cast<float>(renderer->OutputSize().height)};
}

// A prepare under way: its two listeners on the player, and how it ended.
struct PrepareWait {
    qg::Event<VideoPlayer*>::Id prepared = 0;
    qg::Event<VideoPlayer*, std::string>::Id errored = 0;
    bool done = false;
    bool failed = false;
    std::string error;

    // Removes both listeners whichever event came first, so that a later prepare of the same
    // player does not reach this wait. With the player gone there is nothing to remove, but done
    // is still set so that the waiting loop ends.
    void Finish(VideoPlayer* player) {
        if (player) {
            player->prepareCompleted.RemoveListener(prepared);
            player->errorReceived.RemoveListener(errored);
        }
        done = true;
    }
};

// Keys are weak life tokens that expire with their object. Nothing removes an entry when its
// object is destroyed, so each map is swept before it gets a new one; otherwise it would grow with
// every container, image or player that has gone.
template <class Map>
void ForgetGone(Map& map) {
    std::erase_if(map, [](const auto& entry) { return entry.first.expired(); });
}

} // namespace

// --- requests

std::string ShowPhotoUtil::NormalizeFileType(const std::string& fileType) {
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    auto first = std::find_if_not(fileType.begin(), fileType.end(), blank);
    // base() turns the reverse position into the one just past the last character to keep. For
    // all-blank text first is the end and last the beginning, which the next test turns into an
    // empty result; " MP4 " becomes "mp4".
    auto last = std::find_if_not(fileType.rbegin(), fileType.rend(), blank).base();
    if (first >= last) return {};
    std::string kind(first, last);
    std::transform(kind.begin(), kind.end(), kind.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return kind;
}

// An exact comparison: "MP4" is recognised only after NormalizeFileType, which ShowLocalMedia runs
// first.
bool ShowPhotoUtil::IsVideoType(const std::string& fileType) { return fileType == "mp4" || fileType == "v"; }

int ShowPhotoUtil::BeginShow(Transform* transBg) {
    if (!transBg) return 0;
    ForgetGone(_showVersions());
    // A new entry starts at 0 and is raised before it is returned, so real numbers begin at 1 and
    // 0 stays free to mean "no container". A second request gets 2, and from then on IsShowCurrent
    // answers false for 1.
    return ++_showVersions()[transBg->LifeToken()];
}

// False as well once the container is destroyed, so after a true answer transBg can be used until
// the next wait. Any co_await may let a newer request in or the container go, so the question has
// to be asked again after it.
bool ShowPhotoUtil::IsShowCurrent(const Ref<Transform>& transBg, int version) {
    Transform* container = transBg.Get();
    if (!container) return false;
    auto it = _showVersions().find(container->LifeToken());
    return it != _showVersions().end() && it->second == version;
}

void ShowPhotoUtil::ShowLocalMedia(Transform* transBg, int id, const std::string& fileType, bool isFull,
                                   std::function<void()> onVideoStart, std::function<void()> onVideoComplete,
                                   bool videoPause) {
    std::string kind = NormalizeFileType(fileType);
    int version = BeginShow(transBg);  // before any check: even a refused request supersedes
    if (id <= 0) {
        ToolUtil::LogError("ShowLocalMedia failed: id " + std::to_string(id) + " is invalid.");
        return;
    }
    if (!transBg) {
        ToolUtil::LogError("ShowLocalMedia failed: transBg is null.");
        return;
    }
    if (IsVideoType(kind)) {
        StartLogged(ShowVideoAsync(transBg, id, isFull, std::move(onVideoStart), std::move(onVideoComplete), version,
                                   videoPause),
                    "ShowLocalMedia");
    } else if (kind == "s" || kind == "l") {
        StartLogged(ShowImageAsync(transBg, id, kind, isFull, version), "ShowLocalMedia");
    } else {
        ToolUtil::LogError("ShowLocalMedia failed: unsupported fileType=" + fileType + ".");
    }
}

// Reads and decodes before it touches the children, so whatever was on show stays up until the new
// picture is ready, and also when loading fails. The parameters are values because the coroutine
// goes on after its caller has returned; references would dangle.
Task<void> ShowPhotoUtil::ShowImageAsync(Ref<Transform> transBg, int id, std::string fileType, bool isFull, int version) {
    auto read = Links().LocalFileBytes(id, fileType);
    std::optional<std::vector<std::uint8_t>> bytes = co_await read;
    if (!IsShowCurrent(transBg, version)) co_return;
    if (!bytes || bytes->empty()) {
        ToolUtil::LogError("ShowLocalMedia failed: image bytes are empty, id=" + std::to_string(id) +
                           ", fileType=" + fileType + ".");
        co_return;
    }
    ViewRefs refs;
    if (!TryGetViewRefs(transBg.Get(), refs)) co_return;

    // Decoded on a worker: a large photo does not hold up the frame.
    auto decode = qg::PictureDecoder::DecodeAsync(std::move(*bytes));
    Texture picture = co_await decode;
    if (!IsShowCurrent(transBg, version)) co_return;
    if (!picture) {
        ToolUtil::LogError("ShowLocalMedia failed: image data could not be decoded, id=" + std::to_string(id) +
                           ", fileType=" + fileType + ".");
        // With a renderer to upload to, a failure means the bytes themselves are bad.
        if (qg::Renderer::Current()) Links().DiscardLocalFile(id, fileType);
        co_return;
    }
    if (!refs.img || !refs.video) co_return;  // the children went while it decoded

    ReleaseVideoTexture(refs.video.Get());
    refs.video->SetActive(false);
    refs.img->gameObject()->SetActive(true);
    // Has to run before the new picture is recorded below. It looks up this image's entry, and
    // would otherwise clear and forget the new picture instead of the old one.
    ReleaseDynamicImageSprite(refs.img.Get());
    refs.img->SetTexture(picture);
    ForgetGone(_dynamicPictures());
    // The entry marks the picture as loaded here: ReleaseDynamicImageSprite frees only recorded
    // pictures, and HasUsablePlaceholderImage accepts only those as a placeholder.
    _dynamicPictures()[refs.img->LifeToken()] = picture;
    ResizeImage(refs.img.Get(), isFull);
}

// Sets the player up with a texture from the pool, keeps the video transparent while it waits for
// the player to become active and prepared, then reveals it at frame 0. A missing file ends the
// request before anything on the screen changes; after that point the old video is already
// stopped.
Task<void> ShowPhotoUtil::ShowVideoAsync(Ref<Transform> transBg, int id, bool isFull, std::function<void()> onVideoStart,
                                         std::function<void()> onVideoComplete, int version, bool videoPause) {
    std::optional<std::string> path = Links().LocalFilePath(id);
    if (!path || path->empty()) {
        ToolUtil::LogError("ShowLocalMedia failed: video file not found, id=" + std::to_string(id) + ".");
        co_return;
    }
    VideoRefs refs;
    if (!TryGetVideoRefs(transBg.Get(), refs)) co_return;
    // The old texture goes back before a new one is requested, so the next video of the same size
    // can take it up again instead of creating another.
    ReleaseVideoTexture(refs.player.Get(), refs.rawImage.Get());

    Vec2 size = GetContainerSize(transBg->rectTransform(), isFull);
    // The texture needs no more pixels than the container covers on the screen: a full-screen
    // container on a window smaller than the canvas gets a texture of the window's size (less
    // to upload per picture, and the draw copies it without scaling).
    float pixelsPerUnit = 1;
    // The scale is held to at most 1, so a large window never asks for more pixels than the
    // container has units. A 1080x1920 container at scale 0.5 gets a 540x960 texture; at scale 2
    // it stays 1080x1920.
    if (qg::Renderer* renderer = qg::Renderer::Current()) pixelsPerUnit = std::clamp(renderer->CanvasScale(), 0.05f, 1.0f);
    double width = std::ceil(size.x * pixelsPerUnit), height = std::ceil(size.y * pixelsPerUnit);
    // Written as a negated "all in range" so that a NaN, for which every comparison is false, is
    // refused too. It also makes the casts to int below well defined.
    if (!(width >= 1 && height >= 1 && width <= kMaxRenderTextureSide && height <= kMaxRenderTextureSide)) {
        ToolUtil::LogError("ShowLocalMedia failed: invalid render texture size " + std::to_string(width) + "x" +
                           std::to_string(height) + ".");
        co_return;
    }
    {
        // The local handle must be gone before the first wait, hence the block. Kept in the
        // suspended coroutine, it would count as a second holder, and the pool does not hand out a
        // texture that is held elsewhere. Depth 0 and antiAliasing 1 match the key Release files
        // such a texture under.
        std::shared_ptr<RenderTexture> rt = RenderTexturePool::Instance().Get(
            static_cast<int>(width), static_cast<int>(height), qg::RenderTextureFormat::Default, 0, 1);
        ClearRenderTexture(*rt);

        VideoPlayer* player = refs.player.Get();
        player->playOnAwake = false;
        player->isLooping = false;
        player->url = *path;
        player->audioOutputMode = qg::VideoAudioOutputMode::Direct;
        player->renderMode = qg::VideoRenderMode::RenderTexture;
        player->aspectRatio = qg::VideoAspectRatio::FitOutside;  // covers the texture, the overflow cut
        player->targetTexture = rt;

        RawImage* rawImage = refs.rawImage.Get();
        rawImage->SetTexture(rt->texture());
        rawImage->SetColor(Color(1, 1, 1, 0));  // invisible until the first frame is in
        ResizeRawImage(rawImage, rt.get(), isFull);
    }
    // Activated before the wait below, which needs the whole chain of parents to be active; an
    // inactive video child would never get there.
    refs.video->SetActive(true);
    // A photo shown before stays up as the placeholder; a picture set by a caller does not.
    refs.img->gameObject()->SetActive(HasUsablePlaceholderImage(refs.img.Get()));

    std::function<bool()> stillWanted = [transBg, version] { return IsShowCurrent(transBg, version); };
    auto active = WaitUntilVideoActiveAsync(refs.player, stillWanted);
    co_await active;
    if (!IsShowCurrent(transBg, version)) co_return;
    try {
        auto prepare = PrepareVideoAsync(refs.player, stillWanted);
        co_await prepare;
    } catch (const std::exception& e) {
        // Asked before any clean-up: a newer request may already have put its own file and texture
        // on this same player, and releasing here would take them away from it.
        if (IsShowCurrent(transBg, version)) {
            ReleaseVideoTexture(refs.player.Get(), refs.rawImage.Get());
            ToolUtil::LogError("ShowLocalMedia failed: video prepare failed, id=" + std::to_string(id) +
                               ", error=" + e.what());
            if (refs.player) Links().DiscardLocalFile(id, "v");  // the file failed, not the player
        }
        co_return;
    }
    // PrepareVideoAsync also returns normally when the request is no longer wanted, so its return
    // alone does not mean "prepared". The children are checked apart from the container, since
    // they can be destroyed while it lives on.
    if (!IsShowCurrent(transBg, version) || !refs.player || !refs.rawImage || !refs.img) co_return;

    VideoPlayer* player = refs.player.Get();
    player->SetFrame(0);
    // A paused video keeps its first frame up and drops onVideoComplete; onVideoStart is still
    // called. PlayCurrentVideo can set it going later with a completion callback of its own.
    if (videoPause) {
        ClearVideoCompleteHandler(player);
        player->Pause();
    } else {
        SetVideoCompleteHandler(player, transBg, version, std::move(onVideoComplete));
        player->Play();
    }
    // Revealed only now, so the placeholder covers the whole preparation and the transparent raw
    // image never shows an empty texture.
    refs.rawImage->SetColor(Color::White());
    refs.img->gameObject()->SetActive(false);
    if (onVideoStart) onVideoStart();
}

// Plays the video already set on the container's player, with no file lookup and no new texture. A
// false result and an escaped exception both leave played false, so onVideoFailed covers the two
// alike.
void ShowPhotoUtil::PlayCurrentVideo(Transform* transBg, std::function<void()> onVideoStart,
                                     std::function<void()> onVideoComplete, bool restart,
                                     std::function<void()> onVideoFailed) {
    int version = BeginShow(transBg);
    Ref<Transform> container(transBg);
    Task<bool> task =
        PlayCurrentVideoAsync(container, std::move(onVideoStart), std::move(onVideoComplete), restart, version);
    task.OnCompleted([task, container, version, onVideoFailed = std::move(onVideoFailed)] {
        bool played = false;
        if (auto error = task.Error()) LogEscaped(error, "PlayCurrentVideo");
        else played = task.Result();
        // Told only while this is the container's latest request (or there was no container
        // to number it by); a newer request has its own outcome.
        if (!played && onVideoFailed && (version == 0 || IsShowCurrent(container, version))) onVideoFailed();
    });
}

// True only once Play has been called. Being superseded gives false just like a failure; the
// caller tells them apart by the version.
Task<bool> ShowPhotoUtil::PlayCurrentVideoAsync(Ref<Transform> transBg, std::function<void()> onVideoStart,
                                                std::function<void()> onVideoComplete, bool restart, int version) {
    VideoRefs refs;
    if (!TryGetVideoRefs(transBg.Get(), refs)) co_return false;
    VideoPlayer* player = refs.player.Get();
    RawImage* rawImage = refs.rawImage.Get();
    if (player->url.empty()) {
        ToolUtil::LogError("PlayCurrentVideo failed: video url is empty.");
        co_return false;
    }
    if (!player->targetTexture && !rawImage->texture().Valid()) {
        ToolUtil::LogError("PlayCurrentVideo failed: current video has no render texture.");
        co_return false;
    }
    // The check above has refused the case where both textures are missing, so with none on the
    // raw image the player's target is there to be dereferenced.
    if (!rawImage->texture().Valid()) rawImage->SetTexture(player->targetTexture->texture());
    refs.video->SetActive(true);
    rawImage->SetColor(Color::White());
    refs.img->gameObject()->SetActive(false);

    std::function<bool()> stillWanted = [transBg, version] { return IsShowCurrent(transBg, version); };
    auto active = WaitUntilVideoActiveAsync(refs.player, stillWanted);
    co_await active;
    if (!IsShowCurrent(transBg, version)) co_return false;
    try {
        auto prepare = PrepareVideoAsync(refs.player, stillWanted);  // at once when still prepared
        co_await prepare;
    } catch (const std::exception& e) {
        if (IsShowCurrent(transBg, version))
            ToolUtil::LogError(std::string("PlayCurrentVideo failed: video prepare failed, error=") + e.what());
        co_return false;
    }
    if (!IsShowCurrent(transBg, version) || !refs.player) co_return false;

    // Fetched again because the raw pointer taken at the top may not have outlived the waits.
    player = refs.player.Get();
    if (restart) player->SetFrame(0);
    // Without a callback the old listener is removed as well; otherwise the end of this run could
    // still reach the completion callback of an earlier one.
    if (onVideoComplete) SetVideoCompleteHandler(player, transBg, version, std::move(onVideoComplete));
    else ClearVideoCompleteHandler(player);
    player->Play();
    if (onVideoStart) onVideoStart();
    co_return true;
}

// Does at once what ShowImageAsync does after decoding. An invalid texture changes nothing on
// show. As the picture is not recorded, ShowVideoAsync will not keep it up as a placeholder.
void ShowPhotoUtil::ShowImage(Transform* transBg, const Texture& tex, bool isFull) {
    if (!tex.Valid()) {
        ToolUtil::LogError("ShowImage failed: tex is null.");
        return;
    }
    ViewRefs refs;
    if (!TryGetViewRefs(transBg, refs)) return;
    ReleaseVideoTexture(refs.video.Get());
    refs.video->SetActive(false);
    refs.img->gameObject()->SetActive(true);
    ReleaseDynamicImageSprite(refs.img.Get());
    refs.img->SetTexture(tex);  // not recorded as ours: the caller's picture is never freed here
    ResizeImage(refs.img.Get(), isFull);
}

// Looks once per frame and returns at once when the player is already active. It ends the same way
// when the player has gone or the request is no longer wanted, so callers must check which of
// these happened.
Task<void> ShowPhotoUtil::WaitUntilVideoActiveAsync(Ref<VideoPlayer> player, std::function<bool()> stillWanted) {
    while (player && !player->gameObject()->activeInHierarchy()) {
        if (stillWanted && !stillWanted()) co_return;
        co_await qg::NextFrame{};
    }
}

// Turns the player's two events into one awaitable result: it returns when the video is prepared
// or no longer wanted, and throws when the player reports an error or goes away.
Task<void> ShowPhotoUtil::PrepareVideoAsync(Ref<VideoPlayer> player, std::function<bool()> stillWanted) {
    if (!player) throw std::runtime_error("the video player is missing");
    if (player->isPrepared()) co_return;

    // Shared between this coroutine and both listeners, so it lives as long as the last of them.
    auto wait = std::make_shared<PrepareWait>();
    wait->prepared = player->prepareCompleted.AddListener([wait, player](VideoPlayer*) { wait->Finish(player.Get()); });
    wait->errored = player->errorReceived.AddListener([wait, player](VideoPlayer*, std::string message) {
        wait->Finish(player.Get());
        wait->error = std::move(message);
        wait->failed = true;
    });
    // Both listeners are in place before this call; an event raised inside Prepare would otherwise
    // be missed and the loop would go on waiting.
    player->Prepare();
    while (!wait->done) {
        if (!player) throw std::runtime_error("the video player went away while preparing");
        if (stillWanted && !stillWanted()) {
            wait->Finish(player.Get());
            co_return;
        }
        co_await qg::NextFrame{};
    }
    // Thrown here and not in the listener, because only an exception leaving the coroutine reaches
    // the catch of whoever awaits it.
    if (wait->failed) throw std::runtime_error(wait->error);
}

// --- children

bool ShowPhotoUtil::TryGetViewRefs(Transform* transBg, ViewRefs& refs) {
    if (!transBg) {
        ToolUtil::LogError("ShowPhotoUtil failed: transBg is null.");
        return false;
    }
    GameObject* img = transBg->gameObject()->Find("img");
    GameObject* video = transBg->gameObject()->Find("video");
    if (!img || !video) {
        ToolUtil::LogError("ShowPhotoUtil failed: transBg must contain img and video children.");
        return false;
    }
    Image* image = img->GetComponent<Image>();
    if (!image) {
        ToolUtil::LogError("ShowPhotoUtil failed: the img child has no Image component.");
        return false;
    }
    // Written only after every check has passed, so a false result leaves refs as they were.
    refs.img = image;
    refs.video = video;
    return true;
}

// Unlike TryGetViewRefs, it can return false with refs partly filled, so callers have to stop on
// false and use none of them.
bool ShowPhotoUtil::TryGetVideoRefs(Transform* transBg, VideoRefs& refs) {
    if (!TryGetViewRefs(transBg, refs)) return false;
    refs.player = refs.video->GetComponent<VideoPlayer>();
    refs.rawImage = refs.video->GetComponent<RawImage>();
    if (!refs.player || !refs.rawImage) {
        ToolUtil::LogError("ShowPhotoUtil failed: the video child needs a VideoPlayer and a RawImage.");
        return false;
    }
    return true;
}

bool ShowPhotoUtil::HasUsablePlaceholderImage(Image* img) {
    if (!img) return false;
    auto it = _dynamicPictures().find(img->LifeToken());
    // The last comparison matters when someone has put another picture on the image since: the
    // record still exists then, but what is on show is no longer the photo loaded here.
    return it != _dynamicPictures().end() && it->second.Valid() && img->texture() == it->second;
}

// --- cover fit

Vec2 ShowPhotoUtil::GetContainerSize(RectTransform* container, bool isFull) {
    // Sizes are tried in order: the canvas when full screen is asked, the container's own, its own
    // again after a layout pass, and for full screen at last the output size. Zero means unknown;
    // ApplyCoverSize then does nothing and ShowVideoAsync refuses to go on.
    if (!container) return {0, 0};
    if (isFull) {
        Vec2 full = GetFullScreenUiSize(container);
        if (Positive(full)) return full;
    }
    Vec2 own = container->size();
    if (Positive(own)) return own;
    ForceCanvasUpdates();
    own = container->size();
    if (Positive(own)) return own;
    if (isFull) return ScreenSize();
    return {0, 0};
}

Vec2 ShowPhotoUtil::GetFullScreenUiSize(RectTransform* container) {
    RectTransform* root = nullptr;
    // Walks up to the top without stopping at the first Canvas, so of nested ones the outermost is
    // kept.
    for (GameObject* o = container ? container->gameObject() : nullptr; o; o = o->parent())
        if (o->GetComponent<qg::Canvas>()) root = o->transform();
    if (root) {
        Vec2 size = root->size();
        if (!Positive(size)) {
            ForceCanvasUpdates();
            size = root->size();
        }
        if (Positive(size)) return size;
    }
    return ScreenSize();
}

void ShowPhotoUtil::ApplyCoverSize(RectTransform* target, float contentWidth, float contentHeight, float containerWidth,
                                   float containerHeight) {
    if (!target || contentWidth <= 0 || contentHeight <= 0 || containerWidth <= 0 || containerHeight <= 0) return;
    // The larger ratio fills both directions and lets the other overflow. Content of 1920x1080 in
    // a 1080x1920 container has ratios 0.5625 and 1.78; taking 1.78 gives about 3413x1920,
    // centred, with the sides sticking out.
    float scale = std::max(containerWidth / contentWidth, containerHeight / contentHeight);
    target->SetAnchorMin({0.5f, 0.5f});
    target->SetAnchorMax({0.5f, 0.5f});
    target->SetPivot({0.5f, 0.5f});
    // Both anchors sit on one point, so the size delta is the full size and not a difference from
    // the parent's.
    target->SetSizeDelta({contentWidth * scale, contentHeight * scale});
    target->SetAnchoredPosition({0, 0});
}

void ShowPhotoUtil::ResizeImage(Image* img, bool isFull) {
    if (!img) return;
    const Texture& picture = img->texture();
    GameObject* parent = img->gameObject()->parent();
    if (!picture.Valid() || picture.Height() <= 0 || !parent) return;
    // Measured on the parent, because the image's own rectangle is what gets changed; using that
    // would build on the result of the previous fit.
    Vec2 size = GetContainerSize(parent->transform(), isFull);
    ApplyCoverSize(img->rectTransform(), static_cast<float>(picture.Width()), static_cast<float>(picture.Height()), size.x,
                   size.y);
}

// The texture is passed in for its size, which may be smaller than the container: one of 540x960
// made for a 1080x1920 container is scaled by 2 to cover it again.
void ShowPhotoUtil::ResizeRawImage(RawImage* rawImage, const RenderTexture* texture, bool isFull) {
    if (!rawImage || !texture) return;
    GameObject* parent = rawImage->gameObject()->parent();
    if (!parent) return;
    Vec2 size = GetContainerSize(parent->transform(), isFull);
    ApplyCoverSize(rawImage->rectTransform(), static_cast<float>(texture->width()), static_cast<float>(texture->height()),
                   size.x, size.y);
}

// --- releases

void ShowPhotoUtil::ClearRenderTexture(RenderTexture& texture) { texture.Clear(Color::Clear()); }

void ShowPhotoUtil::ReleaseVideoTexture(GameObject* video) {
    if (!video) return;
    ReleaseVideoTexture(video->GetComponent<VideoPlayer>(), video->GetComponent<RawImage>());
}

// The order matters: the completion listener goes first so that stopping cannot set it off, then
// the player stops, and only then does its target leave. A player still drawing into a returned
// texture would disturb the next video that takes it. A player without a target is stopped all the
// same.
void ShowPhotoUtil::ReleaseVideoTexture(VideoPlayer* player, RawImage* rawImage) {
    if (!player) return;
    ClearVideoCompleteHandler(player);
    player->Stop();
    std::shared_ptr<RenderTexture> rt = std::move(player->targetTexture);
    player->targetTexture.reset();
    if (!rt) return;
    // Cleared only while it still shows this texture; a different one set since is left alone.
    if (rawImage && rawImage->texture() == rt->texture()) rawImage->SetTexture({});
    // Moved, not copied, so that no handle stays behind here; the pool reuses a texture only when
    // it is the sole holder.
    RenderTexturePool::Instance().Release(std::move(rt));
}

void ShowPhotoUtil::ReleaseDynamicImageSprite(Image* img) {
    if (!img) return;
    auto it = _dynamicPictures().find(img->LifeToken());
    if (it == _dynamicPictures().end()) return;  // not a picture of ours: the caller's to keep
    // If the image has been given another picture since, that one stays and just the record of
    // ours goes.
    if (img->texture() == it->second) img->SetTexture({});
    _dynamicPictures().erase(it);  // the last handle: the picture is freed
}

// Keeps at most one completion listener of ours per player, and it fires once. It carries the
// request's version, so a video that ends after a newer request began calls nobody.
void ShowPhotoUtil::SetVideoCompleteHandler(VideoPlayer* player, Ref<Transform> transBg, int version,
                                            std::function<void()> onVideoComplete) {
    if (!player) return;
    ClearVideoCompleteHandler(player);
    ForgetGone(_videoCompleteHandlers());
    Ref<VideoPlayer> self(player);
    auto id = player->loopPointReached.AddListener(
        [self, transBg, version, onVideoComplete = std::move(onVideoComplete)](VideoPlayer*) {
            // Unregistered before the callback runs, because the callback may start the next video
            // on this player; clearing afterwards would remove that video's new listener.
            if (VideoPlayer* p = self.Get()) ClearVideoCompleteHandler(p);
            if (onVideoComplete && IsShowCurrent(transBg, version)) onVideoComplete();
        });
    _videoCompleteHandlers()[player->LifeToken()] = id;
}

void ShowPhotoUtil::ClearVideoCompleteHandler(VideoPlayer* player) {
    if (!player) return;
    auto it = _videoCompleteHandlers().find(player->LifeToken());
    if (it == _videoCompleteHandlers().end()) return;
    // Removed by its recorded id, so listeners that others have put on the same event stay.
    player->loopPointReached.RemoveListener(it->second);
    _videoCompleteHandlers().erase(it);
}

// ---- Saving into the device gallery ---------------------------------------------------------

std::string ShowPhotoUtil::GetGalleryFileName(const std::string& id, const std::string& fileType) {
    // all_of is true for an empty range, so an empty id counts as blank too and the name comes
    // from the current time.
    const bool blank = std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isspace(c); });
    std::string name = blank ? qg::DateTimeText::FormatLocalStamp(qg::Time::UtcNow()) : id;
    for (char& c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Works byte by byte and keeps ASCII alone, whatever the locale calls a letter: a
        // character of two bytes in UTF-8 becomes two underscores.
        if (!(std::isalnum(u) && u < 0x80) && c != '.' && c != '_' && c != '-') c = '_';
    }
    std::string extension;
    const std::size_t dot = name.rfind('.');
    // A dot counts only with text on both sides. "a.jpg" keeps ".jpg" whatever the file type says,
    // while "12", ".jpg" and "a." get the default extension.
    if (dot != std::string::npos && dot > 0 && dot + 1 < name.size()) {
        extension = name.substr(dot);
        name.resize(dot);
    } else {
        extension = IsVideoType(fileType) ? ".mp4" : ".png";
    }
    return ContentFileName::Safe(name) + extension;
}

void ShowPhotoUtil::OnGallerySaveFinished(bool success, const std::string& path, const SaveCallback& callback) {
    if (success) ToolUtil::Log("Download successful: " + path);
    else ToolUtil::LogError("Download failed");
    if (callback) callback(success);
}

// A video can be saved only from its file; for a picture, bytes in hand win over a file. Refusals
// call the callback here, and the other branches pass it on through finished.
void ShowPhotoUtil::DownloadPics(const std::string& existingMediaPath, std::optional<std::vector<std::uint8_t>> tex,
                                 const std::string& id, const std::string& fileType, SaveCallback callback) {
    std::string name = GetGalleryFileName(id, fileType);
    auto finished = [path = existingMediaPath, callback](bool ok) { OnGallerySaveFinished(ok, path, callback); };
    // Given an error code, is_regular_file reports an unreadable path as false instead of
    // throwing.
    std::error_code ignored;
    const bool fileThere = !existingMediaPath.empty() && std::filesystem::is_regular_file(existingMediaPath, ignored);
    if (IsVideoType(fileType)) {
        if (!fileThere) {
            ToolUtil::LogError("Download failed: video file not found, path=" + existingMediaPath);
            if (callback) callback(false);
            return;
        }
        ToolUtilMedia::SaveFileToGallery(std::string(GalleryAlbumName), existingMediaPath, std::move(name), finished);
    } else if (tex) {
        ToolUtilMedia::SavePictureToGallery(std::string(GalleryAlbumName), std::move(*tex), std::move(name), finished);
    } else if (fileThere) {
        ToolUtilMedia::SaveFileToGallery(std::string(GalleryAlbumName), existingMediaPath, std::move(name), finished);
    } else {
        ToolUtil::LogError("Download failed: image texture is null and image path is invalid.");
        if (callback) callback(false);
    }
}

void ShowPhotoUtil::SavePicsToPhone(int id, const std::string& fileType, const std::string& photoType,
                                    SaveCallback callback) {
    SavePicsToPhoneAsync(id, fileType, photoType, std::move(callback)).Forget();
}

Task<void> ShowPhotoUtil::SavePicsToPhoneAsync(int id, std::string fileType, std::string photoType,
                                               SaveCallback callback) {
    // Holds the callback by reference, which stays valid across the wait because the parameter
    // lives in the coroutine's frame. DownloadPics gets a copy, so the callback is still usable in
    // the catch below.
    auto fail = [&callback](const std::string& why) {
        ToolUtil::LogError(why);
        if (callback) callback(false);
    };
    if (id < 1) {
        fail("SavePicsToPhone failed: id " + std::to_string(id) + " is invalid.");
        co_return;
    }
    try {
        if (IsVideoType(fileType)) {
            std::optional<std::string> path = Links().LocalFilePath(id);
            // A missing path goes on as empty text, which DownloadPics refuses and reports. The
            // fixed "mp4" gives the same name for either spelling of the video type: id 12 becomes
            // "12.mp4".
            DownloadPics(path.value_or(""), std::nullopt, std::to_string(id), "mp4", callback);
            co_return;
        }
        const std::string kind = photoType.empty() ? "s" : photoType;
        std::optional<std::vector<std::uint8_t>> bytes;
        bytes = co_await Links().LocalFileBytes(id, kind);
        if (!bytes || bytes->empty()) {
            fail("SavePicsToPhone failed: image bytes are empty, id=" + std::to_string(id) + ", photoType=" + kind + ".");
            co_return;
        }
        // The bytes are the picture: they are checked to decode on their way to the gallery.
        DownloadPics("", std::move(bytes), std::to_string(id), "png", callback);
    } catch (const std::exception& e) {
        fail("SavePicsToPhone failed: id=" + std::to_string(id) + ", fileType=" + fileType + ", photoType=" + photoType +
             ", error=" + e.what());
    }
}
