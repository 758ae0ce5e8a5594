#include <gtest/gtest.h>

#include <cmath>

#include "EngineCore/LowLevel/Core/BoundingSphere.h"
#include "EngineCore/LowLevel/Core/Transform.h"
#include "MathTestHelpers.h"

namespace
{
// T·R·H·S composed by hand, H with the XZ term shear.y + shear.z·shear.x as the rebuild uses.
Matrix44 LocalMatrix(const Vector3 &t, const Quaternion &q, const Vector3 &s, const Vector3 &h)
{
    Matrix44 r = RotationMatrix(q), shear, scale, product, result;
    shear.SetIdentity();
    shear.m[4] = h.x;
    shear.m[8] = h.y + h.z * h.x;
    shear.m[9] = h.z;
    scale.SetIdentity();
    scale.m[0] = s.x;
    scale.m[5] = s.y;
    scale.m[10] = s.z;
    product.Multiply(r, shear);
    result.Multiply(product, scale);
    result.m[12] = t.x;
    result.m[13] = t.y;
    result.m[14] = t.z;
    return result;
}

Matrix44 LocalMatrix(const Transform &t)
{
    return LocalMatrix(t.translation, t.rotation, t.scale, t.shear);
}

void ExpectMatricesNear(const Matrix44 &a, const Matrix44 &b, f32 tolerance = 1e-4f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}
} // namespace

TEST(Transform, StartsAsAnObjectsPlacement)
{
    Transform t;
    EXPECT_EQ(t.flags, u32(Transform::kAllOptions | Transform::kDirty));
    EXPECT_EQ(u32(Transform::kAllOptions), 0x1F0000u);
    EXPECT_EQ(t.parent, nullptr);
    EXPECT_EQ(t.firstChild, nullptr);
    EXPECT_EQ(t.nextSibling, nullptr);
    EXPECT_EQ(t.translation, (Vector3{0, 0, 0}));
    EXPECT_EQ(t.rotation.w, 1.0f);
    EXPECT_EQ(t.scale, (Vector3{1, 1, 1}));
    EXPECT_EQ(t.shear, (Vector3{0, 0, 0}));
    // A root with the inheritance options on answers from its own values.
    t.translation = {1, 2, 3};
    EXPECT_EQ(t.ComputeGlobalTranslation(), (Vector3{1, 2, 3}));
    EXPECT_EQ(t.GetGlobalRotation().w, 1.0f);
}

TEST(Transform, RootRebuildComposesTheLocalMatrix)
{
    Transform t;
    t.translation = {1, -2, 3};
    t.rotation = {0.2f, 0.4f, -0.1f, 1.8f}; // not of unit length: normalised by the rebuild
    t.scale = {2, 0.5f, 1.5f};
    t.shear = {0.3f, -0.2f, 0.4f};
    t.UpdateGlobalMatrix();

    EXPECT_FALSE(t.flags & Transform::kDirty);
    EXPECT_EQ(t.flags & 0x3C, u32(Transform::kHasTranslation | Transform::kHasRotation |
                                  Transform::kHasScale | Transform::kHasShear));
    EXPECT_NEAR(t.rotation.GetSquaredLength(), 1.0f, 1e-6f);
    ExpectMatricesNear(t.globalMatrix, LocalMatrix(t), 1e-5f);
    EXPECT_EQ(t.globalRotation.x, t.rotation.x);
    EXPECT_EQ(t.globalRotation.w, t.rotation.w);
    Vector3 x, y, z;
    t.rotation.GetRotationColumns(x, y, z);
    ExpectVectorNear(t.globalXAxis, x);
    ExpectVectorNear(t.globalYAxis, y);
    ExpectVectorNear(t.globalZAxis, z);
    Matrix44 product, identity;
    product.Multiply(t.globalMatrix, t.inverseGlobalMatrix);
    identity.SetIdentity();
    ExpectMatricesNear(product, identity, 1e-5f);
    EXPECT_EQ(t.GetGlobalTranslation(), (Vector3{1, -2, 3}));
}

