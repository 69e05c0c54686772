/*
 * Runs the tile-matching board: builds tiles from the level's layers, moves them into the slot
 * bar, plays merges and heart flights, and starts the next stage or the result popup. The rules
 * live in model_: a handler calls it, copies its state back with SyncFromModel, then animates the
 * BoardEvents it returned. Tiles are pooled objects, known to the model by an id that indexes
 * tileById_. InitHeartInfo must run before GenerateMapItem, which clamps the stage with the map
 * count set there. Clearing a board raises boardGeneration_, which tells merge routines still
 * waiting that their tiles are gone. _isStageOver blocks taps and tools, while _isOpenPop lets a
 * stage or level end be handled once.
 */
#include "board/NewMapView.h"

#include "ads/BIManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PopupManager.h"
#include "app/ToolUtil.h"
#include "app/UIConst.h"
#include "board/GameLevelInfoManager.h"
#include "board/GameRevivalManager.h"
#include "board/GameToolManager.h"
#include "board/MapItem.h"
#include "board/MapManager.h"
#include "platform/core/Random.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/scene/Transform.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/TweenShortcuts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

using qg::GameObject;
using qg::Ref;
using qg::Transform;
using qg::Vec2;
using qg::Vec3;

namespace {

// "x_y" as two integers; false for fewer than two parts or parts that are not integers.
bool ParsePosition(const std::string& icon, int& x, int& y) {
    // "12_7" gives 12 and 7, and a third part, as in "12_7_3", is ignored. On false the outputs
    // may be half written: "5_a" leaves x at 5 and y as the caller set it, so callers start both
    // at 0.
    const auto cut = icon.find('_');
    if (cut == std::string::npos) return false;
    const char* begin = icon.data();
    const char* end = begin + icon.size();
    auto [px, ex] = std::from_chars(begin, begin + cut, x);
    // from_chars stops at the first character that is no digit, so the end pointer is compared
    // too; otherwise "5a_3" would pass as 5.
    if (ex != std::errc() || px != begin + cut) return false;
    const char* second = begin + cut + 1;
    const char* secondEnd = std::find(second, end, '_');
    auto [py, ey] = std::from_chars(second, secondEnd, y);
    return ey == std::errc() && py == secondEnd;
}

// The button named by the tile's MapItem goes first; a Button on the object itself is only the
// fallback. ButtonOf looks in the same order, so enabling and listening act on the same button.
void SetButtonInteractable(GameObject* item, bool interactable) {
    if (!item) return;
    if (auto* view = item->GetComponent<MapItem>(); view && view->Btn) {
        view->Btn->SetInteractable(interactable);
        return;
    }
    if (auto* button = item->GetComponent<qg::Button>()) button->SetInteractable(interactable);
}

qg::Button* ButtonOf(GameObject* item) {
    if (!item) return nullptr;
    if (auto* view = item->GetComponent<MapItem>(); view && view->Btn) return view->Btn.Get();
    return item->GetComponent<qg::Button>();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Component

void NewMapView::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    // Binds the template's objects and tuning numbers to the members by name. Pools, flags and the
    // copies of the model's state are not listed, since Start and the board build fill them.
    v.Component("BtnRemove", BtnRemove);
    v.Component("BtnRefresh", BtnRefresh);
    v.Component("BtnUndo", BtnUndo);
    v.Component("TxtHeart", TxtHeart);
    v.ObjectList("Hearts", Hearts);
    v.Component("HeartSlider", HeartSlider);
    v.Object("PrefabItem", PrefabItem);
    v.Component("PoolTransParent", PoolTransParent);
    v.Component("mapParentTrans", mapParentTrans);
    v.Component("selectedParentTrans", selectedParentTrans);
    v.Object("HeartFlyPrefab", HeartFlyPrefab);
    v.Component("HeartFlyParent", HeartFlyParent);
    v.Component("removeParentTrans", removeParentTrans);
    v.Field("_heartFlyPoolSize", _heartFlyPoolSize);
    v.Field("_heartEndScale", _heartEndScale);
    v.Field("_mapLayerZSpacing", _mapLayerZSpacing);
    v.Field("_mapItemHorizontalOverlap", _mapItemHorizontalOverlap);
    v.Field("_mapItemVerticalOverlap", _mapItemVerticalOverlap);
    v.Field("_mapMaskRadiusFactor", _mapMaskRadiusFactor);
    v.Field("_itemSpacing", _itemSpacing);
    v.Field("_startOffsetX", _startOffsetX);
}

MapItem* NewMapView::ViewOf(const qg::GameObject* item) { return item ? item->GetComponent<MapItem>() : nullptr; }
MapItem* NewMapView::ViewOf(const Ref<GameObject>& item) { return ViewOf(item.Get()); }

void NewMapView::RegisterMessages(bool on) {
    // One table serves both directions, so a handler added here is registered and unregistered
    // alike. Each handle carries this object, so it has to be taken back before the board is
    // destroyed.
    auto& bus = GameConst::Messenger();
    const std::pair<std::uint32_t, GameMessenger::MessengerHandle> handlers[] = {
        {EventName::EVENT_GAME_ADD_TOOL_REFRESH, {this, &NewMapView::SetToolInfo}},
        {EventName::EVENT_GAME_CHANGE_STAGE_FINISH, {this, &NewMapView::OnChangeStageFinish}},
        {EventName::EVENT_GAME_NEW_ROUND, {this, &NewMapView::NewRoundGame}},
        {EventName::EVENT_GAME_REVIVAL_BY_COINS, {this, &NewMapView::OnRevivalByCoins}},
        {EventName::EVENT_GAME_REVIVAL_BY_CD_SUSS, {this, &NewMapView::OnRevivalByAd}},
    };
    for (const auto& [id, handle] : handlers) {
        if (on) bus.RegisterEvent(id, handle);
        else bus.UnRegisterEvent(id, handle);
    }
}

void NewMapView::Start() {
    RegisterMessages(true);
    started_ = true;

    // The order matters from here: the stage is loaded into the model first, then _gameLevel is
    // read, then InitHeartInfo sets the quotas and the map count, and only then can
    // GenerateMapItem pick the right map.
    const Vec2 size = GetMapItemSize();
    _itemRadius = GetItemMaskRadius(size.x, size.y);
    model_.StartLevel(GameLevelInfoManager::Instance().LoadStage());
    SyncFromModel();
    _gameLevel = GameDataManager::Instance().GetGameLevel();
    InitHeartInfo();
    GenerateMapItem();

    // The listeners hold a Ref instead of a bare this, so a press that arrives after the board is
    // destroyed finds null and does nothing. Buttons missing from the template are skipped.
    Ref<NewMapView> self(this);
    auto wire = [&](const Ref<qg::Button>& button, void (NewMapView::*handler)()) {
        if (!button) return;
        button->onClick.AddListener([self, handler] {
            if (NewMapView* board = self.Get()) (board->*handler)();
        });
    };
    wire(BtnRemove, &NewMapView::OnBtnRemoveClick);
    wire(BtnRefresh, &NewMapView::OnBtnRefreshClick);
    wire(BtnUndo, &NewMapView::OnBtnUndoClick);
    InitializeHeartFlyPool();
    SetToolInfo();
}

void NewMapView::OnDisable() {
    // Its routines stop with it; a cover pass asked for then is asked for again later.
    coverPending_ = false;
}

void NewMapView::OnDestroy() {
    // Without Start nothing was registered, so started_ keeps the unregistering paired with it.
    if (started_) RegisterMessages(false);
    started_ = false;
}

void NewMapView::StartGame() {
    // Hearts go first, because GenerateMapItem clamps the stage with the map count set there. The
    // stage is the one the model already holds; it is not loaded again.
    InitHeartInfo();
    GenerateMapItem();
}

// ---------------------------------------------------------------------------------------------
// Board build and layout

qg::Vec2 NewMapView::GetMapItemSize() const {
    // Without a prefab the size is 0 by 0. The mask radius then becomes 0, so no tile counts as
    // covered, and the spacing falls back to the default pads.
    GameObject* prefab = PrefabItem.Get();
    if (!prefab || !prefab->transform()) return {0, 0};
    const Vec2 size = prefab->transform()->size();
    return {std::max(0.0f, size.x), std::max(0.0f, size.y)};
}

float NewMapView::GetItemMaskRadius(float itemWidth, float itemHeight) const {
    // Half the mean of the two sides, times the factor: a 100 by 120 tile with factor 1 gives 55.
    // The cover tests compare centre distances with twice this value, here 110. A size with a side
    // of 0 gives 0.
    if (itemWidth > 0 && itemHeight > 0) return (itemWidth + itemHeight) / 4 * _mapMaskRadiusFactor;
    return 0;
}

qg::Vec2 NewMapView::GetMapItemSpacing(float defaultPadX, float defaultPadY, float itemWidth, float itemHeight) const {
    // The pitch is the tile size less the allowed overlap, but never below the default pad. With
    // pad 80 and width 100, an overlap of 12 gives 88, and an overlap of 30 gives 80 instead of
    // 70.
    float sx = defaultPadX;
    float sy = defaultPadY;
    if (itemWidth > 0) sx = std::max(defaultPadX, std::max(0.0f, itemWidth - _mapItemHorizontalOverlap));
    if (itemHeight > 0) sy = std::max(defaultPadY, std::max(0.0f, itemHeight - _mapItemVerticalOverlap));
    return {sx, sy};
}

NewMapView::GridSize NewMapView::GetMapGridSize() const {
    // Spans of positions are taken in 64 bits: two far-apart ints do not fit one.
    bool any = false;
    // Positions count in eighths of a cell. minX starts at the first readable position, while maxX
    // and maxY start at 0, so the grid always reaches at least to 0 on those sides.
    int minX = 0, maxX = 0, maxY = 0;
    for (const MapLayerData& layer : _mapData) {
        for (const std::string& icon : layer.icons) {
            int x = 0, y = 0;
            if (!ParsePosition(icon, x, y)) continue;
            minX = any ? std::min(minX, x) : x;
            any = true;
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
    }
    GridSize grid;
    grid.minX = minX;
    const std::int64_t spanX = static_cast<std::int64_t>(maxX) - minX;
    // Columns may be fractional while rows are whole: x from 0 to 52 gives 7.5 columns, and a
    // largest y of 44 gives 44 / 8 + 1 = 6 rows. An empty map still gives 1 by 1.
    grid.columns = std::max(1.0f, static_cast<float>(static_cast<double>(spanX) / 8.0 + 1.0));
    grid.rows = std::max(1, maxY / 8 + 1);
    return grid;
}

float NewMapView::GetMapFitScale(float mapWidth, float mapHeight, float itemWidth, float itemHeight) const {
    // Shrinks the board to its area but never enlarges it. One extra tile is added to each side as
    // margin: an area 900 wide with a map of 1000 and tiles of 100 gives 900 / 1100, about 0.82.
    // Below 0.65 the scale stays at 0.65, so a very large map can exceed the area. Without a
    // usable rectangle the scale is 1.
    auto* rect = dynamic_cast<qg::RectTransform*>(mapParentTrans.Get());
    if (!rect) return 1;
    const Vec2 size = rect->size();
    if (size.x <= 0 || size.y <= 0) return 1;
    auto quotient = [](float available, float needed) { return needed > 0 ? available / needed : 1.0f; };
    const float s = std::min(quotient(size.x, mapWidth + itemWidth), quotient(size.y, mapHeight + itemHeight));
    return std::clamp(s, 0.65f, 1.0f);
}

qg::Vec3 NewMapView::GetPositionByIndex(int index) const {
    // Slots stand on one line of the bar, so slot 2 lies two spacings to the right of
    // _startOffsetX. Both bar layouts take their targets from here.
    return {_startOffsetX + _itemSpacing * static_cast<float>(index), 12, 0};
}

void NewMapView::SendStageEvent(const std::string& eventName, int stage) const {
    const std::string level = std::to_string(_gameLevel) + "-" + std::to_string(stage) + "1";
    BIManager::Instance().SendBI(eventName, {{"game_level", level},
                                             {"game_type", static_cast<std::int32_t>(GameDataManager::GameType())}});
}

void NewMapView::GenerateMapItem() {
    // Clamped before the map is fetched, so a stage past the last map still asks InitMap for one
    // that the level has.
    _curStage = model_.ClampStage(_curLevelMapCount);
    SendStageEvent("game_start", _curStage);
    _mapData = GameLevelInfoManager::Instance().InitMap(_gameLevel, _curStage);
    // Reads _mapData, so it has to follow InitMap; its list is handed to the model at the end of
    // the build.
    InitCoffeeRewardInfo();
    ClearMapParentItems();
    _mapItemGos.clear();
    // Ids of this build start after the tiles of earlier builds still in the bar or the row.
    if (model_.Bar().empty() && model_.Holding().empty()) tileById_.clear();
    // A tile's id is this start plus its running index. With 60 entries kept from earlier builds,
    // the new tile with index 4 gets id 64, and tiles still in the bar keep their old ids.
    buildFirstId_ = static_cast<int>(tileById_.size());
    std::vector<int> ids;

    const Vec2 itemSize = GetMapItemSize();
    _itemRadius = GetItemMaskRadius(itemSize.x, itemSize.y);
    const auto [padW, padH] = GameLevelInfoManager::GetItemWAndH();
    const Vec2 pitch = GetMapItemSpacing(8 * padW, 8 * padH, itemSize.x, itemSize.y);
    const float sx = pitch.x, sy = pitch.y;
    const GridSize grid = GetMapGridSize();
    const float W = sx * grid.columns;
    const float H = sy * static_cast<float>(grid.rows);

    Transform* container = mapParentTrans.Get();
    if (container) {
        // The board is built 2000 units up and ShowInitAni slides it down to -30 when the build is
        // done.
        container->SetLocalPosition({0, 2000, 0});
        const float s = GetMapFitScale(W, H, itemSize.x, itemSize.y);
        container->SetLocalScale({s, s, s});
    }

    Ref<NewMapView> self(this);
    int running = 0;
    for (std::size_t l = 0; l < _mapData.size(); ++l) {
        const MapLayerData& layer = _mapData[l];
        const int L = static_cast<int>(l) + 1;
        for (std::size_t i = 0; i < layer.icons.size(); ++i) {
            GameObject* item = GetItemPool();
            // A tile that cannot be made takes no running index, so ids stay dense and each one
            // still matches its place in tileById_.
            if (!item) continue;
            if (container) item->transform()->SetParent(container, false);
            // Layers are built from the lowest up, so putting each tile last draws higher layers
            // over lower ones.
            item->transform()->SetAsLastSibling();
            int x = 0, y = 0;
            // The result is not checked: a tile with an unreadable position is still built, from
            // whatever was parsed and 0 for the rest, so that the tile count of the layer stays
            // whole.
            ParsePosition(layer.icons[i], x, y);
            // In 64 bits: neither the offset from the leftmost position nor the row count times
            // 8 needs to fit an int.
            const auto fromLeft = static_cast<std::int64_t>(x) - grid.minX;
            const auto fromBottom = 8 * static_cast<std::int64_t>(grid.rows) - y;
            // Centres the grid on the container: with 7 columns, x 0 lands at -3 pitches and x 48
            // at +3. Y runs the other way, so with 6 rows y 0 lands at +2.5 pitches, the top, and
            // y 40 at -2.5.
            const float X = sx * static_cast<float>(fromLeft) / 8.0f - W / 2 + sx / 2;
            const float Y = sy * static_cast<float>(fromBottom) / 8.0f - H / 2 - sy / 2;
            item->transform()->SetLocalPosition({X, Y, _mapLayerZSpacing * static_cast<float>(L)});
            item->transform()->SetLocalScale({1, 1, 1});
            item->SetName("mapItem_" + std::to_string(running));
            item->SetActive(true);

            // This record outlives the tile's moves: the cover tests and undo read the home
            // position from it, and IdOf reads the index. A layer with fewer types than positions
            // fills up with type 1.
            MapItemInfo info;
            info.layer = L;
            info.index = running;
            info.type = i < layer.itemTypes.size() ? layer.itemTypes[i] : 1;
            info.isShow = true;
            info.posX = X;
            info.posY = Y;
            if (MapItem* view = ViewOf(item)) view->SetItemInfo(info);

            if (qg::Button* button = ButtonOf(item)) {
                // A pooled tile still carries the listener of its last use, perhaps the one for
                // the holding row, so it is dropped before the new one goes on.
                button->onClick.RemoveAllListeners();
                Ref<GameObject> tile(item);
                button->onClick.AddListener([self, tile] {
                    if (NewMapView* board = self.Get(); board && tile) board->OnItemClick(tile.Get());
                });
            }
            _mapItemGos.emplace_back(item);
            ids.push_back(buildFirstId_ + running);
            tileById_.emplace_back(item);
            ++running;
        }
    }
    // A remembered tap of the previous board must not be undone on this one.
    model_.NewBoard(std::move(ids), _coffeeMergeRewards);
    SyncFromModel();
    // Masks need the finished tile list, so the cover test starts only after the loop. Taps open
    // later, at the end of ShowInitAni.
    StartCoverTest();
    StartCoroutine(ShowInitAni());
}

GameObject* NewMapView::GetItemPool() {
    while (!itemPool.empty()) {
        Ref<GameObject> pooled = itemPool.front();
        itemPool.pop_front();
        // Raw gives the address even when the tile is gone. Leaving a dead address in the set
        // would make ReturnItemToPool refuse a later tile that happens to get the same one.
        pooledItems_.erase(pooled.Raw());
        if (!pooled) continue;  // destroyed while pooled
        if (MapItem* view = ViewOf(pooled)) view->ResetVisualState();
        return pooled.Get();
    }
    GameObject* prefab = PrefabItem.Get();
    if (!prefab) return nullptr;
    // An empty pool grows by one tile. New tiles start inactive like pooled ones, so the caller
    // has to activate what it gets; null comes back only without a prefab or when the copy fails.
    GameObject* made = qg::Templates::Instantiate(prefab, PoolTransParent.Get(), false);
    if (made) made->SetActive(false);
    return made;
}

void NewMapView::ReturnItemToPool(GameObject* item) {
    if (!item) return;
    // The set mirrors the queue. Two cleanup paths may reach the same tile, and a second entry
    // would let one object be handed out as two tiles of the next board.
    if (!pooledItems_.insert(item).second) return;  // already pooled: one entry per tile
    if (MapItem* view = ViewOf(item)) view->ResetVisualState();
    item->SetActive(false);
    item->transform()->SetLocalScale({1, 1, 1});
    itemPool.emplace_back(item);
}

void NewMapView::RecycleItem(GameObject* item) {
    if (!item) return;
    // The tile leaves its row before it is pooled, so later child counts of the bar, the board or
    // the holding row do not include it. The button is enabled again because IntoBar had turned it
    // off.
    if (PoolTransParent) item->transform()->SetParent(PoolTransParent.Get(), false);
    SetButtonInteractable(item, true);
    ReturnItemToPool(item);
}

void NewMapView::RecycleAll(std::vector<Ref<GameObject>>& items) {
    for (auto& item : items) RecycleItem(item.Get());
    items.clear();
}

void NewMapView::RecycleHoldingRow() {
    Transform* row = removeParentTrans.Get();
    if (!row) return;
    // The children are gathered first, because recycling moves each one out of the row and would
    // shift the indices under the loop.
    std::vector<GameObject*> tiles;
    for (int i = 0; i < row->childCount(); ++i) tiles.push_back(row->GetChild(i)->gameObject());
    for (GameObject* tile : tiles) RecycleItem(tile);
}

void NewMapView::ClearMapParentItems() {
    Transform* container = mapParentTrans.Get();
    if (!container) return;
    std::vector<GameObject*> tiles;
    for (int i = 0; i < container->childCount(); ++i) {
        GameObject* child = container->GetChild(i)->gameObject();
        // Only children with a MapItem are tiles; other objects under the container stay. The list
        // is taken before moving anything, since moving a child changes the child count.
        if (ViewOf(child)) tiles.push_back(child);
    }
    for (GameObject* tile : tiles) {
        if (PoolTransParent) tile->transform()->SetParent(PoolTransParent.Get(), false);
        ReturnItemToPool(tile);
    }
}

void NewMapView::StartCoverTest() {
    // Passes asked for in one frame see the same board a frame later: one pass serves them all.
    if (coverPending_) return;
    // Set before the routine starts and cleared by it a frame later, so requests in between are
    // dropped instead of each running the pairwise test.
    coverPending_ = true;
    StartCoroutine(CheckItemMaskIsShow());
}

qg::Routine NewMapView::CheckItemMaskIsShow() {
    co_await qg::NextFrame{};
    // Cleared before the tiles are read, so a request made after this pass starts a new one rather
    // than being lost.
    coverPending_ = false;
    // The tiles that may cover, read once: the pairwise test then runs on plain numbers.
    struct Tile {
        MapItem* view;
        int layer;
        float x, y;
    };
    // Home positions are used, not the transforms, so tiles that are still gliding are judged by
    // the place they belong to.
    std::vector<Tile> tiles;
    tiles.reserve(_mapItemGos.size());
    for (const auto& item : _mapItemGos) {
        GameObject* tile = item.Get();
        if (!tile || !tile->activeSelf()) continue;
        if (MapItem* view = ViewOf(tile))
            tiles.push_back({view, view->mapItemInfo.layer, view->mapItemInfo.posX, view->mapItemInfo.posY});
    }
    // Two tiles overlap when their centres are closer than two radii: with radius 55, a higher
    // tile 100 away covers and one 110 away does not. Squares are compared, which gives the same
    // answer without a root for each pair.
    const float limit = 2 * _itemRadius;
    const float limitSquared = limit * limit;
    for (const Tile& me : tiles) {
        if (!me.view->ImgMask) continue;
        bool covered = false;
        // With no known tile size every tile counts as uncovered, and its mask is switched off.
        if (limit > 0) {
            for (const Tile& other : tiles) {
                if (other.layer <= me.layer) continue;
                const float dx = other.x - me.x, dy = other.y - me.y;
                if (dx * dx + dy * dy < limitSquared) {
                    covered = true;
                    break;
                }
            }
        }
        me.view->ImgMask->SetActive(covered);
    }
}

bool NewMapView::CheckItemBeMask(const MapItem& item) const {
    // The same rule as the mask pass, worked out at once for one tile and without touching its
    // mask. Only active tiles on a higher layer count, and a limit of 0 covers nothing because no
    // distance is below 0.
    const MapItemInfo& me = item.mapItemInfo;
    const float limit = 2 * _itemRadius;
    for (const auto& other : _mapItemGos) {
        GameObject* tile = other.Get();
        if (!tile || !tile->activeSelf()) continue;
        const MapItem* view = ViewOf(tile);
        if (!view || view == &item) continue;
        const MapItemInfo& them = view->mapItemInfo;
        if (them.layer <= me.layer) continue;
        const float dx = them.posX - me.posX, dy = them.posY - me.posY;
        if (std::sqrt(dx * dx + dy * dy) < limit) return true;
    }
    return false;
}

qg::Routine NewMapView::ShowInitAni() {
    // The last wait lasts as long as the slide, so _isStageOver is cleared, and taps are accepted,
    // only when the board has come to rest.
    co_await qg::WaitSeconds{0.1};
    if (Transform* container = mapParentTrans.Get())
        qg::DOLocalMoveY(container, -30, 0.65f).SetEase(qg::Ease::InSine);
    co_await qg::WaitSeconds{0.65};
    _isStageOver = false;
}

qg::Routine NewMapView::ApplySiblingOrderByPosition() {
    co_await qg::NextFrame{};
    // Masked tiles sort by layer, then from top to bottom: layer 2 at y 300 gives 19700. Unmasked
    // ones start at 100000000, so they come last and are drawn on top. The masks are read as they
    // stand, so the result depends on the last cover pass.
    auto key = [](const Ref<GameObject>& item) {
        const MapItem* view = ViewOf(item);
        if (!view) return 0.0;
        const bool masked = view->ImgMask && view->ImgMask->activeSelf();
        return masked ? view->mapItemInfo.layer * 10000.0 - view->mapItemInfo.posY
                      : 100000000.0 - view->mapItemInfo.posY;
    };
    std::stable_sort(_mapItemGos.begin(), _mapItemGos.end(),
                     [&](const auto& a, const auto& b) { return key(a) < key(b); });
    // The model gets the same order as the tile list and the siblings; undo later uses a slot
    // number from the model as an index into _mapItemGos.
    std::vector<int> order;
    for (std::size_t i = 0; i < _mapItemGos.size(); ++i) {
        GameObject* tile = _mapItemGos[i].Get();
        if (!tile) continue;
        tile->transform()->SetSiblingIndex(static_cast<int>(i));
        if (const int id = IdOf(tile); id >= 0) order.push_back(id);
    }
    model_.ReorderBoard(std::move(order));
}

// ---------------------------------------------------------------------------------------------
// Slot bar and merging

void NewMapView::OnItemClick(GameObject* item) {
    // The stage flag is tested before the button helper, so a tap on a stopped board does not
    // reach the helper at all.
    if (_isStageOver || !item) return;
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    IntoBar(item, true);
    // The tile has left the board, so tiles beneath it may now be free and the masks need a new
    // pass.
    StartCoverTest();
}

// For tiles coming back from the holding row. They left _mapItemGos when first tapped, so the
// untapped path neither removes them from it nor calls the model's Tap.
void NewMapView::MoveItemToSelectedArea(GameObject* item) { IntoBar(item, false); }

void NewMapView::IntoBar(GameObject* item, bool tapped) {
    const MapItem* view = ViewOf(item);
    const int id = IdOf(item);
    if (!view || id < 0) return;
    // Turned off first, so a second press during the glide cannot send the same tile into the bar
    // again.
    SetButtonInteractable(item, false);
    // Its x in the bar's coordinates (where it stands on screen) decides the slot of a new kind.
    if (Transform* bar = selectedParentTrans.Get()) item->transform()->SetParent(bar, true);
    const int kind = view->mapItemInfo.type;
    const float x = item->transform()->localPosition().x;
    const int barSize = GameToolManager::GetGameGrid();
    // BarX reads _selectedItems as they stand before the step, so this must come before
    // SyncFromModel adds the new tile to them.
    const std::vector<BoardEvent> events =
        tapped ? model_.Tap(id, kind, x, BarX(), barSize) : model_.ToBar(id, kind, x, BarX(), barSize);
    if (events.empty()) return;
    if (tapped) std::erase_if(_mapItemGos, [item](const Ref<GameObject>& t) { return t.Get() == item; });
    SyncFromModel();
    // A ToBar event places the tile and makes the others give way. BarFull only stops the board
    // here; whether it is lost is settled by the merge test after the landing.
    for (const BoardEvent& event : events) {
        if (event.type == BoardEvent::Type::ToBar) {
            item->transform()->SetSiblingIndex(event.slot);
            RepositionAllItems();
        } else if (event.type == BoardEvent::Type::BarFull) {
            StopForFullBar();
        }
    }

    Ref<NewMapView> self(this);
    Ref<GameObject> tile(item);
    // The growth takes 0.2 seconds, like the glide in RepositionAllItems, so the merge test runs
    // when the tile reaches its slot. The kind is copied because the tile itself may be gone by
    // then.
    qg::DOScale(item->transform(), 1.2f, 0.2f).OnComplete([self, tile, kind] {
        if (GameObject* t = tile.Get()) qg::DOScale(t->transform(), Vec3{0.9f, 0.9f, 1}, 0.1f);
        if (NewMapView* board = self.Get()) board->CheckForThreeSameType(kind);
    });
}

int NewMapView::CalculateInsertIndexForNewItem(int kind, Transform* itemTrans) const {
    return model_.InsertSlot(kind, itemTrans ? itemTrans->localPosition().x : 0, BarX());
}

int NewMapView::FindInsertPositionByCoordinate(float x) const { return BoardModel::FirstSlotRightOf(x, BarX()); }

void NewMapView::RepositionAllItems() {
    for (std::size_t k = 0; k < _selectedItems.size(); ++k) {
        GameObject* tile = _selectedItems[k].Get();
        if (!tile) continue;
        qg::DOLocalMove(tile->transform(), GetPositionByIndex(static_cast<int>(k)), 0.2f).SetEase(qg::Ease::OutBack);
    }
}

bool NewMapView::HasAnyMatch() const { return model_.HasAnyMatch(); }

void NewMapView::CheckGameOverBySelectedItems() {
    // Stops the board without a popup, unlike CheckGameFailedByGridNum, which does both.
    if (model_.BarIsFull(GameToolManager::GetGameGrid())) StopForFullBar();
}

void NewMapView::StopForFullBar() {
    // Besides blocking input, this leaves the outcome where the popups read it: not won, and the
    // stage it ended on.
    _isStageOver = true;
    GameLevelInfoManager::IsGameWin() = false;
    GameLevelInfoManager::GameStage() = _curStage;
}

void NewMapView::CheckForThreeSameType(int kind) {
    ShowMergeTest(model_.TestMerge(kind, GameToolManager::GetGameGrid()), kind);
}

void NewMapView::ShowMergeTest(const std::vector<BoardEvent>& events, int kind) {
    // Synced before the events are shown, because StopForFullBar and ShowStageCleared use
    // _curStage as it is after the step.
    SyncFromModel();
    for (const BoardEvent& event : events) {
        switch (event.type) {
        case BoardEvent::Type::Lost:
            StopForFullBar();
            OpenLossPopup();
            break;
        case BoardEvent::Type::StageCleared: ShowStageCleared(event.stage); break;
        case BoardEvent::Type::Merged: {
            if (event.diamonds > 0) GameDataManager::Instance().AddDiamonds(event.diamonds, true);
            std::vector<Ref<GameObject>> three;
            for (int id : event.tiles) {
                three.emplace_back(TileOf(id));
                // While they animate, the three belong to neither the bar nor the board. This list
                // is how a board reset still finds and recycles them.
                _eliminatingItems.push_back(three.back());
            }
            StartCoroutine(PlayCombineAnimationAndRemove(three));
            ReorderSelectedItems();
            // A further merge comes back through ShowMergeTest, which starts another retest, so
            // the chain runs until a retest reports no merge.
            StartCoroutine(CheckForAdditionalCombinations(kind));
            break;
        }
        default: break;
        }
    }
}

qg::Routine NewMapView::CheckForAdditionalCombinations(int kind) {
    co_await qg::NextFrame{};
    ShowMergeTest(model_.Retest(kind, GameToolManager::GetGameGrid()), kind);
}

void NewMapView::CheckGameFailedByGridNum() {
    // Goes by the plain tile count: with 7 slots, 6 tiles return here and 7 end the stage. No
    // merge is looked for.
    if (static_cast<int>(model_.Bar().size()) < GameToolManager::GetGameGrid()) return;
    StopForFullBar();
    OpenLossPopup();
}

void NewMapView::OpenLossPopup() {
    const LevelData& record = GameRevivalManager::Instance().GetLevelData(_gameLevel, GameDataManager::GameType());
    if (!GameConst::PopupMgr()) return;
    // A record with adCount 0 opens the revival popup; from 1 on, UIPassLevel is opened instead.
    GameConst::PopupMgr()->ShowPopup(record.adCount <= 0 ? UIConst::UIRevival : UIConst::UIPassLevel);
}

void NewMapView::ReorderSelectedItems() {
    // The model regroups first and the bar list is rebuilt from it, so the loop moves each tile to
    // its new slot. Sibling order follows the slots as well.
    model_.Regroup();
    SyncBar();
    for (std::size_t k = 0; k < _selectedItems.size(); ++k) {
        GameObject* tile = _selectedItems[k].Get();
        if (!tile) continue;
        qg::DOLocalMove(tile->transform(), GetPositionByIndex(static_cast<int>(k)), 0.3f).SetEase(qg::Ease::OutBack);
        tile->transform()->SetSiblingIndex(static_cast<int>(k));
    }
}

qg::Routine NewMapView::PlayCombineAnimationAndRemove(std::vector<Ref<GameObject>> items) {
    if (items.size() != 3) {
        ToolUtil::LogError("消除的item数量不是3个: " + std::to_string(items.size()));
        co_return;
    }
    // A board cleared meanwhile (next stage, restart) has taken these tiles back already.
    const std::uint64_t generation = boardGeneration_;
    GameObject* middle = items[1].Get();
    // Kind and position are read before the wait, since the tiles may be recycled meanwhile and
    // the kind is still needed for the count.
    const int kind = ViewOf(middle) ? ViewOf(middle)->mapItemInfo.type : 0;
    const Vec3 P = middle ? middle->transform()->localPosition() : Vec3{};
    auto sequence = qg::Tweens::Sequence();
    // Only the outer two move: they slide onto the middle tile and shrink to nothing, while the
    // middle one stays to play the pop. All three share one parent, so the local position fits
    // them all.
    for (int side : {0, 2}) {
        GameObject* tile = items[static_cast<std::size_t>(side)].Get();
        if (!tile) continue;
        sequence.Join(qg::DOLocalMove(tile->transform(), P, 0.1f).SetEase(qg::Ease::OutQuad));
        qg::DOScale(tile->transform(), 0.0f, 0.1f);
    }
    sequence.SetLink(LifeToken());
    co_await qg::WaitSeconds{0.1};
    // The tiles went back with the old board; the merge itself still counts.
    if (generation != boardGeneration_) {
        // Every way out of this routine from here on counts the merge exactly once, including the
        // one where the board was replaced.
        MapManager::Instance().AddConflateTimes(kind);
        co_return;
    }

    if (MapItem* view = ViewOf(items[1])) {
        // When this merge cleared the stage, _curStage is already the next one, so the hearts must
        // fly to the one before it. It is read after the wait, when all events of the merge have
        // been handled.
        const int target = _isStageOver ? _curStage - 1 : _curStage;
        Ref<NewMapView> self(this);
        // The flight runs beside the pop animation. Its end calls RefreshHeartInfo, which moves
        // the progress on and starts the next stage or the win.
        PlayHeartFlyEffect(view->transform()->position(), target, [self] {
            if (NewMapView* board = self.Get()) board->RefreshHeartInfo();
        });
        MapManager::Instance().PlayConflateSounds();
        co_await PlaySpineAnimationAndWait(Ref<MapItem>(view));
        if (generation != boardGeneration_) {
            MapManager::Instance().AddConflateTimes(kind);
            co_return;
        }
    }
    for (const auto& item : items) {
        GameObject* tile = item.Get();
        if (!tile) continue;
        if (PoolTransParent) tile->transform()->SetParent(PoolTransParent.Get(), false);
        SetButtonInteractable(tile, true);
        // Taken off the list before pooling, so a later board reset does not recycle a tile that
        // may already be in use again.
        std::erase_if(_eliminatingItems, [tile](const Ref<GameObject>& t) { return t.Get() == tile; });
        ReturnItemToPool(tile);
    }
    co_await qg::WaitSeconds{0.1};
    ReorderSelectedItems();
    MapManager::Instance().AddConflateTimes(kind);
}

qg::Routine NewMapView::PlaySpineAnimationAndWait(Ref<MapItem> view) {
    if (!view) co_return;
    // Shared with the callback, so a call that comes after this routine has ended writes to memory
    // that still exists.
    auto done = std::make_shared<bool>(false);
    view->PlayPopSpine([done] { *done = true; });
    // A board cleared meanwhile resets the tile, which drops the callback: stop waiting then.
    // (Polled with plain frames: a predicate object inside the co_await expression is not
    // destroyed reliably by this compiler.)
    const std::uint64_t generation = boardGeneration_;
    while (!*done && view && generation == boardGeneration_) co_await qg::NextFrame{};
}

void NewMapView::InitCoffeeRewardInfo() {
    _coffeeMergeRewards.clear();
    _coffeeMergeRewardIndex = 0;
    // The first layer with a list supplies the rewards for the whole board. If there is none, each
    // layer adds its single value, so layers with 5, 0 and 2 give the list 5, 0, 2.
    for (const MapLayerData& layer : _mapData) {
        if (!layer.starsRewards.empty()) {
            _coffeeMergeRewards = layer.starsRewards;
            return;
        }
    }
    for (const MapLayerData& layer : _mapData) _coffeeMergeRewards.push_back(layer.starsReward);
}

void NewMapView::HandleCoffeeMergeReward(int kind) {
    const int amount = model_.PayCoffee(kind);
    // The payout changes the model's reward index, so the copy is refreshed even when the amount
    // is 0 and no diamonds are added.
    SyncFromModel();
    if (amount > 0) GameDataManager::Instance().AddDiamonds(amount, true);
}

// ---------------------------------------------------------------------------------------------
// Stages, hearts and level end

int NewMapView::HeartCount() const { return static_cast<int>(Hearts.size()); }

int NewMapView::QuotaOf(int stage) const { return model_.QuotaOf(stage); }

void NewMapView::InitAccAllConTimes() {
    model_.CountEarlierStages();
    SyncFromModel();
}

void NewMapView::InitHeartInfo() {
    // Three maps make a level. GenerateMapItem clamps the stage with this, so it must be set
    // before each build.
    _curLevelMapCount = 3;
    model_.SetQuotas(GameLevelInfoManager::Instance().GetGameStageHeartTimes());
    InitAccAllConTimes();
    for (int i = 0; i < HeartCount(); ++i) {
        GameObject* heart = Hearts[static_cast<std::size_t>(i)].Get();
        if (!heart) continue;
        if (GameObject* img = heart->Find("Img")) {
            // Hearts before the current stage are lit: at stage 2 these are hearts 0 and 1, and
            // the slider goes to 2 / 3. The scale is reset because a win animation may have left
            // it changed.
            img->SetActive(i < _curStage);
            img->transform()->SetLocalScale({1, 1, 1});
        }
    }
    if (HeartSlider) qg::DOValue(HeartSlider.Get(), static_cast<float>(_curStage) / 3.0f, 0.1f);
    if (TxtHeart) TxtHeart->SetText(std::to_string(_accConTimes));
}

void NewMapView::ResetHeartInfo() {
    GameLevelInfoManager::Instance().SaveStage(0);
    model_.StartLevel(_curStage);
    SyncFromModel();
    for (const auto& heart : Hearts)
        if (heart)
            if (GameObject* img = heart->Find("Img")) img->SetActive(false);
    if (HeartSlider) qg::DOValue(HeartSlider.Get(), 0, 0.1f);
    if (TxtHeart) TxtHeart->SetText("0");
}

void NewMapView::InitializeHeartFlyPool() {
    if (!HeartFlyPrefab) {
        ToolUtil::LogError("HeartFlyPrefab未设置！");
        return;
    }
    // The fallback is stored in the member, because the methods that fetch and return flyers use
    // the same parent later.
    if (!HeartFlyParent) HeartFlyParent = PoolTransParent;
    for (int i = 0; i < _heartFlyPoolSize; ++i) {
        GameObject* flyer = qg::Templates::Instantiate(HeartFlyPrefab.Get(), HeartFlyParent.Get(), false);
        if (!flyer) break;
        flyer->SetActive(false);
        _heartFlyPool.emplace_back(flyer);
    }
}

GameObject* NewMapView::GetHeartFlyFromPool() {
    // Flyers destroyed while pooled are dropped on the way. When none is left a new one is made,
    // so the pool size is a starting stock and not a limit.
    while (!_heartFlyPool.empty()) {
        Ref<GameObject> flyer = _heartFlyPool.front();
        _heartFlyPool.pop_front();
        if (flyer) return flyer.Get();
    }
    if (!HeartFlyPrefab) return nullptr;
    GameObject* flyer = qg::Templates::Instantiate(HeartFlyPrefab.Get(), HeartFlyParent.Get(), false);
    if (!flyer) return nullptr;
    flyer->transform()->SetLocalScale({1, 1, 1});
    flyer->SetActive(false);
    return flyer;
}

void NewMapView::ReturnHeartFlyToPool(GameObject* flyer) {
    if (!flyer) return;
    flyer->SetActive(false);
    // Undoes what a flight changed: the parent, the end scale and possibly the alpha. The next
    // flight can then start from a clean flyer.
    if (HeartFlyParent) flyer->transform()->SetParent(HeartFlyParent.Get(), false);
    flyer->transform()->SetLocalScale({1, 1, 1});
    if (auto* image = flyer->GetComponent<qg::Image>()) image->SetAlpha(1);
    _heartFlyPool.emplace_back(flyer);
}

qg::Vec3 NewMapView::GetHeartCenterPosition(GameObject* heart) const {
    return heart ? heart->transform()->position() : Vec3{};
}

void NewMapView::AddConTimes() {
    // Counts a merge without tiles or animation, and handles only the stage clear that may follow
    // from it.
    const std::vector<BoardEvent> events = model_.CountMerge();
    SyncFromModel();
    for (const BoardEvent& event : events)
        if (event.type == BoardEvent::Type::StageCleared) ShowStageCleared(event.stage);
}

void NewMapView::ShowStageCleared(int stage) {
    SendStageEvent("game_end", stage);
    // The event names the cleared stage, while _curStage, synced beforehand, is what gets saved.
    // Input stays blocked until the next board has slid in.
    GameLevelInfoManager::Instance().SaveStage(_curStage);
    _isStageOver = true;
}

void NewMapView::PlayHeartFlyEffect(Vec3 startWorld, int targetIndex, std::function<void()> onComplete) {
    // An index past the end goes to the last heart, so with 3 hearts index 3 becomes 2. With no
    // hearts it becomes -1, and the branch below finishes at once.
    if (targetIndex >= HeartCount()) targetIndex = HeartCount() - 1;
    GameObject* heart = targetIndex >= 0 && targetIndex < HeartCount() ? Hearts[static_cast<std::size_t>(targetIndex)].Get()
                                                                        : nullptr;
    if (!heart) {
        ToolUtil::LogError("目标爱心索引无效：" + std::to_string(targetIndex));
        // The callback must run even when nothing flies, because the progress and the stage change
        // depend on it.
        if (onComplete) onComplete();
        return;
    }
    // Without any flyer to send nothing could land: the flight is over at once.
    if (!HeartFlyPrefab && _heartFlyPool.empty()) {
        if (onComplete) onComplete();
        return;
    }
    const Vec3 target = GetHeartCenterPosition(heart);
    const int n = qg::Random::Range(5, 7);
    // All flights share one counter and one callback. With 5 flyers the first four landings only
    // count, and the fifth runs the callback once.
    auto landed = std::make_shared<int>(0);
    auto shared = std::make_shared<std::function<void()>>(std::move(onComplete));
    for (int i = 0; i < n; ++i) {
        StartCoroutine(SingleHeartFlyCoroutine(startWorld, target, 0, [landed, shared, n] {
            if (++*landed == n && *shared) (*shared)();
        }));
    }
}

qg::Routine NewMapView::SingleHeartFlyCoroutine(Vec3 startWorld, Vec3 targetWorld, float delay,
                                                std::function<void()> onComplete) {
    if (delay > 0) co_await qg::WaitSeconds{delay};
    GameObject* flyer = GetHeartFlyFromPool();
    if (!flyer) {
        // A missing flyer counts as landed; otherwise the counter would never reach its total and
        // the callback would not run.
        if (onComplete) onComplete();
        co_return;
    }
    flyer->transform()->SetParent(transform(), false);
    // The parent is set first and the world position after it, so the local position read below is
    // in the board's coordinates. The burst offset is added to that.
    flyer->transform()->SetPosition(startWorld);
    flyer->transform()->SetLocalScale({0, 0, 0});
    flyer->SetActive(true);
    flyer->transform()->SetLocalRotationZ(qg::Random::Range(-15.0f, 15.0f));
    const Vec3 local = flyer->transform()->localPosition();
    const Vec3 burst{local.x + qg::Random::Range(-170.0f, 170.0f), local.y + qg::Random::Range(-140.0f, 140.0f), local.z};
    Ref<NewMapView> self(this);
    Ref<GameObject> flyerRef(flyer);
    // Grow 0.2, burst 0.1, pause 0.1 and flight 0.35 add up to 0.75 seconds. The burst is a local
    // move, while the last leg goes to the heart's world position.
    auto flight = qg::Tweens::Sequence()
                      .Append(qg::DOScale(flyer->transform(), _heartEndScale, 0.2f))
                      .Append(qg::DOLocalMove(flyer->transform(), burst, 0.1f).SetEase(qg::Ease::OutQuad))
                      .AppendInterval(0.1f)
                      .Append(qg::DOMove(flyer->transform(), targetWorld, 0.35f).SetEase(qg::Ease::InQuad))
                      .SetLink(flyer->LifeToken(), flyer)
                      .OnComplete([self, flyerRef, onComplete] {
                          // The flyer goes back to the pool before the landing is reported, so
                          // work started by the callback can already use it.
                          if (NewMapView* board = self.Get()) board->ReturnHeartFlyToPool(flyerRef.Get());
                          if (onComplete) onComplete();
                      });
    // Ends with the flight; a flight that dies with its heart (or is killed) ends it too.
    co_await flight.Completion();
}

float NewMapView::CalculateProgressValue(int stage) const {
    return BoardModel::Progress(stage, _curStageConTimes, _heartStageTimes);
}

void NewMapView::RefreshHeartInfo() {
    // Runs when the last flyer of a merge has landed, well after the model counted the merge. A
    // landing the model does not count changes nothing on screen.
    const BoardModel::Landing landing = model_.LandFlight();
    if (!landing.counted) return;
    if (HeartSlider) qg::DOValue(HeartSlider.Get(), landing.progress, 0.1f);
    if (TxtHeart) TxtHeart->SetText(std::to_string(_accConTimes));

    if (!landing.cleared) {
        // The heart of the running stage pulses, capped at index 2, the last of the three stages.
        const int pulse = std::min(_curStage, 2);
        if (pulse >= 0 && pulse < HeartCount())
            if (GameObject* heart = Hearts[static_cast<std::size_t>(pulse)].Get())
                qg::Tweens::Sequence()
                    .Append(qg::DOScale(heart->transform(), 1.15f, 0.1f))
                    .Append(qg::DOScale(heart->transform(), 1.0f, 0.1f))
                    .SetLink(heart->LifeToken(), heart->transform());
        return;
    }

    const int cleared = _curStage - 1;
    if (cleared >= 0 && cleared < HeartCount())
        if (GameObject* heart = Hearts[static_cast<std::size_t>(cleared)].Get())
            if (GameObject* img = heart->Find("Img")) {
                // Shrunk before it is shown, so the heart does not flash at full size before it
                // pops in.
                img->transform()->SetLocalScale({0, 0, 0});
                img->SetActive(true);
                qg::Tweens::Sequence()
                    .Append(qg::DOScale(img->transform(), 1.2f, 0.1f))
                    .Append(qg::DOScale(img->transform(), 1.0f, 0.1f))
                    .SetLink(img->LifeToken(), img->transform());
            }
    SyncFromModel();
    if (!landing.levelWon) {
        // Only the level's last stage goes on below. The others ask for a stage change, which
        // comes back to OnChangeStageFinish.
        StartCoroutine(RefreshStage());
        return;
    }
    // Several flights may still land after the win. The flag keeps the level from being advanced
    // and the popup from being opened twice.
    if (_isOpenPop) return;
    _isOpenPop = true;
    SendStageEvent("game_end", 3);
    // A won level starts its next attempt with a fresh revival record (its one ad revival again).
    GameRevivalManager::Instance().DeleteLevelData(_gameLevel, GameDataManager::GameType());
    // Advances the stored level, while _gameLevel keeps the one just won. That is why the photo
    // load further down still asks for the finished level.
    GameDataManager::Instance().AddGameLevel();
    // Set before the popup opens, since the popup chooses its win or loss view from this flag.
    GameLevelInfoManager::IsGameWin() = true;
    if (GameConst::PopupMgr()) GameConst::PopupMgr()->ShowPopup(UIConst::NewGameResult);
    // Its outcome is not used here; a failure is logged where the task ends.
    Links().LoadLoverPhoto(_gameLevel).Forget();
}

qg::Routine NewMapView::RefreshStage() {
    if (_isOpenPop) co_return;
    // Stays set until OnChangeStageFinish clears it, so flights landing during the change do not
    // request it again.
    _isOpenPop = true;
    co_await qg::WaitSeconds{0.1};
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_CHANGE_STAGE, std::any(_curStage));
}

void NewMapView::OnChangeStageFinish(std::uint32_t, const std::any&) {
    // The stage change has been answered, so the flag is released here and the next board's own
    // end can be handled.
    _isOpenPop = false;
    for (const auto& item : _mapItemGos) {
        GameObject* tile = item.Get();
        const MapItem* view = ViewOf(tile);
        if (!tile || !view) continue;
        qg::DOLocalMove(tile->transform(), Vec3{view->mapItemInfo.posX, tile->transform()->localPosition().y, 0}, 2.0f)
            .SetEase(qg::Ease::InBack);
    }
    StartCoroutine(InitNewMap());
}

qg::Routine NewMapView::InitNewMap() {
    // Raised before any tile is recycled, so merge routines that wake later see the change and
    // leave tiles alone that may already belong to the new board.
    ++boardGeneration_;
    RecycleAll(_selectedItems);
    RecycleHoldingRow();
    RecycleAll(_mapItemGos);
    RecycleAll(_eliminatingItems);
    // GenerateMapItem restarts the ids only when it finds the bar and the holding row empty, so
    // the model lets go of its tiles before the build.
    model_.ClearTiles();
    co_await qg::WaitSeconds{0.06};
    GenerateMapItem();
}

void NewMapView::NewRoundGame(std::uint32_t, const std::any&) {
    model_.StartLevel(0);
    SyncFromModel();
    _isStageOver = false;
    _isOpenPop = false;
    // Read again because a win may have advanced the level. The calls that follow drop the revival
    // record and cached maps under this new number.
    _gameLevel = GameDataManager::Instance().GetGameLevel();
    GameRevivalManager::Instance().DeleteLevelData(_gameLevel, GameDataManager::GameType());
    GameLevelInfoManager::Instance().ClearLevelMapCache(_gameLevel);
    StartCoroutine(InitNewRoundMap());
}

qg::Routine NewMapView::InitNewRoundMap() {
    // Clears the board in the same way as InitNewMap, but also resets the saved stage and the
    // hearts, since a new round begins at stage 0.
    ++boardGeneration_;
    RecycleAll(_selectedItems);
    RecycleAll(_eliminatingItems);
    RecycleHoldingRow();
    RecycleAll(_mapItemGos);
    model_.ClearTiles();
    _mapData.clear();
    GameLevelInfoManager::Instance().SaveStage(0);
    // Before the build, as it sets the quotas and the map count for the level that is starting.
    InitHeartInfo();
    co_await qg::WaitSeconds{0.1};
    GenerateMapItem();
}

void NewMapView::Revive(const char* eventName, bool countCoins) {
    // Only the coin path counts on the level's record; the ad path passes false.
    if (countCoins) GameRevivalManager::Instance().IncrementAdCount(_gameLevel, GameDataManager::GameType());
    SendStageEvent(eventName, _curStage);
    // Forgets the remembered tap too.
    OnUseRemoveTool();
    // Released after the remove tool has taken tiles out of the bar, so play goes on with the
    // slots it freed.
    _isStageOver = false;
    _isOpenPop = false;
}

void NewMapView::OnRevivalByAd(std::uint32_t, const std::any&) { Revive("game_revival_ad", false); }
void NewMapView::OnRevivalByCoins(std::uint32_t, const std::any&) { Revive("game_revival_coins", true); }

// ---------------------------------------------------------------------------------------------
// Tools and holding row

void NewMapView::SetToolInfo(std::uint32_t, const std::any&) {
    // Serves as a message handler and is also called directly after each use of a tool. The number
    // is written even when the stock is 0, but its badge is hidden then.
    const std::pair<const Ref<qg::Button>*, int> tools[] = {
        {&BtnRemove, GameToolManager::GetGameRemove()},
        {&BtnRefresh, GameToolManager::GetGameRefresh()},
        {&BtnUndo, GameToolManager::GetGameUndo()},
    };
    for (const auto& [button, stock] : tools) {
        qg::Button* b = button->Get();
        if (!b) continue;
        GameObject* badge = b->gameObject()->Find("GoNum");
        if (badge) badge->SetActive(stock > 0);
        if (GameObject* text = b->gameObject()->Find("GoNum/TxtNum"))
            if (auto* t = text->GetComponent<qg::Text>()) t->SetText(std::to_string(stock));
    }
}

void NewMapView::OpenToolPopup(const std::string& toolWord) {
    GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, ToolUtil::GetConfigLanStr("quantity_enough_tips"));
    // Tells the popup which tool to offer, so it has to be set before the popup opens.
    GameToolManager::addToolType() = toolWord;
    if (GameConst::PopupMgr()) GameConst::PopupMgr()->ShowPopup(UIConst::AddToolPopup);
}

