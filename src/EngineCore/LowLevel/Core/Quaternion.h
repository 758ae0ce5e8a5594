// Rotation quaternion {x, y, z, w} and its conversions to and from axes, axis and angle,
// Euler angles and yaw/pitch/roll.
//
// Convention shared with Matrix44 and Transform: R(q), the matrix that
// Matrix44::SetFromTranslationRotation builds, is the transpose of the textbook Hamilton
// matrix, so R(q)·v = conj(q)·v·q. Rotating first by a and then by b is the product a·b
// (the left factor acts first), R(a·b) = R(b)·R(a), and a child's global rotation is its
// local rotation times its parent's global rotation. q and -q are the same rotation.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

struct Quaternion
{
    f32 x, y, z, w;

    // Hamilton product.
    Quaternion operator*(const Quaternion &q) const
    {
        return {w * q.x + q.w * x + y * q.z - z * q.y, w * q.y + q.w * y + z * q.x - x * q.z,
                w * q.z + q.w * z + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    Quaternion operator-() const { return {-x, -y, -z, -w}; }
    Quaternion GetConjugate() const { return {-x, -y, -z, w}; }
    f32 Dot(const Quaternion &q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }
    f32 GetSquaredLength() const { return x * x + y * y + z * z + w * w; }
    // Exactly (0, 0, 0, ±1): callers skip all rotation arithmetic for it.
    bool IsExactIdentity() const { return x == 0.0f && y == 0.0f && z == 0.0f && (w == 1.0f || w == -1.0f); }

    // The columns of R(q), the images of the X, Y and Z axes. The squared norm divides
    // out, so q need not be of unit length.
    void GetRotationColumns(Vector3 &xAxis, Vector3 &yAxis, Vector3 &zAxis) const;
    // R(q)·v, the rotation every matrix built from q applies.
    Vector3 ApplyRotation(const Vector3 &v) const;
    // R(q)ᵀ·v, undoing ApplyRotation.
    Vector3 ApplyInverseRotation(const Vector3 &v) const;
    // q·v·conj(q), which for a unit q is R(q)ᵀ·v: the opposite turn of ApplyRotation.
    Vector3 RotateVector(const Vector3 &v) const;

    // The quaternion whose R has the three (orthonormal, right-handed) vectors as
    // columns. Not validated and not normalised.
    void SetFromAxes(const Vector3 &xAxis, const Vector3 &yAxis, const Vector3 &zAxis);
    // An axis of squared length up to 1e-6 gives the identity; other axes need not be unit.
    void SetFromAxisAngle(const Vector3 &axis, f32 angle);
    // False (angle 0) for a rotation by 0; the axis is then left alone unless it is
    // shorter than 1e-6, in which case it becomes (0, 1, 0).
    bool ToAxisAngle(Vector3 &axis, f32 &angle) const;
    // Qy(y)·Qz(z)·Qx(x): the Y turn acts first, then Z, then X.
    void SetFromEulerAngles(f32 x, f32 y, f32 z);
    // Inverse of SetFromEulerAngles; near the poles (|z| above about 86.4°) x is 0.
    bool ToEulerAngles(Vector3 &angles) const;
    // Qz(roll)·Qx(pitch)·Qy(yaw): roll acts first, then pitch, then yaw.
    void SetFromYawPitchRoll(f32 yaw, f32 pitch, f32 roll);
    // Inverse of SetFromYawPitchRoll for yaw in (-π, π), pitch and roll in (-π/2, π/2);
    // all zero when the rotated up axis points downwards.
    bool ToYawPitchRoll(f32 &yaw, f32 &pitch, f32 &roll) const;

    // Logs "x y z w" as a message on channel 0.
    void Print() const;
    // Diagnostic: converts every point of a 10° grid of Euler angles (-170° to 180°) to a
    // quaternion and back, logs on channel 1 each axis more than 1° off and then the
    // error count out of the 139968 axes checked; returns that count.
    static u32 CheckEulerAngleRoundTrips();
};

// out = b·a, the Hamilton product with b on the left, which by the convention above turns by
// b first and then by a; out may be a or b. Returns out.
Quaternion &QuaternionMultiply(Quaternion &out, const Quaternion &a, const Quaternion &b);
