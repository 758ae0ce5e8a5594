// The native callbacks of the shape package: the mesh instance (opacity, counts, names,
// options, light and projector masks, frustum culling, the runtime mesh), the per-subset
// material overrides, materials and maps set by name, curves, and the skeleton's joints read
// and edited by name in a space. Each gives what its script function of the same name gives,
// through the operations both share. The first argument is an object handle; an object that
// is no shape, has no mesh instance or no such joint gives the row's neutral result.
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Shape.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeCurve.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeletonInstance.h"

using NativeCallback::Arguments;
namespace Shape = AIScriptAPI::Shape;
using AIScriptAPI::FromColorByte;

namespace
{
// The override records keep UV angles in radians; ShapeGetOverrideUVRotation multiplies by this
// before returning them.
const f32 kShapeRadiansToDegrees = 57.29578f;

// The index defaults to the first argument, where the callbacks take their shape;
// ShapeAddSkeletonCloneModifier also reads a second object at index 1.
Object *ShapeObjectAt(const Arguments &a, u32 index = 0)
{
    return a.Handle<Object>(index, kAIHandleObject);
}

// The object goes on untested, null included, and callers only test the instance they get back.
// This lets one check stand for a bad handle, an object that is no shape and a shape without a
// mesh instance.
GFXMeshInstance *ShapeInstanceAt(const Arguments &a)
{
    return Shape::GetMeshInstance(ShapeObjectAt(a));
}

// Null for a missing instance as well as for an instance without a mesh, so the getters built on
// it need a single test.
GFXMesh *ShapeMeshAt(const Arguments &a)
{
    const GFXMeshInstance *instance = ShapeInstanceAt(a);
    return instance ? instance->GetMesh() : nullptr;
}

// The mask of a bit number; 0 from bit 16 on.
u16 ShapeMaskBit(u32 bit)
{
    // The bound is tested before the shift, since shifting a 32-bit value by 32 or more is
    // undefined in C++. Bit 15 gives 32768, the highest mask a u16 holds.
    return bit < 16 ? u16(1u << bit) : 0;
}

// Three colour bytes from the highest down, each / 255.
int ShapeColorComponents(QelX::AIVariable *results, u32 color)
{
    // The shifts are 24, 16 and 8, so the low byte is left out; ShapeGetOverrideColor returns it
    // separately as the factor. The colour 0xFF800040 gives 1, about 0.502 and 0. The caller must
    // provide at least three results.
    for (u32 i = 0; i < 3; ++i)
        NativeCallback::Number(results[i], FromColorByte((color >> (24 - 8 * i)) & 0xFFu));
    return 3;
}

int ShapeGetMeshOpacity(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXMeshInstance *instance = ShapeInstanceAt(Arguments(count, arguments));
    // 0 here can mean a fully transparent mesh or no mesh instance; the result does not tell them
    // apart.
    return NativeCallback::Number(results[0], instance ? FromColorByte(instance->opacity) : 0.0f);
}

// Clamped to [0, 1], stored as a byte (truncated).
int ShapeSetMeshOpacity(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // Because of the truncation, 0.5 is stored as 127 and the getter returns about 0.498, so
    // scripts should not compare the two for equality.
    if (GFXMeshInstance *instance = ShapeInstanceAt(a))
        instance->opacity = AIScriptAPI::ToColorByte(a.Number(1));
    return 0;
}

// A count of the shown mesh; 0 without it.
template <u32 (*counter)(const GFXMesh *)>
int ShapeMeshCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    // The counter is called with a null mesh when there is none, so every function used as the
    // template argument has to accept null. The result is a float, exact for counts up to
    // 16777216.
    return NativeCallback::Number(results[0], f32(counter(ShapeMeshAt(Arguments(count, arguments)))));
}

// Wraps the member function as a free function, the form ShapeMeshCount takes, and supplies the
// null test that form requires.
u32 ShapeSubsetCount(const GFXMesh *mesh)
{
    return mesh ? mesh->GetSubsetCount() : 0;
}

