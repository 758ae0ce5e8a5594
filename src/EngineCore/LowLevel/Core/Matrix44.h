// 4×4 float matrix: point, direction and homogeneous transforms, products, inversion,
// projections, look-at bases and decomposition.
//
// Element (row r, column c) is m[4c + r] (column-major); points are column vectors,
// p' = M·p, so a product A·B applies B first. m[12..14] hold the translation; columns 0, 1
// and 2 are the images of the local X, Y and Z axes.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Core/Vector3.h"
#include "EngineCore/LowLevel/Core/Vector4.h"

struct Quaternion;

// A plain value: no constructor work; every Set* writes all 16 elements.
struct Matrix44
{
    f32 m[16];

    void SetIdentity();
    void Transpose();

    Vector3 TransformPoint(const Vector3 &v) const
    {
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12], m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13],
                m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14]};
    }
    // The upper 3×3 only.
    Vector3 TransformNormal(const Vector3 &v) const
    {
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                m[2] * v.x + m[6] * v.y + m[10] * v.z};
    }
    // TransformPoint divided by w; undivided when w is exactly 0.
    Vector3 TransformCoord(const Vector3 &v) const;
    Vector4 TransformVector4(const Vector4 &v) const;

    // Strided arrays: each record starts with three f32; strides are in bytes. Each
    // record is read whole before it is written, so out may be exactly in.
    void TransformPoints(u32 count, const f32 *in, s32 inStride, f32 *out, s32 outStride) const;
    void TransformNormals(u32 count, const f32 *in, s32 inStride, f32 *out, s32 outStride) const;
    void TransformCoords(u32 count, const f32 *in, s32 inStride, f32 *out, s32 outStride) const;

    // this = a·b. Straight into this when it is neither operand; through a temporary
    // when it is one of them, so the product is right either way.
    void Multiply(const Matrix44 &a, const Matrix44 &b);
    // this = a·b, always through a temporary.
    void MultiplySafe(const Matrix44 &a, const Matrix44 &b);
    f32 Determinant() const;
    // Gauss-Jordan with partial pivoting; false and untouched when an exact zero pivot
    // shows the matrix singular (there is no tolerance).
    bool Invert();
    // Copies source and inverts the copy; on a singular source this holds the copy.
    bool SetInverse(const Matrix44 &source);

    // Upper 3×3 = R(rotation) (any non-zero length), translation in m[12..14], bottom row
    // (0, 0, 0, 1). Exactly (0, 0, 0, ±1) writes the identity without arithmetic.
    void SetFromTranslationRotation(const Vector3 &translation, const Quaternion &rotation);
    // SetFromTranslationRotation, then ScaleAxes.
    void SetFromTranslationRotationScale(const Vector3 &translation, const Quaternion &rotation,
                                         const Vector3 &scale);
    // Multiplies the X, Y and Z basis columns by s.x, s.y and s.z; the translation and the
    // last row stay.
    void ScaleAxes(const Vector3 &s);
    // Multiplies the nine basis elements by s, unless s is within 1e-6 of 1 (the matrix is
    // then left bit for bit as it was).
    Matrix44 &ScaleUniform(f32 s);
    // Upper 3×3 = upper 3×3 · R(q): q acts in the matrix's local frame.
    void Rotate(const Quaternion &q);
    // Translation += upper 3×3 · v: a translation by v applied before the matrix.
    void TranslateLocal(const Vector3 &v)
    {
        m[12] += m[0] * v.x + m[4] * v.y + m[8] * v.z;
        m[13] += m[1] * v.x + m[5] * v.y + m[9] * v.z;
        m[14] += m[2] * v.x + m[6] * v.y + m[10] * v.z;
    }

    // Clip depth -1 at the near plane and +1 at the far plane.
    void SetFrustum(f32 left, f32 right, f32 bottom, f32 top, f32 nearZ, f32 farZ);
    // verticalAngle is the half-angle of the view; horizontalAngle is verticalAngle times
    // the aspect factor. With zeroToOneDepth near maps to 0 and far to 1.
    void SetPerspective(f32 horizontalAngle, f32 verticalAngle, f32 nearZ, f32 farZ, bool zeroToOneDepth);
    void SetPerspectiveShifted(f32 horizontalAngle, f32 verticalAngle, f32 nearZ, f32 farZ, f32 shift,
                               f32 shiftDistance);
    // (x0, y0)-(x1, y1): a sub-window as fractions of the full one from its left and bottom.
    void SetPerspectiveWindow(f32 horizontalAngle, f32 verticalAngle, f32 nearZ, f32 farZ, f32 x0, f32 y0,
                              f32 x1, f32 y1);
    void SetOrthographic(const Vector2 &min, const Vector2 &max, f32 nearZ, f32 farZ, bool zeroToOneDepth);
    // The identity with its depth row replaced so that, multiplied into a projection,
    // the near clipping plane lies on `plane` (world space).
    void SetObliqueNearPlane(const Matrix44 &viewProjection, const Vector4 &plane, bool raiseNegativeOffset);

    // Z = normalise(position - target), X = up × Z, Y = Z × X (X and Y not normalised),
    // the columns scaled per axis.
    void SetLookAt(const Vector3 &position, const Vector3 &target, const Vector3 &up, const Vector3 &scale);
    void SetLookAt(const Vector3 &position, const Vector3 &target, const Vector3 &up, f32 scale);
    // X = normalise(up × (position - target)), Y = up, Z = X × up, columns scaled.
    void SetLookAtUpright(const Vector3 &position, const Vector3 &target, const Vector3 &up,
                          const Vector3 &scale);
    // Z points at the target; all three axes normalised; no scale.
    void SetLookTowards(const Vector3 &position, const Vector3 &target, const Vector3 &up);

    // Inverse of M = T·R·H·S (H unit upper-triangular shear with H(0,1) = shear.x,
    // H(0,2) = shear.y, H(1,2) = shear.z). False, writing nothing, when |m15| < 1e-6.
    // A mirroring matrix gives all three scale components negative.
    bool Decompose(Vector3 &translation, Quaternion &rotation, Vector3 &scale, Vector3 &shear) const;
};
