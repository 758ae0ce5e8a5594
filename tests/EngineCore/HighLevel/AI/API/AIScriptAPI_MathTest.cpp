// The script package "math" run from Lua by a running instance: the records and constants,
// results bit for bit where the arithmetic is fixed (within an ulp for the library's
// trigonometry), the two random sources and the three ray tests.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptCaseFixture.h"

namespace
{
class AIScriptAPI_MathTest : public ScriptCaseFixture
{
  protected:
    void SetUp() override
    {
        ScriptCaseFixture::SetUp();
        InstallTestPackage();
        RegisterPackages({AIScriptAPI::GetMathPackage()});
        InstallApiModel();
    }
    // The numbers the statements recorded.
    std::vector<float> Numbers(const std::string &code)
    {
        Recorded().clear();
        Lua(code);
        return Recorded();
    }
};

// The distance in representable floats; NaN is at no distance from NaN only.
u32 UlpDistance(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) ? 0 : 0xFFFFFFFFu;
    if (a == b)
        return 0;
    s32 ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    // Map the sign-magnitude order onto a plain integer order.
    const s64 la = ia < 0 ? s64(s32(0x80000000u)) - ia : ia, lb = ib < 0 ? s64(s32(0x80000000u)) - ib : ib;
    const s64 d = la > lb ? la - lb : lb - la;
    return d > 0xFFFFFFFFll ? 0xFFFFFFFFu : u32(d);
}

// The factors and sums each result is made with.
const float kToRadians = 0.017453292f, kToDegrees = 57.29578f, kSixth = 0.16666667f;

float Cubic(float p0, float p1, float p2, float p3)
{
    return p3 + 3.0f * p1 - p0 - 3.0f * p2;
}
float BSpline(float p0, float p1, float p2, float p3, float t)
{
    const float c = kSixth;
    return c * (p0 + 4.0f * p1 + p2) +
           t * (c * (3.0f * p2 - 3.0f * p0) +
                t * (c * (3.0f * p0 - 6.0f * p1 + 3.0f * p2) + t * c * Cubic(p0, p1, p2, p3)));
}
float Bezier(float p0, float p1, float p2, float p3, float t)
{
    return p0 + t * (3.0f * p1 - 3.0f * p0) + t * t * (3.0f * p0 - 6.0f * p1 + 3.0f * p2) +
           t * t * t * Cubic(p0, p1, p2, p3);
}
float CatmullRom(float p0, float p1, float p2, float p3, float t)
{
    return 0.5f * (2.0f * p1 + t * ((p2 - p0) + t * ((2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) +
                                                     t * Cubic(p0, p1, p2, p3))));
}
} // namespace

TEST_F(AIScriptAPI_MathTest, RecordsAndConstants)
{
    const char *names[] = {"clamp",
                           "interpolate",
                           "sin",
                           "cos",
                           "tan",
                           "asin",
                           "acos",
                           "atan",
                           "atan2",
                           "min",
                           "max",
                           "sqrt",
                           "resetRandomSeed",
                           "random",
                           "gaussianRandom",
                           "pow",
                           "floor",
                           "trunc",
                           "roundToNearestInteger",
                           "roundToNearestPowerOfTwo",
                           "ceil",
                           "abs",
                           "mod",
                           "log",
                           "log10",
                           "evaluateBSpline",
                           "evaluateBezier",
                           "evaluateCatmullRom",
                           "computeRayPlaneIntersection",
                           "computeRaySphereIntersection",
                           "computeRayAABoxIntersection",
                           "vectorAdd",
                           "vectorSubtract",
                           "vectorDotProduct",
                           "vectorCrossProduct",
                           "vectorNormalize",
                           "vectorLength",
                           "vectorScale",
                           "vectorInterpolate",
                           "vectorReflect",
                           "vectorSetLength"};
    const AIScriptPackage *package = AIScriptAPI::GetMathPackage();
    EXPECT_STREQ(package->GetName(), "math");
    ASSERT_EQ(package->GetFunctionCount(), sizeof(names) / sizeof(names[0]));
    for (u32 i = 0; i < package->GetFunctionCount(); ++i)
    {
        EXPECT_STREQ(package->GetFunction(i)->name, names[i]);
        EXPECT_EQ(package->GetFunction(i)->hidden, 0u);
    }
    EXPECT_STREQ(
        package->GetFunction(29)->arguments,
        "nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSphereX, nSphereY, "
        "nSphereZ, nSphereR");
    EXPECT_STREQ(package->GetFunction(34)->results, "x, y, z");

    // Read by scripts as the floats nearest their values.
    EXPECT_EQ(Numbers("record ( math.kInfinity, math.kEpsilon, math.kPi )"),
              (std::vector<float>{FLT_MAX, 1e-6f, 3.14159265f}));
}