int ShapeGetMeshName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXMesh *mesh = ShapeMeshAt(Arguments(count, arguments));
    return mesh ? NativeCallback::Text(results[0], mesh->GetName()) : NativeCallback::Text(results[0], "");
}

int ShapeGetMesh(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    return NativeCallback::Handle(results[0], kAIHandleMesh, ShapeMeshAt(Arguments(count, arguments)));
}

int ShapeGetSkeletonName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXMesh *mesh = ShapeMeshAt(Arguments(count, arguments));
    // Read from the mesh, while the joint count below comes from the skeleton instance of the
    // object. Either a missing mesh or a missing skeleton ends in the empty name.
    const GFXSkeleton *skeleton = mesh ? mesh->GetSkeleton() : nullptr;
    return skeleton ? NativeCallback::Text(results[0], skeleton->GetName())
                    : NativeCallback::Text(results[0], "");
}

int ShapeGetSkeletonJointCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    // Asks the object for its skinned skeleton rather than going through the mesh, and answers 0
    // when there is none.
    const GFXSkeletonInstance *skeleton =
        Shape::GetSkinnedSkeleton(ShapeObjectAt(Arguments(count, arguments)));
    return NativeCallback::Number(results[0], skeleton ? f32(skeleton->GetJointCount()) : 0.0f);
}

// kOption is a mask of option bits: any of them set answers true.
int ShapeGetMeshOption(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const GFXMeshInstance *instance = ShapeInstanceAt(a);
    // With options 6 and a mask of 3 the common bit is 2, so the answer is true. A mask of 0
    // shares no bit with anything and answers false.
    return NativeCallback::Boolean(results[0], instance && (instance->options & a.Unsigned(1)));
}

int ShapeSetMeshOption(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GFXMeshInstance *instance = ShapeInstanceAt(a))
    {
        const u32 option = a.Unsigned(1);
        // Sets or clears every bit of the mask at once and keeps the others: options 6 with mask 3
        // become 7 when switched on and 4 when switched off.
        instance->options = a.Boolean(2) ? instance->options | option : instance->options & ~option;
    }
    return 0;
}

// The pointer to the field is a template argument, so the light mask and the projector mask share
// one getter and one setter and cannot drift apart.
template <u16 GFXMeshInstance::*mask>
int ShapeGetMaskBit(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const GFXMeshInstance *instance = ShapeInstanceAt(a);
    // For bit 16 and above ShapeMaskBit gives 0, and the answer is false whatever the mask holds.
    return NativeCallback::Boolean(results[0], instance && (instance->*mask & ShapeMaskBit(a.Unsigned(1))));
}

// Bits from 16 on change nothing.
template <u16 GFXMeshInstance::*mask>
int ShapeSetMaskBit(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GFXMeshInstance *instance = ShapeInstanceAt(a))
    {
        const u16 bit = ShapeMaskBit(a.Unsigned(1));
        // The operands are promoted to int, where ~bit has all its high bits set, so the result is
        // cast back to 16 bits. A mask of 5 becomes 7 when bit 1 is set and 1 when bit 2 is
        // cleared. A bit of 0 leaves the mask as it is in both branches.
        instance->*mask = a.Boolean(2) ? u16(instance->*mask | bit) : u16(instance->*mask & ~bit);
    }
    return 0;
}

int ShapeEnableMeshFrustumCulling(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // Goes through the shared operation instead of writing a field here, so that scripts and
    // native code switch culling in the same way.
    if (GFXMeshInstance *instance = ShapeInstanceAt(a))
        Shape::EnableMeshFrustumCulling(*instance, a.Boolean(1));
    return 0;
}

// bCloneExisting is read only when given.
int ShapeCreateRuntimeMesh(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    GFXMesh *mesh = Shape::CreateRuntimeMesh(ShapeObjectAt(a), a.Boolean(1, false));
    return NativeCallback::Handle(results[0], kAIHandleMesh, mesh);
}

