// Quaternion conversions; the rotation convention is described in Quaternion.h.
#include "EngineCore/LowLevel/Core/Quaternion.h"

#include <cmath>
#include <cstdio>

#include "EngineCore/LowLevel/Core/CLocale.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"

namespace
{

// acos of a value that rounding may have pushed just outside [-1, 1].
f32 ClampedAcos(f32 value)
{
    // acos gives NaN outside [-1, 1]; a cosine rounded to 1.0000001 yields 0 here instead.
    return std::acos(value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value));
}
} // namespace

void Quaternion::GetRotationColumns(Vector3 &xAxis, Vector3 &yAxis, Vector3 &zAxis) const
{
    // Dividing by the squared norm makes the columns unit length for any non-zero q; a zero
    // quaternion divides by zero. For q = (0, 0, 0.7071, 0.7071), s = 2 and zz = wz = 1, so the X
    // axis goes to (0, -1, 0).
    const f32 s = 2.0f / (x * x + y * y + z * z + w * w);
    const f32 xs = x * s, ys = y * s, zs = z * s;
    const f32 wx = w * xs, wy = w * ys, wz = w * zs;
    const f32 xx = x * xs, xy = x * ys, xz = x * zs;
    const f32 yy = y * ys, yz = y * zs, zz = z * zs;
    xAxis = {1.0f - (yy + zz), xy - wz, xz + wy};
    yAxis = {xy + wz, 1.0f - (xx + zz), yz - wx};
    zAxis = {xz - wy, yz + wx, 1.0f - (xx + yy)};
}

Vector3 Quaternion::ApplyRotation(const Vector3 &v) const
{
    Vector3 c0, c1, c2;
    GetRotationColumns(c0, c1, c2);
    return c0 * v.x + c1 * v.y + c2 * v.z;
}

Vector3 Quaternion::ApplyInverseRotation(const Vector3 &v) const
{
    Vector3 c0, c1, c2;
    GetRotationColumns(c0, c1, c2);
    // The columns are orthonormal, so the transpose is the inverse, and a dot product with each
    // column multiplies by it.
    return {c0.Dot(v), c1.Dot(v), c2.Dot(v)};
}

Vector3 Quaternion::RotateVector(const Vector3 &v) const
{
    // Nothing divides the norm out here: a q of length 2 also scales the result by 4, unlike
    // ApplyRotation.
    const Quaternion r = *this * Quaternion{v.x, v.y, v.z, 0.0f} * GetConjugate();
    return {r.x, r.y, r.z};
}

void Quaternion::SetFromAxes(const Vector3 &xAxis, const Vector3 &yAxis, const Vector3 &zAxis)
{
    // a[c][r] is component r of axis c, that is element (r, c) of the rotation matrix.
    const f32 a[3][3] = {
        {xAxis.x, xAxis.y, xAxis.z}, {yAxis.x, yAxis.y, yAxis.z}, {zAxis.x, zAxis.y, zAxis.z}};
    // For a rotation matrix the trace is 4w² - 1, so a positive trace means |w| > 0.5 and the
    // division by s = 2|w| stays well conditioned.
    const f32 trace = a[0][0] + a[1][1] + a[2][2];
    if (trace > 0.0f)
    {
        const f32 s = std::sqrt(trace + 1.0f);
        const f32 f = 0.5f / s;
        w = s * 0.5f;
        // The difference of the two mirrored elements is 4wx, and f is 1 / (4w), which leaves x; y
        // and z follow the same pattern.
        x = (zAxis.y - yAxis.z) * f;
        y = (xAxis.z - zAxis.x) * f;
        z = (yAxis.x - xAxis.y) * f;
        return;
    }
    // Build from the largest diagonal element; on ties the earlier axis wins.
    u32 i = 0;
    if (a[1][1] > a[0][0])
        i = 1;
    if (a[2][2] > a[i][i])
        i = 2;
    // j and k follow i cyclically (i = 1 gives 2 and 0), which keeps the sign of w right for each
    // choice of i.
    const u32 j = (i + 1) % 3, k = (j + 1) % 3;
    // The root is 2|q[i]|. A half turn about Y has the diagonal (-1, 1, -1): i = 1, s = 2, q[1] =
    // 1, and the other components are 0.
    const f32 s = std::sqrt(a[i][i] - a[j][j] - a[k][k] + 1.0f);
    const f32 f = 0.5f / s;
    f32 q[3];
    q[i] = s * 0.5f;
    q[j] = (a[i][j] + a[j][i]) * f;
    q[k] = (a[i][k] + a[k][i]) * f;
    w = (a[k][j] - a[j][k]) * f;
    x = q[0];
    y = q[1];
    z = q[2];
}

