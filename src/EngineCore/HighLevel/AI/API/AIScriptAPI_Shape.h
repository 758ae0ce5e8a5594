// The script package "shape": what its files share (the shape and mesh instance the object
// argument names, the subset index rule of the setters) and the functions of each file,
// which the record table in AIScriptAPI_Shape.cpp lists.
#pragma once

#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class GFXMaterial;
class GFXMesh;
class GFXMeshInstance;
class GFXSkeletonInstance;
class MOVMovie;
struct GFXMaterialOverride;
class Object;
class ObjectShapeAttributes;
class ObjectShapeCurve;
class Resource;
class String;
struct lua_State;
namespace QelX
{
struct AIVariable;
}

namespace AIScriptAPI
{
namespace Shape
{
// What the script functions and the native callbacks of the package share, on the engine's
// own types; a null object gives the neutral answer.

// The shape of an object that has the shape attribute; null otherwise.
ObjectShapeAttributes *GetShape(Object *object);
// The shape, made first when the object has none; null when it cannot be made.
ObjectShapeAttributes *GetOrCreateShape(Object *object);
// The mesh instance of the object's shape; null without one.
GFXMeshInstance *GetMeshInstance(Object *object);
// The override record of a subset; null when the instance has no override table or no
// record for the subset.
const GFXMaterialOverride *GetOverride(const GFXMeshInstance *instance, u32 subset);
// The vertices of every subset's vertex buffer, and the triangles of each subset (its
// indices, or its vertices without index buffer, divided by 3) summed; a subset without
// vertex buffer counts 0.
u32 CountMeshVertices(const GFXMesh *mesh);
u32 CountMeshTriangles(const GFXMesh *mesh);
// Frustum culling on for every subset of the mesh, or off for the whole instance.
void EnableMeshFrustumCulling(GFXMeshInstance &instance, bool enable);
// A new empty mesh that the object's shape shows (made first when the object has none), the
// old mesh's subsets copied into it with `clone`; the instance holds the only reference.
// Null when the shape or the mesh cannot be made.
GFXMesh *CreateRuntimeMesh(Object *object, bool clone);
// The material named (relative to the running model's folder) on subsets first to end - 1;
// null or "" removes theirs, and a name the factory cannot find changes nothing.
void SetSubsetMaterials(GFXMeshInstance &instance, u32 first, u32 end, const char *name);
// The map named (relative to the running model) of the script's map kind (1 texture to 5
// pixel map) into an override slot of subsets first to end - 1; null or "" removes their
// overrides of the slot, another kind or a name the factory cannot find changes nothing.
void OverrideSubsetMaps(GFXMeshInstance &instance, u32 slot, u32 kind, u32 first, u32 end, const char *name);
// The resource a material's slot shows and its map kind (1 texture to 5 pixel map): the
// slot's own resource for a render map, pixel map, texture clip or movie, else the slot's
// texture; null and 0 for an empty slot and for effect map 0's device map.
const Resource *GetMaterialMap(const GFXMaterial &material, u32 slot, u8 &kind);
// Whether the material's stored name (its length counting the NUL) is the name exactly, not
// made relative to a model's folder: null matches only an empty name, "" a name of stored
// length 1; false without a material.
bool MaterialNameEquals(const GFXMaterial *material, const char *name);
// The movie effect map 0 of a subset shows: the subset's override when it is a movie (null
// when its resource is), otherwise the material's own movie. Null without a material entry
// for the subset, whatever the override holds.
MOVMovie *GetEffectMap0Movie(const GFXMeshInstance *instance, u32 subset);
// The key colour (each channel and the tolerance made a byte) turned on; a tolerance below
// 0 (or NaN) turns keying off.
void SetMovieTransparentColor(MOVMovie &movie, f32 red, f32 green, f32 blue, f32 tolerance);
// A curve of the object's shape; null when there is no such curve. With `flagged` the shape
// must also have had curves added.
ObjectShapeCurve *GetCurve(Object *object, u32 index, bool flagged = false);
// The point at the fraction of the curve's length (clamped to [0, 1], NaN 0) and, in `color`,
// red, green, blue and opacity blended from the start colour to the end colour by it.
Vector3 EvaluateCurve(ObjectShapeCurve &curve, f32 factor, f32 color[4]);
// A curve colour word with its red, green and blue (or its opacity) replaced by the values
// made bytes, the other byte(s) kept.
u32 WithCurveColor(u32 color, f32 red, f32 green, f32 blue);
u32 WithCurveOpacity(u32 color, f32 opacity);
// A new curve of the type on the object's shape, made first when the object has none.
bool AddCurve(Object *object, u8 type);

// A joint of the skeleton of a skinned shape, found by the CRC-32 of its name.
struct Joint
{
    Object *object;
    GFXSkeletonInstance *skeleton;
    u32 index;
};
// The skeleton instance of a skinned shape; null for anything else.
GFXSkeletonInstance *GetSkinnedSkeleton(Object *object);
// The joint of the name (null as ""); false without a skinned shape or such a joint.
bool FindJoint(Object *object, const char *name, Joint &joint);
// The joint's pose translation and rotation carried from the object's space (where poses
// are kept) into the space: global 0, parent 1, local 2 and any other value.
Vector3 GetJointTranslation(const Joint &joint, u32 space);
Quaternion GetJointRotation(const Joint &joint, u32 space);
// Rotations as the scripts' degrees: angles negated both ways.
Vector3 RotationToDegrees(const Quaternion &rotation);
Quaternion RotationFromDegrees(const Vector3 &degrees);
// The name of the joint's parent; null for a root joint.
const String *GetJointParentName(const Joint &joint);
// The joint setters: each rebuilds the pose at once and flags the object's transform and
// its ancestors', so that their bounds are recomputed. The override targets are given in
// the space; the factors are clamped to [0, 1].
void OverrideJointTranslation(const Joint &joint, Vector3 target, u32 space, f32 factor);
void OverrideJointRotation(const Joint &joint, const Vector3 &degrees, u32 space, f32 factor);
void SetJointCustomScale(const Joint &joint, const Vector3 &scale);
void SetJointOffset(const Joint &joint, const Vector3 &offset);
// The pose has no custom rotation: only the object's bounds are flagged.
void SetJointRotation(const Joint &joint);
// The value the joint has already rebuilds and flags nothing.
void SetJointInheritsParentUniformScale(const Joint &joint, bool inherits);
// The object's skeleton follows the master's; nothing unless both are skinned shapes.
void AddSkeletonClone(Object *object, Object *master);

// The object handle at `index` when the object has a shape attribute; null otherwise.
Object *GetShapeObjectArgument(lua_State *L, int index);
ObjectShapeAttributes *GetShapeArgument(lua_State *L, int index);
// The shape of the object argument 1 names, made first when the object has none; null for a
// bad handle or when it cannot be made.
ObjectShapeAttributes *GetOrCreateShapeArgument(lua_State *L);
// The mesh instance of the shape argument 1 names; null without one.
GFXMeshInstance *GetMeshInstanceArgument(lua_State *L);
// Whether a setter may grow the instance's per-subset tables to hold `subset`: not for a
// number at or above the larger of the mesh's subset count and 256 (a warning), so that a
// script or plug-in cannot ask for billions of entries, while a new runtime mesh's materials
// may still be set before its subsets are added.
bool IsGrowableSubset(const GFXMeshInstance &instance, u32 subset);
// The subset number at `index` for such a setter: false when IsGrowableSubset refuses it.
bool GetGrowableSubsetArgument(lua_State *L, int index, const GFXMeshInstance &instance, u32 &subset);
// The subset count of the instance's mesh; 0 without a mesh.
u32 GetSubsetCount(const GFXMeshInstance &instance);
// The override record of the subset argument 2 names, for getters; null when the instance
// has no override table or no record for the subset.
const GFXMaterialOverride *GetOverrideArgument(lua_State *L);
// A factor within [0, 1]; NaN gives 0.
f32 ClampUnit(f32 value);

// The mesh instance as a whole (AIScriptAPI_Shape.cpp).
int SetMeshOpacity(lua_State *L);
int GetMeshOpacity(lua_State *L);
int GetMeshSubsetCount(lua_State *L);
int SetMeshSubsetMaterial(lua_State *L);
int GetMeshSubsetMaterialName(lua_State *L);
int SetMeshMaterial(lua_State *L);
int CompareMeshSubsetMaterial(lua_State *L);
int EnableMeshFrustumCulling(lua_State *L);
int SetMeshLightMaskBit(lua_State *L);
int GetMeshLightMaskBit(lua_State *L);
int SetMeshProjectorMaskBit(lua_State *L);
int GetMeshProjectorMaskBit(lua_State *L);
int SetMeshOption(lua_State *L);
int GetMeshOption(lua_State *L);
int GetMeshName(lua_State *L);
int GetMeshTriangleCount(lua_State *L);
int GetMeshVertexCount(lua_State *L);
int CreateRuntimeMesh(lua_State *L);
int GetMesh(lua_State *L);

// Colour and value overrides (AIScriptAPI_Shape_Overrides.cpp).
int OverrideMeshSubsetMaterialEmissive(lua_State *L);
int OverrideMeshSubsetMaterialAmbient(lua_State *L);
int OverrideMeshSubsetMaterialDiffuse(lua_State *L);
int OverrideMeshSubsetMaterialSpecular(lua_State *L);
int OverrideMeshSubsetMaterialShininess(lua_State *L);
int OverrideMeshSubsetMaterialOpacity(lua_State *L);
int OverrideMeshSubsetMaterialOpacityThreshold(lua_State *L);
int OverrideMeshSubsetMaterialEffectIntensity(lua_State *L);
int GetMeshSubsetMaterialEmissiveOverride(lua_State *L);
int GetMeshSubsetMaterialAmbientOverride(lua_State *L);
int GetMeshSubsetMaterialDiffuseOverride(lua_State *L);
int GetMeshSubsetMaterialSpecularOverride(lua_State *L);
int GetMeshSubsetMaterialShininessOverride(lua_State *L);
int GetMeshSubsetMaterialOpacityOverride(lua_State *L);
int GetMeshSubsetMaterialOpacityThresholdOverride(lua_State *L);
int GetMeshSubsetMaterialEffectIntensityOverride(lua_State *L);
int OverrideMeshMaterialEmissive(lua_State *L);
int OverrideMeshMaterialAmbient(lua_State *L);
int OverrideMeshMaterialDiffuse(lua_State *L);
int OverrideMeshMaterialSpecular(lua_State *L);
int SetMeshSubsetAdditionalEmissive(lua_State *L);
int SetMeshSubsetAdditionalAmbient(lua_State *L);
int SetMeshSubsetAdditionalDiffuse(lua_State *L);
int SetMeshAdditionalEmissive(lua_State *L);
int SetMeshAdditionalAmbient(lua_State *L);
int SetMeshAdditionalDiffuse(lua_State *L);

// Maps, UV transforms and the effect-map-0 movie (AIScriptAPI_Shape_Maps.cpp).
int OverrideMeshSubsetMaterialEffectMap0(lua_State *L);
int OverrideMeshMaterialEffectMap0(lua_State *L);
int OverrideMeshSubsetMaterialEffectMap1(lua_State *L);
int OverrideMeshMaterialEffectMap1(lua_State *L);
int OverrideMeshSubsetMaterialNormalMap(lua_State *L);
int OverrideMeshMaterialNormalMap(lua_State *L);
int OverrideMeshSubsetMaterialSpecularMap(lua_State *L);
int OverrideMeshMaterialSpecularMap(lua_State *L);
int GetMeshSubsetMaterialEffectMap0Override(lua_State *L);
int GetMeshSubsetMaterialEffectMap1Override(lua_State *L);
int GetMeshSubsetMaterialNormalMapOverride(lua_State *L);
int GetMeshSubsetMaterialSpecularMapOverride(lua_State *L);
int GetMeshSubsetMaterialEffectMap0(lua_State *L);
int GetMeshSubsetMaterialEffectMap1(lua_State *L);
int GetMeshSubsetMaterialNormalMap(lua_State *L);
int GetMeshSubsetMaterialSpecularMap(lua_State *L);
int SetMeshSubsetMaterialEffectMap0AdditionalUVOffset(lua_State *L);
int SetMeshSubsetMaterialEffectMap0AdditionalUVScale(lua_State *L);
int SetMeshSubsetMaterialEffectMap0AdditionalUVRotation(lua_State *L);
int SetMeshSubsetMaterialEffectMap1AdditionalUVOffset(lua_State *L);
int SetMeshSubsetMaterialEffectMap1AdditionalUVScale(lua_State *L);
int SetMeshSubsetMaterialEffectMap1AdditionalUVRotation(lua_State *L);
int GetMeshSubsetMaterialEffectMap0AdditionalUVOffset(lua_State *L);
int GetMeshSubsetMaterialEffectMap0AdditionalUVScale(lua_State *L);
int GetMeshSubsetMaterialEffectMap0AdditionalUVRotation(lua_State *L);
int GetMeshSubsetMaterialEffectMap1AdditionalUVOffset(lua_State *L);
int GetMeshSubsetMaterialEffectMap1AdditionalUVScale(lua_State *L);
int GetMeshSubsetMaterialEffectMap1AdditionalUVRotation(lua_State *L);
int PlayMeshSubsetMaterialEffectMap0Movie(lua_State *L);
int PauseMeshSubsetMaterialEffectMap0Movie(lua_State *L);
int StopMeshSubsetMaterialEffectMap0Movie(lua_State *L);
int GetMeshSubsetMaterialEffectMap0MovieBufferingProgress(lua_State *L);
int GetMeshSubsetMaterialEffectMap0MoviePlaybackProgress(lua_State *L);
int GetMeshSubsetMaterialEffectMap0MoviePlaybackCursor(lua_State *L);
int SetMeshSubsetMaterialEffectMap0MovieTransparentColor(lua_State *L);

// Skeleton joints and clone links (AIScriptAPI_Shape_Skeleton.cpp).
int GetSkeletonName(lua_State *L);
int GetSkeletonJointCount(lua_State *L);
int GetSkeletonJointNameAt(lua_State *L);
int OverrideSkeletonJointTranslation(lua_State *L);
int OverrideSkeletonJointRotation(lua_State *L);
int SetSkeletonJointCustomScale(lua_State *L);
int GetSkeletonJointTranslation(lua_State *L);
int GetSkeletonJointRotation(lua_State *L);
int GetSkeletonJointXAxis(lua_State *L);
int GetSkeletonJointYAxis(lua_State *L);
int GetSkeletonJointZAxis(lua_State *L);
int GetSkeletonJointParentJointName(lua_State *L);
int SetSkeletonJointInheritsParentUniformScale(lua_State *L);
int AddSkeletonCloneModifier(lua_State *L);
int SetSkeletonJointTranslation(lua_State *L);
int SetSkeletonJointRotation(lua_State *L);
int SetSkeletonJointUniformScale(lua_State *L);

// Curves (AIScriptAPI_Shape_Curves.cpp).
int AddCurve(lua_State *L);
int RemoveCurve(lua_State *L);
int GetCurveCount(lua_State *L);
int AddCurvePoint(lua_State *L);
int RemoveCurvePoint(lua_State *L);
int GetCurvePointCount(lua_State *L);
int GetCurvePoint(lua_State *L);
int SetCurvePoint(lua_State *L);
int SetCurveStartColor(lua_State *L);
int SetCurveEndColor(lua_State *L);
int SetCurveStartOpacity(lua_State *L);
int SetCurveEndOpacity(lua_State *L);
int GetCurveStartColor(lua_State *L);
int GetCurveEndColor(lua_State *L);
int EvaluateCurve(lua_State *L);
int GetCurveLength(lua_State *L);
} // namespace Shape
} // namespace AIScriptAPI

namespace NativeCallback
{
// The three joint setters of the native interface, built but in no slot: the joint's custom
// translation, its rotation (which only flags the object's bounds, the pose having no custom
// rotation) and a uniform custom scale.
int ShapeSetSkeletonJointTranslation(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
int ShapeSetSkeletonJointRotation(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
int ShapeSetSkeletonJointUniformScale(int count, const QelX::AIVariable *arguments,
                                      QelX::AIVariable *results);
} // namespace NativeCallback
