// The native callbacks of the math package: each computes what its script function of the
// same name computes, from the arithmetic both share. None takes a handle or touches engine
// state; every result is a number.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Math.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/LowLevel/Core/Random.h"

using namespace AIScriptMath;
using NativeCallback::Arguments;

namespace
{
// Wraps a function of one number as a native callback. f is a template argument, so each instance
// is a plain function with the signature that the registration table needs. The result goes into
// the caller's array, and the returned int is the number of results.
template <f32 (*f)(f32)>
int MathUnary(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    return NativeCallback::Number(results[0], f(Arguments(count, arguments).Number(0)));
}

// The arguments go to f in the order the script gives them, which matters for atan2: y comes
// first, then x.
template <f32 (*f)(f32, f32)>
int MathBinary(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return NativeCallback::Number(results[0], f(a.Number(0), a.Number(1)));
}

template <f32 (*f)(f32, f32, f32)>
int MathTernary(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return NativeCallback::Number(results[0], f(a.Number(0), a.Number(1), a.Number(2)));
}

// The control values are the arguments 0 to 3 and the factor is the argument 4, one below their
// positions in the script function.
template <f32 (*evaluate)(f32, f32, f32, f32, f32)>
int MathCurve(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return NativeCallback::Number(results[0],
                                  evaluate(a.Number(0), a.Number(1), a.Number(2), a.Number(3), a.Number(4)));
}

// A vector takes three consecutive arguments, and Vector takes the index of the first, so the
// second vector starts at 3.
template <Vector3 (*f)(const Vector3 &, const Vector3 &)>
int MathVectorPair(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return NativeCallback::Vector(results, f(a.Vector(0), a.Vector(3)));
}

// Dot returns a number, so it does not fit MathVectorPair.
int MathVectorDotProduct(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return NativeCallback::Number(results[0], Dot(a.Vector(0), a.Vector(3)));
}

int MathVectorScale(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return NativeCallback::Vector(results, Scale(a.Vector(0), a.Number(3)));
}

// The factor comes after both vectors, at 6, and is not clamped: 1.5 goes past the second vector
// by half the distance.
int MathVectorInterpolate(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return NativeCallback::Vector(results, InterpolateVector(a.Vector(0), a.Vector(3), a.Number(6)));
}

// Written out because the second argument is an unsigned count of decimals, which MathBinary would
// read as a float.
int MathTrunc(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return NativeCallback::Number(results[0], Trunc(a.Number(0), a.Unsigned(1)));
}

// Reseeds only the generator of math.random; the seed saturates at the 32-bit range, NaN 0.
int MathResetRandomSeed(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    Random::SetSeed(Arguments(count, arguments).Signed(0));
    // Nothing is written to the results, and the 0 says so.
    return 0;
}

int MathVectorLength(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    return NativeCallback::Number(results[0], VectorLength(Arguments(count, arguments).Vector(0)));
}

// A vector without a direction comes back as three zeros, not as nils; only the ray tests answer
// with nils.
int MathVectorNormalize(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    return NativeCallback::Vector(results, VectorNormalize(Arguments(count, arguments).Vector(0)));
}

// The length follows the three components, at 3. A negative length reverses the vector.
int MathVectorSetLength(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return NativeCallback::Vector(results, VectorSetLength(a.Vector(0), a.Number(3)));
}

// The point a ray test met, or three nils on a miss.
int MathRayResult(QelX::AIVariable *results, bool hit, const Vector3 &point)
{
    // The point is read only here, since the ray tests leave it unwritten on a miss.
    if (hit)
        return NativeCallback::Vector(results, point);
    // All three slots are set on a miss as well, because the returned count tells the caller to
    // read three results.
    for (int i = 0; i < 3; ++i)
        NativeCallback::Nil(results[i]);
    return 3;
}

// The ray is the arguments 0 to 6 (start, direction, length); the shape follows.
int MathRayPlane(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    Vector3 hit;
    // The plane's coefficients a, b, c and d are the arguments 7 to 10. The outcome is kept in
    // `met` first, so `hit` is filled before it is passed on.
    const bool met = RayPlaneIntersection(a.Vector(0), a.Vector(3), a.Number(6), a.Number(7), a.Number(8),
                                          a.Number(9), a.Number(10), hit);
    return MathRayResult(results, met, hit);
}

int MathRaySphere(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    Vector3 hit;
    // The centre is the arguments 7 to 9 and the radius is 10.
    const bool met =
        RaySphereIntersection(a.Vector(0), a.Vector(3), a.Number(6), a.Vector(7), a.Number(10), hit);
    return MathRayResult(results, met, hit);
}

int MathRayBox(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    Vector3 hit;
    // The two corners are the arguments 7 to 9 and 10 to 12, so the call takes thirteen numbers.
    const bool met =
        RayBoxIntersection(a.Vector(0), a.Vector(3), a.Number(6), a.Vector(7), a.Vector(10), hit);
    return MathRayResult(results, met, hit);
}

// Pairs each callback's identifier with its function. The names are those of the script functions
// in kFunctions, so a function added there needs a row here to be callable from native code. The
// compiler rejects a shared function whose signature does not fit its template, but not a wrong
// pairing: Max in the row of min would still build.
const NativeCallback::Registration kMathRegistrations[] = {
    {kNativeAPI_math_clamp, MathTernary<Clamp>},
    {kNativeAPI_math_interpolate, MathTernary<Interpolate>},
    {kNativeAPI_math_sin, MathUnary<SinDegrees>},
    {kNativeAPI_math_acos, MathUnary<AcosDegrees>},
    {kNativeAPI_math_min, MathBinary<Min>},
    {kNativeAPI_math_max, MathBinary<Max>},
    {kNativeAPI_math_roundToNearestPowerOfTwo, MathUnary<RoundToNearestPowerOfTwo>},
    {kNativeAPI_math_evaluateBSpline, MathCurve<EvaluateBSpline>},
    {kNativeAPI_math_evaluateBezier, MathCurve<EvaluateBezier>},
    {kNativeAPI_math_evaluateCatmullRom, MathCurve<EvaluateCatmullRom>},
    {kNativeAPI_math_vectorAdd, MathVectorPair<Add>},
    {kNativeAPI_math_vectorSubtract, MathVectorPair<Subtract>},
    {kNativeAPI_math_vectorDotProduct, MathVectorDotProduct},
    {kNativeAPI_math_vectorCrossProduct, MathVectorPair<Cross>},
    {kNativeAPI_math_vectorScale, MathVectorScale},
    {kNativeAPI_math_vectorInterpolate, MathVectorInterpolate},
    {kNativeAPI_math_vectorReflect, MathVectorPair<Reflect>},
    {kNativeAPI_math_atan2, MathBinary<Atan2Degrees>},
    {kNativeAPI_math_atan, MathUnary<AtanDegrees>},
    {kNativeAPI_math_asin, MathUnary<AsinDegrees>},
    {kNativeAPI_math_tan, MathUnary<TanDegrees>},
    {kNativeAPI_math_cos, MathUnary<CosDegrees>},
    {kNativeAPI_math_log, MathUnary<Log>},
    {kNativeAPI_math_log10, MathUnary<Log10>},
    {kNativeAPI_math_mod, MathBinary<Mod>},
    {kNativeAPI_math_ceil, MathUnary<Ceil>},
    {kNativeAPI_math_floor, MathUnary<Floor>},
    {kNativeAPI_math_trunc, MathTrunc},
    {kNativeAPI_math_roundToNearestInteger, MathUnary<RoundToNearestInteger>},
    {kNativeAPI_math_pow, MathBinary<Pow>},
    {kNativeAPI_math_abs, MathUnary<Abs>},
    {kNativeAPI_math_sqrt, MathUnary<SquareRoot>},
    {kNativeAPI_math_random, MathBinary<RandomInRange>},
    {kNativeAPI_math_gaussianRandom, MathBinary<GaussianRandom>},
    {kNativeAPI_math_resetRandomSeed, MathResetRandomSeed},
    {kNativeAPI_math_vectorLength, MathVectorLength},
    {kNativeAPI_math_vectorNormalize, MathVectorNormalize},
    {kNativeAPI_math_vectorSetLength, MathVectorSetLength},
    {kNativeAPI_math_computeRayAABoxIntersection, MathRayBox},
    {kNativeAPI_math_computeRaySphereIntersection, MathRaySphere},
    {kNativeAPI_math_computeRayPlaneIntersection, MathRayPlane},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetMathRegistrations()
{
    // The list points into the static table, so it stays valid after the return, and its count
    // grows with the rows.
    return {kMathRegistrations, sizeof(kMathRegistrations) / sizeof(kMathRegistrations[0])};
}