void Quaternion::SetFromAxisAngle(const Vector3 &axis, f32 angle)
{
    const f32 squared = axis.GetSquaredLength();
    if (squared <= 1e-6f)
    {
        *this = {0.0f, 0.0f, 0.0f, 1.0f};
        return;
    }
    f32 s = std::sin(angle * 0.5f);
    // The axis is normalised through the sine, and the square root is skipped when the axis is
    // already unit length within the tolerance.
    if (std::fabs(squared - 1.0f) >= 1e-6f)
        s /= std::sqrt(squared);
    *this = {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

bool Quaternion::ToAxisAngle(Vector3 &axis, f32 &angle) const
{
    // Near w = 1 the sine below approaches 0 and the axis is undefined. As w is the cosine of the
    // half angle, turns under about 0.16° count as none.
    if (std::fabs(w - 1.0f) < 1e-6f)
    {
        angle = 0.0f;
        if (axis.GetLength() < 1e-6f)
            axis = {0.0f, 1.0f, 0.0f};
        return false;
    }
    const f32 half = ClampedAcos(w);
    angle = 2.0f * half;
    // The vector part is the axis times sin(half), so this gives a unit axis when q is of unit
    // length.
    axis = Vector3{x, y, z} * (1.0f / std::sin(half));
    return true;
}

void Quaternion::SetFromEulerAngles(f32 ax, f32 ay, f32 az)
{
    const f32 sx = std::sin(ax * 0.5f), cx = std::cos(ax * 0.5f);
    const f32 sy = std::sin(ay * 0.5f), cy = std::cos(ay * 0.5f);
    const f32 sz = std::sin(az * 0.5f), cz = std::cos(az * 0.5f);
    // The product Qy·Qz·Qx written out; a change of turn order changes the signs here and must be
    // matched in ToEulerAngles.
    x = sx * cy * cz + cx * sy * sz;
    y = cx * sy * cz + sx * cy * sz;
    z = cx * cy * sz - sx * sy * cz;
    w = cx * cy * cz - sx * sy * sz;
}

bool Quaternion::ToEulerAngles(Vector3 &angles) const
{
    const f32 n = x * x + y * y + z * z + w * w;
    // t / n is half the sine of the Z angle, so the 0.499 limits below mean a sine of 0.998.
    const f32 t = x * y + z * w;
    if (t > 0.499f * n)
    {
        // At this pole the X and Y turns share one axis and only their sum can be recovered; it is
        // all given to Y. At the opposite pole it is Y minus X.
        angles = {0.0f, 2.0f * std::atan2(x, w), Math::kHalfPi};
        return true;
    }
    if (t < -0.499f * n)
    {
        angles = {0.0f, -2.0f * std::atan2(x, w), -Math::kHalfPi};
        return true;
    }
    const f32 ww = w * w, xx = x * x, yy = y * y, zz = z * z;
    // Both atan2 arguments scale with n, so the scale cancels; only the asin below needs the
    // division.
    angles.x = std::atan2(2.0f * (w * x - y * z), ww - xx + yy - zz);
    angles.y = std::atan2(2.0f * (w * y - x * z), ww + xx - yy - zz);
    angles.z = std::asin(2.0f * t / n);
    return true;
}

void Quaternion::SetFromYawPitchRoll(f32 yaw, f32 pitch, f32 roll)
{
    *this = {0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f)};
    // Multiplying on the left makes the new factor act before those already there, so roll, added
    // last, acts first.
    if (std::fabs(pitch) >= 1e-6f)
        *this = Quaternion{std::sin(pitch * 0.5f), 0.0f, 0.0f, std::cos(pitch * 0.5f)} * *this;
    if (std::fabs(roll) >= 1e-6f)
        *this = Quaternion{0.0f, 0.0f, std::sin(roll * 0.5f), std::cos(roll * 0.5f)} * *this;
}

bool Quaternion::ToYawPitchRoll(f32 &yaw, f32 &pitch, f32 &roll) const
{
    const f32 ww = w * w, xx = x * x, yy = y * y, zz = z * z;
    // These are the columns GetRotationColumns gives, but without dividing by the norm, so q must
    // be of unit length.
    const Vector3 rotatedX = {ww + xx - yy - zz, 2.0f * (x * y - w * z), 2.0f * (x * z + w * y)};
    const f32 rotatedUpY = ww - xx + yy - zz;
    const Vector3 rotatedZ = {2.0f * (x * z - w * y), 2.0f * (y * z + w * x), ww - xx - yy + zz};
    if (rotatedUpY < 0.0f)
    {
        yaw = pitch = roll = 0.0f;
        return true;
    }
    const f32 flat = rotatedZ.x * rotatedZ.x + rotatedZ.z * rotatedZ.z;
    // A Z axis pointing straight up or down has no horizontal part; k = 0 avoids the division by
    // zero.
    const f32 k = flat > 1e-10f ? 1.0f / std::sqrt(flat) : 0.0f;
    // For a pure yaw rotatedZ.x is -sin(yaw), so this yields the yaw folded into [-π/2, π/2].
    yaw = ClampedAcos(rotatedZ.x * k) - Math::kHalfPi;
    // A Z component that is not positive means the turn exceeds a quarter circle, so the angle is
    // unfolded: a yaw of 150° first gives 30°, then 180° - 30° = 150°.
    if (rotatedZ.z * k <= 0.0f)
        yaw = yaw > 0.0f ? Math::kPi - yaw : -Math::kPi - yaw;
    pitch = Math::kHalfPi - ClampedAcos(rotatedZ.y);
    // Roll is measured against the up axis that yaw and pitch alone would give: the rotated X axis
    // has the dot product -sin(roll) with it, so yaw and pitch must be found first.
    Quaternion withoutRoll;
    withoutRoll.SetFromYawPitchRoll(yaw, pitch, 0.0f);
    const Vector3 up = withoutRoll.ApplyRotation({0.0f, 1.0f, 0.0f});
    roll = ClampedAcos(rotatedX.Dot(up)) - Math::kHalfPi;
    return true;
}

void Quaternion::Print() const
{
    char text[64];
    {
        CLocale::Scope cLocale;
        // %f writes large values in full, so extreme components can exceed the buffer; snprintf
        // then cuts the text short.
        snprintf(text, sizeof(text), "%f %f %f %f", x, y, z, w);
    }
    Log::Message(kLogNone, text);
}

u32 Quaternion::CheckEulerAngleRoundTrips()
{
    const f32 kDegree = Math::kPi / 180.0f;
    const s32 kFirst = -170, kLast = 180, kStep = 10;
    u32 errors = 0, checked = 0;
    for (s32 ax = kFirst; ax <= kLast; ax += kStep)
        for (s32 ay = kFirst; ay <= kLast; ay += kStep)
            for (s32 az = kFirst; az <= kLast; az += kStep)
            {
                Quaternion q;
                q.SetFromEulerAngles(ax * kDegree, ay * kDegree, az * kDegree);
                Vector3 back;
                q.ToEulerAngles(back);
                // Angles are compared one by one, so a different triple for the same rotation
                // counts as an error. A Z of 100° comes back as 80° because asin stops at 90°, so
                // a non-zero count is normal.
                const f32 error[3] = {std::fabs(back.x / kDegree - ax), std::fabs(back.y / kDegree - ay),
                                      std::fabs(back.z / kDegree - az)};
                const char *const formats[3] = {"X Error : %f", "Y Error : %f", "Z Error : %f"};
                for (u32 axis = 0; axis < 3; ++axis, ++checked)
                    if (error[axis] > 1.0f)
                    {
                        Log::MessageF(kLogDebug, formats[axis], error[axis]);
                        ++errors;
                    }
            }
    Log::MessageF(kLogDebug, "Errors : %d/%d ", errors, checked);
    return errors;
}

Quaternion &QuaternionMultiply(Quaternion &out, const Quaternion &a, const Quaternion &b)
{
    // The product is complete before it is assigned, which is what lets out alias a or b.
    out = b * a;
    return out;
}
