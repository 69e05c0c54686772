#pragma once
#include "platform/host/Engine.h"

#include <filesystem>
#include <memory>

namespace qg {

// The engine booted headless for tests: a fresh temporary data folder (removed afterwards),
// the app settings from the built-in resources, an off-screen canvas (540 x 960 unless told)
// and the manual clock (step it with loop().Advance).
class HeadlessHost {
public:
    explicit HeadlessHost(int width = 540, int height = 960);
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
