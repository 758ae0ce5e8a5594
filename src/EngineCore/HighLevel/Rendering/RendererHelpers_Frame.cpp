// RendererHelpers: the frame pass, the one entry through which the renderer draws the editor
// overlays of a scene view. It fixes the order of every helper pass, outlines the selected
// objects, dispatches the gizmo, calls the draw callbacks and flushes the primitive queues.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
// Every kind of object, group members included.
constexpr u32 kFrameAnyKind = 0x7FFFFFFFu;
// The edit mode of terrain curve points; modes 0 to 9 edit objects.
constexpr s32 kFrameEditModeCurvePoints = 13;
// Object edit modes are checked as the closed range 0 to 9, so 10, 11 and 12 get no gizmo although
// they lie below the curve point mode.
constexpr s32 kFrameLastObjectEditMode = 9;

constexpr u32 kOutlineLastSelected = 0x218851FFu;
constexpr u32 kOutlineSelected = 0xFFFFFFFFu;
constexpr u32 kOutlineNeutral = 0x44444444u;
constexpr u32 kMeshEditAmbient = 0x302020FFu;

const Quaternion kFrameIdentityRotation = {0.0f, 0.0f, 0.0f, 1.0f};

// Depth and stencil cleared, the colour kept, so that the gizmo draws over the scene.
void ClearDepthForGizmo(GFXDevice *device)
{
    device->Clear(false, true, true, true, device->clearColour, true, true, true, true);
}
} // namespace

// Returns false, before any device state is touched, when helpers are off or the scene has no
// editor state; otherwise true, whatever the single passes drew.
bool RendererHelpers::DrawFrame(Scene *drawnScene, Object *viewCamera)
{
    if (!renderer || renderer->GetEditorViewMode() == Renderer::kEditorViewNoHelpers)
        return false;
    SceneEditorState *state = drawnScene ? drawnScene->GetEditorState() : nullptr;
    if (!state)
        return false;
    // Passes that take no scene argument, such as DrawGizmo, DrawBrush and DrawStatusText, read
    // this member, so it must be set before the first of them runs.
    scene = drawnScene;
    state->UpdateGizmoScale();

    GFXDevice *device = Device();
    // Puts the device into a known state, so that overrides, skinning, projectors or fog left by
    // earlier drawing do not carry over into the helpers.
    device->SetColorWriteEnable(true);
    device->SetDepthState(true, true);
    device->overrides.opacity = 0.0f;
    device->overrides.opacityFactor = 0.0f;
    device->overrides.alphaRef = 0.0f;
    device->overrides.alphaRefFactor = 0.0f;
    device->skinMatrices.count = 0;
    device->projectors.count = 0;
    device->fogEnabled = 0;

    DrawColliders(drawnScene, viewCamera);
    DrawReflectors(drawnScene, viewCamera);
    DrawNavigation(drawnScene);
    DrawTerrainEditing(drawnScene);

    if (Object *copy = state->GetMeshEditCopy())
    {
        device->SetColorWriteEnable(true);
        device->SetDepthState(true, false);
        device->skinMatrices.count = 0;
        SetupHeadlight();
        // Set after SetupHeadlight, so the headlight setup cannot replace this ambient colour.
        device->ambientColor = kMeshEditAmbient;
        DrawColliderShape(viewCamera, copy);
    }

    DrawCameraHelpers(drawnScene);
    DrawDummyHelpers(drawnScene);
    DrawLightHelpers(drawnScene);
    DrawSensors(drawnScene);
    DrawGroupHelpers(drawnScene);
    DrawOccluders(drawnScene);
    DrawSfxHelpers(drawnScene);
    DrawProjectorHelpers(drawnScene);

    DrawSelectedObjects(state, viewCamera);

    // The count is read again after every call: a callback may add or remove entries.
    for (u32 i = 0; i < drawCallbacks.count; ++i)
    {
        // The entry is copied first, so nothing here refers to the list's storage while the
        // callback changes it.
        const HelperDrawCallback entry = drawCallbacks.items[i];
        if (entry.function)
            entry.function(this, entry.argument);
    }

    if (state->HasDisplayFlag(kEditorShowSectors))
        DrawSectors(drawnScene);
    // The labels are only queued, so this has to run before FlushPrimitives.
    if (state->HasDisplayFlag(kEditorShowTags))
        DrawTagLabels();
    // Comes after the object helpers because it may clear the depth they were tested against.
    DrawGizmo(state);
    DrawMeasure();
    DrawBrush();
    // Sends what the passes above queued, among it the projector outlines, the measure line and
    // the brush. If a gizmo was drawn, the scene's depth is already gone by now.
    FlushPrimitives();
    // The rectangle and the status text go straight to the device in 2D mode, so drawing them
    // after the flush puts them over the queued primitives.
    DrawSelectionRectangle();
    DrawStatusText();
    DrawAxisIndicator(drawnScene);
    return true;
}

