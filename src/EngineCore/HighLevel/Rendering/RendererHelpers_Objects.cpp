// RendererHelpers: the helper shapes of objects that draw nothing of their own (cameras,
// lights, groups, projectors, effects and objects without attributes), so an editor can see
// and pick them.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneObjectSet.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/Plane.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
typedef bool (RendererHelpers::*ObjectHelperFunction)(Object *object);

// The opacity of a helper while it is drawn; its material goes back to opaque afterwards.
constexpr u8 kObjectHelperOpacity = 127;
constexpr u32 kProjectorLineColor = 0x20FF2080u;

// Turns that carry the +Z axis of a helper mesh onto +X and +Y: a circle drawn with them lies
// in the YZ and XZ planes.
Quaternion ObjectHelperTurnToX()
{
    Quaternion q;
    q.SetFromAxisAngle({0.0f, -1.0f, 0.0f}, 1.5707964f);
    return q;
}

Quaternion ObjectHelperTurnToY()
{
    Quaternion q;
    q.SetFromAxisAngle({1.0f, 0.0f, 0.0f}, 1.5707964f);
    return q;
}

Matrix44 ObjectHelperPlacement(const Vector3 &position, const Quaternion &rotation)
{
    Matrix44 m;
    m.SetFromTranslationRotation(position, rotation);
    return m;
}

Quaternion ObjectHelperRotation(const Object *object)
{
    return object->transform.GetRotationInSpace(Transform::kGlobalSpace);
}

// An object shows its helper while it and its parent chain are visible and it lies in the
// view; the scene's current camera is left out by every pass but the dummy one.
bool ShowsObjectHelper(const Renderer &renderer, Object *object, const Object *excluded)
{
    if (!(object->flags & Object::kFlagVisible) || object == excluded)
        return false;
    const Object *parent = object->GetParent();
    if (parent && !parent->IsVisible())
        return false;
    return renderer.IsObjectInFrustum(object);
}

// One kind pass: the objects of the kind's set, or with `kind` out of range every object
// without attributes, each shown through `draw`.
bool DrawKindHelpers(RendererHelpers &helpers, Scene *scene, u32 displayFlag, u32 kind,
                     ObjectHelperFunction draw)
{
    const SceneEditorState *state = scene ? scene->GetEditorState() : nullptr;
    Renderer *renderer = helpers.renderer;
    GFXDevice *device = renderer ? renderer->GetDevice() : nullptr;
    if (!state || !state->HasDisplayFlag(displayFlag) || !device)
        return true;
    device->SetColorWriteEnable(true);
    device->SetDepthState(true, false);
    device->skinMatrices.Clear(false);
    if (kind >= Object::kAttributeKindCount)
    {
        for (u32 i = 0; i < scene->GetObjectCount(); ++i)
        {
            Object *object = scene->GetObjectAt(i);
            if (object->attributeMask == 0 && ShowsObjectHelper(*renderer, object, nullptr))
                (helpers.*draw)(object);
        }
        return true;
    }
    const SceneObjectSet &objects = scene->GetKindSet(kind);
    const Object *camera = scene->GetActiveCamera();
    for (u32 i = 0; i < objects.GetCount(); ++i)
    {
        Object *object = objects.GetAt(i);
        if (object->HasAttributes(1u << kind) && ShowsObjectHelper(*renderer, object, camera))
            (helpers.*draw)(object);
    }
    return true;
}
} // namespace

GFXMaterial *RendererHelpers::BeginFlatHelper(u32 material)
{
    GFXDevice *device = Device();
    GFXMaterial *flat = material < kHelperMaterialCount ? materials[material] : nullptr;
    if (!device || !flat)
        return nullptr;
    device->SetColorWriteEnable(true);
    device->SetDepthState(true, false);
    device->ClearLights();
    flat->opacity = kObjectHelperOpacity;
    device->SetMaterial(flat);
    return flat;
}

bool RendererHelpers::BindHelperSubset(GFXMesh *mesh, u32 index)
{
    if (!BindSubset(mesh, index))
        return false;
    ReplaceReference(Device()->colorStream, static_cast<GFXVertexBuffer *>(nullptr));
    return true;
}

