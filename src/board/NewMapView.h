#pragma once
#include "platform/core/GameContext.h"
#include "board/BoardModel.h"
#include "board/MapLayerData.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"
#include "platform/core/Task.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class Slider;
class Text;
class Transform;
} // namespace qg
class MapItem;

// What the board asks of the photo content.
struct NewMapViewLinks : qg::LinkSet {
    // The character photo a won level fetches (one photo of the level's character).
    qg::Link<qg::Task<void>(int level)> LoadLoverPhoto{*this, "NewMapView.LoadLoverPhoto"};
};

// The board of the in-game page: the tiles of the current stage, the slot bar, the holding row,
// the three hearts with their progress bar and the three tool buttons. It talks to the page
// only through messages (the stage change, restart, revival and tool refreshes).
//
// The rules of play (where a tile goes, triples, the loss, stage quotas, the tools) are its
// BoardModel's; the board shows what the model decided: it moves and animates the tiles, sends the
// analytics and opens the popups. The stage counters and tile lists below follow the model after
// every step. A tile goes board -> slot bar -> merge -> pool; tiles and heart flyers are pooled
// for the whole level. Input (board taps, tools, holding-row taps) is refused while _isStageOver
// holds. Main loop only.
class NewMapView : public qg::Behaviour {
public:
    const char* TypeName() const override { return "NewMapView"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

    // The photo content's part in a win (NewMapViewLinks), wired at start-up.
    static NewMapViewLinks& Links() { return qg::LinksOf<NewMapViewLinks>::Get(); }

    static constexpr int CoffeeItemType = BoardModel::CoffeeKind;

    // The rules' state of the level being played.
    const BoardModel& Model() const { return model_; }

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnRemove, BtnRefresh, BtnUndo;
    qg::Ref<qg::Text> TxtHeart;
    std::vector<qg::Ref<qg::GameObject>> Hearts;
    qg::Ref<qg::Slider> HeartSlider;
    qg::Ref<qg::GameObject> PrefabItem;
    qg::Ref<qg::Transform> PoolTransParent;
    qg::Ref<qg::Transform> mapParentTrans;
    qg::Ref<qg::Transform> selectedParentTrans;
    qg::Ref<qg::GameObject> HeartFlyPrefab;
    qg::Ref<qg::Transform> HeartFlyParent;
    qg::Ref<qg::Transform> removeParentTrans;
    // Board settings.
    float _mapLayerZSpacing = 1;
    float _mapItemHorizontalOverlap = 4;
    float _mapItemVerticalOverlap = 20;
    float _mapMaskRadiusFactor = 0.85f;
    int _heartFlyPoolSize = 15;
    float _heartEndScale = 0.8f;
    float _itemSpacing = 130;
    float _startOffsetX = -470;

    // ---- State ----
    std::deque<qg::Ref<qg::GameObject>> itemPool;
    std::vector<qg::Ref<qg::GameObject>> _mapItemGos;       // board tiles, build order
    std::vector<qg::Ref<qg::GameObject>> _selectedItems;    // slot bar, slot 0 first
    std::vector<qg::Ref<qg::GameObject>> _eliminatingItems; // merges in progress
    std::deque<qg::Ref<qg::GameObject>> _heartFlyPool;
    std::vector<MapLayerData> _mapData;
    bool _isStageOver = false;
    int _gameLevel = 0;
    int _curStageConTimes = 0;
    int _curStage = 0;
    int _accConTimes = 0;
    std::vector<int> _heartStageTimes;
    int _curLevelMapCount = 3;
    std::vector<int> _coffeeMergeRewards;
    int _coffeeMergeRewardIndex = 0;
    int _lastClickItemIndex = -1;
    std::mt19937 _random;
    float _itemRadius = 0;
    bool _isOpenPop = false;

    // ---- Board build and layout ----
    void GenerateMapItem();
    qg::Vec2 GetMapItemSize() const;
    qg::Vec2 GetMapItemSpacing(float defaultPadX, float defaultPadY, float itemWidth, float itemHeight) const;
    struct GridSize {
        int minX = 0;
        float columns = 1;
        int rows = 1;
    };
    GridSize GetMapGridSize() const;
    float GetMapFitScale(float mapWidth, float mapHeight, float itemWidth, float itemHeight) const;
    float GetItemMaskRadius(float itemWidth, float itemHeight) const;
    qg::Vec3 GetPositionByIndex(int index) const;
    qg::GameObject* GetItemPool();
    void ReturnItemToPool(qg::GameObject* item);
    void ClearMapParentItems();
    qg::Routine CheckItemMaskIsShow();
    bool CheckItemBeMask(const MapItem& item) const;
    qg::Routine ShowInitAni();
    qg::Routine ApplySiblingOrderByPosition();
    void StartGame();

    // ---- Slot bar and merging ----
    void OnItemClick(qg::GameObject* item);
    void MoveItemToSelectedArea(qg::GameObject* item);
    int CalculateInsertIndexForNewItem(int kind, qg::Transform* itemTrans) const;
    int FindInsertPositionByCoordinate(float x) const;
    void RepositionAllItems();
    void CheckGameOverBySelectedItems();
    bool HasAnyMatch() const;
    void CheckForThreeSameType(int kind);
    void CheckGameFailedByGridNum();
    void ReorderSelectedItems();
    qg::Routine PlayCombineAnimationAndRemove(std::vector<qg::Ref<qg::GameObject>> items);
    qg::Routine PlaySpineAnimationAndWait(qg::Ref<MapItem> view);
    qg::Routine CheckForAdditionalCombinations(int kind);
    void InitCoffeeRewardInfo();
    void HandleCoffeeMergeReward(int kind);

    // ---- Stages, hearts and level end ----
    void InitHeartInfo();
    void InitAccAllConTimes();
    void InitializeHeartFlyPool();
    void AddConTimes();
    void PlayHeartFlyEffect(qg::Vec3 startWorld, int targetIndex, std::function<void()> onComplete);
    qg::Routine SingleHeartFlyCoroutine(qg::Vec3 startWorld, qg::Vec3 targetWorld, float delay,
                                        std::function<void()> onComplete);
    qg::GameObject* GetHeartFlyFromPool();
    void ReturnHeartFlyToPool(qg::GameObject* flyer);
    qg::Vec3 GetHeartCenterPosition(qg::GameObject* heart) const;
    void RefreshHeartInfo();
    float CalculateProgressValue(int stage) const;
    qg::Routine RefreshStage();
    void OnChangeStageFinish(std::uint32_t type, const std::any& data);
    qg::Routine InitNewMap();
    void NewRoundGame(std::uint32_t type, const std::any& data);
    qg::Routine InitNewRoundMap();
    void OnRevivalByAd(std::uint32_t type, const std::any& data);
    void OnRevivalByCoins(std::uint32_t type, const std::any& data);
    void ResetHeartInfo();

    // ---- Tools and holding row ----
    void SetToolInfo(std::uint32_t type = 0, const std::any& data = {});
    void OnBtnUndoClick();
    void OnBtnRefreshClick();
    void OnBtnRemoveClick();
    void OnUseUndoTool();
    void OnUseRefresh();
    void OnUseRemoveTool();
    void MoveItemToRemoveArea(qg::GameObject* item);
    void OnRemoveItemClick(qg::GameObject* item);
    qg::Routine RefreshRemovePos(float wait);

private:
    static MapItem* ViewOf(const qg::Ref<qg::GameObject>& item);
    static MapItem* ViewOf(const qg::GameObject* item);
    int HeartCount() const;
    int QuotaOf(int stage) const;
    // "game_start" / "game_end": the level, "-", the stage index and a trailing 1.
    void SendStageEvent(const std::string& eventName, int stage) const;
    void OpenToolPopup(const std::string& toolWord);
    // Puts a tile back into the pool from wherever it is (re-parented, interactable again).
    void RecycleItem(qg::GameObject* item);
    void RecycleAll(std::vector<qg::Ref<qg::GameObject>>& items);
    void RecycleHoldingRow();
    void StartCoverTest();
    void Revive(const char* eventName, bool countCoins);
    void RegisterMessages(bool on);

    // ---- Showing the model's steps ----
    // The stage counters, the remembered tap, the coffee turn and the slot bar from the model.
    void SyncFromModel();
    void SyncBar();
    // The current x of the slot bar's tiles, slot order.
    std::vector<float> BarX() const;
    // The tile of a model id; the model id of a tile (-1 for none).
    qg::GameObject* TileOf(int id) const;
    int IdOf(const qg::GameObject* item) const;
    // Into the slot bar from the board (a tap, remembered for undo) or from the holding row.
    void IntoBar(qg::GameObject* item, bool tapped);
    void ShowMergeTest(const std::vector<BoardEvent>& events, int kind);
    void ShowStageCleared(int stage);
    // A full bar: input stops and the level is marked lost at this stage.
    void StopForFullBar();
    void OpenLossPopup();

    // Counts board clears (next stage, restart): a merge animation of an older board stops.
    std::uint64_t boardGeneration_ = 0;
    // A cover pass is due next frame.
    bool coverPending_ = false;
    // The tiles in itemPool, for the one-entry-per-tile rule.
    std::unordered_set<const qg::GameObject*> pooledItems_;
    bool started_ = false;
    // The model draws from _random, as the tools always did.
    BoardModel model_{[this](int minInclusive, int maxExclusive) {
        return std::uniform_int_distribution<int>(minInclusive, maxExclusive - 1)(_random);
    }};
    // Model id -> tile. Ids are the running index of the tiles' build, offset by the tiles of
    // earlier builds still in the slot bar or the holding row.
    std::vector<qg::Ref<qg::GameObject>> tileById_;
    int buildFirstId_ = 0;
};
