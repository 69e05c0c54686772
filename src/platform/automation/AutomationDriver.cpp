/*
 * Plays script lines against the running engine and answers each command with a status. Run trims
 * a line, hands it to Execute and prints what comes back; of the commands, wait, click and tap
 * step the engine's loop, while the others act or look without running a frame. Failure travels as
 * text: Run looks for a status that begins with "error", remembers it for its result and goes on
 * with the next line.
 */
#include "platform/automation/AutomationDriver.h"

#include "platform/core/Log.h"
#include "platform/device/Reachability.h"
#include "platform/host/Engine.h"
#include "platform/net/HttpClient.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

namespace qg {
namespace {

using Json = nlohmann::ordered_json;

// Recurses through the children that are alive and active themselves, so an inactive object hides
// its whole subtree. Text, sprite and interactable appear only when a component described them,
// and children only when there are some to list.
Json DumpObject(const GameObject& o) {
    Json node;
    node["name"] = o.name();
    node["path"] = o.Path();
    node["active"] = o.activeInHierarchy();
    Rect r = o.transform()->WorldRect();
    auto round2 = [](float v) { return std::round(v * 100) / 100; };
    node["rect"] = {round2(r.x), round2(r.y), round2(r.width), round2(r.height)};
    ComponentFacts facts;
    for (auto& c : o.components())
        if (c->Alive()) c->Describe(facts);
    if (facts.text) node["text"] = *facts.text;
    if (facts.sprite) node["sprite"] = *facts.sprite;
    if (facts.interactable) node["interactable"] = *facts.interactable;
    Json children = Json::array();
    for (auto& child : o.children())
        if (child->Alive() && child->activeSelf()) children.push_back(DumpObject(*child));
    if (!children.empty()) node["children"] = std::move(children);
    return node;
}

// Cuts out the text from `from` on without the blanks around it; blanks inside stay, so a path may
// contain spaces. For "click  A B\r" and from 5, start is 7 and end is 9, which gives the 3
// characters "A B". The \r comes from scripts with Windows line ends.
std::string Rest(const std::string& line, std::size_t from) {
    auto start = line.find_first_not_of(" \t", from);
    if (start == std::string::npos) return {};
    auto end = line.find_last_not_of(" \t\r");
    return line.substr(start, end - start + 1);
}

} // namespace

std::string AutomationDriver::DumpScene() {
    Json roots = Json::array();
    for (auto& root : Scene::Current().roots())
        if (root->Alive() && root->activeSelf()) roots.push_back(DumpObject(*root));
    return roots.dump();
}

std::string AutomationDriver::Execute(const std::string& line, std::ostream& out) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    std::string arg = Rest(line, command.size() + (line.find(command)));
    EventSystem& events = Loop::Current()->Service<EventSystem>();

    if (command == "wait") {
        double seconds = 0;
        try {
            std::size_t used = 0;
            seconds = std::stod(arg, &used);
            // stod stops quietly at the first character it can't use: "2s" gives 2 with one
            // character used, so the length check refuses it. The negated comparison also turns
            // away NaN, and the upper limit of one day turns away infinity.
            if (used != arg.size() || !(seconds >= 0) || seconds > 86400) return "error: wait needs a number of seconds";
        } catch (...) {
            return "error: wait needs a number of seconds";
        }
        // A scripted wait runs its frames as fast as the machine can, while replies come over
        // the network in real time: before each frame, the transfers under way are given time
        // to end (within a real-time budget, for a server that never answers), so a script sees
        // the same game on a fast machine and on a loaded one.
        HttpClient& http = HttpClient::Main();
        // In real seconds: "wait 2" may spend about 2.5 on transfers, "wait 60" about 5.5. Once
        // that is used up, the remaining frames run without waiting.
        double budget = std::min(seconds, 5.0) + 0.5;
        // The small margin keeps the rounding error of repeated subtraction from adding a nearly
        // empty frame. "wait 0" runs no frame.
        for (double left = seconds; left > 1e-9; left -= Loop::kFrameSeconds) {
            if (budget > 0 && http.InFlight() > 0) {
                auto start = std::chrono::steady_clock::now();
                http.WaitForTransfers(budget);
                budget -= std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            engine_.loop().Advance(std::min(left, Loop::kFrameSeconds));
        }
        return "ok";
    }
    if (command == "click") {
        if (arg.empty()) return "error: click needs a path";
        GameObject* target = Scene::Current().Find(arg);
        if (!target) return "error: no active object at " + arg;
        std::string why;
        if (!events.QueueClick(target, &why)) return "error: click on " + arg + " not received: " + why;
        engine_.loop().RunFrames(1);
        return "ok";
    }
    if (command == "tap") {
        float x = 0, y = 0;
        std::istringstream nums(arg);
        if (!(nums >> x >> y)) return "error: tap needs X Y in canvas units";
        const Vec2 at{x, y};
        // Press and release go in one queued call, so no frame falls between them.
        events.Queue([at](EventSystem& e) {
            e.PointerDown(at);
            e.PointerUp(at);
        });
        engine_.loop().RunFrames(1);
        return "ok";
    }
    if (command == "offline" || command == "online") {
        Reachability::SetOnline(command == "online");
        return "ok";
    }
    if (command == "screenshot") {
        if (arg.empty()) return "error: screenshot needs a file name";
        return engine_.SaveScreenshot(arg) ? "ok" : "error: cannot write " + arg;
    }
    if (command == "dump") {
        if (arg.empty()) return "error: dump needs a file name or -";
        std::string text = DumpScene();
        if (arg == "-") {
            out << text << "\n";
            return "ok";
        }
        std::ofstream file(arg);
        if (!(file << text)) return "error: cannot write " + arg;
        return "ok";
    }
    if (command == "expect") {
        if (arg.empty()) return "error: expect needs a path";
        if (Scene::Current().Find(arg)) return "ok";
        GameObject* inactive = Scene::Current().Find(arg, true);
        return inactive ? "error: " + arg + " is not active" : "error: no object at " + arg;
    }
    if (command == "quit") {
        quit_ = true;
        return "ok";
    }
    return "error: unknown command '" + command + "'";
}

bool AutomationDriver::Run(std::istream& in, std::ostream& out) {
    bool allOk = true;
    std::string line;
    while (!quit_ && std::getline(in, line)) {
        std::string trimmed = Rest(line, 0);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        std::string status = Execute(trimmed, out);
        if (status.rfind("error", 0) == 0) {
            allOk = false;
            Log::Warn("script: " + trimmed + " -> " + status);
        }
        // endl flushes, so a program driving the game through a pipe gets this answer before it
        // sends the next command.
        out << status << std::endl;
    }
    return allOk;
}

} // namespace qg
