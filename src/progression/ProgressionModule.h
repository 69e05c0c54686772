#pragma once

// Plugs the side modes into the app frame, which cannot include their headers. The program's
// composition root calls Start once, after the engine is up and before the start scene runs:
// 1. registers the side modes' scene components by type name (for templates);
// 2. loads the piggy-bank balance (PiggyBankManager::InitData, the before-the-first-scene hook);
// 3. makes sure a daily check-in cycle exists (DailyRewardManager::LoadStartDate, a start-up step);
// 4. creates the story album's single instance, a persistent "OurStoryUnlockManage" object,
//    unless one exists already.
// The app frame reaches the special level, the selected extra-level card and the story album
// through GameDataManager's links, wired at start-up.
class OurStoryUnlockManage;

class ProgressionModule {
public:
    static void Start();
    // The story album's instance, made when none exists (its creation adopts it and loads it).
    static OurStoryUnlockManage& StoryAlbum();
};
