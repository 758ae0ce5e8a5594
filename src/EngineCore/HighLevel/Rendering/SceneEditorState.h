// SceneEditorState: everything an editing tool knows about one scene being edited: the
// selections, clipboard, deleted objects, layers, last pick, gizmo, rectangle, measure
// line, terrain brush, display flags, grid, texts and stored preferences.
#pragma once

#include "EngineCore/HighLevel/Rendering/EditorDisplayFlags.h"
#include "EngineCore/HighLevel/Rendering/EditorLayer.h"
#include "EngineCore/HighLevel/Rendering/ObjectEditorFlags.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Segment.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class EditorBrush;
class File;
class GFXMaterial;
class GFXMesh;
class Object;
class Scene;
struct BoundingBox;
struct BoundingSphere;

// A plain record: whoever creates it constructs it and destroys it; a host attaches it to
// its scene (Scene::SetEditorState), and nothing in the player does. Objects in `selection`
// and in the layers are not counted; the clipboard's, the deleted objects' and the mesh edit
// copy hold one reference each. The fields are public as the record's host and the renderer's
// overlays read them; the operations keep them consistent. Main thread only.
//
// The operations live in one file per concern: SceneEditorState.cpp (record, life cycle,
// edit mode), _Selection (objects, clipboard, deletion), _IndexSets (index sets, curve
// points, bounds), _Layers (layers and the settings record), _Rectangle and _MeshEdit.
class SceneEditorState
{
  public:
    // What each edit mode selects.
    enum EditMode : u32
    {
        kEditObjects = 0,
        kEditNavigationNodes = 10,
        kEditTerrainChunks = 12,
        kEditCurvePoints = 13,
        kEditMeshTriangles = 14,
    };
    // Questions of QuerySelection.
    enum SelectionQuery : u32
    {
        kQueryEmpty = 0,
        kQueryOne = 1,
        kQueryGroupWithDescendants = 2,
        kQueryMany = 3,
        kQueryFocusSelected = 4,
        kQueryHasGroup = 5,
    };
    // The kind mask that matches every object.
    static constexpr u32 kAllKinds = 0x7FFFFFFFu;
    static constexpr u32 kDefaultDisplayFlags = 0x2627FFu;
    static constexpr u32 kResetDisplayFlags = 0x2607FFu;
    static constexpr u32 kNoCurvePoint = 0xFFFFFFFFu;

    // ---- Life cycle and edit mode (SceneEditorState.cpp) ----
    // Every field at its constructor value and one layer, the current one.
    SceneEditorState();
    // Reset, then every text, list and layer freed.
    ~SceneEditorState();
    SceneEditorState(const SceneEditorState &) = delete;
    SceneEditorState &operator=(const SceneEditorState &) = delete;
    // Back to the editing defaults: one layer, no selection, clipboard or deleted objects,
    // no brush object or mesh edit copy, the reset display flags and edit mode 0. The
    // navigation node and triangle selections, the pick point, the grid, the status text
    // and the preferences stay.
    void Reset();
    // A new mode ends a mesh edit, then either starts one on the first selected shape (mode
    // 14) or empties the selection keeping the objects' flags; the navigation node selection
    // is emptied last. The current mode again does nothing.
    void SetEditMode(u32 mode);
    u32 GetEditMode() const { return editMode; }

