// The native callbacks of the shape package that override how a shape's subsets are drawn:
// the emissive, ambient, diffuse and specular colours of one subset or of every subset, and
// one subset's shininess, opacity, opacity threshold, effect intensity and the additional
// UV offset, scale and rotation of its two effect maps; maps named by the plug-in in place of
// a subset's four material maps, read back by name and kind. The values go to the override
// records of the shape's mesh instance, which makes a subset's record on first use; the
// material resources, which other objects share, are never changed. Beside them, the subset's
// own material set by name, read and compared, and the maps that material holds; and the
// controls of the movie a subset's effect map 0 shows; the shape's curves measured, evaluated
// and edited, and the names of a skinned shape's joints by index.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Shape.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeCurve.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeletonInstance.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

using NativeCallback::Arguments;
namespace Shape = AIScriptAPI::Shape;

namespace
{
// Degrees to radians in single precision, as the script functions convert.
const f32 kShapeMaterialDegreesToRadians = 0.017453292f;

typedef bool (GFXMeshInstance::*ShapeColorOverride)(u32 subset, u32 color);
typedef bool (GFXMeshInstance::*ShapeValueOverride)(u32 subset, f32 value, f32 factor);
typedef void (GFXMeshInstance::*ShapeUVSetter)(u32 subset, const f32 *values);

GFXMeshInstance *ShapeMaterialInstanceAt(const Arguments &a)
{
    return Shape::GetMeshInstance(a.Handle<Object>(0, kAIHandleObject));
}

// The colour word of red, green, blue and factor from argument `first`, each made a byte.
u32 ShapeMaterialColorAt(const Arguments &a, u32 first)
{
    u32 color = 0;
    AIScriptAPI::PackColorRGBA(color, a.Number(first), a.Number(first + 1), a.Number(first + 2),
                               a.Number(first + 3));
    return color;
}

// (hObject, nRed, nGreen, nBlue, nFactor): every subset of the shown mesh, in increasing
// order; nothing without a mesh.
template <ShapeColorOverride apply>
int ShapeOverrideMeshColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    GFXMeshInstance *instance = ShapeMaterialInstanceAt(a);
    const u32 subsets = instance ? Shape::GetSubsetCount(*instance) : 0;
    const u32 color = ShapeMaterialColorAt(a, 1);
    for (u32 subset = 0; subset < subsets; ++subset)
        (instance->*apply)(subset, color);
    return 0;
}

// The instance the handle names when the subset argument 1 names may get a record: a subset
// below the larger of the mesh's subset count and 256 (Shape::IsGrowableSubset).
GFXMeshInstance *ShapeGrowableSubsetAt(const Arguments &a, u32 &subset)
{
    GFXMeshInstance *instance = ShapeMaterialInstanceAt(a);
    subset = a.Unsigned(1);
    return instance && Shape::IsGrowableSubset(*instance, subset) ? instance : nullptr;
}

// (hObject, nSubsetIndex, nRed, nGreen, nBlue, nFactor): the instance makes the records up to
// the index.
template <ShapeColorOverride apply>
int ShapeOverrideSubsetColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    u32 subset = 0;
    if (GFXMeshInstance *instance = ShapeGrowableSubsetAt(a, subset))
        (instance->*apply)(subset, ShapeMaterialColorAt(a, 2));
    return 0;
}

// (hObject, nSubsetIndex, nValue, nFactor): the instance clamps and converts; `clampFactor`
// clamps the factor to [0, 1] first.
template <ShapeValueOverride apply, bool clampFactor>
int ShapeOverrideSubsetValue(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    u32 subset = 0;
    if (GFXMeshInstance *instance = ShapeGrowableSubsetAt(a, subset))
    {
        const f32 factor = a.Number(3);
        (instance->*apply)(subset, a.Number(2), clampFactor ? Shape::ClampUnit(factor) : factor);
    }
    return 0;
}

