/*
 * Turns boxed records into laid-out cells, with the cell at position i showing record i. A fill
 * runs PrepareCopy first, which settles the cells' parent once, and then Init, which depends on
 * that parent. m_Items may be longer than the last set of records, because surplus cells stay in
 * it inactive for a later, longer fill. MoveToIndex relies on the heights that Init measured.
 */
#include "screens/SimpleList.h"

#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/ui/LayoutRebuilder.h"

#include <algorithm>
#include <string>

using qg::Log;
using qg::RectTransform;

// Whether m_ListDatas holds a value also marks the setup as done. Clearing the vector keeps the
// optional engaged, so later fills skip the search for scroll view and parent.
void SimpleList::PrepareCopy() {
    if (m_ListDatas) {
        m_ListDatas->clear();
        return;
    }
    if (SimpleItem* item = m_ItemObj.Get()) item->gameObject()->SetActive(false);
    // Only a scroll view on the list's own object counts, not one further down.
    m_Scroll.Reset(gameObject()->GetComponent<qg::ScrollRect>());
    RectTransform* content = m_Scroll ? m_Scroll->content() : nullptr;
    // Without a scroll view, or with one that has no content, the cells go directly under the
    // list's own rectangle.
    m_Parent.Reset(content ? content : rectTransform());
    m_ListDatas.emplace();
}

void SimpleList::Init(const std::vector<std::any>& records) {
    RectTransform* parent = m_Parent.Get();
    if (!parent) {
        Log::Warn("SimpleList '" + name() + "': filled before it knows where its cells go");
        return;
    }
    if (m_Scroll) parent->SetLocalPosition({0, 0, 0});
    // Records are read by position: a cell's SetData may not change the list it came from.
    const std::size_t count = records.size();
    for (std::size_t i = 0; i < count; ++i) {
        const bool hadSlot = i < m_Items.size();
        SimpleItem* item = hadSlot ? m_Items[i].Get() : nullptr;
        if (item) {
            // The cell may have been hidden by a shorter fill before this one.
            item->gameObject()->SetActive(true);
        } else {
            item = CreatObject();
            if (!item) return;
            // CreatObject appended the new cell, so that extra entry is removed again. With three
            // slots and slot 1 dead, the cell arrives at index 3 and ends up in slot 1.
            if (hadSlot) {
                // The cell that was here has been destroyed by someone else: this one takes its place.
                m_Items.pop_back();
                m_Items[i].Reset(item);
            }
        }
        item->SetIndex(static_cast<int>(i));
        item->SetData(records[i]);
        RectTransform* rect = item->rectTransform();
        // The height depends on what SetData just put into the cell, so the layout is rebuilt
        // before measuring.
        qg::LayoutRebuilder::ForceRebuildLayoutImmediate(rect);
        item->SetItemHeight(rect->size().y);
        // A replacement cell is created after its neighbours; the sibling index puts it back in
        // record order for the layout group.
        rect->SetSiblingIndex(static_cast<int>(i));
    }
    // After five records and then three, cells 3 and 4 are hidden but kept.
    for (std::size_t i = count; i < m_Items.size(); ++i)
        if (SimpleItem* item = m_Items[i].Get()) item->gameObject()->SetActive(false);
    qg::LayoutRebuilder::ForceRebuildLayoutImmediate(rectTransform());
}

SimpleItem* SimpleList::CreatObject() {
    SimpleItem* original = m_ItemObj.Get();
    if (!original) {
        Log::Warn("SimpleList '" + name() + "': no cell template");
        return nullptr;
    }
    qg::GameObject* copy = qg::Templates::Instantiate(original->gameObject(), m_Parent.Get());
    if (!copy) return nullptr;
    // The template was hidden at the first fill, so the copy is switched on explicitly.
    copy->SetActive(true);
    auto* item = copy->GetComponent<SimpleItem>();
    if (!item) {
        Log::Warn("SimpleList '" + name() + "': the cell copy has no SimpleItem");
        qg::GameObject::Destroy(copy);
        return nullptr;
    }
    m_Items.emplace_back(item);
    return item;
}

void SimpleList::ClearData() {
    if (m_ListDatas) m_ListDatas->clear();
    for (auto& ref : m_Items)
        if (SimpleItem* item = ref.Get()) item->gameObject()->SetActive(false);
    // The cells are forgotten, not destroyed, so the next fill starts again from the template.
    m_Items.clear();
}

void SimpleList::ResetItemInfo() {
    for (auto& ref : m_Items)
        if (SimpleItem* item = ref.Get()) item->ResetInfo();
}

void SimpleList::MoveToIndex(int gotoIndex) {
    qg::ScrollRect* scroll = m_Scroll.Get();
    RectTransform* content = m_Parent.Get();
    // Moving is allowed only when the cells' parent is the scroll content; otherwise the list
    // itself would shift.
    if (!scroll || !content || content != scroll->content()) return;
    if (gotoIndex < 0 || gotoIndex >= static_cast<int>(m_Items.size()) || !m_Items[gotoIndex] ||
        !m_Items[gotoIndex]->gameObject()->activeSelf()) {
        Log::Warn("SimpleList '" + name() + "': no cell " + std::to_string(gotoIndex) + " to move to");
        return;
    }
    const float view = scroll->viewport()->size().y;
    // The content height must be current before the limit is worked out from it.
    qg::LayoutRebuilder::ForceRebuildLayoutImmediate(content);
    const float contentHeight = content->size().y;
    const float height = m_Items[gotoIndex]->GetItemHeight();
    float sum = 0;
    for (int i = 0; i <= gotoIndex; ++i)
        if (SimpleItem* item = m_Items[i].Get()) sum += item->GetItemHeight();
    if (sum <= view) return;
    float target = (contentHeight - sum >= view || contentHeight - height >= view) ? sum : view;
    // Near the end the list is shown to its last cell, never scrolled past it.
    target = std::min(target, std::max(contentHeight - view, 0.0f));
    qg::Vec3 p = content->localPosition();
    content->SetLocalPosition({p.x, target, 0});
}

void SimpleList::Reflect(qg::FieldVisitor& v) {
    qg::Behaviour::Reflect(v);
    v.Component("m_ItemObj", m_ItemObj);
}
