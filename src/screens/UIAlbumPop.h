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
#include <vector>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class RawImage;
class RectTransform;
class Text;
class Toggle;
} // namespace qg

class SimpleList;

// The popup "UIAlbumPop", the player's photo album: the collected photos in a grid on two tabs
// (all, liked), and a full-screen detail view of one photo from which the player likes or
// unlikes it, makes it the lobby wallpaper, saves it to the device gallery or deletes it from
// the collection. The album adds no photos itself.
class UIAlbumPop : public PopupBase {
public:
    const char* TypeName() const override { return "UIAlbumPop"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    void OnTogAllClick();
    void OnTogLikeClick();
    // EVENT_ALBUM_SHOW_DETAIL_ITEM: opens the detail view of grid position `data` (an index
    // outside the grid's list is ignored).
    void OnShowFull(std::uint32_t messageId, const std::any& data);
    void OnPhotoDClick();
    void OnBtnBackClick();
    void OnBtnLikeClick();
    void OnBtnSetClick();
    void OnBtnDownClick();
    void OnBtnDownloadClick();
    void OnBtnCloseDownClick();
    void OnBtnDeleteClick();
    void OnBtnDeleteConfirmClick();
    void OnBtnDeleteCancelClick();
    void OnBtnCloseClick();
    void ShowDetailPhoto();
    void ShowDetailBtnsAni(bool isShow);
    // Saves the detail view's photo into the device gallery (started, not awaited).
    void OnDownloadScss(const std::string& way);

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnClose;
    qg::Ref<qg::GameObject> GoShowItem;
    qg::Ref<qg::Toggle> TogAll;
    qg::Ref<qg::Toggle> TogLike;
    qg::Ref<qg::Text> TxtAllLabel;
    qg::Ref<qg::Text> TxtLikeLabel;
    qg::Ref<SimpleList> ShowItemRect;
    qg::Ref<qg::GameObject> GoDetail;
    qg::Ref<qg::RectTransform> GoTop;
    qg::Ref<qg::RectTransform> GoBottom;
    qg::Ref<qg::Text> TxtTop;
    qg::Ref<qg::Button> PhotoD;
    qg::Ref<qg::Button> BtnBack;
    qg::Ref<qg::Button> BtnSet;
    qg::Ref<qg::Button> BtnDelete;
    qg::Ref<qg::Button> BtnDown;
    qg::Ref<qg::Button> BtnLike;
    qg::Ref<qg::Button> BtnDislike;
    qg::Ref<qg::GameObject> GoDown;
    qg::Ref<qg::Text> TxtDown;
    qg::Ref<qg::Button> BtnDownload;
    qg::Ref<qg::Button> BtnCloseDown;
    qg::Ref<qg::GameObject> GoDelete;
    qg::Ref<qg::Text> TxtDelete;
    qg::Ref<qg::RawImage> ImgDelete;
    qg::Ref<qg::GameObject> videoDelete;
    qg::Ref<qg::Button> BtnDeleteConfirm;
    qg::Ref<qg::Button> BtnDeleteCancel;
    qg::Ref<qg::Button> BtnCloseDelete;

    // ---- State ----
    GalleryInfo _configInfo;
    std::string _showWay = "gallery_all";
    std::vector<GamePhotoItem> _curItems;
    int _showIndex = 0;
    int _curId = 0;
    bool _isShowBtns = true;
    // The entry the detail view opened with.
    std::optional<GamePhotoItem> _openedItem;

private:
    void FillTab(const std::string& way, std::vector<GamePhotoItem> items);
    static qg::Task<void> SaveAsync(qg::Ref<UIAlbumPop> self, int saveId, std::string way, std::string position);
    bool registered_ = false;
};
