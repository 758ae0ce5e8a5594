// Node of the scene hierarchy: local translation, rotation, scale and shear relative to a
// parent, five inheritance options, and a cache of the global placement rebuilt on demand.
#pragma once

#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

struct BoundingBox;
struct BoundingSphere;

// The tree does not own its nodes: the objects that embed them do. Rotations follow the
// convention of Quaternion.h: a child's global rotation is its local rotation times its
// parent's global rotation.
class Transform
{
  public:
    enum Flag : u32
    {
        kHasParent = 0x1,
        // The cached global fields are stale.
        kDirty = 0x2,
        // Content hints that let the conversions skip neutral steps. Between two rebuilds
        // they may stay set after the value became neutral again, never the reverse.
        kHasTranslation = 0x4,
        kHasRotation = 0x8,
        kHasScale = 0x10,
        kHasShear = 0x20,
        kInheritsParentTranslation = 0x10000,
        kInheritsParentRotation = 0x20000,
        kInheritsParentScale = 0x40000,
        kTranslationAffectedByParentRotation = 0x80000,
        kTranslationAffectedByParentScale = 0x100000,
        kAllOptions = 0x1F0000
    };
    enum Space : u32
    {
        kGlobalSpace = 0,
        kParentSpace = 1,
        kLocalSpace = 2
    };

    // A scene object's initial placement: every option on, no links, identity, Dirty.
    Transform();
    // Copying would duplicate the tree links.
    Transform(const Transform &) = delete;
    Transform &operator=(const Transform &) = delete;

    // Marks this node and every descendant stale.
    void InvalidateHierarchy();
    // Rebuilds the cache, first rebuilding stale ancestors (never descendants).
    void UpdateGlobalMatrix();
    // The new child goes to the head of the parent's child list. keepGlobal re-expresses
    // the local values so the global placement stays. A parent that is this node or
    // one of its descendants is refused: the tree would become a loop.
    void SetParent(Transform *newParent, bool keepGlobal);

    // The booleans select which parts of the placement apply; a part applies only when
    // its boolean is true and its content bit is set.
    void LocalToParent(Vector3 &v, bool translation, bool rotation, bool scale, bool shear) const;
    // Shear is not undone.
    void ParentToLocal(Vector3 &v, bool translation, bool rotation, bool scale) const;
    void LocalToGlobal(Vector3 &v, bool translation, bool rotation, bool scale, bool shear) const;
    void GlobalToLocal(Vector3 &v, bool translation, bool rotation, bool scale, bool shear) const;
    // The parent's GlobalToLocal; no change without a parent.
    void GlobalToParent(Vector3 &v, bool translation, bool rotation, bool scale, bool shear) const;

    // Walks up to the first clean ancestor and uses its cached global rotation.
    Quaternion GetGlobalRotation() const;
    // The rotation in a space: global (the local one without a parent, computed while the
    // cache is stale, the cached one otherwise), parent (the local one), and the identity in
    // local space and any other.
    Quaternion GetRotationInSpace(u32 space) const;
    // Re-expresses a global rotation in this node's frame: q·conj(G), G this node's
    // global rotation along the inheriting chain.
    void RotationGlobalToLocal(Quaternion &q) const;
    // Carries a rotation expressed in this node's frame out to the world, in place, q
    // acting first: up the stale nodes of the inheriting chain by their local rotations,
    // then once by the cached global rotation of the first current node (this one when it
    // is current, whose local rotation is then not read).
    void LocalToGlobalRotation(Quaternion &q) const;
    // Carries it out to the parent's frame: q times the local rotation, when there is one.
    void LocalToParentRotation(Quaternion &q) const;
    Vector3 ComputeGlobalTranslation() const;
    // Cached when clean, computed when Dirty.
    Vector3 GetGlobalTranslation() const;
    // The translation in a space: global (as GetGlobalTranslation), parent (the stored
    // one), and (0, 0, 0) in local space and any other.
    Vector3 GetTranslation(u32 space) const;
    Vector3 GetXAxis(u32 space) const;
    Vector3 GetYAxis(u32 space) const;
    Vector3 GetZAxis(u32 space) const;
    // Uncached: rotation and shear of the chain, not normalised.
    Vector3 GetGlobalXAxis() const;
    Vector3 GetGlobalYAxis() const;
    Vector3 GetGlobalZAxis() const;
    f32 GetGlobalUniformScale() const;

    void SphereLocalToParent(BoundingSphere &sphere) const;
    void SphereLocalToGlobal(BoundingSphere &sphere) const;
    void SphereGlobalToLocal(BoundingSphere &sphere) const;
    // The axis-aligned box of the eight corners of a local box carried to the world
    // (translation, rotation, scale and shear).
    void BoxLocalToGlobal(const BoundingBox &local, BoundingBox &out) const;

    // Movement in a space (kGlobalSpace, kParentSpace, kLocalSpace; other values count as
    // local). Each sets its content bit and invalidates the hierarchy.
    void Translate(const Vector3 &v, u32 space);
    void SetTranslation(const Vector3 &v, u32 space);
    // Local space: q acts first, about the node's own axes; parent space: q acts last;
    // global space: the global rotation becomes the old one followed by q.
    void Rotate(const Quaternion &q, u32 space);
    void SetRotation(const Quaternion &q, u32 space);
    // Moves only the translation around the pivot (taken as it is, in every space); an
    // unknown space does nothing.
    void RotateAround(const Vector3 &pivot, const Quaternion &q, u32 space);
    // Turns the node's -Z axis towards the target with Y up; factor below 1 blends from
    // the current orientation. An unknown space counts as global. Gives up without a
    // change on a zero up vector, a target at the current position or a negative or NaN
    // factor.
    void LookAt(const Vector3 &target, const Vector3 &up, f32 factor, u32 space);
    // Sets the rotation in `space` to the spherical blend from `from` to `to` by the factor
    // clamped to [0, 1] (NaN counts as 0), along the shorter arc, not normalised.
    void SetInterpolatedRotation(const Quaternion &from, const Quaternion &to, u32 space, f32 factor);

    u32 flags;
    Transform *parent;
    Transform *firstChild;
    Transform *nextSibling;
    Vector3 translation;
    Quaternion rotation;
    Vector3 scale;
    // x: XY term, y: XZ term, z: YZ term.
    Vector3 shear;
    Quaternion globalRotation;
    Matrix44 globalMatrix;
    Matrix44 inverseGlobalMatrix;
    // Unit axes, the columns of R(globalRotation).
    Vector3 globalXAxis, globalYAxis, globalZAxis;

  private:
    bool Has(u32 flag) const { return (flags & flag) != 0; }
    bool InheritsRotationFromParent() const
    {
        return parent && Has(kHasParent) && Has(kInheritsParentRotation);
    }
    void BuildLocalMatrix(Matrix44 &out, const Vector3 &t, const Quaternion &q) const;
    // The local translation that puts this node's origin at a global position under the
    // frame (its parent or a parent to be): the inverse of ComputeGlobalTranslation.
    Vector3 TranslationForGlobalPosition(const Transform &frame, const Vector3 &position) const;
    Vector3 GetAxis(const Vector3 &unit, const Vector3 &cachedGlobal, u32 space) const;
};
