// Matrix44 products, inversion, projections, look-at bases and decomposition.
#include "EngineCore/LowLevel/Core/Matrix44.h"

#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Core/Quaternion.h"

namespace
{
// Elements are stored column by column: row r of column c is m[4 * c + r]. The first three columns
// hold the axes and elements 12 to 14 the translation, and the bottom row is 3, 7, 11 and 15.
const f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The records of a strided array, three f32 at the start of each.
inline const f32 *Record(const f32 *base, u32 index, s32 stride)
{
    // The stride counts bytes, not floats, and may be negative. The product is formed in 64 bits
    // so that a large index does not wrap.
    return reinterpret_cast<const f32 *>(reinterpret_cast<const u8 *>(base) +
                                         static_cast<s64>(index) * stride);
}
inline f32 *Record(f32 *base, u32 index, s32 stride)
{
    return reinterpret_cast<f32 *>(reinterpret_cast<u8 *>(base) + static_cast<s64>(index) * stride);
}

// Writes three floats only, so whatever else a strided record holds is kept.
inline void Store(f32 *out, const Vector3 &v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

inline void MultiplyInto(f32 *out, const f32 *a, const f32 *b)
{
    for (u32 c = 0; c < 4; ++c)
    {
        // Column c of the product is `a` applied to column c of `b`. All of `a` is read again for
        // each column, so `out` must not overlap it.
        const f32 b0 = b[4 * c], b1 = b[4 * c + 1], b2 = b[4 * c + 2], b3 = b[4 * c + 3];
        for (u32 r = 0; r < 4; ++r)
            out[4 * c + r] = a[r] * b0 + a[4 + r] * b1 + a[8 + r] * b2 + a[12 + r] * b3;
    }
}

// Row i - multiplier · row `pivot` on the left half from column `from`, and on the right
// half only where the pivot row holds a non-zero entry.
inline void EliminateRow(f32 *row, const f32 *pivot, f32 multiplier, u32 from)
{
    // Entries left of `from` keep their old values instead of becoming zero. Invert never reads
    // them again.
    for (u32 c = from; c < 4; ++c)
        row[c] -= multiplier * pivot[c];
    for (u32 c = 4; c < 8; ++c)
        row[c] = pivot[c] != 0.0f ? row[c] - multiplier * pivot[c] : row[c];
}

inline void SwapIfLarger(f32 *&upper, f32 *&lower, u32 column)
{
    // Only the pointers change places, the rows stay where they are in storage. On a tie the upper
    // row stays.
    if (std::fabs(lower[column]) > std::fabs(upper[column]))
    {
        f32 *t = upper;
        upper = lower;
        lower = t;
    }
}
} // namespace

void Matrix44::SetIdentity()
{
    std::memcpy(m, kIdentity, sizeof(m));
}

void Matrix44::Transpose()
{
    // Visits only the pairs above the diagonal. Going over all sixteen elements would swap each
    // pair twice and undo the work.
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = r + 1; c < 4; ++c)
        {
            const f32 t = m[4 * c + r];
            m[4 * c + r] = m[4 * r + c];
            m[4 * r + c] = t;
        }
}

Vector3 Matrix44::TransformCoord(const Vector3 &v) const
{
    const Vector3 p = TransformPoint(v);
    const f32 w = m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15];
    // A w of zero has no finite point to divide down to, so the undivided result is returned.
    return w != 0.0f ? p * (1.0f / w) : p;
}