// (hObject, nSubsetIndex, u, v) or, for a rotation, (hObject, nSubsetIndex, nCenterU,
// nCenterV, nAngle) with the angle in degrees handed on in radians.
template <void (GFXMeshInstance::*apply)(u32, const f32 *), bool rotation>
int ShapeSetSubsetUV(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    u32 subset = 0;
    GFXMeshInstance *instance = ShapeGrowableSubsetAt(a, subset);
    if (!instance)
        return 0;
    const f32 values[3] = {a.Number(2), a.Number(3),
                           rotation ? a.Number(4) * kShapeMaterialDegreesToRadians : 0.0f};
    (instance->*apply)(subset, values);
    return 0;
}

// (hObject, nSubsetIndex, sMapName, kMapType): the kind (its low byte) is read only when the
// call ends with it, a texture otherwise; no name or "" removes the slot's override.
template <u32 slot>
int ShapeOverrideSubsetMap(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    u32 subset = 0;
    GFXMeshInstance *instance = ShapeGrowableSubsetAt(a, subset);
    if (!instance)
        return 0;
    const u32 kind = a.GetCount() == 4 ? (a.Unsigned(3) & 0xFFu) : u32(kMapTypeTexture);
    Shape::OverrideSubsetMaps(*instance, slot, kind, subset, subset + 1, a.Text(2));
    return 0;
}

// The name of the map overriding the slot ("" without one), and with `withKind` its kind.
template <u32 slot, bool withKind>
int ShapeGetSubsetMapOverride(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const GFXMaterialOverride *record = Shape::GetOverride(ShapeMaterialInstanceAt(a), a.Unsigned(1));
    const Resource *map = record ? record->maps[slot] : nullptr;
    map ? NativeCallback::Text(results[0], map->GetName()) : NativeCallback::Text(results[0], "");
    if (!withKind)
        return 1;
    return 1 + NativeCallback::Number(results[1], map ? f32(record->mapKinds[slot]) : 0.0f);
}

// The material subset argument 1 names; null without one.
const GFXMaterial *ShapeSubsetMaterialAt(const Arguments &a)
{
    const GFXMeshInstance *instance = ShapeMaterialInstanceAt(a);
    return instance ? instance->GetSubsetMaterial(a.Unsigned(1)) : nullptr;
}

// (hObject, nSubsetIndex, sMaterialName): no name or "" empties the subset; the table grows
// with empty entries up to the index.
int ShapeSetMeshSubsetMaterial(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    u32 subset = 0;
    if (GFXMeshInstance *instance = ShapeGrowableSubsetAt(a, subset))
        Shape::SetSubsetMaterials(*instance, subset, subset + 1, a.Text(2));
    return 0;
}

int ShapeGetMeshSubsetMaterialName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXMaterial *material = ShapeSubsetMaterialAt(Arguments(count, arguments));
    return material ? NativeCallback::Text(results[0], material->GetName())
                    : NativeCallback::Text(results[0], "");
}

int ShapeCompareMeshSubsetMaterial(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return NativeCallback::Boolean(results[0],
                                   Shape::MaterialNameEquals(ShapeSubsetMaterialAt(a), a.Text(2)));
}

// The map the subset's material holds in the slot and its kind; "" and 0 without one.
template <u32 slot>
int ShapeGetSubsetMaterialMap(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXMaterial *material = ShapeSubsetMaterialAt(Arguments(count, arguments));
    u8 kind = 0;
    const Resource *map = material ? Shape::GetMaterialMap(*material, slot, kind) : nullptr;
    map ? NativeCallback::Text(results[0], map->GetName()) : NativeCallback::Text(results[0], "");
    return 1 + NativeCallback::Number(results[1], map ? f32(kind) : 0.0f);
}

// The movie effect map 0 of the subset argument 1 names shows; null without one.
MOVMovie *ShapeEffectMap0MovieAt(const Arguments &a)
{
    return Shape::GetEffectMap0Movie(ShapeMaterialInstanceAt(a), a.Unsigned(1));
}

template <auto control>
int ShapeControlEffectMap0Movie(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (MOVMovie *movie = ShapeEffectMap0MovieAt(Arguments(count, arguments)))
        (movie->*control)();
    return 0;
}

// A progress or the cursor; -1 without a movie.
template <f32 (MOVMovie::*getter)() const>
int ShapeGetEffectMap0Movie(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const MOVMovie *movie = ShapeEffectMap0MovieAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], movie ? (movie->*getter)() : -1.0f);
}

