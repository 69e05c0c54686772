/*
 * Starts the game, either interactively until the engine's run ends, or headless under a script
 * read from a file or standard input. Settings are loaded first, then the data folder and log file
 * are set, and only then are the engine and start scene built. The exit code is 0 on success, 1
 * when a script command fails or an exception ends the run, and 2 for bad arguments or an
 * unreadable script.
 */
#include "platform/automation/AutomationDriver.h"
#include "platform/core/Log.h"
#include "platform/device/AppSettings.h"
#include "platform/host/Engine.h"
#include "platform/storage/Files.h"
#include "startup/StartScene.h"

#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::cerr << "usage: quenby-glint [--headless --script FILE|-] [--name=value ...]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args = qg::AppSettings::Load(argc, argv);
    bool headless = false;
    std::string script;
    // The value after --script is taken by the ++i, so a --script in last place has none and ends
    // in Usage, as does any word not known here.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--headless") headless = true;
        else if (args[i] == "--script" && i + 1 < args.size()) script = args[++i];
        else if (args[i].starts_with("--script=")) script = args[i].substr(9);
        else return Usage();
    }
    if (headless && script.empty()) return Usage();

    if (auto dataDir = qg::AppSettings::Get("data_dir"); !dataDir.empty()) qg::Files::SetPersistentDataPath(dataDir);
    qg::Log::SetFile(qg::Files::DataPath("quenby-glint.log"));
    qg::Log::Info("data folder: " + qg::Files::PersistentDataPath().string());

    try {
        qg::Engine::Options options;
        options.headless = headless;
        qg::Engine engine(options);
        StartScene::Build(engine);
        if (!headless) {
            engine.Run();
            engine.Shutdown();
            return 0;
        }
        qg::AutomationDriver driver(engine);
        bool ok = false;
        if (script == "-") {
            ok = driver.Run(std::cin, std::cout);
        } else {
            std::ifstream in(script);
            if (!in) {
                std::cerr << "error: cannot read " << script << "\n";
                return 2;
            }
            ok = driver.Run(in, std::cout);
        }
        engine.Shutdown();
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        qg::Log::Error(e.what());
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
}