void NewMapView::OnBtnUndoClick() {
    if (_isStageOver) return;
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    // Tested before the stock, so a press with nothing to undo costs no tool and opens no purchase
    // popup.
    if (model_.LastTap() < 0) {
        GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, ToolUtil::GetConfigLanStr("not_undo_item_tips"));
        return;
    }
    if (GameToolManager::GetGameUndo() <= 0) {
        OpenToolPopup("undo");
        return;
    }
    GameToolManager::Instance().AddGameUndo(-1);
    SetToolInfo();
    OnUseUndoTool();
}

void NewMapView::OnUseUndoTool() {
    BIManager::Instance().SendBI("tool_use", {{"tool_name", std::string("undo")},
                                              {"level", GameDataManager::Instance().GetGameLevel()}});
    const std::vector<BoardEvent> events = model_.Undo();
    SyncFromModel();
    for (const BoardEvent& event : events) {
        GameObject* found = TileOf(event.tile);
        if (event.type != BoardEvent::Type::BackToBoard || !found) continue;
        // The stored record still holds the tile's place on the board, whichever slot it stood in,
        // so undo needs no saved position.
        const MapItemInfo& info = ViewOf(found)->mapItemInfo;
        Transform* container = mapParentTrans.Get();
        // Keeping the world position lets the tile glide from the bar to its old place instead of
        // jumping there.
        if (container) found->transform()->SetParent(container, true);
        qg::DOLocalMove(found->transform(), Vec3{info.posX, info.posY, 0}, 0.1f);
        qg::DOScale(found->transform(), 1.0f, 0.1f);
        SetButtonInteractable(found, true);
        // Back in drawing order before the first board tile with a higher running index, so it
        // is never drawn over the tiles that cover it.
        const std::size_t at = std::min(static_cast<std::size_t>(event.slot), _mapItemGos.size());
        GameObject* before = at < _mapItemGos.size() ? _mapItemGos[at].Get() : nullptr;
        _mapItemGos.insert(_mapItemGos.begin() + static_cast<std::ptrdiff_t>(at), Ref<GameObject>(found));
        if (container) {
            if (before) found->transform()->SetSiblingIndex(before->transform()->GetSiblingIndex());
            else found->transform()->SetAsLastSibling();
        }
        StartCoverTest();
        // Closes the gap that the tile left in the bar; the bar list was already synced above.
        RepositionAllItems();
    }
}