    // ---- Plain accessors ----
    void SetScene(Scene *newScene) { scene = newScene; }
    Scene *GetScene() const { return scene; }
    void SetFocusObject(Object *object) { focusObject = object; }
    Object *GetFocusObject() const { return focusObject; }
    Object *GetMeshEditObject() const { return meshEditObject; }
    // The copy only while an object is edited.
    Object *GetMeshEditCopy() const { return meshEditObject ? meshEditCopy : nullptr; }
    void SetPickSubObjects(u32 value) { pickSubObjects = value; }
    u32 GetPickSubObjects() const { return pickSubObjects; }
    // The current segment becomes the previous one.
    void SetPickSegment(const Segment &segment);
    const Segment &GetPickSegment() const { return pickSegment; }
    const Segment &GetPreviousPickSegment() const { return previousPickSegment; }
    Object *GetPickedObject() const { return pickedObject; }
    GFXMaterial *GetPickedMaterial() const { return pickedMaterial; }
    u32 GetPickedValue() const { return pickedValue; }
    s32 GetPickedSubset() const { return pickedSubset; }
    s32 GetPickedTriangle() const { return pickedTriangle; }
    s32 GetPickedTerrainChunk() const { return pickedTerrainChunk; }
    s32 GetPickedElement() const { return pickedElement; }
    const Vector3 &GetPickedPoint() const { return pickedPoint; }
    u32 GetGizmoMode() const { return gizmoMode; }
    u32 GetGizmoSpace() const { return gizmoSpace; }
    f32 GetGizmoScale() const { return gizmoScale; }
    u8 GetGizmoAxis() const { return gizmoAxis; }
    void SetGizmoLocked(bool locked) { gizmoLocked = locked ? 1 : 0; }
    bool IsGizmoLocked() const { return gizmoLocked != 0; }
    void ConstrainGizmoAxis() { gizmoAxisConstrained = 1; }
    void ReleaseGizmoAxis() { gizmoAxisConstrained = 0; }
    bool IsGizmoAxisConstrained() const { return gizmoAxisConstrained != 0; }
    void SetAllGizmoAxesEnabled(bool enabled);
    // Axis 1 X, 2 Y, 3 Z of the current gizmo mode: false while locked, for another mode or
    // axis and for a disabled byte; with the axis constrained only the handle in gizmoAxis
    // (in scale mode also the combined handle 4) is enabled.
    bool IsGizmoAxisEnabled(u32 axis) const;
    void SetGizmoLocalAxes(u32 value) { gizmoLocalAxes = value; }
    u32 GetGizmoLocalAxes() const { return gizmoLocalAxes; }
    void SetGizmoOption(u32 value) { gizmoOption = value; }
    u32 GetGizmoOption() const { return gizmoOption; }
    void SetRectangleSelectState(u32 value) { rectangleSelectState = value; }
    u32 GetRectangleSelectState() const { return rectangleSelectState; }
    void SetRectangleStart(const Vector2 &corner) { rectangleStart = corner; }
    void SetRectangleEnd(const Vector2 &corner) { rectangleEnd = corner; }
    const Vector2 &GetRectangleStart() const { return rectangleStart; }
    const Vector2 &GetRectangleEnd() const { return rectangleEnd; }
    void SetMeasureState(u32 value) { measureState = value; }
    u32 GetMeasureState() const { return measureState; }
    void SetMeasureStart(const Vector3 &point) { measureStart = point; }
    void SetMeasureEnd(const Vector3 &point) { measureEnd = point; }
    const Vector3 &GetMeasureStart() const { return measureStart; }
    const Vector3 &GetMeasureEnd() const { return measureEnd; }
    void SetBrushShape(u32 shape) { brushShape = shape; }
    u32 GetBrushShape() const { return brushShape; }
    void SetBrushRadius(f32 radius) { brushRadius = radius; }
    f32 GetBrushRadius() const { return brushRadius; }
    void SetBrushCenter(const Vector3 &center) { brushCenter = center; }
    void SetBrushNormal(const Vector3 &normal) { brushNormal = normal; }
    const Vector3 &GetBrushCenter() const { return brushCenter; }
    const Vector3 &GetBrushNormal() const { return brushNormal; }
    u32 GetBrushOutlineCount() const { return brushOutline.count; }
    // Point i of an outline; null at or beyond the count.
    const Vector3 *GetBrushOutlinePoint(u32 i) const;
    void ClearBrushInnerOutline() { brushInnerOutline.count = 0; }
    u32 GetBrushInnerOutlineCount() const { return brushInnerOutline.count; }
    const Vector3 *GetBrushInnerOutlinePoint(u32 i) const;
    void ClearBrushSamples() { brushSamples.count = 0; }
    // The four corner records of the terrain rectangle of that centre and size in
    // brushSamples; false without a scene or terrain, or when none was made.
    bool BuildBrushQuad(const f32 center[2], const f32 size[2]);
    EditorBrush *GetBrushObject() const { return brushObject; }
    // Takes the brush object, destroying the one it replaces (the tool's entry point).
    void SetBrushObject(EditorBrush *brush);
    void SetDisplayFlags(u32 value) { displayFlags = value; }
    void AddDisplayFlags(u32 bits) { displayFlags |= bits; }
    void RemoveDisplayFlags(u32 bits) { displayFlags &= ~bits; }
    u32 GetDisplayFlags() const { return displayFlags; }
    bool HasDisplayFlag(u32 bits) const { return (displayFlags & bits) != 0; }
    void SetNeutralSelectionOutline(u8 value) { neutralSelectionOutline = value; }
    u8 GetNeutralSelectionOutline() const { return neutralSelectionOutline; }
    void SetGridSpacing(f32 value) { gridSpacing = value; }
    f32 GetGridSpacing() const { return gridSpacing; }
    void SetGridSize(u32 value) { gridSize = value; }
    u32 GetGridSize() const { return gridSize; }
    void SetStatusText(const String &text) { statusText = text; }
    const String &GetStatusText() const { return statusText; }
    // Stores the text and cuts it into its space-separated words; the same text again
    // changes nothing.
    void SetSearchText(const String &text);
    const String &GetSearchText() const { return searchText; }
    u32 GetSearchWordCount() const { return searchWords.count; }
    const String &GetSearchWord(u32 i) const { return searchWords.items[i]; }
    const Array<Object *, kMemObjects> &GetClipboard() const { return clipboard; }

