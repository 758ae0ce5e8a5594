// The native callbacks of the math package: their edge cases as a plug-in calls them through
// its table, and each beside its script twin from Lua on the same arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

class NativeMathTest : public QelTestPluginFixture
{
  protected:
    // The callback of the identifier's slot in the plug-in's table, called with the values;
    // its results as numbers.
    std::vector<f32> Call(NativeAPIIdentifier identifier, const std::vector<QelX::AIVariable> &arguments)
    {
        const NativeAPICallback callback = PluginTable().GetSlot(PluginEngineAPITable::FindSlot(identifier));
        EXPECT_NE(callback, nullptr);
        if (!callback)
            return {};
        QelX::AIVariable results[32];
        const int count = callback(int(arguments.size()), arguments.data(), results);
        std::vector<f32> numbers;
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ(results[i].type, QelX::AIVariable::kTypeNumber);
            numbers.push_back(results[i].numberValue);
        }
        return numbers;
    }
};

TEST_F(NativeMathTest, EdgeCases)
{
    struct Case
    {
        NativeAPIIdentifier identifier;
        std::vector<f32> arguments;
        std::vector<f32> expected;
    };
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
        ASSERT_EQ(results.size(), c.expected.size()) << std::hex << u32(c.identifier);
        for (size_t i = 0; i < results.size(); ++i)
            EXPECT_NEAR(results[i], c.expected[i], 1e-5f) << std::hex << u32(c.identifier) << " result " << i;
    }
    // Arguments read as numbers: a numeric text as its number, a boolean and a handle as 0.
    EXPECT_EQ(Call(kNativeAPI_math_max, {NativeText("2"), NativeNumber(1.0f)}), std::vector<f32>{2.0f});
    EXPECT_EQ(Call(kNativeAPI_math_max, {NativeBoolean(true), NativeNumber(-1.0f)}), std::vector<f32>{0.0f});
    EXPECT_EQ(Call(kNativeAPI_math_max, {NativeHandle(1), NativeNumber(-1.0f)}), std::vector<f32>{0.0f});
    // Arguments missing from the call read as 0.
    EXPECT_EQ(Call(kNativeAPI_math_acos, {}), std::vector<f32>{90.0f});
}

namespace
{
// The numbers of a traced line.
std::vector<double> TracedNumbers(const std::string &line)
{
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
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    };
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
        const std::vector<std::string> traced =
            Run(objectInstance, "trace ( qeltest.call ( " + std::to_string(slot) + ", " + c.arguments +
                                    " ) )\ntrace ( math." + c.function + " ( " + c.arguments + " ) )");
        ASSERT_EQ(traced.size(), 2u) << c.function;
        const std::vector<double> native = TracedNumbers(traced[0]), script = TracedNumbers(traced[1]);
        ASSERT_EQ(native.size(), script.size()) << c.function << ": " << traced[0] << " / " << traced[1];
        ASSERT_FALSE(native.empty()) << c.function;
        for (size_t i = 0; i < native.size(); ++i)
            EXPECT_NEAR(native[i], script[i], 1e-6 * (1.0 + std::fabs(script[i])))
                << c.function << "(" << c.arguments << ") result " << i;
    }
}
