// Shape curves: white ends at construction, the frame-clock stamp they share with the mesh
// instances, and their points given back with them.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeCurve.h"

#include <gtest/gtest.h>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Timer.h"

namespace
{
// Checks a curve's colours, age and memory against a running kernel. The kernel has to be up
// before a curve is made, because construction takes the stamp from its frame timer.
class ObjectShapeCurveTest : public KernelFixture
{
};

TEST_F(ObjectShapeCurveTest, StartsWhiteAndStampedOnTheFrameClock)
{
    kernel->GetFrameTimer()->elapsed = 4.0f;
    ObjectShapeCurve curve;
    EXPECT_EQ(curve.GetStartColor(), 0xFFFFFFFFu);
    EXPECT_EQ(curve.GetEndColor(), 0xFFFFFFFFu);
    EXPECT_EQ(curve.GetStamp(), 4.0f);
    EXPECT_EQ(curve.extra[0] | curve.extra[1], 0);
    curve.SetStartColor(0xFF0000FFu);
    curve.SetEndColor(0x00FF00FFu);
    EXPECT_EQ(curve.GetStartColor(), 0xFF0000FFu);
    EXPECT_EQ(curve.GetEndColor(), 0x00FF00FFu);
    // Only the timer moves. The age is 5.5 - 4.0 = 1.5, and all three values are exact in binary,
    // so plain equality works.
    kernel->GetFrameTimer()->elapsed = 5.5f;
    EXPECT_EQ(curve.GetElapsed(), 1.5f);
}

TEST_F(ObjectShapeCurveTest, DestructionFreesThePoints)
{
    // Counted before the curve is allocated, so both the object and its point storage have to be
    // given back.
    const u32 allocations = Memory::GetAllocationCount();
    ObjectShapeCurve *curve = QEL_NEW(ObjectShapeCurve, kMemObjects);
    ASSERT_NE(curve, nullptr);
    curve->curve.SetType(kCurveTypeCatmullRom);
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(curve->curve.AddPoint({(f32)i, 0.0f, (f32)(i * i)}));
    curve->curve.ComputeLengths();
    EXPECT_GT(curve->curve.GetLength(), 0.0f);
    QEL_DELETE(curve);
    EXPECT_EQ(Memory::GetAllocationCount(), allocations);
}
} // namespace
