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
const f32 kEpsilon = 0.000001f;
const f32 kTinySquare = 1e-10f;

f32 Number(lua_State *L, int index)
{
    return GetNumberArgument(L, index);
}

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
    return q > kTinySquare ? 1.0f / std::sqrt(q) : 0.0f;
}

// The functions of one number: each pushes f (nValue).
template <f32 (*f)(f32)> int Unary(lua_State *L)
{
    return PushNumber(L, f(Number(L, 1)));
}

f32 CosDegrees(f32 a)
{
    return std::cos(a * kDegreesToRadians);
}
f32 TanDegrees(f32 a)
{
    return std::tan(a * kDegreesToRadians);
}
f32 AsinDegrees(f32 v)
{
    return std::asin(v) * kRadiansToDegrees;
}
f32 AtanDegrees(f32 v)
{
    return std::atan(v) * kRadiansToDegrees;
}
f32 SquareRoot(f32 v)
{
    return std::sqrt(v);
}
f32 Floor(f32 v)
{
    return std::floor(v);
}
f32 Ceil(f32 v)
{
    return std::ceil(v);
}
f32 Abs(f32 v)
{
    return std::fabs(v);
}
// A negative value is taken as 0, whose logarithm is minus infinity.
f32 Log(f32 v)
{
    return std::log(v < 0.0f ? 0.0f : v);
}
f32 Log10(f32 v)
{
    return std::log10(v < 0.0f ? 0.0f : v);
}
// An exact half goes down: 2.5 gives 2, -2.5 gives -3.
f32 RoundToNearestInteger(f32 v)
{
    const f32 f = std::floor(v);
    return v - f > 0.5f ? f + 1.0f : f;
}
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
    return PushNumber(L, std::atan2(Number(L, 1), Number(L, 2)) * kRadiansToDegrees);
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
int RandomInRange(lua_State *L)
{
    const f32 low = Number(L, 1), range = Number(L, 2) - low;
    if (std::fabs(range) < kEpsilon)
        return PushNumber(L, low);
    return PushNumber(L, low + range * Random::NextFloat());
}

int GaussianRandom(lua_State *L)
{
    return PushNumber(L, Random::NextGaussian(Number(L, 1), Number(L, 2)));
}

int Pow(lua_State *L)
{
    return PushNumber(L, std::pow(Number(L, 1), Number(L, 2)));
}

// math.trunc (nValue, nDecimals): toward zero at the decimal place.
int Trunc(lua_State *L)
{
    const f32 v = Number(L, 1);
    const u32 decimals = GetUnsignedArgument(L, 2);
    if (decimals == 0)
        return PushNumber(L, v >= 0.0f ? std::floor(v) : std::ceil(v));
    const f32 p = std::pow(10.0f, f32(decimals));
    return PushNumber(L, (v >= 0.0f ? std::floor(v * p) : std::ceil(v * p)) / p);
}

// math.mod (nValue1, nValue2): 0 for a divisor of almost nothing.
int Mod(lua_State *L)
{
    const f32 a = Number(L, 1), b = Number(L, 2);
    return PushNumber(L, std::fabs(b) < kEpsilon ? 0.0f : std::fmod(a, b));
}

// The three curves over the control values at positions 1 to 4 and the factor at 5.
template <f32 (*evaluate)(f32, f32, f32, f32, f32)> int Curve(lua_State *L)
{
    return PushNumber(L, evaluate(Number(L, 1), Number(L, 2), Number(L, 3), Number(L, 4), Number(L, 5)));
}

// The ray of the arguments 1 to 7: from S along D times the length.
Segment RayArgument(lua_State *L)
{
    const Vector3 start = GetVectorArgument(L, 1);
    const Vector3 direction = GetVectorArgument(L, 4);
    const f32 length = Number(L, 7);
    return {start,
            {start.x + direction.x * length, start.y + direction.y * length, start.z + direction.z * length}};
}

// The point at the squared distance q from the ray's start toward its end.
int PushHit(lua_State *L, const Segment &ray, f32 q)
{
    const Vector3 d = ray.end - ray.start;
    const f32 scale = std::sqrt(q) * InverseLength(d);
    return PushVector(L, {ray.start.x + d.x * scale, ray.start.y + d.y * scale, ray.start.z + d.z * scale});
}

