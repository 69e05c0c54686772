/*
 * Builds cards and converts shared ones to and from JSON, leaving the fields to the plain card's
 * conversion and adding only the pointer handling.
 */
#include "progression/ExtraLevelUIItem.h"

#include <utility>

// Each parameter hides the member of the same name, so code added to the body would act on the
// parameters, some already moved from.
ExtraLevelUIItem::ExtraLevelUIItem(int index, int configId, bool isUnlock, std::string type, std::string tag, int use,
                                   int level, qg::Json photoItem, bool isGet)
    : index(index),
      configId(configId),
      isUnlock(isUnlock),
      type(std::move(type)),
      tag(std::move(tag)),
      use(use),
      level(level),
      photoItem(std::move(photoItem)),
      isGet(isGet) {}

// The nesting must match the path that PhotoId in ExtraLevelManager.cpp follows.
qg::Json ExtraLevelUIItem::EmptyPhotoItem() {
    qg::Json imageInfo = qg::Json::object();
    imageInfo["id"] = 0;
    imageInfo["l"] = "";
    imageInfo["s"] = "";
    imageInfo["v"] = "";
    imageInfo["hid"] = "";
    qg::Json detail = qg::Json::object();
    detail["imageInfo"] = std::move(imageInfo);
    detail["timeDate"] = "";
    qg::Json photo = qg::Json::object();
    photo["type"] = "";
    photo["imageInfoDetail"] = std::move(detail);
    return photo;
}

// Makes a new card for each object read; anything else, null included, returns false and leaves
// out unchanged.
bool qg::JsonCodec<std::shared_ptr<ExtraLevelUIItem>>::Read(const Json& value, std::shared_ptr<ExtraLevelUIItem>& out) {
    if (!value.is_object()) return false;
    out = std::make_shared<ExtraLevelUIItem>(qg::FromJson<ExtraLevelUIItem>(value));
    return true;
}

qg::Json qg::JsonCodec<std::shared_ptr<ExtraLevelUIItem>>::Write(const std::shared_ptr<ExtraLevelUIItem>& value) {
    return value ? qg::ToJson(*value) : Json(nullptr);
}
