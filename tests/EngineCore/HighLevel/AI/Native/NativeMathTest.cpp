// The native callbacks of the math package: their edge cases as a plug-in calls them through
// its table, and each beside its script twin from Lua on the same arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "NativeTwinCases.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

// Four helpers stack here: Invoke makes the call and keeps the results' types, CallRaw feeds it
// plain floats, and Call and One also expect numbers back. Tests that must see a nil result use
// CallRaw. Inside this class the name Call means the version below, which returns floats, whatever
// a base class declares under that name. The random helpers act on generator state that lives in
// the engine, so the order of their calls within a test matters.
class NativeMathTest : public QelTestPluginFixture
{
  protected:
    // The callback of the identifier's slot in the plug-in's table, called with the values;
    // its results as written, whatever their types.
    std::vector<QelX::AIVariable> Invoke(NativeAPIIdentifier identifier,
                                         const std::vector<QelX::AIVariable> &arguments)
    {
        // FindSlot turns the identifier into an index in the plug-in's table, the same index that
        // the twin tests pass to qeltest.call from Lua.
        const NativeAPICallback callback = PluginTable().GetSlot(PluginEngineAPITable::FindSlot(identifier));
        // An EXPECT, because the ASSERT macros return without a value and cannot stand in a
        // function that returns one. The test after it keeps an empty slot from being called.
        EXPECT_NE(callback, nullptr);
        if (!callback)
            return {};
        // The callback is not told how much room it has, so a callback called through here must
        // write at most 32 results. The tables in these tests expect no more than three.
        QelX::AIVariable results[32];
        // With no arguments the count is 0 and data() may be null, as in the math.acos call with
        // an empty list.
        const int count = callback(int(arguments.size()), arguments.data(), results);
        // A count of zero or below gives an empty vector, so the end of the copied range never
        // comes before its start.
        return std::vector<QelX::AIVariable>(results, results + (count > 0 ? count : 0));
    }

    // Its results as numbers.
    std::vector<f32> Call(NativeAPIIdentifier identifier, const std::vector<QelX::AIVariable> &arguments)
    {
        std::vector<f32> numbers;
        for (const QelX::AIVariable &result : Invoke(identifier, arguments))
        {
            // A result of another type fails the test but is still appended, so the returned
            // vector keeps one entry per result and the callers' size checks stay meaningful.
            EXPECT_EQ(result.type, QelX::AIVariable::kTypeNumber);
            numbers.push_back(result.numberValue);
        }
        return numbers;
    }

    // Called with numbers only.
    std::vector<QelX::AIVariable> CallRaw(NativeAPIIdentifier identifier, const std::vector<f32> &numbers)
    {
        std::vector<QelX::AIVariable> arguments;
        for (const f32 value : numbers)
            arguments.push_back(NativeNumber(value));
        // The values go back with their types, which is how RayTests can tell a miss, three nils,
        // from a hit.
        return Invoke(identifier, arguments);
    }

    // For callbacks with a single numeric result. When nothing comes back the expectations fail
    // and 0 is returned, so the calling test goes on without reading past an empty vector.
    f32 One(NativeAPIIdentifier identifier, const std::vector<f32> &numbers)
    {
        const std::vector<QelX::AIVariable> results = CallRaw(identifier, numbers);
        EXPECT_EQ(results.size(), 1u);
        // The emptiness test must come first: it stops results[0] from being read when there is no
        // result.
        EXPECT_TRUE(!results.empty() && results[0].type == QelX::AIVariable::kTypeNumber);
        return results.empty() ? 0.0f : results[0].numberValue;
    }

    // The next value of math.random (0, 1).
    f32 NextUniform() { return One(kNativeAPI_math_random, {0.0f, 1.0f}); }
    // Sets the state that NextUniform draws from and expects the callback to return nothing. The
    // seed travels as a float, which is why NaN and 1e20 can be tried as seeds.
    void Reseed(f32 seed) { EXPECT_TRUE(CallRaw(kNativeAPI_math_resetRandomSeed, {seed}).empty()); }
};