TEST_F(AIScriptAPI_MathTest, ResultsFollowTheirArithmeticBitForBit)
{
    struct Case
    {
        const char *call;
        std::vector<float> expected;
        // The library's trigonometry may round differently by one.
        u32 ulps;
    };
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const Case cases[] = {
        // Clamping: nothing orders the bounds; NaN gives the lower one.
        {"math.clamp ( 5, 3, 1 ), math.clamp ( 2, 3, 1 ), math.clamp ( 0/0, 3, 1 ), math.clamp ( 2, 1, 3 )",
         {1, 3, 3, 2},
         0},
        {"math.interpolate ( 0, 10, 2 ), math.interpolate ( 0, 10, -1 ), math.interpolate ( 1.5, 7.25, 0.3 "
         "), "
         "math.interpolate ( 1, 2, 0/0 )",
         {10, 0, 1.5f + (7.25f - 1.5f) * 0.3f, 1},
         0},
        {"math.vectorInterpolate ( 0, 0, 0, 10, 0, 0, 2 )", {20, 0, 0}, 0},
        {"math.vectorInterpolate ( 1.5, -2, 3, 4, 5.5, -6, 0.3 )",
         {1.5f + 0.3f * (4 - 1.5f), -2 + 0.3f * (5.5f + 2), 3 + 0.3f * (-6.0f - 3)},
         0},
        // Rounding: an exact half goes down.
        {"math.roundToNearestInteger ( 2.5 ), math.roundToNearestInteger ( -2.5 ), "
         "math.roundToNearestInteger ( "
         "2.51 )",
         {2, -3, 3},
         0},
        {"math.roundToNearestPowerOfTwo ( 0 ), math.roundToNearestPowerOfTwo ( -7 ), "
         "math.roundToNearestPowerOfTwo ( 1.9 ), math.roundToNearestPowerOfTwo ( 6 ), "
         "math.roundToNearestPowerOfTwo ( 7 ), math.roundToNearestPowerOfTwo ( 3 ), "
         "math.roundToNearestPowerOfTwo ( 12 ), math.roundToNearestPowerOfTwo ( 0/0 )",
         {2, 2, 1, 4, 8, 2, 8, 2},
         0},
        // Above 2^31 the higher power is 2^32; integer parts from 2^32 up count as 4294967295.
        {"math.roundToNearestPowerOfTwo ( 2147483648 ), math.roundToNearestPowerOfTwo ( 3e9 ), "
         "math.roundToNearestPowerOfTwo ( 3.3e9 ), math.roundToNearestPowerOfTwo ( 4e9 ), "
         "math.roundToNearestPowerOfTwo ( 3221225472 ), math.roundToNearestPowerOfTwo ( 1e30 ), "
         "math.roundToNearestPowerOfTwo ( 1/0 ), math.roundToNearestPowerOfTwo ( -1/0 ), "
         "math.roundToNearestPowerOfTwo ( 1610612736 )",
         {2147483648.0f, 2147483648.0f, 4294967296.0f, 4294967296.0f, 2147483648.0f, 4294967296.0f,
          4294967296.0f, 2.0f, 1073741824.0f},
         0},
        {"math.trunc ( 1.2345, 2 ), math.trunc ( -1.2345, 2 ), math.trunc ( -1.7, -3 ), math.trunc ( 1.7, 0 "
         ")",
         {std::floor(1.2345f * 100.0f) / 100.0f, std::ceil(-1.2345f * 100.0f) / 100.0f, -1, 1},
         0},
        {"math.mod ( 5, 0 ), math.mod ( -7, 3 ), math.mod ( 5.5, 2 ), math.mod ( 1, 0.0000009 )",
         {0, -1, 1.5f, 0},
         0},
        {"math.log ( -1 ), math.log ( 0 ), math.log10 ( -5 ), math.log10 ( 1000 )", {-inf, -inf, -inf, 3}, 0},
        {"math.min ( 1, 2 ), math.max ( 1, 2 ), math.min ( 0/0, 1 ), math.max ( 2, 0/0 )", {1, 2, 1, nan}, 0},
        {"math.sqrt ( 2 ), math.sqrt ( -1 ), math.floor ( -1.5 ), math.ceil ( -1.5 ), math.abs ( -3 )",
         {std::sqrt(2.0f), nan, -2, -1, 3},
         0},
        // Missing arguments and texts read as numbers or 0.
        {"math.abs ( ), math.abs ( '-2.5' ), math.abs ( 'x' ), math.vectorLength ( )", {0, 2.5f, 0, 0}, 0},
        // Curves, with the factor clamped.
        {"math.evaluateBezier ( 0, 1, 2, 3, 0.5 ), math.evaluateCatmullRom ( 0, 1, 2, 3, 0 ), "
         "math.evaluateBSpline ( 0, 0, 0, 0, 0.3 )",
         {1.5f, 1, 0},
         0},
        {"math.evaluateBSpline ( 1.5, 2.5, -0.5, 4, 0.3 ), math.evaluateBezier ( 1.5, 2.5, -0.5, 4, 0.7 ), "
         "math.evaluateCatmullRom ( 1.5, 2.5, -0.5, 4, 0.7 ), math.evaluateBezier ( 1.5, 2.5, -0.5, 4, 3 )",
         {BSpline(1.5f, 2.5f, -0.5f, 4, 0.3f), Bezier(1.5f, 2.5f, -0.5f, 4, 0.7f),
          CatmullRom(1.5f, 2.5f, -0.5f, 4, 0.7f), 4},
         0},
        // Vectors: sums in the order y, x, z.
        {"math.vectorDotProduct ( 1.1, 2.2, 3.3, 4.4, 5.5, 6.6 )",
         {2.2f * 5.5f + 1.1f * 4.4f + 3.3f * 6.6f},
         0},
        {"math.vectorLength ( 1.1, 2.2, 3.3 )", {std::sqrt(2.2f * 2.2f + 1.1f * 1.1f + 3.3f * 3.3f)}, 0},
        {"math.vectorCrossProduct ( 1.1, 2.2, 3.3, 4.4, 5.5, 6.6 )",
         {2.2f * 6.6f - 3.3f * 5.5f, 3.3f * 4.4f - 1.1f * 6.6f, 1.1f * 5.5f - 2.2f * 4.4f},
         0},
        {"math.vectorAdd ( 1, 2, 3, 0.5, 0.25, -4 )", {1.5f, 2.25f, -1}, 0},
        {"math.vectorSubtract ( 1, 2, 3, 0.5, 0.25, -4 )", {0.5f, 1.75f, 7}, 0},
        {"math.vectorScale ( 1, 2, 3, -0.5 )", {-0.5f, -1, -1.5f}, 0},
        {"math.vectorNormalize ( 1.1, 2.2, 3.3 )",
         {1.1f * (1.0f / std::sqrt(2.2f * 2.2f + 1.1f * 1.1f + 3.3f * 3.3f)),
          2.2f * (1.0f / std::sqrt(2.2f * 2.2f + 1.1f * 1.1f + 3.3f * 3.3f)),
          3.3f * (1.0f / std::sqrt(2.2f * 2.2f + 1.1f * 1.1f + 3.3f * 3.3f))},
         0},
        // Shorter than about 1e-5: no direction.
        {"math.vectorNormalize ( 0, 0, 0 )", {0, 0, 0}, 0},
        {"math.vectorNormalize ( 0.000001, 0, 0 )", {0, 0, 0}, 0},
        {"math.vectorSetLength ( 3, 0, 0, 2 )", {2, 0, 0}, 0},
        {"math.vectorReflect ( 1, 2, 3, 0.3, 0.4, 0.5 )",
         {1 - 0.3f * (2.0f * (2 * 0.4f + 3 * 0.5f + 1 * 0.3f)),
          2 - 0.4f * (2.0f * (2 * 0.4f + 3 * 0.5f + 1 * 0.3f)),
          3 - 0.5f * (2.0f * (2 * 0.4f + 3 * 0.5f + 1 * 0.3f))},
         0},
        // Trigonometry in degrees.
        {"math.sin ( 30 ), math.cos ( 60 ), math.tan ( 45 ), math.sin ( -1234.5 )",
         {std::sin(30 * kToRadians), std::cos(60 * kToRadians), std::tan(45 * kToRadians),
          std::sin(-1234.5f * kToRadians)},
         1},
        {"math.asin ( 0.5 ), math.acos ( 0.5 ), math.atan ( 1 ), math.asin ( 2 ), math.acos ( -1.5 )",
         {std::asin(0.5f) * kToDegrees, std::acos(0.5f) * kToDegrees, std::atan(1.0f) * kToDegrees, nan, nan},
         1},
        {"math.atan2 ( 1, 0 ), math.atan2 ( 0, -1 ), math.atan2 ( -1, -1 )",
         {std::atan2(1.0f, 0.0f) * kToDegrees, std::atan2(0.0f, -1.0f) * kToDegrees,
          std::atan2(-1.0f, -1.0f) * kToDegrees},
         1},
        {"math.pow ( 2, 0.5 ), math.pow ( -8, 1/3 )", {std::pow(2.0f, 0.5f), nan}, 1},
    };
    for (const Case &c : cases)
    {
        const std::vector<float> got = Numbers(std::string("record ( ") + c.call + " )");
        ASSERT_EQ(got.size(), c.expected.size()) << c.call;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_LE(UlpDistance(got[i], c.expected[i]), c.ulps)
                << c.call << " [" << i << "]: " << got[i] << " expected " << c.expected[i];
    }
    // The angles scripts rely on come out whole.
    const std::vector<float> angles = Numbers("record ( math.atan2 ( 1, 0 ), math.atan2 ( 0, -1 ) )");
    EXPECT_NEAR(angles[0], 90.0f, 1e-4f);
    EXPECT_NEAR(angles[1], 180.0f, 1e-4f);
}

