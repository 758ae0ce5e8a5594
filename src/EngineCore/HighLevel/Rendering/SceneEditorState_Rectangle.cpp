// SceneEditorState: selecting, deselecting and toggling the items of the edit mode whose
// reference points lie in the selection rectangle of the view.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/HighLevel/Scene/SceneObjectIterator.h"
#include "EngineCore/LowLevel/Core/Frustum.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"

namespace
{
// The navigation, chunk and curve point branches treat whatever is neither select nor deselect as
// a toggle, while the object branch treats whatever is not a toggle or select as a deselect. A new
// action would need its own case in all four.
enum RectangleAction : u32
{
    kActSelect,
    kActDeselect,
    kActToggle,
};

// The navigation node's selected bit.
constexpr u8 kNodeSelected = 0x1;

// The rectangle in the view's normalised device space, seen through a camera's frustum.
struct ViewRectangle
{
    Frustum frustum;
    Matrix44 viewProjection;
    // Kept sorted, min at or below max, because Contains compares strictly against both ends.
    f32 xMin, xMax, yMin, yMax;

    // Tests the frustum first, then the projected position. The comparisons are strict, so a point
    // on the rectangle's border is out, and a rectangle of no width or height (xMin and xMax both
    // 0.3, say) contains nothing.
    bool Contains(const Vector3 &p) const
    {
        for (const Plane &plane : frustum.planes)
        {
            // The plane normals point into the frustum, so a negative value means outside; a point
            // exactly on a plane passes.
            if (plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d < 0.0f)
                return false;
        }
        const Vector3 q = viewProjection.TransformCoord(p);
        return xMin < q.x && q.x < xMax && yMin < q.y && q.y < yMax && 0.0f < q.z && q.z < 1.0f;
    }
};
} // namespace

void SceneEditorState::SelectInRectangle(bool select)
{
    ActInRectangle(select ? kActSelect : kActDeselect);
}

void SceneEditorState::ToggleInRectangle()
{
    ActInRectangle(kActToggle);
}

