// The helper overlay frame pass: the renderer's entry, the editor view mode that skips it, the
// selection outlines, the gizmo dispatch with its depth clear, the draw callbacks and the
// flushed queues.
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Rendering/OperationSignature.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpersFixture.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"

namespace
{
class RendererHelpersFrameTest : public RendererHelpersStateFixture
{
  public:
    void SetUp() override
    {
        RendererHelpersStateFixture::SetUp();
        state->SetDisplayFlags(0);
    }

    // One frame pass as the renderer runs it, recorded from a clean trace.
    bool Frame()
    {
        scene->UpdateObjectTransforms();
        recorder->Clear();
        return helpers->DrawFrame(scene, camera);
    }
    // The emissive colours of the outline draws: the renderer's overlay material drawn unlit.
    std::vector<u32> Outlines() const
    {
        std::vector<u32> out;
        for (const RecordedCall &call : recorder->Of(kGFXCallDrawGeometry))
            if (call.material == editor->helperMaterial)
                out.push_back(call.emissive);
        return out;
    }
    // Draws made with one of the block's helper materials.
    size_t HelperDraws(HelperMaterial material) const
    {
        size_t count = 0;
        for (const RecordedCall &call : recorder->Of(kGFXCallDrawGeometry))
            count += call.material == helpers->materials[material];
        return count;
    }
    size_t DepthClears() const
    {
        size_t count = 0;
        for (const RecordedCall &call : recorder->Of(kGFXCallClear))
            count += call.values[0] == 0.0f && call.values[1] == 1.0f && call.values[2] == 1.0f;
        return count;
    }
};

// Records which callbacks ran, and lets one remove its own entry.
struct FrameCallbackLog
{
    std::vector<int> ran;
};
struct FrameCallbackArgument
{
    FrameCallbackLog *log;
    int id;
    bool removeSelf;
};

// Notes where in the recording the frame's draw callbacks run.
struct FrameCallbackMark
{
    RecordingDevice *recorder;
    size_t at;
};
void FrameMarkCallback(RendererHelpers *, void *argument)
{
    FrameCallbackMark *mark = static_cast<FrameCallbackMark *>(argument);
    mark->at = mark->recorder->calls.size();
}

void FrameCallback(RendererHelpers *helpers, void *argument)
{
    FrameCallbackArgument *self = static_cast<FrameCallbackArgument *>(argument);
    self->log->ran.push_back(self->id);
    if (self->removeSelf)
        helpers->RemoveDrawCallback(FrameCallback, argument);
}
} // namespace

TEST_F(RendererHelpersFrameTest, EditorViewModeThreeSkipsThePassAndLeavesTheBlockAsItWas)
{
    Scene *before = helpers->scene;
    helpers->AddLine({0, 0, 0}, {1, 0, 0}, 0xFF0000FFu);
    helpers->AddText("kept", {0.0f, 0.0f}, 0.05f, 0xFFFFFFFFu);
    helpers->scene = nullptr;
    editor->SetEditorViewMode(Renderer::kEditorViewNoHelpers);
    EXPECT_FALSE(Frame());
    EXPECT_EQ(helpers->scene, nullptr);
    EXPECT_EQ(helpers->primitives.count, 1u);
    EXPECT_EQ(helpers->overlayPrimitives.count, 1u);
    EXPECT_EQ(recorder->DrawCount(), 0u);

    editor->SetEditorViewMode(Renderer::kEditorViewNormal);
    EXPECT_TRUE(Frame());
    EXPECT_EQ(helpers->scene, scene);
    EXPECT_EQ(helpers->primitives.count, 0u);
    EXPECT_EQ(helpers->overlayPrimitives.count, 0u);
    helpers->scene = before;
}

TEST_F(RendererHelpersFrameTest, SelectedShapesAreOutlinedTheLastOneInGreen)
{
    EXPECT_TRUE(Frame());
    EXPECT_TRUE(Outlines().empty()) << "an empty selection draws no outline";
    EXPECT_EQ(DepthClears(), 0u) << "and no gizmo clear";

    Object *first = PlaceShape({-1.0f, 0.0f, 0.0f});
    Object *second = PlaceShape({1.0f, 0.0f, 0.0f});
    state->SetObjectSelected(first, true);
    EXPECT_TRUE(Frame());
    EXPECT_EQ(Outlines(), std::vector<u32>({0x218851FFu}));

    state->SetObjectSelected(second, true);
    EXPECT_TRUE(Frame());
    EXPECT_EQ(Outlines(), std::vector<u32>({0xFFFFFFFFu, 0x218851FFu}));

    state->SetNeutralSelectionOutline(1);
    EXPECT_TRUE(Frame());
    EXPECT_EQ(Outlines(), std::vector<u32>({0x44444444u, 0x44444444u}));
    for (const RecordedCall &call : recorder->Of(kGFXCallDrawGeometry))
        if (call.material == editor->helperMaterial)
        {
            EXPECT_EQ(call.diffuse, 0x000000FFu);
            EXPECT_EQ(call.opacity, 0x44);
            EXPECT_EQ(call.values[0], 1.0f) << "drawn as a first pass";
            EXPECT_EQ(call.values[4], 3.0f) << "at the detail scale of an outline";
        }
}