    // Preferences: stored with the settings record, read by nothing else. The flag getters
    // give 0 or 1.
    void SetPreferenceFloatA(f32 v) { preferenceFloatA = v; }
    f32 GetPreferenceFloatA() const { return preferenceFloatA; }
    void SetPreferenceColor(u32 v) { preferenceColor = v; }
    u32 GetPreferenceColor() const { return preferenceColor; }
    void SetPreferenceFlagA(u8 v) { preferenceFlagA = v; }
    u8 GetPreferenceFlagA() const { return preferenceFlagA ? 1 : 0; }
    void SetPreferenceFlagB(u8 v) { preferenceFlagB = v; }
    u8 GetPreferenceFlagB() const { return preferenceFlagB ? 1 : 0; }
    void SetPreferenceCount(u16 v) { preferenceCount = v; }
    u16 GetPreferenceCount() const { return preferenceCount; }
    void SetPreferenceFloatB(f32 v) { preferenceFloatB = v; }
    f32 GetPreferenceFloatB() const { return preferenceFloatB; }
    void SetPreferenceFloatC(f32 v) { preferenceFloatC = v; }
    f32 GetPreferenceFloatC() const { return preferenceFloatC; }
    void SetPreferenceFloatD(f32 v) { preferenceFloatD = v; }
    f32 GetPreferenceFloatD() const { return preferenceFloatD; }
    void SetPreferenceFlagC(u8 v) { preferenceFlagC = v; }
    u8 GetPreferenceFlagC() const { return preferenceFlagC ? 1 : 0; }
    void SetPreferenceFlagD(u8 v) { preferenceFlagD = v; }
    u8 GetPreferenceFlagD() const { return preferenceFlagD ? 1 : 0; }
    void SetPreferenceByteA(u8 v) { preferenceByteA = v; }
    u8 GetPreferenceByteA() const { return preferenceByteA; }
    void SetPreferenceByteB(u8 v) { preferenceByteB = v; }
    u8 GetPreferenceByteB() const { return preferenceByteB; }
    void SetPreferenceByteC(u8 v) { preferenceByteC = v; }
    u8 GetPreferenceByteC() const { return preferenceByteC; }
    void SetPreferenceFlagE(u8 v) { preferenceFlagE = v; }
    u8 GetPreferenceFlagE() const { return preferenceFlagE ? 1 : 0; }
    void SetPreferenceByteD(u8 v) { preferenceByteD = v; }
    u8 GetPreferenceByteD() const { return preferenceByteD; }
    void SetPreferenceFlagF(u8 v) { preferenceFlagF = v; }
    u8 GetPreferenceFlagF() const { return preferenceFlagF ? 1 : 0; }
    void SetPreferenceFloatE(f32 v) { preferenceFloatE = v; }
    f32 GetPreferenceFloatE() const { return preferenceFloatE; }
    void SetPreferenceFloatF(f32 v) { preferenceFloatF = v; }
    f32 GetPreferenceFloatF() const { return preferenceFloatF; }
    void SetPreferenceFloatG(f32 v) { preferenceFloatG = v; }
    f32 GetPreferenceFloatG() const { return preferenceFloatG; }

