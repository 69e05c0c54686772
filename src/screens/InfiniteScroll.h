#pragma once
#include "platform/core/Event.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Transform.h"
#include "platform/ui/ScrollRect.h"

#include <vector>

enum class ScrollDirectionEx { Vertical = 0, Horizontal = 1 };

// A long list of equal rows (or columns) in a scroll view, shown by a small pool of item views:
// the content is sized for the whole list, but only about a viewport's worth of views exists
// (plus bufferItems on each side). Views that leave one end while scrolling move to the other
// end and are rebound through onItemChanged. The list knows indices only; the owner fills views.
class InfiniteScroll : public qg::Behaviour {
public:
    const char* TypeName() const override { return "InfiniteScroll"; }

    static constexpr int kEndlessCount = 100000;  // what a count of -1 stands for

    qg::Ref<qg::ScrollRect> scrollRect;  // empty: the first scroll view among the children
    qg::Ref<qg::RectTransform> itemPrefab;
    ScrollDirectionEx direction = ScrollDirectionEx::Vertical;
    int totalItemCount = 0;
    bool autoInitialize = true;
    bool reverse = false;
    float spacing = 0;
    float padding = 0;
    int bufferItems = 2;
    // (item view, index): fill that view for that row.
    qg::Event<qg::RectTransform*, int> onItemChanged;

    void Initialize(int totalCount);
    void Initialize(int totalCount, int index);
    void Refresh() { Initialize(totalItemCount); }
    void Refresh(int totalCount) { Initialize(totalCount); }
    void Refresh(int totalCount, int toIndex) { Initialize(totalCount, toIndex); }
    void ScrollToIndex(int index);

    // What the pool shows: position p shows row FirstItemIndex() + p.
    const std::vector<qg::Ref<qg::RectTransform>>& PooledItems() const { return m_PooledItems; }
    int FirstItemIndex() const { return m_FirstItemIndex; }
    int VisibleCount() const { return m_VisibleCount; }
    float ContentSize() const { return m_ContentSize; }

    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

private:
    bool FindScrollRect();
    // Sizes the content and readies the pool; false when the list cannot be set up at all.
    bool BaseSetup(int totalCount);
    float Pitch() const;
    float ViewportSize() const;
    void MoveContentToIndex(int index);
    float LogicalScrollPosition() const;
    void PlaceItem(qg::RectTransform* item, int index);
    void PlaceAndBindAll(bool bind);
    void Subscribe();
    void Unsubscribe();
    void OnScrollChanged();

    qg::Ref<qg::RectTransform> m_Content;
    qg::Ref<qg::RectTransform> m_Viewport;
    std::vector<qg::Ref<qg::RectTransform>> m_PooledItems;
    int m_VisibleCount = 0;
    int m_FirstItemIndex = 0;
    float m_ContentSize = 0;

    qg::Ref<qg::ScrollRect> m_Subscribed;
    qg::Event<qg::Vec2>::Id m_SubscriptionId = 0;
};
