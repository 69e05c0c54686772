/*
 * Sends reward requests over the shared messenger to one instance of the ShowRewardAni template
 * and looks at the icon copies and at the refresh messages that come back. Coins, diamonds and
 * blocks fly as pooled copies under the layer's root, whereas tool icons are fixed children of the
 * template. The layer starts listening and fills its pools in its first frame, so SetUp runs one
 * before any request is sent. The animation checks sit just before and just after a phase ends, so
 * each Advance adds to those before it in the same test.
 */
#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/ShowRewardAni.h"
#include "platform/core/Log.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Templates.h"
#include "platform/ui/Image.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<std::uint32_t>;

// Hears the messages the layer sends.
struct Recorder {
    Ids heard;
    void On(std::uint32_t id, const std::any&) { heard.push_back(id); }
    // These are answers of the layer, not requests to it, so a request sent by a test never shows
    // up in the heard list.
    static constexpr std::uint32_t kIds[] = {EventName::EVENT_GAME_REFRESH_GAME_INFO, EventName::EVENT_BTN_REFRESH_COINS,
                                             EventName::EVENT_BTN_REFRESH_DIAMOND, EventName::EVENT_GAME_ADD_TOOL_REFRESH};
    void Listen() {
        for (auto id : kIds) GameConst::Messenger().RegisterEvent(id, {this, &Recorder::On});
    }
    // Must name the same object and method as Listen, and runs in TearDown because the recorder
    // dies with the fixture.
    void Stop() {
        for (auto id : kIds) GameConst::Messenger().UnRegisterEvent(id, {this, &Recorder::On});
    }
};

// Compared as a whole vector, so the order of the three messages and their number both count.
const Ids kBalanceRefresh = {EventName::EVENT_GAME_REFRESH_GAME_INFO, EventName::EVENT_BTN_REFRESH_COINS,
                             EventName::EVENT_BTN_REFRESH_DIAMOND};

class ShowRewardAniTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAppFrameComponents();
        root_.Reset(qg::Templates::Instantiate("ShowRewardAni"));
        ASSERT_TRUE(root_);
        layer_ = root_->GetComponent<ShowRewardAni>();
        ASSERT_NE(layer_, nullptr);
        host_.loop().RunFrames(1);  // starts: listens and fills the pools
        recorder_.Listen();
    }
    void TearDown() override {
        recorder_.Stop();
        // The reference is checked because the last test destroys the layer itself. Immediate
        // destruction needs no further frame, which would not come any more.
        if (root_) qg::GameObject::DestroyImmediate(root_.Get());
    }

    // The layer's copies of a template ("Coin", "Diamond", "Block").
    std::vector<qg::GameObject*> Copies(const std::string& name, bool activeOnly) const {
        // The "(Clone)" suffix leaves out the template object the copies are made from. Pooled
        // copies stay children while idle and are merely inactive, so activeOnly separates the
        // flying ones from the whole pool.
        std::vector<qg::GameObject*> out;
        for (auto& child : root_->children())
            if (child->Alive() && child->name() == name + "(Clone)" && (!activeOnly || child->activeSelf()))
                out.push_back(child.get());
        return out;
    }
    // A local position, comparable with an icon's only because marker and icon have the same
    // parent: the root for sprays, GoTool for tools.
    qg::Vec3 MarkerPos(const std::string& path) const { return root_->Find(path)->transform()->localPosition(); }

    qg::HeadlessHost host_;
    qg::Ref<qg::GameObject> root_;
    ShowRewardAni* layer_ = nullptr;
    Recorder recorder_;
};

