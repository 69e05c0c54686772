#pragma once
#include "platform/core/GameContext.h"
#include "app/LevelType.h"
#include "app/Singleton.h"
#include "platform/render/Texture.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the level state asks of the subsystems built on the app frame (the board, the photo
// content and the side modes), which the app frame cannot include.
struct GameDataManagerLinks : qg::LinkSet {
    // SpecialLevelManager::specialLevel().
    qg::Link<int()> SpecialLevel{*this, "GameDataManager.SpecialLevel"};
    // The `level` of ExtraLevelManager's SelectExtraLevelUIItem; none without a selected card.
    qg::Link<std::optional<int>()> SelectedExtraLevel{*this, "GameDataManager.SelectedExtraLevel"};
    // GameLevelInfoManager::GetCharacterTag.
    qg::Link<std::string(int level)> GetCharacterTag{*this, "GameDataManager.GetCharacterTag"};
    // V4PhotoManager::GetPhotosIdByCharacterTag.
    qg::Link<std::vector<int>(int level, const std::string& tag)> GetPhotosIdByCharacterTag{
        *this, "GameDataManager.GetPhotosIdByCharacterTag"};
    // OurStoryUnlockManage::AddIds on the story album's instance.
    qg::Link<void(int level, const std::vector<int>& ids)> AddStoryIds{*this, "GameDataManager.AddStoryIds"};
    // GameLevelInfoManager::SaveStage: stores the stage in the settings store and saves the store.
    qg::Link<void(int stage)> SaveStage{*this, "GameDataManager.SaveStage"};
};

// The player's progress and balances (coins, diamonds, the main-line level, the tutorial step,
// the intro movie, prize-wheel spins), the kind of level being played and the app's server
// settings. Every value lives in the settings store (SettingsStore::Main) and every read goes
// there; every change is saved at once. Main loop only.
class GameDataManager : public Singleton<GameDataManager> {
public:
    static constexpr std::string_view GameLevelKey = "GameLevel";
    static constexpr std::string_view PlayerHasCoins = "PlayerHasCoins";
    static constexpr std::string_view PlayerHasDiamond = "PlayerHasDiamond";
    static constexpr std::string_view GameShowMovieKey = "GameShowMovie";
    static constexpr std::string_view GameGuideStep = "GameGuideStep";
    static constexpr std::string_view GameLotteryGetTimes = "GameLotteryGetTimes";

    // The app-name text: the `Product` header of every request to the game servers and the
    // `package_name` of the configuration request.
    static std::string& SetRequestHeaderValue() {
        struct Slot {
            std::string value = "Quenby Glint andriod";
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    // The game-API base URL (app setting "server_url"), read when the manager is made.
    std::string SeverUrl;
    // The attribution developer key (app setting "af_key").
    static std::string AfKey();
    // The attribution app id: none on this platform.
    static constexpr std::string_view AfAppleID = "";
    // The device-binding endpoint: app setting "device_server_url" followed by "/u/bind_device".
    static std::string PushAPIDeviceIDServerUrl();
    // The stored key of the bound push token.
    static constexpr std::string_view PushAPISaveKey = "PlayerDeviceToken";
    // The 32-character key text of the encrypted requests (app setting "request_key"); never sent.
    static std::string PushAPIKey();
    static std::string picsKey();

    // App-open ads may be shown while this is true; the ad code clears it while a full-screen ad
    // runs and sets it again after a successful one.
    static bool& IsShowOpenAd() {
        struct Slot {
            bool value = true;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    // Reward pictures by key, filled and cleared by the reward fly-ins.
    static std::map<std::string, qg::Texture>& tpDic() {
        struct Slot {
            std::map<std::string, qg::Texture> value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    // The tutorial counts as finished from this step on.
    static int& GuideHasMapMaxStep() {
        struct Slot {
            int value = 8;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    // The level being replayed while GameType is History.
    static int& HistoryLevel() {
        struct Slot {
            int value = 0;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    // The kind of level being played; not stored, so a cold start plays Normal.
    static LevelType& GameType() {
        struct Slot {
            LevelType value = LevelType::Normal;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }

    // Services of the board, the photo content and the side modes (GameDataManagerLinks),
    // wired at start-up.
    static GameDataManagerLinks& Links() { return qg::LinksOf<GameDataManagerLinks>::Get(); }

    // The stored main-line level (default 1), whatever the game type.
    int GetSaveGameLevel() const;
    // The level being played: the special level for Special, the selected extra-level card's
    // level for Extra, HistoryLevel for History, the stored main-line level otherwise.
    int GetGameLevel() const;
    // After a won Normal level: records the level's photos in the story album, moves the main
    // line on by one and resets the saved stage. Does nothing for other game types.
    void AddGameLevel();
    void SetGameLevel(int level);
    void ResetGameLevel();

    // The stored coins (default: the configuration's InitCoin, 0 without one), rounded to 2
    // decimals half to even; never below 0.
    float GetCoins() const;
    // Adds (or, negative, spends) coins: the balance becomes max(0, coins + addValue) rounded to
    // 2 decimals half to even, and is saved. With isShowAni and a positive amount it sends
    // EVENT_GAME_ADD_COINS_ANI (double), otherwise EVENT_BTN_REFRESH_COINS.
    void AddCoins(double addValue, bool isShowAni);
    int GetDiamonds() const;
    // Adds diamonds without a lower bound (spenders check first) and saves. With isShowAni and a
    // positive amount it sends EVENT_GAME_ADD_DIAMOND_ANI (int), otherwise
    // EVENT_BTN_REFRESH_DIAMOND.
    void AddDiamonds(int addValue, bool isShowAni);

    bool IsShowMovie() const;
    void SetShowGameMovie();

    int GetGuideStep() const;
    void AddGuideStep();
    void SetGuideStepSkip();
    void ResetGuideInfos();
    bool IsFinishGuide() const;
    int GuideMaxStep() const;

    int GetLeftSpinSaveTimes() const;
    void AddGameLotteryTimes();

    // The configuration's GameId is 100 (false without a configuration).
    bool IsPlatformGame() const;

    // True when more than a day has passed since the stored first-use time, or after
    // SetInitTime; the first read stores the current time and gives false.
    bool initTime();
    // Any value makes every later read of initTime give true.
    void SetInitTime(bool value);

private:
    friend class Singleton<GameDataManager>;
    GameDataManager();
};