TEST_F(NativeMathTest, EdgeCases)
{
    struct Case
    {
        NativeAPIIdentifier identifier;
        std::vector<f32> arguments;
        // Its size is also the number of results the callback must return.
        std::vector<f32> expected;
    };
    // Powers of two: a tie goes down (3 lies midway between 2 and 4 and gives 2, 12 gives 8),
    // anything below 1 and NaN give 2, and the top is 2^32. The tie there is 3221225472, which is
    // 3 * 2^30. A clamp with reversed bounds gives the first one, since 5 is below 10. interpolate
    // holds its factor within 0 to 1, but vectorInterpolate runs on: factor 2 turns (1, 2, 3) into
    // (2, 4, 6). A Catmull-Rom curve runs from the second point to the third, and factor 7 counts
    // as 1.
    const Case cases[] = {
        {kNativeAPI_math_roundToNearestPowerOfTwo, {0.0f}, {2.0f}},
        {kNativeAPI_math_roundToNearestPowerOfTwo, {0.9f}, {2.0f}},
        {kNativeAPI_math_roundToNearestPowerOfTwo, {-5.0f}, {2.0f}},
        {kNativeAPI_math_roundToNearestPowerOfTwo, {1.0f}, {1.0f}},
        {kNativeAPI_math_roundToNearestPowerOfTwo, {3.0f}, {2.0f}},
        {kNativeAPI_math_roundToNearestPowerOfTwo, {5.0f}, {4.0f}},
        {kNativeAPI_math_roundToNearestPowerOfTwo, {7.0f}, {8.0f}},
        {kNativeAPI_math_roundToNearestPowerOfTwo, {12.0f}, {8.0f}},
        {kNativeAPI_math_roundToNearestPowerOfTwo, {13.0f}, {16.0f}},
        {kNativeAPI_math_roundToNearestPowerOfTwo, {2147483648.0f}, {2147483648.0f}},
        {kNativeAPI_math_roundToNearestPowerOfTwo, {3.0e9f}, {2147483648.0f}},
        {kNativeAPI_math_roundToNearestPowerOfTwo, {3221225472.0f}, {2147483648.0f}},
        {kNativeAPI_math_roundToNearestPowerOfTwo, {3.3e9f}, {4294967296.0f}},
        {kNativeAPI_math_roundToNearestPowerOfTwo, {4.0e9f}, {4294967296.0f}},
        {kNativeAPI_math_roundToNearestPowerOfTwo, {1.0e30f}, {4294967296.0f}},
        {kNativeAPI_math_roundToNearestPowerOfTwo, {INFINITY}, {4294967296.0f}},
        {kNativeAPI_math_roundToNearestPowerOfTwo, {-INFINITY}, {2.0f}},
        {kNativeAPI_math_roundToNearestPowerOfTwo, {NAN}, {2.0f}},
        {kNativeAPI_math_roundToNearestPowerOfTwo, {-0.0f}, {2.0f}},
        {kNativeAPI_math_clamp, {5.0f, 0.0f, 10.0f}, {5.0f}},
        {kNativeAPI_math_clamp, {-1.0f, 0.0f, 10.0f}, {0.0f}},
        {kNativeAPI_math_clamp, {11.0f, 0.0f, 10.0f}, {10.0f}},
        {kNativeAPI_math_clamp, {5.0f, 10.0f, 0.0f}, {10.0f}},
        {kNativeAPI_math_interpolate, {0.0f, 10.0f, 1.5f}, {10.0f}},
        {kNativeAPI_math_interpolate, {0.0f, 10.0f, -1.0f}, {0.0f}},
        {kNativeAPI_math_interpolate, {0.0f, 10.0f, 0.25f}, {2.5f}},
        {kNativeAPI_math_vectorInterpolate, {0, 0, 0, 1, 2, 3, 2.0f}, {2.0f, 4.0f, 6.0f}},
        {kNativeAPI_math_evaluateBezier, {1, 2, 3, 4, 0.0f}, {1.0f}},
        {kNativeAPI_math_evaluateBezier, {1, 2, 3, 4, 1.0f}, {4.0f}},
        {kNativeAPI_math_evaluateBSpline, {1, 2, 3, 4, 0.0f}, {(1.0f + 8.0f + 3.0f) / 6.0f}},
        {kNativeAPI_math_evaluateBSpline, {1, 2, 3, 4, 1.0f}, {(2.0f + 12.0f + 4.0f) / 6.0f}},
        {kNativeAPI_math_evaluateCatmullRom, {1, 2, 3, 4, 0.0f}, {2.0f}},
        {kNativeAPI_math_evaluateCatmullRom, {1, 2, 3, 4, 1.0f}, {3.0f}},
        {kNativeAPI_math_evaluateCatmullRom, {1, 2, 3, 4, 7.0f}, {3.0f}},
        {kNativeAPI_math_sin, {90.0f}, {1.0f}},
        {kNativeAPI_math_acos, {0.0f}, {90.0f}},
        {kNativeAPI_math_min, {2.0f, 1.0f}, {1.0f}},
        {kNativeAPI_math_max, {2.0f, 1.0f}, {2.0f}},
        {kNativeAPI_math_vectorAdd, {1, 2, 3, 4, 5, 6}, {5, 7, 9}},
        {kNativeAPI_math_vectorSubtract, {1, 2, 3, 4, 5, 6}, {-3, -3, -3}},
        {kNativeAPI_math_vectorDotProduct, {1, 2, 3, 4, 5, 6}, {32}},
        {kNativeAPI_math_vectorCrossProduct, {1, 0, 0, 0, 1, 0}, {0, 0, 1}},
        {kNativeAPI_math_vectorScale, {1, 2, 3, 2}, {2, 4, 6}},
        {kNativeAPI_math_vectorReflect, {1, -1, 0, 0, 1, 0}, {1, 1, 0}},
    };
    for (const Case &c : cases)
    {
        std::vector<QelX::AIVariable> arguments;
        for (const f32 value : c.arguments)
            arguments.push_back(NativeNumber(value));
        const std::vector<f32> results = Call(c.identifier, arguments);
        // Stops the test on a wrong count, because the loop below indexes both vectors by the same
        // i.
        ASSERT_EQ(results.size(), c.expected.size()) << std::hex << u32(c.identifier);
        // The tolerance is absolute. Near 2^31 neighbouring floats are over a hundred apart, so
        // the large power-of-two rows must match exactly.
        for (size_t i = 0; i < results.size(); ++i)
            EXPECT_NEAR(results[i], c.expected[i], 1e-5f) << std::hex << u32(c.identifier) << " result " << i;
    }
    // Arguments read as numbers: a numeric text as its number, a boolean and a handle as 0.
    EXPECT_EQ(Call(kNativeAPI_math_max, {NativeText("2"), NativeNumber(1.0f)}), std::vector<f32>{2.0f});
    // The -1 makes the reading visible: a boolean read as 1 would give 1, and one read as a
    // negative number could not give 0.
    EXPECT_EQ(Call(kNativeAPI_math_max, {NativeBoolean(true), NativeNumber(-1.0f)}), std::vector<f32>{0.0f});
    // The handle's own value is 1, so a result of 0 shows that this value does not leak through as
    // a number.
    EXPECT_EQ(Call(kNativeAPI_math_max, {NativeHandle(1), NativeNumber(-1.0f)}), std::vector<f32>{0.0f});
    // Arguments missing from the call read as 0.
    EXPECT_EQ(Call(kNativeAPI_math_acos, {}), std::vector<f32>{90.0f});
}

