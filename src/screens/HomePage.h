#pragma once
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

#include <any>
#include <cstdint>
#include <string>
#include <vector>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class Image;
class InputField;
class Text;
class Transform;
} // namespace qg

// The lobby page "HomePage": the hub between levels. It shows the player's avatar and name,
// the play button with the level to be played and the stage progress of that level, and one
// button for every side mode and collection screen; the wallpaper and the balance counters are
// components of their own in the same template. The page is built anew each time it is shown:
// when made it switches the game back to the main line, and when it starts it reads everything
// from the managers, pays the daily gift when due and opens the first-run story when that is
// still to be played. Main loop only.
class HomePage : public qg::Behaviour {
public:
    const char* TypeName() const override { return "HomePage"; }
    void Reflect(qg::FieldVisitor& v) override;
    // The main line again (GameType Normal), and the page-view event.
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // The number of avatar pictures; a stored index outside 0..AvatarCount-1 shows avatar 0.
    static constexpr int AvatarCount = 8;

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnSetting, BtnGame, BtnDailyReward, BtnWallPack, BtnSvip, BtnOur, BtnLover, BtnSup,
        BtnLottery, BtnGallery, BtnExtra, BtnPiggy, BtnPlayerInfo, BtnHistory;
    qg::Ref<qg::Text> TxtGame;   // on the play button
    qg::Ref<qg::Text> TxtStage;  // "<cleared stages>/3"
    qg::Ref<qg::Image> PlayerIcon;
    qg::Ref<qg::Text> PlayerName;
    std::vector<std::string> icons;  // avatar sprites, by avatar index
    qg::Ref<qg::Image> GalleryIcon;  // on the album button
    std::string AlbumA, AlbumB;      // its sprite: A normally, B in the GameId 100 variant
    // The level strip: cells with "txt", "showMask" and "showMask/lock"; the cell
    // "ShowCurLevel" marks the current level.
    qg::Ref<qg::Transform> TopShowLevel;
    std::string showLevelLockA, showLevelLockB;  // lock sprites of the strip, by variant
    // The test panel: hidden, its buttons do nothing. May be left out of the template.
    qg::Ref<qg::GameObject> GoTest;
    qg::Ref<qg::Button> BtnClearAll, BtnGo;
    qg::Ref<qg::InputField> goLevel, goStage;

    // ---- Messages ----
    // EVENT_GAME_REFRESH_PLAYER_INFO: the avatar and the name again (the data is not read).
    void RefreshPlayerInfo(std::uint32_t type, const std::any& data);

    // Fills the level strip: the two levels before the saved level, the saved level and those
    // after it (from level 1 while the saved level is 1 or 2, the marker moved onto it);
    // passed levels show their first photo when the collection holds it, the others a lock.
    void SetShowLevelInfo();
    // Opens "UIShowMovie" when the first-run story has not been played and OpenStory is 1.
    void ShowMovie();
    // Shows the entry buttons whose OpenSet level has been passed; never hides one.
    void SetBtnsShow();

    // ---- Buttons ----
    void OnBtnGameClick();
    void OnBtnSettingClick();
    void OnBtnDailyRewardClick();
    void OnBtnWallPackClick();
    void OnBtnSvipClick();
    void OnBtnOurClick();
    void OnBtnLoverClick();
    void OnBtnSupClick();
    void OnBtnLotteryClick();
    void OnBtnGalleryClick();
    void OnBtnExtraClick();
    void OnBtnPiggyClick();
    void OnBtnPlayerInfoClick();
    void OnBtnHistoryClick();
    void OnBtnClearAllClick();
    void OnBtnGoClick();

private:
    void ShowPlayerInfo();
    // Pays today's gift (the first "coin" and the first "diamond" of VIPInfo.SendAward, with
    // their fly-ins) when it is due, then marks it.
    void PayDailyGift();
    // The click gate, then the popup.
    void OpenPopup(const char* name);

    bool registered_ = false;
};
