/*
 * Text scripts drive a headless engine, and their reply lines are compared with what the scene
 * should do. A Fixture builds a popup in its constructor; its Run method hands the script to a new
 * AutomationDriver and splits the output into lines. The scene belongs to the fixture's host, so
 * changes made before Run are what the script meets. The last test adds a local HTTP server and a
 * routine, to set scripted time against network time.
 */
#include "platform/automation/AutomationDriver.h"
#include "platform/core/Routine.h"
#include "platform/host/HeadlessHost.h"
#include "platform/net/HttpClient.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

using namespace qg;

namespace {

// A popup with a button that shows a result object, and a cover that can hide the button.
struct Fixture {
    HeadlessHost host;
    GameObject* cover = nullptr;
    Fixture() {
        GameObject* layer = host.engine().CreateCanvasRoot("PopupLayout", 1);
        GameObject* panel = GameObject::Create("Panel", layer->transform());
        panel->transform()->SetSizeDelta({800, 800});
        GameObject* btn = GameObject::Create("BtnOk", panel->transform());
        btn->transform()->SetSizeDelta({300, 120});
        btn->AddComponent<Image>();
        GameObject* result = GameObject::Create("Result", panel->transform());
        result->SetActive(false);
        // The listener holds a Ref and tests it before use, so a click after the object is gone
        // does nothing.
        Ref<GameObject> shown(result);
        btn->AddComponent<Button>()->onClick.AddListener([shown] {
            if (shown) shown->SetActive(true);
        });
        // Made after BtnOk under the same parent, so it lies in front; its 400 by 400 spans the
        // button's 300 by 120 with both left at the default position.
        cover = GameObject::Create("Cover", panel->transform());
        cover->transform()->SetSizeDelta({400, 400});
        cover->AddComponent<Image>();
        cover->SetActive(false);
    }
    // Runs the whole script and returns its replies, one string per line without the newline. The
    // overall verdict goes to allOk when the caller passes a pointer.
    std::vector<std::string> Run(const std::string& script, bool* allOk = nullptr) {
        AutomationDriver driver(host.engine());
        std::istringstream in(script);
        std::ostringstream out;
        bool ok = driver.Run(in, out);
        if (allOk) *allOk = ok;
        std::vector<std::string> lines;
        std::istringstream o(out.str());
        for (std::string l; std::getline(o, l);) lines.push_back(l);
        return lines;
    }
};

// A page that wires its button in Start, as the lobby does, and notes what it hears.
class WiredInStart : public Behaviour {
public:
    const char* TypeName() const override { return "WiredInStart"; }
    Ref<Button> button;
    // Borrowed from the test and used unchecked, so it must be set before the first frame steps
    // the component and must outlive the frames that run.
    std::vector<std::string>* heard = nullptr;
    void Start() override {
        heard->push_back("start");
        std::vector<std::string>* log = heard;
        button->onClick.AddListener([log] { log->push_back("click"); });
    }
    void Update() override {
        // Updates in a row leave a single entry, so the expected list does not depend on how many
        // frames a command steps.
        if (heard->empty() || heard->back() != "update") heard->push_back("update");
    }
};

} // namespace

// A click or tap in the frame a page appears reaches it after its Start and before its
// Update, so a button the page wires in Start takes it.
TEST(AutomationDriverTest, APageTakesAClickInTheFrameItAppears) {
    // One command finds the button by path, the other by position: 0 500 is the anchored position
    // given to BtnGo below.
    for (const std::string command : {"click PopupLayout/Page/BtnGo", "tap 0 500"}) {
        SCOPED_TRACE(command);
        Fixture f;
        f.host.loop().RunFrames(2);
        std::vector<std::string> heard;
        // No frame runs between here and the command, so Start is still due when the click is
        // asked for.
        GameObject* page = GameObject::Create("Page", Scene::Current().Find("PopupLayout")->transform());
        page->transform()->SetSizeDelta({1080, 1920});
        GameObject* btn = GameObject::Create("BtnGo", page->transform());
        btn->transform()->SetSizeDelta({300, 120});
        btn->transform()->SetAnchoredPosition({0, 500});
        btn->AddComponent<Image>();
        auto* wired = page->AddComponent<WiredInStart>();
        wired->button.Reset(btn->AddComponent<Button>());
        wired->heard = &heard;

        EXPECT_EQ(f.Run(command + "\n"), std::vector<std::string>{"ok"});
        EXPECT_EQ(heard, (std::vector<std::string>{"start", "click", "update"}));
    }
}