TEST_F(ShowRewardAniTest, ShowRewardAniSpraysLandOnTheirMarkerAndBalancesRefresh1Point1SecondsAfterTheRequest) {
    struct Case {
        std::uint32_t message;
        // std::any keeps the exact type, so the amounts are a double, a float and an int on
        // purpose; 25.0 and 25 would be different data to the receiver.
        std::any amount;
        std::string icon, marker;
    };
    const Case cases[] = {
        {EventName::EVENT_GAME_ADD_COINS_ANI, 25.0, "Coin", "CoinEnd"},
        {EventName::EVENT_GAME_ADD_PIGGY_COINS_ANI, 1.5f, "Coin", "PiggyEnd"},
        {EventName::EVENT_GAME_ADD_DIAMOND_ANI, 3, "Diamond", "DiamondEnd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        recorder_.heard.clear();
        GameConst::Messenger().SendEvent(c.message, c.amount);
        // The icons are taken right after the send, without a frame in between, and the same
        // pointers are followed to the marker. That works because landed copies are hidden and
        // kept, not destroyed.
        const auto flying = Copies(c.icon, true);
        EXPECT_GE(flying.size(), 6u);
        EXPECT_LE(flying.size(), 9u);
        for (auto* icon : flying) EXPECT_FLOAT_EQ(icon->transform()->localScale().x, 0.8f);

        host_.loop().Advance(0.95);  // the move has ended at 0.9 s, the fade-out is under way
        const qg::Vec3 target = MarkerPos(c.marker);
        // Makes sure no icon has gone back to the pool yet, so the positions below belong to
        // copies still in flight.
        ASSERT_EQ(Copies(c.icon, true).size(), flying.size());
        for (auto* icon : flying) {
            EXPECT_NEAR(icon->transform()->localPosition().x, target.x, 0.01);
            EXPECT_NEAR(icon->transform()->localPosition().y, target.y, 0.01);
            EXPECT_LT(icon->GetComponent<qg::Image>()->alpha(), 1.0f);
        }
        host_.loop().Advance(0.13);  // 1.08 s: landed and back in the pool, no refresh yet
        EXPECT_TRUE(Copies(c.icon, true).empty());
        EXPECT_TRUE(recorder_.heard.empty());
        // Together with the check at 1.08 s this pins the refresh to about 1.1 s, after the icons
        // have landed.
        host_.loop().Advance(0.04);  // 1.12 s
        EXPECT_EQ(recorder_.heard, kBalanceRefresh);
        // One more second shows that the refresh is sent once per request, not once per icon.
        host_.loop().Advance(1);
        EXPECT_EQ(recorder_.heard, kBalanceRefresh);
    }
}

TEST_F(ShowRewardAniTest, ShowRewardAniDrawsTheIconCountAnewForEveryRequest) {
    std::set<std::size_t> counts;
    for (int i = 0; i < 40; ++i) {
        GameConst::Messenger().SendEvent(EventName::EVENT_GAME_ADD_COINS_ANI, 1.0);
        counts.insert(Copies("Coin", true).size());
        // Longer than the 1.08 s after which all icons are back in the pool. With a shorter wait,
        // icons of two requests would be counted together.
        host_.loop().Advance(1.2);
    }
    EXPECT_GE(*counts.begin(), 6u);
    EXPECT_LE(*counts.rbegin(), 9u);
    // The set holds the distinct counts in rising order. If the four counts from 6 to 9 are
    // equally likely, 40 equal draws have a chance of 4 to the power of -39, so the random draw
    // does not make this check flaky.
    EXPECT_GT(counts.size(), 1u);
}

TEST_F(ShowRewardAniTest, ShowRewardAniReusesPooledIconsAndGrowsThePoolOnlyWhenItRunsDry) {
    // The pools start with their sizes of hidden copies.
    EXPECT_EQ(Copies("Coin", false).size(), 10u);
    EXPECT_EQ(Copies("Diamond", false).size(), 10u);
    EXPECT_EQ(Copies("Block", false).size(), 3u);
    EXPECT_TRUE(Copies("Coin", true).empty());
    // Every icon of the template has a picture that loads.
    for (auto* image : root_->GetComponentsInChildren<qg::Image>(true))
        EXPECT_TRUE(image->texture().Valid()) << image->gameObject()->Path() << ": " << image->sprite();

    // Two requests at once need 12 to 18 icons: the pool grows, and both refresh.
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_ADD_COINS_ANI, 1.0);
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_ADD_COINS_ANI, 1.0);
    const std::size_t inFlight = Copies("Coin", true).size();
    EXPECT_GE(inFlight, 12u);
    const std::size_t grown = Copies("Coin", false).size();
    // Growth adds just what is lacking: sprays of 7 and 8 icons need 15, so five copies join the
    // first ten.
    EXPECT_EQ(grown, std::max<std::size_t>(10, inFlight));
    host_.loop().Advance(1.2);
    // Three balance messages for each of the two requests.
    EXPECT_EQ(recorder_.heard.size(), 6u);
    // The pool holds idle copies, so a size equal to all copies means that each icon was given
    // back.
    EXPECT_EQ(layer_->coinPool.size(), grown);

    // Later sprays take the idle copies, which fade in again although they last faded out.
    for (int i = 0; i < 5; ++i) {
        GameConst::Messenger().SendEvent(EventName::EVENT_GAME_ADD_COINS_ANI, 1.0);
        // The fade-in has finished by now. A copy reused with the alpha of its last fade-out would
        // stay below 1 here.
        host_.loop().Advance(0.18);
        for (auto* icon : Copies("Coin", true)) EXPECT_FLOAT_EQ(icon->GetComponent<qg::Image>()->alpha(), 1.0f);
        host_.loop().Advance(1);
    }
    // A spray takes at most 9 icons and the pool has at least 12 by now, so five sprays one after
    // another need no new copy.
    EXPECT_EQ(Copies("Coin", false).size(), grown);
    EXPECT_EQ(layer_->coinPool.size(), grown);

    // Slot icons start low, land on their marker and send nothing.
    recorder_.heard.clear();
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_ADD_BLOCK_ANI);
    const auto blocks = Copies("Block", true);
    // The block pool starts with 3 copies, so even the smallest spray has to enlarge it.
    EXPECT_GE(blocks.size(), 6u);
    for (auto* icon : blocks) EXPECT_FLOAT_EQ(icon->transform()->localPosition().y, -804);
    host_.loop().Advance(0.2);
    for (auto* icon : blocks) {
        // The icons first scatter between -825 and -780, around their start at -804; the extra
        // 0.01 allows for float error.
        EXPECT_GE(icon->transform()->localPosition().y, -825.01f);
        EXPECT_LE(icon->transform()->localPosition().y, -779.99f);
    }
    host_.loop().Advance(0.75);
    for (auto* icon : blocks) EXPECT_NEAR(icon->transform()->localPosition().x, MarkerPos("BlockEnd").x, 0.01);
    // Well past the 1.1 s at which a coin spray would refresh, so the silence checked below is
    // real.
    host_.loop().Advance(1);
    EXPECT_TRUE(Copies("Block", true).empty());
    EXPECT_TRUE(recorder_.heard.empty());
}