void RendererHelpers::DrawInThreePlanes(const Vector3 &position, const Vector3 &scale)
{
    GFXDevice *device = Device();
    if (!device)
        return;
    const Quaternion turns[3] = {ObjectHelperTurnToX(), ObjectHelperTurnToY(), {0.0f, 0.0f, 0.0f, 1.0f}};
    for (const Quaternion &turn : turns)
    {
        Matrix44 m = ObjectHelperPlacement(position, turn);
        m.ScaleAxes(scale);
        device->SetModelMatrix(m, nullptr);
        DrawHelper();
    }
}

bool RendererHelpers::DrawCameraHelpers(Scene *scene)
{
    return DrawKindHelpers(*this, scene, kEditorShowCameras, Object::kKindCamera,
                           &RendererHelpers::DrawCameraHelper);
}

bool RendererHelpers::DrawGroupHelpers(Scene *scene)
{
    return DrawKindHelpers(*this, scene, kEditorShowGroups, Object::kKindGroup,
                           &RendererHelpers::DrawGroupHelper);
}

bool RendererHelpers::DrawLightHelpers(Scene *scene)
{
    return DrawKindHelpers(*this, scene, kEditorShowLights, Object::kKindLight,
                           &RendererHelpers::DrawLightHelper);
}

bool RendererHelpers::DrawSfxHelpers(Scene *scene)
{
    return DrawKindHelpers(*this, scene, kEditorShowSfx, Object::kKindSfx, &RendererHelpers::DrawSfxHelper);
}

bool RendererHelpers::DrawProjectorHelpers(Scene *scene)
{
    return DrawKindHelpers(*this, scene, kEditorShowProjectors, Object::kKindProjector,
                           &RendererHelpers::DrawProjectorHelper);
}

bool RendererHelpers::DrawDummyHelpers(Scene *scene)
{
    return DrawKindHelpers(*this, scene, kEditorShowDummies, Object::kAttributeKindCount,
                           &RendererHelpers::DrawDummyHelper);
}

bool RendererHelpers::DrawCameraHelper(Object *object)
{
    GFXDevice *device = Device();
    GFXMaterial *material = materials[kHelperMaterialBlack];
    GFXMesh *model = meshes[kHelperMeshCameraModel];
    if (!device || !material || !model)
        return true;
    Matrix44 m =
        ObjectHelperPlacement(object->transform.GetGlobalTranslation(), ObjectHelperRotation(object));
    m.ScaleUniform(0.5f);
    device->SetModelMatrix(m, nullptr);
    device->ClearLights();
    material->opacity = kObjectHelperOpacity;
    device->SetMaterial(material);
    // The model is seen through, so it hides nothing behind it.
    material->SetDepthWrite(false);
    for (u32 i = 0; i < model->GetSubsetCount(); ++i)
    {
        if (BindHelperSubset(model, i))
            DrawHelper();
    }
    material->SetDepthWrite(true);
    material->opacity = 255;
    return true;
}

bool RendererHelpers::DrawLightHelper(Object *object)
{
    const ObjectLightAttributes *light =
        static_cast<const ObjectLightAttributes *>(object->GetAttribute(Object::kKindLight));
    if (!light || (light->type != ObjectLightAttributes::kTypePoint &&
                   light->type != ObjectLightAttributes::kTypeDirectional))
        return true;
    const bool dynamic = (light->flags & ObjectLightAttributes::kFlagDynamic) != 0;
    GFXMaterial *material = BeginFlatHelper(dynamic ? kHelperMaterialYellowFlat : kHelperMaterialOrangeFlat);
    if (!material)
        return true;
    GFXDevice *device = Device();
    const Vector3 position = object->transform.GetGlobalTranslation();
    if (light->type == ObjectLightAttributes::kTypePoint)
    {
        // The light's reach as three great circles, and a small ball at the light.
        const f32 range = light->GetWorldRange();
        if (BindHelperSubset(meshes[kHelperMeshCircle], 0))
            DrawInThreePlanes(position, {range, range, range});
        if (BindHelperSubset(meshes[kHelperMeshSphere], 0))
        {
            Matrix44 m = ObjectHelperPlacement(position, {0.0f, 0.0f, 0.0f, 1.0f});
            m.ScaleUniform(0.2f);
            device->SetModelMatrix(m, nullptr);
            DrawHelper();
        }
    }
    else
    {
        // An arrow along the light's -Z: a rod 0.7 long, then a head out to 1.0.
        const Quaternion rotation = ObjectHelperRotation(object);
        if (BindHelperSubset(meshes[kHelperMeshCylinder], 0))
        {
            Matrix44 m = ObjectHelperPlacement(position, rotation);
            m.ScaleAxes({0.1f, 0.1f, -0.7f});
            device->SetModelMatrix(m, nullptr);
            DrawHelper();
        }
        if (BindHelperSubset(meshes[kHelperMeshCone], 0))
        {
            Matrix44 m = ObjectHelperPlacement(position, rotation);
            const Vector3 d = m.TransformNormal({0.0f, 0.0f, -0.7f});
            m.ScaleAxes({0.2f, 0.2f, -0.3f});
            m.m[12] += d.x;
            m.m[13] += d.y;
            m.m[14] += d.z;
            device->SetModelMatrix(m, nullptr);
            DrawHelper();
        }
    }
    material->opacity = 255;
    return true;
}

