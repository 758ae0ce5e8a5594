// The script package "math": scalar functions in single precision with angles in degrees, the
// engine's two random sources, cubic curve segments, ray tests and vector operations on loose
// numbers. Nothing here logs or fails: every function pushes its fixed number of results.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Math.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include <cfloat>
#include <cmath>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/BoundingSphere.h"
#include "EngineCore/LowLevel/Core/Plane.h"
#include "EngineCore/LowLevel/Core/Random.h"
#include "EngineCore/LowLevel/Core/Segment.h"

using namespace AIScriptAPI;
using namespace AIScriptMath;

namespace
{
// The floats nearest pi/180, 180/pi, 1/6, 1e-6 and 1e-10: scripts see results made with
// exactly these factors.
const f32 kDegreesToRadians = 0.017453292f;
const f32 kRadiansToDegrees = 57.29578f;
const f32 kOneSixth = 0.16666667f;
// Scripts see this value as math.kEpsilon, and Mod, RandomInRange and the plane test compare
// against it, so a change here reaches all of them.
const f32 kEpsilon = 0.000001f;
// Compared with squared lengths: 1e-10 is the square of 1e-5, so a vector of length 1e-5 or less
// counts as having no direction.
const f32 kTinySquare = 1e-10f;

// Script arguments are counted from 1, while the native callbacks of this package count the same
// arguments from 0.
f32 Number(lua_State *L, int index)
{
    return GetNumberArgument(L, index);
}

// Three nils keep the number of results the same as for a point, so a script can always assign x,
// y, z and test x for nil.
int PushMiss(lua_State *L)
{
    lua_pushnil(L);
    lua_pushnil(L);
    lua_pushnil(L);
    return 3;
}

// y first: the order in which scripts have always seen the sums rounded.
f32 SquaredLength(const Vector3 &v)
{
    return v.y * v.y + v.x * v.x + v.z * v.z;
}

// 1 / |v|, or 0 for a vector too short to have a direction.
f32 InverseLength(const Vector3 &v)
{
    const f32 q = SquaredLength(v);
    // For (0, 3, 4) q is 25 and the result 0.2. A NaN sum fails the comparison and gives 0 as
    // well. Callers multiply by the result without a branch, so 0 is what turns a tiny vector into
    // the zero vector.
    return q > kTinySquare ? 1.0f / std::sqrt(q) : 0.0f;
}

// The functions of one number: each pushes f (nValue).
template <f32 (*f)(f32)> int Unary(lua_State *L)
{
    // f is a template argument and not a runtime value, so each instance is a plain function of a
    // lua_State that can stand in kFunctions.
    return PushNumber(L, f(Number(L, 1)));
}

// The suffix matters: a function named Clamp in this namespace would hide AIScriptMath::Clamp,
// which is visible only through the using directive. The same holds for the other wrappers named
// this way.
int ClampScript(lua_State *L)
{
    return PushNumber(L, Clamp(Number(L, 1), Number(L, 2), Number(L, 3)));
}

int InterpolateScript(lua_State *L)
{
    return PushNumber(L, Interpolate(Number(L, 1), Number(L, 2), Number(L, 3)));
}

// math.atan2 (nValue1, nValue2): the angle of the point (nValue2, nValue1).
int Atan2(lua_State *L)
{
    return PushNumber(L, Atan2Degrees(Number(L, 1), Number(L, 2)));
}

int MinScript(lua_State *L)
{
    return PushNumber(L, Min(Number(L, 1), Number(L, 2)));
}

int MaxScript(lua_State *L)
{
    return PushNumber(L, Max(Number(L, 1), Number(L, 2)));
}

// math.resetRandomSeed (nValue): the seed is truncated to 32 bits; Random brings it into
// the generator's range.
int ResetRandomSeed(lua_State *L)
{
    Random::SetSeed(GetSignedArgument(L, 1));
    return 0;
}

// math.random (nMin, nMax): a range below the epsilon gives nMin without a draw.
int RandomInRangeScript(lua_State *L)
{
    return PushNumber(L, RandomInRange(Number(L, 1), Number(L, 2)));
}

// Unlike math.random, this has no shortcut for a tiny range: each call goes on to
// Random::NextGaussian.
int GaussianRandomScript(lua_State *L)
{
    return PushNumber(L, GaussianRandom(Number(L, 1), Number(L, 2)));
}

int PowScript(lua_State *L)
{
    return PushNumber(L, Pow(Number(L, 1), Number(L, 2)));
}

// math.trunc (nValue, nDecimals): toward zero at the decimal place.
int TruncScript(lua_State *L)
{
    return PushNumber(L, Trunc(Number(L, 1), GetUnsignedArgument(L, 2)));
}

// math.mod (nValue1, nValue2): 0 for a divisor of almost nothing.
int ModScript(lua_State *L)
{
    return PushNumber(L, Mod(Number(L, 1), Number(L, 2)));
}

// The three curves over the control values at positions 1 to 4 and the factor at 5.
template <f32 (*evaluate)(f32, f32, f32, f32, f32)> int Curve(lua_State *L)
{
    return PushNumber(L, evaluate(Number(L, 1), Number(L, 2), Number(L, 3), Number(L, 4), Number(L, 5)));
}

// The ray tests: the ray of the arguments 1 to 7, the shape from the argument 8 on; the
// point met, or three nils.
int PushRayResult(lua_State *L, bool hit, const Vector3 &point)
{
    // The point is read only on a hit. The ray tests leave it unwritten on a miss, so its value
    // must not be used then.
    return hit ? PushVector(L, point) : PushMiss(L);
}

int ComputeRayPlaneIntersection(lua_State *L)
{
    Vector3 hit;
    // The plane's four coefficients are at 8 to 11. `hit` goes by reference both to the test and
    // to PushRayResult, so the test has filled it before PushRayResult reads it, whatever order
    // the arguments are evaluated in. Passed by value, it could be copied before the test ran.
    return PushRayResult(L,
                         RayPlaneIntersection(GetVectorArgument(L, 1), GetVectorArgument(L, 4), Number(L, 7),
                                              Number(L, 8), Number(L, 9), Number(L, 10), Number(L, 11), hit),
                         hit);
}

int ComputeRaySphereIntersection(lua_State *L)
{
    Vector3 hit;
    // The centre is at 8 to 10 and the radius at 11.
    return PushRayResult(L,
                         RaySphereIntersection(GetVectorArgument(L, 1), GetVectorArgument(L, 4), Number(L, 7),
                                               GetVectorArgument(L, 8), Number(L, 11), hit),
                         hit);
}

int ComputeRayAABoxIntersection(lua_State *L)
{
    Vector3 hit;
    // One corner is at 8 to 10 and the other at 11 to 13.
    return PushRayResult(L,
                         RayBoxIntersection(GetVectorArgument(L, 1), GetVectorArgument(L, 4), Number(L, 7),
                                            GetVectorArgument(L, 8), GetVectorArgument(L, 11), hit),
                         hit);
}

// The operations of two vectors, at positions 1 to 3 and 4 to 6.
template <Vector3 (*f)(const Vector3 &, const Vector3 &)> int VectorPair(lua_State *L)
{
    return PushVector(L, f(GetVectorArgument(L, 1), GetVectorArgument(L, 4)));
}

// Not a VectorPair instance, because that template takes only functions that return a vector.
int VectorDotProduct(lua_State *L)
{
    return PushNumber(L, Dot(GetVectorArgument(L, 1), GetVectorArgument(L, 4)));
}

int VectorNormalizeScript(lua_State *L)
{
    return PushVector(L, VectorNormalize(GetVectorArgument(L, 1)));
}

int VectorLengthScript(lua_State *L)
{
    return PushNumber(L, VectorLength(GetVectorArgument(L, 1)));
}

// The scale follows the three components, hence position 4.
int VectorScale(lua_State *L)
{
    return PushVector(L, Scale(GetVectorArgument(L, 1), Number(L, 4)));
}

// The factor is not clamped here, unlike in math.interpolate: from x = 0 to x = 10 with the factor
// 1.5 this gives 15, while math.interpolate gives 10.
int VectorInterpolate(lua_State *L)
{
    return PushVector(L, InterpolateVector(GetVectorArgument(L, 1), GetVectorArgument(L, 4), Number(L, 7)));
}

int VectorSetLengthScript(lua_State *L)
{
    return PushVector(L, VectorSetLength(GetVectorArgument(L, 1), Number(L, 4)));
}

// Argument texts shared by several rows of kFunctions. They must name the arguments in the order
// of the positions the functions read.
const char kVectorPair[] = "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z";
const char kCurve[] = "nValue1, nValue2, nValue3, nValue4, nFactor";

// Each row ties a script name to its function and to the texts for its results and arguments. The
// functions read by position, so a reordered argument needs a change in both places: nFactor of
// vectorInterpolate is the seventh name and is read at position 7.
const AIFunctionRecord kFunctions[] = {
    {"clamp", ClampScript, "nResult", "nNumber, nMin, nMax", "", 0},
    {"interpolate", InterpolateScript, "nResult", "nSrc, nDst, nFactor", "", 0},
    {"sin", Unary<SinDegrees>, "nResult", "nAngle", "", 0},
    {"cos", Unary<CosDegrees>, "nResult", "nAngle", "", 0},
    {"tan", Unary<TanDegrees>, "nResult", "nAngle", "", 0},
    {"asin", Unary<AsinDegrees>, "nResult", "nValue", "", 0},
    {"acos", Unary<AcosDegrees>, "nResult", "nValue", "", 0},
    {"atan", Unary<AtanDegrees>, "nResult", "nValue", "", 0},
    {"atan2", Atan2, "nResult", "nValue1, nValue2", "", 0},
    {"min", MinScript, "nResult", "nValue1, nValue2", "", 0},
    {"max", MaxScript, "nResult", "nValue1, nValue2", "", 0},
    {"sqrt", Unary<SquareRoot>, "nResult", "nValue", "", 0},
    {"resetRandomSeed", ResetRandomSeed, "", "nValue", "", 0},
    {"random", RandomInRangeScript, "nValue", "nMin, nMax", "", 0},
    {"gaussianRandom", GaussianRandomScript, "nValue", "nCenter, nRadius", "", 0},
    {"pow", PowScript, "nResult", "nValue, nPower", "", 0},
    {"floor", Unary<Floor>, "nResult", "nValue", "", 0},
    {"trunc", TruncScript, "nResult", "nValue, nDecimals", "", 0},
    {"roundToNearestInteger", Unary<RoundToNearestInteger>, "nResult", "nValue", "", 0},
    {"roundToNearestPowerOfTwo", Unary<RoundToNearestPowerOfTwo>, "nResult", "nValue", "", 0},
    {"ceil", Unary<Ceil>, "nResult", "nValue", "", 0},
    {"abs", Unary<Abs>, "nResult", "nValue", "", 0},
    {"mod", ModScript, "nResult", "nValue1, nValue2", "", 0},
    {"log", Unary<Log>, "nResult", "nValue", "", 0},
    {"log10", Unary<Log10>, "nResult", "nValue", "", 0},
    {"evaluateBSpline", Curve<EvaluateBSpline>, "nResult", kCurve, "", 0},
    {"evaluateBezier", Curve<EvaluateBezier>, "nResult", kCurve, "", 0},
    {"evaluateCatmullRom", Curve<EvaluateCatmullRom>, "nResult", kCurve, "", 0},
    {"computeRayPlaneIntersection", ComputeRayPlaneIntersection, "x, y, z",
     "nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nPlaneA, nPlaneB, nPlaneC, "
     "nPlaneD",
     "", 0},
    {"computeRaySphereIntersection", ComputeRaySphereIntersection, "x, y, z",
     "nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSphereX, nSphereY, nSphereZ, "
     "nSphereR",
     "", 0},
    {"computeRayAABoxIntersection", ComputeRayAABoxIntersection, "x, y, z",
     "nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nBoxMinX, nBoxMinY, nBoxMinZ, "
     "nBoxMaxX, nBoxMaxY, nBoxMaxZ",
     "", 0},
    {"vectorAdd", VectorPair<Add>, "x, y, z", kVectorPair, "", 0},
    {"vectorSubtract", VectorPair<Subtract>, "x, y, z", kVectorPair, "", 0},
    {"vectorDotProduct", VectorDotProduct, "nResult", kVectorPair, "", 0},
    {"vectorCrossProduct", VectorPair<Cross>, "x, y, z", kVectorPair, "", 0},
    {"vectorNormalize", VectorNormalizeScript, "x, y, z", "nV1x, nV1y, nV1z", "", 0},
    {"vectorLength", VectorLengthScript, "nResult", "nV1x, nV1y, nV1z", "", 0},
    {"vectorScale", VectorScale, "x, y, z", "nV1x, nV1y, nV1z, nScale", "", 0},
    {"vectorInterpolate", VectorInterpolate, "x, y, z", "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z, nFactor", "", 0},
    {"vectorReflect", VectorPair<Reflect>, "x, y, z", kVectorPair, "", 0},
    {"vectorSetLength", VectorSetLengthScript, "x, y, z", "nV1x, nV1y, nV1z, nLength", "", 0},
};

// kInfinity is the largest finite float, so a true infinity, such as an overflowed result, still
// compares greater than it.
const AIConstantRecord kConstants[] = {
    {"kInfinity", AIConstantRecord::kTypeNumber, FLT_MAX, 0},
    {"kEpsilon", AIConstantRecord::kTypeNumber, kEpsilon, 0},
    {"kPi", AIConstantRecord::kTypeNumber, 3.1415927f, 0},
};

// Presents the two tables above as a package. It has no state of its own, so adding a function or
// constant means adding a row: the counts come from the array sizes.
class AIScriptAPI_Math final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "math"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    // The index is used as it comes, so it must be below GetFunctionCount; the same holds for
    // GetConstant and GetConstantCount.
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32 index) const override { return &kConstants[index]; }
};

