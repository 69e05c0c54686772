#pragma once
#include "platform/core/Routine.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Transform.h"

#include <any>
#include <cstdint>
#include <deque>
#include <string>

// The reward fly-in layer. A coin, piggy-coin or diamond grant sprays 6 to 9 pooled icons that
// fly to their counter's marker, and 1.1 s after the request (game time) the balance displays
// are told to refresh; a tool grant pops the tool's icon, flies it to its button and then
// refreshes the board's tool counts. Every LOAD_SUSS also preloads the configuration's reward
// pictures (tpDic) into GameDataManager::tpDic().
//
// The markers are children of the layer (of GoTool for the tools), in the icons' own parent
// space. A request whose template or marker is missing shows nothing (a warning is logged) but
// still sends its refresh messages, so the balances and tool counts never go stale.
class ShowRewardAni : public qg::Behaviour {
public:
    static constexpr int kMinIcons = 6;
    static constexpr int kMaxIcons = 9;
    static constexpr double kRefreshDelaySeconds = 1.1;
    static constexpr double kRefreshTailSeconds = 0.4;

    const char* TypeName() const override { return "ShowRewardAni"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    // Message handlers (the amounts are not used).
    void OnLoadSuss(std::uint32_t messageId, const std::any& data);
    void OnAddCoinsAni(std::uint32_t messageId, const std::any& data);
    void OnAddPiggyCoinsAni(std::uint32_t messageId, const std::any& data);
    void OnAddDiamondAni(std::uint32_t messageId, const std::any& data);
    void OnAddToolAni(std::uint32_t messageId, const std::any& data);
    void OnAddBlockAni(std::uint32_t messageId, const std::any& data);

    // Starts the reward picture preload.
    void PreloadTpDic();

    qg::Ref<qg::GameObject> PrefabCoin;
    qg::Ref<qg::Transform> TransCoinEnd;
    std::deque<qg::Ref<qg::GameObject>> coinPool;
    int coinPoolSize = 10;
    qg::Ref<qg::Transform> TransPiggyEnd;
    qg::Ref<qg::GameObject> PrefabBlock;
    qg::Ref<qg::Transform> TransBlockEnd;
    std::deque<qg::Ref<qg::GameObject>> blockPool;
    int blockPoolSize = 3;
    qg::Ref<qg::GameObject> PrefabDiamond;
    qg::Ref<qg::Transform> TransDiamondEnd;
    std::deque<qg::Ref<qg::GameObject>> diamondPool;
    int diamondPoolSize = 10;
    // Holds "Tool_<word>" (the icon) and "TransPos_<word>" (its marker) for "remove", "refresh"
    // and "undo".
    qg::Ref<qg::GameObject> GoTool;

private:
    using Pool = std::deque<qg::Ref<qg::GameObject>> ShowRewardAni::*;

    void FillPool(Pool pool, const qg::Ref<qg::GameObject>& prefab, int size);
    qg::GameObject* TakeFromPool(Pool pool, const qg::Ref<qg::GameObject>& prefab);
    // Sprays icons of the pool to the marker; false (and a warning) when there is nothing to fly.
    bool Spray(Pool pool, const qg::Ref<qg::GameObject>& prefab, const qg::Ref<qg::Transform>& target, bool slotIcons,
               const char* what);
    void FlyOne(Pool pool, const qg::Ref<qg::GameObject>& prefab, qg::Vec3 target, bool slotIcon);
    void ShowToolAni(const std::string& tool);
    qg::Routine RefreshAfterLanding();
    qg::Routine PreloadRoutine();
};