bool RendererHelpers::DrawDummyHelper(Object *object)
{
    GFXDevice *device = Device();
    GFXMaterial *material = materials[kHelperMaterialYellowFlat];
    if (!device || !material)
        return true;
    // The cube keeps one size on screen, however far the view is; never quite nothing.
    const Vector3 position = object->transform.GetGlobalTranslation();
    f32 k = GetScreenConstantScale(scene ? scene->GetActiveCamera() : nullptr, position, 0.015f);
    if (k < 0.001f)
        k = 0.001f;
    Matrix44 m = ObjectHelperPlacement(position, ObjectHelperRotation(object));
    m.ScaleUniform(k);
    device->SetModelMatrix(m, nullptr);
    device->ClearLights();
    material->opacity = kObjectHelperOpacity;
    device->SetMaterial(material);
    if (BindHelperSubset(meshes[kHelperMeshCube], 0))
        DrawHelper();
    material->opacity = 255;
    return true;
}

bool RendererHelpers::DrawGroupHelper(Object *object)
{
    GFXMaterial *material = BeginFlatHelper(kHelperMaterialGreenFlat);
    if (!material)
        return true;
    const Vector3 position = object->transform.GetGlobalTranslation();
    if (BindHelperSubset(meshes[kHelperMeshCircle], 0))
        DrawInThreePlanes(position, {0.1f, 0.1f, 0.1f});
    // The centre ball is fainter than the circles around it.
    material->opacity = 63;
    if (BindHelperSubset(meshes[kHelperMeshSphere], 0))
    {
        Matrix44 m = ObjectHelperPlacement(position, {0.0f, 0.0f, 0.0f, 1.0f});
        m.ScaleUniform(0.1f);
        Device()->SetModelMatrix(m, nullptr);
        DrawHelper();
    }
    material->opacity = 255;
    return true;
}

bool RendererHelpers::DrawProjectorHelper(Object *object)
{
    const ObjectProjectorAttributes *projector =
        static_cast<const ObjectProjectorAttributes *>(object->GetAttribute(Object::kKindProjector));
    if (!projector)
        return true;
    // The frustum's corners: near ones first, then far ones, each round bottom-left,
    // bottom-right, top-right, top-left.
    const Plane *planes = projector->frustum.planes;
    const u32 depths[2] = {Frustum::kNear, Frustum::kFar};
    const u32 sides[4][2] = {{Frustum::kBottom, Frustum::kLeft},
                             {Frustum::kBottom, Frustum::kRight},
                             {Frustum::kTop, Frustum::kRight},
                             {Frustum::kTop, Frustum::kLeft}};
    Vector3 c[8];
    for (u32 depth = 0; depth < 2; ++depth)
    {
        for (u32 side = 0; side < 4; ++side)
        {
            // Planes that do not meet leave no frustum to outline.
            if (!Plane::IntersectThreePlanes(planes[depths[depth]], planes[sides[side][0]],
                                             planes[sides[side][1]], c[4 * depth + side]))
                return true;
        }
    }
    // Short rays from the projector towards the near corners, then the near and far rims
    // and the four edges that join them.
    const Vector3 p = object->transform.GetGlobalTranslation();
    for (u32 i = 0; i < 4; ++i)
        AddLine(p, (p + c[i]) * 0.5f, kProjectorLineColor);
    for (u32 rim = 0; rim < 8; rim += 4)
    {
        for (u32 i = 0; i < 4; ++i)
            AddLine(c[rim + i], c[rim + (i + 1) % 4], kProjectorLineColor);
    }
    for (u32 i = 0; i < 4; ++i)
        AddLine(c[i], c[i + 4], kProjectorLineColor);
    return true;
}