namespace
{
// The numbers of a traced line.
std::vector<double> TracedNumbers(const std::string &line)
{
    // Words are split at whitespace. strtod gives 0 for a word that does not start with a number,
    // so a traced nil would count as 0 here; the ray twins compare the traced text instead.
    std::vector<double> numbers;
    std::istringstream words(line);
    std::string word;
    while (words >> word)
        numbers.push_back(std::strtod(word.c_str(), nullptr));
    return numbers;
}
} // namespace

// Each native callback through qeltest.call against its script function, from the same Lua
// code and arguments: the same numbers within float rounding.
TEST_F(NativeMathTest, TwinsGiveTheSameNumbers)
{
    struct Case
    {
        // The name without its package; the code built below puts "math." before it.
        const char *function;
        NativeAPIIdentifier identifier;
        // Lua source, pasted unchanged into both calls, so both sides get the same literals.
        const char *arguments;
    };
    // The rows with '2', ' -4 ' and true compare how the two sides convert arguments, not only the
    // arithmetic. The row with 3000000000 passes a value beyond the signed 32-bit range.
    const Case cases[] = {
        {"clamp", kNativeAPI_math_clamp, "7.5, -2, 3"},
        {"clamp", kNativeAPI_math_clamp, "'2', 1, true"},
        {"interpolate", kNativeAPI_math_interpolate, "-3, 11, 0.3"},
        {"sin", kNativeAPI_math_sin, "33.3"},
        {"acos", kNativeAPI_math_acos, "-0.25"},
        {"min", kNativeAPI_math_min, "4, -4"},
        {"max", kNativeAPI_math_max, "4, ' -4 '"},
        {"roundToNearestPowerOfTwo", kNativeAPI_math_roundToNearestPowerOfTwo, "100"},
        {"roundToNearestPowerOfTwo", kNativeAPI_math_roundToNearestPowerOfTwo, "3000000000"},
        {"evaluateBSpline", kNativeAPI_math_evaluateBSpline, "0.5, -2, 7, 1.25, 0.4"},
        {"evaluateBezier", kNativeAPI_math_evaluateBezier, "0.5, -2, 7, 1.25, 0.7"},
        {"evaluateCatmullRom", kNativeAPI_math_evaluateCatmullRom, "0.5, -2, 7, 1.25, 0.2"},
        {"vectorAdd", kNativeAPI_math_vectorAdd, "1.5, 2, -3, 0.25, 8, 9"},
        {"vectorSubtract", kNativeAPI_math_vectorSubtract, "1.5, 2, -3, 0.25, 8, 9"},
        {"vectorDotProduct", kNativeAPI_math_vectorDotProduct, "1.1, 2.2, 3.3, -4.4, 5.5, 6.6"},
        {"vectorCrossProduct", kNativeAPI_math_vectorCrossProduct, "1.1, 2.2, 3.3, -4.4, 5.5, 6.6"},
        {"vectorScale", kNativeAPI_math_vectorScale, "1.1, 2.2, 3.3, -0.5"},
        {"vectorInterpolate", kNativeAPI_math_vectorInterpolate, "1, 2, 3, 4, 5, 6, -1.5"},
        {"vectorReflect", kNativeAPI_math_vectorReflect, "0.3, -0.7, 0.2, 0, 0.6, 0.8"},
    };
    for (const Case &c : cases)
    {
        const u32 slot = PluginEngineAPITable::FindSlot(c.identifier);
        // The native call is traced first, so traced[0] is the callback's line and traced[1] the
        // script function's. For the first row the script traces qeltest.call ( slot, 7.5, -2, 3 )
        // and then math.clamp ( 7.5, -2, 3 ).
        const std::vector<std::string> traced =
            Run(objectInstance, "trace ( qeltest.call ( " + std::to_string(slot) + ", " + c.arguments +
                                    " ) )\ntrace ( math." + c.function + " ( " + c.arguments + " ) )");
        ASSERT_EQ(traced.size(), 2u) << c.function;
        const std::vector<double> native = TracedNumbers(traced[0]), script = TracedNumbers(traced[1]);
        ASSERT_EQ(native.size(), script.size()) << c.function << ": " << traced[0] << " / " << traced[1];
        // Two empty lines have equal sizes and would skip the loop below, so a function that gave
        // nothing on both sides would pass without this.
        ASSERT_FALSE(native.empty()) << c.function;
        // The tolerance grows with the value: about 1e-6 near zero, and about 2147 for a result of
        // 2147483648, where it still tells one power of two from the next.
        for (size_t i = 0; i < native.size(); ++i)
            EXPECT_NEAR(native[i], script[i], 1e-6 * (1.0 + std::fabs(script[i])))
                << c.function << "(" << c.arguments << ") result " << i;
    }
}

