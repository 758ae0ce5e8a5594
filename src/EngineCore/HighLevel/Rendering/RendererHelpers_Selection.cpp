// RendererHelpers: the helpers of one selected object (bounding sphere and box, skeleton,
// sound range) and the navigation path of an object.
#include <cmath>

#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeletonInstance.h"

namespace
{
constexpr u32 kBoundingBoxColor = 0x008080FFu;
constexpr u32 kBoneColor = 0xFF00FFFFu;
constexpr u32 kJointNameColor = 0xFFFFFFFFu;
constexpr u32 kJointAxisColors[3] = {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu};
constexpr u32 kPathColor = 0xFF00FFFFu;
// Rims of a sound range: where the attenuation falls to 1, 1/2 ... 1/8 of its gain at the
// reference distance.
constexpr u32 kSoundRangeRims = 8;
// Segments of a navigation path between two nodes.
constexpr u32 kPathSegments = 5;

// The opacity of a sound range rim: the gain at radius c relative to the reference distance
// r, 255 x r / (r + (c - r) k). A denominator that is not above 0 (a reference distance of 0,
// or values that are not numbers) gives a full rim rather than a division by zero.
u8 SoundRimOpacity(f32 r, f32 c, f32 k)
{
    const f32 denominator = r + (c - r) * k;
    if (!(denominator > 0.0f))
        return 255;
    const f32 value = 255.0f * r / denominator;
    if (!(value > 0.0f))
        return 0;
    return value >= 255.0f ? 255 : u8(value);
}

// Point t of the path piece from p1 to p2: Catmull-Rom through p0 .. p3 in x and z, straight
// in y.
Vector3 PathPoint(const Vector3 &p0, const Vector3 &p1, const Vector3 &p2, const Vector3 &p3, f32 t)
{
    auto spline = [t](f32 q0, f32 q1, f32 q2, f32 q3)
    {
        return 0.5f * (2.0f * q1 + (q2 - q0) * t + (2.0f * q0 - 5.0f * q1 + 4.0f * q2 - q3) * t * t +
                       (3.0f * q1 - q0 - 3.0f * q2 + q3) * t * t * t);
    };
    return {spline(p0.x, p1.x, p2.x, p3.x), p1.y + t * (p2.y - p1.y), spline(p0.z, p1.z, p2.z, p3.z)};
}

// The X, Y and Z axes of a joint's world frame from its origin, a tenth of the view's height
// long at the joint's distance, in red, green and blue.
void AddJointAxes(RendererHelpers &helpers, const Matrix44 &world, const Object *camera)
{
    const Vector3 origin = world.TransformPoint({0.0f, 0.0f, 0.0f});
    const f32 size = RendererHelpers::GetScreenConstantScale(camera, origin, 0.1f);
    const Vector3 units[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    for (u32 axis = 0; axis < 3; ++axis)
    {
        const Vector3 along = world.TransformPoint(units[axis]) - origin;
        const Vector3 end =
            along.GetSquaredLength() > 1e-10f ? origin + along.GetNormalized() * size : origin;
        helpers.AddLine(origin, end, kJointAxisColors[axis]);
    }
}
} // namespace

void RendererHelpers::DrawBoundingSphere(Object *object)
{
    if (!object || object->worldSphere.radius < 1e-6f)
        return;
    if (!BeginImmediateDraw(kHelperMaterialBlueFlat, 255) || !BindHelperMesh(kHelperMeshCircle))
        return;
    const f32 radius = object->worldSphere.radius;
    DrawInThreePlanes(object->worldSphere.center, {radius, radius, radius});
}

void RendererHelpers::DrawBoundingBox(Object *object)
{
    if (!object)
        return;
    const BoundingBox &box = object->worldBox;
    const Vector3 c = box.GetCenter();
    const Vector3 h = {std::fabs(box.max.x - box.min.x) * 0.5f, std::fabs(box.max.y - box.min.y) * 0.5f,
                       std::fabs(box.max.z - box.min.z) * 0.5f};
    Vector3 corners[8];
    for (u32 k = 0; k < 8; ++k)
        corners[k] = {c.x + ((k & 1) ? h.x : -h.x), c.y + ((k & 2) ? h.y : -h.y),
                      c.z + ((k & 4) ? h.z : -h.z)};
    AddBoxEdges(corners, kBoundingBoxColor);
}

void RendererHelpers::DrawSkeleton(Object *object)
{
    // The editor state and the camera are those of the scene being drawn.
    SceneEditorState *state = scene ? scene->GetEditorState() : nullptr;
    if (!object || !object->HasAttributes(Object::kAttributeShape) || !state || !state->IsObjectShown(object))
        return;
    const bool bones = state->HasDisplayFlag(kEditorShowSkeletons);
    const bool names = state->HasDisplayFlag(kEditorShowJointNames);
    ObjectShapeAttributes *shape =
        static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape));
    GFXMeshInstance *instance = shape ? shape->GetMeshInstance() : nullptr;
    if (!instance || !(instance->GetState() & GFXMeshInstance::kStateSkinned))
        return;
    GFXSkeletonInstance *pose = instance->GetSkeletonInstance();
    const GFXSkeleton *skeleton = pose ? pose->GetSkeleton() : nullptr;
    if (!skeleton || !pose->BeginJointEdit(GFXSkeletonInstance::kEditRead))
        return;
    Object *camera = scene->GetActiveCamera();
    const ObjectCameraAttributes *view =
        camera ? static_cast<const ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera))
               : nullptr;
    const Matrix44 &global = object->transform.globalMatrix;
    for (u32 j = 0; j < pose->GetJointCount(); ++j)
    {
        const GFXSkeletonJointState &joint = pose->GetJoint(j);
        Matrix44 frame;
        frame.SetFromTranslationRotationScale(joint.translation, joint.rotation, {0.05f, 0.05f, 0.05f});
        Matrix44 world;
        world.Multiply(global, frame);
        const Vector3 position = global.TransformPoint(joint.translation);
        if (bones && joint.parentIndex != GFXSkeletonJointState::kRoot)
            AddLine(position, global.TransformPoint(pose->GetJoint(joint.parentIndex).translation),
                    kBoneColor);
        // Names and axes only for joints in front of the camera, where they can be placed.
        if (!names || !view || !view->frustum.ContainsPoint(position))
            continue;
        const Vector3 projected = view->viewProjectionMatrix.TransformCoord(position);
        const char *name = j < skeleton->GetJointCount() ? skeleton->GetJoint(j).name.GetBuffer() : "";
        AddText(name, {projected.x, projected.y}, 0.025f, kJointNameColor);
        AddJointAxes(*this, world, camera);
    }
    pose->EndJointEdit();
}