Vector4 Matrix44::TransformVector4(const Vector4 &v) const
{
    // No division by w takes place here. An input w of 1 includes the translation column, and a w
    // of 0 leaves it out, as suits a direction.
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
            m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
            m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

void Matrix44::TransformPoints(u32 count, const f32 *in, s32 inStride, f32 *out, s32 outStride) const
{
    for (u32 i = 0; i < count; ++i)
    {
        const f32 *p = Record(in, i, inStride);
        // The three inputs are read before the result is stored, so `in` and `out` may be the same
        // array with the same stride.
        Store(Record(out, i, outStride), TransformPoint({p[0], p[1], p[2]}));
    }
}

void Matrix44::TransformNormals(u32 count, const f32 *in, s32 inStride, f32 *out, s32 outStride) const
{
    for (u32 i = 0; i < count; ++i)
    {
        const f32 *p = Record(in, i, inStride);
        Store(Record(out, i, outStride), TransformNormal({p[0], p[1], p[2]}));
    }
}

void Matrix44::TransformCoords(u32 count, const f32 *in, s32 inStride, f32 *out, s32 outStride) const
{
    for (u32 i = 0; i < count; ++i)
    {
        const f32 *p = Record(in, i, inStride);
        // Unlike the two loops above, this one includes the division by w for each record.
        Store(Record(out, i, outStride), TransformCoord({p[0], p[1], p[2]}));
    }
}

void Matrix44::Multiply(const Matrix44 &a, const Matrix44 &b)
{
    // Writing an element of this while it is still an operand would corrupt the rest of
    // the product; only that case pays for the temporary.
    if (this == &a || this == &b)
    {
        MultiplySafe(a, b);
        return;
    }
    MultiplyInto(m, a.m, b.m);
}

void Matrix44::MultiplySafe(const Matrix44 &a, const Matrix44 &b)
{
    // The product is built aside and copied in at the end, so either operand may be this matrix.
    f32 product[16];
    MultiplyInto(product, a.m, b.m);
    std::memcpy(m, product, sizeof(m));
}

f32 Matrix44::Determinant() const
{
    // Cofactor expansion along column 0 (elements 0 to 3); minor(r) drops row r, column 0.
    f32 result = 0.0f;
    for (u32 r = 0; r < 4; ++r)
    {
        // The three rows left after dropping row r: for r = 1 they are 0, 2 and 3.
        u32 rows[3], n = 0;
        for (u32 i = 0; i < 4; ++i)
            if (i != r)
                rows[n++] = i;
        auto e = [this](u32 row, u32 column) { return m[4 * column + row]; };
        const f32 minor = e(rows[0], 1) * (e(rows[1], 2) * e(rows[2], 3) - e(rows[1], 3) * e(rows[2], 2)) -
                          e(rows[0], 2) * (e(rows[1], 1) * e(rows[2], 3) - e(rows[1], 3) * e(rows[2], 1)) +
                          e(rows[0], 3) * (e(rows[1], 1) * e(rows[2], 2) - e(rows[1], 2) * e(rows[2], 1));
        // Cofactor signs alternate down the column, starting with plus.
        result += (r & 1 ? -m[r] : m[r]) * minor;
    }
    return result;
}

// Gaussian elimination with row exchanges brings the left half to upper triangular form, then back
// substitution turns the right half into the inverse. The matrix is written only at the very end,
// so a false return leaves it unchanged.
bool Matrix44::Invert()
{
    // Four augmented rows (M(r, 0..3) | identity row r), exchanged through pointers.
    f32 storage[4][8];
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
        {
            storage[r][c] = m[4 * c + r];
            storage[r][4 + c] = r == c ? 1.0f : 0.0f;
        }
    f32 *r0 = storage[0], *r1 = storage[1], *r2 = storage[2], *r3 = storage[3];
    // With a bottom row of (0, 0, 0, 1), row 3 never wins a pivot comparison and every
    // multiple subtracted from it is zero: its exchanges and eliminations are skipped.
    const bool affine = m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f;

    // Each pivot's reciprocal is taken once and multiplied in: a quarter of the
    // divisions, and the inverse stays within rounding of the divided form.
    if (!affine)
        SwapIfLarger(r2, r3, 0);
    // Comparing neighbours from the bottom up carries the largest entry of the column to the top:
    // 1, 4, 2, 3 becomes 4, 1, 3, 2. Dividing by the largest entry keeps rounding errors small.
    SwapIfLarger(r1, r2, 0);
    SwapIfLarger(r0, r1, 0);
    // The largest entry is zero, so the whole column is and no inverse exists. Only an exact zero
    // is refused here, and a tiny pivot goes through.
    if (r0[0] == 0.0f)
        return false;
    const f32 p0 = 1.0f / r0[0];
    EliminateRow(r1, r0, r1[0] * p0, 1);
    EliminateRow(r2, r0, r2[0] * p0, 1);
    if (!affine)
        EliminateRow(r3, r0, r3[0] * p0, 1);

    if (!affine)
        SwapIfLarger(r2, r3, 1);
    // Row r0 is finished, so the second pivot is sought only among the rows below it.
    SwapIfLarger(r1, r2, 1);
    if (r1[1] == 0.0f)
        return false;
    const f32 p1 = 1.0f / r1[1];
    EliminateRow(r2, r1, r2[1] * p1, 2);
    if (!affine)
        EliminateRow(r3, r1, r3[1] * p1, 2);

    if (!affine)
        SwapIfLarger(r2, r3, 2);
    if (r2[2] == 0.0f)
        return false;
    const f32 p2 = 1.0f / r2[2];
    if (!affine)
        EliminateRow(r3, r2, r3[2] * p2, 3);

    // For an affine matrix this entry is still the 1 it started with, so the test cannot fail
    // there.
    if (r3[3] == 0.0f)
        return false;
    const f32 p3 = 1.0f / r3[3];

    // Solves from the bottom row up, since each row subtracts the finished results of the rows
    // below it. Each pass completes one column of the inverse.
    for (u32 c = 4; c < 8; ++c)
    {
        r3[c] *= p3;
        r2[c] = (r2[c] - r2[3] * r3[c]) * p2;
        r1[c] = (r1[c] - r1[3] * r3[c] - r1[2] * r2[c]) * p1;
        r0[c] = (r0[c] - r0[3] * r3[c] - r0[2] * r2[c] - r0[1] * r1[c]) * p0;
    }

    // The exchanges moved pointers only, so the result must be read in pointer order, not storage
    // order.
    const f32 *rows[4] = {r0, r1, r2, r3};
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            m[4 * c + r] = rows[r][4 + c];
    return true;
}

bool Matrix44::SetInverse(const Matrix44 &source)
{
    if (this != &source)
        std::memcpy(m, source.m, sizeof(m));
    // When this returns false, the matrix holds a plain copy of the source.
    return Invert();
}

void Matrix44::SetFromTranslationRotation(const Vector3 &translation, const Quaternion &rotation)
{
    // The shortcut avoids computing the rotation columns. Both branches fill the bottom row, so
    // nothing of the earlier contents survives.
    if (rotation.IsExactIdentity())
    {
        std::memcpy(m, kIdentity, sizeof(m));
    }
    else
    {
        Vector3 c0, c1, c2;
        rotation.GetRotationColumns(c0, c1, c2);
        m[0] = c0.x, m[1] = c0.y, m[2] = c0.z, m[3] = 0.0f;
        m[4] = c1.x, m[5] = c1.y, m[6] = c1.z, m[7] = 0.0f;
        m[8] = c2.x, m[9] = c2.y, m[10] = c2.z, m[11] = 0.0f;
        m[15] = 1.0f;
    }
    // Has to come after the branches, because copying the identity clears these three elements.
    m[12] = translation.x;
    m[13] = translation.y;
    m[14] = translation.z;
}

void Matrix44::SetFromTranslationRotationScale(const Vector3 &translation, const Quaternion &rotation,
                                               const Vector3 &scale)
{
    SetFromTranslationRotation(translation, rotation);
    // Scaling the finished rotation columns makes a transformed point scaled first, then rotated,
    // then moved.
    ScaleAxes(scale);
}

void Matrix44::ScaleAxes(const Vector3 &s)
{
    const f32 factors[3] = {s.x, s.y, s.z};
    for (u32 column = 0; column < 3; ++column)
    {
        // The translation and the bottom row stay as they are. For a bottom row of (0, 0, 0, 1)
        // this equals multiplying by a scale matrix on the right.
        for (u32 row = 0; row < 3; ++row)
            m[4 * column + row] *= factors[column];
    }
}

Matrix44 &Matrix44::ScaleUniform(f32 s)
{
    // Factors this close to 1 are dropped entirely, so repeated calls with such a factor do not
    // add up.
    if (std::fabs(s - 1.0f) < 1e-6f)
        return *this;
    ScaleAxes({s, s, s});
    return *this;
}

void Matrix44::Rotate(const Quaternion &q)
{
    if (q.IsExactIdentity())
        return;
    Vector3 r[3];
    q.GetRotationColumns(r[0], r[1], r[2]);
    // Each new column mixes all three old ones, so they are copied before the first is
    // overwritten. The new rotation acts on a point before the existing transform, and the
    // translation is unaffected.
    const Vector3 old[3] = {{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}};
    for (u32 c = 0; c < 3; ++c)
        Store(m + 4 * c, old[0] * r[c].x + old[1] * r[c].y + old[2] * r[c].z);
}

void Matrix44::SetFrustum(f32 left, f32 right, f32 bottom, f32 top, f32 nearZ, f32 farZ)
{
    std::memset(m, 0, sizeof(m));
    // Maps the near rectangle to [-1, 1] in x and y. Opposite edges must differ, as must nearZ and
    // farZ, since their differences are divisors.
    m[0] = 2.0f * nearZ / (right - left);
    m[5] = 2.0f * nearZ / (top - bottom);
    m[8] = (right + left) / (right - left);
    m[9] = (top + bottom) / (top - bottom);
    m[10] = -(farZ + nearZ) / (farZ - nearZ);
    // Makes the resulting w equal to -z, so visible points have negative z. With near 1 and far 3,
    // z = -1 ends at depth -1 and z = -3 at depth 1.
    m[11] = -1.0f;
    m[14] = -2.0f * farZ * nearZ / (farZ - nearZ);
}

void Matrix44::SetPerspective(f32 horizontalAngle, f32 verticalAngle, f32 nearZ, f32 farZ,
                              bool zeroToOneDepth)
{
    // The angle is in radians and measures half the vertical opening: at pi/4 the tangent is 1,
    // and so is the y scale.
    const f32 t = std::tan(verticalAngle);
    std::memset(m, 0, sizeof(m));
    m[0] = horizontalAngle / (verticalAngle * t);
    m[5] = 1.0f / t;
    m[11] = -1.0f;
    if (zeroToOneDepth)
    {
        // Depth runs from 0 to 1 here: near 1 and far 3 give -1.5 for both elements, so z = -1
        // maps to 0 and z = -3 to 3 / 3 = 1. The other branch gives -1 to 1.
        m[10] = -farZ / (farZ - nearZ);
        m[14] = -farZ * nearZ / (farZ - nearZ);
    }
    else
    {
        m[10] = -(farZ + nearZ) / (farZ - nearZ);
        m[14] = -2.0f * farZ * nearZ / (farZ - nearZ);
    }
}

void Matrix44::SetPerspectiveShifted(f32 horizontalAngle, f32 verticalAngle, f32 nearZ, f32 farZ, f32 shift,
                                     f32 shiftDistance)
{
    const f32 t = nearZ * std::tan(verticalAngle);
    const f32 w = t * verticalAngle / horizontalAngle;
    // Scales the shift down to the near plane by similar triangles: a shift of 1 with nearZ 1 and
    // shiftDistance 3 moves the window by 0.25. Both side edges move alike, so its width is
    // unchanged.
    const f32 o = shift * nearZ / (nearZ + shiftDistance);
    SetFrustum(o - w, o + w, -t, t, nearZ, farZ);
}

void Matrix44::SetPerspectiveWindow(f32 horizontalAngle, f32 verticalAngle, f32 nearZ, f32 farZ, f32 x0,
                                    f32 y0, f32 x1, f32 y1)
{
    const f32 t = nearZ * std::tan(verticalAngle);
    const f32 w = t * verticalAngle / horizontalAngle;
    // The window is given in fractions of the full view, from the left and bottom edges. x0 = 0
    // and x1 = 1 keep the full width, while 0.5 and 1 select the right half.
    SetFrustum(-w + 2.0f * w * x0, -w + 2.0f * w * x1, -t + 2.0f * t * y0, -t + 2.0f * t * y1, nearZ, farZ);
}

void Matrix44::SetOrthographic(const Vector2 &min, const Vector2 &max, f32 nearZ, f32 farZ,
                               bool zeroToOneDepth)
{
    // A degenerate extent gives a zero scale instead of an infinite one.
    auto inverseExtent = [](f32 extent) { return std::fabs(extent) < 1e-6f ? 0.0f : 1.0f / extent; };
    const f32 sx = inverseExtent(max.x - min.x);
    const f32 sy = inverseExtent(max.y - min.y);
    const f32 sz = inverseExtent(farZ - nearZ);
    std::memset(m, 0, sizeof(m));
    // For x from 0 to 10 the scale is 0.2 and the offset -1, so 0 lands on -1 and 10 on 1.
    m[0] = 2.0f * sx;
    m[5] = 2.0f * sy;
    m[12] = -(max.x + min.x) * sx;
    m[13] = -(max.y + min.y) * sy;
    m[15] = 1.0f;
    if (zeroToOneDepth)
    {
        // Maps z = -nearZ to 0 and z = -farZ to 1, while the other branch maps them to -1 and 1.
        m[10] = -sz;
        m[14] = -nearZ * sz;
    }
    else
    {
        m[10] = -2.0f * sz;
        m[14] = -(farZ + nearZ) * sz;
    }
}

void Matrix44::SetObliqueNearPlane(const Matrix44 &viewProjection, const Vector4 &plane,
                                   bool raiseNegativeOffset)
{
    // Planes transform by the inverse transpose; a singular matrix is used as it is.
    Matrix44 inverseTranspose = viewProjection;
    inverseTranspose.Invert();
    inverseTranspose.Transpose();
    Vector4 p = inverseTranspose.TransformVector4(plane);
    // Brings the z coefficient to magnitude 1, so that the shift of w by 1 below has a fixed
    // meaning. A vanishing z is left unscaled to avoid dividing by almost nothing.
    if (std::fabs(p.z) > 1e-6f)
    {
        const f32 k = 1.0f / std::fabs(p.z);
        p = {p.x * k, p.y * k, p.z * k, p.w * k};
    }
    p.w -= 1.0f;
    // Negates all four so that z ends up non-negative. A plane of (0, 0, -2, 4) is scaled to (0,
    // 0, -1, 2), shifted to (0, 0, -1, 1) and turned into (0, 0, 1, -1). Raising the offset then
    // makes w 0.
    if (p.z < 0.0f)
        p = {-p.x, -p.y, -p.z, -p.w};
    if (raiseNegativeOffset && p.w < 0.0f)
        p.w += 1.0f;
    SetIdentity();
    // The plane becomes row 2 of an identity, so applying this matrix replaces z by the plane's
    // value at the point and keeps x, y and w.
    m[2] = p.x;
    m[6] = p.y;
    m[10] = p.z;
    m[14] = p.w;
}

namespace
{
void SetBasis(Matrix44 &matrix, const Vector3 &x, const Vector3 &y, const Vector3 &z, const Vector3 &position)
{
    // All sixteen elements are written, so the matrix needs no earlier set-up.
    f32 *m = matrix.m;
    m[0] = x.x, m[1] = x.y, m[2] = x.z, m[3] = 0.0f;
    m[4] = y.x, m[5] = y.y, m[6] = y.z, m[7] = 0.0f;
    m[8] = z.x, m[9] = z.y, m[10] = z.z, m[11] = 0.0f;
    m[12] = position.x, m[13] = position.y, m[14] = position.z, m[15] = 1.0f;
}
} // namespace

void Matrix44::SetLookAt(const Vector3 &position, const Vector3 &target, const Vector3 &up,
                         const Vector3 &scale)
{
    // The z axis points from the target back to the position, so the local -z direction faces the
    // target.
    const Vector3 z = (position - target).GetNormalized();
    // Not normalised: x and y have unit length before scaling only when `up` is a unit vector at
    // right angles to z.
    const Vector3 x = up.Cross(z);
    const Vector3 y = z.Cross(x);
    SetBasis(*this, x * scale.x, y * scale.y, z * scale.z, position);
}

void Matrix44::SetLookAt(const Vector3 &position, const Vector3 &target, const Vector3 &up, f32 scale)
{
    SetLookAt(position, target, up, Vector3{scale, scale, scale});
}

void Matrix44::SetLookAtUpright(const Vector3 &position, const Vector3 &target, const Vector3 &up,
                                const Vector3 &scale)
{
    const Vector3 x = up.Cross(position - target).GetNormalized();
    // Keeps `up` as the y axis and levels the view instead. With `up` (0, 1, 0) and an offset of
    // (0, 3, 4), z becomes (0, 0, 1) and the height difference drops out.
    const Vector3 z = x.Cross(up);
    SetBasis(*this, x * scale.x, up * scale.y, z * scale.z, position);
}

void Matrix44::SetLookTowards(const Vector3 &position, const Vector3 &target, const Vector3 &up)
{
    // Here z points at the target, the opposite of SetLookAt. `up` need not be perpendicular or of
    // unit length, but it must not be parallel to the view.
    const Vector3 z = (target - position).GetNormalized();
    const Vector3 x = up.Cross(z).GetNormalized();
    const Vector3 y = z.Cross(x).GetNormalized();
    SetBasis(*this, x, y, z, position);
}

bool Matrix44::Decompose(Vector3 &translation, Quaternion &rotation, Vector3 &scale, Vector3 &shear) const
{
    // Everything below is divided by this element. On a false return none of the outputs has been
    // written.
    if (std::fabs(m[15]) < 1e-6f)
        return false;
    const f32 k = 1.0f / m[15];
    translation = Vector3{m[12], m[13], m[14]} * k;
    Vector3 x = Vector3{m[0], m[1], m[2]} * k;
    Vector3 y = Vector3{m[4], m[5], m[6]} * k;
    Vector3 z = Vector3{m[8], m[9], m[10]} * k;

    // Gram-Schmidt: what each axis holds of the earlier ones is the shear.
    scale.x = x.GetLength();
    x.Normalize();
    shear.x = x.Dot(y);
    // Must come before the length is taken, or the shear would count as scale. For x = (1, 0, 0)
    // and y = (2, 4, 0) the raw shear is 2, y becomes (0, 4, 0), its scale is 4 and the final
    // shear.x 0.5.
    y -= x * shear.x;
    scale.y = y.GetLength();
    y.Normalize();
    shear.y = x.Dot(z);
    z -= x * shear.y;
    shear.x = shear.x / scale.y;
    // Taken from z after its x part is gone, so z ends up at right angles to both other axes.
    shear.z = y.Dot(z);
    z -= y * shear.z;
    scale.z = z.GetLength();
    z.Normalize();
    shear.y = shear.y / scale.z;
    shear.z = shear.z / scale.z;

    // A negative triple product means the axes are mirrored, which a rotation cannot express.
    // Negating the axes and the scales together leaves their products unchanged: a mirror in x
    // alone gives a scale of (-1, -1, -1) and a half turn about x.
    if (x.Dot(y.Cross(z)) < 0.0f)
    {
        scale = -scale;
        x = -x;
        y = -y;
        z = -z;
    }
    rotation.SetFromAxes(x, y, z);
    return true;
}