TEST(Transform, RebuildRecomputesTheContentBits)
{
    const struct
    {
        Vector3 scale;
        Quaternion rotation;
        u32 bits;
    } cases[] = {
        {{1.0009f, 1, 1}, {0, 0, 0, 1}, 0},
        {{1.002f, 1, 1}, {0, 0, 0, 1}, Transform::kHasScale},
        {{1, 0.998f, 1}, {0, 0, 0, -1}, Transform::kHasScale},
        {{1, 1, 1}, {0, 0, 0, -3}, 0}, // normalised to (0, 0, 0, -1): no rotation
        {{1, 1, 1}, {0, 1e-3f, 0, 1}, Transform::kHasRotation},
    };
    for (const auto &c : cases)
    {
        Transform t;
        // Stale hints are cleared as well as set.
        t.flags |= Transform::kHasTranslation | Transform::kHasRotation | Transform::kHasScale |
                   Transform::kHasShear;
        t.scale = c.scale;
        t.rotation = c.rotation;
        t.UpdateGlobalMatrix();
        EXPECT_EQ(t.flags & 0x3C, c.bits);
    }
}

TEST(Transform, DefaultChainMatchesAMatrixProductChain)
{
    TransformChain c;
    c.child.UpdateGlobalMatrix(); // rebuilds the stale ancestors first
    EXPECT_FALSE(c.root.flags & Transform::kDirty);
    EXPECT_FALSE(c.parent.flags & Transform::kDirty);

    Matrix44 parentGlobal, expected;
    parentGlobal.Multiply(LocalMatrix(c.root), LocalMatrix(c.parent));
    expected.Multiply(parentGlobal, LocalMatrix(c.child));
    ExpectMatricesNear(c.child.globalMatrix, expected);
    ExpectSameRotation(c.child.globalRotation, c.child.rotation * c.parent.rotation * c.root.rotation);

    Matrix44 inverse;
    ASSERT_TRUE(inverse.SetInverse(expected));
    ExpectMatricesNear(c.child.inverseGlobalMatrix, inverse, 1e-4f);

    // Conversions: cached, uncached and inverse agree.
    const Vector3 v = {0.7f, -1.2f, 2.5f};
    const Vector3 global = expected.TransformPoint(v);
    Vector3 cached = v;
    c.child.LocalToGlobal(cached, true, true, true, true);
    ExpectVectorNear(cached, global, 1e-4f);
    Vector3 back = global;
    c.child.GlobalToLocal(back, true, true, true, true);
    ExpectVectorNear(back, v, 1e-4f);
    Vector3 direction = v;
    c.child.LocalToGlobal(direction, false, true, true, true);
    ExpectVectorNear(direction, expected.TransformNormal(v), 1e-4f);

    c.root.InvalidateHierarchy();
    EXPECT_TRUE(c.child.flags & Transform::kDirty);
    Vector3 uncached = v;
    c.child.LocalToGlobal(uncached, true, true, true, true);
    ExpectVectorNear(uncached, global, 1e-4f);
    ExpectVectorNear(c.child.GetGlobalTranslation(), expected.TransformPoint({0, 0, 0}), 1e-4f);
    ExpectSameRotation(c.child.GetGlobalRotation(), c.child.rotation * c.parent.rotation * c.root.rotation);

    // Parent space is one step of the chain.
    Vector3 inParent = v;
    c.child.LocalToParent(inParent, true, true, true, true);
    ExpectVectorNear(inParent, LocalMatrix(c.child).TransformPoint(v), 1e-5f);
    c.child.ParentToLocal(inParent, true, true, true);
    ExpectVectorNear(inParent, v, 1e-5f);
    Vector3 toParent = global;
    c.child.GlobalToParent(toParent, true, true, true, true);
    ExpectVectorNear(toParent, LocalMatrix(c.child).TransformPoint(v), 1e-4f);
}