namespace
{
// Equal as floats, NaN to NaN and infinity to infinity included.
bool MathSameFloat(f32 a, f32 b)
{
    // NaN never equals itself, so it needs its own test, while == already matches infinities of
    // the same sign. It also takes 0 and -0 as equal, so the sign of a zero goes unchecked.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}
} // namespace

// Angles are in degrees both ways: atan2 of (1, 0) is 90 and the cosine of 180 is -1.
TEST_F(NativeMathTest, ScalarFunctionsAtTheirEdges)
{
    const f32 inf = std::numeric_limits<f32>::infinity(), nan = std::numeric_limits<f32>::quiet_NaN();
    struct Case
    {
        NativeAPIIdentifier identifier;
        std::vector<f32> arguments;
        f32 expected;
    };
    // mod gives 0 for a divisor as small as 0.0000005, and otherwise takes the dividend's sign: -7
    // mod 3 is -1. trunc cuts toward zero at the given number of decimals, so 2.789 at 2 is 2.78;
    // a negative or NaN number of decimals counts as 0. Halves round down, as ceil(v - 0.5) does:
    // 2.5 gives ceil(2.0) = 2 and -2.5 gives ceil(-3.0) = -3. Logarithms of zero and of negative
    // numbers are both minus infinity, whereas the square root of a negative number is NaN.
    const Case cases[] = {
        {kNativeAPI_math_atan2, {1.0f, 0.0f}, 90.0f},
        {kNativeAPI_math_atan2, {0.0f, -1.0f}, 180.0f},
        {kNativeAPI_math_asin, {2.0f}, nan},
        {kNativeAPI_math_asin, {1.0f}, 90.0f},
        {kNativeAPI_math_atan, {1.0f}, 45.0f},
        {kNativeAPI_math_tan, {45.0f}, 1.0f},
        {kNativeAPI_math_cos, {180.0f}, -1.0f},
        {kNativeAPI_math_log, {0.0f}, -inf},
        {kNativeAPI_math_log, {-5.0f}, -inf},
        {kNativeAPI_math_log, {std::exp(1.0f)}, 1.0f},
        {kNativeAPI_math_log10, {100.0f}, 2.0f},
        {kNativeAPI_math_log10, {-1.0f}, -inf},
        {kNativeAPI_math_mod, {7.0f, 0.0f}, 0.0f},
        {kNativeAPI_math_mod, {7.0f, 0.0000005f}, 0.0f},
        {kNativeAPI_math_mod, {-7.0f, 3.0f}, -1.0f},
        {kNativeAPI_math_mod, {7.0f, -3.0f}, 1.0f},
        {kNativeAPI_math_trunc, {2.789f, 2.0f}, 2.78f},
        {kNativeAPI_math_trunc, {-2.789f, 1.0f}, -2.7f},
        {kNativeAPI_math_trunc, {2.789f, -1.0f}, 2.0f},
        {kNativeAPI_math_trunc, {-2.789f, 0.0f}, -2.0f},
        {kNativeAPI_math_trunc, {2.789f, nan}, 2.0f},
        {kNativeAPI_math_roundToNearestInteger, {2.5f}, 2.0f},
        {kNativeAPI_math_roundToNearestInteger, {2.51f}, 3.0f},
        {kNativeAPI_math_roundToNearestInteger, {-2.5f}, -3.0f},
        {kNativeAPI_math_roundToNearestInteger, {-2.49f}, -2.0f},
        {kNativeAPI_math_ceil, {-1.5f}, -1.0f},
        {kNativeAPI_math_floor, {-1.5f}, -2.0f},
        {kNativeAPI_math_pow, {2.0f, 10.0f}, 1024.0f},
        {kNativeAPI_math_abs, {-3.0f}, 3.0f},
        {kNativeAPI_math_sqrt, {-4.0f}, nan},
        {kNativeAPI_math_sqrt, {16.0f}, 4.0f},
        {kNativeAPI_math_vectorLength, {3.0f, 4.0f, 12.0f}, 13.0f},
    };
    for (const Case &c : cases)
    {
        const f32 result = One(c.identifier, c.arguments);
        // MathSameFloat has to accept the NaN and infinite rows, since the difference of two equal
        // infinities is NaN and fails any comparison. The message reads arguments[0], so each row
        // needs at least one argument.
        EXPECT_TRUE(MathSameFloat(result, c.expected) || std::fabs(result - c.expected) < 1e-5f)
            << std::hex << u32(c.identifier) << std::dec << " (" << c.arguments[0] << "): " << result
            << " not " << c.expected;
    }
}

// Each scalar callback gives what the C library's single-precision function of its name gives,
// bit for bit, over a table of arguments that takes in zeros, infinities and NaN.
TEST_F(NativeMathTest, ScalarFunctionsAgreeWithTheCLibrary)
{
    const f32 inf = std::numeric_limits<f32>::infinity(), nan = std::numeric_limits<f32>::quiet_NaN();
    // Includes values outside asin's domain, a divisor under mod's threshold (-1e-7) and
    // magnitudes that overflow in pow.
    const f32 values[] = {0.0f,  -0.0f,  1.0f,   -1.0f,  0.5f,  -0.75f, 2.0f, 33.3f, -89.9f,
                          90.0f, 180.0f, 270.0f, -1e-7f, 1e30f, -1e30f, inf,  -inf,  nan};
    // The comparison below has no tolerance, so a factor that rounds to another float would shift
    // expected values such as atanf(1) * toDegrees.
    const f32 toRadians = 0.017453292f, toDegrees = 57.29578f;
    struct Unary
    {
        NativeAPIIdentifier identifier;
        // Takes the value, then the factor to radians, then the factor to degrees. The factors are
        // passed in because only a lambda without captures converts to a plain function pointer.
        f32 (*expected)(f32, f32, f32);
    };
    // The logarithms raise negative input to 0, which gives minus infinity. NaN is not below 0, so
    // it passes through and stays NaN.
    const Unary unaries[] = {
        {kNativeAPI_math_atan, [](f32 v, f32, f32 d) { return atanf(v) * d; }},
        {kNativeAPI_math_asin, [](f32 v, f32, f32 d) { return asinf(v) * d; }},
        {kNativeAPI_math_tan, [](f32 v, f32 r, f32) { return tanf(v * r); }},
        {kNativeAPI_math_cos, [](f32 v, f32 r, f32) { return cosf(v * r); }},
        {kNativeAPI_math_ceil, [](f32 v, f32, f32) { return ceilf(v); }},
        {kNativeAPI_math_floor, [](f32 v, f32, f32) { return floorf(v); }},
        {kNativeAPI_math_abs, [](f32 v, f32, f32) { return fabsf(v); }},
        {kNativeAPI_math_sqrt, [](f32 v, f32, f32) { return sqrtf(v); }},
        {kNativeAPI_math_log, [](f32 v, f32, f32) { return logf(v < 0.0f ? 0.0f : v); }},
        {kNativeAPI_math_log10, [](f32 v, f32, f32) { return log10f(v < 0.0f ? 0.0f : v); }},
    };
    for (const Unary &u : unaries)
        for (const f32 v : values)
        {
            const f32 expected = u.expected(v, toRadians, toDegrees), result = One(u.identifier, {v});
            EXPECT_TRUE(MathSameFloat(result, expected)) << std::hex << u32(u.identifier) << std::dec << " ("
                                                         << v << "): " << result << " not " << expected;
        }
    // All ordered pairs, a value with itself included: 18 values make 324 pairs for each of the
    // three functions.
    for (const f32 a : values)
        for (const f32 b : values)
        {
            const f32 atan2Result = One(kNativeAPI_math_atan2, {a, b}),
                      powResult = One(kNativeAPI_math_pow, {a, b});
            const f32 modResult = One(kNativeAPI_math_mod, {a, b});
            EXPECT_TRUE(MathSameFloat(atan2Result, atan2f(a, b) * toDegrees)) << a << ", " << b;
            EXPECT_TRUE(MathSameFloat(powResult, powf(a, b))) << a << ", " << b;
            // The threshold is tested before fmodf, which would give NaN for a zero divisor. It
            // covers 0, -0 and -1e-7 whatever the dividend, even NaN. A NaN divisor fails the test
            // and goes on to fmodf.
            EXPECT_TRUE(MathSameFloat(modResult, fabsf(b) < 0.000001f ? 0.0f : fmodf(a, b)))
                << a << ", " << b;
        }
}

TEST_F(NativeMathTest, RandomGenerators)
{
    // A range of almost nothing gives nMin and draws nothing: the sequence goes on untouched.
    Reseed(77.0f);
    // The two declarators are evaluated from left to right, so first really is the earlier draw.
    const f32 first = NextUniform(), second = NextUniform();
    Reseed(77.0f);
    // The replay after the same seed: first must return, then the call with equal ends, then
    // second. Had that call used up a draw, the next value would be the third of the sequence and
    // not second.
    EXPECT_EQ(NextUniform(), first);
    EXPECT_EQ(One(kNativeAPI_math_random, {5.0f, 5.0f}), 5.0f);
    EXPECT_EQ(NextUniform(), second);
    // A reversed range still gives a value between its ends.
    for (int i = 0; i < 100; ++i)
    {
        const f32 v = One(kNativeAPI_math_random, {3.0f, 1.0f});
        EXPECT_TRUE(v >= 1.0f && v <= 3.0f) << v;
    }
    // Seeds: 0 counts as 1; NaN reads as 0; a seed beyond the 32-bit range saturates at
    // 2^31 - 1, a multiple of the modulus, which counts as 1 too.
    std::vector<f32> ofOne;
    Reseed(1.0f);
    for (int i = 0; i < 5; ++i)
        ofOne.push_back(NextUniform());
    // 1.9 belongs in the list because the seed loses its fraction and becomes 1.
    for (const f32 seed : {0.0f, std::numeric_limits<f32>::quiet_NaN(), 1e20f, 1.9f})
    {
        Reseed(seed);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(NextUniform(), ofOne[size_t(i)]) << "seed " << seed << " draw " << i;
    }
    Reseed(2.0f);
    // Guards the loop above, which a reseed that ignored its argument and always restarted the
    // same sequence would also pass.
    EXPECT_NE(NextUniform(), ofOne[0]);
    // The Park-Miller check: from seed 1 the 10,000th value is 1043618065 / (2^31 - 1).
    Reseed(1.0f);
    f32 last = 0.0f;
    // Each draw overwrites the last, leaving the 10,000th.
    for (int i = 0; i < 10000; ++i)
        last = NextUniform();
    // The expected value is about 0.486. Floats of that size are 2^-25 apart, which is 64 after
    // scaling by 2^31, so 256 allows four steps. Scaling by 2^31 instead of 2^31 - 1 adds less
    // than 1.
    EXPECT_NEAR(double(last) * 2147483648.0, 1043618065.0, 256.0);
    // Reseeding math.random leaves math.gaussianRandom's sequence where it was.
    Reseed(5.0f);
    const f32 g1 = One(kNativeAPI_math_gaussianRandom, {0.0f, 1.0f});
    Reseed(5.0f);
    const f32 g2 = One(kNativeAPI_math_gaussianRandom, {0.0f, 1.0f});
    const f32 g3 = One(kNativeAPI_math_gaussianRandom, {0.0f, 1.0f});
    EXPECT_FALSE(g1 == g2 && g2 == g3) << g1;
    // Both draws follow a reseed with 5, so if math.resetRandomSeed also reset this generator, g2
    // would repeat g1.
    EXPECT_NE(g1, g2);
}

TEST_F(NativeMathTest, VectorLengths)
{
    struct Case
    {
        NativeAPIIdentifier identifier;
        std::vector<f32> arguments;
        std::vector<f32> expected;
    };
    // A vector of length 1e-6 already counts as having none and normalizes to zero. (0, 3, 4) has
    // length 5, so setting 10 doubles it to (0, 6, 8), and setting -5 multiplies by -1 and turns
    // it round. A zero vector stays zero for any length.
    const Case cases[] = {
        {kNativeAPI_math_vectorNormalize, {0, 0, 0}, {0, 0, 0}},
        {kNativeAPI_math_vectorNormalize, {1e-6f, 0, 0}, {0, 0, 0}},
        {kNativeAPI_math_vectorNormalize, {0, 3, -4}, {0, 0.6f, -0.8f}},
        {kNativeAPI_math_vectorSetLength, {0, 3, 4, 10}, {0, 6, 8}},
        {kNativeAPI_math_vectorSetLength, {0, 3, 4, -5}, {0, -3, -4}},
        {kNativeAPI_math_vectorSetLength, {0, 0, 0, 10}, {0, 0, 0}},
    };
    for (const Case &c : cases)
    {
        // Four arguments go out for every row, so vectorNormalize gets an extra 0 that must not
        // affect its result.
        const std::vector<f32> results =
            Call(c.identifier,
                 {NativeNumber(c.arguments[0]), NativeNumber(c.arguments[1]), NativeNumber(c.arguments[2]),
                  NativeNumber(c.arguments.size() > 3 ? c.arguments[3] : 0)});
        ASSERT_EQ(results.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(results[i], c.expected[i], 1e-6f) << std::hex << u32(c.identifier) << " result " << i;
    }
}

TEST_F(NativeMathTest, RayTests)
{
    // All three take the ray first: origin, direction and length, seven numbers. The box then adds
    // two opposite corners, the sphere its centre and radius, and the plane a normal n and a
    // number d with n·p + d = 0, so (0, 2, 0, -2) is y = 1.
    const NativeAPIIdentifier box = kNativeAPI_math_computeRayAABoxIntersection,
                              sphere = kNativeAPI_math_computeRaySphereIntersection,
                              plane = kNativeAPI_math_computeRayPlaneIntersection;
    struct Case
    {
        // Names the row in failure messages, as many rows share one identifier.
        const char *what;
        NativeAPIIdentifier identifier;
        std::vector<f32> arguments;
        // Empty for a miss.
        std::vector<f32> expected;
    };
    // A start inside a shape hits at the origin itself, except in the box with length 0, and
    // touching a sphere is a miss. The length counts in multiples of the direction vector, which
    // is not normalized: toward y = 5 with direction (0, 2, 0) the hit is at 2.5, within length 3
    // but beyond length 2. A negative length searches backwards, so the plane y = -2 is found at
    // (0, -2, 0) by a ray that points up. The plane's normal need not be a unit vector.
    const Case cases[] = {
        {"inside a sphere", sphere, {0, 0, 0, 1, 0, 0, 10, 0.5f, 0, 0, 2}, {0, 0, 0}},
        {"sphere from outside", sphere, {-5, 0, 0, 1, 0, 0, 10, 0, 0, 0, 1}, {-1, 0, 0}},
        {"sphere beyond the end", sphere, {-5, 0, 0, 1, 0, 0, 3, 0, 0, 0, 1}, {}},
        {"tangent to a sphere", sphere, {-5, 1, 0, 1, 0, 0, 10, 0, 0, 0, 1}, {}},
        {"away from a sphere", sphere, {1.5f, 0, 0, 1, 0, 0, 10, 0, 0, 0, 1}, {}},
        {"inside a box", box, {0, 0, 0, 1, 0, 0, 10, -1, -1, -1, 1, 1, 1}, {0, 0, 0}},
        {"inside a box, length 0", box, {0, 0, 0, 1, 0, 0, 0, -1, -1, -1, 1, 1, 1}, {}},
        {"box from outside", box, {-5, 0, 0, 1, 0, 0, 10, 1, -1, -1, 2, 1, 1}, {1, 0, 0}},
        {"box, corners swapped", box, {-5, 0, 0, 1, 0, 0, 10, 2, 1, 1, 1, -1, -1}, {1, 0, 0}},
        {"box missed", box, {-5, 3, 0, 1, 0, 0, 10, 1, -1, -1, 2, 1, 1}, {}},
        {"plane y = 1", plane, {0, 0, 0, 0, 1, 0, 5, 0, 2, 0, -2}, {0, 1, 0}},
        {"plane y = 1, short", plane, {0, 0, 0, 0, 1, 0, 0.5f, 0, 2, 0, -2}, {}},
        {"plane from above", plane, {0, 3, 0, 0, -1, 0, 5, 0, 1, 0, -1}, {0, 1, 0}},
        {"plane behind", plane, {0, 2, 0, 0, 1, 0, 5, 0, 1, 0, -1}, {}},
        {"plane parallel", plane, {0, 0, 0, 1, 0, 0, 5, 0, 1, 0, -1}, {}},
        {"plane with no normal", plane, {0, 0, 0, 0, 1, 0, 5, 0, 0, 0, -1}, {}},
        {"direction of length 2, length 3", plane, {0, 0, 0, 0, 2, 0, 3, 0, 1, 0, -5}, {0, 5, 0}},
        {"direction of length 2, length 2", plane, {0, 0, 0, 0, 2, 0, 2, 0, 1, 0, -5}, {}},
        {"negative length reverses", plane, {0, 0, 0, 0, 1, 0, -5, 0, 1, 0, 2}, {0, -2, 0}},
    };
    for (const Case &c : cases)
    {
        const std::vector<QelX::AIVariable> results = CallRaw(c.identifier, c.arguments);
        // A miss also returns three results, so scripts receive the same number of values either
        // way.
        ASSERT_EQ(results.size(), 3u) << c.what;
        for (size_t i = 0; i < 3; ++i)
        {
            if (c.expected.empty())
            {
                // All three must be nil, and the continue keeps the number checks away from them
                // and from the empty expected vector.
                EXPECT_EQ(results[i].type, QelX::AIVariable::kTypeNil) << c.what << " result " << i;
                continue;
            }
            // The type is settled before numberValue is read, as a miss where a hit is expected
            // would otherwise be compared as a number.
            ASSERT_EQ(results[i].type, QelX::AIVariable::kTypeNumber) << c.what << " result " << i;
            EXPECT_NEAR(results[i].numberValue, c.expected[i], 1e-5f) << c.what << " result " << i;
        }
    }
}

// The callbacks of the scalar, vector and ray functions beside their script functions.
TEST_F(NativeMathTest, TwinsOfTheScalarVectorAndRayFunctions)
{
    // Function names carry their package here, unlike in the earlier twin table. The last two rows
    // send one ray at the plane y = 2, which it meets at 2 times its direction, (0.6, 2, 0.4):
    // length 9 reaches it and length 1 does not, so the traced forms of a hit and of a miss are
    // both compared.
    const NativeTwinCase cases[] = {
        {"math.atan2", kNativeAPI_math_atan2, "-0.3, 0.7"},
        {"math.atan", kNativeAPI_math_atan, "2.5"},
        {"math.asin", kNativeAPI_math_asin, "0.3"},
        {"math.tan", kNativeAPI_math_tan, "30"},
        {"math.cos", kNativeAPI_math_cos, "'60'"},
        {"math.log", kNativeAPI_math_log, "7"},
        {"math.log10", kNativeAPI_math_log10, "1234"},
        {"math.mod", kNativeAPI_math_mod, "-7.5, 2"},
        {"math.ceil", kNativeAPI_math_ceil, "-2.5"},
        {"math.floor", kNativeAPI_math_floor, "2.5"},
        {"math.trunc", kNativeAPI_math_trunc, "-3.14159, 3"},
        {"math.roundToNearestInteger", kNativeAPI_math_roundToNearestInteger, "-7.5"},
        {"math.pow", kNativeAPI_math_pow, "1.5, 3"},
        {"math.abs", kNativeAPI_math_abs, "-0.125"},
        {"math.sqrt", kNativeAPI_math_sqrt, "2"},
        {"math.vectorLength", kNativeAPI_math_vectorLength, "1, 2, 2"},
        {"math.vectorNormalize", kNativeAPI_math_vectorNormalize, "1, -2, 2"},
        {"math.vectorSetLength", kNativeAPI_math_vectorSetLength, "1, -2, 2, 6"},
        {"math.computeRayAABoxIntersection", kNativeAPI_math_computeRayAABoxIntersection,
         "-5, 0.2, 0.1, 1, 0.1, 0, 20, -1, -1, -1, 1, 1, 1"},
        {"math.computeRaySphereIntersection", kNativeAPI_math_computeRaySphereIntersection,
         "-5, 0.2, 0.1, 1, 0.1, 0, 20, 0, 0, 0, 1.5"},
        {"math.computeRayPlaneIntersection", kNativeAPI_math_computeRayPlaneIntersection,
         "0, 0, 0, 0.3, 1, 0.2, 9, 0, 3, 0, -6"},
        {"math.computeRayPlaneIntersection", kNativeAPI_math_computeRayPlaneIntersection,
         "0, 0, 0, 0.3, 1, 0.2, 1, 0, 3, 0, -6"},
    };
    for (const NativeTwinCase &c : cases)
    {
        const std::vector<std::string> traced = Run(objectInstance, NativeTwinCode(c));
        ASSERT_EQ(traced.size(), 2u) << c.function;
        // The lines are compared as text, with no tolerance: the printed digits must agree, and so
        // must any nil.
        EXPECT_EQ(traced[0], traced[1]) << c.function << " (" << c.arguments << ")";
    }
}
