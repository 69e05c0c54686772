#pragma once
#include "app/GameConfig.h"
#include "app/PopupBase.h"
#include "platform/core/Task.h"
#include "platform/scene/Ref.h"
#include "screens/UIOurShowItemData.h"

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class Image;
class RectTransform;
class Slider;
class Text;
class ToggleGroup;
class Transform;
} // namespace qg

class InfiniteScroll;
class SimpleList;

// The popup "UIOurStory", the story mode. Its main view is an endless recycling list of level
// cards, two to a row (UIOurStoryItemOut, UIOurStoryItem). An open card slides in the slot view:
// the level's InitNum photo slots (UIOurShowItem) on a simple list. A filled slot opens the
// detail view, where the photo is shown large, saved into the device gallery through a small
// dialog, or made the lobby wallpaper; a slot's watched save ad opens the same view with a
// three-second progress display and then saves the photo.
//
// Work that waits (a save, the progress display) never touches the popup once it is gone; a
// save goes on to its toast and analytics. Main loop only.
class UIOurStory : public PopupBase {
public:
    static constexpr const char* kPopupName = "UIOurStory";
    static constexpr std::string_view OurStoryNeverShowTips = "OurStoryNeverShowTips";
    // Slots shown before a level is opened (replaced on the first opening).
    static constexpr int kPlaceholderSlots = 24;

    const char* TypeName() const override { return "UIOurStory"; }
    void Reflect(qg::FieldVisitor& v) override;
    std::any FindMethod(std::string_view name) override;
    // The entrance: the backdrop from 0.4 to full opacity over 0.6 s; the panel from 2600 above.
    void Show() override;
    void Start() override;
    void OnDestroy() override;

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnClose, BtnSetting;
    qg::Ref<InfiniteScroll> levelList;
    qg::Ref<qg::RectTransform> GoShow;
    qg::Ref<qg::Button> BtnBack;
    qg::Ref<SimpleList> showRect;
    qg::Ref<qg::ToggleGroup> toggleGroup;
    qg::Ref<qg::Button> btnShowImg;
    qg::Ref<qg::Image> img1, img2;
    qg::Ref<qg::Button> BtnUnlock;
    qg::Ref<qg::Button> GoTips, BtnCloseTips, BtnNeverTips;
    // The detail view.
    qg::Ref<qg::Transform> GoDetail, TransDetail;
    qg::Ref<qg::Button> BtnBackDetail;
    qg::Ref<qg::Text> tapClose;
    qg::Ref<qg::GameObject> GoLoading;
    qg::Ref<qg::Slider> loadingSlider;
    qg::Ref<qg::Text> loadingPro, loadingState;
    qg::Ref<qg::Button> BtnDown, BtnSetBg;
    qg::Ref<qg::GameObject> GoDown;
    qg::Ref<qg::Text> TxtDown;
    qg::Ref<qg::Button> BtnDownload, BtnCloseDown;

    // ---- State ----
    std::vector<UIOurShowItemData> _showItemData;
    GalleryInfo _galleryConfigInfo;
    int _showItemLevel = 0;
    int _showPhotoId = 0;
    float _showRightPosX = 2700;
    float _showMoveTime = 0.5f;
    float _showBottomPosY = -375;
    float _showOriPosY = 675;
    float _showBottomMoveTime = 0.35f;
    bool _isBottomMoving = false;
    bool _isBottom = false;

    // ---- Level list and slot view ----
    void OnItemChange(qg::RectTransform* item, int index);
    void OnItemClick(std::uint32_t messageId, const std::any& data);
    void PlayShowMoveAni(bool isIn);
    void ClosePage();
    static bool IsNeverShowTips();

    // ---- Detail view ----
    void OnOurItemClick(std::uint32_t messageId, const std::any& data);
    void OnOurItemDownLocalClick(std::uint32_t messageId, const std::any& data);
    // Saves _showPhotoId into the gallery: counted first; its cached video when there is one,
    // else its cached small picture. `showTip`: toast the gallery's answer. `outcome` (optional)
    // hears whether the photo was saved, also when no file could be read.
    void OnDownloadScss(const std::string& way, bool showTip, std::function<void(bool)> outcome = {});

    // ---- Buttons ----
    void OnBtnCloseClick();
    void OnBtnSettingClick();
    void OnBtnBackClick();
    void OnBtnShowImgClick();
    void OnBtnCloseTipsClick();
    void OnBtnNeverTipsClick();
    void OnBtnBackDetailClick();
    void OnBtnDownClick();
    void OnBtnDownloadClick();
    void OnBtnCloseDownClick();
    void OnBtnSetBgClick();

private:
    void OnBackLobby(std::uint32_t messageId, const std::any& data);
    void WireButtons();
    void ShowDetailMedia(int id, bool paused);
    void OpenDetail();
    void CloseTips();
    // The end of the progress display: the save's answer on the state label, then the panel goes.
    void FinishProgress(bool saved);
    static qg::Task<void> SaveAsync(qg::Ref<UIOurStory> self, int id, std::string way, bool showTip,
                                    std::function<void(bool)> outcome);

    bool registered_ = false;
    bool closing_ = false;
};