int ShapeAddSkeletonCloneModifier(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // Neither object is tested here; a handle that names no object reaches the shared operation as
    // null.
    Shape::AddSkeletonClone(ShapeObjectAt(a), ShapeObjectAt(a, 1));
    return 0;
}

// The override record of the subset at argument 1.
const GFXMaterialOverride *ShapeOverrideAt(const Arguments &a)
{
    // Callers get one null whether the mesh instance or the record is missing.
    // ShapeGetShininessOverride, which answers these two differently, has to look up the instance
    // itself first.
    return Shape::GetOverride(ShapeInstanceAt(a), a.Unsigned(1));
}

// A colour override: red, green, blue and the factor in the low byte, each / 255; four
// zeros without the record.
template <u32 GFXMaterialOverride::*field>
int ShapeGetOverrideColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXMaterialOverride *record = ShapeOverrideAt(Arguments(count, arguments));
    // A missing record is treated as the colour 0, which yields the four zeros without a separate
    // branch.
    const u32 color = record ? record->*field : 0;
    ShapeColorComponents(results, color);
    // The factor is the byte ShapeColorComponents skips. A stored 0xFF000080 returns 1, 0, 0 and
    // about 0.502, four results in all.
    return 3 + NativeCallback::Number(results[3], FromColorByte(color & 0xFFu));
}

// A value and its factor; `neutral`, 0 without the record.
template <f32 GFXMaterialOverride::*value, f32 GFXMaterialOverride::*factor, int neutral>
int ShapeGetOverrideValue(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXMaterialOverride *record = ShapeOverrideAt(Arguments(count, arguments));
    // The neutral value is an int template argument, converted here, because C++ before C++20
    // allows no float there. Opacity and effect intensity use 1, the opacity threshold 0. A factor
    // of 0 accompanies it when no record exists.
    NativeCallback::Number(results[0], record ? record->*value : f32(neutral));
    return 1 + NativeCallback::Number(results[1], record ? record->*factor : 0.0f);
}

// 1, 0 without a mesh instance; 0, 0 without the subset's record.
int ShapeGetShininessOverride(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    // This test must precede the record lookup: once ShapeOverrideAt has returned null, the two
    // cases can no longer be told apart.
    if (!ShapeInstanceAt(a))
        return NativeCallback::Number(results[0], 1.0f) + NativeCallback::Number(results[1], 0.0f);
    const GFXMaterialOverride *record = ShapeOverrideAt(a);
    // Shininess and its factor are each stored in a byte, unlike the float values of
    // ShapeGetOverrideValue, so both are scaled to 0 to 1 on the way out.
    NativeCallback::Number(results[0], record ? FromColorByte(record->shininess) : 0.0f);
    return 1 + NativeCallback::Number(results[1], record ? FromColorByte(record->shininessFactor) : 0.0f);
}

// A UV offset or scale; `neutral` twice without the record.
template <f32 (GFXMaterialOverride::*field)[2], int neutral>
int ShapeGetOverrideUV(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXMaterialOverride *record = ShapeOverrideAt(Arguments(count, arguments));
    // The registrations use 0 for offsets and 1 for scales, the same neutral values the script
    // getters give.
    NativeCallback::Number(results[0], record ? (record->*field)[0] : f32(neutral));
    return 1 + NativeCallback::Number(results[1], record ? (record->*field)[1] : f32(neutral));
}

// A UV rotation: centre u, v and the angle in degrees; zeros without the record.
template <f32 (GFXMaterialOverride::*field)[3]>
int ShapeGetOverrideUVRotation(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXMaterialOverride *record = ShapeOverrideAt(Arguments(count, arguments));
    if (!record)
        return NativeCallback::Zeros(results, 3);
    // Only the third value is an angle and gets converted; the centre stays in UV units. A stored
    // 0, 0, 1.5708 returns 0, 0 and about 90.
    return NativeCallback::Vector(
        results, {(record->*field)[0], (record->*field)[1], (record->*field)[2] * kShapeRadiansToDegrees});
}

