/*
 * Keeps a small pool of item objects bound to a long record list by rebinding them as the content
 * scrolls. Init finds the scroll view, measures the template, fills the pool, sizes the content
 * and binds the first records. From then on scroll events reach OnMove, which turns the content's
 * offset into a first index and has MoveItem carry items from one end of the pool to the other,
 * while Arrange binds each to its new record. The pool vector is kept in index order, and
 * m_LastMinIndex remembers the last handled position. Editing the records alone does not redraw
 * items.
 */
#include "screens/SuperList.h"

#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollRect.h"
#include "screens/SuperItem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

using qg::GameObject;
using qg::Ref;

// Only the settings go to the visitor; the records, the pool and the scroll state are built at run
// time.
void SuperList::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Field("m_CacheNum", m_CacheNum);
    v.Field("m_OneLineNum", m_OneLineNum);
    v.Field("m_LineSpace", m_LineSpace);
    v.Field("m_ColumnSpace", m_ColumnSpace);
    v.Object("m_ItemObject", m_ItemObject);
    v.Field("m_ItemPath", m_ItemPath);
}

// The vector is created on first use, so records can be added before Init has run.
std::vector<std::any>& SuperList::ListData() {
    if (!m_ListData) m_ListData.emplace();
    return *m_ListData;
}

// The records must come from another vector than ListData() itself, as push_back may move the
// storage this loop is reading.
void SuperList::AddData(const std::vector<std::any>& records) {
    for (const std::any& record : records) ListData().push_back(record);
}

// The new height lets the view scroll to the added record. Pool items are not rebound here; they
// pick it up when Arrange next reaches its index. Before Init has found the content, only the
// record is stored.
void SuperList::AddDataDynamic(const std::any& record) {
    AddData(record);
    SetContentHeight();
}

void SuperList::AddDataDynamic(const std::vector<std::any>& records) {
    AddData(records);
    SetContentHeight();
}

// An index out of range is pulled to the nearest end: with 10 records, -3 inserts at the front and
// 99 appends. Records behind the insertion shift by one, but bound items keep what they show until
// they are arranged again.
void SuperList::InsertData(int index, const std::any& record) {
    auto& data = ListData();
    index = std::clamp(index, 0, static_cast<int>(data.size()));
    data.insert(data.begin() + index, record);
}

void SuperList::RemoveData(const std::function<bool(const std::any&)>& equals) {
    auto& data = ListData();
    auto it = std::find_if(data.begin(), data.end(), equals);
    if (it != data.end()) data.erase(it);
}

// Goes back to the top each time the list is enabled, then lets OnMove bring the pool along. Until
// an Init has succeeded there is nothing to move.
void SuperList::OnEnable() {
    if (!m_IsInit || !m_ContentRect) return;
    qg::Vec3 p = m_ContentRect->localPosition();
    m_ContentRect->SetLocalPosition({p.x, 0, 0});
    OnMove();
}

// May be called again with new records: the lookup, the measuring and the subscription happen
// once, while the pool reset, the height and the binding run on every call.
bool SuperList::Init(bool moveToBottom) {
    ListData();
    OnEnable();
    if (!m_Scroll) {
        m_Scroll.Reset(gameObject()->GetComponent<qg::ScrollRect>());
        if (!m_Scroll) {
            qg::Log::Error("SuperList: no scroll view on " + gameObject()->name());
            return false;
        }
        m_ContentRect.Reset(m_Scroll->content());
        if (!m_ItemObject && !m_ItemPath.empty()) {
            // The template is loaded once and kept, inactive, as the item object.
            if (GameObject* loaded = qg::Templates::Instantiate(m_ItemPath, transform())) {
                loaded->SetActive(false);
                m_ItemObject.Reset(loaded);
            }
        }
        if (m_ItemObject) m_ItemSize = m_ItemObject->transform()->size();
        if (!m_Subscribed) {
            // The handler holds a Ref rather than a bare pointer, so a scroll event arriving after
            // the list is gone does nothing.
            Ref<SuperList> self(this);
            m_MoveConnection = m_Scroll->onValueChanged.Connect([self](qg::Vec2) {
                if (SuperList* list = self.Get()) list->OnMove();
            });
            m_Subscribed = true;
        }
    }
    // Scrolling stays off while items are rebound and comes back on only at the successful end.
    // With no records, m_IsInit also keeps its former value, and a later Init with records
    // completes the setup.
    m_Scroll->SetEnabled(false);
    CreatItem(m_CacheNum);
    SetContentHeight();
    if (ListData().empty()) return false;
    if (moveToBottom) {
        MoveToBottom();
    } else {
        for (int i = 0; i < m_CacheNum && i < static_cast<int>(m_ItemObjs.size()); ++i) {
            GameObject* item = m_ItemObjs[static_cast<std::size_t>(i)].Get();
            if (!item) continue;
            if (i < static_cast<int>(ListData().size())) {
                // Pool position i takes record i, which gives MoveItem its ascending order to
                // start from. Positions beyond the last record are parked.
                Arrange(i, item);
            } else if (SuperItem* super = ItemOf(item)) {
                super->wasSetData = false;
                super->SetActiveStatus(false);
            }
        }
    }
    m_IsInit = true;
    m_Scroll->SetEnabled(true);
    return true;
}

