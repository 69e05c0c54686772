#pragma once
#include "platform/host/Engine.h"

#include <filesystem>
#include <memory>

namespace qg {

// The engine booted headless for tests: a fresh temporary data folder (removed afterwards),
// the app settings from the built-in resources, a 540 x 960 off-screen canvas and the manual
// clock (step it with loop().Advance).
class HeadlessHost {
public:
    HeadlessHost();
    ~HeadlessHost();
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    Engine& engine() { return *engine_; }
    Loop& loop() { return engine_->loop(); }
    const std::filesystem::path& dataDir() const { return dataDir_; }

private:
    std::filesystem::path dataDir_;
    std::unique_ptr<Engine> engine_;
};

} // namespace qg
