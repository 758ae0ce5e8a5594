// Builders and comparisons shared by the math tests, with single-precision tolerances.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Transform.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

const f32 kPi = 3.14159265f;

// The rotation of `angle` radians about `axis`.
inline Quaternion AxisAngle(const Vector3 &axis, f32 angle)
{
    Quaternion q;
    q.SetFromAxisAngle(axis, angle);
    return q;
}

// Gives the transform its translation, rotation and scale, all marked present.
inline void Place(Transform &t, const Vector3 &translation, const Quaternion &rotation, const Vector3 &scale)
{
    t.translation = translation;
    t.rotation = rotation;
    t.scale = scale;
    t.flags |= Transform::kHasTranslation | Transform::kHasRotation | Transform::kHasScale;
    t.InvalidateHierarchy();
}

// A child under a translated, turned and scaled parent, under a turned root: translations,
// rotations and non-uniform scales at every level; the child has the inheritance options.
struct TransformChain
{
    Transform root, parent, child;

    explicit TransformChain(u32 childOptions = Transform::kAllOptions)
    {
        Place(root, {1, 2, -3}, AxisAngle({0, 1, 0}, 0.6f), {2, 2, 2});
        Place(parent, {-4, 0.5f, 2}, AxisAngle({1, 0.3f, -0.2f}, 1.1f), {1.5f, 0.5f, 2});
        Place(child, {3, -1, 0.25f}, AxisAngle({-0.4f, 1, 0.7f}, -0.8f), {0.5f, 3, 1.25f});
        parent.SetParent(&root, false);
        child.SetParent(&parent, false);
        child.flags = (child.flags & ~Transform::kAllOptions) | childOptions;
        child.InvalidateHierarchy();
    }
};

inline Matrix44 MatrixFrom(const float *values)
{
    Matrix44 m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = values[i];
    return m;
}

inline Vector3 VectorFrom(const float *values)
{
    return {values[0], values[1], values[2]};
}

// Tolerance relative to the largest magnitude of the expected values (at least 1).
inline void ExpectValuesNear(const float *actual, const float *expected, int count, float relative,
                             const char *what)
{
    float largest = 1.0f;
    for (int i = 0; i < count; ++i)
        largest = std::fmax(largest, std::fabs(expected[i]));
    for (int i = 0; i < count; ++i)
        EXPECT_NEAR(actual[i], expected[i], relative * largest) << what << " element " << i;
}

inline void ExpectMatrixNear(const Matrix44 &actual, const float *expected, float relative = 1e-5f,
                             const char *what = "matrix")
{
    ExpectValuesNear(actual.m, expected, 16, relative, what);
}

inline void ExpectVectorNear(const Vector3 &actual, const Vector3 &expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// q and -q are the same rotation.
inline void ExpectSameRotation(const Quaternion &actual, const Quaternion &expected, float tolerance = 1e-5f)
{
    const float sign = actual.Dot(expected) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(actual.x * sign, expected.x, tolerance);
    EXPECT_NEAR(actual.y * sign, expected.y, tolerance);
    EXPECT_NEAR(actual.z * sign, expected.z, tolerance);
    EXPECT_NEAR(actual.w * sign, expected.w, tolerance);
}

// The 3x3 rotation block of a matrix, column by column.
inline void ExpectRotationNear(const Matrix44 &m, const float *columns, float tolerance = 1e-5f)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(m.m[4 * c + r], columns[3 * c + r], tolerance) << "row " << r << " column " << c;
}

inline Matrix44 RotationMatrix(const Quaternion &q)
{
    Matrix44 m;
    m.SetFromTranslationRotation({0, 0, 0}, q);
    return m;
}