    // ---- Objects: selection, clipboard and deletion (SceneEditorState_Selection.cpp) ----
    // A kind mask: kAllKinds every object, 0 the objects without attribute, any other mask
    // the objects sharing a bit with it.
    u32 GetSelectionCount() const { return selection.count; }
    Object *GetSelectedObject(u32 i) const { return i < selection.count ? selection.items[i] : nullptr; }
    u32 CountSelected(u32 kindMask) const;
    bool AreAllSelectedOfKind(u32 kindMask) const;
    bool QuerySelection(u32 query) const;
    Object *FindFirstSelected(u32 kindMask, bool skipChildren) const;
    Object *FindLastSelected(u32 kindMask, bool skipChildren) const;
    Object *FindNextSelected(Object *after, u32 kindMask, bool skipChildren);
    // Visible with its ancestors, and of a kind the display flags show.
    bool IsObjectShown(Object *object) const;
    void ToggleObjectSelection(Object *object);
    void SetObjectSelected(Object *object, bool select);
    void SelectGroupMembers(Object *group, bool select);
    void ClearSelection(bool clearFlags);
    void ClearSelectionKeepFlags() { ClearSelection(false); }
    void OnSelectionChanged() { SetAllGizmoAxesEnabled(true); }
    void CopySelectionToClipboard();
    void ClearClipboard();
    // Keeps the object (one reference more) and removes it from the scene with its group's
    // members; false, with the object left in the scene, when the list cannot grow.
    bool DeleteObject(Object *object);
    Object *RestoreLastDeletedObject();
    // Releases the deleted objects. Each, with its group's members, first leaves the
    // selection, the layers, the focus, the last pick and the mesh edit, which hold them
    // uncounted: the release may destroy them.
    void ClearDeletedObjects();
    u32 GetDeletedObjectCount() const { return deletedObjects.count; }
    // The editor flags of an object, 0 when it has none.
    u32 GetObjectEditorFlags(const Object *object) const;

    // ---- The scene's notices (SceneEditorState_Selection.cpp) ----
    // The selection, the layers, the focus, the last pick and the mesh edit hold the scene's
    // objects uncounted, so whatever leaves the scene leaves them all and loses its editor
    // flags; an object deleted here and restored comes back unselected and in no layer. The
    // scene of an attached state calls these through its editor hook (Scene.h), installed
    // when the first state is constructed.
    void OnObjectLeavingScene(Object *object);
    void OnAllObjectsLeavingScene();
    // Every object leaves with the scene, and the state has no scene until it is given one.
    void OnSceneDestroyed(const Scene *gone);

