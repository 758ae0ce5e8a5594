// RendererHelpers: the feedback of the editing tools: the status text box, the selection
// rectangle, the measure line, the terrain brush and the tags of the objects in view.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/Scene.h"

namespace
{
constexpr u32 kOverlayBoxFill = 0x00000080u;
constexpr u32 kOverlayOutline = 0xCCCCCCFFu;
constexpr u32 kOverlayRectangleFill = 0x22222244u;
constexpr u32 kOverlayToolColor = 0x808022FFu;
constexpr u32 kOverlayBrushBall = 0x80802244u;
constexpr u32 kOverlayWhite = 0xFFFFFFFFu;

enum OverlayBrushShape : u32
{
    kOverlayBrushCircle = 1,
    kOverlayBrushFirstOutline = 2,
    kOverlayBrushLastOutline = 4,
};

// The editor state of the block's scene; the passes run only for a scene that has one, but
// a caller that gets this wrong draws nothing rather than crashing.
SceneEditorState *OverlayState(const Scene *scene)
{
    return scene ? scene->GetEditorState() : nullptr;
}

// A closed outline: each point joined to the next and the last back to the first. Fewer
// than three points enclose nothing and draw nothing.
void QueueClosedOutline(RendererHelpers &helpers, const Array<Vector3> &outline)
{
    if (outline.count < 3)
        return;
    for (u32 i = 0; i < outline.count; ++i)
        helpers.AddLine(outline.items[i], outline.items[(i + 1) % outline.count], kOverlayToolColor);
}

// Draw2DQuad and Draw2DRoundedQuad share every argument after the colour: default blending
// and no texture.
void DrawOverlayQuad(GFXDevice &device, const Vector2 &min, const Vector2 &max, bool filled, u32 color)
{
    device.Draw2DQuad(&min, &max, 0.0f, filled, color, 0, nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,
                      1.0f, false, false, true);
}

void DrawOverlayRoundedQuad(GFXDevice &device, const Vector2 &min, const Vector2 &max, bool filled, u32 color)
{
    device.Draw2DRoundedQuad(&min, &max, 0.0f, filled, color, 0, nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             1.0f, 1.0f, false, false, true, 0.05f);
}
} // namespace

void RendererHelpers::DrawStatusText()
{
    const SceneEditorState *state = OverlayState(scene);
    GFXDevice *device = Device();
    if (!state || !device || state->GetStatusText().IsEmpty())
        return;
    // A 2D mode that cannot start has nothing to end either.
    if (!device->Begin2D(false, 1.0f))
        return;
    const Vector2 boxMin = {-0.75f, -0.8f}, boxMax = {0.75f, -0.6f};
    DrawOverlayRoundedQuad(*device, boxMin, boxMax, true, kOverlayBoxFill);
    DrawOverlayRoundedQuad(*device, boxMin, boxMax, false, kOverlayOutline);
    const Vector2 textMin = {-0.6f, -0.8f}, textMax = {0.6f, -0.6f};
    DrawPlainText(textMin, textMax, state->GetStatusText().GetBuffer(), kOverlayWhite, 0.45f);
    device->End2D();
}

void RendererHelpers::DrawSelectionRectangle()
{
    const SceneEditorState *state = OverlayState(scene);
    GFXDevice *device = Device();
    if (!state || !device || state->GetRectangleSelectState() != 1)
        return;
    if (!device->Begin2D(false, 1.0f))
        return;
    DrawOverlayQuad(*device, state->GetRectangleStart(), state->GetRectangleEnd(), true,
                    kOverlayRectangleFill);
    DrawOverlayQuad(*device, state->GetRectangleStart(), state->GetRectangleEnd(), false, kOverlayOutline);
    device->End2D();
}

void RendererHelpers::DrawMeasure()
{
    const SceneEditorState *state = OverlayState(scene);
    if (!state || state->GetMeasureState() != 1)
        return;
    const Vector3 &start = state->GetMeasureStart(), &end = state->GetMeasureEnd();
    AddLine(start, end, kOverlayToolColor);
    // The length at the bottom centre of the view.
    AddFloatLabel((end - start).GetLength(), {0.0f, -0.75f}, 0.05f, kOverlayToolColor);
}

void RendererHelpers::DrawBrush()
{
    const SceneEditorState *state = OverlayState(scene);
    if (!state)
        return;
    const u32 shape = state->GetBrushShape();
    if (shape == kOverlayBrushCircle)
    {
        // A translucent ball, then its rim around the brush normal.
        AddSphere(state->GetBrushCenter(), state->GetBrushRadius(), kOverlayBrushBall);
        AddCircle(state->GetBrushCenter(), state->GetBrushNormal(), state->GetBrushRadius(),
                  kOverlayToolColor);
    }
    else if (shape >= kOverlayBrushFirstOutline && shape <= kOverlayBrushLastOutline)
    {
        QueueClosedOutline(*this, state->brushOutline);
        QueueClosedOutline(*this, state->brushInnerOutline);
    }
    // The object brush (shape 5) and unknown shapes draw nothing here.
}

void RendererHelpers::DrawTagLabels()
{
    const SceneEditorState *state = OverlayState(scene);
    Object *camera = scene ? scene->GetActiveCamera() : nullptr;
    const ObjectCameraAttributes *view =
        camera ? static_cast<const ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera))
               : nullptr;
    if (!state || !view)
        return;
    for (u32 i = 0; i < scene->GetTagCount(); ++i)
    {
        Object *object = scene->GetTaggedObjectAt(i);
        if (!state->IsObjectShown(object))
            continue;
        const Vector3 center = object->worldBox.GetCenter();
        // Only the centre counts: an object whose box reaches into the view while its centre
        // is behind a plane gets no label.
        if (!view->frustum.ContainsPoint(center))
            continue;
        const Vector3 projected = view->viewProjectionMatrix.TransformCoord(center);
        // The queue keeps its own copy of the tag until the flush.
        AddText(scene->GetTagAt(i).GetBuffer(), {projected.x, projected.y}, 0.025f, kOverlayWhite);
    }
}
