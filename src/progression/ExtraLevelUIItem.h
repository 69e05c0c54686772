#pragma once
#include "platform/storage/Json.h"
#include "platform/storage/JsonRecord.h"

#include <memory>
#include <string>

// One extra-level card, stored by field name in "extra_level_data.json". Cards are shared
// objects (std::shared_ptr): the locked-card list, a popup cell, the saved cards and the card
// being played may all hold one card, and all of them see its changes.
struct ExtraLevelUIItem {
    // Position among the saved cards, set when it is saved; -1 for a card of the locked list.
    int index = -1;
    // The id of its configuration entry (ExtraLevelItem).
    int configId = 0;
    bool isUnlock = false;
    // The entry's unlock kind: "coin", "diamond", "ad" or "buy".
    std::string type;
    // The entry's server tag; the card's photo comes from this tag's pool.
    std::string tag;
    // The amount shown on a locked card.
    int use = 0;
    // The board level it plays; 0 until one is drawn.
    int level = 0;
    // The card's photo as its stored record: {"type": tag, "imageInfoDetail": {"imageInfo":
    // {"id", "l", "s", "v", "hid"}, "timeDate"}}. A card without a photo holds EmptyPhotoItem().
    qg::Json photoItem = EmptyPhotoItem();
    // The card's awards were received.
    bool isGet = false;

    ExtraLevelUIItem() = default;
    ExtraLevelUIItem(int index, int configId, bool isUnlock, std::string type, std::string tag, int use, int level,
                     qg::Json photoItem, bool isGet);

    // The record written for a card without a photo: empty texts and id 0.
    static qg::Json EmptyPhotoItem();
};
QG_JSON_RECORD(ExtraLevelUIItem, index, configId, isUnlock, type, tag, use, level, photoItem, isGet)

// Cards in files are objects; in memory they are shared.
template <>
struct qg::JsonCodec<std::shared_ptr<ExtraLevelUIItem>> {
    static bool Read(const Json& value, std::shared_ptr<ExtraLevelUIItem>& out);
    static Json Write(const std::shared_ptr<ExtraLevelUIItem>& value);
};
