#pragma once
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Transform.h"
#include "platform/ui/ScrollRect.h"
#include "screens/SimpleItem.h"

#include <any>
#include <optional>
#include <vector>

// A list of one cell per record, made from a cell template and laid out by the layout groups of
// its object (or of its scroll view's content). Cells are not recycled while scrolling: a fill
// reuses the cells made so far in order and makes only the missing ones.
class SimpleList : public qg::Behaviour {
public:
    const char* TypeName() const override { return "SimpleList"; }

    // The cell template: a child of the list in the screen's template, hidden at the first fill.
    qg::Ref<SimpleItem> m_ItemObj;

    // Fills the list with a copy of `records` (each boxed for its cell's SetData).
    template <class T>
    void InitList(const std::vector<T>& records) {
        PrepareCopy();
        for (const T& record : records) m_ListDatas->push_back(std::any(record));
        Init(*m_ListDatas);
    }
    // Drops the cells and fills the list again with new ones.
    template <class T>
    void RefreshItemInfo(const std::vector<T>& records) {
        ClearData();
        InitList(records);
    }
    // Empties the list; dropped cells stay inactive under their parent and are never used again.
    void ClearData();
    // Builds the cells for `records`, reusing the cells made so far in order.
    void Init(const std::vector<std::any>& records);
    // Makes one cell from the template under the cells' parent (null when it cannot).
    SimpleItem* CreatObject();
    void ResetItemInfo();
    // Scrolls so that cell `gotoIndex` comes into view.
    void MoveToIndex(int gotoIndex);

    const std::vector<qg::Ref<SimpleItem>>& Items() const { return m_Items; }
    const std::optional<std::vector<std::any>>& ListDatas() const { return m_ListDatas; }
    qg::ScrollRect* Scroll() const { return m_Scroll.Get(); }
    qg::RectTransform* Parent() const { return m_Parent.Get(); }

    void Reflect(qg::FieldVisitor& v) override;

private:
    // First fill: hides the template, finds the scroll view and the cells' parent, makes the
    // copy; later fills empty the copy.
    void PrepareCopy();

    std::vector<qg::Ref<SimpleItem>> m_Items;
    std::optional<std::vector<std::any>> m_ListDatas;
    qg::Ref<qg::ScrollRect> m_Scroll;
    qg::Ref<qg::RectTransform> m_Parent;
};
