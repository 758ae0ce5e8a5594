#include <gtest/gtest.h>

#include <cmath>

#include "EngineCore/LowLevel/Core/Transform.h"
#include "MathTestHelpers.h"

namespace
{
// Option sets a script can reach (scale inheritance needs the other two).
template <typename F> void ForEachReachableOptionSet(F test)
{
    for (u32 bits = 0; bits < 32; ++bits)
    {
        const u32 options = bits << 16;
        const bool reachable = !(options & Transform::kInheritsParentScale) ||
                               ((options & Transform::kInheritsParentRotation) &&
                                (options & Transform::kInheritsParentTranslation));
        if (!reachable)
            continue;
        SCOPED_TRACE(testing::Message() << "options " << std::hex << options);
        test(options);
    }
}

Vector3 GlobalPosition(Transform &t)
{
    t.UpdateGlobalMatrix();
    return t.GetGlobalTranslation();
}

Quaternion GlobalRotation(Transform &t)
{
    t.UpdateGlobalMatrix();
    return t.globalRotation;
}
} // namespace

TEST(TransformMovement, TranslateInEachSpace)
{
    Transform t;
    Place(t, {1, 1, 1}, AxisAngle({0, 1, 0}, kPi / 2), {1, 1, 1});
    t.UpdateGlobalMatrix();
    t.Translate({1, 0, 0}, Transform::kLocalSpace);
    EXPECT_TRUE(t.flags & Transform::kDirty);
    ExpectVectorNear(t.translation, Vector3{1, 1, 1} + t.rotation.ApplyRotation({1, 0, 0}));
    ExpectVectorNear(t.translation, {1, 1, 2});
    t.Translate({0, 2, 0}, 9); // an unknown space counts as local
    ExpectVectorNear(t.translation, {1, 3, 2});
    t.Translate({0, 0, 1}, Transform::kParentSpace);
    t.Translate({1, 0, 0}, Transform::kGlobalSpace); // a root: the same as parent space
    ExpectVectorNear(t.translation, {2, 3, 3});

    Transform moved;
    moved.Translate({0, 0, 0}, Transform::kParentSpace);
    EXPECT_TRUE(moved.flags & Transform::kHasTranslation);
}

TEST(TransformMovement, GlobalTranslationMovesTheGlobalPosition)
{
    ForEachReachableOptionSet(
        [](u32 options)
        {
            TransformChain f(options);
            const Vector3 start = GlobalPosition(f.child);
            f.child.Translate({1, -2, 0.5f}, Transform::kGlobalSpace);
            ExpectVectorNear(GlobalPosition(f.child), start + Vector3{1, -2, 0.5f}, 1e-4f);

            f.child.SetTranslation({4, 5, -6}, Transform::kGlobalSpace);
            EXPECT_TRUE(f.child.flags & Transform::kDirty);
            ExpectVectorNear(f.child.GetGlobalTranslation(), {4, 5, -6}, 1e-4f); // uncached
            ExpectVectorNear(GlobalPosition(f.child), {4, 5, -6}, 1e-4f);
        });
}

TEST(TransformMovement, SetTranslationInParentAndLocalSpace)
{
    TransformChain f;
    f.child.SetTranslation({1, 2, 3}, Transform::kParentSpace);
    EXPECT_EQ(f.child.translation, (Vector3{1, 2, 3}));
    f.child.SetTranslation({1, 0, 0}, Transform::kLocalSpace); // a move along the local X axis
    ExpectVectorNear(f.child.translation, Vector3{1, 2, 3} + f.child.rotation.ApplyRotation({1, 0, 0}));
}

TEST(TransformMovement, RotateInEachSpace)
{
    const Quaternion q = AxisAngle({0.2f, -1, 0.4f}, 0.9f);
    TransformChain f;
    const Quaternion start = f.child.rotation;
    for (u32 space : {Transform::kGlobalSpace, Transform::kParentSpace, Transform::kLocalSpace})
    {
        f.child.Rotate({0, 0, 0, 1}, space);
        ExpectSameRotation(f.child.rotation, start, 1e-6f);
    }
    f.child.Rotate(q, Transform::kLocalSpace);
    ExpectSameRotation(f.child.rotation, q * start);
    f.child.rotation = start;
    f.child.Rotate(q, Transform::kParentSpace);
    ExpectSameRotation(f.child.rotation, start * q);

    // Global space: the global rotation C becomes C·q, for every option set.
    ForEachReachableOptionSet(
        [&q](u32 options)
        {
            TransformChain g(options);
            const Quaternion c = GlobalRotation(g.child);
            g.child.Rotate(q, Transform::kGlobalSpace);
            ExpectSameRotation(GlobalRotation(g.child), c * q, 1e-5f);
        });
}