TEST_F(ShowRewardAniTest, ShowRewardAniToolGrantPopsTheIconToItsButtonThenRefreshesTheToolCounts) {
    for (const char* tool : {"remove", "refresh", "undo"}) {
        SCOPED_TRACE(tool);
        recorder_.heard.clear();
        GameConst::Messenger().SendEvent(EventName::EVENT_GAME_ADD_TOOL_ANI, std::string(tool));
        qg::GameObject* icon = root_->Find(std::string("GoTool/Tool_") + tool);
        ASSERT_NE(icon, nullptr);
        EXPECT_TRUE(icon->activeSelf());
        // The icon is switched on at scale 0 within the send, then grows to 1.5 in the first
        // quarter of a second.
        EXPECT_FLOAT_EQ(icon->transform()->localScale().x, 0);
        host_.loop().Advance(0.25);
        EXPECT_FLOAT_EQ(icon->transform()->localScale().x, 1.5f);
        host_.loop().Advance(0.8);  // 1.05 s: moved, shrinking
        const qg::Vec3 target = MarkerPos(std::string("GoTool/TransPos_") + tool);
        EXPECT_NEAR(icon->transform()->localPosition().x, target.x, 0.01);
        EXPECT_NEAR(icon->transform()->localPosition().y, target.y, 0.01);
        EXPECT_TRUE(recorder_.heard.empty());
        host_.loop().Advance(0.1);  // 1.15 s
        EXPECT_EQ(recorder_.heard, Ids{EventName::EVENT_GAME_ADD_TOOL_REFRESH});
        // The icon is hidden by its scale of 0 and stays active, so activeSelf does not tell
        // whether a tool is on its way.
        EXPECT_TRUE(icon->activeSelf());
        EXPECT_FLOAT_EQ(icon->transform()->localScale().x, 0);
    }
}

