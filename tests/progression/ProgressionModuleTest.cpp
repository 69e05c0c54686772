/*
 * Checks that starting the progression module brings stored state back into memory and creates the
 * story album object. The settings are planted before the start, which reads them; the album is
 * then destroyed to show that asking for it builds a new one.
 */
#include "progression/ProgressionModule.h"

#include "app/GameDataManager.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/storage/SettingsStore.h"
#include "progression/DailyRewardManager.h"
#include "progression/ExtraLevelManager.h"
#include "progression/OurStoryUnlockManage.h"
#include "progression/PiggyBankManager.h"
#include "progression/SpecialLevelManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using qg::SettingsStore;

namespace {

class ProgressionModuleTest : public ::testing::Test {
protected:
    qg::HeadlessHost host;
};

TEST_F(ProgressionModuleTest, StartLoadsTheSideModesStateAndMakesTheStoryAlbum) {
    SettingsStore::Main().SetFloat("PiggyBankHasNum", 12.5f);
    // With no start date stored, the daily cycle still has to read as active once Start has run.
    SettingsStore::Main().DeleteKey(DailyRewardManager::StartDateKey);
    ProgressionModule::Start();
    EXPECT_FLOAT_EQ(PiggyBankManager::PiggyBankHas(), 12.5f);
    EXPECT_TRUE(DailyRewardManager::Instance().IsDailyRewardActive());
    EXPECT_TRUE(qg::ComponentRegistry::Has("OurStoryUnlockManage"));
    ASSERT_NE(OurStoryUnlockManage::Instance(), nullptr);
    EXPECT_TRUE(OurStoryUnlockManage::Instance()->gameObject()->persistent());

    // Without an album, asking for it makes one.
    qg::GameObject::DestroyImmediate(OurStoryUnlockManage::Instance()->gameObject());
    // DestroyImmediate takes effect at once, so the instance is already null here without a frame
    // being run.
    ASSERT_EQ(OurStoryUnlockManage::Instance(), nullptr);
    OurStoryUnlockManage& album = ProgressionModule::StoryAlbum();
    EXPECT_EQ(OurStoryUnlockManage::Instance(), &album);
}

} // namespace