AIScriptAPI_Math package;
} // namespace

AIScriptPackage *AIScriptAPI::GetMathPackage()
{
    // The address of a static object: valid as long as the program runs, and not for the caller to
    // delete.
    return &package;
}

f32 AIScriptMath::SinDegrees(f32 angle)
{
    // The angle is converted in single precision, and pi has no exact float, so 180 degrees gives
    // a tiny number and not exactly 0.
    return std::sin(angle * kDegreesToRadians);
}

f32 AIScriptMath::AcosDegrees(f32 value)
{
    // The result lies between 0 and 180. A value outside [-1, 1] is not clamped and gives NaN.
    return std::acos(value) * kRadiansToDegrees;
}

f32 AIScriptMath::UnitFactor(f32 factor)
{
    // The test is negated so that NaN, which fails every comparison, ends here as 0. Written as
    // factor <= 0, it would let NaN through into the curves and Interpolate.
    if (!(factor > 0.0f))
        return 0.0f;
    return factor >= 1.0f ? 1.0f : factor;
}

f32 AIScriptMath::Clamp(f32 number, f32 low, f32 high)
{
    // The low bound is tested first, which decides the result for crossed bounds: with low 10 and
    // high 0, the number 5 gives 10 and the number 20 gives 0.
    if (!(number > low))
        return low;
    return number < high ? number : high;
}