void NewMapView::OnBtnRefreshClick() {
    if (_isStageOver) return;
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    if (GameToolManager::GetGameRefresh() <= 0) {
        OpenToolPopup("refresh");
        return;
    }
    // A refresh changes the board, so the tap made before it can no longer be undone.
    model_.ForgetLastTap();
    SyncFromModel();
    GameToolManager::Instance().AddGameRefresh(-1);
    SetToolInfo();
    OnUseRefresh();
}

void NewMapView::OnUseRefresh() {
    BIManager::Instance().SendBI("tool_use", {{"tool_name", std::string("refresh")},
                                              {"level", GameDataManager::Instance().GetGameLevel()}});
    Transform* container = mapParentTrans.Get();
    if (!container) return;
    std::vector<MapItem*> views;
    std::vector<int> kinds;
    // Only tiles under the map container are gathered, so those in the bar and the holding row
    // keep their kinds. Both lists run in parallel: kinds[k] belongs to views[k].
    for (int i = 0; i < container->childCount(); ++i)
        if (MapItem* view = ViewOf(container->GetChild(i)->gameObject())) {
            views.push_back(view);
            kinds.push_back(view->mapItemInfo.type);
        }
    kinds = model_.Shuffle(std::move(kinds));
    SyncFromModel();
    for (std::size_t k = 0; k < views.size(); ++k) {
        // Only the kind is replaced. Position, layer and above all the index stay, since IdOf
        // works out the tile's id from the index.
        MapItemInfo info = views[k]->mapItemInfo;
        info.type = kinds[k];
        views[k]->SetRefreshInfo(info);
    }
    StartCoverTest();
}