TEST_F(AIScriptAPI_MathTest, RandomDrawsFollowTheSharedGenerator)
{
    const float scale = std::ldexp(1.0f, -31);
    // A range below the epsilon draws nothing: the first draw after it is still the first.
    EXPECT_EQ(Numbers("math.resetRandomSeed ( 1 ) record ( math.random ( 4, 4 ), math.random ( 0, 1 ) )"),
              (std::vector<float>{4, 16807.0f * scale}));
    // The generator's published check value: the 10,000th draw from seed 1.
    EXPECT_EQ(Numbers("math.resetRandomSeed ( 1 ) local r for i = 1, 10000 do r = math.random ( 0, 1 ) end\n"
                      "record ( r )"),
              (std::vector<float>{float(1043618065) * scale}));
    // A downward range draws from nMin down; the same seed repeats the sequence.
    const std::vector<float> down =
        Numbers("math.resetRandomSeed ( 77 ) record ( math.random ( 10, 0 ), math.random ( 10, 0 ) )\n"
                "math.resetRandomSeed ( 77 ) record ( math.random ( 10, 0 ), math.random ( 10, 0 ) )");
    ASSERT_EQ(down.size(), 4u);
    EXPECT_EQ(down[0], down[2]);
    EXPECT_EQ(down[1], down[3]);
    EXPECT_LT(down[0], 10.0f);
    EXPECT_GE(down[0], 0.0f);
    // Seeds beyond the generator's range still give varied draws (not one fixed state).
    const std::vector<float> high = Numbers("math.resetRandomSeed ( 3e9 ) record ( math.random ( 0, 1 ), "
                                            "math.random ( 0, 1 ), math.random ( 0, 1 ) )");
    ASSERT_EQ(high.size(), 3u);
    EXPECT_NE(high[0], high[1]);
    EXPECT_NE(high[1], high[2]);

    // The bell-shaped draw stays within the radius and centres on the centre.
    const std::vector<float> bell =
        Numbers("for i = 1, 20000 do record ( math.gaussianRandom ( 5, 2 ) ) end");
    ASSERT_EQ(bell.size(), 20000u);
    double total = 0;
    for (float value : bell)
    {
        ASSERT_GE(value, 3.0f);
        ASSERT_LE(value, 7.0f);
        total += value;
    }
    EXPECT_NEAR(total / double(bell.size()), 5.0, 0.03);
}