// Planes are hit from either side; a normal far from unit length is normalised with d.
int ComputeRayPlaneIntersection(lua_State *L)
{
    const Segment ray = RayArgument(L);
    Plane plane = {Number(L, 8), Number(L, 9), Number(L, 10), Number(L, 11)};
    const Vector3 normal = {plane.a, plane.b, plane.c};
    if (std::fabs(SquaredLength(normal) - 1.0f) >= kEpsilon)
    {
        const f32 k = InverseLength(normal);
        plane = {plane.a * k, plane.b * k, plane.c * k, plane.d * k};
    }
    f32 q = 0.0f;
    return ray.IntersectPlane(plane, q, false) ? PushHit(L, ray, q) : PushMiss(L);
}

int ComputeRaySphereIntersection(lua_State *L)
{
    const Segment ray = RayArgument(L);
    const BoundingSphere sphere = {GetVectorArgument(L, 8), Number(L, 11)};
    f32 q = 0.0f;
    return ray.IntersectSphere(sphere, q) ? PushHit(L, ray, q) : PushMiss(L);
}

int ComputeRayAABoxIntersection(lua_State *L)
{
    const Segment ray = RayArgument(L);
    BoundingBox box;
    box.min = GetVectorArgument(L, 8);
    box.max = GetVectorArgument(L, 11);
    f32 q = 0.0f;
    return ray.IntersectBox(box, q) ? PushHit(L, ray, q) : PushMiss(L);
}

// The operations of two vectors, at positions 1 to 3 and 4 to 6.
template <Vector3 (*f)(const Vector3 &, const Vector3 &)> int VectorPair(lua_State *L)
{
    return PushVector(L, f(GetVectorArgument(L, 1), GetVectorArgument(L, 4)));
}

int VectorDotProduct(lua_State *L)
{
    return PushNumber(L, Dot(GetVectorArgument(L, 1), GetVectorArgument(L, 4)));
}

int VectorNormalize(lua_State *L)
{
    const Vector3 a = GetVectorArgument(L, 1);
    const f32 k = InverseLength(a);
    return PushVector(L, {a.x * k, a.y * k, a.z * k});
}

int VectorLength(lua_State *L)
{
    return PushNumber(L, std::sqrt(SquaredLength(GetVectorArgument(L, 1))));
}

int VectorScale(lua_State *L)
{
    return PushVector(L, Scale(GetVectorArgument(L, 1), Number(L, 4)));
}

int VectorInterpolate(lua_State *L)
{
    return PushVector(L, InterpolateVector(GetVectorArgument(L, 1), GetVectorArgument(L, 4), Number(L, 7)));
}

int VectorSetLength(lua_State *L)
{
    const Vector3 a = GetVectorArgument(L, 1);
    const f32 k = InverseLength(a), length = Number(L, 4);
    return PushVector(L, {length * (a.x * k), length * (a.y * k), length * (a.z * k)});
}

const char kVectorPair[] = "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z";
const char kCurve[] = "nValue1, nValue2, nValue3, nValue4, nFactor";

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
    {"random", RandomInRange, "nValue", "nMin, nMax", "", 0},
    {"gaussianRandom", GaussianRandom, "nValue", "nCenter, nRadius", "", 0},
    {"pow", Pow, "nResult", "nValue, nPower", "", 0},
    {"floor", Unary<Floor>, "nResult", "nValue", "", 0},
    {"trunc", Trunc, "nResult", "nValue, nDecimals", "", 0},
    {"roundToNearestInteger", Unary<RoundToNearestInteger>, "nResult", "nValue", "", 0},
    {"roundToNearestPowerOfTwo", Unary<RoundToNearestPowerOfTwo>, "nResult", "nValue", "", 0},
    {"ceil", Unary<Ceil>, "nResult", "nValue", "", 0},
    {"abs", Unary<Abs>, "nResult", "nValue", "", 0},
    {"mod", Mod, "nResult", "nValue1, nValue2", "", 0},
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
    {"vectorNormalize", VectorNormalize, "x, y, z", "nV1x, nV1y, nV1z", "", 0},
    {"vectorLength", VectorLength, "nResult", "nV1x, nV1y, nV1z", "", 0},
    {"vectorScale", VectorScale, "x, y, z", "nV1x, nV1y, nV1z, nScale", "", 0},
    {"vectorInterpolate", VectorInterpolate, "x, y, z", "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z, nFactor", "", 0},
    {"vectorReflect", VectorPair<Reflect>, "x, y, z", kVectorPair, "", 0},
    {"vectorSetLength", VectorSetLength, "x, y, z", "nV1x, nV1y, nV1z, nLength", "", 0},
};