void NewMapView::OnBtnRemoveClick() {
    if (_isStageOver) return;
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    // An empty bar returns before the stock is looked at, so nothing is spent and no popup opens.
    if (model_.Bar().empty()) return;
    if (GameToolManager::GetGameRemove() <= 0) {
        OpenToolPopup("remove");
        return;
    }
    model_.ForgetLastTap();
    SyncFromModel();
    GameToolManager::Instance().AddGameRemove(-1);
    SetToolInfo();
    OnUseRemoveTool();
    BIManager::Instance().SendBI("tool_use", {{"tool_name", std::string("remove")},
                                              {"level", GameDataManager::Instance().GetGameLevel()}});
}

void NewMapView::OnUseRemoveTool() {
    // Also used by Revive, without cost, which is why the stock is reduced in the button handler
    // and not here.
    const std::vector<BoardEvent> events = model_.Remove();
    SyncFromModel();
    for (const BoardEvent& event : events)
        if (event.type == BoardEvent::Type::ToHolding) MoveItemToRemoveArea(TileOf(event.tile));
    // The tiles left in the bar move up to the slots that have become free.
    RepositionAllItems();
}

void NewMapView::MoveItemToRemoveArea(GameObject* item) {
    if (!item) return;
    SetButtonInteractable(item, true);
    if (qg::Button* button = ButtonOf(item)) {
        // The same button now has to bring the tile back from the holding row, so the board's tap
        // handler is replaced rather than added to.
        button->onClick.RemoveAllListeners();
        Ref<NewMapView> self(this);
        Ref<GameObject> tile(item);
        button->onClick.AddListener([self, tile] {
            if (NewMapView* board = self.Get(); board && tile) board->OnRemoveItemClick(tile.Get());
        });
    }
    Transform* row = removeParentTrans.Get();
    if (!row) return;
    item->transform()->SetParent(row, true);
    item->transform()->SetAsLastSibling();
    // Counted after the tile has joined, so n - 1 is its own place: with a spacing of 120, the
    // third tile goes to 240 - 500 = -260.
    const int n = row->childCount();
    qg::DOLocalMove(item->transform(), Vec3{_itemSpacing * static_cast<float>(n - 1) - 500, 0, 0}, 0.2f);
}