TEST_F(ShowRewardAniTest, ShowRewardAniWithoutItsTargetShowsNothingButStillRefreshes) {
    qgtest::LogCapture logs;
    // A tool with no icon or marker (an unknown word, a path, or no text at all): the counts refresh at once.
    for (const std::any& data :
         {std::any(std::string("hammer")), std::any(std::string("remove/../../Coin")), std::any(), std::any(7)}) {
        recorder_.heard.clear();
        GameConst::Messenger().SendEvent(EventName::EVENT_GAME_ADD_TOOL_ANI, data);
        // Heard without advancing the loop: with no icon to wait for, the refresh is sent inside
        // SendEvent.
        EXPECT_EQ(recorder_.heard, Ids{EventName::EVENT_GAME_ADD_TOOL_REFRESH});
    }
    // One warning for each of the four inputs, the missing and the non-text data included.
    EXPECT_EQ(logs.Count(qg::Log::Level::Warn), 4);

    // A spray whose marker is gone flies nothing, and the balances refresh on time all the same.
    logs.Clear();
    recorder_.heard.clear();
    // Two different gaps: coins lose their target while diamonds lose the template to copy. Each
    // gives one warning and no icons.
    layer_->TransCoinEnd.Reset();
    layer_->PrefabDiamond.Reset();
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_ADD_COINS_ANI, 5.0);
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_ADD_DIAMOND_ANI, 5);
    EXPECT_TRUE(Copies("Coin", true).empty());
    EXPECT_TRUE(Copies("Diamond", true).empty());
    EXPECT_EQ(logs.Count(qg::Log::Level::Warn), 2);
    host_.loop().Advance(1.08);
    EXPECT_TRUE(recorder_.heard.empty());
    host_.loop().Advance(0.04);
    // Both requests still send their three balance messages, on the same schedule as a spray that
    // flies.
    EXPECT_EQ(recorder_.heard.size(), 6u);
    // The piggy bank's marker is still there.
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_ADD_PIGGY_COINS_ANI, 1.0f);
    // Piggy coins copy the same coin template but fly to another marker, so losing the coin marker
    // does not stop them.
    EXPECT_GE(Copies("Coin", true).size(), 6u);
}

TEST_F(ShowRewardAniTest, ShowRewardAniPreloadsTheRewardPicturesAndForgetsThemWhenDestroyed) {
    // No configuration, or an empty table: nothing is fetched.
    GameConst::Messenger().SendEvent(EventName::LOAD_SUSS);
    GameConst::gameConfig() = std::make_shared<GameConfig>();
    GameConst::Messenger().SendEvent(EventName::LOAD_SUSS);
    host_.loop().RunFrames(2);
    EXPECT_TRUE(GameDataManager::tpDic().empty());

    // A failed download is kept as an empty picture; an empty URL is skipped.
    qgtest::LogCapture logs;
    GameConst::gameConfig()->tpDic = {{"none", ""}, {"gone", "http://127.0.0.1:1/gone.png"}};
    GameConst::Messenger().SendEvent(EventName::LOAD_SUSS);
    // The download runs in real time, so the wait is bounded by the wall clock, while the frames
    // let the loop take in the result.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!GameDataManager::tpDic().count("gone") && std::chrono::steady_clock::now() < deadline) host_.loop().RunFrames(1);
    ASSERT_EQ(GameDataManager::tpDic().count("gone"), 1u);
    // Looked up only after the count check, since operator[] would insert an empty picture for a
    // missing key and pass.
    EXPECT_FALSE(GameDataManager::tpDic()["gone"].Valid());
    EXPECT_EQ(GameDataManager::tpDic().count("none"), 0u);

    // Destroyed: all six handlers go, and so do the pictures.
    const std::uint32_t ids[] = {EventName::LOAD_SUSS, EventName::EVENT_GAME_ADD_COINS_ANI,
                                 EventName::EVENT_GAME_ADD_PIGGY_COINS_ANI, EventName::EVENT_GAME_ADD_DIAMOND_ANI,
                                 EventName::EVENT_GAME_ADD_TOOL_ANI, EventName::EVENT_GAME_ADD_BLOCK_ANI};
    std::vector<std::size_t> before;
    // Taken relative to the state before, so other listeners to the same messages would not
    // disturb the check.
    for (auto id : ids) before.push_back(GameConst::Messenger().HandlerCount(id));
    // Unlike DestroyImmediate, this takes effect with the next frame, hence the RunFrames call
    // before counting.
    qg::GameObject::Destroy(root_.Get());
    host_.loop().RunFrames(1);
    for (std::size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(GameConst::Messenger().HandlerCount(ids[i]), before[i] - 1);
    EXPECT_TRUE(GameDataManager::tpDic().empty());
}

} // namespace
