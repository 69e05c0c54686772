#pragma once
#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qg {
class FieldVisitor;
class GameObject;
class RectTransform;
class ScrollRect;
} // namespace qg

class SuperItem;

// A recycling grid list on a scroll view: a fixed pool of m_CacheNum items (m_OneLineNum per
// row) that move and take other records as the content scrolls. Items are copies of the item
// template (m_ItemObject, or the template named m_ItemPath), each with a SuperItem; a click on
// any button inside an item calls m_OnItemClick with the item's record index at that moment.
//
// Positions are local to the scroll content, whose pivot is expected at its top: record i sits
// in column i mod n of row ceil((i + 1) / n), rows and columns spaced by the template's size
// plus the gaps. The content is as tall as the records' rows (at least the pool's), so the
// list scrolls through every record. Main loop only.
class SuperList : public qg::Behaviour {
public:
    const char* TypeName() const override { return "SuperList"; }
    void Reflect(qg::FieldVisitor& v) override;
    void OnEnable() override;

    // ---- Settings ----
    int m_CacheNum = 35;
    int m_OneLineNum = 5;
    float m_LineSpace = 12;
    float m_ColumnSpace = 12;
    qg::Ref<qg::GameObject> m_ItemObject;
    std::string m_ItemPath;
    std::function<void(int index, qg::GameObject* button)> m_OnItemClick;
    std::function<void()> m_OnListMove;

    // ---- Records ----
    std::vector<std::any>& ListData();
    void AddData(const std::any& record) { ListData().push_back(record); }
    void AddData(const std::vector<std::any>& records);
    void AddDataDynamic(const std::any& record);
    void AddDataDynamic(const std::vector<std::any>& records);
    void InsertData(int index, const std::any& record);
    // Removes the first record equal to `record` by `equals`.
    void RemoveData(const std::function<bool(const std::any&)>& equals);
    void ClearData() { ListData().clear(); }

    // Sets the list up from its records; false (the scroll view left disabled) when there are none.
    bool Init(bool moveToBottom);
    void MoveToBottom();
    int GetMaxShowingNum() const;
    qg::Vec3 GetPositionByIndex(int index) const;
    void Arrange(int index, qg::GameObject* item);
    void MoveItem(bool isUP);
    void CreatItem(int num);
    void SetContentHeight();
    void OnItemClicked(int index, qg::GameObject* button);
    // The scroll step: rebinds the pool to the rows now in view.
    void OnMove();
    // Creates the pool one item every 0.1 s (nothing starts it).
    qg::Routine CreateItemAndArrange();

    const std::vector<qg::Ref<qg::GameObject>>& Items() const { return m_ItemObjs; }
    bool IsInit() const { return m_IsInit; }
    int LineNum() const { return m_LineNum; }
    qg::RectTransform* Content() const { return m_ContentRect.Get(); }

private:
    SuperItem* ItemOf(qg::GameObject* object) const;
    qg::GameObject* MakeItem();

    std::optional<std::vector<std::any>> m_ListData;
    bool m_IsInit = false;
    bool m_Subscribed = false;
    qg::Ref<qg::ScrollRect> m_Scroll;
    qg::Ref<qg::RectTransform> m_ContentRect;
    qg::Vec2 m_ItemSize{0, 0};
    int m_LineNum = 0;
    std::vector<qg::Ref<qg::GameObject>> m_ItemObjs;
    int m_LastMinIndex = 0;
    qg::Connection m_MoveConnection;
};
