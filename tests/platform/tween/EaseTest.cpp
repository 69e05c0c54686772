/*
 * Checks EaseValue, which turns a tween's progress from 0 to 1 into eased progress. The end points
 * are compared exactly for every ease up to Flash, points in between against worked-out numbers
 * within a small tolerance, and the last test passes the two optional shape arguments.
 */
#include "platform/tween/Ease.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qg;

TEST(EaseTest, EveryEaseStartsAtZeroAndEndsAtOne) {
    // Relies on the enumerators running from 0 without gaps and on Flash being the last; an ease
    // added after it would go untested.
    for (int i = 0; i <= static_cast<int>(Ease::Flash); ++i) {
        auto ease = static_cast<Ease>(i);
        // Exact on purpose: a formula alone may miss the end, as 2^(10 (t - 1)) for InExpo gives
        // about 0.001 at 0.
        EXPECT_EQ(EaseValue(ease, 0), 0.0f) << "ease " << i;
        EXPECT_EQ(EaseValue(ease, 1), 1.0f) << "ease " << i;
        // Out of range progress is clamped.
        EXPECT_EQ(EaseValue(ease, -0.5f), 0.0f) << "ease " << i;
        EXPECT_EQ(EaseValue(ease, 2), 1.0f) << "ease " << i;
    }
}

TEST(EaseTest, ValuesFollowThePennerFormulas) {
    struct Case {
        Ease ease;
        float t;
        float expected;
    };
    // InOut eases run the In curve at double speed and half height, then mirror it: InOutQuad at
    // 0.25 is 0.5^2 / 2 = 0.125, and at 0.75 it is 1 - 0.125. In and Out mirror each other as
    // well: InBounce at 0.5 is 1 - 0.765625.
    const Case cases[] = {
        {Ease::Linear, 0.25f, 0.25f},
        {Ease::InSine, 0.5f, 0.29289322f},      // 1 - cos(pi/4)
        {Ease::OutSine, 0.5f, 0.70710678f},     // sin(pi/4)
        {Ease::InOutSine, 0.25f, 0.14644661f},  // (1 - cos(pi/4)) / 2
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.25f, 0.0625f},
        {Ease::InOutCubic, 0.75f, 0.9375f},
        {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::OutQuart, 0.5f, 0.9375f},
        {Ease::InOutQuart, 0.25f, 0.03125f},
        {Ease::InQuint, 0.5f, 0.03125f},
        {Ease::OutQuint, 0.5f, 0.96875f},
        {Ease::InOutQuint, 0.25f, 0.015625f},
        {Ease::InExpo, 0.5f, 0.03125f},         // 2^-5
        {Ease::OutExpo, 0.5f, 0.96875f},
        {Ease::InOutExpo, 0.25f, 0.015625f},
        {Ease::InOutExpo, 0.75f, 0.984375f},
        {Ease::InCirc, 0.5f, 0.13397460f},      // 1 - sqrt(3/4)
        {Ease::OutCirc, 0.5f, 0.86602540f},
        {Ease::InOutCirc, 0.25f, 0.06698730f},
        {Ease::InBack, 0.5f, -0.08769750f},     // t^2 ((s + 1) t - s), s = 1.70158
        {Ease::OutBack, 0.5f, 1.08769750f},
        {Ease::InOutBack, 0.25f, -0.09968184f}, // s * 1.525
        {Ease::InElastic, 0.5f, -0.015625f},    // -(2^-5 sin(-0.575 * 2 pi / 0.3))
        {Ease::OutElastic, 0.5f, 1.015625f},
        {Ease::InOutElastic, 0.25f, 0.01196944f}, // period 0.45
        {Ease::OutBounce, 0.2f, 0.3025f},       // 7.5625 t^2
        {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::InBounce, 0.5f, 0.234375f},
        {Ease::InOutBounce, 0.25f, 0.1171875f},
        {Ease::Flash, 0.3f, 0.3f},              // linear without parameters
    };
    for (const auto& c : cases)
        EXPECT_NEAR(EaseValue(c.ease, c.t), c.expected, 2e-6) << "ease " << static_cast<int>(c.ease) << " at " << c.t;
}

TEST(EaseTest, ParametersShapeBackElasticAndFlash) {
    // No overshoot turns InBack into InCubic.
    EXPECT_NEAR(EaseValue(Ease::InBack, 0.5f, 0, 0), 0.125f, 1e-6);
    // A larger elastic amplitude swings further.
    EXPECT_GT(std::fabs(EaseValue(Ease::OutElastic, 0.1f, 2, 0.3f) - 1), std::fabs(EaseValue(Ease::OutElastic, 0.1f) - 1));

    // Two flashes: up to 1 by the middle, back to 0 at the end.
    EXPECT_NEAR(EaseValue(Ease::Flash, 0.25f, 2, 0), 0.5f, 1e-6);
    EXPECT_NEAR(EaseValue(Ease::Flash, 0.5f, 2, 0), 1.0f, 1e-6);
    EXPECT_NEAR(EaseValue(Ease::Flash, 0.75f, 2, 0), 0.5f, 1e-6);
    EXPECT_EQ(EaseValue(Ease::Flash, 1, 2, 0), 0.0f);
    // An odd count ends at 1; period bends each flash.
    EXPECT_NEAR(EaseValue(Ease::Flash, 2.0f / 3, 3, 0), 0.0f, 1e-6);
    // With three flashes each leg takes a third of the progress: up, back to 0 at 2/3, and up
    // again to 1.
    EXPECT_EQ(EaseValue(Ease::Flash, 1, 3, 0), 1.0f);
    // Halfway up a leg, period 1 gives 1 - 0.5^2 = 0.75, period -1 gives 0.5^2 = 0.25, and 0 keeps
    // the straight 0.5.
    EXPECT_NEAR(EaseValue(Ease::Flash, 0.25f, 2, 1), 0.75f, 1e-6);
    EXPECT_NEAR(EaseValue(Ease::Flash, 0.25f, 2, -1), 0.25f, 1e-6);
}
