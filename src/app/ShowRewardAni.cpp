/*
 * Flies reward icons to their counters when the messenger asks for it. Start subscribes the
 * handlers and fills three icon pools; a handler calls Spray, which picks a count and sends each
 * icon off through FlyOne, and the end of a flight puts the icon back into its pool. For coins and
 * diamonds a timed routine then sends the refresh events. A tool has one fixed icon instead of a
 * pool and refreshes when its own animation ends. Apart from this, LOAD_SUSS starts the download
 * of textures into the shared table that OnDestroy clears.
 */
#include "app/ShowRewardAni.h"

#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/ToolUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/Templates.h"
#include "platform/tween/Ease.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Image.h"
#include "platform/ui/TweenShortcuts.h"

#include <functional>
#include <random>
#include <utility>
#include <vector>

using qg::GameObject;
using qg::Ref;
using qg::Vec3;

namespace {

// One uniform number in [0, 1) from the game's generator. Every icon draws its own, so the
// icons of one spray scatter to different points.
float Uniform01() {
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    return d(qg::Random::Engine());
}

} // namespace

void ShowRewardAni::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Object("PrefabCoin", PrefabCoin);
    v.Component("TransCoinEnd", TransCoinEnd);
    v.Field("coinPoolSize", coinPoolSize);
    v.Component("TransPiggyEnd", TransPiggyEnd);
    v.Object("PrefabBlock", PrefabBlock);
    v.Component("TransBlockEnd", TransBlockEnd);
    v.Field("blockPoolSize", blockPoolSize);
    v.Object("PrefabDiamond", PrefabDiamond);
    v.Component("TransDiamondEnd", TransDiamondEnd);
    v.Field("diamondPoolSize", diamondPoolSize);
    v.Object("GoTool", GoTool);
}

void ShowRewardAni::Start() {
    auto& bus = GameConst::Messenger();
    bus.RegisterEvent(EventName::LOAD_SUSS, {this, &ShowRewardAni::OnLoadSuss});
    bus.RegisterEvent(EventName::EVENT_GAME_ADD_COINS_ANI, {this, &ShowRewardAni::OnAddCoinsAni});
    bus.RegisterEvent(EventName::EVENT_GAME_ADD_PIGGY_COINS_ANI, {this, &ShowRewardAni::OnAddPiggyCoinsAni});
    bus.RegisterEvent(EventName::EVENT_GAME_ADD_DIAMOND_ANI, {this, &ShowRewardAni::OnAddDiamondAni});
    bus.RegisterEvent(EventName::EVENT_GAME_ADD_TOOL_ANI, {this, &ShowRewardAni::OnAddToolAni});
    bus.RegisterEvent(EventName::EVENT_GAME_ADD_BLOCK_ANI, {this, &ShowRewardAni::OnAddBlockAni});
    // The pools are passed as pointers to members, so the same pool and flight methods serve all
    // three.
    FillPool(&ShowRewardAni::coinPool, PrefabCoin, coinPoolSize);
    FillPool(&ShowRewardAni::blockPool, PrefabBlock, blockPoolSize);
    FillPool(&ShowRewardAni::diamondPool, PrefabDiamond, diamondPoolSize);
}

void ShowRewardAni::OnDestroy() {
    auto& bus = GameConst::Messenger();
    bus.UnRegisterEvent(EventName::LOAD_SUSS, {this, &ShowRewardAni::OnLoadSuss});
    bus.UnRegisterEvent(EventName::EVENT_GAME_ADD_COINS_ANI, {this, &ShowRewardAni::OnAddCoinsAni});
    bus.UnRegisterEvent(EventName::EVENT_GAME_ADD_PIGGY_COINS_ANI, {this, &ShowRewardAni::OnAddPiggyCoinsAni});
    bus.UnRegisterEvent(EventName::EVENT_GAME_ADD_DIAMOND_ANI, {this, &ShowRewardAni::OnAddDiamondAni});
    bus.UnRegisterEvent(EventName::EVENT_GAME_ADD_TOOL_ANI, {this, &ShowRewardAni::OnAddToolAni});
    bus.UnRegisterEvent(EventName::EVENT_GAME_ADD_BLOCK_ANI, {this, &ShowRewardAni::OnAddBlockAni});
    GameDataManager::tpDic().clear();
}

void ShowRewardAni::OnLoadSuss(std::uint32_t, const std::any&) { PreloadTpDic(); }

void ShowRewardAni::OnAddCoinsAni(std::uint32_t, const std::any&) {
    Spray(&ShowRewardAni::coinPool, PrefabCoin, TransCoinEnd, false, "coin");
    // Started whether or not anything flew, so a missing template or marker does not keep the
    // counters from refreshing.
    StartCoroutine(RefreshAfterLanding());
}

