/*
 * Shows a long list through a few recycled views. Initialize sizes the content and fills the pool
 * through BaseSetup, places and binds the views, then subscribes to the scroll view; from there on
 * OnScrollChanged works out the first row to show and rotates the pool to match. Pool position p
 * stands for row m_FirstItemIndex + p, so m_PooledItems and m_FirstItemIndex must change together.
 * Offsets are measured from the list's start, and direction and reverse decide how they turn into
 * coordinates.
 */
#include "screens/InfiniteScroll.h"

#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

using qg::Log;
using qg::RectTransform;
using qg::Vec2;

namespace {

// Positions are floats: far down a long list, a content placed exactly on a row may read a
// hair before it, which must not count as the row before.
constexpr double kRowTolerance = 0.01;

} // namespace

// The lookup is kept: while the viewport and content found earlier are still alive, a scrollRect
// assigned later is not picked up.
bool InfiniteScroll::FindScrollRect() {
    if (m_Viewport && m_Content) return true;
    qg::ScrollRect* scroll = scrollRect.Get();
    if (!scroll) scroll = gameObject()->GetComponentInChildren<qg::ScrollRect>();
    if (!scroll || !scroll->content()) {
        Log::Error("InfiniteScroll '" + name() + "': no scroll view with a content");
        return false;
    }
    scrollRect.Reset(scroll);
    m_Content.Reset(scroll->content());
    m_Viewport.Reset(scroll->viewport());
    return true;
}

float InfiniteScroll::Pitch() const {
    RectTransform* item = itemPrefab.Get();
    if (!item) return 0;
    Vec2 size = item->size();
    return (direction == ScrollDirectionEx::Vertical ? size.y : size.x) + spacing;
}

float InfiniteScroll::ViewportSize() const {
    Vec2 size = m_Viewport->size();
    return direction == ScrollDirectionEx::Vertical ? size.y : size.x;
}

bool InfiniteScroll::BaseSetup(int totalCount) {
    if (!FindScrollRect()) return false;
    if (!itemPrefab) {
        Log::Error("InfiniteScroll '" + name() + "': no item template");
        return false;
    }
    const float pitch = Pitch();
    // The negated comparison turns away a NaN pitch as well as zero and negative ones, since the
    // pitch is a divisor below.
    if (!(pitch > 0)) {
        Log::Error("InfiniteScroll '" + name() + "': the rows have no length");
        return false;
    }
    // The -1 is resolved here, so a later Refresh() passes on the real count.
    totalItemCount = totalCount == -1 ? kEndlessCount : std::max(totalCount, 0);
    const int n = totalItemCount;
    const float view = ViewportSize();
    RectTransform* content = m_Content.Get();
    // No gap follows the last row, hence the minus: 10 rows at pitch 110 with padding 20 and
    // spacing 10 need 20 + 1100 - 10 = 1110.
    m_ContentSize = padding + pitch * static_cast<float>(n) - spacing;
    content->SetSizeWithCurrentAnchors(direction == ScrollDirectionEx::Horizontal, std::max(view, m_ContentSize));

    // A viewport of 500 at pitch 110 needs ceil(4.55) = 5 views, and bufferItems of 2 adds 4,
    // giving 9. Clamping before the cast keeps a huge quotient from overflowing the int.
    const double fit = std::ceil(static_cast<double>(view) / pitch) + 2.0 * bufferItems;
    m_VisibleCount = static_cast<int>(std::clamp<double>(fit, -1, n));
    // An empty list still counts as set up; views left from a longer one are hidden later by
    // PlaceItem.
    if (m_VisibleCount <= 0) return true;

    // With anchors and pivot on the edge where the list starts, a row's anchored position is
    // simply its signed offset, whatever the content's size.
    Vec2 point = direction == ScrollDirectionEx::Vertical ? (reverse ? Vec2{0.5f, 0} : Vec2{0.5f, 1})
                                                          : (reverse ? Vec2{1, 0.5f} : Vec2{0, 0.5f});
    for (int p = 0; p < m_VisibleCount; ++p) {
        RectTransform* item = p < static_cast<int>(m_PooledItems.size()) ? m_PooledItems[p].Get() : nullptr;
        if (!item) {
            qg::GameObject* copy = qg::Templates::Instantiate(itemPrefab->gameObject(), content);
            if (!copy) return false;
            item = copy->transform();
            if (p < static_cast<int>(m_PooledItems.size())) m_PooledItems[p].Reset(item);  // one destroyed elsewhere
            else m_PooledItems.emplace_back(item);
        }
        item->gameObject()->SetActive(true);
        item->SetAnchorMin(point);
        item->SetAnchorMax(point);
        item->SetPivot(point);
    }
    return true;
}