    // ---- Index sets, curve points and bounds (SceneEditorState_IndexSets.cpp) ----
    // Item accessors give 0 for an index at or beyond the count.
    u32 GetSelectedNavigationNodeCount() const { return selectedNavigationNodes.count; }
    u32 GetSelectedNavigationNode(u32 i) const { return ItemAt(selectedNavigationNodes, i); }
    u32 GetSelectedTerrainChunkCount() const { return selectedTerrainChunks.count; }
    u32 GetSelectedTerrainChunk(u32 i) const { return ItemAt(selectedTerrainChunks, i); }
    u32 GetExtraIndexSetACount() const { return extraIndexSetA.count; }
    u32 GetExtraIndexSetAItem(u32 i) const { return ItemAt(extraIndexSetA, i); }
    u32 GetExtraIndexSetBCount() const { return extraIndexSetB.count; }
    u32 GetExtraIndexSetBItem(u32 i) const { return ItemAt(extraIndexSetB, i); }
    u32 GetSelectedTerrainMaterialLayerCount() const { return selectedTerrainMaterialLayers.count; }
    u32 GetSelectedTerrainMaterialLayer(u32 i) const { return ItemAt(selectedTerrainMaterialLayers, i); }
    u32 GetSelectedCurveLayerCount() const { return selectedCurveLayers.count; }
    u32 GetSelectedCurveLayer(u32 i) const { return ItemAt(selectedCurveLayers, i); }
    u32 GetSelectedCurvePointCount() const { return selectedCurvePoints.count; }
    u32 GetSelectedCurvePoint(u32 i) const { return ItemAt(selectedCurvePoints, i); }
    u32 GetSelectedTriangleCount() const { return selectedTriangles.count; }
    u32 GetSelectedTriangle(u32 i) const { return ItemAt(selectedTriangles, i); }
    // Selecting appends a value that is not there yet; deselecting removes its first
    // occurrence.
    void SetCurveLayerSelected(u32 index, bool select);
    void SetExtraIndexBSelected(u32 index, bool select);
    void SetExtraIndexASelected(u32 index, bool select);
    void SetCurvePointSelected(u32 key, bool select);
    void SetTerrainMaterialLayerSelected(u32 index, bool select);
    // With allowDuplicate a selected chunk is appended without looking for it first.
    void SetTerrainChunkSelected(u32 chunk, bool select, bool allowDuplicate);
    void ClearSelectedCurveLayers() { selectedCurveLayers.count = 0; }
    void ClearSelectedCurvePoints() { selectedCurvePoints.count = 0; }
    void ClearExtraIndexSetA() { extraIndexSetA.count = 0; }
    // Point in bits 0-7, curve in bits 8-19, curve layer in bits 20-31 (not masked: a part
    // beyond its bits would name another point, see CanKeyCurvePoint).
    static u32 PackCurvePointKey(u32 layer, u32 curve, u32 point)
    {
        return point | (curve << 8) | (layer << 20);
    }
    // Whether a key can name the point: point 255, curve 4095 and layer 4095 at most.
    static bool CanKeyCurvePoint(u32 layer, u32 curve, u32 point)
    {
        return point <= 0xFFu && curve <= 0xFFFu && layer <= 0xFFFu;
    }
    static void UnpackCurvePointKey(u32 key, u32 &layer, u32 &curve, u32 &point);
    u32 GetLastSelectedCurvePoint() const;
    // The point a key names; (0, 0, 0) for a key at or beyond the count, a key that names no
    // point, or without a terrain.
    Vector3 GetSelectedCurvePointPosition(u32 i) const;
    Vector3 GetLastSelectedCurvePointPosition() const;
    // Removes every selected point (a curve left without points goes too) and empties the
    // set; keys that name no point are passed over.
    void DeleteSelectedCurvePoints();
    // Over the selected objects, navigation nodes, chunks and curve points; false and the
    // output untouched when nothing is selected. The box answers whether it has extent in x.
    bool GetSelectionBoundingBox(BoundingBox &out) const;
    bool GetSelectionBoundingSphere(BoundingSphere &out) const;

    // ---- Layers and the settings record (SceneEditorState_Layers.cpp) ----
    u16 GetLayerCount() const { return (u16)layers.count; }
    bool AddLayer(u16 &index);
    void RemoveLayer(u16 layer);
    void RemoveAllLayersButCurrent();
    // Nothing when a equals b or either names no layer.
    void SwapLayers(u32 a, u32 b);
    bool SetLayerName(u32 layer, const String &name);
    const String &GetLayerName(u32 layer) const;
    bool SetLayerColor(u32 layer, u32 rgba);
    u32 GetLayerColor(u32 layer) const;
    u32 GetLayerObjectCount(u32 layer) const;
    // Null for a layer or member index that names nothing.
    Object *GetLayerObject(u32 layer, u32 i) const;
    // Appends a member; false for a layer that does not exist or a list that cannot grow.
    bool AddLayerObject(u32 layer, Object *object);
    bool SetLayerTagged(u32 layer, bool tagged);
    bool SetLayerLocked(u32 layer, bool locked);
    bool IsLayerTagged(u32 layer) const;
    bool IsLayerLocked(u32 layer) const;
    u16 GetCurrentLayer() const { return currentLayer; }
    void SetCurrentLayer(u16 layer) { currentLayer = layer; }
    // The record, version 9, at the file's cursor. False when the file refuses a byte.
    bool WriteSettings(File &file) const;
    // A record of version 0 to 9 from the file's cursor, into the state without emptying
    // it. A record cut short keeps what was read and answers false; a member ID the scene
    // does not know is skipped.
    bool ReadSettings(File &file);
    // The settings and layers of another state, members found by ID in this state's scene;
    // the state itself changes nothing.
    void CopySettingsFrom(const SceneEditorState &other);

