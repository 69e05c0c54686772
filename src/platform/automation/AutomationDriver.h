#pragma once
#include <iosfwd>
#include <string>

namespace qg {

class Engine;

// Drives the real game from a script, one command a line, on the manual clock:
//   wait SECONDS        steps the clock (frames of 1/60 s)
//   click PATH          clicks the centre of an active object through the real hit test
//   tap X Y             a pointer down and up at a canvas point (origin at the centre, y up)
//   offline | online    switches the device's reachability
//   screenshot FILE.png draws the current screen into a PNG
//   dump FILE.json|-    the active scene tree as JSON (- writes one line to the output)
//   expect PATH         fails unless the object exists and is active
//   quit                ends the run
// Blank lines and lines starting with '#' are skipped. After each command one line is
// written: "ok" (possibly followed by details) or "error: <reason>". A click is checked
// against the screen as it stands; the click or tap then runs one frame, in which it reaches
// the UI after the Start step (so a page that has just appeared is live) and what it caused
// settles.
class AutomationDriver {
public:
    explicit AutomationDriver(Engine& engine) : engine_(engine) {}

    // Runs until the input ends or "quit"; true when every command succeeded.
    bool Run(std::istream& in, std::ostream& out);
    // One command; its status line (without a newline).
    std::string Execute(const std::string& line, std::ostream& out);
    bool QuitRequested() const { return quit_; }

    // The active tree as one JSON text.
    static std::string DumpScene();

private:
    Engine& engine_;
    bool quit_ = false;
};

} // namespace qg
