#pragma once

namespace qg {
class Engine;
}
class Main;

// The start scene: the four UI layers, the start-up object with its UI managers and `Main`,
// the toast and no-network tip, and the object that receives the install referrer. `Main`
// starts with the first frame.
class StartScene {
public:
    static Main* Build(qg::Engine& engine);
};