void NewMapView::OnRemoveItemClick(GameObject* item) {
    if (_isStageOver || !item) return;
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    MoveItemToSelectedArea(item);
    // IntoBar has already moved the tile to the bar, so the later pass sees only the tiles that
    // remain and closes the gap.
    StartCoroutine(RefreshRemovePos(0.1f));
}

qg::Routine NewMapView::RefreshRemovePos(float wait) {
    co_await qg::WaitSeconds{wait};
    Transform* row = removeParentTrans.Get();
    if (!row) co_return;
    // Uses the same formula as MoveItemToRemoveArea, so tiles that have not lost a neighbour stay
    // where they are.
    for (int j = 0; j < row->childCount(); ++j)
        qg::DOLocalMoveX(row->GetChild(j), _itemSpacing * static_cast<float>(j) - 500, 0.2f);
}

// ---------------------------------------------------------------------------------------------
// Showing the model's steps

void NewMapView::SyncFromModel() {
    // These members are copies for the view; the model decides. A change made to them directly
    // would be lost at the next sync, so changes go through the model, followed by this call.
    _curStage = model_.Stage();
    _curStageConTimes = model_.StageMerges();
    _accConTimes = model_.LevelMerges();
    if (_heartStageTimes != model_.Quotas()) _heartStageTimes = model_.Quotas();
    _lastClickItemIndex = model_.LastTap();
    _coffeeMergeRewardIndex = model_.CoffeeMerges();
    SyncBar();
}