// (hObject, nSubsetIndex, nRed, nGreen, nBlue, nTolerance): a tolerance below 0 turns the
// key off.
int ShapeSetEffectMap0MovieTransparentColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (MOVMovie *movie = ShapeEffectMap0MovieAt(a))
        Shape::SetMovieTransparentColor(*movie, a.Number(2), a.Number(3), a.Number(4), a.Number(5));
    return 0;
}

// The curve argument 1 numbers on the shape of the object argument 0 names, and the object;
// null when there is no such curve.
ObjectShapeCurve *ShapeCurveOf(const Arguments &a, Object *&object)
{
    object = a.Handle<Object>(0, kAIHandleObject);
    return Shape::GetCurve(object, a.Unsigned(1));
}

int ShapeGetCurveLength(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    Object *object = nullptr;
    ObjectShapeCurve *curve = ShapeCurveOf(Arguments(count, arguments), object);
    return NativeCallback::Number(results[0], curve ? curve->curve.GetLength() : 0.0f);
}

// x, y, z, r, g, b, a; seven zeros without the curve.
int ShapeEvaluateCurve(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    Object *object = nullptr;
    ObjectShapeCurve *curve = ShapeCurveOf(a, object);
    if (!curve)
        return NativeCallback::Zeros(results, 7);
    f32 color[4];
    NativeCallback::Vector(results, Shape::EvaluateCurve(*curve, a.Number(2), color));
    for (u32 i = 0; i < 4; ++i)
        NativeCallback::Number(results[3 + i], color[i]);
    return 7;
}

// (hObject, nCurveIndex, nRed, nGreen, nBlue): the opacity byte stays.
template <u32 (ObjectShapeCurve::*get)() const, void (ObjectShapeCurve::*set)(u32)>
int ShapeSetCurveColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    Object *object = nullptr;
    if (ObjectShapeCurve *curve = ShapeCurveOf(a, object))
        (curve->*set)(Shape::WithCurveColor((curve->*get)(), a.Number(2), a.Number(3), a.Number(4)));
    return 0;
}

// (hObject, nCurveIndex, nOpacity): the colour bytes stay.
template <u32 (ObjectShapeCurve::*get)() const, void (ObjectShapeCurve::*set)(u32)>
int ShapeSetCurveOpacity(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    Object *object = nullptr;
    if (ObjectShapeCurve *curve = ShapeCurveOf(a, object))
        (curve->*set)(Shape::WithCurveOpacity((curve->*get)(), a.Number(2)));
    return 0;
}

// Point edits flag the object's transform and its ancestors', so that their bounds are
// recomputed. Only a point the curve has can be set.
int ShapeSetCurvePoint(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    Object *object = nullptr;
    ObjectShapeCurve *curve = ShapeCurveOf(a, object);
    const u32 point = a.Unsigned(2);
    if (!curve || point >= curve->curve.GetPointCount())
        return 0;
    curve->curve.SetPoint(point, a.Vector(3));
    SetObjectTransformDirty(object, true, false);
    return 0;
}

int ShapeAddCurvePoint(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    Object *object = nullptr;
    if (ObjectShapeCurve *curve = ShapeCurveOf(a, object))
    {
        curve->curve.AddPoint(a.Vector(2));
        SetObjectTransformDirty(object, true, false);
    }
    return 0;
}

// An index beyond the points removes nothing.
int ShapeRemoveCurvePoint(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    Object *object = nullptr;
    if (ObjectShapeCurve *curve = ShapeCurveOf(a, object))
    {
        curve->curve.RemovePoint(a.Unsigned(2));
        SetObjectTransformDirty(object, true, false);
    }
    return 0;
}

// The later curves move down one index; an index beyond the curves changes nothing.
int ShapeRemoveCurve(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (ObjectShapeAttributes *shape = Shape::GetShape(a.Handle<Object>(0, kAIHandleObject)))
        shape->RemoveCurve(a.Unsigned(1));
    return 0;
}

