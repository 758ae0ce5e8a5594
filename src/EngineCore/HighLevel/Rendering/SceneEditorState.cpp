// SceneEditorState: the record's construction, reset and destruction, its accessors with
// logic, the search text and the edit mode switch.
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"

#include <cstring>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Rendering/EditorBrush.h"
#include "EngineCore/HighLevel/Scene/Scene.h"

namespace
{
// The scene's notices, for the state attached to it.
void OnSceneNotice(Scene *scene, Scene::EditorNotice notice, Object *object)
{
    // The state is used without a null test, so a notice may only come from a scene that has a
    // state attached.
    SceneEditorState *state = scene->GetEditorState();
    switch (notice)
    {
    case Scene::kEditorObjectLeaving:
        state->OnObjectLeavingScene(object);
        break;
    case Scene::kEditorAllObjectsLeaving:
        state->OnAllObjectsLeavingScene();
        break;
    case Scene::kEditorSceneDestroyed:
        state->OnSceneDestroyed(scene);
        break;
    }
}
} // namespace

// The texts, lists and flag table start through their own constructors. The nine gizmo axis bytes
// start at zero, so no axis answers as enabled until SetAllGizmoAxesEnabled(true) runs, for
// example through OnSelectionChanged.
SceneEditorState::SceneEditorState()
    : scene(nullptr), focusObject(nullptr), meshEditObject(nullptr), meshEditCopy(nullptr),
      selectionCursor(0), currentLayer(0), pickedObject(nullptr), pickedMaterial(nullptr),
      pickedValue(0), pickedPoint{0, 0, 0}, pickedSubset(-1), pickedTriangle(-1), pickedTerrainChunk(-1),
      pickedElement(-1), gizmoMode(0), gizmoSpace(0), gizmoScale(1.0f),
      gizmoAxis(0), pickSegment{}, previousPickSegment{}, gizmoLocked(0),
      gizmoAxisConstrained(0), gizmoAxisEnabled{}, pickSubObjects(0), rectangleSelectState(0), editMode(0),
      displayFlags(kDefaultDisplayFlags), gizmoLocalAxes(0),
      gizmoOption(0), rectangleStart{0, 0}, rectangleEnd{0, 0},
      measureState(0), measureStart{0, 0, 0}, measureEnd{0, 0, 0}, brushShape(0),
      brushRadius(1.0f), brushCenter{0, 0, 0}, brushNormal{0, 1, 0}, brushObject(nullptr),
      neutralSelectionOutline(0), gridSpacing(1.0f), gridSize(20), preferenceFloatA(10.0f),
      preferenceColor(0), preferenceFlagA(1), preferenceFlagB(0), preferenceCount(50),
      preferenceFloatB(0.01f), preferenceFloatC(0.5f), preferenceFloatD(10.0f), preferenceFlagC(0),
      preferenceFlagD(1), preferenceByteA(5), preferenceByteB(1), preferenceByteC(2), preferenceFlagE(1),
      preferenceByteD(3), preferenceFlagF(0), preferenceFloatE(0.01f), preferenceFloatF(0.0f),
      preferenceFloatG(10.0f)
{
    // The index handed back is not needed: currentLayer is already 0, which names the first layer
    // added.
    u16 first;
    AddLayer(first);
    // Any scene this state is attached to can now tell it of the objects that leave.
    Scene::SetEditorNoticeHook(OnSceneNotice);
}

SceneEditorState::~SceneEditorState()
{
    // Runs while the lists and layers still exist, because it works through them and gives up the
    // references and the brush object the state owns.
    Reset();
    // The copy of the mesh edit goes with the state; Reset keeps nothing else that holds.
    statusText.Clear();
    // Each layer's own list and name are emptied before the array through which they are reached.
    for (u32 i = 0; i < layers.count; ++i)
    {
        layers.items[i].objects.Clear(true);
        layers.items[i].name.Clear();
    }
    layers.Clear(true);
    searchWords.Clear(true);
    editorFlags.Clear(true);
}

void SceneEditorState::Reset()
{
    // Going through the setter drops the cut words together with the text.
    SetSearchText(String());
    RemoveAllLayersButCurrent();
    SetAllGizmoAxesEnabled(false);
    ClearSelection(true);
    // These sets hold plain indices that own nothing, so a zero count is enough to empty them.
    selectedTerrainChunks.count = 0;
    selectedTerrainMaterialLayers.count = 0;
    extraIndexSetA.count = 0;
    selectedCurveLayers.count = 0;
    selectedCurvePoints.count = 0;
    extraIndexSetB.count = 0;
    ClearClipboard();
    ClearDeletedObjects();
    SetBrushObject(nullptr);
    if (meshEditCopy)
    {
        meshEditCopy->Release();
        meshEditCopy = nullptr;
    }
    measureState = 0;
    // Not the constructor's value: 0x2627FF without bit 0x2000 gives 0x2607FF.
    displayFlags = kResetDisplayFlags;
    gizmoMode = 0;
    pickedTerrainChunk = -1;
    gizmoSpace = 0;
    gizmoAxis = 0;
    gizmoLocked = 0;
    gizmoLocalAxes = 0;
    gizmoOption = 0;
    pickedObject = nullptr;
    pickedMaterial = nullptr;
    pickedValue = 0;
    pickedSubset = -1;
    pickSubObjects = 0;
    neutralSelectionOutline = 0;
    gizmoAxisConstrained = 0;
    rectangleSelectState = 0;
    // Written directly, so the steps SetEditMode takes on a change of mode do not run here.
    editMode = 0;
}

