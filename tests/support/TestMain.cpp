// The main of every test program: each test runs in a game context of its own, made before
// its fixture and ended after it, so no manager, state or link carries from one test to the
// next. A HeadlessHost inside a test makes a context of its own, nested in this one.
#include "platform/core/GameContext.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class FreshContextPerTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { context_ = std::make_unique<qg::GameContext>(); }
    void OnTestEnd(const ::testing::TestInfo&) override { context_.reset(); }

private:
    std::unique_ptr<qg::GameContext> context_;
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshContextPerTest);  // gtest owns it
    return RUN_ALL_TESTS();
}
