#pragma once

namespace qg {

// What an object tells the layout about the size it wants along each axis. Negative values
// mean "no opinion"; when several components of one object answer, the highest
// layoutPriority wins and, at equal priority, the largest value. Layout groups answer with
// the sizes their children add up to; a LayoutElement overrides them (priority 1).
//
// A component that wants a say implements this next to its engine base class; the layout
// finds it on the object by dynamic_cast. (Text needs nothing: its preferredWidth and
// preferredHeight are read directly.)
class ILayoutElement {
public:
    virtual ~ILayoutElement() = default;

    // Called before the sizes are read: children first, horizontal before vertical.
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}

    virtual float minWidth() const { return -1; }
    virtual float preferredWidth() const { return -1; }
    virtual float flexibleWidth() const { return -1; }
    virtual float minHeight() const { return -1; }
    virtual float preferredHeight() const { return -1; }
    virtual float flexibleHeight() const { return -1; }
    virtual int layoutPriority() const { return 0; }
};

} // namespace qg