void RendererHelpers::DrawSoundRange(Object *object)
{
    SoundController *sound =
        object && (object->flags & Object::kFlagHasSoundController) ? object->GetSoundController() : nullptr;
    if (!sound || !sound->IsSpatialized())
        return;
    const Vector3 position = object->transform.GetGlobalTranslation();
    const f32 r = sound->GetSpatializationReferenceDistance();
    const f32 k = sound->GetSpatializationRolloffFactor();
    GFXMaterial *material = BeginImmediateDraw(kHelperMaterialCyanFlat, 255);
    if (!material || !BindHelperMesh(kHelperMeshCircle))
        return;
    const f32 inverse = std::fabs(k) < 1e-6f ? 0.0f : 1.0f / k;
    for (u32 i = 0; i < kSoundRangeRims; ++i)
    {
        const f32 c = r + f32(i) * r * inverse;
        material->opacity = SoundRimOpacity(r, c, k);
        DrawInThreePlanes(position, {c, c, c});
    }
    material->opacity = 255;
}

void RendererHelpers::DrawNavigationPath(Object *object, Scene *pathScene)
{
    NAVController *navigation =
        object && (object->flags & Object::kFlagHasNAVController) ? object->GetNAVController() : nullptr;
    SceneNavigationManager *graph = pathScene ? pathScene->GetNavigationManager() : nullptr;
    SceneEditorState *state = pathScene ? pathScene->GetEditorState() : nullptr;
    if (!navigation || !graph || !state || !state->HasDisplayFlag(kEditorShowNavigation))
        return;
    // A path can outlive a rebuild of the graph: it is drawn up to its first index that no
    // longer names a node.
    const Array<u32> &path = navigation->path;
    u32 count = 0;
    while (count < path.count && path.items[count] < graph->GetNodeCount())
        ++count;
    auto at = [&](u32 i) { return graph->GetNode(s32(path.items[i]))->position; };
    for (u32 i = 1; i < count; ++i)
    {
        const Vector3 p1 = at(i - 1), p2 = at(i);
        const Vector3 p0 = i >= 2 ? at(i - 2) : p1;
        const Vector3 p3 = i + 1 < count ? at(i + 1) : p2;
        for (u32 s = 0; s < kPathSegments; ++s)
        {
            const f32 t0 = f32(s) * 0.2f, t1 = f32(s + 1) * 0.2f;
            AddLine(PathPoint(p0, p1, p2, p3, t0), PathPoint(p0, p1, p2, p3, t1 > 1.0f ? 1.0f : t1),
                    kPathColor);
        }
    }
}
