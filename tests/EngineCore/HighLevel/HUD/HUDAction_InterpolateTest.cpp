// HUD action interpolation: the easing curves, the step fraction and the interpolation
// commands run by the interpreter.
#include <cmath>

#include <gtest/gtest.h>

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDInterpreterFixture.h"

namespace
{
constexpr u32 kSampleCount = 7;
const f32 kSampleTimes[kSampleCount] = {0.0f, 0.1f, 0.25f, 0.37f, 0.5f, 0.8f, 1.0f};

// e(t) at the sample times, computed in double precision with Python's math module:
// math.pow for the powers and roots (exponent 0.33333334 for the cube root), and for the
// springs 1 - clamp((sin(w t) + cos(w t)) * pow(10, -5 t), -1, 1) with w = 10 (kind - 7).
const struct
{
    // Kind 1 is t itself, 2 to 4 are its powers, 5 to 7 its square, cube and fourth roots, and 8
    // to 13 the springs. For kind 8 at t = 0.1, w t is 1, so the value is 1 - (0.8415 + 0.5403) *
    // 0.3162 = 0.5630.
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
    // Kinds on either side of the table give 0 even at t = 1, where a known curve has arrived. The
    // kind 14 case of the next test agrees: a curve that stays at 0 gives a step fraction of 0.
    for (u8 kind : {u8(0), u8(14), u8(255)})
    {
        EXPECT_EQ(HUDAction::Ease(kind, 0.5f), 0.0f) << int(kind);
        EXPECT_EQ(HUDAction::Ease(kind, 1.0f), 0.0f) << int(kind);
    }
}

// The fraction k is the share of the remaining way that one step covers: (e(new) - e(old)) / (1 -
// e(old)), with both times divided by the duration. A command can therefore step from the current
// value alone, without storing where it started. Linear from 0.25 to 0.5 gives 0.25 / 0.75 = 1/3.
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
    // Kind 8 first crosses 1 between t = 0.1 (0.563) and t = 0.25 (1.011) and then swings around
    // it. The loop stops at the first sample within a millionth of 1; a step of 0.0001 can jump
    // over one crossing, so later ones count as well.
    for (t = 0.0f; t < 1.0f && std::fabs(1.0f - HUDAction::Ease(8, t)) >= 0.000001f; t += 0.0001f)
    {
    }
    ASSERT_LT(t, 1.0f);
    EXPECT_EQ(HUDAction::Interpolate(8, t, 1.0f, 1.0f), 0.0f);
}

// Positions are given in percent and stored from -1 to 1: 100 becomes 1 and 0 becomes -1, so y
// starts on its target and must not drift. From x = -1 the four quarter-second steps cover 1/4 of
// 2, 1/3 of 1.5, 1/2 of 1 and the whole last 0.5.
TEST_F(HUDInterpreterTest, LinearPositionStepsByTheRemainingFractionAndCompletesOnTheNextVisit)
{
    HUDElement *label = tree.CreateComponent(kHUDComponentLabel, nullptr);
    label->position = Vector2{-1.0f, -1.0f};
    Cmd(action, kHUDCommandInterpolatePosition)
        .C(label)
        .N(100.0f)
        .N(0.0f)
        .N(kHUDInterpolatorLinear)
        .N(1000.0f)
        .End();
    // The mark is a command of its own behind the interpolation: the marker's opacity turns from
    // 255 to 77 only when the interpreter gets past the interpolation.
    Mark();
    const f32 xs[] = {-0.5f, 0.0f, 0.5f, 1.0f};
    for (f32 x : xs)
    {
        EXPECT_FALSE(Step(0.25f));
        EXPECT_EQ(label->position.x, x);
        EXPECT_EQ(label->position.y, -1.0f);
        EXPECT_EQ(marker->opacity, 255);
    }
    EXPECT_TRUE(Step(0.25f)) << "the fifth visit completes and the next command runs";
    EXPECT_EQ(marker->opacity, 77);
    EXPECT_EQ(action->timer, 0.0f);
}

