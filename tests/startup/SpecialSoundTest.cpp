// The special merge sounds end to end: after the configuration the game downloads the sounds
// the configuration names from the local game server, and a special merge, which asks for
// "cut<N>", plays the N-th downloaded sound rather than the built-in one of that name.
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/SoundManager.h"
#include "board/MapManager.h"
#include "platform/media/AudioSource.h"
#include "startup/GameWithServerTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

class SpecialSoundTest : public GameWithServerTest {};

TEST_F(SpecialSoundTest, DownloadedMergeSoundsAnswerToTheNamesTheMergesAsk) {
    auto& table = SoundManager::_soundDictionary();
    const std::shared_ptr<qg::AudioClip> builtIn = table.contains("cut1") ? table.at("cut1") : nullptr;
    ASSERT_NE(builtIn, nullptr);  // the game's own sound of that name, loaded at start
    ASSERT_TRUE(host_->loop().PumpUntil([] { return GameConst::isGetConfig(); }, 20));
    ASSERT_TRUE(GameDataManager::Instance().IsPlatformGame());
    const std::vector<std::string> urls = GameConst::gameConfig()->SUrls;
    ASSERT_GE(urls.size(), 2u);
    ASSERT_TRUE(host_->loop().PumpUntil(
        [&] {
            for (const std::string& url : urls)
                if (!table.contains(url)) return false;
            return true;
        },
        20));

    // The N-th sound of the list, by its URL and as "cut<N>".
    std::set<const qg::AudioClip*> downloaded;
    for (std::size_t n = 1; n <= urls.size(); ++n) {
        SCOPED_TRACE(urls[n - 1]);
        const std::string name = "cut" + std::to_string(n);
        ASSERT_TRUE(table.contains(name));
        EXPECT_EQ(table.at(name), table.at(urls[n - 1]));
        downloaded.insert(table.at(name).get());
    }
    EXPECT_NE(table.at("cut1"), builtIn);
    EXPECT_EQ(downloaded.size(), urls.size());

    // Every merge is special here: each plays one of the downloaded sounds.
    GameConst::gameConfig()->PlaySpecialS = 1;
    SoundManager* sound = SoundManager::Instance();
    for (int merge = 0; merge < 6; ++merge) {
        MapManager::Instance().PlayConflateSounds();
        ASSERT_FALSE(sound->activeAudioEffects.empty());
        EXPECT_TRUE(downloaded.contains(sound->activeAudioEffects.back()->clip().get()));
    }
}

} // namespace