// Every subset of the shown mesh; nothing without one.
int ShapeSetMeshMaterial(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    GFXMeshInstance *instance = ShapeInstanceAt(a);
    // The count serves as the exclusive end of the range, so 3 subsets cover 0, 1 and 2. It also
    // stands for the instance test, because it is 0 without one.
    const u32 subsets = instance ? Shape::GetSubsetCount(*instance) : 0;
    if (subsets)
        Shape::SetSubsetMaterials(*instance, 0, subsets, a.Text(1));
    return 0;
}

// The map kind is read only when the call ends with it (exactly three arguments); a texture
// otherwise.
template <u32 slot> int ShapeOverrideMeshMap(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    GFXMeshInstance *instance = ShapeInstanceAt(a);
    const u32 subsets = instance ? Shape::GetSubsetCount(*instance) : 0;
    // Leaves before the kind and the name are read, so a shape without subsets requests no
    // resource.
    if (!subsets)
        return 0;
    // Follows the same rule as the script version: two arguments or four mean a texture, exactly
    // three take the last as the kind.
    const u32 kind = a.GetCount() == 3 ? a.Unsigned(2) : u32(kMapTypeTexture);
    // The shared operation sets the rules for the name and kind: an empty name passes a null map
    // to each subset, and a kind outside 1 to 5 changes nothing.
    Shape::OverrideSubsetMaps(*instance, slot, kind, 0, subsets, a.Text(1));
    return 0;
}

int ShapeAddCurve(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return NativeCallback::Boolean(results[0], Shape::AddCurve(ShapeObjectAt(a), u8(a.Unsigned(1))));
}

int ShapeGetCurveCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const ObjectShapeAttributes *shape = Shape::GetShape(ShapeObjectAt(Arguments(count, arguments)));
    // An object that is no shape answers 0, the same as a shape that has no curves yet.
    return NativeCallback::Number(results[0], shape ? f32(shape->GetCurveCount()) : 0.0f);
}

const ObjectShapeCurve *ShapeCurveAt(const Arguments &a)
{
    // Null stands for a missing shape and for a curve index the shape does not have; the point and
    // colour getters below rely on it.
    return Shape::GetCurve(ShapeObjectAt(a), a.Unsigned(1));
}

int ShapeGetCurvePointCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const ObjectShapeCurve *curve = ShapeCurveAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], curve ? f32(curve->curve.GetPointCount()) : 0.0f);
}

// 0, 0, 0 for a curve or point the shape lacks.
int ShapeGetCurvePoint(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const ObjectShapeCurve *curve = ShapeCurveAt(a);
    const u32 point = a.Unsigned(2);
    // The curve is tested first because the point count is read from it. The index is unsigned, so
    // one comparison covers the range: with 3 points, 0 to 2 are accepted and 3 gives zeros.
    if (!curve || point >= curve->curve.GetPointCount())
        return NativeCallback::Zeros(results, 3);
    return NativeCallback::Vector(results, curve->curve.GetPoint(point).position);
}

// The start and the end colour differ only in the getter, so it is the template argument.
template <u32 (ObjectShapeCurve::*color)() const>
int ShapeGetCurveColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const ObjectShapeCurve *curve = ShapeCurveAt(Arguments(count, arguments));
    // The low byte of the curve colour is not returned. A missing curve counts as colour 0 and
    // gives three zeros.
    return ShapeColorComponents(results, curve ? (curve->*color)() : 0);
}

// The joint the text at argument 1 names on the skinned shape of argument 0.
bool ShapeJointAt(const Arguments &a, Shape::Joint &joint)
{
    // The joint may be used only when this returns true; each caller declares an empty Joint and
    // leaves it alone after a false.
    return Shape::FindJoint(ShapeObjectAt(a), a.Text(1), joint);
}

