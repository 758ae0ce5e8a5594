// SceneEditorState: the index sets of navigation nodes, terrain chunks and layers and curve
// points, the deletion of the selected curve points and the bounds of the whole selection.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/BoundingSphere.h"

#include <cmath>

namespace
{
bool Contains(const Array<u32> &set, u32 value)
{
    for (u32 i = 0; i < set.count; ++i)
    {
        if (set.items[i] == value)
            return true;
    }
    return false;
}

// A value the set cannot take is left out.
void SetMember(Array<u32> &set, u32 value, bool select, bool allowDuplicate)
{
    if (!select)
        set.Remove(value);
    else if (allowDuplicate || !Contains(set, value))
        set.Add(value);
}

void ToggleMember(Array<u32> &set, u32 value)
{
    if (!set.Remove(value))
        set.Add(value);
}

// The running sphere of GetSelectionBoundingSphere grown over another: the cube bounding
// both, with its half edge as radius.
void MergeSphere(Vector3 &center, f32 &radius, const Vector3 &otherCenter, f32 otherRadius)
{
    const f32 c[3] = {center.x, center.y, center.z};
    const f32 o[3] = {otherCenter.x, otherCenter.y, otherCenter.z};
    f32 out[3];
    f32 largest = 0.0f;
    for (u32 axis = 0; axis < 3; ++axis)
    {
        const f32 hi = std::fmax(c[axis] + radius, o[axis] + otherRadius);
        const f32 lo = std::fmin(c[axis] - radius, o[axis] - otherRadius);
        out[axis] = (hi + lo) * 0.5f;
        largest = std::fmax(largest, std::fabs(out[axis] - lo));
    }
    center = {out[0], out[1], out[2]};
    radius = largest;
}

void ReachPoint(const Vector3 &center, f32 &radius, const Vector3 &point)
{
    const Vector3 d = point - center;
    const f32 squared = d.Dot(d);
    if (squared > radius * radius)
        radius = std::sqrt(squared);
}

void GrowBox(BoundingBox &box, const Vector3 &min, const Vector3 &max)
{
    box.min = {std::fmin(box.min.x, min.x), std::fmin(box.min.y, min.y), std::fmin(box.min.z, min.z)};
    box.max = {std::fmax(box.max.x, max.x), std::fmax(box.max.y, max.y), std::fmax(box.max.z, max.z)};
}
} // namespace

void SceneEditorState::SetCurveLayerSelected(u32 index, bool select)
{
    SetMember(selectedCurveLayers, index, select, false);
}

void SceneEditorState::SetExtraIndexBSelected(u32 index, bool select)
{
    SetMember(extraIndexSetB, index, select, false);
}

void SceneEditorState::SetExtraIndexASelected(u32 index, bool select)
{
    SetMember(extraIndexSetA, index, select, false);
}

void SceneEditorState::SetCurvePointSelected(u32 key, bool select)
{
    SetMember(selectedCurvePoints, key, select, false);
}

void SceneEditorState::SetTerrainMaterialLayerSelected(u32 index, bool select)
{
    SetMember(selectedTerrainMaterialLayers, index, select, false);
}

void SceneEditorState::SetTerrainChunkSelected(u32 chunk, bool select, bool allowDuplicate)
{
    SetMember(selectedTerrainChunks, chunk, select, allowDuplicate);
}

void SceneEditorState::ToggleTerrainChunk(u32 chunk)
{
    ToggleMember(selectedTerrainChunks, chunk);
}

void SceneEditorState::ToggleCurvePoint(u32 key)
{
    ToggleMember(selectedCurvePoints, key);
}

void SceneEditorState::UnpackCurvePointKey(u32 key, u32 &layer, u32 &curve, u32 &point)
{
    layer = key >> 20;
    curve = (key >> 8) & 0xFFFu;
    point = key & 0xFFu;
}

u32 SceneEditorState::GetLastSelectedCurvePoint() const
{
    return selectedCurvePoints.count ? selectedCurvePoints.items[selectedCurvePoints.count - 1]
                                     : kNoCurvePoint;
}

const CurvePoint *SceneEditorState::FindCurvePoint(u32 key) const
{
    const Terrain *terrain = scene ? scene->GetTerrain() : nullptr;
    if (!terrain)
        return nullptr;
    u32 layer, curve, point;
    UnpackCurvePointKey(key, layer, curve, point);
    const TerrainCurveLayer *curves = terrain->GetCurveLayer(layer);
    if (!curves || curve >= curves->curves.count || point >= curves->curves.items[curve].GetPointCount())
        return nullptr;
    return &curves->curves.items[curve].GetPoint(point);
}

Vector3 SceneEditorState::GetSelectedCurvePointPosition(u32 i) const
{
    const CurvePoint *point =
        i < selectedCurvePoints.count ? FindCurvePoint(selectedCurvePoints.items[i]) : nullptr;
    return point ? point->position : Vector3{0.0f, 0.0f, 0.0f};
}

Vector3 SceneEditorState::GetLastSelectedCurvePointPosition() const
{
    if (!selectedCurvePoints.count)
        return {0.0f, 0.0f, 0.0f};
    return GetSelectedCurvePointPosition(selectedCurvePoints.count - 1);
}

