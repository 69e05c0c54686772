#pragma once
#include <set>

namespace qg {

// Keyboard and screen facts for game code. Keys are SDL key codes: letters and digits are
// their lower-case ASCII characters ('l', '1').
class Input {
public:
    // True during the frame in which the key went down.
    static bool GetKeyDown(int keyCode) { return Down().count(keyCode) > 0; }
    // For the engine's event pump: a new frame begins, a key went down.
    static void BeginFrame() { Down().clear(); }
    static void KeyPressed(int keyCode) { Down().insert(keyCode); }

private:
    static std::set<int>& Down() {
        static std::set<int> keys;
        return keys;
    }
};

// The size of the output in pixels (the window, or the off-screen surface).
class Screen {
public:
    static int width();
    static int height();
};

} // namespace qg