f32 AIScriptMath::Interpolate(f32 source, f32 target, f32 factor)
{
    // From 10 to 20 with the factor 0.25 this gives 12.5. At the factor 1 it is source + (target -
    // source), which rounding can keep from being exactly the target.
    return source + (target - source) * UnitFactor(factor);
}

f32 AIScriptMath::Min(f32 a, f32 b)
{
    // A failed comparison gives b, so the order counts with NaN: Min(NaN, 3) is 3, but Min(3, NaN)
    // is NaN. Max behaves the same way.
    return a < b ? a : b;
}

f32 AIScriptMath::Max(f32 a, f32 b)
{
    return a > b ? a : b;
}

// The powers are taken in 64 bits, so a part above 2^31 may round up to 2^32; parts from 2^32
// up saturate to 4294967295 and give 2^32 as well.
f32 AIScriptMath::RoundToNearestPowerOfTwo(f32 value)
{
    // The fraction is dropped before the nearest power is sought, so 5.9 is treated as 5 and gives
    // 4.
    const u64 n = ToUnsigned(value);
    // Zero has to leave here: it would pass the test for a power of two below and come back as 0.
    if (n == 0)
        return 2.0f;
    // n & (n - 1) clears the lowest set bit, which leaves nothing only for a power of two: 8 & 7
    // is 0, while 6 & 5 is 4.
    if ((n & (n - 1)) == 0)
        return f32(n);
    // 2^31 is the highest power a 32-bit value can reach. n is at least 3 here, so the search down
    // stops at 2 or above. For 7 it finds 4 and 8, at distances 3 and 1, and gives 8; for 6 both
    // distances are 2, and the tie gives 4.
    u64 lower = u64(1) << 31;
    while (lower > n)
        lower >>= 1;
    const u64 upper = lower << 1;
    // A tie goes to the lower power.
    return f32(upper - n < n - lower ? upper : lower);
}