TEST_F(HUDInterpreterTest, ByteAndColourInterpolationsStepInFloatAndStoreBytes)
{
    HUDElement *label = tree.CreateComponent(kHUDComponentLabel, nullptr);
    label->SetOpacity(0);
    label->backgroundColor = 0x00FF0000u;
    Cmd(action, kHUDCommandInterpolateOpacity).C(label).N(255.0f).N(kHUDInterpolatorLinear).N(1000.0f).End();
    // Quarter steps towards 255 pass 63.75, 127.5 and 191.25; the stored bytes are these with the
    // fraction dropped, not rounded.
    const u8 opacities[] = {63, 127, 191, 255};
    for (u8 opacity : opacities)
    {
        EXPECT_FALSE(Step(0.25f));
        EXPECT_EQ(label->opacity, opacity);
    }
    EXPECT_TRUE(Step(0.25f));

    // Each channel moves on its own, down as well as up.
    action->commandStream.SetSize(0);
    // The four numbers fill the colour from the top byte down. Half way from 0x00FF0000, 0 to 200
    // gives 100 (0x64), 255 to 55 gives 155 (0x9B), 0 stays, and 0 to 255 gives 127.5, cut to 127
    // (0x7F).
    Cmd(action, kHUDCommandInterpolateBackgroundColor)
        .C(label)
        .N(200.0f)
        .N(55.0f)
        .N(0.0f)
        .N(255.0f)
        .N(kHUDInterpolatorLinear)
        .N(1000.0f)
        .End();
    EXPECT_FALSE(Step(0.5f));
    EXPECT_EQ(label->backgroundColor, 0x649B007Fu);
    EXPECT_FALSE(Step(0.5f));
    EXPECT_EQ(label->backgroundColor, 0xC83700FFu);
    EXPECT_TRUE(Step(0.5f));

    // A progress value moves on any kind of component.
    action->commandStream.SetSize(0);
    Cmd(action, kHUDCommandInterpolateProgressValue)
        .C(label)
        .N(100.0f)
        .N(kHUDInterpolatorLinear)
        .N(1000.0f)
        .End();
    EXPECT_FALSE(Step(0.5f));
    EXPECT_EQ(label->progressValue, 50);
}

TEST_F(HUDInterpreterTest, ATargetAlreadyReachedCompletesAtOnce)
{
    HUDElement *label = tree.CreateComponent(kHUDComponentLabel, nullptr);
    label->SetSize(Vector2{1.0f, 0.5f});
    // Size is given in percent with 50 stored as 1.0, so 50 and 25 are the 1.0 and 0.5 set above.
    // The three interpolations find nothing left to move and the mark runs in the same visit,
    // though each asks for a full second.
    Cmd(action, kHUDCommandInterpolateSize)
        .C(label)
        .N(50.0f)
        .N(25.0f)
        .N(kHUDInterpolatorLinear)
        .N(1000.0f)
        .End();
    Cmd(action, kHUDCommandInterpolateWidth).C(label).N(50.0f).N(kHUDInterpolatorLinear).N(1000.0f).End();
    Cmd(action, kHUDCommandInterpolateOpacity).C(label).N(255.0f).N(kHUDInterpolatorLinear).N(1000.0f).End();
    Mark();
    EXPECT_TRUE(Step(0.1f));
    EXPECT_EQ(marker->opacity, 77);

    // A null or foreign component ends the command and clears the timer.
    HUDElement *foreign = other.CreateComponent(kHUDComponentLabel, nullptr);
    action->commandStream.SetSize(0);
    action->timer = 0.3f;
    Cmd(action, kHUDCommandInterpolateOpacity).C(foreign).N(0.0f).N(kHUDInterpolatorLinear).N(1000.0f).End();
    Mark(78);
    EXPECT_TRUE(Step(0.1f));
    EXPECT_EQ(foreign->opacity, 255);
    EXPECT_EQ(marker->opacity, 78);
    EXPECT_EQ(action->timer, 0.0f);
}

TEST_F(HUDInterpreterTest, SpringsOvershootThenStoreTheExactTarget)
{
    for (u8 kind = kHUDInterpolatorSpring1; kind <= kHUDInterpolatorSpring6; ++kind)
    {
        SCOPED_TRACE(int(kind));
        HUDElement *label = tree.CreateComponent(kHUDComponentLabel, nullptr);
        label->SetSize(Vector2{0.0f, 0.0f});
        label->SetOpacity(0);
        action->commandStream.SetSize(0);
        action->readPosition = 0;
        Cmd(action, kHUDCommandInterpolateWidth).C(label).N(50.0f).N(kind).N(1000.0f).End();
        Cmd(action, kHUDCommandInterpolateOpacity).C(label).N(250.0f).N(kind).N(1000.0f).End();
        f32 highest = 0.0f;
        int frames = 0;
        // The frame limit ends the loop if a spring does not complete; two durations of one second
        // need about 200 steps of 0.01 s.
        while (!Step(0.01f) && frames < 1000)
        {
            ++frames;
            highest = label->size.x > highest ? label->size.x : highest;
            // A waiting command is read again from its start on the next visit, so the position
            // stays 0 during the width command, and another value means the opacity command is the
            // current one.
            if (action->readPosition != 0)
            {
                EXPECT_GE(label->opacity, 0);
                EXPECT_LE(label->opacity, 255) << "an overshoot past 255 is clamped, not wrapped";
            }
        }
        EXPECT_GT(highest, 1.0f) << "past the target";
        EXPECT_EQ(label->size.x, 1.0f) << "the exact target at the end";
        EXPECT_EQ(label->size.y, 0.0f);
        EXPECT_EQ(label->opacity, 250);
    }
}

