/*
 * Builds small curves from chosen control points and compares positions, lengths, bounds and
 * copies with values worked out by hand. The flag given to Evaluate decides what the parameter
 * from 0 to 1 means: false spreads it evenly over the control points, true over the distance
 * travelled. GetLength fills a cache of lengths held in the curve; point edits invalidate that
 * cache, while a change of type leaves it in place. Tests therefore call GetLength before they
 * look at samples or check that an edit drops the cache.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EngineCore/LowLevel/Core/Curve.h"
#include "EngineCore/LowLevel/Core/Memory.h"

// A failed assertion leaves only this helper, so the calling test goes on with the points added so
// far.
static void MakeCurve(Curve &curve, u8 type, std::initializer_list<Vector3> points)
{
    curve.SetType(type);
    for (const Vector3 &p : points)
        ASSERT_TRUE(curve.AddPoint(p));
}

static void ExpectNear(const Vector3 &actual, const Vector3 &expected, float tolerance, const char *what = "")
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// The last entry is not one of the named types, which puts the fallback for unknown values through
// the same checks.
static const u8 kAllTypes[] = {kCurveTypePolyLine, kCurveTypeBSpline, kCurveTypeBezier, kCurveTypeCatmullRom,
                               7};

// With no points the result is the origin, with one it is that point for any parameter, and with
// two each type gives the straight line between them.
TEST(Curve, FewPointsAndTwoPointLines)
{
    Curve empty;
    EXPECT_EQ(empty.Evaluate(0.5f, false), (Vector3{0, 0, 0}));
    EXPECT_EQ(empty.GetLength(), 0.0f);
    for (u8 type : kAllTypes)
    {
        Curve single;
        MakeCurve(single, type, {{1, 2, 3}});
        EXPECT_EQ(single.Evaluate(0.7f, true), (Vector3{1, 2, 3}));
        EXPECT_EQ(single.GetLength(), 0.0f);

        Curve line;
        MakeCurve(line, type, {{0, 0, 0}, {4, -2, 8}});
        for (bool byLength : {false, true})
        {
            EXPECT_EQ(line.Evaluate(0.0f, byLength), (Vector3{0, 0, 0}));
            // A quarter of the way to (4, -2, 8). On a single straight segment the parameter and
            // the travelled length agree, so both flag values give the same point.
            ExpectNear(line.Evaluate(0.25f, byLength), {1, -0.5f, 2}, 1e-6f);
            EXPECT_EQ(line.Evaluate(1.0f, byLength), (Vector3{4, -2, 8}));
            // Out-of-range parameters clamp; NaN counts as 0.
            EXPECT_EQ(line.Evaluate(-3.0f, byLength), (Vector3{0, 0, 0}));
            EXPECT_EQ(line.Evaluate(7.0f, byLength), (Vector3{4, -2, 8}));
            EXPECT_EQ(line.Evaluate(std::numeric_limits<float>::quiet_NaN(), byLength), (Vector3{0, 0, 0}));
        }
        EXPECT_FLOAT_EQ(line.GetLength(), std::sqrt(16.0f + 4.0f + 64.0f));
    }
}

TEST(Curve, BSplineEndsOnItsEndPointsAndAveragesInteriorKnots)
{
    Curve curve;
    const Vector3 p[4] = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 1}};
    MakeCurve(curve, kCurveTypeBSpline, {p[0], p[1], p[2], p[3]});
    // The mirrored point before the start makes this work: (2 * p0 - p1 + 4 * p0 + p1) / 6 is p0.
    ExpectNear(curve.Evaluate(0.0f, false), p[0], 1e-6f, "start");
    EXPECT_EQ(curve.Evaluate(1.0f, false), p[3]);
    // The knot at point 1 (t = 1/3) and at point 2 (t = 2/3).
    ExpectNear(curve.Evaluate(1.0f / 3.0f, false), (p[0] + p[1] * 4.0f + p[2]) * (1.0f / 6.0f), 1e-5f,
               "knot 1");
    // At a knot the weights are 1, 4, 1 over 6, so the curve passes near its interior points and
    // not through them. For knot 1, x is (0 + 4 * 1 + 3) / 6, about 1.17, although the point has x
    // = 1.
    ExpectNear(curve.Evaluate(2.0f / 3.0f, false), (p[1] + p[2] * 4.0f + p[3]) * (1.0f / 6.0f), 1e-5f,
               "knot 2");
    // Mid-segment of the first segment, with the mirrored control point 2 * p0 - p1.
    const Vector3 mirrored = p[0] * 2.0f - p[1];
    // Halfway through a segment the cubic weights are 1, 23, 23, 1 over 48. Here x is (-1 + 0 + 23
    // + 3) / 48, about 0.52.
    const Vector3 mid = (mirrored + p[0] * 23.0f + p[1] * 23.0f + p[2]) * (1.0f / 48.0f);
    ExpectNear(curve.Evaluate(1.0f / 6.0f, false), mid, 1e-5f, "mid");
}

// Groups of four points advance by three, so the last point of one group is the first of the next.
// A last group that is too short repeats the final point.
TEST(Curve, BezierGroupsShareEndPoints)
{
    const Vector3 p[6] = {{0, 0, 0}, {1, 3, 0}, {3, 3, 0}, {4, 0, 0}, {5, -2, 1}, {7, 0, 2}};
    Curve four;
    MakeCurve(four, kCurveTypeBezier, {p[0], p[1], p[2], p[3]});
    EXPECT_EQ(four.Evaluate(0.0f, false), p[0]);
    ExpectNear(four.Evaluate(1.0f, false), p[3], 1e-6f, "end");
    ExpectNear(four.Evaluate(0.5f, false), (p[0] + p[1] * 3.0f + p[2] * 3.0f + p[3]) * 0.125f, 1e-5f,
               "middle");

    // Six points: points 3, 4, 5, 5 over the global parameter range 3 .. 5.
    Curve six;
    MakeCurve(six, kCurveTypeBezier, {p[0], p[1], p[2], p[3], p[4], p[5]});
    // 0.3 * 5 = 1.5 is the middle of the first group's range 0 .. 3, where the Bezier weights are
    // 1, 3, 3, 1 over 8.
    ExpectNear(six.Evaluate(0.3f, false), (p[0] + p[1] * 3.0f + p[2] * 3.0f + p[3]) * 0.125f, 1e-5f,
               "first group");
    ExpectNear(six.Evaluate(0.6f, false), p[3], 1e-5f, "shared point");
    // t = 0.8 is e = 4, local parameter (4 - 3) / 2.
    ExpectNear(six.Evaluate(0.8f, false), (p[3] + p[4] * 3.0f + p[5] * 3.0f + p[5]) * 0.125f, 1e-5f,
               "second group");
    EXPECT_EQ(six.Evaluate(1.0f, false), p[5]);
}

TEST(Curve, CatmullRomPassesThroughEveryPoint)
{
    const Vector3 p[5] = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 1}, {6, 1, -1}};
    Curve curve;
    MakeCurve(curve, kCurveTypeCatmullRom, {p[0], p[1], p[2], p[3], p[4]});
    // Five points make four segments, so point i lies at t = i / 4. In the same way, 0.375 * 4 =
    // 1.5 below is the middle of the second segment.
    for (int i = 0; i < 5; ++i)
        ExpectNear(curve.Evaluate(i / 4.0f, false), p[i], 1e-5f, "knot");
    // Middle of segment 1 -> 2: (-p0 + 9 p1 + 9 p2 - p3) / 16.
    ExpectNear(curve.Evaluate(0.375f, false), (p[1] * 9.0f + p[2] * 9.0f - p[0] - p[3]) * (1.0f / 16.0f),
               1e-5f, "middle");
}

TEST(Curve, UnknownTypesEvaluateAsPolyLines)
{
    Curve curve;
    MakeCurve(curve, 9, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
    // 0.75 * 2 segments = 1.5, halfway from point 1 to point 2.
    ExpectNear(curve.Evaluate(0.75f, false), {2, 1, 0}, 1e-6f);
    EXPECT_FLOAT_EQ(curve.GetLength(), 4.0f);
}

TEST(Curve, LengthsSumChords)
{
    Curve poly;
    // The chords are 5, 2 and 0; the repeated last point adds a segment without length, which must
    // not upset the sum.
    MakeCurve(poly, kCurveTypePolyLine, {{0, 0, 0}, {3, 4, 0}, {3, 4, 2}, {3, 4, 2}});
    EXPECT_FLOAT_EQ(poly.GetLength(), 7.0f);
    EXPECT_TRUE(poly.HasValidLengths());
    // Straight segments need no samples between their ends, so a poly-line stores none.
    EXPECT_EQ(poly.GetPoint(1).sampleLengths.count, 0u);

    // Collinear, evenly spaced control points make every smooth type a straight line.
    for (u8 type : {kCurveTypeBSpline, kCurveTypeBezier, kCurveTypeCatmullRom})
    {
        Curve straight;
        MakeCurve(straight, type, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
        EXPECT_NEAR(straight.GetLength(), 3.0f, 1e-5f) << int(type);
        // Samples belong to the point that starts a segment, which is why the last point has none.
        // They exist only because GetLength ran just before.
        ASSERT_EQ(straight.GetPoint(0).sampleLengths.count, 31u);
        EXPECT_EQ(straight.GetPoint(3).sampleLengths.count, 0u);
        EXPECT_NEAR(straight.GetPoint(1).lengthFromStart, 1.0f, 1e-5f) << int(type);
        // The final sample of the first segment must equal the next point's start exactly, or a
        // lookup by length would find a gap or an overlap there.
        EXPECT_EQ(straight.GetPoint(0).sampleLengths.items[30], straight.GetPoint(1).lengthFromStart);
    }

    // A smooth curve's length is 31 chords per segment.
    Curve round;
    MakeCurve(round, kCurveTypeCatmullRom, {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}});
    float chords = 0.0f;
    // Rebuilds the length from outside: segment i runs from t = i / 4 to (i + 1) / 4, cut into 31
    // equal parameter steps.
    for (int i = 0; i < 4; ++i)
        for (int j = 1; j <= 31; ++j)
            chords += (round.Evaluate((i + j / 31.0f) / 4.0f, false) -
                       round.Evaluate((i + (j - 1) / 31.0f) / 4.0f, false))
                          .GetLength();
    EXPECT_NEAR(round.GetLength(), chords, 1e-4f);
    // The straight square through the same points has four sides of length sqrt(2); the curve
    // bulges outwards and must be longer.
    EXPECT_GT(round.GetLength(), 4.0f * std::sqrt(2.0f));
}

TEST(Curve, EvaluatesByLength)
{
    // Segments of length 1 and 3: half the length is one unit into the second segment.
    Curve poly;
    MakeCurve(poly, kCurveTypePolyLine, {{0, 0, 0}, {1, 0, 0}, {1, 3, 0}});
    EXPECT_EQ(poly.Evaluate(0.0f, true), (Vector3{0, 0, 0}));
    EXPECT_EQ(poly.Evaluate(1.0f, true), (Vector3{1, 3, 0}));
    // The total length is 4, so t = 0.5 is a distance of 2: the first segment uses up 1 and the
    // rest leads to (1, 1, 0). For t = 0.125 the distance is 0.5, still inside the first segment.
    ExpectNear(poly.Evaluate(0.5f, true), {1, 1, 0}, 1e-6f);
    ExpectNear(poly.Evaluate(0.125f, true), {0.5f, 0, 0}, 1e-6f);
    ExpectNear(poly.Evaluate(0.5f, false), {1, 0, 0}, 1e-6f); // by parameter: the middle point

    // Unevenly spaced collinear points: by length the curve moves at constant speed.
    for (u8 type : {kCurveTypeBSpline, kCurveTypeCatmullRom})
    {
        Curve uneven;
        MakeCurve(uneven, type, {{0, 0, 0}, {1, 0, 0}, {5, 0, 0}, {6, 0, 0}});
        const float length = uneven.GetLength();
        for (float t : {0.0f, 0.1f, 0.33f, 0.5f, 0.77f, 1.0f})
        {
            const Vector3 p = uneven.Evaluate(t, true);
            // On a straight line along x the distance travelled is the change in x, so the
            // expected position is the start plus t times the length.
            EXPECT_NEAR(p.x, uneven.Evaluate(0.0f, false).x + t * length, 2e-3f) << int(type) << " t " << t;
            EXPECT_EQ(p.y, 0.0f);
        }
    }
}

TEST(Curve, PointEditsKeepBoundsAndInvalidateLengths)
{
    Curve curve;
    EXPECT_EQ(curve.GetBounds().min, (Vector3{0, 0, 0}));
    MakeCurve(curve, kCurveTypePolyLine, {{1, 5, -1}});
    // The first point has to replace the empty box at the origin, not extend it; otherwise the
    // minimum would be (0, 0, -1).
    EXPECT_EQ(curve.GetBounds().min, (Vector3{1, 5, -1}));
    EXPECT_EQ(curve.GetBounds().max, (Vector3{1, 5, -1}));
    ASSERT_TRUE(curve.AddPoint({-2, 7, 0}));
    ASSERT_TRUE(curve.AddPoint({0, 6, 3}));
    EXPECT_EQ(curve.GetBounds().min, (Vector3{-2, 5, -1}));
    EXPECT_EQ(curve.GetBounds().max, (Vector3{1, 7, 3}));

    curve.GetLength();
    EXPECT_TRUE(curve.HasValidLengths());
    // This moves the point that held the lowest x, so the bounds must shrink from -2 to 0; growing
    // the old box would not be enough.
    curve.SetPoint(1, {0, 6, 0});
    EXPECT_FALSE(curve.HasValidLengths());
    EXPECT_EQ(curve.GetBounds().min, (Vector3{0, 5, -1}));

    // The lengths are made valid again, otherwise the check after the removal would pass without
    // showing anything.
    curve.GetLength();
    curve.RemovePoint(5); // past the end: bounds recomputed, lengths invalidated
    EXPECT_EQ(curve.GetPointCount(), 3u);
    EXPECT_FALSE(curve.HasValidLengths());
    curve.RemovePoint(0);
    EXPECT_EQ(curve.GetPointCount(), 2u);
    EXPECT_EQ(curve.GetBounds().min, (Vector3{0, 6, 0}));
    EXPECT_EQ(curve.GetBounds().max, (Vector3{0, 6, 3}));
    // Removing the last two points brings the bounds back to those of an empty curve.
    curve.RemovePoint(0);
    curve.RemovePoint(0);
    EXPECT_EQ(curve.GetBounds().max, (Vector3{0, 0, 0}));

    // A failed growth changes nothing.
    Curve other;
    // A new curve has no room for points yet, so its first AddPoint must allocate and meets the
    // forced failure.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(other.AddPoint({1, 1, 1}));
    EXPECT_EQ(other.GetPointCount(), 0u);
    EXPECT_EQ(other.GetBounds().max, (Vector3{0, 0, 0}));
}

TEST(Curve, ChangingTheTypeKeepsCachedLengths)
{
    Curve curve;
    MakeCurve(curve, kCurveTypePolyLine, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    EXPECT_FLOAT_EQ(curve.GetLength(), 2.0f);
    // Only the type changes here. GetLength trusts the cache that is still marked valid, so a
    // caller who wants the new shape's length must call ComputeLengths.
    curve.SetType(kCurveTypeBSpline);
    EXPECT_FLOAT_EQ(curve.GetLength(), 2.0f); // still the poly-line's
    curve.ComputeLengths();
    EXPECT_LT(curve.GetLength(), 2.0f); // the spline cuts the corner
}

TEST(Curve, CopiesAreDeep)
{
    // The inner scope destroys the three curves before the count is compared, so a block that a
    // copy or an assignment leaves behind shows up as a difference.
    const u32 blocks = Memory::GetAllocationCount();
    {
        Curve original;
        MakeCurve(original, kCurveTypeCatmullRom, {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}});
        original.SetOwnerValue(77);
        const float length = original.GetLength();

        Curve copy(original);
        EXPECT_EQ(copy.GetType(), kCurveTypeCatmullRom);
        EXPECT_EQ(copy.GetOwnerValue(), 77);
        EXPECT_TRUE(copy.HasValidLengths());
        EXPECT_EQ(copy.GetLength(), length);
        ASSERT_EQ(copy.GetPoint(0).sampleLengths.count, 31u);
        // Equal counts with different addresses: the copy has its own sample array, so both curves
        // can be destroyed independently.
        EXPECT_NE(copy.GetPoint(0).sampleLengths.items, original.GetPoint(0).sampleLengths.items);

        Curve assigned;
        // The target already holds a point and another type, so assignment has to replace existing
        // contents.
        MakeCurve(assigned, kCurveTypePolyLine, {{9, 9, 9}});
        assigned = original;
        // The source is edited after the assignment; the copy must keep the old position and
        // bounds, and its end point when evaluated by length.
        original.SetPoint(2, {10, 0, 0});
        EXPECT_EQ(assigned.GetPoint(2).position, (Vector3{3, 2, 1}));
        EXPECT_EQ(assigned.GetBounds().max, (Vector3{3, 2, 1}));
        EXPECT_EQ(assigned.Evaluate(1.0f, true), (Vector3{3, 2, 1}));
    }
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}