void ShowRewardAni::OnAddPiggyCoinsAni(std::uint32_t, const std::any&) {
    // Piggy coins draw on the coin pool and differ from coins just in where they land.
    Spray(&ShowRewardAni::coinPool, PrefabCoin, TransPiggyEnd, false, "piggy coin");
    StartCoroutine(RefreshAfterLanding());
}

void ShowRewardAni::OnAddDiamondAni(std::uint32_t, const std::any&) {
    Spray(&ShowRewardAni::diamondPool, PrefabDiamond, TransDiamondEnd, false, "diamond");
    StartCoroutine(RefreshAfterLanding());
}

void ShowRewardAni::OnAddBlockAni(std::uint32_t, const std::any&) {
    // The flag selects the lower start and scatter area in FlyOne; no refresh routine follows this
    // spray.
    Spray(&ShowRewardAni::blockPool, PrefabBlock, TransBlockEnd, true, "slot icon");
}

void ShowRewardAni::OnAddToolAni(std::uint32_t, const std::any& data) {
    std::string tool;
    // any_cast matches the exact type, so both string forms are tried. Other data, or a null
    // pointer, leaves the word empty, and ShowToolAni then looks for a child named just "Tool_".
    if (auto* s = std::any_cast<std::string>(&data)) tool = *s;
    else if (auto* c = std::any_cast<const char*>(&data); c && *c != nullptr) tool = *c;
    ShowToolAni(tool);
}

void ShowRewardAni::PreloadTpDic() { StartCoroutine(PreloadRoutine()); }

void ShowRewardAni::FillPool(Pool pool, const Ref<GameObject>& prefab, int size) {
    // An unset template or a failed copy leaves the pool short, which is no error: TakeFromPool
    // makes icons on demand.
    if (!prefab) return;
    for (int i = 0; i < size; ++i) {
        GameObject* icon = qg::Templates::Instantiate(prefab.Get(), transform());
        if (!icon) return;
        icon->SetActive(false);
        (this->*pool).emplace_back(icon);
    }
}

GameObject* ShowRewardAni::TakeFromPool(Pool pool, const Ref<GameObject>& prefab) {
    auto& idle = this->*pool;
    // Entries whose object is gone are thrown away on the way. Icons in flight are not in the
    // pool, so overlapping sprays can run it empty; the icons then made join it after landing, and
    // it can grow past its configured size.
    while (!idle.empty()) {
        Ref<GameObject> icon = idle.front();
        idle.pop_front();
        if (icon) return icon.Get();
    }
    if (!prefab) return nullptr;
    GameObject* icon = qg::Templates::Instantiate(prefab.Get(), transform());
    if (icon) icon->SetActive(false);
    return icon;
}

bool ShowRewardAni::Spray(Pool pool, const Ref<GameObject>& prefab, const Ref<qg::Transform>& target, bool slotIcons,
                          const char* what) {
    // Checked once for the whole spray, so a missing reference gives one warning and not one for
    // each icon.
    if (!prefab || !target) {
        qg::Log::Warn(std::string("reward fly-in: no ") + (prefab ? "target marker" : "icon template") + " for the " +
                      what + " spray; nothing flies");
        return false;
    }
    // A local position, later used as the icon's own local position, so the marker has to sit in
    // the same coordinate space as the icons, which are children of this object.
    const Vec3 destination = target->localPosition();
    // The upper bound of Range is exclusive; the added one lets kMaxIcons itself be drawn.
    const int count = qg::Random::Range(kMinIcons, kMaxIcons + 1);
    for (int i = 0; i < count; ++i) FlyOne(pool, prefab, destination, slotIcons);
    return true;
}

void ShowRewardAni::FlyOne(Pool pool, const Ref<GameObject>& prefab, Vec3 target, bool slotIcon) {
    GameObject* icon = TakeFromPool(pool, prefab);
    if (!icon) return;
    const float r1 = Uniform01();
    const float r2 = Uniform01();
    qg::Transform* t = icon->transform();
    // A reused icon still stands where it last landed, so its place and scale are set before it is
    // switched on.
    t->SetLocalPosition(slotIcon ? Vec3{0, -804, 0} : Vec3{0, 0, 0});
    t->SetLocalScale({0.8f, 0.8f, 0.8f});
    icon->SetActive(true);
    qg::Image* image = icon->GetComponent<qg::Image>();
    // A reused icon was faded to 0 at the end of its last flight and would stay invisible without
    // this.
    if (image) qg::DOFade(image, 1, 0.15f);

    // With r1 = 0.75 and r2 = 0.25 an ordinary icon goes to (80, -40) and a slot icon to (80,
    // -813.75). Ordinary icons spread up to 160 sideways and 80 up or down around the origin; slot
    // icons stay in a band from -825 to -780 around their start.
    const Vec3 scatter = slotIcon ? Vec3{320 * r1 - 160, 45 * r2 - 825, 0} : Vec3{320 * r1 - 160, 160 * r2 - 80, 0};
    qg::SequenceRef sequence = qg::Tweens::Sequence();
    sequence.Append(qg::DOLocalMove(t, scatter, 0.2f));
    sequence.AppendInterval(0.3f);
    sequence.Append(qg::DOLocalMove(t, target, 0.4f));
    // The fade-out joins the move 0.3 s into it; the icon rests until 1.05 s either way.
    if (image) sequence.Join(qg::DOFade(image, 0, 0.2f).SetDelay(0.3f));
    // The last move runs from 0.5 to 0.9 s and the fade from 0.8 to 1.0 s. The rest is therefore
    // 0.05 s after the fade, or 0.15 s after the move when there is no image to fade.
    sequence.AppendInterval(image ? 0.05f : 0.15f);
    // Either object can be destroyed during the flight, so the callback holds references and
    // checks both before it touches the icon or the pool.
    Ref<GameObject> flyer(icon);
    Ref<ShowRewardAni> self(this);
    sequence.SetLink(icon->LifeToken(), icon).OnComplete([flyer, self, pool] {
        if (!flyer || !self) return;
        flyer->SetActive(false);
        (self.Get()->*pool).push_back(flyer);
    });
}