TEST(TransformMovement, SetRotationInEachSpace)
{
    const Quaternion q = AxisAngle({0.2f, -1, 0.4f}, 0.9f);
    ForEachReachableOptionSet(
        [&q](u32 options)
        {
            TransformChain f(options);
            f.child.SetRotation(q, Transform::kGlobalSpace);
            ExpectSameRotation(f.child.GetGlobalRotation(), q, 1e-5f);
            ExpectSameRotation(GlobalRotation(f.child), q, 1e-5f);
        });
    TransformChain f;
    const Quaternion start = f.child.rotation;
    f.child.SetRotation(q, Transform::kParentSpace);
    ExpectSameRotation(f.child.rotation, q, 0);
    f.child.rotation = start;
    f.child.SetRotation(q, Transform::kLocalSpace);
    ExpectSameRotation(f.child.rotation, q * start);
}

TEST(TransformMovement, RotateAroundMovesOnlyTheTranslation)
{
    const Quaternion quarter = AxisAngle({0, 1, 0}, kPi / 2);
    Transform t;
    Place(t, {2, 0, 0}, AxisAngle({1, 0, 0}, 0.3f), {1, 1, 1});
    const Quaternion rotation = t.rotation;
    // The offset from the pivot turns by RotateVector, R(q)ᵀ: (1, 0, 0) to (0, 0, -1).
    t.RotateAround({1, 0, 0}, quarter, Transform::kParentSpace);
    ExpectVectorNear(t.translation, {1, 0, -1});
    EXPECT_EQ(t.rotation.x, rotation.x);
    EXPECT_EQ(t.rotation.w, rotation.w);
    t.RotateAround({1, 0, 0}, quarter, Transform::kGlobalSpace); // a root: as parent space
    ExpectVectorNear(t.translation, {0, 0, 0});

    // Local space: the turn is taken about the node's own axes (X is the parent's -Y).
    t.translation = {2, 0, 0};
    const Quaternion aboutX = AxisAngle({1, 0, 0}, kPi / 2);
    t.rotation = AxisAngle({0, 0, 1}, kPi / 2); // its Y axis lies along parent X
    t.RotateAround({0, 0, 0}, aboutX, Transform::kLocalSpace);
    const Quaternion turn = t.rotation.GetConjugate() * aboutX * t.rotation;
    ExpectVectorNear(t.translation, turn.RotateVector({2, 0, 0}));
    // Parent X is the node's Y axis; turned (R(q)ᵀ) about the node's X it becomes its Z.
    ExpectVectorNear(t.translation, {0, 0, 2});

    // An unknown space does nothing at all.
    t.UpdateGlobalMatrix();
    t.RotateAround({5, 5, 5}, quarter, 3);
    EXPECT_FALSE(t.flags & Transform::kDirty);
}

TEST(TransformMovement, LookAtPointsTheNegativeZAxisAtTheTarget)
{
    ForEachReachableOptionSet(
        [](u32 options)
        {
            TransformChain f(options);
            const Vector3 target = {10, -4, 7};
            f.child.LookAt(target, {0, 1, 0}, 1.0f, Transform::kGlobalSpace);
            const Vector3 position = GlobalPosition(f.child);
            const Vector3 toTarget = (target - position).GetNormalized();
            ExpectVectorNear(-f.child.globalZAxis, toTarget, 1e-5f);
            // Y stays in the plane of the up vector and the view direction.
            EXPECT_NEAR(f.child.globalXAxis.y, 0.0f, 1e-5f);
            EXPECT_GT(f.child.globalYAxis.y, 0.0f);
        });
}

TEST(TransformMovement, LookAtConvertsTheTargetFromItsSpace)
{
    TransformChain f;
    f.child.UpdateGlobalMatrix();
    const Vector3 local = {1, 2, -3};
    Vector3 inParent = local, global = local;
    f.child.LocalToParent(inParent, true, true, true, true);
    f.child.LocalToGlobal(global, true, true, true, true);
    const Vector3 position = f.child.GetGlobalTranslation();

    f.child.LookAt(inParent, {0, 1, 0}, 1.0f, Transform::kParentSpace);
    f.child.UpdateGlobalMatrix();
    ExpectVectorNear(-f.child.globalZAxis, (global - position).GetNormalized(), 1e-4f);

    TransformChain g;
    g.child.LookAt(local, {0, 1, 0}, 1.0f, Transform::kLocalSpace);
    g.child.UpdateGlobalMatrix();
    ExpectVectorNear(-g.child.globalZAxis, (global - position).GetNormalized(), 1e-4f);
}