void SceneEditorState::SetEditMode(u32 mode)
{
    if (mode == editMode)
        return;
    if (editMode == kEditMeshTriangles)
        SetMeshEditObject(nullptr);
    editMode = mode;
    // The selection has to be intact here, since the shape to edit is looked up in it. With no
    // shape selected the lookup gives null, which starts no edit.
    if (mode == kEditMeshTriangles)
        SetMeshEditObject(FindFirstSelected(Object::kAttributeShape, false));
    else
        ClearSelection(false);
    ClearSelectedNavigationNodes();
}

void SceneEditorState::SetPickSegment(const Segment &segment)
{
    // The old segment must be copied before the next line overwrites it.
    previousPickSegment = pickSegment;
    pickSegment = segment;
}

void SceneEditorState::SetAllGizmoAxesEnabled(bool enabled)
{
    // The entries are single bytes, so memset sets each of the nine to exactly 0 or 1.
    std::memset(gizmoAxisEnabled, enabled ? 1 : 0, sizeof(gizmoAxisEnabled));
}

bool SceneEditorState::IsGizmoAxisEnabled(u32 axis) const
{
    // The range tests also protect the index below: mode and axis from 1 to 3 give 0 to 8.
    if (gizmoLocked || gizmoMode < 1 || gizmoMode > 3 || axis < 1 || axis > 3)
        return false;
    // Three bytes for each mode: rotate (2) and Z (3) give 1 * 3 + 2 = 5.
    if (!gizmoAxisEnabled[(gizmoMode - 1) * 3 + (axis - 1)])
        return false;
    if (!gizmoAxisConstrained)
        return true;
    // In scale mode handle 4 lets all three axes pass; in move or rotate mode it lets none pass.
    return gizmoAxis == axis || (gizmoMode == 3 && gizmoAxis == 4);
}

const Vector3 *SceneEditorState::GetBrushOutlinePoint(u32 i) const
{
    // The pointer leads into the array itself, so use it before the outline is changed.
    return i < brushOutline.count ? brushOutline.items + i : nullptr;
}

const Vector3 *SceneEditorState::GetBrushInnerOutlinePoint(u32 i) const
{
    return i < brushInnerOutline.count ? brushInnerOutline.items + i : nullptr;
}

bool SceneEditorState::BuildBrushQuad(const f32 center[2], const f32 size[2])
{
    // Emptied first, so a failure below leaves no samples of an earlier quad.
    brushSamples.count = 0;
    Terrain *terrain = scene ? scene->GetTerrain() : nullptr;
    if (!terrain)
        return false;
    terrain->BuildRectangleVertices({center[0], center[1]}, {size[0], size[1]}, brushSamples);
    return brushSamples.count != 0;
}

void SceneEditorState::SetBrushObject(EditorBrush *brush)
{
    // Without this test, setting the same brush again would delete it and then keep a dangling
    // pointer.
    if (brushObject == brush)
        return;
    delete brushObject;
    brushObject = brush;
}

void SceneEditorState::SetSearchText(const String &text)
{
    // The lengths are compared first, and strcmp only runs on texts that are not empty.
    if (text.GetLength() == searchText.GetLength() &&
        (text.IsEmpty() || std::strcmp(text.GetBuffer(), searchText.GetBuffer()) == 0))
        return;
    searchText = text;
    // Lowering the count alone would leave the old words' text in their slots.
    for (u32 i = 0; i < searchWords.count; ++i)
        searchWords.items[i].Clear();
    searchWords.count = 0;
    const char *characters = searchText.GetBuffer();
    const u32 length = searchText.GetCharCount();
    u32 start = 0;
    // Runs one step past the last character, so the end of the text closes the last word as a
    // space would. The length test comes first, so characters[length] is not read.
    for (u32 i = 0; i <= length; ++i)
    {
        if (i < length && characters[i] != ' ')
            continue;
        // Leading, trailing and doubled spaces give no empty word. In "red  box" (length 8), i = 3
        // cuts "red", i = 4 finds start at 4 and adds nothing, and i = 8 cuts "box" from 5.
        if (i > start)
        {
            String word;
            word.AppendBytes(i - start, characters + start);
            // A word that cannot be stored is left out; the cutting goes on.
            searchWords.Add(word);
        }
        start = i + 1;
    }
}
