// A video module of another build, for the loader's tests: it has the entry, but its table is
// of a version the game does not take.
#include "platform/media/VideoModule.h"

namespace {
const QgVideoModule kTable{qg::VideoModule::kVersion + 1, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr};
} // namespace

extern "C" __attribute__((visibility("default"))) const QgVideoModule* qg_video_module() { return &kTable; }
