/*
 * Gathers the page and popup names as compile-time strings, so that callers share one spelling.
 * The constant's own name is free to change, but its string is what identifies the template, and
 * the two often differ.
 */
#pragma once

// The names of the pages and popups; each is also the name of its UI template "Prefab/<name>".
class UIConst {
public:
    // These are plain character pointers: == between two of them compares addresses, so compare
    // the contents, for example through a std::string_view.
    static constexpr const char* Loading = "Loading";
    static constexpr const char* HomePage = "HomePage";
    static constexpr const char* GamePage = "GamePage";
    // The string lacks the ending "Popup" that the constant has, as in several entries below.
    static constexpr const char* LoadAdsPopup = "LoadAds";
    static constexpr const char* SettingPopup = "Setting";
    static constexpr const char* StoreCoinPopup = "StoreCoin";
    // The string has a capital D in "Down", unlike the constant.
    static constexpr const char* AdCountdownPopup = "AdCountDown";
    static constexpr const char* GameResultPopup = "GameResult";
    // AddTool.cpp closes its popup by a literal of its own with this same text, so the two must
    // stay equal.
    static constexpr const char* AddToolPopup = "AddTool";
    static constexpr const char* DailyRewardPopup = "DailyReward";
    static constexpr const char* SupremePassPopup = "SupremePass";
    // Here the string ends in "Pop", not "Popup".
    static constexpr const char* UIGalleryPopup = "UIGalleryPop";
    static constexpr const char* UISelectPhotosPopup = "UISelectPhotos";
    static constexpr const char* UIWallPackPopup = "UIWallPack";
    static constexpr const char* UIExtraLevel = "UIExtraLevel";
    static constexpr const char* InGameLoading = "InGameLoading";
    static constexpr const char* UIExtraLevelResult = "UIExtraLevelResult";
    static constexpr const char* UIPiggyBank = "UIPiggyBank";
    static constexpr const char* UIPlayerInfo = "UIPlayerInfo";
    static constexpr const char* UIShowMovie = "UIShowMovie";
    static constexpr const char* InGameSpecial = "InGameSpecial";
    static constexpr const char* UISpecialLevelResult = "UISpecialLevelResult";
    static constexpr const char* AdCountDownForce = "AdCountDownForce";
    static constexpr const char* GameRevival = "GameRevival";
    static constexpr const char* GameHistory = "GameHistory";
    static constexpr const char* NewGameResult = "NewGameResult";
    static constexpr const char* UIPassLevel = "UIPassLevel";
    static constexpr const char* UIRevival = "UIRevival";
    static constexpr const char* UIRevivalCd = "UIRevivalCd";
    static constexpr const char* UISvip = "UISvip";
    static constexpr const char* UIOurStory = "UIOurStory";
    static constexpr const char* UISecretLover = "UISecretLover";
    static constexpr const char* UIAlbumPop = "UIAlbumPop";
    // The string has no "UI" prefix.
    static constexpr const char* UIGameLottery = "GameLottery";
    static constexpr const char* GuildPop = "GuildPop";
};
