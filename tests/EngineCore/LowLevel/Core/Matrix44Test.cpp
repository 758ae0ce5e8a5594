/*
 * Checks Matrix44 against tables of expected results and against identities that its operations
 * must satisfy. Elements are column-major, m[4 * column + row], with the translation in m[12] to
 * m[14] and the bottom row in m[3], m[7], m[11] and m[15]. Tolerant comparisons serve where
 * rounding may differ, while SameBits serves where two routes must give identical floats or where
 * a matrix must stay unchanged. The tests share only constant data, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "MathReferenceData.h"
#include "MathTestHelpers.h"

namespace
{
// Stricter than comparing floats with ==: 0.0 and -0.0 count as different, while NaNs with the
// same bit pattern count as equal.
bool SameBits(const Matrix44 &a, const Matrix44 &b)
{
    return std::memcmp(a.m, b.m, sizeof(a.m)) == 0;
}

// Its columns are (1, 2, 3, 0.5), (-1, 4, 0, 2), (5, -2, 1, 3) and (7, 8, 9, 1). The bottom row
// 0.5, 2, 3, 1 is deliberately not that of an affine matrix, so an operation that wrongly skips or
// touches that row shows up.
const Matrix44 kSample = {{1, 2, 3, 0.5f, -1, 4, 0, 2, 5, -2, 1, 3, 7, 8, 9, 1}};
} // namespace

TEST(Matrix44, InverseMatchesNumpy)
{
    for (const InverseCase &c : kInverseCases)
    {
        const Matrix44 source = MatrixFrom(c.m);
        Matrix44 inverse;
        ASSERT_TRUE(inverse.SetInverse(source));
        ExpectMatrixNear(inverse, c.inverse, 1e-5f, "SetInverse");
        Matrix44 inPlace = source;
        ASSERT_TRUE(inPlace.Invert());
        // The in-place and two-matrix forms must agree to the last bit, not just within the
        // tolerance, so a change to the arithmetic of one has to be made in the other too.
        EXPECT_TRUE(SameBits(inPlace, inverse));
        // The determinants of a matrix and its inverse multiply to 1.
        EXPECT_NEAR(source.Determinant() * inverse.Determinant(), 1.0f, 1e-4f);
    }
}

// A permutation matrix is orthogonal, so its inverse equals its transpose. With only ones and
// zeros there is nothing to round, which allows a bitwise check that would even notice a stray
// -0.0.
TEST(Matrix44, InverseOfPermutationIsItsTransposeExactly)
{
    // Rows 0..3 hold their 1 in columns 2, 0, 3, 1: every column needs row exchanges.
    Matrix44 p = {};
    const int columnOfRow[4] = {2, 0, 3, 1};
    for (int r = 0; r < 4; ++r)
        p.m[4 * columnOfRow[r] + r] = 1.0f;
    Matrix44 transposed = p;
    transposed.Transpose();
    ASSERT_TRUE(p.Invert());
    EXPECT_TRUE(SameBits(p, transposed));
    EXPECT_EQ(transposed.Determinant(), -1.0f); // a cycle of four rows is odd
}

TEST(Matrix44, SingularMatrixIsLeftUntouched)
{
    // A zero column, a zero row, and a zero last pivot.
    Matrix44 zeroColumn = kSample;
    // Elements 4 to 7 are the whole of column 1; elements 2, 6, 10 and 14 below are the whole of
    // row 2.
    zeroColumn.m[4] = zeroColumn.m[5] = zeroColumn.m[6] = zeroColumn.m[7] = 0.0f;
    Matrix44 zeroRow = kSample;
    zeroRow.m[2] = zeroRow.m[6] = zeroRow.m[10] = zeroRow.m[14] = 0.0f;
    Matrix44 projection;
    projection.SetOrthographic({0, 0}, {0, 1}, 0, 1, false); // m0 = 0
    for (const Matrix44 &singular : {zeroColumn, zeroRow, projection})
    {
        Matrix44 m = singular;
        EXPECT_FALSE(m.Invert());
        EXPECT_TRUE(SameBits(m, singular));
        Matrix44 target = kSample;
        // On failure SetInverse leaves the target holding a copy of the singular source, not its
        // earlier kSample content. A caller that needs the old value must keep it elsewhere.
        EXPECT_FALSE(target.SetInverse(singular));
        EXPECT_TRUE(SameBits(target, singular));
    }
}

TEST(Matrix44, ProductMatchesNumpyAlsoIntoAnOperand)
{
    for (const ProductCase &c : kProductCases)
    {
        const Matrix44 a = MatrixFrom(c.a), b = MatrixFrom(c.b);
        Matrix44 product;
        product.Multiply(a, b);
        ExpectMatrixNear(product, c.product, 1e-6f, "a·b");

        // The result may overwrite either operand. Storing elements of the product before all the
        // reads that depend on the old ones would spoil the later sums, which these aliased calls
        // would reveal.
        Matrix44 intoA = a;
        intoA.Multiply(intoA, b);
        EXPECT_TRUE(SameBits(intoA, product));
        Matrix44 intoB = b;
        intoB.Multiply(a, intoB);
        EXPECT_TRUE(SameBits(intoB, product));
        Matrix44 safe;
        safe.MultiplySafe(a, b);
        EXPECT_TRUE(SameBits(safe, product));

        Matrix44 square, squareInPlace = a;
        square.Multiply(a, a);
        // Here the destination is both operands at once, the hardest case of aliasing.
        squareInPlace.Multiply(squareInPlace, squareInPlace);
        EXPECT_TRUE(SameBits(squareInPlace, square));
    }
}

TEST(Matrix44, PointNormalCoordAndVector4Transforms)
{
    // For v = (2, -1, 3) the point image is (25, 2, 18). Leaving out column 3 gives the normal
    // image (18, -6, 9).
    const Matrix44 &m = kSample;
    const Vector3 v = {2, -1, 3};
    // Column-major: the point is x·column0 + y·column1 + z·column2 + column3.
    ExpectVectorNear(m.TransformPoint(v), {2 * 1 + 1 + 15 + 7, 2 * 2 - 4 - 6 + 8, 2 * 3 + 0 + 3 + 9});
    ExpectVectorNear(m.TransformNormal(v), {2 * 1 + 1 + 15, 2 * 2 - 4 - 6, 2 * 3 + 0 + 3});
    // The bottom row 0.5, 2, 3, 1 gives w = 1 - 2 + 9 + 1 = 9, so TransformCoord must return
    // (25/9, 2/9, 2).
    const f32 w = 2 * 0.5f - 2 + 3 * 3 + 1;
    const Vector3 point = m.TransformPoint(v);
    ExpectVectorNear(m.TransformCoord(v), point * (1.0f / w));
    // The input w scales column 3: with 0.5 the x result is 18 + 3.5 = 21.5, and w loses half of
    // m[15], giving 8.5.
    const Vector4 h = m.TransformVector4({2, -1, 3, 0.5f});
    EXPECT_FLOAT_EQ(h.x, 2 * 1 + 1 + 15 + 3.5f);
    EXPECT_FLOAT_EQ(h.w, w - 0.5f);

    // w exactly 0: TransformCoord returns the undivided point.
    Matrix44 flat = m;
    // With a bottom row of zeros, w is 0 for every finite point, so the division has to be skipped
    // to avoid infinities or NaN.
    flat.m[3] = flat.m[7] = flat.m[11] = flat.m[15] = 0.0f;
    const Vector3 undivided = flat.TransformCoord(v);
    EXPECT_EQ(undivided, flat.TransformPoint(v));
}

TEST(Matrix44, StridedArraysMatchTheSingleForms)
{
    // The uv pair makes the input records 20 bytes apart while the output rows are 16 bytes apart,
    // so the two strides must be applied separately, and both are counted in bytes.
    struct Vertex
    {
        f32 position[3];
        f32 uv[2];
    };
    const Vertex in[3] = {{{1, 2, 3}, {9, 9}}, {{-4, 0.5f, 2}, {9, 9}}, {{0, 0, 0}, {9, 9}}};
    f32 out[3][4];
    const Matrix44 &m = kSample;
    m.TransformPoints(3, in[0].position, sizeof(Vertex), out[0], sizeof(out[0]));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(VectorFrom(out[i]), m.TransformPoint(VectorFrom(in[i].position)));
    m.TransformNormals(3, in[0].position, sizeof(Vertex), out[0], sizeof(out[0]));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(VectorFrom(out[i]), m.TransformNormal(VectorFrom(in[i].position)));
    m.TransformCoords(3, in[0].position, sizeof(Vertex), out[0], sizeof(out[0]));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(VectorFrom(out[i]), m.TransformCoord(VectorFrom(in[i].position)));

    // In place: each record is read whole before it is written.
    Vertex inPlace[3];
    std::memcpy(inPlace, in, sizeof(in));
    // Input and output strides are equal here, so each result lands on its own source record. The
    // uv check shows that only three floats are written per record.
    m.TransformPoints(3, inPlace[0].position, sizeof(Vertex), inPlace[0].position, sizeof(Vertex));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(VectorFrom(inPlace[i].position), m.TransformPoint(VectorFrom(in[i].position)));
        EXPECT_EQ(inPlace[i].uv[0], 9.0f);
    }

    f32 untouched[3] = {7, 7, 7};
    // A count of 0 must write nothing at all.
    m.TransformPoints(0, in[0].position, sizeof(Vertex), untouched, 12);
    EXPECT_EQ(untouched[0], 7.0f);
}

TEST(Matrix44, RotationFromQuaternionOfAnyLength)
{
    Matrix44 identity;
    identity.SetIdentity();
    // Components are in the order x, y, z, w. A quaternion and its negative describe the same
    // rotation, and a length of 2 must not scale the result.
    const Quaternion identities[] = {{0, 0, 0, 1}, {0, 0, 0, -1}, {0, 0, 0, 2}};
    for (const Quaternion &q : identities)
    {
        Matrix44 m;
        // Fills every element with a NaN, so any element the setter fails to write spoils the
        // comparison with the identity.
        std::memset(m.m, 0xFF, sizeof(m.m));
        m.SetFromTranslationRotation({0, 0, 0}, q);
        EXPECT_TRUE(SameBits(m, identity));
    }

    Matrix44 scaled, unit;
    // A 90 degree turn about Z, with squared length 8. Used as if it were of unit length, the
    // usual formula would give m[0] = 1 - 2 * 2 * 2 = -7 instead of 0.
    scaled.SetFromTranslationRotation({1, 2, 3}, {0, 0, 2, 2});
    const f32 h = std::sqrt(0.5f);
    unit.SetFromTranslationRotation({1, 2, 3}, {0, 0, h, h});
    ExpectMatrixNear(scaled, unit.m, 1e-6f);
    EXPECT_EQ(scaled.m[12], 1.0f);
    EXPECT_EQ(scaled.m[14], 3.0f);
    EXPECT_EQ(scaled.m[3], 0.0f);
    EXPECT_EQ(scaled.m[15], 1.0f);
}

TEST(Matrix44, RotateActsInTheLocalFrame)
{
    Quaternion q;
    q.SetFromAxisAngle({1, 2, -1}, 0.7f);
    Matrix44 rotated = kSample, expected;
    rotated.Rotate(q);
    expected.Multiply(kSample, RotationMatrix(q));
    // Only the upper 3 x 3 part is compared with the full product. The rotation matrix has zeros
    // below its basis, so kSample's translation does not enter these nine sums.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(rotated.m[4 * c + r], expected.m[4 * c + r], 1e-5f);
    // A full product would also mix the bottom row with the rotation. Rotate leaves it alone, so
    // these elements are compared with the original matrix rather than with expected.
    for (int i : {3, 7, 11, 12, 13, 14, 15})
        EXPECT_EQ(rotated.m[i], kSample.m[i]);

    Matrix44 unchanged = kSample;
    // The negative identity quaternion is still no rotation, and the result must be exact.
    unchanged.Rotate({0, 0, 0, -1});
    EXPECT_TRUE(SameBits(unchanged, kSample));
}

TEST(Matrix44, TranslateLocalIsATranslationAppliedFirst)
{
    // M · T(v) for an affine M: the same point image as moving the point by v first.
    const Vector3 v = {0.5f, -2.0f, 3.0f};
    Matrix44 affine = kSample;
    // With kSample's own bottom row the full product would change m[15] from 1 to 1 + 0.25 - 4 + 9
    // = 6.25. Clearing these three elements keeps it at 1.
    affine.m[3] = affine.m[7] = affine.m[11] = 0.0f;
    Matrix44 moved = affine, translation, expected;
    // The offset is carried through the basis before it is added: m[12] becomes 7 + 0.5 + 2 + 15 =
    // 24.5, not 7.5.
    moved.TranslateLocal(v);
    translation.SetIdentity();
    translation.m[12] = v.x;
    translation.m[13] = v.y;
    translation.m[14] = v.z;
    expected.Multiply(affine, translation);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(moved.m[i], expected.m[i], 1e-5f) << i;
}

TEST(Matrix44, ProjectionsMatchTheTextbookMatrices)
{
    for (const FrustumCase &c : kFrustumCases)
    {
        // The perspective and orthographic blocks below reuse one matrix for successive setters,
        // so each setter must also overwrite what the previous one left behind.
        Matrix44 m;
        m.SetFrustum(c.bounds[0], c.bounds[1], c.bounds[2], c.bounds[3], c.bounds[4], c.bounds[5]);
        ExpectMatrixNear(m, c.m, 1e-5f, "SetFrustum");
    }
    for (const PerspectiveCase &c : kPerspectiveCases)
    {
        // All perspective setters share the first four arguments. Entries 4 to 7 are the extra
        // ones for the window form, and 8 and 9 those for the shifted form.
        const f32 *a = c.args;
        Matrix44 m;
        m.SetPerspective(a[0], a[1], a[2], a[3], false);
        ExpectMatrixNear(m, c.m, 1e-5f, "SetPerspective");
        m.SetPerspective(a[0], a[1], a[2], a[3], true);
        ExpectMatrixNear(m, c.zeroToOne, 1e-5f, "SetPerspective zero to one");
        m.SetPerspectiveWindow(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        ExpectMatrixNear(m, c.window, 1e-5f, "SetPerspectiveWindow");
        m.SetPerspectiveShifted(a[0], a[1], a[2], a[3], a[8], a[9]);
        ExpectMatrixNear(m, c.shifted, 1e-5f, "SetPerspectiveShifted");
    }
    for (const OrthographicCase &c : kOrthographicCases)
    {
        const f32 *a = c.args;
        Matrix44 m;
        m.SetOrthographic({a[0], a[1]}, {a[2], a[3]}, a[4], a[5], false);
        ExpectMatrixNear(m, c.m, 1e-5f, "SetOrthographic");
        m.SetOrthographic({a[0], a[1]}, {a[2], a[3]}, a[4], a[5], true);
        ExpectMatrixNear(m, c.zeroToOne, 1e-5f, "SetOrthographic zero to one");
    }
}

TEST(Matrix44, PerspectiveDepthRanges)
{
    const f32 nearZ = 0.5f, farZ = 400.0f;
    Matrix44 m;
    // The camera looks down -Z, so visible points have negative z. The last argument selects the
    // depth range: false maps near to far onto -1 to 1, true onto 0 to 1. The vertical angle 0.5
    // runs from the axis to the top edge, so it is half of the full opening.
    m.SetPerspective(0.6f, 0.5f, nearZ, farZ, false);
    EXPECT_NEAR(m.TransformCoord({0, 0, -nearZ}).z, -1.0f, 1e-5f);
    EXPECT_NEAR(m.TransformCoord({0, 0, -farZ}).z, 1.0f, 1e-5f);
    m.SetPerspective(0.6f, 0.5f, nearZ, farZ, true);
    EXPECT_NEAR(m.TransformCoord({0, 0, -nearZ}).z, 0.0f, 1e-5f);
    EXPECT_NEAR(m.TransformCoord({0, 0, -farZ}).z, 1.0f, 1e-5f);
    // The top of the window at the near plane is near·tan(verticalAngle).
    EXPECT_NEAR(m.TransformCoord({0, nearZ * std::tan(0.5f), -nearZ}).y, 1.0f, 1e-5f);
}

TEST(Matrix44, OrthographicWithADegenerateExtentHasZeroScale)
{
    Matrix44 m;
    // Both x bounds are 3, so the width is 0 and a plain division would give infinity. The x scale
    // and offset become 0 instead, while y still gets 2 / (1 - (-1)) = 1. The resulting matrix
    // cannot be inverted.
    m.SetOrthographic({3, -1}, {3, 1}, 1, 10, false);
    EXPECT_EQ(m.m[0], 0.0f);
    EXPECT_EQ(m.m[12], 0.0f);
    EXPECT_EQ(m.m[5], 1.0f);
}

TEST(Matrix44, DecomposeMatchesTheComposition)
{
    for (const DecomposeCase &c : kDecomposeCases)
    {
        const Matrix44 m = MatrixFrom(c.m);
        Vector3 t, s, h;
        Quaternion q;
        ASSERT_TRUE(m.Decompose(t, q, s, h));
        ExpectVectorNear(t, VectorFrom(c.translation), 1e-4f);
        if (!c.mirrored)
        {
            ExpectSameRotation(q, {c.rotation[0], c.rotation[1], c.rotation[2], c.rotation[3]}, 1e-4f);
            ExpectVectorNear(s, VectorFrom(c.scale), 1e-4f);
            ExpectVectorNear(h, VectorFrom(c.shear), 1e-4f);
        }
        else
        {
            // A mirrored basis has a negative determinant, which no rotation can produce. Negating
            // all three scales supplies the sign, since (-1) * (-1) * (-1) = -1. The rebuilt
            // columns below then check the rotation and shear.
            EXPECT_LT(s.x, 0.0f);
            EXPECT_LT(s.y, 0.0f);
            EXPECT_LT(s.z, 0.0f);
        }
        // Recompose T·R·H·S from the outputs.
        Matrix44 r = RotationMatrix(q);
        const Vector3 c0 = {r.m[0], r.m[1], r.m[2]}, c1 = {r.m[4], r.m[5], r.m[6]},
                      c2 = {r.m[8], r.m[9], r.m[10]};
        // Shear acts before the axis scale: h.x adds the X axis to column 1, while h.y and h.z add
        // the X and Y axes to column 2. Scaling first would need different shear values.
        const Vector3 columns[3] = {c0 * s.x, (c1 + c0 * h.x) * s.y, (c2 + c0 * h.y + c1 * h.z) * s.z};
        for (int col = 0; col < 3; ++col)
        {
            EXPECT_NEAR(columns[col].x, m.m[4 * col], 1e-4f);
            EXPECT_NEAR(columns[col].y, m.m[4 * col + 1], 1e-4f);
            EXPECT_NEAR(columns[col].z, m.m[4 * col + 2], 1e-4f);
        }
    }
}

TEST(Matrix44, DecomposeRefusesAZeroHomogeneousScale)
{
    Matrix44 m = kSample;
    // Small but not zero, so the refusal rests on a threshold and not on an exact comparison with
    // 0.
    m.m[15] = 5e-7f;
    // Distinct starting values make a write to an output visible after the refused call.
    Vector3 t = {1, 1, 1}, s = {2, 2, 2}, h = {3, 3, 3};
    Quaternion q = {4, 4, 4, 4};
    EXPECT_FALSE(m.Decompose(t, q, s, h));
    EXPECT_EQ(t, (Vector3{1, 1, 1}));
    EXPECT_EQ(s, (Vector3{2, 2, 2}));
    EXPECT_EQ(h, (Vector3{3, 3, 3}));
    EXPECT_EQ(q.w, 4.0f);
}

TEST(Matrix44, LookAtBasesMatchNumpy)
{
    for (const LookAtCase &c : kLookAtCases)
    {
        const Vector3 p = VectorFrom(c.position), target = VectorFrom(c.target), up = VectorFrom(c.up);
        Matrix44 m;
        m.SetLookAt(p, target, up, VectorFrom(c.scale));
        ExpectMatrixNear(m, c.lookAt, 1e-5f, "SetLookAt");
        m.SetLookAtUpright(p, target, up, VectorFrom(c.scale));
        ExpectMatrixNear(m, c.upright, 1e-5f, "SetLookAtUpright");
        m.SetLookTowards(p, target, up);
        ExpectMatrixNear(m, c.towards, 1e-5f, "SetLookTowards");
    }
}

TEST(Matrix44, LookAtAxesLengthsFollowTheUpVector)
{
    Matrix44 m;
    // Up perpendicular to the view and of unit length: an orthonormal basis.
    m.SetLookAt({1, 2, 3}, {1, 2, -7}, {0, 1, 0}, 1.0f);
    // Z points from the target back to the position: (0, 0, 10) normalised gives (0, 0, 1). X
    // cross Y equals Z, so the basis is right-handed.
    const Vector3 x = {m.m[0], m.m[1], m.m[2]}, y = {m.m[4], m.m[5], m.m[6]}, z = {m.m[8], m.m[9], m.m[10]};
    EXPECT_NEAR(x.GetLength(), 1.0f, 1e-6f);
    EXPECT_NEAR(y.GetLength(), 1.0f, 1e-6f);
    EXPECT_NEAR(x.Dot(y), 0.0f, 1e-6f);
    ExpectVectorNear(z, {0, 0, 1});
    ExpectVectorNear(x.Cross(y), z);
    // Up at 45° to the view direction: X is not normalised.
    m.SetLookAt({0, 0, 0}, {0, 0, -1}, Vector3{0, 1, 1}.GetNormalized(), 1.0f);
    // The length is that of a cross product of two unit vectors 45 degrees apart, sin 45° =
    // 0.7071. Callers that need a pure rotation must pass an up vector perpendicular to the view.
    EXPECT_NEAR((Vector3{m.m[0], m.m[1], m.m[2]}).GetLength(), std::sin(0.785398163f), 1e-6f);
    // Position on the target: zero axes, nothing reported.
    m.SetLookAt({1, 1, 1}, {1, 1, 1}, {0, 1, 0}, 2.0f);
    // There is no direction to normalise, and the axes must come out as 0 rather than NaN.
    EXPECT_EQ(m.m[8], 0.0f);
    EXPECT_EQ(m.m[0], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
}

TEST(Matrix44, ObliqueNearPlaneClipsOnThePlane)
{
    // A camera at (0, -2, 0), turned about Y, looking up at what lies above the plane
    // y = 0.5, as a reflection pass does.
    Matrix44 projection, rotation, translation, view, viewProjection;
    projection.SetPerspective(0.7f, 0.5f, 0.5f, 300.0f, false);
    Quaternion q;
    q.SetFromAxisAngle({0, 1, 0}, 0.4f);
    rotation = RotationMatrix(q);
    translation.SetIdentity();
    // The view undoes the camera's placement: it first moves the world up by 2, bringing the
    // camera at y = -2 to the origin, and then rotates.
    translation.m[13] = 2.0f;
    view.Multiply(rotation, translation);
    viewProjection.Multiply(projection, view);

    // The plane y = 0.5: points above it are kept.
    const Vector4 plane = {0, 1, 0, -0.5f};
    Matrix44 oblique, clip;
    oblique.SetObliqueNearPlane(viewProjection, plane, false);
    clip.Multiply(oblique, viewProjection);
    // Only the row that produces clip z (elements 2, 6, 10 and 14) may differ from the identity.
    // This keeps x, y and w, and so the screen position, unchanged.
    for (int i : {0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15})
        EXPECT_EQ(oblique.m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    const Vector3 onPlane[] = {{0, 0.5f, -10}, {4, 0.5f, -30}, {-7, 0.5f, 5}};
    for (const Vector3 &p : onPlane)
    {
        const Vector4 c = clip.TransformVector4({p.x, p.y, p.z, 1});
        // In the -1 to 1 depth range the near plane is z = -w. The third point lies behind the
        // camera and has a negative w, hence the absolute value in the tolerance.
        EXPECT_NEAR(c.z, -c.w, 1e-4f * std::fabs(c.w)) << "the plane is the new near plane";
        EXPECT_EQ(c.w, viewProjection.TransformVector4({p.x, p.y, p.z, 1}).w);
        const Vector4 above = clip.TransformVector4({p.x, p.y + 1, p.z, 1});
        EXPECT_GT(above.z, -above.w);
    }

    // The driver workaround raises a negative offset by 1 and changes nothing else.
    ASSERT_LT(oblique.m[14], 0.0f);
    Matrix44 raised;
    raised.SetObliqueNearPlane(viewProjection, plane, true);
    EXPECT_EQ(raised.m[14], oblique.m[14] + 1.0f);
    // Restoring the offset leaves the other 15 elements to be compared bit for bit.
    raised.m[14] = oblique.m[14];
    EXPECT_TRUE(SameBits(raised, oblique));
}

TEST(Matrix44, ScalingTheBasisLeavesTheTranslationAndLastRow)
{
    Matrix44 scaled = kSample;
    scaled.ScaleAxes({2.0f, -1.0f, 0.5f});
    const f32 factors[3] = {2.0f, -1.0f, 0.5f};
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 4; ++row)
        {
            const int i = 4 * column + row;
            // For example, element 5 becomes 4 * -1 = -4, while element 7 in the same column stays
            // 2 because it belongs to the bottom row.
            const f32 expected = column < 3 && row < 3 ? kSample.m[i] * factors[column] : kSample.m[i];
            EXPECT_EQ(scaled.m[i], expected) << i;
        }
    }

    // Within 1e-6 of 1 the matrix stays bit for bit; beyond it the basis scales.
    Matrix44 kept = kSample;
    // The returned reference is the matrix itself, so calls can be chained even when the scaling
    // is skipped.
    EXPECT_EQ(&kept.ScaleUniform(1.0000005f), &kept);
    EXPECT_TRUE(SameBits(kept, kSample));
    Matrix44 uniform = kSample, axes = kSample;
    uniform.ScaleUniform(1.00001f);
    axes.ScaleAxes({1.00001f, 1.00001f, 1.00001f});
    EXPECT_TRUE(SameBits(uniform, axes));
    EXPECT_FALSE(SameBits(uniform, kSample));

    // Translation, rotation and scale: the rotation's columns scaled, the translation kept.
    Quaternion q;
    q.SetFromAxisAngle({0.0f, 0.0f, 1.0f}, 1.5707964f);
    Matrix44 composed, expected;
    composed.SetFromTranslationRotationScale({1.0f, 2.0f, 3.0f}, q, {2.0f, 3.0f, 4.0f});
    expected.SetFromTranslationRotation({1.0f, 2.0f, 3.0f}, q);
    expected.ScaleAxes({2.0f, 3.0f, 4.0f});
    EXPECT_TRUE(SameBits(composed, expected));
    // A quarter turn about Z lays the X axis along Y, so its scale 2 appears in m[1] and the Y
    // scale 3 in m[4]. The absolute values leave the sense of the turn open.
    EXPECT_NEAR(std::fabs(composed.m[1]), 2.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(composed.m[4]), 3.0f, 1e-5f);
    EXPECT_EQ(composed.m[10], 4.0f);
    EXPECT_EQ(composed.m[14], 3.0f);
}