namespace
{
// The cubic coefficient the three curves share.
f32 Cubic(f32 p0, f32 p1, f32 p2, f32 p3)
{
    // The third difference of the four values, which is 0 when they are evenly spaced: 0, 1, 2, 3
    // gives 3 + 3 - 0 - 6. Each curve applies its own scale to it.
    return p3 + 3.0f * p1 - p0 - 3.0f * p2;
}
} // namespace

// A uniform cubic B-spline in nested form. It need not pass through its control values: it runs
// from (p0 + 4 p1 + p2) / 6 at the factor 0 to (p1 + 4 p2 + p3) / 6 at 1. The values 0, 6, 0, 0 at
// the factor 0 give 4.
f32 AIScriptMath::EvaluateBSpline(f32 p0, f32 p1, f32 p2, f32 p3, f32 factor)
{
    const f32 t = UnitFactor(factor), k = kOneSixth;
    return k * (p0 + 4.0f * p1 + p2) +
           t * (k * (3.0f * p2 - 3.0f * p0) +
                t * (k * (3.0f * p0 - 6.0f * p1 + 3.0f * p2) + t * k * Cubic(p0, p1, p2, p3)));
}

// The Bezier polynomial written out in powers of t. It starts at p0 and ends at p3, with p1 and p2
// only pulling the curve. The values 0, 0, 1, 1 at the factor 0.5 give 0.75 - 0.25 = 0.5.
f32 AIScriptMath::EvaluateBezier(f32 p0, f32 p1, f32 p2, f32 p3, f32 factor)
{
    const f32 t = UnitFactor(factor), t2 = t * t;
    return p0 + t * (3.0f * p1 - 3.0f * p0) + t2 * (3.0f * p0 - 6.0f * p1 + 3.0f * p2) +
           t2 * t * Cubic(p0, p1, p2, p3);
}