TEST_F(RendererHelpersFrameTest, ASelectedObjectWithoutAShapeGetsItsHelpersButNoOutline)
{
    Object *light = PlaceLight(1, {0.0f, 0.0f, 0.0f});
    state->SetObjectSelected(light, true);
    state->SetDisplayFlags(kEditorShowSelectionBounds);
    EXPECT_TRUE(Frame());
    EXPECT_TRUE(Outlines().empty());
    // Its bounds are queued and flushed: the box's twelve edges are line draws.
    EXPECT_GE(HelperDraws(kHelperMaterialPrimitive), 12u);
}

TEST_F(RendererHelpersFrameTest, TheGizmoFollowsTheEditAndGizmoModes)
{
    Object *shape = PlaceShape({0.0f, 0.0f, 0.0f});
    state->SetObjectSelected(shape, true);

    // An object edit mode without a gizmo still clears depth and stencil, not the colour.
    state->editMode = 0;
    state->gizmoMode = 0;
    EXPECT_TRUE(Frame());
    EXPECT_EQ(DepthClears(), 1u);
    EXPECT_EQ(recorder->Count(kGFXCallClear), 1u);

    // The move gizmo in the planar space draws the X and Z arrows only, whatever the local
    // axes say; the normal one draws all three.
    state->gizmoMode = 1;
    state->gizmoLocalAxes = 1;
    state->gizmoSpace = 1;
    state->SetAllGizmoAxesEnabled(true);
    EXPECT_TRUE(Frame());
    EXPECT_EQ(HelperDraws(kHelperMaterialRedShaded), 1u);
    EXPECT_EQ(HelperDraws(kHelperMaterialGreenShaded), 0u) << "no Y arrow in the planar move gizmo";
    EXPECT_EQ(HelperDraws(kHelperMaterialBlueShaded), 1u);
    state->gizmoSpace = 0;
    EXPECT_TRUE(Frame());
    EXPECT_EQ(HelperDraws(kHelperMaterialGreenShaded), 1u);

    // Edit modes past the object modes draw no gizmo and clear nothing.
    state->editMode = 11;
    EXPECT_TRUE(Frame());
    EXPECT_EQ(recorder->Count(kGFXCallClear), 0u);

    // The scene's current camera as the last selected object: no gizmo, no clear.
    state->editMode = 0;
    state->SetObjectSelected(camera, true);
    EXPECT_TRUE(Frame());
    EXPECT_EQ(recorder->Count(kGFXCallClear), 0u);
}

TEST_F(RendererHelpersFrameTest, ACallbackThatRemovesItselfHidesTheNextOneForThisFrame)
{
    FrameCallbackLog log;
    FrameCallbackArgument a = {&log, 1, true}, b = {&log, 2, false}, c = {&log, 3, false};
    helpers->AddDrawCallback(FrameCallback, &a, 9);
    helpers->AddDrawCallback(FrameCallback, &b, 5);
    helpers->AddDrawCallback(FrameCallback, &c, 1);
    helpers->AddDrawCallback(nullptr, nullptr, 0);
    EXPECT_TRUE(Frame());
    EXPECT_EQ(log.ran, std::vector<int>({1, 3}));
    log.ran.clear();
    EXPECT_TRUE(Frame());
    EXPECT_EQ(log.ran, std::vector<int>({2, 3}));
    helpers->RemoveDrawCallback(FrameCallback, &b);
    helpers->RemoveDrawCallback(FrameCallback, &c);
    helpers->RemoveDrawCallback(nullptr, nullptr);
}

TEST_F(RendererHelpersFrameTest, TheRendererRunsThePassOnlyForASceneInEditingState)
{
    editor->scene = scene;
    EXPECT_TRUE(editor->RenderEditorHelpers(camera));
    EXPECT_EQ(helpers->scene, scene);
    scene->SetEditorState(nullptr);
    helpers->AddLine({0, 0, 0}, {1, 0, 0}, 0xFF0000FFu);
    EXPECT_FALSE(editor->RenderEditorHelpers(camera));
    EXPECT_EQ(helpers->primitives.count, 1u) << "a scene without an editing state draws nothing";
    helpers->primitives.count = 0;
    scene->SetEditorState(state);
    // The player's renderer has no block, so it never draws the overlays.
    renderer->scene = scene;
    EXPECT_FALSE(renderer->RenderEditorHelpers(camera));
}