// Takes the rectangle from rectangleStart and rectangleEnd and hands the action to the items of
// the current edit mode. One reference point stands for an item, so an item that merely overlaps
// the rectangle is not taken.
void SceneEditorState::ActInRectangle(u32 action)
{
    Object *camera = scene ? scene->GetActiveCamera() : nullptr;
    const ObjectCameraAttributes *attributes =
        camera ? static_cast<const ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera))
               : nullptr;
    // Past this check scene cannot be null, since the camera came from it; the branches below use
    // it untested for that reason.
    if (!attributes)
        return;
    ViewRectangle view;
    view.frustum = attributes->frustum;
    view.viewProjection = attributes->viewProjectionMatrix;
    // The drag may run in either direction on each axis. A start x of 0.4 and an end x of -0.2
    // give xMin = -0.2 and xMax = 0.4.
    view.xMin = rectangleStart.x < rectangleEnd.x ? rectangleStart.x : rectangleEnd.x;
    view.xMax = rectangleStart.x < rectangleEnd.x ? rectangleEnd.x : rectangleStart.x;
    view.yMin = rectangleStart.y < rectangleEnd.y ? rectangleStart.y : rectangleEnd.y;
    view.yMax = rectangleStart.y < rectangleEnd.y ? rectangleEnd.y : rectangleStart.y;

    if (editMode <= 7)
    {
        // A locked layer stops the object modes and leaves the navigation and terrain modes alone.
        // An out-of-range currentLayer counts as not locked, and the index test must come first to
        // keep the array access in range.
        if (currentLayer < layers.count &&
            (layers.items[currentLayer].flags & EditorLayer::kEditorLayerLocked))
            return;
        // Modes above the objects mode map to one kind bit each: mode 3 gives 1u << 2 = 4.
        const u32 kindMask = editMode == kEditObjects ? kAllKinds : 1u << (editMode - 1);
        SceneObjectIterator it(scene);
        for (Object *object = it.First(kindMask); object; object = it.Next())
        {
            if (object == camera || !IsObjectShown(object))
                continue;
            // Either point is enough: an object whose origin lies far from its mesh can be caught
            // by the centre of its box or by the origin.
            if (!view.Contains(object->worldBox.GetCenter()) &&
                !view.Contains(object->transform.GetGlobalTranslation()))
                continue;
            if (action == kActToggle)
                ToggleObjectSelection(object);
            else
                SetObjectSelected(object, action == kActSelect);
        }
        return;
    }
    if (editMode == kEditNavigationNodes)
    {
        SceneNavigationManager *navigation = scene->GetNavigationManager();
        const u32 count = navigation ? navigation->GetNodeCount() : 0;
        for (u32 i = 0; i < count; ++i)
        {
            SceneNavigationNode *node = navigation->GetNode((s32)i);
            if (!view.Contains(node->position))
                continue;
            selectedNavigationNodes.Add(i);
            // The node's other selection bits are kept in all three cases.
            if (action == kActSelect)
                node->selection |= kNodeSelected;
            else if (action == kActDeselect)
                node->selection &= (u8)~kNodeSelected;
            else
                node->selection ^= kNodeSelected;
        }
        return;
    }
    const Terrain *terrain = scene->GetTerrain();
    if (!terrain)
        return;
    if (editMode == kEditTerrainChunks)
    {
        for (u32 i = 0; i < terrain->GetChunkCount(); ++i)
        {
            // A large chunk with its centre outside the rectangle is skipped even when part of it
            // is inside.
            if (!view.Contains(terrain->GetChunk(i)->box.GetCenter()))
                continue;
            if (action == kActSelect)
                selectedTerrainChunks.Add(i);
            else if (action == kActDeselect)
                selectedTerrainChunks.Remove(i);
            else
                ToggleTerrainChunk(i);
        }
        return;
    }
    if (editMode != kEditCurvePoints)
        return;
    // Points that no key can name are left out rather than taken for others.
    u32 leftOut = 0;
    for (u32 layer = 0; layer < terrain->GetCurveLayerCount(); ++layer)
    {
        const TerrainCurveLayer *curves = terrain->GetCurveLayer(layer);
        for (u32 curve = 0; curve < curves->curves.count; ++curve)
        {
            const Curve &points = curves->curves.items[curve];
            for (u32 point = 0; point < points.GetPointCount(); ++point)
            {
                if (!view.Contains(points.GetPoint(point).position))
                    continue;
                if (!CanKeyCurvePoint(layer, curve, point))
                {
                    ++leftOut;
                    continue;
                }
                // The limits 255, 4095 and 4095 take 8, 12 and 12 bits, which fill the 32-bit key
                // exactly. The check above has to come first, or two different points could share
                // a key.
                const u32 key = PackCurvePointKey(layer, curve, point);
                if (action == kActSelect)
                    selectedCurvePoints.Add(key);
                else if (action == kActDeselect)
                    selectedCurvePoints.Remove(key);
                else
                    ToggleCurvePoint(key);
            }
        }
    }
    // One warning with the total, instead of one for each point.
    if (leftOut)
        Log::WarningF(kLogRendering,
                      "Rectangle selection : %u curve points left out, beyond what a curve point key "
                      "names (point 255 of curve 4095 of layer 4095)",
                      leftOut);
}

// Clears the bit on all nodes of the navigation manager and not just on the listed ones, so the
// result does not depend on the list matching the bits. The list is emptied even when there is no
// scene or manager.
void SceneEditorState::ClearSelectedNavigationNodes()
{
    SceneNavigationManager *navigation = scene ? scene->GetNavigationManager() : nullptr;
    const u32 count = navigation ? navigation->GetNodeCount() : 0;
    for (u32 i = 0; i < count; ++i)
        navigation->GetNode((s32)i)->selection &= (u8)~kNodeSelected;
    selectedNavigationNodes.count = 0;
}