SuperItem* SuperList::ItemOf(GameObject* object) const { return object ? object->GetComponent<SuperItem>() : nullptr; }

// Adds one parked item with index -1 at the end of the pool; null when the template, the content
// or the copy is missing.
GameObject* SuperList::MakeItem() {
    if (!m_ItemObject || !m_ContentRect) return nullptr;
    GameObject* item = qg::Templates::Instantiate(m_ItemObject.Get(), m_ContentRect.Get());
    if (!item) return nullptr;
    item->transform()->SetLocalScale({1, 1, 1});
    item->SetActive(true);
    SuperItem* super = ItemOf(item);
    if (!super) super = item->AddComponent<SuperItem>();
    super->wasSetData = false;
    super->SetActiveStatus(false);
    super->m_Index = -1;
    Ref<SuperList> self(this);
    Ref<SuperItem> owner(super);
    for (qg::Button* button : item->GetComponentsInChildren<qg::Button>(true)) {
        Ref<GameObject> clicked(button->gameObject());
        // The index is read from the item at click time, not captured, because the same object
        // shows other records after scrolling. The Refs cover a list or item destroyed before the
        // click.
        button->onClick.AddListener([self, owner, clicked] {
            if (SuperList* list = self.Get(); list && owner) list->OnItemClicked(owner->m_Index, clicked.Get());
        });
    }
    m_ItemObjs.emplace_back(item);
    return item;
}

// A pool already at m_CacheNum is reused: its items are unbound and parked for the caller to
// arrange. Otherwise num items are added to whatever exists.
void SuperList::CreatItem(int num) {
    if (static_cast<int>(m_ItemObjs.size()) == m_CacheNum && m_CacheNum > 0) {
        for (const auto& object : m_ItemObjs)
            if (SuperItem* super = ItemOf(object.Get())) {
                super->wasSetData = false;
                super->SetActiveStatus(false);
            }
        return;
    }
    for (int i = 0; i < num; ++i) MakeItem();
}

void SuperList::SetContentHeight() {
    if (!m_ContentRect) return;
    // At least one column, so a setting of 0 cannot divide by zero. Both divisions round up: 52
    // records in rows of 5 give (52 + 4) / 5 = 11 rows, against 7 for a pool of 35, so the content
    // is 11 rows tall.
    const int n = std::max(1, m_OneLineNum);
    const int poolRows = (m_CacheNum + n - 1) / n;
    const int recordRows = (static_cast<int>(ListData().size()) + n - 1) / n;
    m_LineNum = std::max(poolRows, recordRows);
    m_ContentRect->SetSizeWithCurrentAnchors(false, (m_ItemSize.y + m_LineSpace) * static_cast<float>(m_LineNum));
}

qg::Vec3 SuperList::GetPositionByIndex(int index) const {
    const int n = std::max(1, m_OneLineNum);
    const float w = m_ItemSize.x, h = m_ItemSize.y;
    const float cw = m_ContentRect ? m_ContentRect->size().x : 0;
    // With 100 x 100 items, gaps of 12, 5 columns and a content 560 wide, index 7 is in column 2
    // and row ceil(8 / 5) = 2: x = 50 + 112 * 2 - 280 = -6, y = 50 - 112 * 2 = -174. Rows count
    // from 1, columns from 0.
    const float x = w / 2 + (m_ColumnSpace + w) * static_cast<float>(index % n) - cw / 2;
    const float row = std::ceil(static_cast<float>(index + 1) / static_cast<float>(n));
    const float y = h / 2 - (h + m_LineSpace) * row;
    return {x, y, 0};
}

void SuperList::Arrange(int index, GameObject* item) {
    SuperItem* super = ItemOf(item);
    if (!super) return;
    item->SetName(std::to_string(index));
    // Stored even when no record has this index, since MoveItem computes an item's next index from
    // it.
    super->m_Index = index;
    if (index >= 0 && index < static_cast<int>(ListData().size())) {
        item->transform()->SetLocalPosition(GetPositionByIndex(index));
        super->SetData(ListData()[static_cast<std::size_t>(index)]);
        super->wasSetData = true;
        super->SetActiveStatus(true);
    } else {
        super->wasSetData = false;
        super->SetActiveStatus(false);
    }
}