TEST_F(RendererHelpersFrameTest, EveryPassRunsInItsPlaceInTheFrame)
{
    // One object of each kind the markers below can tell apart, seen by a viewer behind the
    // scene's current camera.
    Object *viewer = Place(Object::kAttributeCamera, {0.0f, 0.0f, 20.0f});
    Object *collider = Place(Object::kAttributeShape | Object::kAttributeCollider, {-2.0f, 0.0f, 0.0f});
    collider->flags |= Object::kFlagVisible;
    ASSERT_TRUE(ShapeOf(collider)->SetMesh(NewBox(1.0f)));
    Object *other = Place(Object::kAttributeCamera, {2.0f, 2.0f, 0.0f});
    other->flags |= Object::kFlagVisible;
    PlaceLight(ObjectLightAttributes::kTypePoint, {0.0f, 2.0f, 0.0f});
    Object *sensor = Place(Object::kAttributeSensor, {0.0f, -2.0f, 0.0f});
    sensor->flags |= Object::kFlagVisible;
    ObjectSensorAttributes *sensors =
        static_cast<ObjectSensorAttributes *>(sensor->GetAttribute(Object::kKindSensor));
    s32 index = -1;
    ASSERT_TRUE(sensors->AddSensor(index));
    sensors->SetSensorShapeType(u32(index), ObjectSensor::kShapeSphere);
    sensors->SetSensorSphere(u32(index), {{0.0f, 0.0f, 0.0f}, 0.5f});
    Object *group = Place(Object::kAttributeGroup, {2.0f, -2.0f, 0.0f});
    group->flags |= Object::kFlagVisible;
    Object *selected = PlaceShape({0.0f, 0.0f, 0.0f});
    for (u32 i = 0; i < scene->GetObjectCount(); ++i)
        scene->GetObjectAt(i)->UpdateTransforms(true), scene->GetObjectAt(i)->UpdateBoundingVolumes();
    scene->UpdateObjectTransforms();
    editor->scene = scene;
    ASSERT_TRUE(editor->SetupView(viewer, nullptr, nullptr));

    state->SetDisplayFlags(0xFFFFFFFFu);
    state->SetObjectSelected(selected, true);
    state->SetAllGizmoAxesEnabled(true);
    state->editMode = 0;
    state->gizmoMode = 1;
    state->SetMeasureState(1);
    state->SetMeasureStart({0.0f, 0.0f, 0.0f});
    state->SetMeasureEnd({1.0f, 0.0f, 0.0f});
    state->SetRectangleSelectState(1);
    state->SetRectangleStart({-0.5f, -0.5f});
    state->SetRectangleEnd({0.5f, 0.5f});
    state->SetStatusText(String("status"));
    FrameCallbackMark mark = {recorder.get(), 0};
    helpers->AddDrawCallback(FrameMarkCallback, &mark, 1);

    recorder->Clear();
    ASSERT_TRUE(helpers->DrawFrame(scene, viewer));
    helpers->RemoveDrawCallback(FrameMarkCallback, &mark);

    // The first recorded call that answers the test, or the end of the recording.
    auto first = [&](auto test)
    {
        for (size_t i = 0; i < recorder->calls.size(); ++i)
            if (test(recorder->calls[i]))
                return i;
        return recorder->calls.size();
    };
    auto drawWith = [&](HelperMaterial material)
    {
        return first(
            [&](const RecordedCall &call)
            { return call.kind == kGFXCallDrawGeometry && call.material == helpers->materials[material]; });
    };
    auto meshDraw = [&](HelperMesh mesh)
    {
        GFXVertexBuffer *vertices = helpers->meshes[mesh]->GetSubset(0)->GetVertexBuffer();
        return first([&](const RecordedCall &call)
                     { return call.kind == kGFXCallDrawGeometry && call.vertexBuffer == vertices; });
    };
    auto overlay = [&](u32 diffuse, u32 emissive)
    {
        return first(
            [&](const RecordedCall &call)
            {
                return call.kind == kGFXCallDrawGeometry && call.material == editor->helperMaterial &&
                       call.diffuse == diffuse && call.emissive == emissive;
            });
    };
    auto kind = [&](u32 wanted)
    { return first([&](const RecordedCall &call) { return call.kind == wanted; }); };

    // Positions are doubled, so that the callbacks, which ran between two recorded calls, fall
    // between them.
    const std::vector<std::pair<const char *, size_t>> steps = {
        {"colliders", 2 * overlay(0x804040FFu, 0x000000FFu)},
        {"cameras", 2 * meshDraw(kHelperMeshCameraModel)},
        {"lights", 2 * (std::min(drawWith(kHelperMaterialYellowFlat), drawWith(kHelperMaterialOrangeFlat)))},
        {"sensors", 2 * drawWith(kHelperMaterialPurpleFlat)},
        {"groups", 2 * drawWith(kHelperMaterialGreenFlat)},
        {"selected objects", 2 * overlay(0x000000FFu, 0x218851FFu)},
        {"draw callbacks", 2 * mark.at - 1},
        {"gizmo", 2 * kind(kGFXCallClear)},
        {"flush", 2 * drawWith(kHelperMaterialPrimitive)},
        {"selection rectangle", 2 * kind(kGFXCallDraw2DQuad)},
        {"status text", 2 * kind(kGFXCallDraw2DRoundedQuad)},
        {"axis indicator", 2 * kind(kGFXCallDraw2DLine)},
        {"end", 2 * (recorder->calls.size() + 1)},
    };
    for (size_t i = 0; i + 1 < steps.size(); ++i)
        EXPECT_LT(steps[i].second, steps[i + 1].second) << steps[i].first << " before " << steps[i + 1].first;
    EXPECT_EQ(helpers->primitives.count, 0u);
    EXPECT_EQ(helpers->overlayPrimitives.count, 0u);
}

