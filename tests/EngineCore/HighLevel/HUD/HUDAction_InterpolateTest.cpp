// HUD action interpolation: the easing curves, the step fraction and the interpolation
// commands run by the interpreter.
#include <cmath>

#include <gtest/gtest.h>

#include "EngineCore/HighLevel/HUD/HUDAction.h"

namespace
{
constexpr u32 kSampleCount = 7;
const f32 kSampleTimes[kSampleCount] = {0.0f, 0.1f, 0.25f, 0.37f, 0.5f, 0.8f, 1.0f};

// e(t) at the sample times, computed in double precision with Python's math module:
// math.pow for the powers and roots (exponent 0.33333334 for the cube root), and for the
// springs 1 - clamp((sin(w t) + cos(w t)) * pow(10, -5 t), -1, 1) with w = 10 (kind - 7).
const struct
{
    u8 kind;
    f32 values[kSampleCount];
} kReference[] = {
    {1, {0.0f, 0.1f, 0.25f, 0.37f, 0.5f, 0.8f, 1.0f}},
    {2, {0.0f, 0.01f, 0.0625f, 0.1369f, 0.25f, 0.64f, 1.0f}},
    {3, {0.0f, 0.001f, 0.015625f, 0.050653f, 0.125f, 0.512f, 1.0f}},
    {4, {0.0f, 0.0001f, 0.00390625f, 0.01874161f, 0.0625f, 0.4096f, 1.0f}},
    {5, {0.0f, 0.316227766f, 0.5f, 0.608276253f, 0.707106781f, 0.894427191f, 1.0f}},
    {6, {0.0f, 0.464158876f, 0.629960519f, 0.71790543f, 0.793700522f, 0.928317765f, 1.0f}},
    {7, {0.0f, 0.562341325f, 0.707106781f, 0.779920671f, 0.840896415f, 0.945741609f, 1.0f}},
    {8, {0.0f, 0.563044919f, 1.01139705f, 1.01946387f, 1.00213537f, 0.999915614f, 1.00001383f}},
    {9, {0.0f, 0.844052091f, 1.03797278f, 0.981110765f, 1.00437372f, 1.00012456f, 0.99998679f}},
    {10, {0.0f, 1.26843705f, 0.927759649f, 1.01257606f, 1.00034595f, 1.00004814f, 1.00000834f}},
    {11, {0.0f, 1.44602222f, 1.07777701f, 0.997557728f, 0.995822545f, 0.999861435f, 0.999999218f}},
    {12, {0.0f, 1.21353662f, 0.947619234f, 0.991566525f, 0.997284074f, 0.999992182f, 0.999992974f}},
    {13, {0.0f, 0.784726434f, 1.00615202f, 1.01674713f, 1.00263664f, 1.00014084f, 1.00001257f}},
};
} // namespace

TEST(HUDActionInterpolateTest, EasingCurvesMatchTheReference)
{
    for (const auto &row : kReference)
    {
        for (u32 i = 0; i < kSampleCount; ++i)
        {
            // The springs take sinf of up to 60 t, whose float argument carries a few
            // millionths of error.
            EXPECT_NEAR(HUDAction::Ease(row.kind, kSampleTimes[i]), row.values[i], 1e-5f)
                << "kind " << int(row.kind) << " at t = " << kSampleTimes[i];
        }
    }
    for (u8 kind : {u8(0), u8(14), u8(255)})
    {
        EXPECT_EQ(HUDAction::Ease(kind, 0.5f), 0.0f) << int(kind);
        EXPECT_EQ(HUDAction::Ease(kind, 1.0f), 0.0f) << int(kind);
    }
}

TEST(HUDActionInterpolateTest, StepFractionsFollowTheCurve)
{
    const struct
    {
        u8 kind;
        f32 oldTime, newTime, duration;
        f32 k;
    } cases[] = {
        // Linear over 1 s in quarters: a quarter of the way, then a third of what is left...
        {1, 0.0f, 0.25f, 1.0f, 0.25f},
        {1, 0.25f, 0.5f, 1.0f, 1.0f / 3.0f},
        {1, 0.5f, 0.75f, 1.0f, 0.5f},
        {1, 0.75f, 1.0f, 1.0f, 1.0f},
        // Power 2 from 0 to half way: e(0.5) = 0.25.
        {2, 0.0f, 0.5f, 1.0f, 0.25f},
        // Times are scaled by the duration.
        {1, 0.0f, 0.05f, 0.2f, 0.25f},
        // A duration too small to divide by moves nothing; so does an unknown kind.
        {1, 0.0f, 0.0000005f, 0.0000005f, 0.0f},
        {1, 0.0f, 0.0f, 0.0f, 0.0f},
        {14, 0.0f, 0.5f, 1.0f, 0.0f},
    };
    for (const auto &c : cases)
    {
        EXPECT_NEAR(HUDAction::Interpolate(c.kind, c.oldTime, c.newTime, c.duration), c.k, 1e-6f)
            << int(c.kind) << " " << c.oldTime << " -> " << c.newTime << " of " << c.duration;
    }
    // A spring at the point where e(a) is 1 leaves nothing to divide: k = 0 rather than a
    // division by zero.
    f32 t = 0.0f;
    for (t = 0.0f; t < 1.0f && std::fabs(1.0f - HUDAction::Ease(8, t)) >= 0.000001f; t += 0.0001f)
    {
    }
    ASSERT_LT(t, 1.0f);
    EXPECT_EQ(HUDAction::Interpolate(8, t, 1.0f, 1.0f), 0.0f);
}
