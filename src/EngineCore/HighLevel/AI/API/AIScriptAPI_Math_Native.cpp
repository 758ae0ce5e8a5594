// The native callbacks of the math package: each computes what its script function of the
// same name computes, from the arithmetic both share. None takes a handle or touches engine
// state; every result is a number.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Math.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"

using namespace AIScriptMath;
using NativeCallback::Arguments;

namespace
{
template <f32 (*f)(f32)>
int MathUnary(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    return NativeCallback::Number(results[0], f(Arguments(count, arguments).Number(0)));
}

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

template <f32 (*evaluate)(f32, f32, f32, f32, f32)>
int MathCurve(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return NativeCallback::Number(results[0],
                                  evaluate(a.Number(0), a.Number(1), a.Number(2), a.Number(3), a.Number(4)));
}

template <Vector3 (*f)(const Vector3 &, const Vector3 &)>
int MathVectorPair(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return NativeCallback::Vector(results, f(a.Vector(0), a.Vector(3)));
}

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

int MathVectorInterpolate(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return NativeCallback::Vector(results, InterpolateVector(a.Vector(0), a.Vector(3), a.Number(6)));
}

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
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetMathRegistrations()
{
    return {kMathRegistrations, sizeof(kMathRegistrations) / sizeof(kMathRegistrations[0])};
}