// Runs from p1 at the factor 0 to p2 at 1; p0 and p3 only shape the slopes, which is (p2 - p0) / 2
// at the start. The values 0, 1, 2, 3 at 0.5 give 1.5. A path through more points moves the four
// values on by one for each segment, so that neighbours meet with equal slopes.
f32 AIScriptMath::EvaluateCatmullRom(f32 p0, f32 p1, f32 p2, f32 p3, f32 factor)
{
    const f32 t = UnitFactor(factor);
    return 0.5f * (2.0f * p1 + t * ((p2 - p0) + t * ((2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) +
                                                     t * Cubic(p0, p1, p2, p3))));
}

f32 AIScriptMath::CosDegrees(f32 angle)
{
    return std::cos(angle * kDegreesToRadians);
}

f32 AIScriptMath::TanDegrees(f32 angle)
{
    // 90 degrees has no exact float in radians, so it gives a very large finite number and not
    // infinity.
    return std::tan(angle * kDegreesToRadians);
}

f32 AIScriptMath::AsinDegrees(f32 value)
{
    // The result lies between -90 and 90; a value outside [-1, 1] gives NaN.
    return std::asin(value) * kRadiansToDegrees;
}

f32 AIScriptMath::AtanDegrees(f32 value)
{
    return std::atan(value) * kRadiansToDegrees;
}