int ShapeGetSkeletonJointTranslation(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    Shape::Joint joint;
    // Nil instead of zeros lets a script tell an unknown joint from one that sits at the origin.
    // There are still three results, so the result count is the same in both cases.
    if (!ShapeJointAt(a, joint))
        return NativeCallback::Nil(results[0]) + NativeCallback::Nil(results[1]) +
               NativeCallback::Nil(results[2]);
    // Argument 2 names the space the translation is expressed in; it is passed on without a check.
    return NativeCallback::Vector(results, Shape::GetJointTranslation(joint, a.Unsigned(2)));
}

// The joint's rotation in the space as degrees (axis 0), or one of its axes (1 to 3).
template <int axis>
int ShapeGetSkeletonJointRotation(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    Shape::Joint joint;
    if (!ShapeJointAt(a, joint))
        return NativeCallback::Nil(results[0]) + NativeCallback::Nil(results[1]) +
               NativeCallback::Nil(results[2]);
    // The rotation is fetched once in the requested space, and both forms of the answer are
    // derived from it.
    const Quaternion rotation = Shape::GetJointRotation(joint, a.Unsigned(2));
    // The axis is fixed at compile time, so each registered instantiation has one outcome: 0
    // converts the rotation to degrees, the others return a direction.
    if (axis == 0)
        return NativeCallback::Vector(results, Shape::RotationToDegrees(rotation));
    // Builds the unit vector of the chosen axis and rotates it. Axis 2 starts as 0, 1, 0, and a
    // joint with no rotation returns just that.
    return NativeCallback::Vector(
        results,
        rotation.ApplyRotation({axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f, axis == 3 ? 1.0f : 0.0f}));
}

int ShapeGetSkeletonJointParentJointName(int count, const QelX::AIVariable *arguments,
                                         QelX::AIVariable *results)
{
    Shape::Joint joint;
    // The lookup must succeed before the parent is asked for, as the joint is filled in only then.
    // The name is borrowed through a pointer, not copied here.
    const String *parent =
        ShapeJointAt(Arguments(count, arguments), joint) ? Shape::GetJointParentName(joint) : nullptr;
    // Both an unknown joint and a joint without a parent name end in the empty text. Each branch
    // makes its own Text call, because a String and a literal have no common type without a
    // conversion.
    return parent ? NativeCallback::Text(results[0], *parent) : NativeCallback::Text(results[0], "");
}

int ShapeOverrideSkeletonJointTranslation(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    Shape::Joint joint;
    if (ShapeJointAt(a, joint))
        Shape::OverrideJointTranslation(joint, a.Vector(2), a.Unsigned(5), a.Number(6));
    return 0;
}

int ShapeOverrideSkeletonJointRotation(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    Shape::Joint joint;
    // Uses the argument layout of the translation override above, so the two must be changed
    // together if scripts are to keep treating them alike.
    if (ShapeJointAt(a, joint))
        Shape::OverrideJointRotation(joint, a.Vector(2), a.Unsigned(5), a.Number(6));
    return 0;
}

int ShapeSetSkeletonJointCustomScale(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    Shape::Joint joint;
    // Takes one scale per axis from arguments 2 to 4 and no space;
    // ShapeSetSkeletonJointUniformScale ends in the same operation.
    if (ShapeJointAt(a, joint))
        Shape::SetJointCustomScale(joint, a.Vector(2));
    return 0;
}

int ShapeSetSkeletonJointInheritsParentUniformScale(int count, const QelX::AIVariable *arguments,
                                                    QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    Shape::Joint joint;
    // The flag is argument 2, straight after the joint name. The setting is made for the named
    // joint only.
    if (ShapeJointAt(a, joint))
        Shape::SetJointInheritsParentUniformScale(joint, a.Boolean(2));
    return 0;
}

typedef GFXMaterialOverride O;