TEST(AutomationDriverTest, ClickingAButtonShowsTheResult) {
    Fixture f;
    bool ok = false;
    // Seven replies come from these lines: the comment gives none, dump gives the tree at index 4
    // and a further line, and quit answers last at index 6.
    auto lines = f.Run("expect PopupLayout/Panel/BtnOk\n"
                       "# a comment\n"
                       "click PopupLayout/Panel/BtnOk\n"
                       "wait 0.5\n"
                       "expect PopupLayout/Panel/Result\n"
                       "dump -\n"
                       "quit\n"
                       "expect never/read\n",
                       &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "ok");
    EXPECT_EQ(lines[1], "ok");
    EXPECT_EQ(lines[3], "ok");
    auto tree = nlohmann::json::parse(lines[4]);
    ASSERT_TRUE(tree.is_array());
    bool found = false;
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& n) {
        if (n["path"] == "PopupLayout/Panel/Result") found = n["active"].get<bool>();
        if (n.contains("children"))
            for (auto& c : n["children"]) walk(c);
    };
    for (auto& root : tree) walk(root);
    EXPECT_TRUE(found);
    EXPECT_EQ(lines[6], "ok");  // quit; nothing after it runs
}

TEST(AutomationDriverTest, FailuresAreReportedAndMakeTheRunFail) {
    Fixture f;
    f.cover->SetActive(true);  // now on top of the button
    bool ok = true;
    // A failed command does not end the script: six commands give six replies, and the last one
    // succeeds while the run as a whole still reports false.
    auto lines = f.Run("click PopupLayout/Panel/BtnOk\n"
                       "expect PopupLayout/Panel/Result\n"
                       "click PopupLayout/Panel/Missing\n"
                       "wait soon\n"
                       "fly away\n"
                       "online\n",
                       &ok);
    EXPECT_FALSE(ok);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(lines[0].starts_with("error: click on PopupLayout/Panel/BtnOk not received")) << lines[0];
    EXPECT_EQ(lines[1], "error: PopupLayout/Panel/Result is not active");
    EXPECT_EQ(lines[2], "error: no active object at PopupLayout/Panel/Missing");
    EXPECT_TRUE(lines[3].starts_with("error: wait"));
    EXPECT_TRUE(lines[4].starts_with("error: unknown command"));
    EXPECT_EQ(lines[5], "ok");
}

TEST(AutomationDriverTest, ScreenshotWritesAPicture) {
    Fixture f;
    auto path = (f.host.dataDir() / "shot.png").string();
    auto lines = f.Run("screenshot " + path + "\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "ok");
    EXPECT_GT(std::filesystem::file_size(path), 100u);
}

// A scripted wait steps its frames far faster than real time, while a reply comes over the
// network in real time: the reply that the server sends within the wait is in when it ends, on
// a fast machine or a loaded one.
TEST(AutomationDriverTest, AReplySentWithinAWaitIsInWhenTheWaitEnds) {
    Fixture f;
    httplib::Server server;
    // The 300 ms here are real time, well inside the 2 s of the script's wait, though the frames
    // of that wait could pass in less.
    server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        res.set_content("late but in time", "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();

    std::string body;
    // The URL is passed by value and lives in the routine's frame across the await; body is passed
    // by reference and must outlive the routine.
    StartRoutine([](std::string url, std::string& out) -> Routine {
        HttpResponse response = co_await HttpClient::Main().Send(HttpRequest::Get(url));
        out = response.Ok() ? response.Text() : "failed";
    }("http://127.0.0.1:" + std::to_string(port) + "/slow", body));
    f.Run("wait 2\n");
    EXPECT_EQ(body, "late but in time");

    // listen_after_bind blocks its thread until stop is called, so joining first would never
    // return.
    server.stop();
    serving.join();
}