void RendererHelpers::DrawSelectedObjects(SceneEditorState *state, Object *viewCamera)
{
    Object *last = state->FindLastSelected(kFrameAnyKind, false);
    const bool neutral = state->GetNeutralSelectionOutline() != 0;
    for (Object *object = state->FindFirstSelected(kFrameAnyKind, false); object;
         object = state->FindNextSelected(object, kFrameAnyKind, false))
    {
        if (object->HasAttributes(Object::kAttributeShape))
        {
            // The neutral setting wins over the rest. With A, B and C selected and C last, A and B
            // get 0xFFFFFFFF and C gets 0x218851FF; under the neutral setting all three get
            // 0x44444444.
            u32 outline = neutral          ? kOutlineNeutral
                          : object == last ? kOutlineLastSelected
                                           : kOutlineSelected;
            renderer->DrawObjectOverlay(viewCamera, object, outline, true, false, false, false, false, 3.0f,
                                        nullptr);
        }
        // Independent of the shape test above, so a selected object without a shape still shows
        // its bounds.
        if (state->HasDisplayFlag(kEditorShowSelectionBounds))
        {
            DrawBoundingSphere(object);
            DrawBoundingBox(object);
        }
        // One call serves both flags, so having both set does not draw the skeleton twice.
        if (state->HasDisplayFlag(kEditorShowSkeletons) || state->HasDisplayFlag(kEditorShowJointNames))
            DrawSkeleton(object);
        DrawPhysicsBody(object);
        DrawSoundRange(object);
    }
}

// Relies on the scene member that DrawFrame sets. Each early return before ClearDepthForGizmo
// leaves the scene's depth intact for the primitives flushed later.
void RendererHelpers::DrawGizmo(SceneEditorState *state)
{
    GFXDevice *device = Device();
    const s32 editMode = s32(state->GetEditMode());
    if (editMode == kFrameEditModeCurvePoints)
    {
        if (!scene->GetTerrain() || state->GetSelectedCurvePointCount() == 0)
            return;
        ClearDepthForGizmo(device);
        state->UpdateGizmoScale();
        // Curve points have only the move gizmo, aligned to the world and with all three axes
        // shown, whatever axes are enabled. In another gizmo mode no handles appear, though the
        // depth has been cleared.
        if (state->GetGizmoMode() == 1)
            DrawMoveGizmo(state->GetLastSelectedCurvePointPosition(), kFrameIdentityRotation,
                          state->GetGizmoScale(), state->GetGizmoAxis(), true, true, true);
        return;
    }
    if (editMode < 0 || editMode > kFrameLastObjectEditMode)
        return;
    Object *target = state->FindLastSelected(kFrameAnyKind, false);
    // A gizmo on the active camera would sit at the viewpoint itself.
    if (!target || target == scene->GetActiveCamera())
        return;
    ClearDepthForGizmo(device);
    // Refreshed before GetGizmoScale is read, so the handles use the current size.
    state->UpdateGizmoScale();
    const f32 size = state->GetGizmoScale();
    const u8 axis = state->GetGizmoAxis();
    const bool showX = state->IsGizmoAxisEnabled(1);
    const bool showY = state->IsGizmoAxisEnabled(2);
    const bool showZ = state->IsGizmoAxisEnabled(3);
    const Vector3 position = target->transform.GetGlobalTranslation();
    const Quaternion rotation = target->transform.GetRotationInSpace(0);
    switch (state->GetGizmoMode())
    {
    case 1:
        // The planar gizmo stays aligned to the world; the local axes setting counts only for the
        // ordinary move gizmo.
        if (state->GetGizmoSpace() == 1)
            DrawPlanarMoveGizmo(position, kFrameIdentityRotation, size, axis, showX, showY, showZ);
        else
            DrawMoveGizmo(position, state->GetGizmoLocalAxes() != 0 ? rotation : kFrameIdentityRotation, size,
                          axis, showX, showY, showZ);
        break;
    case 2:
        // Rotate and scale follow the object's own rotation, whatever the local axes setting says.
        DrawRotateGizmo(position, rotation, size, axis, showX, showY, showZ);
        break;
    case 3:
        DrawScaleGizmo(position, rotation, size, axis, showX, showY, showZ);
        break;
    default:
        break;
    }
}
