/*
 * Table-driven checks of two geometric predicates in Math, with the values placed on and just
 * beside the limits where the answer changes. Each row is independent, and a failure prints its
 * inputs.
 */
#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

TEST(Math, ClipIntervalClipsOneSide)
{
    // The rows keep the t for which denominator * t >= numerator. A positive denominator raises
    // enter and a negative one lowers exit: {2, 1} gives enter 0.5. A rejected interval leaves
    // both ends unchanged.
    const struct
    {
        f32 denominator, numerator, enter, exit;
        bool result;
        f32 enterAfter, exitAfter;
    } cases[] = {
        {0, 0.5f, 0, 1, false, 0, 1},  // parallel and outside
        {0, 0, 0, 1, true, 0, 1},      // parallel on the boundary
        {0, -1, 0, 1, true, 0, 1},     // parallel and inside
        {2, 1, 0, 1, true, 0.5f, 1},   // entering at 0.5
        {2, -1, 0, 1, true, 0, 1},     // already past the entry
        {2, 3, 0, 1, false, 0, 1},     // entry after the exit
        {-2, -1, 0, 1, true, 0, 0.5f}, // leaving at 0.5
        {-2, -3, 0, 1, true, 0, 1},    // leaving after the exit
        {-2, 1, 0, 1, false, 0, 1},    // leaving before the entry
    };
    for (const auto &c : cases)
    {
        f32 enter = c.enter, exit = c.exit;
        EXPECT_EQ(Math::ClipInterval(c.denominator, c.numerator, enter, exit), c.result)
            << c.denominator << " " << c.numerator;
        EXPECT_EQ(enter, c.enterAfter);
        EXPECT_EQ(exit, c.exitAfter);
    }
}

TEST(Math, PlaneOverlapsCenteredBoxCountsTouching)
{
    // The box reaches |x| + |y| + |z| of the normal, and overlap means |d| is no larger: {-2, 0,
    // 4} reaches 6, so 5.9 overlaps and -6.1 does not.
    const struct
    {
        Vector3 normal;
        f32 d;
        bool overlaps;
    } cases[] = {
        {{0, 0, 1}, -1, true},     {{0, 0, 1}, 1, true},       {{0, 0, 1}, -1.5f, false},
        {{0, 0, 1}, 1.5f, false},  {{0, 0, 0}, 0, true},       {{0, 0, 0}, 0.1f, false},
        {{0, 0, 0}, -0.1f, false}, {{1, 1, 1}, 3, true},       {{1, 1, 1}, 3.01f, false},
        {{-2, 0, 4}, 5.9f, true},  {{-2, 0, 4}, -6.1f, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Math::PlaneOverlapsCenteredBox(c.normal, c.d, {1, 1, 1}), c.overlaps)
            << c.normal.x << " " << c.normal.y << " " << c.normal.z << " d " << c.d;
}