// The content moves against the rows: row 3 at pitch 110 and padding 20 has offset 350, so y
// becomes 350 in a vertical list and x becomes -350 in a horizontal one, with the signs flipped by
// reverse. LogicalScrollPosition undoes the same signs, so the two must stay in step.
void InfiniteScroll::MoveContentToIndex(int index) {
    index = std::clamp(index, 0, std::max(totalItemCount - 1, 0));
    const float offset = padding + Pitch() * static_cast<float>(index);
    RectTransform* content = m_Content.Get();
    Vec2 p = content->anchoredPosition();
    if (direction == ScrollDirectionEx::Vertical) p.y = reverse ? -offset : offset;
    else p.x = reverse ? offset : -offset;
    content->SetAnchoredPosition(p);
}

float InfiniteScroll::LogicalScrollPosition() const {
    Vec2 p = m_Content->anchoredPosition();
    if (direction == ScrollDirectionEx::Vertical) return reverse ? -p.y : p.y;
    return reverse ? p.x : -p.x;
}

// Rows outside the list are hidden, not removed, so the pool keeps its length and its
// position-to-row rule.
void InfiniteScroll::PlaceItem(RectTransform* item, int index) {
    if (index < 0 || index >= totalItemCount) {
        item->gameObject()->SetActive(false);
        return;
    }
    item->gameObject()->SetActive(true);
    const float offset = padding + Pitch() * static_cast<float>(index);
    Vec2 p = item->anchoredPosition();
    if (direction == ScrollDirectionEx::Vertical) p.y = reverse ? offset : -offset;
    else p.x = reverse ? -offset : offset;
    item->SetAnchoredPosition(p);
}

void InfiniteScroll::PlaceAndBindAll(bool bind) {
    for (std::size_t p = 0; p < m_PooledItems.size(); ++p) {
        RectTransform* item = m_PooledItems[p].Get();
        if (!item) continue;
        const int index = m_FirstItemIndex + static_cast<int>(p);
        PlaceItem(item, index);
        if (bind && index >= 0 && index < totalItemCount) onItemChanged.Invoke(item, index);
    }
}

void InfiniteScroll::Initialize(int totalCount) {
    if (!BaseSetup(totalCount)) return;
    Vec2 p = m_Content->anchoredPosition();
    (direction == ScrollDirectionEx::Vertical ? p.y : p.x) = 0;
    m_Content->SetAnchoredPosition(p);
    m_FirstItemIndex = 0;
    PlaceAndBindAll(true);
    Subscribe();
}

void InfiniteScroll::Initialize(int totalCount, int index) {
    if (!BaseSetup(totalCount)) return;
    MoveContentToIndex(index);
    m_FirstItemIndex = std::clamp(index, 0, std::max(totalItemCount - 1, 0));
    PlaceAndBindAll(true);
    Subscribe();
}

// Updates the pool directly instead of relying on the scroll view to report a move made from code.
void InfiniteScroll::ScrollToIndex(int index) {
    if (!m_Content) return;
    MoveContentToIndex(index);
    OnScrollChanged();
}

