#pragma once
// Wiring of the game's links in tests that do not build the start scene.
#include "platform/core/GameContext.h"
#include "platform/core/Task.h"

namespace qgtest {

namespace detail {
template <class R>
struct Idle {
    static R Answer() { return R{}; }
};
template <class T>
struct Idle<qg::Task<T>> {
    static qg::Task<T> Answer() { return qg::Task<T>::FromResult(); }
};
template <>
struct Idle<void> {
    static void Answer() {}
};
} // namespace detail

// Wires each given link to a function that does nothing and answers its result type's empty
// value (an ended task for a task): for a test that needs the link called but not what it does.
template <class... Links>
void WireIdle(Links&... links) {
    (links.Wire([](auto&&...) { return detail::Idle<typename Links::Result>::Answer(); }), ...);
}

} // namespace qgtest