TEST(Transform, ChildOfATurnedParent)
{
    Transform parent, child;
    Place(parent, {1, 0, 0}, AxisAngle({0, 1, 0}, kPi / 2), {1, 1, 1});
    child.translation = {0, 0, 2};
    child.flags |= Transform::kHasTranslation;
    child.SetParent(&parent, false);
    child.UpdateGlobalMatrix();
    const Vector3 expected = parent.globalMatrix.TransformPoint({0, 0, 2});
    ExpectVectorNear(expected, {-1, 0, 0});
    ExpectVectorNear(child.GetGlobalTranslation(), expected);
    Vector3 back = expected;
    child.GlobalToLocal(back, true, true, true, true);
    ExpectVectorNear(back, {0, 0, 0});
}

TEST(Transform, WithoutScaleInheritanceTheParentsScaleStaysOut)
{
    TransformChain c(Transform::kAllOptions & ~Transform::kInheritsParentScale);
    c.child.UpdateGlobalMatrix();
    Matrix44 parentGlobal;
    parentGlobal.Multiply(LocalMatrix(c.root), LocalMatrix(c.parent));
    // Position from the whole chain, orientation from the rotations, scale the child's own.
    const Vector3 position = parentGlobal.TransformPoint(c.child.translation);
    const Quaternion rotation = c.child.rotation * c.parent.rotation * c.root.rotation;
    ExpectMatricesNear(c.child.globalMatrix, LocalMatrix(position, rotation, c.child.scale, c.child.shear));

    // A local offset turns by the chain's rotations only.
    const Vector3 v = {0.7f, -1.2f, 2.5f};
    Vector3 global = v;
    c.child.LocalToGlobal(global, true, true, true, true);
    const Vector3 expected = position + rotation.ApplyRotation({v.x * c.child.scale.x, v.y * c.child.scale.y,
                                                                v.z * c.child.scale.z});
    ExpectVectorNear(global, expected, 1e-4f);
    c.child.GlobalToLocal(global, true, true, true, true);
    ExpectVectorNear(global, v, 1e-4f);
}

TEST(Transform, TranslationOptionsDecideTheTranslationColumn)
{
    const u32 all = Transform::kAllOptions;
    const u32 noRotation = all & ~Transform::kTranslationAffectedByParentRotation;
    const u32 noScale = all & ~Transform::kTranslationAffectedByParentScale;
    for (u32 options : {all, noRotation, noScale})
    {
        Transform parent, child;
        Place(parent, {1, 2, 3}, AxisAngle({0, 0, 1}, kPi / 2), {2, 3, 4});
        Place(child, {1, 1, 1}, AxisAngle({1, 0, 0}, 0.3f), {1, 1, 1});
        child.SetParent(&parent, false);
        child.flags = (child.flags & ~all) | options;
        child.UpdateGlobalMatrix();
        Matrix44 product;
        product.Multiply(LocalMatrix(parent), LocalMatrix(child));
        // The linear part is always the product's.
        for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
            EXPECT_NEAR(child.globalMatrix.m[i], product.m[i], 1e-5f);
        Vector3 expected;
        if (options == all)
            expected = {product.m[12], product.m[13], product.m[14]};
        else if (options == noRotation) // scaled, not turned: (2, 3, 4) + (1, 2, 3)
            expected = {3, 5, 7};
        else // turned, not scaled: R·(1, 1, 1) = (1, -1, 1), plus (1, 2, 3)
            expected = {2, 1, 4};
        ExpectVectorNear({child.globalMatrix.m[12], child.globalMatrix.m[13], child.globalMatrix.m[14]},
                         expected, 1e-5f);
    }
}

namespace
{
// The option combinations the object API lets a script reach: scale inheritance needs
// rotation and translation inheritance; rotation inheritance may stay without
// translation inheritance; the two translation options are free.
bool Reachable(u32 options)
{
    const bool translation = options & Transform::kInheritsParentTranslation;
    const bool rotation = options & Transform::kInheritsParentRotation;
    const bool scale = options & Transform::kInheritsParentScale;
    return !scale || (rotation && translation);
}
} // namespace