void NewMapView::SyncBar() {
    _selectedItems.clear();
    // Entry k is slot k. A tile that no longer exists stays in the list as null, so the slots
    // behind it keep their numbers.
    for (const BoardModel::Tile& tile : model_.Bar()) _selectedItems.emplace_back(TileOf(tile.index));
}

std::vector<float> NewMapView::BarX() const {
    // Gives one entry for each slot, in slot order, as the model expects. The values are live, so
    // a tile still gliding reports where it is now.
    std::vector<float> xs;
    xs.reserve(_selectedItems.size());
    for (const auto& item : _selectedItems) {
        const GameObject* tile = item.Get();
        // A tile gone from under the bar stands nowhere: nothing is inserted before it by x.
        xs.push_back(tile ? tile->transform()->localPosition().x : -std::numeric_limits<float>::infinity());
    }
    return xs;
}

GameObject* NewMapView::TileOf(int id) const {
    // Any id outside the table, including the -1 that IdOf returns for unknown tiles, gives null,
    // as does a tile that has been destroyed.
    if (id < 0 || id >= static_cast<int>(tileById_.size())) return nullptr;
    return tileById_[static_cast<std::size_t>(id)].Get();
}

int NewMapView::IdOf(const GameObject* item) const {
    if (!item) return -1;
    // A tile of the current build: its running index.
    if (const MapItem* view = ViewOf(item)) {
        // With a start of 60, index 4 points to id 64, and the table must confirm it: an older
        // tile with index 4 points there too but is a different object. Checking this first also
        // matters for reused tiles, which may still be listed under an older id.
        const int id = buildFirstId_ + view->mapItemInfo.index;
        if (TileOf(id) == item) return id;
    }
    // Only tiles of earlier builds, such as those kept in the bar, need this search through the
    // whole table.
    for (std::size_t id = 0; id < tileById_.size(); ++id)
        if (tileById_[id].Raw() == item) return static_cast<int>(id);
    return -1;
}