void SceneEditorState::DeleteSelectedCurvePoints()
{
    Terrain *terrain = scene ? scene->GetTerrain() : nullptr;
    if (terrain)
    {
        // Highest key first: the points of a curve go from the last down and the curves of a
        // layer from the last down, so every key still to come names what it named.
        Array<u32> &keys = selectedCurvePoints;
        for (u32 i = 0; i < keys.count; ++i)
        {
            for (u32 j = i + 1; j < keys.count; ++j)
            {
                if (keys.items[j] > keys.items[i])
                {
                    const u32 swap = keys.items[i];
                    keys.items[i] = keys.items[j];
                    keys.items[j] = swap;
                }
            }
        }
        for (u32 i = 0; i < keys.count; ++i)
        {
            // A point listed twice (a rectangle selected twice) is removed once: the second
            // key would name the point after it.
            if ((i > 0 && keys.items[i] == keys.items[i - 1]) || !FindCurvePoint(keys.items[i]))
                continue;
            u32 layer, curve, point;
            UnpackCurvePointKey(keys.items[i], layer, curve, point);
            terrain->RemoveCurvePoint(layer, curve, point);
            if (!terrain->GetCurveLayer(layer)->curves.items[curve].GetPointCount())
                terrain->RemoveCurve(layer, curve);
        }
    }
    ClearSelectedCurvePoints();
}

template <typename Visitor> u32 SceneEditorState::VisitSelectedItems(Visitor &visitor) const
{
    u32 n = 0;
    for (u32 i = 0; i < selection.count; ++i)
    {
        if (const Object *object = selection.items[i])
        {
            visitor.OnObject(*object);
            ++n;
        }
    }
    const SceneNavigationManager *navigation = scene ? scene->GetNavigationManager() : nullptr;
    for (u32 i = 0; navigation && i < selectedNavigationNodes.count; ++i)
    {
        if (const SceneNavigationNode *node = navigation->GetNode((s32)selectedNavigationNodes.items[i]))
        {
            visitor.OnPoint(node->position);
            ++n;
        }
    }
    const Terrain *terrain = scene ? scene->GetTerrain() : nullptr;
    for (u32 i = 0; terrain && i < selectedTerrainChunks.count; ++i)
    {
        if (const TerrainChunk *chunk = terrain->GetChunk(selectedTerrainChunks.items[i]))
        {
            visitor.OnChunk(chunk->box);
            ++n;
        }
    }
    for (u32 i = 0; i < selectedCurvePoints.count; ++i)
    {
        if (const CurvePoint *point = FindCurvePoint(selectedCurvePoints.items[i]))
        {
            visitor.OnPoint(point->position);
            ++n;
        }
    }
    return n;
}

namespace
{
// The box over the selected items: objects' world boxes, chunks' boxes and points.
struct SelectionBoxGrowth
{
    BoundingBox box = {{9999.0f, 9999.0f, 9999.0f}, {-9999.0f, -9999.0f, -9999.0f}};
    void OnObject(const Object &object) { GrowBox(box, object.worldBox.min, object.worldBox.max); }
    void OnChunk(const BoundingBox &chunk) { GrowBox(box, chunk.min, chunk.max); }
    void OnPoint(const Vector3 &point) { GrowBox(box, point, point); }
};

// The sum of one point per selected item: the centre of an object's world box or of a
// chunk's box, or the point itself.
struct SelectionCentreSum
{
    Vector3 sum = {0.0f, 0.0f, 0.0f};
    void OnObject(const Object &object) { sum += object.worldBox.GetCenter(); }
    void OnChunk(const BoundingBox &chunk) { sum += chunk.GetCenter(); }
    void OnPoint(const Vector3 &point) { sum += point; }
};

// The running sphere grown over each item: the spheres of objects and chunks merged, the
// points reached without moving the centre.
struct SelectionSphereGrowth
{
    Vector3 center;
    f32 radius;
    void OnObject(const Object &object)
    {
        MergeSphere(center, radius, object.worldSphere.center, object.worldSphere.radius);
    }
    void OnChunk(const BoundingBox &chunk)
    {
        const Vector3 diagonal = chunk.max - chunk.min;
        MergeSphere(center, radius, chunk.GetCenter(), std::sqrt(diagonal.Dot(diagonal)) * 0.5f);
    }
    void OnPoint(const Vector3 &point) { ReachPoint(center, radius, point); }
};
} // namespace

// Both bounds count only the items that exist: keys and indices that name nothing are passed
// over, and a selection of nothing that exists has no bounds.
bool SceneEditorState::GetSelectionBoundingBox(BoundingBox &out) const
{
    SelectionBoxGrowth growth;
    if (!VisitSelectedItems(growth))
        return false;
    out = growth.box;
    return out.max.x > out.min.x;
}

bool SceneEditorState::GetSelectionBoundingSphere(BoundingSphere &out) const
{
    SelectionCentreSum centre;
    const u32 n = VisitSelectedItems(centre);
    if (!n)
        return false;
    SelectionSphereGrowth growth = {centre.sum * (1.0f / (f32)n), 0.0f};
    VisitSelectedItems(growth);
    out.center = growth.center;
    out.radius = growth.radius;
    return true;
}