TEST(Transform, ConversionsAgreeWithTheGlobalMatrixForEveryOption)
{
    const Vector3 points[] = {{0, 0, 0}, {0.7f, -1.2f, 2.5f}, {-3, 0.5f, 1}};
    for (u32 bits = 0; bits < 32; ++bits)
    {
        const u32 options = bits << 16;
        if (!Reachable(options))
            continue;
        SCOPED_TRACE(testing::Message() << "options " << std::hex << options);
        TransformChain c(options);
        c.child.UpdateGlobalMatrix();
        for (const Vector3 &v : points)
        {
            const Vector3 expected = c.child.globalMatrix.TransformPoint(v);
            Vector3 cached = v;
            c.child.LocalToGlobal(cached, true, true, true, true);
            ExpectVectorNear(cached, expected, 1e-4f);
            Vector3 back = expected;
            c.child.GlobalToLocal(back, true, true, true, true);
            ExpectVectorNear(back, v, 1e-4f);

            c.child.InvalidateHierarchy();
            Vector3 uncached = v;
            c.child.LocalToGlobal(uncached, true, true, true, true);
            ExpectVectorNear(uncached, expected, 1e-4f);
            c.child.UpdateGlobalMatrix();
        }
        const Vector3 position = c.child.GetGlobalTranslation();
        ExpectVectorNear(position, c.child.globalMatrix.TransformPoint({0, 0, 0}), 1e-4f);
        c.child.InvalidateHierarchy();
        ExpectVectorNear(c.child.GetGlobalTranslation(), position, 1e-4f);
        const Quaternion rotation = c.child.GetGlobalRotation();
        c.child.UpdateGlobalMatrix();
        ExpectSameRotation(rotation, c.child.globalRotation);
    }
}

TEST(Transform, AxesInEachSpace)
{
    TransformChain c;
    Vector3 x, y, z;
    const Quaternion global = c.child.rotation * c.parent.rotation * c.root.rotation;
    global.GetRotationColumns(x, y, z);
    // Dirty: computed through the chain (rotation only, scale left out).
    ExpectVectorNear(c.child.GetXAxis(Transform::kGlobalSpace), x, 1e-5f);
    ExpectVectorNear(c.child.GetGlobalZAxis(), z, 1e-5f);
    c.child.UpdateGlobalMatrix();
    ExpectVectorNear(c.child.GetYAxis(Transform::kGlobalSpace), y, 1e-5f);
    ExpectVectorNear(c.child.GetZAxis(Transform::kParentSpace), c.child.rotation.ApplyRotation({0, 0, 1}));
    EXPECT_EQ(c.child.GetXAxis(Transform::kLocalSpace), (Vector3{1, 0, 0}));
    EXPECT_EQ(c.child.GetYAxis(7), (Vector3{0, 1, 0}));
    // A dirty root answers global space from its rotation.
    c.root.InvalidateHierarchy();
    ExpectVectorNear(c.root.GetXAxis(Transform::kGlobalSpace), c.root.rotation.ApplyRotation({1, 0, 0}));
}

TEST(Transform, UniformScaleAndSpheres)
{
    TransformChain c;
    EXPECT_NEAR(c.child.GetGlobalUniformScale(), (4.75f / 3) * (4.0f / 3) * 2.0f, 1e-5f);
    c.child.flags &= ~Transform::kInheritsParentScale;
    EXPECT_NEAR(c.child.GetGlobalUniformScale(), 4.75f / 3, 1e-6f);

    Transform t;
    Place(t, {1, 2, 3}, AxisAngle({0, 1, 0}, kPi / 2), {2, 2, 2});
    t.UpdateGlobalMatrix();
    BoundingSphere s = {{1, 0, 0}, 1.5f};
    t.SphereLocalToParent(s);
    ExpectVectorNear(s.center, {1, 2, 5}); // (2, 0, 0) turned onto +Z, then moved
    EXPECT_NEAR(s.radius, 3.0f, 1e-5f);
    t.SphereGlobalToLocal(s);
    ExpectVectorNear(s.center, {1, 0, 0});
    EXPECT_NEAR(s.radius, 1.5f, 1e-5f);
    t.scale = {1, 4, 2};
    t.UpdateGlobalMatrix();
    s = {{0, 0, 0}, 1.5f};
    t.SphereLocalToGlobal(s);
    ExpectVectorNear(s.center, {1, 2, 3});
    EXPECT_EQ(s.radius, 6.0f);
}