void ShowRewardAni::ShowToolAni(const std::string& tool) {
    // A word is one child's name, never a path to somewhere else.
    const bool plainWord = tool.find('/') == std::string::npos;
    // The word "bomb" needs the children "Tool_bomb" and "TransPos_bomb" under GoTool.
    GameObject* icon = GoTool && plainWord ? GoTool->Find("Tool_" + tool) : nullptr;
    GameObject* marker = GoTool && plainWord ? GoTool->Find("TransPos_" + tool) : nullptr;
    if (!icon || !marker) {
        // Nothing to show; the stock has grown all the same, so the counts refresh at once.
        qg::Log::Warn("reward fly-in: no icon or marker for the tool \"" + tool + "\"");
        GameConst::Messenger().SendEvent(EventName::EVENT_GAME_ADD_TOOL_REFRESH);
        return;
    }
    qg::Transform* t = icon->transform();
    // The same icon is used each time and ends a run at the marker with scale 0, still active, so
    // both values are set back before it grows again.
    t->SetLocalScale({0, 0, 0});
    t->SetLocalPosition({0, 0, 0});
    icon->SetActive(true);
    qg::SequenceRef sequence = qg::Tweens::Sequence();
    // The steps take 0.2, 0.5, 0.2 and 0.2 s, so the refresh event goes out after 1.1 s.
    sequence.Append(qg::DOScale(t, 1.5f, 0.2f).SetEase(qg::Ease::InQuad));
    sequence.AppendInterval(0.5f);
    sequence.Append(qg::DOLocalMove(t, marker->transform()->localPosition(), 0.2f));
    sequence.Append(qg::DOScale(t, 0, 0.2f).SetEase(qg::Ease::OutQuad));
    sequence.SetLink(icon->LifeToken(), icon).OnComplete(
        [] { GameConst::Messenger().SendEvent(EventName::EVENT_GAME_ADD_TOOL_REFRESH); });
}

qg::Routine ShowRewardAni::RefreshAfterLanding() {
    // A fixed wait that knows nothing of the icons: whoever changes the flight time in FlyOne has
    // to look at this delay as well.
    co_await qg::WaitSeconds{kRefreshDelaySeconds};
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_REFRESH_GAME_INFO);
    GameConst::Messenger().SendEvent(EventName::EVENT_BTN_REFRESH_COINS);
    GameConst::Messenger().SendEvent(EventName::EVENT_BTN_REFRESH_DIAMOND);
    co_await qg::WaitSeconds{kRefreshTailSeconds};
}

qg::Routine ShowRewardAni::PreloadRoutine() {
    std::shared_ptr<GameConfig> config = GameConst::gameConfig();
    if (!config || config->tpDic.empty()) {
        ToolUtil::Log("tpDic is empty");
        co_return;
    }
    // A copy: a configuration taken meanwhile does not change the table under the loop.
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& [key, url] : config->tpDic) entries.emplace_back(key, url);
    for (auto& [key, url] : entries) {
        // A key without an address is skipped, and an existing texture under it stays.
        if (url.empty()) continue;
        // Named first: GCC 12 mishandles temporaries of a co_await expression.
        std::function<void(qg::Texture)> store = [key = key](qg::Texture texture) {
            // The callback owns a copy of the key, so it does not depend on the list in the loop.
            // The old entry goes before the new texture is moved in.
            GameDataManager::tpDic().erase(key);
            GameDataManager::tpDic()[key] = std::move(texture);
        };
        qg::Routine fetch = GameConst::GetTexture2DByUrl(url, std::move(store));
        // Waiting here makes the downloads run one after the other, in the order of the copied
        // table.
        co_await std::move(fetch);
    }
}