// Ties each function identifier to the callback that answers it. Where callbacks differ only in a
// field, slot, axis or neutral value, the row picks it through the template arguments, so a wrong
// argument here compiles and silently reads another field. The three joint setters defined after
// the table are not part of it; they have external linkage and are reached by name.
const NativeCallback::Registration kShapeRegistrations[] = {
    {kNativeAPI_shape_setMeshOpacity, ShapeSetMeshOpacity},
    {kNativeAPI_shape_getMeshOpacity, ShapeGetMeshOpacity},
    {kNativeAPI_shape_getMeshSubsetCount, ShapeMeshCount<ShapeSubsetCount>},
    {kNativeAPI_shape_setMeshMaterial, ShapeSetMeshMaterial},
    {kNativeAPI_shape_enableMeshFrustumCulling, ShapeEnableMeshFrustumCulling},
    {kNativeAPI_shape_getMeshSubsetMaterialEmissiveOverride, ShapeGetOverrideColor<&O::emissive>},
    {kNativeAPI_shape_getMeshSubsetMaterialAmbientOverride, ShapeGetOverrideColor<&O::ambient>},
    {kNativeAPI_shape_getMeshSubsetMaterialDiffuseOverride, ShapeGetOverrideColor<&O::diffuse>},
    {kNativeAPI_shape_getMeshSubsetMaterialSpecularOverride, ShapeGetOverrideColor<&O::specular>},
    {kNativeAPI_shape_getMeshSubsetMaterialOpacityOverride,
     ShapeGetOverrideValue<&O::opacity, &O::opacityFactor, 1>},
    {kNativeAPI_shape_getMeshSubsetMaterialOpacityThresholdOverride,
     ShapeGetOverrideValue<&O::opacityThreshold, &O::opacityThresholdFactor, 0>},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectIntensityOverride,
     ShapeGetOverrideValue<&O::effectIntensity, &O::effectIntensityFactor, 1>},
    {kNativeAPI_shape_overrideMeshMaterialEffectMap0, ShapeOverrideMeshMap<O::kEffectMap0>},
    {kNativeAPI_shape_overrideMeshMaterialEffectMap1, ShapeOverrideMeshMap<O::kEffectMap1>},
    {kNativeAPI_shape_overrideMeshMaterialNormalMap, ShapeOverrideMeshMap<O::kNormalMap>},
    {kNativeAPI_shape_overrideMeshMaterialSpecularMap, ShapeOverrideMeshMap<O::kSpecularMap>},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap0AdditionalUVOffset,
     ShapeGetOverrideUV<&O::effectMap0UVOffset, 0>},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap0AdditionalUVScale,
     ShapeGetOverrideUV<&O::effectMap0UVScale, 1>},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap0AdditionalUVRotation,
     ShapeGetOverrideUVRotation<&O::effectMap0UVRotation>},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap1AdditionalUVOffset,
     ShapeGetOverrideUV<&O::effectMap1UVOffset, 0>},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap1AdditionalUVScale,
     ShapeGetOverrideUV<&O::effectMap1UVScale, 1>},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap1AdditionalUVRotation,
     ShapeGetOverrideUVRotation<&O::effectMap1UVRotation>},
    {kNativeAPI_shape_getMesh, ShapeGetMesh},
    {kNativeAPI_shape_getMeshName, ShapeGetMeshName},
    {kNativeAPI_shape_getMeshTriangleCount, ShapeMeshCount<Shape::CountMeshTriangles>},
    {kNativeAPI_shape_getMeshVertexCount, ShapeMeshCount<Shape::CountMeshVertices>},
    {kNativeAPI_shape_getSkeletonName, ShapeGetSkeletonName},
    {kNativeAPI_shape_getSkeletonJointCount, ShapeGetSkeletonJointCount},
    {kNativeAPI_shape_createRuntimeMesh, ShapeCreateRuntimeMesh},
    {kNativeAPI_shape_overrideSkeletonJointTranslation, ShapeOverrideSkeletonJointTranslation},
    {kNativeAPI_shape_overrideSkeletonJointRotation, ShapeOverrideSkeletonJointRotation},
    {kNativeAPI_shape_setSkeletonJointCustomScale, ShapeSetSkeletonJointCustomScale},
    {kNativeAPI_shape_getSkeletonJointTranslation, ShapeGetSkeletonJointTranslation},
    {kNativeAPI_shape_getSkeletonJointRotation, ShapeGetSkeletonJointRotation<0>},
    {kNativeAPI_shape_getSkeletonJointXAxis, ShapeGetSkeletonJointRotation<1>},
    {kNativeAPI_shape_getSkeletonJointYAxis, ShapeGetSkeletonJointRotation<2>},
    {kNativeAPI_shape_getSkeletonJointZAxis, ShapeGetSkeletonJointRotation<3>},
    {kNativeAPI_shape_getSkeletonJointParentJointName, ShapeGetSkeletonJointParentJointName},
    {kNativeAPI_shape_addSkeletonCloneModifier, ShapeAddSkeletonCloneModifier},
    {kNativeAPI_shape_addCurve, ShapeAddCurve},
    {kNativeAPI_shape_getCurveCount, ShapeGetCurveCount},
    {kNativeAPI_shape_getCurvePointCount, ShapeGetCurvePointCount},
    {kNativeAPI_shape_getCurvePoint, ShapeGetCurvePoint},
    {kNativeAPI_shape_getCurveStartColor, ShapeGetCurveColor<&ObjectShapeCurve::GetStartColor>},
    {kNativeAPI_shape_getCurveEndColor, ShapeGetCurveColor<&ObjectShapeCurve::GetEndColor>},
    {kNativeAPI_shape_getMeshOption, ShapeGetMeshOption},
    {kNativeAPI_shape_setMeshOption, ShapeSetMeshOption},
    {kNativeAPI_shape_setSkeletonJointInheritsParentUniformScale,
     ShapeSetSkeletonJointInheritsParentUniformScale},
    {kNativeAPI_shape_getMeshSubsetMaterialShininessOverride, ShapeGetShininessOverride},
    {kNativeAPI_shape_setMeshLightMaskBit, ShapeSetMaskBit<&GFXMeshInstance::lightMask>},
    {kNativeAPI_shape_getMeshLightMaskBit, ShapeGetMaskBit<&GFXMeshInstance::lightMask>},
    {kNativeAPI_shape_setMeshProjectorMaskBit, ShapeSetMaskBit<&GFXMeshInstance::projectorMask>},
    {kNativeAPI_shape_getMeshProjectorMaskBit, ShapeGetMaskBit<&GFXMeshInstance::projectorMask>},
};
} // namespace