TEST_F(HUDInterpreterTest, ASpringNearTheTopOfTheByteRangeStaysAtTheTop)
{
    HUDElement *label = tree.CreateComponent(kHUDComponentLabel, nullptr);
    label->SetOpacity(0);
    // Stored without a clamp, a spring value of 1.446 times 255 would be 368, which wraps to 112
    // in a byte. That is the drop the bound of 200 below would catch.
    Cmd(action, kHUDCommandInterpolateOpacity).C(label).N(255.0f).N(kHUDInterpolatorSpring4).N(1000.0f).End();
    u8 lowestAfterTop = 255;
    bool reachedTop = false;
    for (int frame = 0; frame < 20; ++frame)
    {
        Step(0.01f);
        reachedTop = reachedTop || label->opacity == 255;
        if (reachedTop)
            lowestAfterTop = label->opacity < lowestAfterTop ? label->opacity : lowestAfterTop;
    }
    EXPECT_TRUE(reachedTop);
    EXPECT_GT(lowestAfterTop, 200) << "no wrap to a small byte";
}

TEST_F(HUDInterpreterTest, RotationStoresWrappedValuesAndEndsAfterTheFullDuration)
{
    HUDElement *label = tree.CreateComponent(kHUDComponentLabel, nullptr);
    // The angle is given in degrees and stored in radians below a full turn: 370 degrees is
    // 6.4577, and less 6.2832 that leaves 0.1745. The stored angle cannot equal the unwrapped
    // target, so time and not arrival has to end the command.
    Cmd(action, kHUDCommandInterpolateRotation).C(label).N(370.0f).N(kHUDInterpolatorLinear).N(1000.0f).End();
    int visits = 0;
    while (!Step(0.125f) && visits < 100)
    {
        ++visits;
        EXPECT_LT(label->rotation, 6.2831855f);
        EXPECT_GE(label->rotation, 0.0f);
    }
    EXPECT_EQ(visits, 8) << "the full duration";
    EXPECT_EQ(label->rotation, fmodf(370.0f * 0.017453292f, 6.2831855f));
    EXPECT_NEAR(label->rotation, 0.1745f, 0.0001f);
}

// Sizes scale so that 100 percent is stored as 2.0. A height step keeps whatever width it finds at
// that visit, which lets other code resize the label in between without being undone.
TEST_F(HUDInterpreterTest, HeightKeepsTheWidthAndAnUnknownKindWaitsThenSetsTheTarget)
{
    HUDElement *label = tree.CreateComponent(kHUDComponentLabel, nullptr);
    label->SetSize(Vector2{0.3f, 0.0f});
    Cmd(action, kHUDCommandInterpolateHeight).C(label).N(100.0f).N(kHUDInterpolatorLinear).N(1000.0f).End();
    f32 width = 0.3f;
    for (int visit = 0; visit < 4; ++visit)
    {
        EXPECT_FALSE(Step(0.25f));
        EXPECT_EQ(label->size.x, width);
        // The width may change between visits: the next step keeps the new one.
        width += 0.1f;
        label->size.x = width;
    }
    EXPECT_TRUE(Step(0.25f));
    EXPECT_EQ(label->size.y, 2.0f);

    action->commandStream.SetSize(0);
    label->SetOpacity(0);
    // Kind 14 has no curve, so each step fraction is 0 and the opacity stays at 0. The duration
    // still runs: two visits of 0.25 s fill the 500 ms and the third stores 200.
    Cmd(action, kHUDCommandInterpolateOpacity).C(label).N(200.0f).N(14.0f).N(500.0f).End();
    for (int visit = 0; visit < 2; ++visit)
    {
        EXPECT_FALSE(Step(0.25f));
        EXPECT_EQ(label->opacity, 0);
    }
    EXPECT_TRUE(Step(0.25f));
    EXPECT_EQ(label->opacity, 200);
}
