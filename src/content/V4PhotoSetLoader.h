#pragma once
#include "platform/core/Task.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Fetches a level's photo set with a chosen number of photos and caches its files: what the
// story album's slot fill needs from the photo content. Main loop only.
class V4PhotoSetLoader {
public:
    V4PhotoSetLoader() = delete;

    // Asks "/m/v4/ul" for `num` photos of the tag (V4PhotoManager::V4URLDataPost). A refusal
    // yields none. Otherwise the whole reply becomes the level's stored photo set, before any
    // file is fetched; a reply without a list for the tag then yields none. Every photo of the
    // tag's list has its video (when it has one) and its small picture put into the level photo
    // cache, all at once; the ids of the list are returned, in reply order, once all are in.
    // Fails with the request's error after its last attempt, and with the first download's
    // error; a media URL that is not http or https fails without a request.
    static qg::Task<std::optional<std::vector<int>>> LoadAndCache(int level, std::string tag, int num);

    // Whether a media URL may be fetched: http or https (any case), with something after "//".
    static bool IsFetchableUrl(std::string_view url);
};
