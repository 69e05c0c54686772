#pragma once
#include "app/GameConfig.h"
#include "app/PopupBase.h"
#include "content/GamePhotoItem.h"
#include "platform/core/Task.h"
#include "platform/scene/Ref.h"

#include <any>
#include <cstdint>
#include <optional>
#include <string>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class RawImage;
class Text;
class Toggle;
class Transform;
} // namespace qg

class SimpleList;

// The popup "UIGalleryPop": the player's collection as a grid on two tabs (all, liked) and, for
// a tapped photo, a detail view whose photo carousel (GalleryBannerWidget) decides which photo
// the like, save, wallpaper and delete buttons act on. The popup and the carousel talk only
// through messages. A confirmed deletion removes the photo from the collected list and is then
// announced (EVENT_GAME_GALLERY_DELETE_SUSS), on which the grid and the carousel are rebuilt;
// a detail view left without photos goes back to the grid. Main loop only.
class UIGalleryPop : public PopupBase {
public:
    const char* TypeName() const override { return "UIGalleryPop"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnClose;
    qg::Ref<qg::GameObject> GoShow;
    qg::Ref<qg::Toggle> TogAll, TogLike;
    qg::Ref<qg::GameObject> TxtAllLabel, TxtLikeLabel;
    qg::Ref<SimpleList> ShowRect;
    qg::Ref<qg::GameObject> GoDetail, GoTop, GoBottom;
    qg::Ref<qg::Text> TxtTop;
    qg::Ref<qg::Button> BtnBack, BtnSet, BtnDelete, BtnDown, BtnVideo, BtnLike, BtnDislike;
    qg::Ref<qg::GameObject> GoDown;
    qg::Ref<qg::Text> TxtDown;
    qg::Ref<qg::Button> BtnDownload, BtnCloseDown;
    qg::Ref<qg::GameObject> GoDelete;
    qg::Ref<qg::Text> TxtDelete;
    qg::Ref<qg::RawImage> ImgDelete;
    qg::Ref<qg::Transform> videoDelete;
    qg::Ref<qg::Button> BtnDeleteConfirm, BtnDeleteCancel, BtnCloseDelete;

    // ---- State ----
    std::optional<GamePhotoItem> _fullInfo;
    bool _isFull = false;
    GalleryInfo _configInfo;
    std::optional<GamePhotoItem> _syncInfo;
    std::string _showWay = "gallery_all";

    // ---- Messages ----
    void OnShowFull(std::uint32_t, const std::any& data);
    void OnChangeShowFull(std::uint32_t, const std::any& data);
    void OnDetailClick(std::uint32_t, const std::any&);
    void OnDetailInfo(std::uint32_t, const std::any& data);
    void OnSetWalInfo(std::uint32_t, const std::any& data);
    void OnDeleteInfo(std::uint32_t, const std::any& data);
    void OnDeleteSuss(std::uint32_t, const std::any&);
    void OnSwitchPic(std::uint32_t, const std::any& data);

    // ---- Buttons ----
    void OnTogAllClick();
    void OnTogLikeClick();
    void OnBtnBackClick();
    void OnBtnLikeClick();
    void OnBtnSetClick();
    void OnBtnDownClick();
    void OnBtnVideoClick();
    void OnBtnDeleteClick();
    void OnBtnDownloadClick();
    void OnBtnCloseDownClick();
    void OnBtnDeleteConfirmClick();
    void OnBtnDeleteCancelClick();
    void OnBtnCloseClick();

    void ShowDetailBtnsAni(bool isShow);
    void OnDownloadScss(const std::string& way);

private:
    void RegisterMessages(bool on);
    static qg::Task<void> SaveAsync(GamePhotoItem entry, std::string way);
    bool registered_ = false;
};