int NativeCallback::ShapeSetSkeletonJointTranslation(int count, const QelX::AIVariable *arguments,
                                                     QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    Shape::Joint joint;
    // Sets the joint's offset from arguments 2 to 4. Unlike ShapeOverrideSkeletonJointTranslation
    // it reads no space and no further number.
    if (ShapeJointAt(a, joint))
        Shape::SetJointOffset(joint, a.Vector(2));
    return 0;
}

int NativeCallback::ShapeSetSkeletonJointRotation(int count, const QelX::AIVariable *arguments,
                                                  QelX::AIVariable *)
{
    Shape::Joint joint;
    if (ShapeJointAt(Arguments(count, arguments), joint))
        Shape::SetJointRotation(joint);
    return 0;
}

int NativeCallback::ShapeSetSkeletonJointUniformScale(int count, const QelX::AIVariable *arguments,
                                                      QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    Shape::Joint joint;
    if (!ShapeJointAt(a, joint))
        return 0;
    // Read only after the joint is found, then used for all three axes: 2 becomes 2, 2, 2, which
    // equals a custom scale call with three times the same number.
    const f32 scale = a.Number(2);
    Shape::SetJointCustomScale(joint, {scale, scale, scale});
    return 0;
}

NativeCallback::RegistrationList NativeCallback::GetShapeRegistrations()
{
    // The list refers to the static table and copies nothing, so it stays valid for the life of
    // the program. The count is computed from the array size, so a new row needs no change here.
    return {kShapeRegistrations, sizeof(kShapeRegistrations) / sizeof(kShapeRegistrations[0])};
}