void InfiniteScroll::OnScrollChanged() {
    const int k = static_cast<int>(m_PooledItems.size());
    if (k == 0 || !m_Content) return;
    const float pitch = Pitch();
    if (!(pitch > 0)) return;
    const int n = totalItemCount;
    // At position 349.9 with padding 20 and pitch 110 the quotient is 2.999; the tolerance lifts
    // it past 3, so row 3 comes first.
    const double row = (static_cast<double>(LogicalScrollPosition()) - padding) / pitch + kRowTolerance;
    // Stopping at n - k keeps the whole pool in use at the end: 100 rows with 9 views start at row
    // 91 at the latest.
    const double highest = std::max(0, n - k);
    const int first = static_cast<int>(std::clamp(std::floor(row), 0.0, highest));
    if (first == m_FirstItemIndex) return;
    const int d = first - m_FirstItemIndex;
    // After a jump of the pool's length or more no view keeps its row, so all are rebound where
    // they stand instead of being rotated.
    const bool bindAll = std::abs(d) >= k;
    if (!bindAll && d > 0) {
        for (int step = 0; step < d; ++step) {
            // From first row 0 to 2 with 9 views, two front views go to the back and take rows 9
            // and 10. A destroyed view is rotated as well, or the positions after it would no
            // longer match their rows.
            qg::Ref<RectTransform> moved = m_PooledItems.front();
            m_PooledItems.erase(m_PooledItems.begin());
            m_PooledItems.push_back(moved);
            if (!moved) continue;
            moved->SetAsLastSibling();
            const int index = m_FirstItemIndex + step + k;
            if (index < n) onItemChanged.Invoke(moved.Get(), index);
        }
    } else if (!bindAll && d < 0) {
        for (int step = 0; step < -d; ++step) {
            qg::Ref<RectTransform> moved = m_PooledItems.back();
            m_PooledItems.pop_back();
            m_PooledItems.insert(m_PooledItems.begin(), moved);
            if (!moved) continue;
            moved->SetAsFirstSibling();
            // Going back from row 5 to 3 binds row 4 first, then row 3, each in front of the one
            // before.
            const int index = m_FirstItemIndex - 1 - step;
            if (index < n) onItemChanged.Invoke(moved.Get(), index);
        }
    }
    // Changed only after the loops, which count from the old value; a listener reading
    // FirstItemIndex() during them still gets the old row.
    m_FirstItemIndex = first;
    PlaceAndBindAll(bindAll);
}

// Dropping the old listener first leaves just one after repeated Initialize calls. m_Subscribed
// remembers where it was added, because the public scrollRect may point elsewhere by then.
void InfiniteScroll::Subscribe() {
    Unsubscribe();
    qg::ScrollRect* scroll = scrollRect.Get();
    if (!scroll) return;
    qg::Ref<InfiniteScroll> self(this);
    m_SubscriptionId = scroll->onValueChanged.AddListener([self](Vec2) {
        if (self) self->OnScrollChanged();
    });
    m_Subscribed.Reset(scroll);
}

void InfiniteScroll::Unsubscribe() {
    if (qg::ScrollRect* scroll = m_Subscribed.Get()) scroll->onValueChanged.RemoveListener(m_SubscriptionId);
    m_Subscribed.Reset();
    m_SubscriptionId = 0;
}

// With autoInitialize on, a list that its owner initialized before Start is set up again and
// returns to its beginning.
void InfiniteScroll::Start() {
    if (autoInitialize) Initialize(totalItemCount);
}

void InfiniteScroll::OnDestroy() {
    Unsubscribe();
    onItemChanged.RemoveAllListeners();
}

void InfiniteScroll::Reflect(qg::FieldVisitor& v) {
    qg::Behaviour::Reflect(v);
    v.Component("scrollRect", scrollRect);
    v.Component("itemPrefab", itemPrefab);
    v.Enum("direction", direction, {{"Vertical", 0}, {"Horizontal", 1}});
    v.Field("totalItemCount", totalItemCount);
    v.Field("autoInitialize", autoInitialize);
    v.Field("reverse", reverse);
    v.Field("spacing", spacing);
    v.Field("padding", padding);
    v.Field("bufferItems", bufferItems);
    v.Listeners("onItemChanged", onItemChanged);
}