    // ---- Rectangle selection (SceneEditorState_Rectangle.cpp) ----
    // Acts on the items of the edit mode whose reference point lies in the rectangle, seen
    // from the scene's active camera.
    void SelectInRectangle(bool select);
    void ToggleInRectangle();
    void ToggleTerrainChunk(u32 chunk);
    void ToggleCurvePoint(u32 key);
    void ClearSelectedNavigationNodes();
    void ClearSelectedTerrainChunks() { selectedTerrainChunks.count = 0; }
    void ClearExtraIndexSetB() { extraIndexSetB.count = 0; }
    void ClearSelectedTerrainMaterialLayers() { selectedTerrainMaterialLayers.count = 0; }

    // ---- Triangle overlay of mesh edit (SceneEditorState_MeshEdit.cpp) ----
    // Makes the shape object the edited one with a fresh, empty overlay on the copy; null
    // ends editing (the copy stays).
    void SetMeshEditObject(Object *object);
    // Adds the triangle of the picked subset to the selection and the overlay, or removes
    // it when it is selected.
    void ToggleTriangleSelection(s32 subset, u32 triangle);

    // ---- Picking (SceneEditorState_Picking.cpp) ----
    // Casts the pick segment into the scene and writes the pick fields: the nearest object
    // the edit mode admits, else the terrain, else a point on the ground plane.
    void Pick();
    // The scene's objects of the kind mask whose world bounding sphere the segment touches.
    bool CollectObjectsOnSegment(u32 kindMask, const Segment &segment, Array<Object *, kMemObjects> &out);

    // ---- Gizmo scale, drop placement, handles and drags (SceneEditorState_Gizmo.cpp) ----
    // A gizmo size that stays about constant on screen.
    void UpdateGizmoScale();
    // The translation that moves the last selected object with the drag and rests it on the
    // surface below.
    void ComputeDropOffset(Vector3 &out, const Segment &from, const Segment &to);
    // The hover test: the handle under the pointer into gizmoAxis.
    bool UpdateGizmoAxis();
    bool SetGizmoSpace(u32 space);
    bool SetGizmoMode(u32 mode);
    bool RefreshGizmo();
    Vector3 ComputeGizmoTranslation(const Segment &from, const Segment &to);
    Vector3 ComputeGizmoScale(const Segment &from, const Segment &to, const Vector3 &uniformAxis);
    Quaternion ComputeGizmoRotation(const Segment &from, const Segment &to);

    // ---- Mesh split (SceneEditorState_MeshSplit.cpp) ----
    // The selected triangles of the edited subset and the rest, as two new meshes.
    bool SplitMesh(GFXMesh **outRest, GFXMesh **outSelected, const String &restName,
                   const String &selectedName);

