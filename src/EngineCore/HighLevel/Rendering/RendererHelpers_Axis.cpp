// RendererHelpers: the view axis indicator, a tripod of the world axes in the bottom-left
// corner of the view that turns with the camera.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/Scene.h"

namespace
{
// How far in front of the camera the tripod's origin is taken, and the tripod's sizes.
constexpr f32 kAxisProbeDistance = 35.0f;
constexpr f32 kAxisLength = 1.0f;
constexpr f32 kAxisLabelDistance = 1.5f;
constexpr f32 kAxisScreenScale = 1.5f;
constexpr f32 kAxisCornerOffset = 0.9f;
constexpr f32 kAxisLabelHalfSize = 0.025f;

struct AxisIndicatorRow
{
    Vector3 direction;
    u32 color;
    const char *text;
};

const AxisIndicatorRow kAxisIndicatorRows[3] = {
    {{1.0f, 0.0f, 0.0f}, 0xFF0000FFu, "X"},
    {{0.0f, 1.0f, 0.0f}, 0x00FF00FFu, "Y"},
    {{0.0f, 0.0f, 1.0f}, 0x0000FFFFu, "Z"},
};
} // namespace

bool RendererHelpers::DrawAxisIndicator(Scene *scene)
{
    const SceneEditorState *state = scene ? scene->GetEditorState() : nullptr;
    Object *camera = scene ? scene->GetActiveCamera() : nullptr;
    const ObjectCameraAttributes *attributes =
        camera ? static_cast<const ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera))
               : nullptr;
    GFXDevice *device = Device();
    if (!state || !state->HasDisplayFlag(kEditorShowAxisIndicator) || !attributes || !device)
        return true;
    if (!device->Begin2D(false, 1.0f))
        return true;

    // A point on the view axis in front of the camera, which looks along its -Z.
    const Vector3 eye = camera->transform.GetGlobalTranslation();
    const Vector3 axis = camera->transform.GetZAxis(Transform::kGlobalSpace);
    const Vector3 origin = eye - axis * kAxisProbeDistance;
    const Matrix44 &viewProjection = attributes->viewProjectionMatrix;
    const f32 k = kAxisScreenScale * attributes->viewPlaneScale;
    // The origin keeps its projected place; the offsets of the other points are scaled.
    const Vector3 o = viewProjection.TransformCoord(origin);
    const Vector2 corner = {o.x - kAxisCornerOffset, o.y - kAxisCornerOffset};
    auto onScreen = [&](const Vector3 &point)
    {
        const Vector3 p = viewProjection.TransformCoord(point);
        return Vector2{k * p.x - kAxisCornerOffset, k * p.y - kAxisCornerOffset};
    };

    for (const AxisIndicatorRow &row : kAxisIndicatorRows)
    {
        const Vector2 end = onScreen(origin + row.direction * kAxisLength);
        device->Draw2DLine(&corner, &end, row.color, 0);
    }
    for (const AxisIndicatorRow &row : kAxisIndicatorRows)
    {
        const Vector2 p = onScreen(origin + row.direction * kAxisLabelDistance);
        const Vector2 min = {p.x - kAxisLabelHalfSize, p.y - kAxisLabelHalfSize};
        const Vector2 max = {p.x + kAxisLabelHalfSize, p.y + kAxisLabelHalfSize};
        DrawPlainText(min, max, row.text, row.color, 1.0f);
    }
    device->End2D();
    return true;
}