TEST(TransformMovement, LookAtBlendsByAngle)
{
    Transform t;
    Place(t, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1});
    t.UpdateGlobalMatrix();
    // From looking down -Z to looking down -X: a quarter turn; half of it is 45°.
    t.LookAt({-5, 0, 0}, {0, 1, 0}, 0.5f, Transform::kGlobalSpace);
    t.UpdateGlobalMatrix();
    const f32 h = std::sqrt(0.5f);
    ExpectVectorNear(-t.globalZAxis, {-h, 0, -h}, 1e-5f);
    EXPECT_NEAR(t.rotation.GetSquaredLength(), 1.0f, 1e-5f);

    // Factor 0 keeps the orientation.
    t.LookAt({0, 9, 3}, {0, 1, 0}, 0.0f, Transform::kGlobalSpace);
    t.UpdateGlobalMatrix();
    ExpectVectorNear(-t.globalZAxis, {-h, 0, -h}, 1e-5f);
}

TEST(TransformMovement, LookAtAlongTheUpVectorTakesUpFromTheXAxis)
{
    Transform t;
    Place(t, {0, 0, 0}, AxisAngle({0, 1, 0}, 0.4f), {1, 1, 1});
    t.UpdateGlobalMatrix();
    const Vector3 x = t.globalXAxis;
    t.LookAt({0, 10, 0}, {0, 1, 0}, 1.0f, Transform::kGlobalSpace);
    t.UpdateGlobalMatrix();
    ExpectVectorNear(-t.globalZAxis, {0, 1, 0}, 1e-5f);
    // Up became X × d; the new X axis is d × up.
    const Vector3 up = x.Cross({0, 1, 0}).GetNormalized();
    ExpectVectorNear(t.globalYAxis, Vector3{0, 1, 0}.Cross(up).GetNormalized().Cross({0, 1, 0}), 1e-5f);
    EXPECT_FALSE(std::isnan(t.rotation.w));
}

TEST(TransformMovement, LookAtGivesUpOnDegenerateInput)
{
    Transform t;
    Place(t, {1, 2, 3}, AxisAngle({0, 1, 0}, 0.4f), {1, 1, 1});
    t.UpdateGlobalMatrix();
    const Quaternion before = t.rotation;
    t.LookAt({1, 2, 3}, {0, 1, 0}, 1.0f, Transform::kGlobalSpace);          // target on the position
    t.LookAt({5, 2, 3}, {0, 0, 0}, 1.0f, Transform::kGlobalSpace);          // zero up
    t.LookAt({5, 2, 3}, {0, 1, 0}, -0.5f, Transform::kGlobalSpace);         // negative factor
    t.LookAt({5, 2, 3}, {0, 1, 0}, std::nanf(""), Transform::kGlobalSpace); // no factor at all
    t.LookAt({1, 2, 3.000001f}, {0, 1, 0}, 1.0f, Transform::kGlobalSpace);  // too close to aim
    EXPECT_FALSE(t.flags & Transform::kDirty);
    EXPECT_EQ(t.rotation.y, before.y);
    EXPECT_EQ(t.rotation.w, before.w);
}

TEST(TransformMovement, SetInterpolatedRotationBlendsAlongTheShorterArc)
{
    const Quaternion from = {0, 0, 0, 1};
    const Quaternion quarter = AxisAngle({0, 1, 0}, 1.5707964f);
    const struct
    {
        const char *what;
        Quaternion to;
        f32 factor;
        Quaternion expected;
    } cases[] = {
        {"half way", quarter, 0.5f, AxisAngle({0, 1, 0}, 0.7853982f)},
        {"clamped below", quarter, -3.0f, from},
        {"clamped above", quarter, 7.0f, quarter},
        {"NaN counts as 0", quarter, std::nanf(""), from},
        // The far representation of the same rotation is taken the short way.
        {"shorter arc", -quarter, 0.5f, AxisAngle({0, 1, 0}, 0.7853982f)},
        // Within 1e-6 of each other the weights are linear and the result is not normalised:
        // twice the identity stays twice the identity.
        {"linear, not normalised", {0, 0, 0, 2}, 0.5f, {0, 0, 0, 1.5f}},
    };
    for (const auto &c : cases)
    {
        Transform t;
        t.SetInterpolatedRotation(from, c.to, Transform::kParentSpace, c.factor);
        EXPECT_NEAR(t.rotation.x, c.expected.x, 1e-6f) << c.what;
        EXPECT_NEAR(t.rotation.y, c.expected.y, 1e-6f) << c.what;
        EXPECT_NEAR(t.rotation.z, c.expected.z, 1e-6f) << c.what;
        EXPECT_NEAR(t.rotation.w, c.expected.w, 1e-6f) << c.what;
        EXPECT_TRUE(t.flags & Transform::kHasRotation) << c.what;
    }
    // The space is handed on: in local space the blend composes onto the rotation.
    Transform t;
    t.SetRotation(quarter, Transform::kParentSpace);
    t.SetInterpolatedRotation(from, quarter, Transform::kLocalSpace, 1.0f);
    ExpectSameRotation(t.rotation, AxisAngle({0, 1, 0}, 3.1415927f));
}