TEST_F(AIScriptAPI_MathTest, RayTestsGiveTheHitOrThreeNils)
{
    RunCases(
        "local ray = function ( f, ... ) trace ( f ( unpack ( arg ) ) ) end",
        {
            // The plane z = 0 from either side; a normal of another length is normalised.
            {"ray ( math.computeRayPlaneIntersection, 0, 0, -10, 0, 0, 1, 20, 0, 0, 1, 0 )", {"0 0 0"}},
            {"ray ( math.computeRayPlaneIntersection, 1, 2, 10, 0, 0, -2, 10, 0, 0, 2, -4 )", {"1 2 2"}},
            // Parallel, behind the start, beyond the end, a zero normal: misses.
            {"ray ( math.computeRayPlaneIntersection, 0, 0, 1, 1, 0, 0, 20, 0, 0, 1, 0 )", {"nil nil nil"}},
            {"ray ( math.computeRayPlaneIntersection, 0, 0, 1, 0, 0, 1, 20, 0, 0, 1, 0 )", {"nil nil nil"}},
            {"ray ( math.computeRayPlaneIntersection, 0, 0, -10, 0, 0, 1, 5, 0, 0, 1, 0 )", {"nil nil nil"}},
            {"ray ( math.computeRayPlaneIntersection, 0, 0, -10, 0, 0, 1, 20, 0, 0, 0, 0 )", {"nil nil nil"}},
            // The sphere: the near crossing; a start inside gives the start itself.
            {"ray ( math.computeRaySphereIntersection, 0, 0, -10, 0, 0, 1, 20, 0, 0, 5, 2 )", {"0 0 3"}},
            {"ray ( math.computeRaySphereIntersection, 0, 0.5, 5, 1, 0, 0, 20, 0, 0, 5, 2 )", {"0 0.5 5"}},
            {"ray ( math.computeRaySphereIntersection, 0, 0, -10, 0, 0, -1, 20, 0, 0, 5, 2 )",
             {"nil nil nil"}},
            {"ray ( math.computeRaySphereIntersection, 0, 0, -10, 0, 0, 1, 5, 0, 0, 5, 2 )", {"nil nil nil"}},
            // An unnormalised direction makes the segment longer.
            {"ray ( math.computeRaySphereIntersection, 0, 0, -10, 0, 0, 4, 5, 0, 0, 5, 2 )", {"0 0 3"}},
            // The box: the entry point; a segment ending before it and a zero-length ray
            // inside it miss; a start inside hits at the start.
            {"ray ( math.computeRayAABoxIntersection, 0, 0, -10, 0, 0, 1, 20, -1, -1, -1, 1, 1, 1 )",
             {"0 0 -1"}},
            {"ray ( math.computeRayAABoxIntersection, 0, 0, -10, 0, 0, 1, 5, -1, -1, -1, 1, 1, 1 )",
             {"nil nil nil"}},
            {"ray ( math.computeRayAABoxIntersection, 0, 0, 0, 0, 0, 1, 0, -1, -1, -1, 1, 1, 1 )",
             {"nil nil nil"}},
            {"ray ( math.computeRayAABoxIntersection, 0.5, 0, 0, 0, 1, 0, 3, -1, -1, -1, 1, 1, 1 )",
             {"0.5 0 0"}},
            {"ray ( math.computeRayAABoxIntersection, 5, 0, -10, 0, 0, 1, 20, -1, -1, -1, 1, 1, 1 )",
             {"nil nil nil"}},
            // No arguments: a zero-length ray at the origin hits nothing.
            {"trace ( math.computeRayAABoxIntersection ( ) )", {"nil nil nil"}},
        });
}
