/*
 * Reads the output size from the current renderer; without one, both dimensions are zero.
 */
#include "platform/host/Input.h"

#include "platform/render/Renderer.h"

namespace qg {

int Screen::width() {
    Renderer* r = Renderer::Current();
    return r ? r->OutputSize().width : 0;
}

int Screen::height() {
    Renderer* r = Renderer::Current();
    return r ? r->OutputSize().height : 0;
}

} // namespace qg
