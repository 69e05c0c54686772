#pragma once
#include "platform/scene/Behaviour.h"

#include <string_view>

// One full-screen page at a time on the page layer, and the start-up loading overlay on the
// top layer. A component of the start-up object, reached through GameConst::PageMgr().
class PageManager : public qg::Behaviour {
public:
    const char* TypeName() const override { return "PageManager"; }

    // Destroys every page (the old one goes at the end of the frame) and places the template
    // of that name stretched onto the page layer, named "<name>(Clone)". A name without a
    // template leaves the current page in place.
    void ShowPage(std::string_view name);
    // Destroys every page named "<name>(Clone)".
    void ClosePage(std::string_view name);
    // Places the "Loading" overlay stretched onto the top layer.
    void showLoading();
    // Destroys everything on the top layer, last child first.
    void hideLoading();
};
