/*
 * Requests one tag's photos for a level, stores the set in V4PhotoManager and waits for the media
 * to reach the cache before yielding the ids in list order. A refused request or a set without the
 * tag yields none, while a failed request throws to the awaiter. Each URL is checked for http or
 * https before it is handed to V4PhotoLoader.
 */
#include "content/V4PhotoSetLoader.h"

#include "content/V4PhotoLoader.h"
#include "content/V4PhotoManager.h"
#include "platform/core/Log.h"

#include <cctype>
#include <stdexcept>
#include <utility>

using qg::Task;

namespace {

// The media download of one photo, refused before any request when its URL is not http(s).
Task<void> CacheVideo(int id, std::string url) {
    if (!V4PhotoSetLoader::IsFetchableUrl(url)) throw std::runtime_error("video URL is not http(s): photo " + std::to_string(id));
    co_await V4PhotoLoader::DownloadFilePathAsync(id, std::move(url));
}

Task<void> CacheSmallPicture(int id, std::string url) {
    // The check comes before the disk look-up, so an empty URL is refused here even when the
    // picture is stored, unlike in a direct call of DownloadFileAsync.
    if (!V4PhotoSetLoader::IsFetchableUrl(url)) throw std::runtime_error("picture URL is not http(s): photo " + std::to_string(id));
    co_await V4PhotoLoader::DownloadFileAsync(id, std::move(url), "s");
}

} // namespace

bool V4PhotoSetLoader::IsFetchableUrl(std::string_view url) {
    auto startsWith = [url](std::string_view scheme) {
        if (url.size() <= scheme.size()) return false;
        for (std::size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

Task<std::optional<std::vector<int>>> V4PhotoSetLoader::LoadAndCache(int level, std::string tag, int num) {
    V4PhotoManager::URLDataResult reply = co_await V4PhotoManager::V4URLDataPost(tag, num);
    if (!reply.first) {
        qg::Log::Warn("V4PhotoSetLoader: the photo API gave no set for level " + std::to_string(level) + ", tag " + tag);
        co_return std::nullopt;
    }
    V4PhotoItem set = reply.second ? std::move(*reply.second) : V4PhotoItem{};
    // Saves a copy, as the local set is still read below.
    V4PhotoManager::Instance()->SavePhotoItem(level, set);
    auto list = set.Items.find(tag);
    if (list == set.Items.end()) {
        qg::Log::Warn("V4PhotoSetLoader: the set of level " + std::to_string(level) + " has no list for tag " + tag);
        co_return std::nullopt;
    }
    std::vector<Task<void>> downloads;
    std::vector<int> ids;
    for (const V4PhotoInfo& photo : list->second) {
        // Recorded for each photo in the list, with or without a video, so the ids keep the list's
        // order and length.
        ids.push_back(photo.id);
        // A photo without a video has only its picture.
        if (!photo.v.empty()) downloads.push_back(CacheVideo(photo.id, photo.v));
        downloads.push_back(CacheSmallPicture(photo.id, photo.s));
    }
    co_await qg::WhenAll(std::move(downloads));
    co_return ids;
}
