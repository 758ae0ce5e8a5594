// Clip and overlap steps of the segment-box and triangle-box tests, the oriented-box
// overlap test and interpolation.
#include "EngineCore/LowLevel/Core/Math.h"

#include <cmath>
#include <cstdint>

#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

// Provides the yes-or-no steps of the intersection tests, along with interpolation and
// float-to-integer conversion. The functions share no state. ClipInterval narrows the caller's
// interval in place, so successive calls on the same two variables intersect their conditions. The
// box tests look for a reason to reject and report an overlap only when none is found.
bool Math::ClipInterval(f32 denominator, f32 numerator, f32 &tEnter, f32 &tExit)
{
    if (denominator > 0.0f)
    {
        // Even the largest t falls short, so the interval is empty. Otherwise the lower end may
        // rise: denominator 2 and numerator 1 turn [0, 1] into [0.5, 1].
        if (denominator * tExit < numerator)
            return false;
        if (denominator * tEnter < numerator)
            tEnter = numerator / denominator;
        return true;
    }
    if (denominator < 0.0f)
    {
        // Dividing by a negative number turns the condition into an upper bound, so the two ends
        // swap roles: -2 and -1 turn [0, 1] into [0, 0.5].
        if (denominator * tEnter < numerator)
            return false;
        if (denominator * tExit < numerator)
            tExit = numerator / denominator;
        return true;
    }
    // With a zero denominator t has no influence: the condition holds for the whole interval or
    // for none of it.
    return numerator <= 0.0f;
}

bool Math::PlaneOverlapsCenteredBox(const Vector3 &normal, f32 d, const Vector3 &halfExtents)
{
    // The corner with the least and the one with the greatest distance along the normal.
    const f32 n[3] = {normal.x, normal.y, normal.z};
    const f32 h[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    f32 low[3], high[3];
    for (u32 i = 0; i < 3; ++i)
    {
        low[i] = n[i] > 0.0f ? -h[i] : h[i];
        high[i] = -low[i];
    }
    // If even the lowest corner lies on the positive side, the whole box does.
    if (n[0] * low[0] + n[1] * low[1] + n[2] * low[2] + d > 0.0f)
        return false;
    return n[0] * high[0] + n[1] * high[1] + n[2] * high[2] + d >= 0.0f;
}

bool Math::OrientedBoxesIntersect(const Vector3 &halfExtentsA, const Vector3 &centerA, const Vector3 axesA[3],
                                  const Vector3 &halfExtentsB, const Vector3 &centerB, const Vector3 axesB[3])
{
    const f32 a[3] = {halfExtentsA.x, halfExtentsA.y, halfExtentsA.z};
    const f32 b[3] = {halfExtentsB.x, halfExtentsB.y, halfExtentsB.z};
    // B's axes in A's frame, and the centre offset in A's frame.
    f32 r[3][3];
    // The absolute values give the boxes' projected radii, and all fifteen axis tests below reuse
    // them.
    f32 absR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            r[i][j] = axesA[i].Dot(axesB[j]);
            absR[i][j] = std::fabs(r[i][j]);
        }
    const Vector3 offset = centerB - centerA;
    const f32 t[3] = {offset.Dot(axesA[0]), offset.Dot(axesA[1]), offset.Dot(axesA[2])};

    // A's three axes as separating axes: the centre distance along each against A's half extent
    // plus B's projected radius.
    for (int i = 0; i < 3; ++i)
        if (std::fabs(t[i]) > a[i] + b[0] * absR[i][0] + b[1] * absR[i][1] + b[2] * absR[i][2])
            return false;
    // The same for B's axes, with the offset carried over from A's frame through column j of r.
    for (int j = 0; j < 3; ++j)
        if (std::fabs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) >
            a[0] * absR[0][j] + a[1] * absR[1][j] + a[2] * absR[2][j] + b[j])
            return false;

    // A_i x B_j, with i1, i2 the other two axes of A and j1, j2 those of B.
    for (int i = 0; i < 3; ++i)
    {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j)
        {
            const int j1 = (j + 1) % 3;
            const int j2 = (j + 2) % 3;
            const f32 distance = std::fabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]);
            const f32 radius =
                a[i1] * absR[i2][j] + a[i2] * absR[i1][j] + b[j1] * absR[i][j2] + b[j2] * absR[i][j1];
            if (distance > radius)
                return false;
        }
    }
    return true;
}

Vector2 Math::Lerp(const Vector2 &a, const Vector2 &b, f32 t)
{
    return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t)};
}

Vector3 Math::Lerp(const Vector3 &a, const Vector3 &b, f32 t)
{
    return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)};
}

Quaternion Math::Slerp(const Quaternion &from, const Quaternion &to, f32 t)
{
    Quaternion target = to;
    f32 dot = from.Dot(to);
    // A quaternion and its negative describe the same rotation, so flipping the sign picks the
    // shorter arc.
    if (dot < 0.0f)
    {
        target = -to;
        dot = -dot;
    }
    f32 wa = 1.0f - t;
    f32 wb = t;
    // Near-equal inputs keep the linear weights, because sinTheta would approach zero. This also
    // keeps a dot rounded above 1 away from acos. At 90 degrees and t = 0.5 both weights are about
    // 0.707.
    if (1.0f - dot > 1e-6f)
    {
        const f32 theta = std::acos(dot);
        const f32 sinTheta = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / sinTheta;
        wb = std::sin(t * theta) / sinTheta;
    }
    return {wa * from.x + wb * target.x, wa * from.y + wb * target.y, wa * from.z + wb * target.z,
            wa * from.w + wb * target.w};
}

s32 Math::SaturateToInt(f32 value)
{
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    // The bound is 2^31 because a float cannot hold 2147483647. Every float below it converts
    // without overflow.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    return static_cast<s32>(value);
}

u32 Math::SaturateToUInt(f32 value)
{
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return static_cast<u32>(value);
}
