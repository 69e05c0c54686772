/*
 * Points the process-wide storage at a fresh temporary folder before booting a headless engine,
 * whose constructor already reads the app settings.
 */
#include "platform/host/HeadlessHost.h"

#include "platform/device/AppSettings.h"
#include "platform/device/Reachability.h"
#include "platform/storage/Files.h"
#include "platform/storage/SettingsStore.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <unistd.h>

namespace qg {

HeadlessHost::HeadlessHost(int width, int height) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quenby-test-XXXXXX";
    // mkdtemp replaces the six X characters in place, so the pattern holds the real path
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary data folder");
    dataDir_ = pattern;
    const char* argv[] = {"quenby-glint"};
    AppSettings::Load(1, argv);
    AppSettings::Set("data_dir", dataDir_.string());
    Files::SetPersistentDataPath(dataDir_);
    SettingsStore::ResetMainForTests(dataDir_ / "settings.json");
    Reachability::Reset();
    Engine::Options options;
    options.headless = true;
    options.width = width;
    options.height = height;
    engine_ = std::make_unique<Engine>(options);
}

HeadlessHost::~HeadlessHost() {
    // The engine goes first: its shutdown still saves the settings store, which must point into
    // the temporary folder until then.
    engine_.reset();
    SettingsStore::ResetMainForTests();
    Files::SetPersistentDataPath({});
    Reachability::Reset();
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
}

} // namespace qg