TEST(Transform, SetParentLinksAndInvalidates)
{
    Transform parent, a, b, c;
    parent.UpdateGlobalMatrix();
    a.SetParent(&parent, false);
    b.SetParent(&parent, false);
    c.SetParent(&parent, false);
    EXPECT_EQ(parent.firstChild, &c);
    EXPECT_EQ(c.nextSibling, &b);
    EXPECT_EQ(b.nextSibling, &a);
    EXPECT_TRUE(a.flags & Transform::kHasParent);

    // Unlinking from the middle of the list.
    b.SetParent(nullptr, false);
    EXPECT_EQ(parent.firstChild, &c);
    EXPECT_EQ(c.nextSibling, &a);
    EXPECT_EQ(b.parent, nullptr);
    EXPECT_EQ(b.nextSibling, nullptr);
    EXPECT_FALSE(b.flags & Transform::kHasParent);

    // The current parent: nothing happens, not even invalidation.
    a.UpdateGlobalMatrix();
    a.SetParent(&parent, true);
    EXPECT_FALSE(a.flags & Transform::kDirty);
    EXPECT_EQ(parent.firstChild, &c);

    // Invalidation reaches every descendant, not the siblings of the start node.
    Transform grandChild;
    grandChild.SetParent(&a, false);
    parent.UpdateGlobalMatrix();
    a.UpdateGlobalMatrix();
    c.UpdateGlobalMatrix();
    grandChild.UpdateGlobalMatrix();
    a.InvalidateHierarchy();
    EXPECT_TRUE(grandChild.flags & Transform::kDirty);
    EXPECT_FALSE(c.flags & Transform::kDirty);
    EXPECT_FALSE(parent.flags & Transform::kDirty);
}

TEST(Transform, InvalidationReachesEveryNodeRebuiltSince)
{
    // root -> a -> b -> c, and root -> s. Rebuilding c rebuilds its ancestors only, so the
    // walk meets a stale sibling (s) beside nodes it must still mark.
    Transform root, a, b, c, s;
    a.SetParent(&root, false);
    b.SetParent(&a, false);
    c.SetParent(&b, false);
    s.SetParent(&root, false);
    c.UpdateGlobalMatrix();
    ASSERT_FALSE(root.flags & Transform::kDirty);
    ASSERT_TRUE(s.flags & Transform::kDirty);
    root.InvalidateHierarchy();
    for (const Transform *node : {&root, &a, &b, &c, &s})
        EXPECT_TRUE(node->flags & Transform::kDirty);

    // Rebuilding b leaves c stale below it; invalidating a marks a and b again.
    b.UpdateGlobalMatrix();
    ASSERT_FALSE(a.flags & Transform::kDirty);
    a.InvalidateHierarchy();
    for (const Transform *node : {&a, &b, &c})
        EXPECT_TRUE(node->flags & Transform::kDirty);
    EXPECT_FALSE(root.flags & Transform::kDirty) << "not above the start node";
}

TEST(Transform, SetParentRefusesLoops)
{
    Transform root, child, grandChild;
    child.SetParent(&root, false);
    grandChild.SetParent(&child, false);
    root.SetParent(&grandChild, true);
    EXPECT_EQ(root.parent, nullptr);
    root.SetParent(&root, false);
    EXPECT_EQ(root.parent, nullptr);
    EXPECT_EQ(grandChild.firstChild, nullptr);
    root.InvalidateHierarchy(); // terminates
}

