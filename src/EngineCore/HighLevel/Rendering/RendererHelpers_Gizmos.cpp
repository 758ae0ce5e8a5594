// RendererHelpers: the move, planar move, rotate and scale gizmos drawn at the selection.
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
enum HelperGizmoVariant : u8
{
    kHelperGizmoMove,
    kHelperGizmoPlanarMove,
    kHelperGizmoRotate,
    kHelperGizmoScale,
};

// The editor state's handle numbers: 1 to 3 are the axes, 4 is all of them at once.
constexpr u8 kHelperGizmoAxisAll = 4;

// The handle meshes point along +Z: a quarter turn about -Y lays one onto +X, about +X onto
// +Y, and the Z handle needs none.
struct HelperGizmoAxis
{
    u8 number;
    Vector3 turnAxis;
    HelperMaterial colour;
};
const HelperGizmoAxis kHelperGizmoAxes[3] = {
    {1, {0.0f, -1.0f, 0.0f}, kHelperMaterialRedShaded},
    {2, {1.0f, 0.0f, 0.0f}, kHelperMaterialGreenShaded},
    {3, {0.0f, 0.0f, 0.0f}, kHelperMaterialBlueShaded},
};
constexpr f32 kHelperGizmoQuarterTurn = 1.5707964f;

// A hidden axis is never highlighted; a shown one is yellow while under the pointer.
HelperMaterial HelperGizmoHandleMaterial(const HelperGizmoAxis &axis, u8 activeAxis, bool shown)
{
    if (!shown)
        return kHelperMaterialDarkGreyShaded;
    if (activeAxis == axis.number || activeAxis == kHelperGizmoAxisAll)
        return kHelperMaterialYellowShaded;
    return axis.colour;
}

// The state every gizmo draws in: lit by the headlight alone, depth tested and written,
// without fog, skinning or per-vertex colours. Null without a device.
GFXDevice *BeginHelperGizmo(RendererHelpers &helpers)
{
    GFXDevice *device = helpers.renderer ? helpers.renderer->GetDevice() : nullptr;
    if (!device)
        return nullptr;
    helpers.SetupHeadlight();
    device->skinMatrices.Clear(false);
    device->SetColorWriteEnable(true);
    device->SetDepthState(true, true);
    device->fogEnabled = 0;
    ReplaceReference(device->colorStream, static_cast<GFXVertexBuffer *>(nullptr));
    return device;
}

// Draws one subset of a handle mesh under the current model matrix. A mesh, subset or
// material that could not be made draws nothing rather than binding null.
void DrawHelperGizmoSubset(RendererHelpers &helpers, GFXDevice &device, GFXMesh *mesh, u32 subset,
                           HelperMaterial material)
{
    GFXMaterial *bound = helpers.materials[material];
    if (!bound || !mesh || subset >= mesh->GetSubsetCount())
        return;
    device.SetMaterial(bound);
    if (helpers.BindSubset(mesh, subset))
        helpers.DrawHelper();
}

bool DrawHelperGizmo(RendererHelpers &helpers, HelperGizmoVariant variant, const Vector3 &position,
                     const Quaternion &rotation, f32 size, u8 activeAxis, const bool shown[3])
{
    GFXDevice *device = BeginHelperGizmo(helpers);
    if (!device)
        return true;
    const HelperMesh handle = variant == kHelperGizmoRotate  ? kHelperMeshBallAxis
                              : variant == kHelperGizmoScale ? kHelperMeshPlateAxis
                                                             : kHelperMeshArrow;
    GFXMesh *mesh = helpers.meshes[handle];
    // Thin handles keep their length: only the rotate gizmo scales its mesh evenly.
    const f32 across = variant == kHelperGizmoRotate ? size : 0.1f * size;
    const Vector3 scale = {across, across, size};
    for (u32 i = 0; i < 3; ++i)
    {
        const HelperGizmoAxis &axis = kHelperGizmoAxes[i];
        if (variant == kHelperGizmoPlanarMove && axis.number == 2)
            continue;
        Quaternion turn = rotation;
        if (axis.number != 3)
        {
            turn.SetFromAxisAngle(axis.turnAxis, kHelperGizmoQuarterTurn);
            turn = turn * rotation;
        }
        Matrix44 model;
        model.SetFromTranslationRotationScale(position, turn, scale);
        device->SetModelMatrix(model, nullptr);
        DrawHelperGizmoSubset(helpers, *device, mesh, 0, kHelperMaterialDarkGreyFlat);
        DrawHelperGizmoSubset(helpers, *device, mesh, 1,
                              HelperGizmoHandleMaterial(axis, activeAxis, shown[i]));
    }
    if (variant == kHelperGizmoScale)
    {
        const f32 side = 0.15f * size;
        Matrix44 model;
        model.SetFromTranslationRotationScale(position, rotation, {side, side, side});
        device->SetModelMatrix(model, nullptr);
        DrawHelperGizmoSubset(helpers, *device, helpers.meshes[kHelperMeshCube3], 0,
                              kHelperMaterialDarkGreyShaded);
    }
    return true;
}
} // namespace

bool RendererHelpers::DrawMoveGizmo(const Vector3 &position, const Quaternion &rotation, f32 size,
                                    u8 activeAxis, bool showX, bool showY, bool showZ)
{
    const bool shown[3] = {showX, showY, showZ};
    return DrawHelperGizmo(*this, kHelperGizmoMove, position, rotation, size, activeAxis, shown);
}

bool RendererHelpers::DrawPlanarMoveGizmo(const Vector3 &position, const Quaternion &rotation, f32 size,
                                          u8 activeAxis, bool showX, bool showY, bool showZ)
{
    // The Y arrow is never drawn, so whether it is shown does not matter.
    const bool shown[3] = {showX, showY, showZ};
    return DrawHelperGizmo(*this, kHelperGizmoPlanarMove, position, rotation, size, activeAxis, shown);
}

bool RendererHelpers::DrawRotateGizmo(const Vector3 &position, const Quaternion &rotation, f32 size,
                                      u8 activeAxis, bool showX, bool showY, bool showZ)
{
    const bool shown[3] = {showX, showY, showZ};
    return DrawHelperGizmo(*this, kHelperGizmoRotate, position, rotation, size, activeAxis, shown);
}

bool RendererHelpers::DrawScaleGizmo(const Vector3 &position, const Quaternion &rotation, f32 size,
                                     u8 activeAxis, bool showX, bool showY, bool showZ)
{
    const bool shown[3] = {showX, showY, showZ};
    return DrawHelperGizmo(*this, kHelperGizmoScale, position, rotation, size, activeAxis, shown);
}