    // ---- The record ----
    Scene *scene;
    Object *focusObject;
    Object *meshEditObject;
    Object *meshEditCopy;
    u32 selectionCursor;
    Array<Object *, kMemObjects> selection;
    Array<Object *, kMemObjects> clipboard;
    Array<Object *, kMemObjects> deletedObjects;
    Array<u32> selectedNavigationNodes;
    Array<u32> selectedTerrainChunks;
    Array<u32> extraIndexSetA;
    Array<u32> extraIndexSetB;
    Array<u32> selectedTerrainMaterialLayers;
    Array<u32> selectedCurveLayers;
    Array<u32> selectedCurvePoints;
    Array<u32> selectedTriangles;
    Array<EditorLayer> layers;
    u16 currentLayer;
    Object *pickedObject;
    GFXMaterial *pickedMaterial;
    u32 pickedValue;
    Vector3 pickedPoint;
    s32 pickedSubset;
    s32 pickedTriangle;
    s32 pickedTerrainChunk;
    s32 pickedElement;
    // 0 none, 1 move, 2 rotate, 3 scale.
    u32 gizmoMode;
    u32 gizmoSpace;
    f32 gizmoScale;
    // 0 none, 1 X, 2 Y, 3 Z, 4 the combined handle.
    u8 gizmoAxis;
    Segment pickSegment;
    Segment previousPickSegment;
    u8 gizmoLocked;
    u8 gizmoAxisConstrained;
    // Move X, Y, Z; rotate X, Y, Z; scale X, Y, Z.
    u8 gizmoAxisEnabled[9];
    u32 pickSubObjects;
    u32 rectangleSelectState;
    u32 editMode;
    u32 displayFlags;
    u32 gizmoLocalAxes;
    u32 gizmoOption;
    Vector2 rectangleStart;
    Vector2 rectangleEnd;
    u32 measureState;
    Vector3 measureStart;
    Vector3 measureEnd;
    // 0 none, 1 circle, 2 to 4 outlines, 5 the brush object.
    u32 brushShape;
    f32 brushRadius;
    Vector3 brushCenter;
    Vector3 brushNormal;
    Array<Vector3> brushOutline;
    Array<Vector3> brushInnerOutline;
    Array<TerrainRectangleVertex, kMemTerrain> brushSamples;
    EditorBrush *brushObject;
    u8 neutralSelectionOutline;
    f32 gridSpacing;
    u32 gridSize;
    String statusText;
    String searchText;
    Array<String> searchWords;
    f32 preferenceFloatA;
    u32 preferenceColor;
    u8 preferenceFlagA;
    u8 preferenceFlagB;
    u16 preferenceCount;
    f32 preferenceFloatB;
    f32 preferenceFloatC;
    f32 preferenceFloatD;
    u8 preferenceFlagC;
    u8 preferenceFlagD;
    u8 preferenceByteA;
    u8 preferenceByteB;
    u8 preferenceByteC;
    u8 preferenceFlagE;
    u8 preferenceByteD;
    u8 preferenceFlagF;
    f32 preferenceFloatE;
    f32 preferenceFloatF;
    f32 preferenceFloatG;

  private:
    static u32 ItemAt(const Array<u32> &set, u32 i) { return i < set.count ? set.items[i] : 0; }
    // Selection helpers (SceneEditorState_Selection.cpp).
    void SetEditorFlags(const Object *object, u32 bits, bool on);
    void ApplySelection(Object *object, bool select);
    // Takes the object out of every uncounted list and drops its editor flags; the subtree
    // form does the same for a group's members first.
    void ForgetObject(Object *object);
    void ForgetSubtree(Object *object);
    // Ends the mesh edit, keeping its copy; also an edit that got no copy.
    void EndMeshEdit();
    // The layer that block i of a record or copy goes into: layer 0 for the first, a new
    // layer for the others; null when none can be added (SceneEditorState_Layers.cpp).
    EditorLayer *LayerForBlock(u32 block);
    // A layer's block of the settings record, read into the layer or, without one, dropped.
    bool ReadLayerBlock(File &file, EditorLayer *layer);
    // The point a curve point key names, null when there is none (SceneEditorState_IndexSets.cpp).
    const CurvePoint *FindCurvePoint(u32 key) const;
    // Calls the visitor for each selected item that exists: OnObject for each object, OnPoint
    // for each navigation node's and curve point's position, OnChunk for each terrain chunk's
    // box; answers how many there were (SceneEditorState_IndexSets.cpp).
    template <typename Visitor> u32 VisitSelectedItems(Visitor &visitor) const;
    // The rectangle's walk over the items of the edit mode (SceneEditorState_Rectangle.cpp).
    void ActInRectangle(u32 action);

    // The editor flags of the scene's objects, by object ID (IDs are unique in a scene).
    SortedHashTable<u32, u32, kMemObjects> editorFlags;
};