TEST(Transform, SetParentKeepingTheGlobalPlacement)
{
    // Uniformly scaled parents: a local translation, rotation and scale can hold any
    // global placement of the child, which has a scale of its own.
    Transform root, parent, child, other;
    Place(root, {1, 2, -3}, AxisAngle({0, 1, 0}, 0.6f), {2, 2, 2});
    Place(parent, {-4, 0.5f, 2}, AxisAngle({1, 0.3f, -0.2f}, 1.1f), {0.5f, 0.5f, 0.5f});
    Place(child, {3, -1, 0.25f}, AxisAngle({-0.4f, 1, 0.7f}, -0.8f), {0.5f, 3, 1.25f});
    Place(other, {5, -2, 1}, AxisAngle({0.3f, 0.2f, 1}, 2.0f), {1.5f, 1.5f, 1.5f});
    parent.SetParent(&root, false);
    child.SetParent(&parent, false);
    child.UpdateGlobalMatrix();
    const Matrix44 before = child.globalMatrix;

    child.SetParent(&other, true);
    EXPECT_EQ(other.firstChild, &child);
    EXPECT_EQ(parent.firstChild, nullptr);
    child.UpdateGlobalMatrix();
    ExpectMatricesNear(child.globalMatrix, before, 1e-4f);

    child.SetParent(nullptr, true);
    child.UpdateGlobalMatrix();
    ExpectMatricesNear(child.globalMatrix, before, 1e-4f);

    child.SetParent(&parent, true);
    child.UpdateGlobalMatrix();
    ExpectMatricesNear(child.globalMatrix, before, 1e-4f);

    // From a stale state: the rebuild happens first.
    root.Translate({1, 0, 0}, Transform::kParentSpace);
    child.UpdateGlobalMatrix();
    const Matrix44 moved = child.globalMatrix;
    root.Translate({0, 1, 0}, Transform::kParentSpace);
    root.Translate({0, -1, 0}, Transform::kParentSpace);
    child.SetParent(&other, true);
    child.UpdateGlobalMatrix();
    ExpectMatricesNear(child.globalMatrix, moved, 1e-4f);
}

TEST(Transform, SetParentKeepsTheGlobalPlacementForEveryOption)
{
    for (u32 bits = 0; bits < 32; ++bits)
    {
        const u32 options = bits << 16;
        if (!Reachable(options))
            continue;
        SCOPED_TRACE(testing::Message() << "options " << std::hex << options);
        Transform root, parent, child, other;
        Place(root, {1, 2, -3}, AxisAngle({0, 1, 0}, 0.6f), {2, 2, 2});
        Place(parent, {-4, 0.5f, 2}, AxisAngle({1, 0.3f, -0.2f}, 1.1f), {0.5f, 0.5f, 0.5f});
        Place(child, {3, -1, 0.25f}, AxisAngle({-0.4f, 1, 0.7f}, -0.8f), {0.5f, 3, 1.25f});
        Place(other, {5, -2, 1}, AxisAngle({0.3f, 0.2f, 1}, 2.0f), {1.5f, 1.5f, 1.5f});
        parent.SetParent(&root, false);
        child.SetParent(&parent, false);
        child.flags = (child.flags & ~Transform::kAllOptions) | options;
        child.UpdateGlobalMatrix();
        const Matrix44 before = child.globalMatrix;
        child.SetParent(&other, true);
        child.UpdateGlobalMatrix();
        ExpectMatricesNear(child.globalMatrix, before, 1e-4f);
    }
}

