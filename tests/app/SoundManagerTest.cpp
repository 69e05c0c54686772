/*
 * Plays music and effects through the shared SoundManager on a headless host and checks volumes,
 * playing state and the pool of effect sources. Effects move from the active list back to the pool
 * as the loop advances past their end, and later effects take them from there.
 */
#include "app/SoundManager.h"
#include "platform/host/HeadlessHost.h"
#include "platform/storage/SettingsStore.h"

#include <gtest/gtest.h>

namespace {

struct SoundManagerTest : ::testing::Test {
    qg::HeadlessHost host;
    SoundManager* sound = nullptr;
    void SetUp() override {
        sound = SoundManager::Instance();
        // The manager comes from a static accessor while the host is new for each test, so it is
        // initialised again each time.
        sound->Init();
    }
};

} // namespace

TEST_F(SoundManagerTest, DefaultVolumesAreStoredAndMusicPlays) {
    // The fallback of -1 is no possible volume, so it shows up if nothing was stored.
    EXPECT_FLOAT_EQ(qg::SettingsStore::Main().GetFloat("music_value", -1), 0.3f);
    EXPECT_FLOAT_EQ(qg::SettingsStore::Main().GetFloat("sound_value", -1), 1.0f);
    sound->PlayBgm("no such music");
    ASSERT_TRUE(sound->backgroundMusic);  // the object exists even without a clip
    EXPECT_FALSE(sound->backgroundMusic->isPlaying());
    sound->PlayBgm("background");
    EXPECT_TRUE(sound->backgroundMusic->isPlaying());
    EXPECT_FLOAT_EQ(sound->backgroundMusic->volume(), 0.3f);

    sound->PauseAllAudio();
    EXPECT_FALSE(sound->backgroundMusic->isPlaying());
    sound->ResumeAllAudio();
    EXPECT_TRUE(sound->backgroundMusic->isPlaying());
}

TEST_F(SoundManagerTest, EffectSourcesArePooledAndFollowTheVolume) {
    sound->PlaySound("btn_click");
    sound->PlaySound("mergequen");
    ASSERT_EQ(sound->activeAudioEffects.size(), 2u);
    qg::AudioSource* click = sound->activeAudioEffects[0].Get();
    EXPECT_NE(click, sound->activeAudioEffects[1].Get());

    sound->SetSoundValue(0.5f);  // at once, on what plays
    EXPECT_FLOAT_EQ(sound->activeAudioEffects[1]->volume(), 0.5f);

    host.loop().Advance(1.5);  // both ended; the click returned first
    EXPECT_TRUE(sound->activeAudioEffects.empty());
    EXPECT_EQ(sound->audioSourcePool.size(), 2u);
    sound->PlaySound("drovel_click");
    // The source that came back first is reused first.
    EXPECT_EQ(sound->activeAudioEffects[0].Get(), click);

    sound->PlaySound("missing");  // a warning, nothing plays
    EXPECT_EQ(sound->activeAudioEffects.size(), 1u);
}

TEST(SoundManagerNames, ClipNameFromUrl) {
    // The name runs from the last slash to the last dot, so "a.b.mp3" gives "a.b". A dot at the
    // very start cuts nothing off, and a URL without a slash or with nothing after it gives
    // "Unknown".
    struct Case {
        const char* url;
        const char* name;
    } cases[] = {{"https://cdn.example/s/pop.mp3", "pop"},  {"https://cdn.example/s/", "Unknown"},
                 {"no-slash.mp3", "Unknown"},                {"https://cdn.example/a.b.mp3", "a.b"},
                 {"https://cdn.example/.hidden", ".hidden"}, {"https://cdn.example/plain", "plain"}};
    for (auto& c : cases) EXPECT_EQ(SoundManager::GetAudioNameFromUrl(c.url), c.name) << c.url;
}
