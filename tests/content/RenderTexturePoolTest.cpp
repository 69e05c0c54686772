/*
 * Checks which returned render textures the pool keeps, in what order it hands them out again and
 * when it destroys them, on textures made by a headless host. The tests give up their own
 * references and keep weak ones, so an expired pointer means the pool has let the texture go and a
 * live one means somebody still holds it. The pool is a single shared instance, so the fixture
 * empties it before and after each test; the second time also drops its textures while the host
 * still exists.
 */
#include "content/RenderTexturePool.h"

#include "platform/host/HeadlessHost.h"
#include "platform/media/RenderTexture.h"
#include "platform/media/VideoPlayer.h"
#include "platform/scene/GameObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using qg::RenderTexture;
using qg::RenderTextureFormat;
using qg::RenderTextureReadWrite;

namespace {

using Rt = std::shared_ptr<RenderTexture>;
using WeakRt = std::weak_ptr<RenderTexture>;

class RenderTexturePoolTest : public ::testing::Test {
protected:
    void SetUp() override { pool.Clear(); }
    void TearDown() override { pool.Clear(); }

    Rt Get(int width = 64, int height = 32, int antiAliasing = 1) {
        return pool.Get(width, height, RenderTextureFormat::Default, 0, antiAliasing);
    }
    // Hands a texture back and keeps only a weak hold of it, as its owner lets go of it.
    WeakRt Return(Rt rt) {
        // Taken before the move, after which this function holds no strong reference.
        WeakRt weak = rt;
        pool.Release(std::move(rt));
        return weak;
    }

    qg::HeadlessHost host;  // the renderer the textures are made on
    RenderTexturePool& pool = RenderTexturePool::Instance();
};

} // namespace

TEST_F(RenderTexturePoolTest, KeepsFourIdleTexturesPerKeyAndHandsThemOutOldestFirst) {
    // All five are held at once, so they are five different textures.
    std::vector<Rt> taken{Get(), Get(), Get(), Get(), Get()};
    for (auto& rt : taken) {
        ASSERT_TRUE(rt->IsCreated());
        EXPECT_EQ(rt->readWrite(), RenderTextureReadWrite::Linear);
    }
    std::vector<WeakRt> returned;
    for (auto& rt : taken) returned.push_back(Return(std::move(rt)));
    // Another width is another key, so this return pushes nothing out of the 64 x 32 queue.
    WeakRt otherSize = Return(Get(32, 32));

    EXPECT_TRUE(returned[0].expired()) << "the fifth idle texture of a key destroys the oldest";
    std::vector<Rt> out;
    // The fifth return pushed out number 0, which leaves 1 to 4 to come out in that order.
    for (int i = 1; i < 5; ++i) {
        out.push_back(Get());
        EXPECT_EQ(out.back(), returned[static_cast<std::size_t>(i)].lock()) << "handed out in the order returned";
        EXPECT_TRUE(out.back()->IsCreated());
    }
    Rt fresh = Get();
    for (auto& rt : out) EXPECT_NE(fresh, rt) << "none left: a new one";
    Rt other = Get(32, 32);
    EXPECT_EQ(other, otherSize.lock()) << "other keys keep their own";
}

TEST_F(RenderTexturePoolTest, IgnoresADoubleReturnNoneAndTexturesNoLongerCreated) {
    Rt a = Get(), b = Get();
    // Raw pointers serve for comparing identity only; a shared copy kept here would add an owner
    // besides the pool.
    RenderTexture* aRaw = a.get();
    RenderTexture* bRaw = b.get();
    pool.Release(a);
    pool.Release(a);  // queued once only
    pool.Release(nullptr);
    a.reset();
    pool.Release(std::move(b));

    Rt first = Get();
    Rt second = Get();
    EXPECT_EQ(first.get(), aRaw);
    EXPECT_EQ(second.get(), bRaw) << "a second copy of the first would have come out here";

    Rt dropped = Get();
    dropped->Release();  // gone from the device
    WeakRt weak = Return(std::move(dropped));
    EXPECT_TRUE(weak.expired()) << "not kept";
    // first and second are still held, so their addresses can't be reused and a different pointer
    // proves a new texture.
    Rt next = Get();
    EXPECT_NE(next.get(), first.get());
    EXPECT_NE(next.get(), second.get());
}

TEST_F(RenderTexturePoolTest, ADeadTextureAtTheFrontIsReplacedAndTheOthersStayQueued) {
    Rt a = Get(), b = Get();
    WeakRt front = Return(std::move(a));
    WeakRt good = Return(std::move(b));
    front.lock()->Release();  // its device texture went (a renderer that was replaced, say)

    Rt first = Get();
    EXPECT_TRUE(first->IsCreated());
    EXPECT_TRUE(front.expired()) << "destroyed";
    // The healthy texture behind stays queued for the next call, so one Get may create a texture
    // although a usable one is waiting.
    EXPECT_NE(first, good.lock()) << "only the front one is looked at";
    Rt second = Get();
    EXPECT_EQ(second, good.lock());
}

TEST_F(RenderTexturePoolTest, MultisampleRequestsGetSingleSampleTexturesFiledAsSuch) {
    Rt rt = Get(64, 32, 4);
    // Asking for 4 samples still shows in the read-write mode, Default here against Linear for a
    // single sample. The return is filed under 1 sample, so the next single-sample request gets
    // this very texture.
    EXPECT_EQ(rt->readWrite(), RenderTextureReadWrite::Default);
    WeakRt weak = Return(std::move(rt));
    Rt again = Get(64, 32, 1);
    EXPECT_EQ(again, weak.lock());
}

TEST_F(RenderTexturePoolTest, NeverDestroysOrHandsOutATextureAPlayerStillDrawsInto) {
    qg::GameObject* object = qg::GameObject::Create("Video");
    auto* player = object->AddComponent<qg::VideoPlayer>();
    // The player's own reference keeps the texture object alive throughout, so these checks ask
    // whether the pool released its device side.
    player->targetTexture = Get();
    RenderTexture* attached = player->targetTexture.get();

    // Its owner hands it back but the player keeps it as its target.
    pool.Release(player->targetTexture);
    EXPECT_NE(Get().get(), attached) << "not given to a second user while the player has it";
    EXPECT_TRUE(attached->IsCreated());

    std::vector<Rt> others{Get(), Get(), Get(), Get()};
    // Queued again as the oldest, so that with the four others returned after it there are five
    // for a queue of four.
    pool.Release(player->targetTexture);
    for (auto& rt : others) Return(std::move(rt));  // the fourth pushes it out of the queue
    EXPECT_TRUE(attached->IsCreated()) << "evicted, but not destroyed under the player";
    pool.Release(player->targetTexture);
    pool.Clear();
    EXPECT_TRUE(attached->IsCreated()) << "cleared, but not destroyed under the player";
    // The pool must not detach the texture from the player either.
    EXPECT_EQ(player->targetTexture.get(), attached);
    EXPECT_TRUE(attached->Clear(qg::Color::White())) << "still drawable";
}