f32 AIScriptMath::Atan2Degrees(f32 y, f32 x)
{
    // The signs of both coordinates choose the quadrant, so the result covers -180 to 180: y = 1
    // with x = -1 gives 135, where Atan of their quotient would give -45.
    return std::atan2(y, x) * kRadiansToDegrees;
}

f32 AIScriptMath::Log(f32 value)
{
    // Without the replacement a negative value would give NaN; so -5 gives minus infinity, as 0
    // does. A NaN argument fails the comparison and stays NaN.
    return std::log(value < 0.0f ? 0.0f : value);
}

f32 AIScriptMath::Log10(f32 value)
{
    return std::log10(value < 0.0f ? 0.0f : value);
}

f32 AIScriptMath::Mod(f32 value, f32 divisor)
{
    // The divisor is tested by magnitude, since fmod by 0 is NaN. The result takes the sign of the
    // value, not of the divisor: Mod(-7, 3) is -1 and Mod(7, -3) is 1.
    return std::fabs(divisor) < kEpsilon ? 0.0f : std::fmod(value, divisor);
}

f32 AIScriptMath::Ceil(f32 value)
{
    return std::ceil(value);
}

f32 AIScriptMath::Floor(f32 value)
{
    return std::floor(value);
}

f32 AIScriptMath::Trunc(f32 value, u32 decimals)
{
    // Floor for positive and ceil for negative values both move toward zero: 2.7 gives 2 and -2.7
    // gives -2.
    if (decimals == 0)
        return value >= 0.0f ? std::floor(value) : std::ceil(value);
    // The wanted decimals are moved in front of the point, cut and moved back: 2.567 with 2
    // decimals becomes 256.7, then 256, then 2.56.
    const f32 p = std::pow(10.0f, f32(decimals));
    return (value >= 0.0f ? std::floor(value * p) : std::ceil(value * p)) / p;
}

f32 AIScriptMath::RoundToNearestInteger(f32 value)
{
    const f32 f = std::floor(value);
    // f is the integer at or below the value, so the difference is not negative even for negative
    // values: -2.3 has f = -3 and a difference of 0.7, and gives -2. The strict comparison is what
    // sends an exact half down.
    return value - f > 0.5f ? f + 1.0f : f;
}

f32 AIScriptMath::Pow(f32 value, f32 power)
{
    // A negative value with a fractional power gives NaN.
    return std::pow(value, power);
}

f32 AIScriptMath::Abs(f32 value)
{
    return std::fabs(value);
}

f32 AIScriptMath::SquareRoot(f32 value)
{
    // A negative value gives NaN; it is not raised to 0 as in Log.
    return std::sqrt(value);
}

f32 AIScriptMath::RandomInRange(f32 low, f32 high)
{
    const f32 range = high - low;
    // Only the size of the range is tested, so bounds in reverse order work too: from 5 to 3 the
    // range is -2, and a draw of 0.25 gives 4.5.
    if (std::fabs(range) < kEpsilon)
        return low;
    return low + range * Random::NextFloat();
}

f32 AIScriptMath::GaussianRandom(f32 center, f32 radius)
{
    return Random::NextGaussian(center, radius);
}

