#pragma once
#include "content/GamePhotoItem.h"
#include "platform/core/Routine.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class Toggle;
class ToggleGroup;
class Transform;
} // namespace qg

// One thumbnail of the carousel's strip; Init ties its toggle to a page (nothing calls it).
class BannerToggleView : public qg::Behaviour {
public:
    const char* TypeName() const override { return "BannerToggleView"; }
    int index = 0;
    void Init(int idx, std::function<void(int)> action);
};

// The detail view of the gallery popup: the photos of one list (the liked photos when the
// opened one is liked, else the collected ones) as pages side by side that slide with
// wrap-around, a strip of thumbnails, next and previous buttons and a slideshow. It is reached
// only through the popup's messages and answers with messages about the page on show. A list
// that has become empty (its last photo deleted) closes the view. Main loop only.
class GalleryBannerWidget : public qg::Behaviour {
public:
    static constexpr float kMoveSeconds = 0.5f;

    const char* TypeName() const override { return "GalleryBannerWidget"; }
    void Reflect(qg::FieldVisitor& v) override;
    // Sets up the pools and listens from creation on, so that the popup can open it at once.
    void Awake() override;
    void OnDestroy() override;

    // ---- Template fields ----
    qg::Ref<qg::GameObject> GoShow;
    qg::Ref<qg::ToggleGroup> toggleGroup;
    qg::Ref<qg::GameObject> TogItem;     // "Img/Background", "Img/video"
    qg::Ref<qg::GameObject> DetailItem;  // a button with "Image" and "video"
    qg::Ref<qg::Transform> TransDetail;
    qg::Ref<qg::Button> BtnNext, BtnPre;
    qg::Ref<qg::GameObject> GoDetailBottom;
    float _togSpacing = 5;
    int togPoolSize = 10;
    int detailPoolSize = 10;
    float autoPlayInterval = 3;

    // ---- State ----
    std::vector<qg::Ref<qg::Toggle>> toggleArray;
    std::vector<float> posList;
    int curIndex = 0;
    std::optional<GamePhotoItem> _fullInfo;
    std::vector<GamePhotoItem> _items;
    int _moveToIndex = 0;
    float _detailItemWidth = 0, _toggleWidth = 0, _togViewWidth = 0;
    bool isAnimating = false, isTogAnimating = false;
    int _currentTogIndex = 0;
    int _direction = 1;
    bool _isShowTog = true;
    bool isAutoPlaying = false;

    // ---- Messages ----
    void OnShowDetail(std::uint32_t, const std::any& data);
    void OnCloseDetail(std::uint32_t, const std::any&);
    void OnClickLike(std::uint32_t, const std::any&);
    void OnClickDown(std::uint32_t, const std::any&);
    void OnClickSet(std::uint32_t, const std::any&);
    void OnVideoClick(std::uint32_t, const std::any&);
    void OnClickDelete(std::uint32_t, const std::any&);
    void OnDeleteSuss(std::uint32_t, const std::any&);

    void OnBtnNextClick();
    void OnBtnPreClick();
    void OnDetailClick(const GamePhotoItem& entry);
    void NextPage();
    void MoveToPage(int targetIndex, int direction);
    void MoveToPageImmediate(int targetIndex);
    void MoveToggleTrans(int targetIndex);
    void MoveToToggleImmediate(int targetIndex);
    void StartAutoPlay();
    void StopAutoPlay();
    void ToggleAutoPlay();
    void SetAutoPlayInterval(float interval);
    void ShowToggleAni();

    qg::GameObject* GetTogFromPool();
    void ReturnTogToPool(qg::GameObject* tog);
    qg::GameObject* GetDetailFromPool();
    void ReturnDetailToPool(qg::GameObject* page);

    // The pages in page order (children of TransDetail).
    std::vector<qg::GameObject*> Pages() const;
    // The entry of the page on show, if any.
    std::optional<GamePhotoItem> Current() const;

private:
    void RegisterMessages(bool on);
    void Rebuild();
    qg::Routine AutoPlay();
    static void WrapX(qg::Transform* t, float low, float high, float shift);

    std::deque<qg::Ref<qg::GameObject>> togPool, detailPool;
    qg::RoutineHandle autoPlay_;
    bool registered_ = false;
};