// Counts rows, a partly visible one included: a view of 1000 with rows of 112 gives ceil(8.93) =
// 9. A row height of zero or less gives 0 instead of a division by zero.
int SuperList::GetMaxShowingNum() const {
    const float view = m_Scroll ? m_Scroll->rectTransform()->size().y : 0;
    const float rowHeight = m_ItemSize.y + m_LineSpace;
    if (rowHeight <= 0) return 0;
    return static_cast<int>(std::ceil(view / rowHeight));
}

void SuperList::MoveToBottom() {
    if (!m_ContentRect || !m_Scroll) return;
    const float contentHeight = m_ContentRect->size().y;
    const float viewHeight = m_Scroll->rectTransform()->size().y;
    // The offset is the part of the content that does not fit: 1232 in a view of 1000 gives 232.
    // Shorter content stays at 0.
    m_ContentRect->SetAnchoredPosition({0, contentHeight > viewHeight ? contentHeight - viewHeight : 0});
    const int c = static_cast<int>(ListData().size());
    const int s = GetMaxShowingNum();
    for (int i = 0; i < static_cast<int>(m_ItemObjs.size()); ++i)
        Arrange(c - s >= 0 ? i + c - s : i, m_ItemObjs[static_cast<std::size_t>(i)].Get());
}

void SuperList::MoveItem(bool isUP) {
    if (m_ItemObjs.empty()) return;
    if (isUP) {
        Ref<GameObject> first = m_ItemObjs.front();
        SuperItem* super = ItemOf(first.Get());
        m_ItemObjs.erase(m_ItemObjs.begin());
        // The front item jumps a whole pool length ahead: with 35 items showing 0 to 34, the one
        // at 0 takes 35 and goes to the back, so the order stays ascending. Scrolling the other
        // way mirrors this.
        if (super) Arrange(super->m_Index + m_CacheNum, first.Get());
        m_ItemObjs.push_back(first);
    } else {
        Ref<GameObject> last = m_ItemObjs.back();
        SuperItem* super = ItemOf(last.Get());
        m_ItemObjs.pop_back();
        if (super) Arrange(super->m_Index - m_CacheNum, last.Get());
        m_ItemObjs.insert(m_ItemObjs.begin(), last);
    }
}

void SuperList::OnMove() {
    if (!m_ContentRect) return;
    const int n = std::max(1, m_OneLineNum);
    const float rowHeight = m_ItemSize.y + m_LineSpace;
    if (rowHeight <= 0) return;
    // First index of the top row: an offset of 250 with rows of 112 and 5 columns gives 5 * 2 =
    // 10. Offsets above the top turn negative and are ignored below, as is a move within the same
    // row.
    const int minIndex = n * static_cast<int>(std::floor(m_ContentRect->localPosition().y / rowHeight));
    if (minIndex < 0 || minIndex >= static_cast<int>(ListData().size()) || minIndex == m_LastMinIndex) return;
    int first = 0;
    for (const auto& object : m_ItemObjs)
        if (SuperItem* super = ItemOf(object.Get()); super && super->m_ActiveStatus) {
            first = super->m_Index;
            break;
        }
    // Whole rows to shift: from first index 0 to 10 with 5 columns is 2 rows, hence 10 single
    // moves.
    const int lines = std::abs(minIndex - first) / n;
    const bool up = m_LastMinIndex < minIndex;
    for (int i = 0; i < lines * n; ++i) MoveItem(up);
    m_LastMinIndex = minIndex;
    if (m_OnListMove) m_OnListMove();
}

void SuperList::OnItemClicked(int index, GameObject* button) {
    if (m_OnItemClick) m_OnItemClick(index, button);
}

qg::Routine SuperList::CreateItemAndArrange() {
    while (static_cast<int>(m_ItemObjs.size()) < m_CacheNum) {
        if (m_Scroll) m_Scroll->SetEnabled(false);
        // Held as a Ref because the item may be destroyed during the wait. MakeItem appends, so
        // the newest item's index is the pool size less one.
        Ref<GameObject> item(MakeItem());
        if (!item) co_return;
        co_await qg::WaitSeconds{0.1};
        if (item) Arrange(static_cast<int>(m_ItemObjs.size()) - 1, item.Get());
    }
    if (m_Scroll) m_Scroll->SetEnabled(true);
}