// Only the index's low 8 bits count; "" without a skinned shape or such a joint.
int ShapeGetSkeletonJointNameAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const GFXSkeletonInstance *instance = Shape::GetSkinnedSkeleton(a.Handle<Object>(0, kAIHandleObject));
    const GFXSkeleton *skeleton = instance ? instance->GetSkeleton() : nullptr;
    const u8 index = u8(a.Unsigned(1) & 0xFFu);
    if (!skeleton || index >= skeleton->GetJointCount())
        return NativeCallback::Text(results[0], "");
    return NativeCallback::Text(results[0], skeleton->GetJoint(index).name);
}

typedef GFXMeshInstance I;
typedef GFXMaterialOverride O;

const NativeCallback::Registration kShapeMaterialRegistrations[] = {
    {kNativeAPI_shape_overrideMeshMaterialEmissive, ShapeOverrideMeshColor<&I::OverrideEmissive>},
    {kNativeAPI_shape_overrideMeshMaterialAmbient, ShapeOverrideMeshColor<&I::OverrideAmbient>},
    {kNativeAPI_shape_overrideMeshMaterialDiffuse, ShapeOverrideMeshColor<&I::OverrideDiffuse>},
    {kNativeAPI_shape_overrideMeshMaterialSpecular, ShapeOverrideMeshColor<&I::OverrideSpecular>},
    {kNativeAPI_shape_overrideMeshSubsetMaterialEmissive, ShapeOverrideSubsetColor<&I::OverrideEmissive>},
    {kNativeAPI_shape_overrideMeshSubsetMaterialAmbient, ShapeOverrideSubsetColor<&I::OverrideAmbient>},
    {kNativeAPI_shape_overrideMeshSubsetMaterialDiffuse, ShapeOverrideSubsetColor<&I::OverrideDiffuse>},
    {kNativeAPI_shape_overrideMeshSubsetMaterialSpecular, ShapeOverrideSubsetColor<&I::OverrideSpecular>},
    {kNativeAPI_shape_overrideMeshSubsetMaterialShininess,
     ShapeOverrideSubsetValue<&I::OverrideShininess, false>},
    {kNativeAPI_shape_overrideMeshSubsetMaterialOpacity,
     ShapeOverrideSubsetValue<&I::OverrideOpacity, false>},
    {kNativeAPI_shape_overrideMeshSubsetMaterialOpacityThreshold,
     ShapeOverrideSubsetValue<&I::OverrideOpacityThreshold, false>},
    {kNativeAPI_shape_overrideMeshSubsetMaterialEffectIntensity,
     ShapeOverrideSubsetValue<&I::OverrideEffectIntensity, true>},
    {kNativeAPI_shape_setMeshSubsetMaterialEffectMap0AdditionalUVOffset,
     ShapeSetSubsetUV<&I::SetEffectMap0AdditionalUVOffset, false>},
    {kNativeAPI_shape_setMeshSubsetMaterialEffectMap0AdditionalUVScale,
     ShapeSetSubsetUV<&I::SetEffectMap0AdditionalUVScale, false>},
    {kNativeAPI_shape_setMeshSubsetMaterialEffectMap0AdditionalUVRotation,
     ShapeSetSubsetUV<&I::SetEffectMap0AdditionalUVRotation, true>},
    {kNativeAPI_shape_setMeshSubsetMaterialEffectMap1AdditionalUVOffset,
     ShapeSetSubsetUV<&I::SetEffectMap1AdditionalUVOffset, false>},
    {kNativeAPI_shape_setMeshSubsetMaterialEffectMap1AdditionalUVScale,
     ShapeSetSubsetUV<&I::SetEffectMap1AdditionalUVScale, false>},
    {kNativeAPI_shape_setMeshSubsetMaterialEffectMap1AdditionalUVRotation,
     ShapeSetSubsetUV<&I::SetEffectMap1AdditionalUVRotation, true>},
    {kNativeAPI_shape_overrideMeshSubsetMaterialEffectMap0, ShapeOverrideSubsetMap<O::kEffectMap0>},
    {kNativeAPI_shape_overrideMeshSubsetMaterialEffectMap1, ShapeOverrideSubsetMap<O::kEffectMap1>},
    {kNativeAPI_shape_overrideMeshSubsetMaterialNormalMap, ShapeOverrideSubsetMap<O::kNormalMap>},
    {kNativeAPI_shape_overrideMeshSubsetMaterialSpecularMap, ShapeOverrideSubsetMap<O::kSpecularMap>},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap0Override,
     ShapeGetSubsetMapOverride<O::kEffectMap0, true>},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap1Override,
     ShapeGetSubsetMapOverride<O::kEffectMap1, false>},
    {kNativeAPI_shape_getMeshSubsetMaterialNormalMapOverride,
     ShapeGetSubsetMapOverride<O::kNormalMap, false>},
    {kNativeAPI_shape_getMeshSubsetMaterialSpecularMapOverride,
     ShapeGetSubsetMapOverride<O::kSpecularMap, false>},
    {kNativeAPI_shape_setMeshSubsetMaterial, ShapeSetMeshSubsetMaterial},
    {kNativeAPI_shape_getMeshSubsetMaterialName, ShapeGetMeshSubsetMaterialName},
    {kNativeAPI_shape_compareMeshSubsetMaterial, ShapeCompareMeshSubsetMaterial},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap0, ShapeGetSubsetMaterialMap<GFXMaterial::kEffectMap0>},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap1, ShapeGetSubsetMaterialMap<GFXMaterial::kEffectMap1>},
    {kNativeAPI_shape_getMeshSubsetMaterialNormalMap, ShapeGetSubsetMaterialMap<GFXMaterial::kNormalMap>},
    {kNativeAPI_shape_getMeshSubsetMaterialSpecularMap, ShapeGetSubsetMaterialMap<GFXMaterial::kSpecularMap>},
    {kNativeAPI_shape_playMeshSubsetMaterialEffectMap0Movie, ShapeControlEffectMap0Movie<&MOVMovie::Play>},
    {kNativeAPI_shape_pauseMeshSubsetMaterialEffectMap0Movie, ShapeControlEffectMap0Movie<&MOVMovie::Pause>},
    {kNativeAPI_shape_stopMeshSubsetMaterialEffectMap0Movie, ShapeControlEffectMap0Movie<&MOVMovie::Stop>},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap0MovieBufferingProgress,
     ShapeGetEffectMap0Movie<&MOVMovie::GetBufferingProgress>},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap0MoviePlaybackProgress,
     ShapeGetEffectMap0Movie<&MOVMovie::GetPlaybackProgress>},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap0MoviePlaybackCursor,
     ShapeGetEffectMap0Movie<&MOVMovie::GetPlaybackCursor>},
    {kNativeAPI_shape_setMeshSubsetMaterialEffectMap0MovieTransparentColor,
     ShapeSetEffectMap0MovieTransparentColor},
    {kNativeAPI_shape_getCurveLength, ShapeGetCurveLength},
    {kNativeAPI_shape_evaluateCurve, ShapeEvaluateCurve},
    {kNativeAPI_shape_setCurveStartColor,
     ShapeSetCurveColor<&ObjectShapeCurve::GetStartColor, &ObjectShapeCurve::SetStartColor>},
    {kNativeAPI_shape_setCurveEndColor,
     ShapeSetCurveColor<&ObjectShapeCurve::GetEndColor, &ObjectShapeCurve::SetEndColor>},
    {kNativeAPI_shape_setCurveStartOpacity,
     ShapeSetCurveOpacity<&ObjectShapeCurve::GetStartColor, &ObjectShapeCurve::SetStartColor>},
    {kNativeAPI_shape_setCurveEndOpacity,
     ShapeSetCurveOpacity<&ObjectShapeCurve::GetEndColor, &ObjectShapeCurve::SetEndColor>},
    {kNativeAPI_shape_setCurvePoint, ShapeSetCurvePoint},
    {kNativeAPI_shape_addCurvePoint, ShapeAddCurvePoint},
    {kNativeAPI_shape_removeCurvePoint, ShapeRemoveCurvePoint},
    {kNativeAPI_shape_removeCurve, ShapeRemoveCurve},
    {kNativeAPI_shape_getSkeletonJointNameAt, ShapeGetSkeletonJointNameAt},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetShapeMaterialRegistrations()
{
    return {kShapeMaterialRegistrations,
            sizeof(kShapeMaterialRegistrations) / sizeof(kShapeMaterialRegistrations[0])};
}