namespace
{
// The editor overlays on the headless frame: the renderer of an editing kernel draws a scene
// in editing state with its selection outline and move gizmo over the scene's own drawing.
class RendererHelpersFramePixelsTest : public RendererHelpersFrameTest
{
  public:
    // The colour of the pixel a point of the world falls on.
    std::vector<u8> At(const Vector3 &p)
    {
        const Vector3 ndc = cameraAttributes->viewProjectionMatrix.TransformCoord(p);
        return Pixel(u32((ndc.x + 1.0f) * 0.5f * f32(kSize)), u32((ndc.y + 1.0f) * 0.5f * f32(kSize)));
    }
    // The channel that stands out of the pixel: 0 red, 1 green, 2 blue, 3 none.
    static int Dominant(const std::vector<u8> &rgba)
    {
        for (int c = 0; c < 3; ++c)
            if (rgba[c] > 40 && rgba[c] > rgba[(c + 1) % 3] + 20 && rgba[c] > rgba[(c + 2) % 3] + 20)
                return c;
        return 3;
    }
};
} // namespace

TEST_F(RendererHelpersFramePixelsTest, TheSelectedShapeShowsItsOutlineAndTheMoveGizmo)
{
    scene->backgroundColor = 0x000000FFu;
    Object *shape = PlaceShape({0.0f, 0.0f, 0.0f}, NewMaterial(0x808080FFu));
    state->SetObjectSelected(shape, true);
    state->SetAllGizmoAxesEnabled(true);
    state->editMode = 0;
    state->gizmoMode = 1;
    // The pointer's ray from the camera, as a tool sets it: the gizmo's size follows its start.
    state->SetPickSegment({{0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, -10.0f}});

    // Without the editing state the box is grey.
    scene->SetEditorState(nullptr);
    ASSERT_TRUE(editor->RenderFrame(scene, true));
    const Vector3 corner = {-0.7f, -0.7f, 1.0f};
    EXPECT_EQ(Dominant(At(corner)), 3) << "grey box";

    scene->SetEditorState(state);
    ASSERT_TRUE(editor->RenderFrame(scene, true));
    const f32 s = state->GetGizmoScale();
    ASSERT_GT(s, 0.0f);
    EXPECT_EQ(Dominant(At(corner)), 1) << "the last selected object's green outline";
    EXPECT_EQ(Dominant(At({0.8f * s, 0.0f, 0.0f})), 0) << "the X arrow's red cone";
    EXPECT_EQ(Dominant(At({0.0f, 0.8f * s, 0.0f})), 1) << "the Y arrow's green cone";
    EXPECT_EQ(Dominant(At({0.0f, 0.0f, 0.8f * s})), 2) << "the Z arrow's blue cone, seen head on";
    EXPECT_EQ(Dominant(At({-0.9f * s - 1.5f, 0.0f, 0.0f})), 3) << "nothing beyond the box on the left";
}

// The frame entries under their names and with their arguments, checked when the tests are built.
namespace RendererHelpersFrameOperations
{
QEL_EXPECT_OPERATION(&RendererHelpers::DrawFrame, bool (RendererHelpers::*)(Scene *, Object *));
QEL_EXPECT_OPERATION(&Renderer::RenderEditorHelpers, bool (Renderer::*)(Object *));
} // namespace RendererHelpersFrameOperations
