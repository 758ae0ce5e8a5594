// Scene hierarchy node: cache rebuild, space conversions, reparenting and movement.
#include "EngineCore/LowLevel/Core/Transform.h"

#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/BoundingSphere.h"
#include "EngineCore/LowLevel/Core/Math.h"

namespace
{
const Quaternion kIdentityRotation = {0.0f, 0.0f, 0.0f, 1.0f};
const Vector3 kUnitX = {1.0f, 0.0f, 0.0f};
const Vector3 kUnitY = {0.0f, 1.0f, 0.0f};
const Vector3 kUnitZ = {0.0f, 0.0f, 1.0f};

Vector3 MultiplyComponents(const Vector3 &a, const Vector3 &b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
} // namespace

Transform::Transform()
    : flags(kAllOptions), parent(nullptr), firstChild(nullptr), nextSibling(nullptr), translation{0, 0, 0},
      rotation(kIdentityRotation), scale{1, 1, 1}, shear{0, 0, 0}, globalRotation(kIdentityRotation),
      globalXAxis(kUnitX), globalYAxis(kUnitY), globalZAxis(kUnitZ)
{
    globalMatrix.SetIdentity();
    inverseGlobalMatrix.SetIdentity();
    // A new node starts stale although its caches already hold the identity, so the first rebuild
    // also settles the content flags.
    InvalidateHierarchy();
}

void Transform::InvalidateHierarchy()
{
    // Depth first through the child and sibling links, without a stack. A node is rebuilt
    // only after its stale ancestors, so a stale node has only stale descendants and the
    // walk need not enter it: marking a subtree again costs only the nodes rebuilt since,
    // and a hierarchy assembled bottom-up is marked in time linear in its size.
    flags |= kDirty;
    Transform *node = firstChild;
    while (node)
    {
        if (!node->Has(kDirty))
        {
            node->flags |= kDirty;
            if (node->firstChild)
            {
                node = node->firstChild;
                continue;
            }
        }
        // Climbs until some ancestor has a sibling left to visit. Stopping at this node keeps the
        // walk out of its own siblings, which do not depend on it.
        while (node != this && !node->nextSibling)
            node = node->parent;
        if (node == this)
            return;
        node = node->nextSibling;
    }
}

// The columns of the matrix are m[0..2], m[4..6] and m[8..10], with the translation in m[12..14].
// A point is therefore scaled first, then sheared, rotated and moved. The translation and rotation
// are parameters because a node without inherited scale is built straight from its global ones.
void Transform::BuildLocalMatrix(Matrix44 &out, const Vector3 &t, const Quaternion &q) const
{
    out.SetFromTranslationRotation(t, q);
    f32 *m = out.m;
    // Shear as a unit upper-triangular factor applied before the rotation; the XZ term
    // uses the column already sheared by XY.
    if (std::fabs(shear.x) >= 1e-6f)
        for (u32 i = 0; i < 3; ++i)
            m[4 + i] += shear.x * m[i];
    if (std::fabs(shear.y) >= 1e-6f)
        for (u32 i = 0; i < 3; ++i)
            m[8 + i] += shear.y * m[i];
    if (std::fabs(shear.z) >= 1e-6f)
        for (u32 i = 0; i < 3; ++i)
            m[8 + i] += shear.z * m[4 + i];
    // Scaling comes last here because it multiplies whole columns, which makes it the first thing
    // that happens to a point; done before the shear, it would leak one axis's scale into another.
    for (u32 i = 0; i < 3; ++i)
    {
        m[i] *= scale.x;
        m[4 + i] *= scale.y;
        m[8 + i] *= scale.z;
    }
}

void Transform::UpdateGlobalMatrix()
{
    // Keeps the node marked stale during the rebuild, even when the caller finds it clean:
    // GetGlobalTranslation then computes the position from the parent instead of reading the
    // half-built global matrix.
    flags |= kDirty;

    const f32 squared = rotation.GetSquaredLength();
    // Conjugates serve as inverses throughout this class, which holds only for unit rotations. A
    // quaternion shorter than about 0.001 is left as it is rather than divided by almost nothing.
    if (squared > 1e-6f)
    {
        const f32 length = std::sqrt(squared);
        rotation = {rotation.x / length, rotation.y / length, rotation.z / length, rotation.w / length};
    }

    // The conversions that go step by step skip each part whose flag is clear. A scale within
    // 0.001 of one on every axis counts as no scale, while translation and shear count as soon as
    // they differ from zero.
    u32 content = 0;
    if (translation.x != 0.0f || translation.y != 0.0f || translation.z != 0.0f)
        content |= kHasTranslation;
    if (!rotation.IsExactIdentity())
        content |= kHasRotation;
    if (std::fabs(scale.x - 1.0f) >= 0.001f || std::fabs(scale.y - 1.0f) >= 0.001f ||
        std::fabs(scale.z - 1.0f) >= 0.001f)
        content |= kHasScale;
    if (shear.x != 0.0f || shear.y != 0.0f || shear.z != 0.0f)
        content |= kHasShear;
    flags = (flags & ~(kHasTranslation | kHasRotation | kHasScale | kHasShear)) | content;

    if (!parent)
    {
        BuildLocalMatrix(globalMatrix, translation, rotation);
        globalRotation = rotation;
    }
    else
    {
        // Recurses up to the nearest clean ancestor. Rebuilding parents first is what lets
        // InvalidateHierarchy skip the descendants of a stale node.
        if (parent->Has(kDirty))
            parent->UpdateGlobalMatrix();
        globalRotation = Has(kInheritsParentRotation) ? GetGlobalRotation() : rotation;
        if (Has(kInheritsParentScale))
        {
            Matrix44 local;
            BuildLocalMatrix(local, translation, rotation);
            // The local matrix is the right factor, so it acts on a point before the parent's.
            globalMatrix.Multiply(parent->globalMatrix, local);
            // The product's translation is right only when the parent's rotation and scale
            // both reach it.
            if (!Has(kTranslationAffectedByParentRotation) || !Has(kTranslationAffectedByParentScale))
            {
                const Vector3 t = GetGlobalTranslation();
                globalMatrix.m[12] = t.x;
                globalMatrix.m[13] = t.y;
                globalMatrix.m[14] = t.z;
            }
        }
        else
        {
            // Without inherited scale, the parent's scale and shear can only shift the node's
            // position; the axes come from the node's own scale and shear and the global rotation.
            const Vector3 t = Has(kInheritsParentTranslation) ? ComputeGlobalTranslation() : translation;
            BuildLocalMatrix(globalMatrix, t, globalRotation);
        }
    }

    if (globalRotation.IsExactIdentity())
    {
        globalXAxis = kUnitX;
        globalYAxis = kUnitY;
        globalZAxis = kUnitZ;
    }
    else
    {
        globalRotation.GetRotationColumns(globalXAxis, globalYAxis, globalZAxis);
    }

    inverseGlobalMatrix.SetInverse(globalMatrix);
    // Cleared last: from here on the queries trust the matrices, the rotation and the axes instead
    // of walking up the parents.
    flags &= ~kDirty;
}

void Transform::SetParent(Transform *newParent, bool keepGlobal)
{
    if (newParent == parent)
        return;
    // Refuses a parent that is this node or one of its descendants, silently and before anything
    // changes. Such a link would close a loop, and the walks towards the root would not end.
    for (const Transform *n = newParent; n; n = n->parent)
        if (n == this)
            return;

    if (keepGlobal)
    {
        // Remembered now because the update below clears the flag.
        const bool wasStaleChild = Has(kHasParent) && Has(kDirty);
        if (Has(kDirty))
            UpdateGlobalMatrix();
        // The local values become the global ones, as if the node were a root; a node that has no
        // parent already holds them. The steps below then express them in the new parent's frame.
        if (parent)
            globalMatrix.Decompose(translation, rotation, scale, shear);
        if (newParent)
        {
            if (Has(kInheritsParentTranslation))
                translation = TranslationForGlobalPosition(*newParent, translation);
            if (Has(kInheritsParentRotation))
            {
                newParent->RotationGlobalToLocal(rotation);
                if (Has(kInheritsParentScale))
                {
                    // The scale travels as an offset and is divided by the scale of the new parent
                    // and of the ancestors that pass theirs on. A global scale of 4 under a root
                    // scaled by 2 becomes a local scale of 2.
                    newParent->GlobalToLocal(scale, false, false, true, true);
                    newParent->GlobalToLocal(shear, false, false, true, true);
                }
            }
        }
        // The update above also rebuilt the stale ancestors. Marking from the root returns the
        // whole old tree to stale while this node is still linked into it.
        if (wasStaleChild && parent)
        {
            Transform *root = parent;
            while (root->parent)
                root = root->parent;
            root->InvalidateHierarchy();
        }
    }

    if (parent)
    {
        // Holding the address of the link treats the first child and a later sibling alike. This
        // must run before nextSibling is overwritten below, or the old parent would lose the rest
        // of its children.
        Transform **link = &parent->firstChild;
        while (*link && *link != this)
            link = &(*link)->nextSibling;
        if (*link)
            *link = nextSibling;
    }

    parent = newParent;
    if (newParent)
    {
        // New children go to the front, so the list runs from the latest attached to the earliest.
        nextSibling = newParent->firstChild;
        newParent->firstChild = this;
        flags |= kHasParent;
    }
    else
    {
        nextSibling = nullptr;
        flags &= ~kHasParent;
    }
    InvalidateHierarchy();
}

// The switches t, r, s and h select translation, rotation, scale and shear. The steps run in the
// order scale, shear, rotation, translation; a zero vector skips the first three, which cannot
// change it.
void Transform::LocalToParent(Vector3 &v, bool t, bool r, bool s, bool h) const
{
    if (!v.IsZero())
    {
        if (s && Has(kHasScale))
            v = MultiplyComponents(v, scale);
        if (h && Has(kHasShear))
            v = {v.x + shear.x * v.y + shear.y * v.z, v.y + shear.z * v.z, v.z};
        if (r && Has(kHasRotation))
            v = rotation.ApplyRotation(v);
    }
    if (t && Has(kHasTranslation))
        v += translation;
}

// Undoes the steps in reverse: translation, rotation, then scale. A scale component must not be
// zero here, since the vector is divided by it.
void Transform::ParentToLocal(Vector3 &v, bool t, bool r, bool s) const
{
    if (t && Has(kHasTranslation))
        v -= translation;
    if (v.IsZero())
        return;
    if (r && Has(kHasRotation))
        v = rotation.ApplyInverseRotation(v);
    if (s && Has(kHasScale))
        v = {v.x / scale.x, v.y / scale.y, v.z / scale.z};
}

void Transform::LocalToGlobal(Vector3 &v, bool t, bool r, bool s, bool h) const
{
    // The cached matrix holds the full linear part, so it can answer only when rotation, scale and
    // shear are all wanted; translation can still be left out by transforming v as a direction.
    if (r && s && h && !Has(kDirty))
    {
        v = t ? globalMatrix.TransformPoint(v) : globalMatrix.TransformNormal(v);
        return;
    }
    LocalToParent(v, t, r, s, h);
    if (!parent)
        return;
    // Only the local offset goes through the parent's linear part; the node's own
    // translation is replaced by its global position as the options define it (which
    // is the local translation itself when the parent's translation is not inherited).
    if (t)
        v -= translation;
    if (Has(kInheritsParentRotation))
        parent->LocalToGlobal(v, false, r, s && Has(kInheritsParentScale), h);
    // Example: a root at x = 10 scaled by 2, a child at x = 1, and v at x = 1. The parent space
    // value is 2, the offset without the translation is 1, the root's scale makes it 2, and the
    // child's global position of 12 gives 14.
    if (t)
        v += GetGlobalTranslation();
}

void Transform::GlobalToLocal(Vector3 &v, bool t, bool r, bool s, bool h) const
{
    if (parent)
    {
        // In this case the parent undoes its whole placement first. With a root at x = 10 scaled
        // by 2 and a child at x = 1, a global x of 14 becomes (14 - 10) / 2 = 2 in parent space
        // and 1 in local space.
        if (Has(kInheritsParentScale) && Has(kTranslationAffectedByParentRotation) &&
            Has(kTranslationAffectedByParentScale))
        {
            // The global matrix is the parent's times the local one.
            parent->GlobalToLocal(v, t, r, s, h);
        }
        else
        {
            // Undo what LocalToGlobal does: remove the global position, undo the parent's
            // linear part, put the local translation back.
            if (t)
                v -= GetGlobalTranslation();
            if (Has(kInheritsParentScale))
                parent->GlobalToLocal(v, false, r, s, h);
            else if (Has(kInheritsParentRotation))
                parent->GlobalToLocal(v, false, r, false, true);
            // ParentToLocal below takes the translation off again, so it has to be present at this
            // point.
            if (t)
                v += translation;
        }
    }
    ParentToLocal(v, t, r, s);
}

void Transform::GlobalToParent(Vector3 &v, bool t, bool r, bool s, bool h) const
{
    // For a root, parent space is global space and v stays as it is.
    if (parent)
        parent->GlobalToLocal(v, t, r, s, h);
}

// In a product, the left rotation acts first: the node's own rotation comes first and each
// ancestor's is appended on the right.
Quaternion Transform::GetGlobalRotation() const
{
    Quaternion q = rotation;
    if (!Has(kInheritsParentRotation) || !parent)
        return q;
    for (const Transform *n = parent;; n = n->parent)
    {
        // A clean ancestor's cached rotation already covers everything above it, so the walk can
        // end there.
        if (!n->Has(kDirty))
            return q * n->globalRotation;
        if (n->Has(kHasRotation))
            q = q * n->rotation;
        if (!n->InheritsRotationFromParent())
            return q;
    }
}

Quaternion Transform::GetRotationInSpace(u32 space) const
{
    switch (space)
    {
    case kGlobalSpace:
        if (!parent)
            return rotation;
        return Has(kDirty) ? GetGlobalRotation() : globalRotation;
    case kParentSpace:
        return rotation;
    default:
        // Seen from its own space a node is not turned at all.
        return {0.0f, 0.0f, 0.0f, 1.0f};
    }
}

// Strips the rotations from the outermost inheriting ancestor inwards. A global rotation is own *
// parent * root, so the root's factor has to come off the right end first, and the recursion runs
// before this node's own step. The minus sign changes only the quaternion's sign, and q and -q are
// the same rotation.
void Transform::RotationGlobalToLocal(Quaternion &q) const
{
    if (InheritsRotationFromParent())
        parent->RotationGlobalToLocal(q);
    if (Has(kHasRotation))
        q = -(q * rotation.GetConjugate());
}

// The counterpart of RotationGlobalToLocal: q is given in this node's local space, so the node's
// own rotation is appended too, unlike in GetGlobalRotation, which starts from it.
void Transform::LocalToGlobalRotation(Quaternion &q) const
{
    for (const Transform *n = this; n; n = n->parent)
    {
        if (!n->Has(kDirty))
        {
            q = q * n->globalRotation;
            return;
        }
        if (n->Has(kHasRotation))
            q = q * n->rotation;
        if (!n->InheritsRotationFromParent())
            return;
    }
}

void Transform::LocalToParentRotation(Quaternion &q) const
{
    if (Has(kHasRotation))
        q = q * rotation;
}

// Reads none of this node's cached values, so UpdateGlobalMatrix can rely on it in the middle of a
// rebuild. With a root at x = 10 scaled by 2 and a translation of 1, the result is 12; when the
// parent's scale does not affect the translation, it is 11.
Vector3 Transform::ComputeGlobalTranslation() const
{
    Vector3 p = translation;
    if (Has(kInheritsParentTranslation) && parent)
        parent->LocalToGlobal(p, true, Has(kTranslationAffectedByParentRotation),
                              Has(kTranslationAffectedByParentScale), true);
    return p;
}

// The inverse of ComputeGlobalTranslation. The frame is a parameter because SetParent needs the
// answer for the new parent before the node is linked to it. With a frame at x = 10 scaled by 2,
// position 12 gives 1; with scale not affecting the translation, 11 gives 1.
Vector3 Transform::TranslationForGlobalPosition(const Transform &frame, const Vector3 &position) const
{
    Vector3 v = position;
    if (Has(kTranslationAffectedByParentRotation) && Has(kTranslationAffectedByParentScale))
    {
        frame.GlobalToLocal(v, true, true, true, true);
        return v;
    }
    // Only part of the frame's placement reaches the translation (see
    // ComputeGlobalTranslation): undo that part around the frame's global position.
    v -= frame.GetGlobalTranslation();
    frame.GlobalToLocal(v, false, Has(kTranslationAffectedByParentRotation),
                        Has(kTranslationAffectedByParentScale), true);
    return v;
}

Vector3 Transform::GetGlobalTranslation() const
{
    if (!parent)
        return translation;
    if (Has(kDirty))
        return ComputeGlobalTranslation();
    const f32 w = globalMatrix.m[15];
    // A matrix with almost no w has no finite position; the origin is returned instead of a
    // division by nearly zero.
    if (std::fabs(w) < 1e-6f)
        return {0.0f, 0.0f, 0.0f};
    return Vector3{globalMatrix.m[12], globalMatrix.m[13], globalMatrix.m[14]} * (1.0f / w);
}

Vector3 Transform::GetTranslation(u32 space) const
{
    if (space == kGlobalSpace)
        return GetGlobalTranslation();
    if (space == kParentSpace)
        return translation;
    // A node's own origin is the zero of its local space.
    return {0.0f, 0.0f, 0.0f};
}

Vector3 Transform::GetAxis(const Vector3 &unit, const Vector3 &cachedGlobal, u32 space) const
{
    switch (space)
    {
    case kGlobalSpace:
        if (!Has(kDirty))
            return cachedGlobal;
        if (parent)
        {
            Vector3 v = unit;
            LocalToGlobal(v, false, true, false, true);
            return v;
        }
        // A root's parent space is global space.
        return GetAxis(unit, cachedGlobal, kParentSpace);
    case kParentSpace:
        return Has(kHasRotation) ? rotation.ApplyRotation(unit) : unit;
    default:
        return unit;
    }
}

Vector3 Transform::GetXAxis(u32 space) const
{
    return GetAxis(kUnitX, globalXAxis, space);
}

Vector3 Transform::GetYAxis(u32 space) const
{
    return GetAxis(kUnitY, globalYAxis, space);
}

Vector3 Transform::GetZAxis(u32 space) const
{
    return GetAxis(kUnitZ, globalZAxis, space);
}

// Asks for no scale, so LocalToGlobal cannot use the cached matrix and walks the parents on every
// call. GetXAxis in global space is the one that returns the cached axis of a clean node.
Vector3 Transform::GetGlobalXAxis() const
{
    Vector3 v = kUnitX;
    LocalToGlobal(v, false, true, false, true);
    return v;
}

Vector3 Transform::GetGlobalYAxis() const
{
    Vector3 v = kUnitY;
    LocalToGlobal(v, false, true, false, true);
    return v;
}

Vector3 Transform::GetGlobalZAxis() const
{
    Vector3 v = kUnitZ;
    LocalToGlobal(v, false, true, false, true);
    return v;
}

f32 Transform::GetGlobalUniformScale() const
{
    f32 result = (scale.x + scale.y + scale.z) / 3.0f;
    // Each node's flag decides whether its parent's scale counts, so the test comes before the
    // step up. Averages are multiplied: a node scaled (1, 2, 3) under a parent scaled by 2 gives 2
    // * 2 = 4.
    for (const Transform *n = this; n->parent && n->Has(kHasParent) && n->Has(kInheritsParentScale);)
    {
        n = n->parent;
        result *= (n->scale.x + n->scale.y + n->scale.z) / 3.0f;
    }
    return result;
}

namespace
{
// The radius as the length of a diagonal offset of the same length, which picks up
// scale (and shear) per axis.
Vector3 RadiusDiagonal(f32 radius)
{
    const f32 k = radius / std::sqrt(3.0f);
    return {k, k, k};
}
} // namespace

void Transform::SphereLocalToParent(BoundingSphere &sphere) const
{
    LocalToParent(sphere.center, true, true, true, true);
    // For scale alone, the radius grows by the root mean square of the three factors: a uniform
    // scale of 2 turns radius 3 into 6, and (1, 1, 2) turns radius 1 into about 1.41.
    Vector3 r = RadiusDiagonal(sphere.radius);
    LocalToParent(r, false, true, true, true);
    sphere.radius = r.GetLength();
}

void Transform::SphereLocalToGlobal(BoundingSphere &sphere) const
{
    LocalToGlobal(sphere.center, true, true, true, true);
    sphere.radius *= std::fmax(scale.x, std::fmax(scale.y, scale.z));
}

void Transform::SphereGlobalToLocal(BoundingSphere &sphere) const
{
    GlobalToLocal(sphere.center, true, true, true, true);
    Vector3 r = RadiusDiagonal(sphere.radius);
    GlobalToLocal(r, false, false, true, true);
    sphere.radius = r.GetLength();
}

// Movement ---------------------------------------------------------------------------

namespace
{
// The global rotation of a node along its chain of rotation-inheriting ancestors, from
// the local rotations: what RotationGlobalToLocal on that node removes.
Quaternion InheritedRotation(const Transform &node)
{
    // Built from the local rotations alone, without the cached global ones, and multiplied from
    // the node outwards, so that RotationGlobalToLocal on the same node cancels it factor by
    // factor.
    Quaternion g = kIdentityRotation;
    for (const Transform *n = &node;; n = n->parent)
    {
        if (n->flags & Transform::kHasRotation)
            g = g * n->rotation;
        if (!(n->parent && (n->flags & Transform::kHasParent) &&
              (n->flags & Transform::kInheritsParentRotation)))
            return g;
    }
}
} // namespace

void Transform::Translate(const Vector3 &v, u32 space)
{
    switch (space)
    {
    case kGlobalSpace:
        // A node that does not inherit the parent's translation sits at its local
        // translation: the move applies as it is.
        if (parent && Has(kInheritsParentTranslation))
        {
            // The move is a direction, so the parent's position stays out of it. Under a parent
            // scaled by 2, a global move of 4 adds 2 to the translation.
            Vector3 local = v;
            parent->GlobalToLocal(local, false, Has(kTranslationAffectedByParentRotation),
                                  Has(kTranslationAffectedByParentScale), true);
            translation += local;
            break;
        }
        translation += v;
        break;
    case kParentSpace:
        translation += v;
        break;
    default:
        // Turned by the node's own rotation but not scaled: the move follows the node's axes, with
        // its length measured in the parent's units.
        translation += rotation.ApplyRotation(v);
        break;
    }
    // Set at once because the conversions test this flag while the node is still stale; the next
    // rebuild works it out again from the value.
    flags |= kHasTranslation;
    InvalidateHierarchy();
}

void Transform::SetTranslation(const Vector3 &v, u32 space)
{
    switch (space)
    {
    case kGlobalSpace:
        translation = v;
        if (parent && Has(kHasParent) && Has(kInheritsParentTranslation))
            translation = TranslationForGlobalPosition(*parent, v);
        break;
    case kParentSpace:
        translation = v;
        break;
    default:
        // In local space there is no absolute position to set, so the call is a move relative to
        // the current one. Translate marks the hierarchy itself, hence the early return.
        Translate(v, kLocalSpace);
        return;
    }
    flags |= kHasTranslation;
    InvalidateHierarchy();
}

void Transform::Rotate(const Quaternion &q, u32 space)
{
    switch (space)
    {
    case kGlobalSpace:
        if (InheritsRotationFromParent())
        {
            // q about the global axes, seen from the parent's frame.
            const Quaternion g = InheritedRotation(*parent);
            // Followed by g, the new local rotation gives rotation * g * q, as the conjugate
            // cancels against g: the old global rotation with q applied after it.
            rotation = rotation * (g * q * g.GetConjugate());
            break;
        }
        rotation = rotation * q;
        break;
    case kParentSpace:
        rotation = rotation * q;
        break;
    default:
        // As the left factor, q acts before the node's own rotation and so turns the node about
        // its own axes.
        rotation = q * rotation;
        break;
    }
    flags |= kHasRotation;
    InvalidateHierarchy();
}

void Transform::SetRotation(const Quaternion &q, u32 space)
{
    switch (space)
    {
    case kGlobalSpace:
        rotation = q;
        // Removes the ancestors' rotations, so that the parent's global rotation applied on top
        // gives q again.
        if (InheritsRotationFromParent())
            parent->RotationGlobalToLocal(rotation);
        break;
    case kParentSpace:
        rotation = q;
        break;
    default:
        // Relative, as in SetTranslation: a local rotation is added to the current one.
        Rotate(q, kLocalSpace);
        return;
    }
    flags |= kHasRotation;
    InvalidateHierarchy();
}

// Moves the node along an arc and leaves its rotation untouched. The space tells only how q is
// read; the pivot is used in the frame of the translation in each case. A pivot equal to the
// translation moves nothing, and an unknown space is ignored.
void Transform::RotateAround(const Vector3 &pivot, const Quaternion &q, u32 space)
{
    Quaternion turn;
    switch (space)
    {
    case kGlobalSpace:
        turn = q;
        if (parent)
        {
            const Quaternion g = !parent->parent       ? parent->rotation
                                 : parent->Has(kDirty) ? parent->GetGlobalRotation()
                                                       : parent->globalRotation;
            turn = g.GetConjugate() * q * g;
        }
        break;
    case kParentSpace:
        turn = q;
        break;
    case kLocalSpace:
        turn = -(rotation.GetConjugate() * q * rotation);
        break;
    default:
        return;
    }
    SetTranslation(pivot + turn.RotateVector(translation - pivot), kParentSpace);
}

void Transform::LookAt(const Vector3 &target, const Vector3 &up, f32 factor, u32 space)
{
    const Vector3 position = !parent ? translation : GetGlobalTranslation();

    Vector3 globalTarget = target, globalUp = up;
    // Everything below works in global space. The target is converted as a point, the up vector as
    // a direction without translation or scale. A root's parent space is global space already and
    // needs no conversion.
    if (space == kParentSpace && parent)
    {
        parent->LocalToGlobal(globalTarget, true, true, true, true);
        parent->LocalToGlobal(globalUp, false, true, false, true);
    }
    else if (space == kLocalSpace)
    {
        LocalToGlobal(globalTarget, true, true, true, true);
        LocalToGlobal(globalUp, false, true, false, true);
    }

    // A NaN factor would blend towards an unusable rotation: it does nothing, as a negative
    // one does.
    if (globalTarget == position || globalUp.IsZero() || !(factor >= 0.0f))
        return;
    globalUp.Normalize();
    const Vector3 d = (globalTarget - position).GetNormalized();

    auto matches = [](const Vector3 &a, const Vector3 &b) {
        return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f &&
               std::fabs(a.z - b.z) <= 1e-6f;
    };
    // The side vector below is a cross product with the up vector, which vanishes when the two
    // directions are parallel or opposite.
    if (matches(d, globalUp) || matches(d, -globalUp))
    {
        // Looking along the up vector: take the up vector from the current X axis.
        const Vector3 x = !Has(kDirty) ? globalXAxis : (parent ? GetGlobalXAxis() : GetXAxis(kParentSpace));
        // The product is perpendicular to d. Should the X axis lie along d as well, it vanishes,
        // which the zero test on side below covers.
        globalUp = x.Cross(d).GetNormalized();
    }
    const Vector3 side = d.Cross(globalUp).GetNormalized();
    // A direction too short to normalise leaves no orientation to aim with.
    if (d.IsZero() || side.IsZero())
        return;
    const Vector3 trueUp = side.Cross(d).GetNormalized();
    Quaternion aim;
    // The node looks along its negative Z axis. With d = (0, 0, -1) and up = (0, 1, 0), side is
    // (1, 0, 0), trueUp is (0, 1, 0) and the third axis (0, 0, 1), which is no rotation at all.
    aim.SetFromAxes(side, trueUp, -d);

    if (factor >= 1.0f)
    {
        SetRotation(aim, kGlobalSpace);
        return;
    }
    // The blend runs between global rotations because aim is one; SetRotation then brings the
    // result into the parent's frame.
    const Quaternion current = !parent ? rotation : (Has(kDirty) ? GetGlobalRotation() : globalRotation);
    const Quaternion blended = Math::Slerp(current, aim, factor);
    SetRotation(blended, kGlobalSpace);
}

void Transform::SetInterpolatedRotation(const Quaternion &from, const Quaternion &to, u32 space, f32 factor)
{
    // A NaN fails the first comparison and becomes 0, which selects the start rotation.
    const f32 clamped = factor > 0.0f ? (factor < 1.0f ? factor : 1.0f) : 0.0f;
    SetRotation(Math::Slerp(from, to, clamped), space);
}

void Transform::BoxLocalToGlobal(const BoundingBox &local, BoundingBox &out) const
{
    // All eight corners are needed, as a rotation can make any of them the outermost. The bits of
    // i choose max over min for x, y and z: i = 5 is max x, min y, max z.
    for (u32 i = 0; i < 8; ++i)
    {
        Vector3 corner = {(i & 1) ? local.max.x : local.min.x, (i & 2) ? local.max.y : local.min.y,
                          (i & 4) ? local.max.z : local.min.z};
        LocalToGlobal(corner, true, true, true, true);
        // The first corner replaces whatever out held. The later corners still read local, so out
        // must be a different box.
        if (i == 0)
            out.min = out.max = corner;
        else
            out.AddPoint(corner);
    }
}