// A rotation carried out of a node: a current node multiplies once by its cached global
// rotation and never reads its local one; stale nodes multiply by their local rotations (when
// their rotation bit is set) up the inheriting chain to the first current node; a node that
// does not inherit its parent's rotation ends the walk. The parent-space carry multiplies by
// the local rotation only under the rotation bit.
TEST(Transform, LocalRotationsCarriedToTheWorldAndToTheParent)
{
    const Quaternion q = AxisAngle({0.2f, 1, -0.4f}, 0.7f), a = AxisAngle({1, 0, 0}, 0.5f),
                     b = AxisAngle({0, 0, 1}, -1.2f), unread = AxisAngle({0, 1, 0}, 2.5f);
    auto expectSame = [](const Quaternion &got, const Quaternion &want)
    {
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.z, want.z);
        EXPECT_EQ(got.w, want.w);
    };
    Transform root, child;
    Place(root, {1, 0, 0}, a, {1, 1, 1});
    Place(child, {0, 2, 0}, b, {1, 1, 1});
    child.SetParent(&root, false);
    child.UpdateGlobalMatrix();

    // Current: the cached global rotation alone, whatever the local rotation holds now.
    const Quaternion cached = child.globalRotation;
    child.rotation = unread;
    Quaternion r = q;
    child.LocalToGlobalRotation(r);
    expectSame(r, q * cached);

    // Stale child under a current root: its local rotation, then the root's cached one.
    child.rotation = b;
    child.flags |= Transform::kDirty;
    r = q;
    child.LocalToGlobalRotation(r);
    expectSame(r, (q * b) * root.globalRotation);
    // Without its rotation bit the local rotation is left out.
    child.flags &= ~u32(Transform::kHasRotation);
    r = q;
    child.LocalToGlobalRotation(r);
    expectSame(r, q * root.globalRotation);
    // Not inheriting the parent's rotation: the walk ends at the child.
    child.flags |= Transform::kHasRotation;
    child.flags &= ~u32(Transform::kInheritsParentRotation);
    r = q;
    child.LocalToGlobalRotation(r);
    expectSame(r, q * b);
    // A stale chain to a stale root without parent: each local rotation, in order.
    child.flags |= Transform::kInheritsParentRotation;
    root.flags |= Transform::kDirty;
    r = q;
    child.LocalToGlobalRotation(r);
    expectSame(r, (q * b) * a);

    r = q;
    child.LocalToParentRotation(r);
    expectSame(r, q * b);
    child.flags &= ~u32(Transform::kHasRotation);
    r = q;
    child.LocalToParentRotation(r);
    expectSame(r, q);
}

TEST(Transform, RotationInEachSpace)
{
    const Quaternion a = AxisAngle({1, 0, 0}, 0.5f), b = AxisAngle({0, 0, 1}, -1.2f),
                     unread = AxisAngle({0, 1, 0}, 2.5f);
    const Quaternion identity = {0, 0, 0, 1};
    auto same = [](const Quaternion &got, const Quaternion &want)
    { return got.x == want.x && got.y == want.y && got.z == want.z && got.w == want.w; };
    Transform root, child;
    Place(root, {1, 0, 0}, a, {1, 1, 1});
    Place(child, {0, 2, 0}, b, {1, 1, 1});
    // Without a parent the global rotation is the local one, stale or not.
    root.flags |= Transform::kDirty;
    EXPECT_TRUE(same(root.GetRotationInSpace(Transform::kGlobalSpace), a));

    child.SetParent(&root, false);
    // Stale: computed through the chain.
    EXPECT_TRUE(child.flags & Transform::kDirty);
    ExpectSameRotation(child.GetRotationInSpace(Transform::kGlobalSpace), b * a);
    // Current: the cached rotation, whatever the local one holds now.
    child.UpdateGlobalMatrix();
    const Quaternion cached = child.globalRotation;
    child.rotation = unread;
    EXPECT_TRUE(same(child.GetRotationInSpace(Transform::kGlobalSpace), cached));
    // Parent space: the local rotation, under a parent too; local and any other: identity.
    EXPECT_TRUE(same(child.GetRotationInSpace(Transform::kParentSpace), unread));
    EXPECT_TRUE(same(child.GetRotationInSpace(Transform::kLocalSpace), identity));
    EXPECT_TRUE(same(child.GetRotationInSpace(9), identity));
}