const AIConstantRecord kConstants[] = {
    {"kInfinity", AIConstantRecord::kTypeNumber, FLT_MAX, 0},
    {"kEpsilon", AIConstantRecord::kTypeNumber, kEpsilon, 0},
    {"kPi", AIConstantRecord::kTypeNumber, 3.1415927f, 0},
};

class AIScriptAPI_Math final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "math"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32 index) const override { return &kConstants[index]; }
};

AIScriptAPI_Math package;
} // namespace

AIScriptPackage *AIScriptAPI::GetMathPackage()
{
    return &package;
}

f32 AIScriptMath::SinDegrees(f32 angle)
{
    return std::sin(angle * kDegreesToRadians);
}

f32 AIScriptMath::AcosDegrees(f32 value)
{
    return std::acos(value) * kRadiansToDegrees;
}

f32 AIScriptMath::UnitFactor(f32 factor)
{
    if (!(factor > 0.0f))
        return 0.0f;
    return factor >= 1.0f ? 1.0f : factor;
}

f32 AIScriptMath::Clamp(f32 number, f32 low, f32 high)
{
    if (!(number > low))
        return low;
    return number < high ? number : high;
}

f32 AIScriptMath::Interpolate(f32 source, f32 target, f32 factor)
{
    return source + (target - source) * UnitFactor(factor);
}

f32 AIScriptMath::Min(f32 a, f32 b)
{
    return a < b ? a : b;
}

f32 AIScriptMath::Max(f32 a, f32 b)
{
    return a > b ? a : b;
}

// Above 2^31 there is no higher power of 32 bits, so those parts give 2^31.
f32 AIScriptMath::RoundToNearestPowerOfTwo(f32 value)
{
    const u32 n = ToUnsigned(value);
    if (n == 0)
        return 2.0f;
    if ((n & (n - 1)) == 0)
        return f32(n);
    u32 lower = 1u << 31;
    while (lower > n)
        lower >>= 1;
    if (lower == 1u << 31)
        return f32(lower);
    const u32 upper = lower << 1;
    return f32(n - lower <= upper - n ? lower : upper);
}

namespace
{
// The cubic coefficient the three curves share.
f32 Cubic(f32 p0, f32 p1, f32 p2, f32 p3)
{
    return p3 + 3.0f * p1 - p0 - 3.0f * p2;
}
} // namespace

f32 AIScriptMath::EvaluateBSpline(f32 p0, f32 p1, f32 p2, f32 p3, f32 factor)
{
    const f32 t = UnitFactor(factor), k = kOneSixth;
    return k * (p0 + 4.0f * p1 + p2) +
           t * (k * (3.0f * p2 - 3.0f * p0) +
                t * (k * (3.0f * p0 - 6.0f * p1 + 3.0f * p2) + t * k * Cubic(p0, p1, p2, p3)));
}

f32 AIScriptMath::EvaluateBezier(f32 p0, f32 p1, f32 p2, f32 p3, f32 factor)
{
    const f32 t = UnitFactor(factor), t2 = t * t;
    return p0 + t * (3.0f * p1 - 3.0f * p0) + t2 * (3.0f * p0 - 6.0f * p1 + 3.0f * p2) +
           t2 * t * Cubic(p0, p1, p2, p3);
}

f32 AIScriptMath::EvaluateCatmullRom(f32 p0, f32 p1, f32 p2, f32 p3, f32 factor)
{
    const f32 t = UnitFactor(factor);
    return 0.5f * (2.0f * p1 + t * ((p2 - p0) + t * ((2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) +
                                                     t * Cubic(p0, p1, p2, p3))));
}
