// RendererHelpers: the helper shapes of objects that draw nothing of their own (cameras,
// lights, groups, projectors, effects and objects without attributes), so an editor can see
// and pick them.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Frustum.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/Plane.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"

namespace
{
typedef bool (RendererHelpers::*ObjectHelperFunction)(Object *object);

constexpr u32 kProjectorLineColor = 0x20FF2080u;

Quaternion ObjectHelperRotation(const Object *object)
{
    return object->transform.GetRotationInSpace(Transform::kGlobalSpace);
}

// One kind pass: the objects of the kind's set, or with `kind` out of range every object
// without attributes, each shown through `draw`. The scene's current camera is left out by
// every pass but the dummy one.
bool DrawKindHelpers(RendererHelpers &helpers, Scene *scene, u32 displayFlag, u32 kind,
                     ObjectHelperFunction draw)
{
    if (!helpers.BeginHelperPass(scene, displayFlag))
        return true;
    if (kind >= Object::kAttributeKindCount)
    {
        for (u32 i = 0; i < scene->GetObjectCount(); ++i)
        {
            Object *object = scene->GetObjectAt(i);
            if (object->attributeMask == 0 && helpers.ShowsHelper(object, nullptr))
                (helpers.*draw)(object);
        }
        return true;
    }
    u32 at = 0;
    while (Object *object = helpers.NextShownObject(scene, kind, at))
        (helpers.*draw)(object);
    return true;
}
} // namespace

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
    GFXMesh *model = meshes[kHelperMeshCameraModel];
    GFXMaterial *material = model ? BindHelperMaterial(kHelperMaterialBlack, kObjectHelperOpacity) : nullptr;
    if (!material)
        return true;
    Matrix44 m;
    m.SetFromTranslationRotationScale(object->transform.GetGlobalTranslation(), ObjectHelperRotation(object),
                                      {0.5f, 0.5f, 0.5f});
    Device()->SetModelMatrix(m, nullptr);
    // The model is seen through, so it hides nothing behind it.
    material->SetDepthWrite(false);
    for (u32 i = 0; i < model->GetSubsetCount(); ++i)
    {
        if (BindHelperMesh(kHelperMeshCameraModel, i))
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
    GFXMaterial *material = BeginImmediateDraw(
        dynamic ? kHelperMaterialYellowFlat : kHelperMaterialOrangeFlat, kObjectHelperOpacity);
    if (!material)
        return true;
    const Vector3 position = object->transform.GetGlobalTranslation();
    if (light->type == ObjectLightAttributes::kTypePoint)
    {
        // The light's reach as three great circles, and a small ball at the light.
        const f32 range = light->GetWorldRange();
        if (BindHelperMesh(kHelperMeshCircle))
            DrawInThreePlanes(position, {range, range, range});
        if (BindHelperMesh(kHelperMeshSphere))
            DrawHelperAt(position, {0.0f, 0.0f, 0.0f, 1.0f}, {0.2f, 0.2f, 0.2f});
    }
    else
    {
        // An arrow along the light's -Z: a rod 0.7 long, then a head out to 1.0.
        const Quaternion rotation = ObjectHelperRotation(object);
        if (BindHelperMesh(kHelperMeshCylinder))
            DrawHelperAt(position, rotation, {0.1f, 0.1f, -0.7f});
        if (BindHelperMesh(kHelperMeshCone))
        {
            Matrix44 m;
            m.SetFromTranslationRotation(position, rotation);
            m.TranslateLocal({0.0f, 0.0f, -0.7f});
            m.ScaleAxes({0.2f, 0.2f, -0.3f});
            DrawHelperAt(m);
        }
    }
    material->opacity = 255;
    return true;
}

bool RendererHelpers::DrawDummyHelper(Object *object)
{
    GFXMaterial *material = BindHelperMaterial(kHelperMaterialYellowFlat, kObjectHelperOpacity);
    if (!material)
        return true;
    // The cube keeps one size on screen, however far the view is; never quite nothing.
    const Vector3 position = object->transform.GetGlobalTranslation();
    f32 k = GetScreenConstantScale(scene ? scene->GetActiveCamera() : nullptr, position, 0.015f);
    if (k < 0.001f)
        k = 0.001f;
    Matrix44 m;
    m.SetFromTranslationRotation(position, ObjectHelperRotation(object));
    m.ScaleUniform(k);
    Device()->SetModelMatrix(m, nullptr);
    if (BindHelperMesh(kHelperMeshCube))
        DrawHelper();
    material->opacity = 255;
    return true;
}

bool RendererHelpers::DrawGroupHelper(Object *object)
{
    GFXMaterial *material = BeginImmediateDraw(kHelperMaterialGreenFlat, kObjectHelperOpacity);
    if (!material)
        return true;
    const Vector3 position = object->transform.GetGlobalTranslation();
    if (BindHelperMesh(kHelperMeshCircle))
        DrawInThreePlanes(position, {0.1f, 0.1f, 0.1f});
    // The centre ball is fainter than the circles around it.
    material->opacity = 63;
    if (BindHelperMesh(kHelperMeshSphere))
        DrawHelperAt(position, {0.0f, 0.0f, 0.0f, 1.0f}, {0.1f, 0.1f, 0.1f});
    material->opacity = 255;
    return true;
}

bool RendererHelpers::DrawProjectorHelper(Object *object)
{
    const ObjectProjectorAttributes *projector =
        static_cast<const ObjectProjectorAttributes *>(object->GetAttribute(Object::kKindProjector));
    if (!projector)
        return true;
    // The frustum's corners, numbered as a box's; planes that do not meet leave no frustum
    // to outline.
    Vector3 c[8];
    if (!projector->frustum.GetCorners(c))
        return true;
    // Short rays from the projector towards the near corners, round bottom-left,
    // bottom-right, top-right and top-left as the near rim goes, then the near and far rims
    // and the four edges that join them.
    const Vector3 p = object->transform.GetGlobalTranslation();
    for (const u32 k : {0u, 1u, 5u, 4u})
        AddLine(p, (p + c[k]) * 0.5f, kProjectorLineColor);
    AddBoxEdges(c, kProjectorLineColor);
    return true;
}