f32 AIScriptMath::VectorLength(const Vector3 &v)
{
    // No threshold applies here, so a vector of length 1e-6 can report its length although
    // VectorNormalize turns it into the zero vector.
    return std::sqrt(SquaredLength(v));
}

Vector3 AIScriptMath::VectorNormalize(const Vector3 &v)
{
    const f32 k = InverseLength(v);
    return {v.x * k, v.y * k, v.z * k};
}

Vector3 AIScriptMath::VectorSetLength(const Vector3 &v, f32 length)
{
    const f32 k = InverseLength(v);
    // Each component is brought to unit length before it is multiplied by the length; folding
    // length * k into one factor could change the last bits. (0, 3, 4) at length 10 gives (0, 6,
    // 8), and a negative length turns the vector round.
    return {length * (v.x * k), length * (v.y * k), length * (v.z * k)};
}

namespace
{
// The ray from `start` along `direction` times the length.
Segment MakeRay(const Vector3 &start, const Vector3 &direction, f32 length)
{
    // The direction is not normalised, so its own length counts: (0, 0, 2) with the length 5 ends
    // 10 units away.
    return {start,
            {start.x + direction.x * length, start.y + direction.y * length, start.z + direction.z * length}};
}

// The point at the squared distance q from the ray's start toward its end.
Vector3 PointAt(const Segment &ray, f32 q)
{
    // The segment tests report a squared distance, hence the root. On a ray from x = 0 to x = 10,
    // q = 9 gives the scale 3 * 0.1 = 0.3 and the point x = 3. A ray too short to have a direction
    // gives its start.
    const Vector3 d = ray.end - ray.start;
    const f32 scale = std::sqrt(q) * InverseLength(d);
    return {ray.start.x + d.x * scale, ray.start.y + d.y * scale, ray.start.z + d.z * scale};
}
} // namespace

bool AIScriptMath::RayPlaneIntersection(const Vector3 &start, const Vector3 &direction, f32 length, f32 a,
                                        f32 b, f32 c, f32 d, Vector3 &hit)
{
    const Segment ray = MakeRay(start, direction, length);
    Plane plane = {a, b, c, d};
    const Vector3 normal = {a, b, c};
    // A normal already of unit length, within the epsilon on its square, is used with its exact
    // floats. Otherwise d is scaled together with the normal, which keeps the same plane: (0, 2,
    // 0, -4) becomes (0, 1, 0, -2), both being y = 2.
    if (std::fabs(SquaredLength(normal) - 1.0f) >= kEpsilon)
    {
        const f32 k = InverseLength(normal);
        plane = {a * k, b * k, c * k, d * k};
    }
    f32 q = 0.0f;
    if (!ray.IntersectPlane(plane, q, false))
        return false;
    // `hit` is written only after the test has succeeded, so on a miss the caller's vector keeps
    // what it held. The sphere and box tests do the same.
    hit = PointAt(ray, q);
    return true;
}

bool AIScriptMath::RaySphereIntersection(const Vector3 &start, const Vector3 &direction, f32 length,
                                         const Vector3 &center, f32 radius, Vector3 &hit)
{
    const Segment ray = MakeRay(start, direction, length);
    const BoundingSphere sphere = {center, radius};
    f32 q = 0.0f;
    if (!ray.IntersectSphere(sphere, q))
        return false;
    hit = PointAt(ray, q);
    return true;
}

bool AIScriptMath::RayBoxIntersection(const Vector3 &start, const Vector3 &direction, f32 length,
                                      const Vector3 &corner0, const Vector3 &corner1, Vector3 &hit)
{
    const Segment ray = MakeRay(start, direction, length);
    BoundingBox box;
    // The corners go in unsorted, so taking them in either order depends on IntersectBox.
    box.min = corner0;
    box.max = corner1;
    f32 q = 0.0f;
    if (!ray.IntersectBox(box, q))
        return false;
    hit = PointAt(ray, q);
    return true;
}
