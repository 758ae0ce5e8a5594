// The object helper passes: which objects each pass takes, and the meshes, materials,
// opacities and model matrices of the camera, light, dummy and group helpers, and the lines a
// projector queues.
#include <cmath>
#include <functional>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Rendering/OperationSignature.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpersEditorFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

namespace
{
// Lets a test compare a whole pass by position alone. A helper made of several meshes, or of 16
// queued lines, comes down to one point per object, so one expected list works for drawing and for
// queuing helpers alike.
class RendererHelpersObjectsTest : public RendererHelpersEditorFixture
{
  public:
    // The positions the last calls drew or queued at, without repeats: each geometry draw's
    // model origin, and the start of every sixteenth queued line (a projector queues 16, the
    // first from itself). The queue is emptied.
    std::vector<Vector3> DrawnAt()
    {
        std::vector<Vector3> at;
        auto note = [&](const Vector3 &p)
        {
            // Drops a repeat, such as the four draws of a point light that share one origin. It
            // also merges two objects standing at the same place, so a test must put its objects
            // apart.
            for (const Vector3 &q : at)
                if (Vector3ApproxEqual(p, q))
                    return;
            at.push_back(p);
        };
        for (const RecordedCall &draw : Draws())
            note(Origin(draw.model));
        // Steps from one projector's first line to the next one's: with 32 lines queued it reads
        // items 0 and 16. The step must match the number of lines a projector queues.
        for (u32 i = 0; i < helpers->primitives.count; i += 16)
            note(helpers->primitives.items[i].points[0]);
        // Both the queue and the record are emptied, so the next call sees just what was drawn
        // after this one. Anything else wanted from the recorder has to be read before DrawnAt.
        helpers->primitives.Clear(false);
        recorder->Clear();
        return at;
    }
    // The cast is unchecked, so the object must have been made with the projector attribute.
    static ObjectProjectorAttributes *ProjectorOf(Object *object)
    {
        return static_cast<ObjectProjectorAttributes *>(object->GetAttribute(Object::kKindProjector));
    }
};

// The opacity a shared helper material must have again once a helper returns; otherwise the next
// helper using that material would start from a faded one.
constexpr u32 kOpaque = 255;

// The traced calls' material state that the recording device does not keep.
struct DepthWriteTrace
{
    // The material to watch, borrowed from the helpers and not owned here.
    const GFXMaterial *material;
    // One entry per geometry draw, in draw order: true if the material had its depth write flag
    // set at that moment.
    std::vector<bool> atDraws;
};

// Runs inside the traced device call, so it sees the flag as it is during the draw. Reading the
// material after the helper returns would show the restored flag instead. The context must be a
// DepthWriteTrace that outlives the tracing.
void TraceDepthWrite(void *context, const GFXDevice &, const GFXTracedCall &call)
{
    DepthWriteTrace *trace = static_cast<DepthWriteTrace *>(context);
    // Other call kinds are passed over, so the entries line up one to one with the draws.
    if (call.kind == kGFXCallDrawGeometry)
        trace->atDraws.push_back((trace->material->GetFlags1() & GFXMaterial::kFlagDepthWrite) != 0);
}
} // namespace

// Every object and effect helper under its name and with its arguments, checked when the tests
// are built.
namespace RendererHelpersObjectsOperations
{
using H = RendererHelpers;
using Pass = bool (H::*)(Scene *);
using Helper = bool (H::*)(Object *);
QEL_EXPECT_OPERATION(&H::DrawCameraHelpers, Pass);
QEL_EXPECT_OPERATION(&H::DrawGroupHelpers, Pass);
QEL_EXPECT_OPERATION(&H::DrawLightHelpers, Pass);
QEL_EXPECT_OPERATION(&H::DrawSfxHelpers, Pass);
QEL_EXPECT_OPERATION(&H::DrawProjectorHelpers, Pass);
QEL_EXPECT_OPERATION(&H::DrawDummyHelpers, Pass);
// The passes above take a scene and choose objects from it; the helpers from here on show the one
// object they are given.
QEL_EXPECT_OPERATION(&H::DrawCameraHelper, Helper);
QEL_EXPECT_OPERATION(&H::DrawLightHelper, Helper);
QEL_EXPECT_OPERATION(&H::DrawDummyHelper, Helper);
QEL_EXPECT_OPERATION(&H::DrawGroupHelper, Helper);
QEL_EXPECT_OPERATION(&H::DrawProjectorHelper, Helper);
QEL_EXPECT_OPERATION(&H::DrawSfxHelper, Helper);
} // namespace RendererHelpersObjectsOperations

// Runs the same set of objects through every pass: one to be shown, one hidden, one behind the
// view, one under a hidden group, and the current camera. Objects stay in the scene from row to
// row, so each pass must also leave the kinds of earlier rows alone.
TEST_F(RendererHelpersObjectsTest, EachPassTakesTheVisibleObjectsOfItsKindInView)
{
    struct Row
    {
        const char *name;
        bool (RendererHelpers::*pass)(Scene *);
        // The display flag that turns this pass on.
        u32 flag;
        // The attribute that makes an object this kind; 0 for dummies, which are objects without
        // attributes.
        u32 mask;
        // Gives a new object of the kind what its helper needs to show.
        std::function<void(Object *)> fill;
    };
    // The light is made a point light because its parts all share one origin. A directional
    // light's head sits away from its rod and would count as a second position.
    const std::vector<Row> rows = {
        {"cameras", &RendererHelpers::DrawCameraHelpers, kEditorShowCameras, Object::kAttributeCamera,
         [](Object *) {}},
        {"groups", &RendererHelpers::DrawGroupHelpers, kEditorShowGroups, Object::kAttributeGroup,
         [](Object *) {}},
        {"lights", &RendererHelpers::DrawLightHelpers, kEditorShowLights, Object::kAttributeLight,
         [](Object *object) { LightOf(object)->type = ObjectLightAttributes::kTypePoint; }},
        {"sfx", &RendererHelpers::DrawSfxHelpers, kEditorShowSfx, Object::kAttributeSfx,
         [this](Object *object) {
             // An ASSERT macro returns from the function it stands in, so it needs one returning
             // void. A failure here leaves this lambda, not the whole test.
             ASSERT_NE(SfxOf(object)->AddParticleSystem(NewParticleSystem(GFXParticleSystem::kShapePoint)),
                       nullptr);
         }},
        {"projectors", &RendererHelpers::DrawProjectorHelpers, kEditorShowProjectors,
         Object::kAttributeProjector,
         // A short volume, so that one behind the view is out of it.
         [](Object *object) { ProjectorOf(object)->SetMaxClipDistance(2.0f); }},
        {"dummies", &RendererHelpers::DrawDummyHelpers, kEditorShowDummies, 0, [](Object *) {}},
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.name);
        auto make = [&](const Vector3 &position, bool visible)
        {
            // Position and visibility are the differences between the objects; the refresh after
            // the fill brings the object up to date before a pass looks at it.
            Object *object = visible ? Visible(row.mask, position) : Place(row.mask, position);
            row.fill(object);
            Refresh(object);
            return object;
        };
        const Vector3 shown = {0.0f, 0.5f, 0.0f};
        make(shown, true);
        make({1.0f, 0.0f, 0.0f}, false);
        make({0.0f, 0.0f, 30.0f}, true);
        // A visible member of a hidden group.
        Object *hiddenParent = Place(Object::kAttributeGroup, {-1.0f, 0.0f, 0.0f});
        // The member's own visible flag is set below, yet it is not in the expected list: a hidden
        // parent hides it too.
        Object *member = Child(hiddenParent, row.mask, 0);
        member->flags |= Object::kFlagVisible;
        row.fill(member);
        Refresh(hiddenParent);
        std::vector<Vector3> expected = {shown};
        // The scene's current camera carries the kind too; only a dummy can be one without
        // attributes, and the dummy pass takes it.
        Object *current = camera;
        if (row.mask)
        {
            // Without the attribute the pass would skip the camera for not being of the kind, and
            // the row would say nothing about the current camera being left out. The attributes
            // stay on the camera in later rows.
            camera->CreateAttributes(row.mask, true);
            row.fill(camera);
        }
        else
        {
            // The fixture's camera has attributes and so cannot stand in for a dummy. A new object
            // becomes the current camera instead, and is expected second because it is made after
            // the first.
            current = make({0.0f, -0.5f, 0.0f}, true);
            expected.push_back(Origin(current->transform.globalMatrix));
        }
        scene->SetActiveCamera(current);
        View();
        RendererHelpers &block = *helpers;
        // The current camera is in view, so its absence from the result cannot come from frustum
        // culling.
        ASSERT_TRUE(editor->IsObjectInFrustum(current));

        // Every other kind stays switched on, so a pass that tested the wrong flag would draw here
        // and fail.
        state->SetDisplayFlags(kEveryKind & ~row.flag);
        EXPECT_TRUE((block.*row.pass)(scene));
        EXPECT_TRUE(DrawnAt().empty()) << "display flag clear";
        EXPECT_TRUE((block.*row.pass)(nullptr));
        EXPECT_TRUE(DrawnAt().empty()) << "no scene";

        // Now the pass's own flag is the only one set, so it must not depend on another kind's
        // flag.
        state->SetDisplayFlags(row.flag);
        EXPECT_TRUE((block.*row.pass)(scene));
        // Copied out before DrawnAt, which clears the recorder.
        const std::vector<RecordedCall> depth = recorder->Of(kGFXCallSetDepthState);
        ASSERT_FALSE(depth.empty());
        EXPECT_TRUE(depth[0].depthTest);
        EXPECT_FALSE(depth[0].depthWrite);
        const std::vector<Vector3> at = DrawnAt();
        // Stops before the loop could index past the shorter list. The loop then compares by
        // index, so the order of the objects counts as well.
        ASSERT_EQ(at.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(Near(at[i], expected[i], 1e-5f)) << i;
        // The dummy row made another object current; this puts the fixture's camera back.
        scene->SetActiveCamera(camera);
    }
}

// Checks the finished draw first, then traces a second one, because the depth write flag is
// changed just for the time of the draw.
TEST_F(RendererHelpersObjectsTest, CameraHelperIsItsHalfSizeModelSeenThrough)
{
    Object *other = Visible(Object::kAttributeCamera, {2.0f, 0.0f, 0.0f});
    // A turned camera shows that the model takes the object's rotation; without a turn, the plain
    // axes would pass as well.
    const Quaternion turn = QuarterTurnY();
    other->transform.SetRotation(turn, Transform::kParentSpace);
    Refresh(other);
    View();
    GFXMaterial *black = helpers->materials[kHelperMaterialBlack];
    GFXMesh *model = helpers->meshes[kHelperMeshCameraModel];
    EXPECT_TRUE(helpers->DrawCameraHelper(other));

    const std::vector<RecordedCall> draws = Draws();
    // One draw per subset of the model; the details below are checked on the first.
    ASSERT_EQ(draws.size(), size_t(model->GetSubsetCount()));
    const RecordedCall &draw = draws[0];
    EXPECT_EQ(draw.vertexBuffer, MeshBuffer(kHelperMeshCameraModel));
    EXPECT_EQ(draw.material, black);
    // Half of 255, rounded down.
    EXPECT_EQ(draw.opacity, 127);
    EXPECT_TRUE(Near(Origin(draw.model), {2.0f, 0.0f, 0.0f}, 1e-6f));
    Vector3 x, y, z;
    turn.GetRotationColumns(x, y, z);
    // Each column is a rotation axis at half length, which is the half-size scale with the
    // rotation kept.
    EXPECT_TRUE(Near(Column(draw.model, 0), x * 0.5f, 1e-6f));
    EXPECT_TRUE(Near(Column(draw.model, 1), y * 0.5f, 1e-6f));
    EXPECT_TRUE(Near(Column(draw.model, 2), z * 0.5f, 1e-6f));
    EXPECT_EQ(recorder->Count(kGFXCallClearLights), 1u);
    EXPECT_EQ(black->opacity, kOpaque);
    // The flag is set again afterwards, as the material is shared with other helpers.
    EXPECT_NE(black->GetFlags1() & GFXMaterial::kFlagDepthWrite, 0u);

    // While the model is drawn its material writes no depth.
    recorder.reset();
    // The recorder has been released, so from here on the test can read draws through this trace
    // alone.
    DepthWriteTrace trace = {black, {}};
    device->SetCallTracer(&TraceDepthWrite, &trace);
    helpers->DrawCameraHelper(other);
    // The trace is a local variable, so the device must let go of it before the test ends.
    device->SetCallTracer(nullptr, nullptr);
    ASSERT_EQ(trace.atDraws.size(), size_t(model->GetSubsetCount()));
    EXPECT_FALSE(trace.atDraws[0]);
}

TEST_F(RendererHelpersObjectsTest, LightHelperShowsThePointLightsRangeAndTheDirectionalLightsArrow)
{
    const struct
    {
        u16 type;
        u32 flags;
        // Four for a point light (three circles and a ball), two for a directional one (rod and
        // head), none for other types, where the helper still returns true.
        size_t draws;
        u32 material;
    } rows[] = {
        {ObjectLightAttributes::kTypePoint, ObjectLightAttributes::kFlagDynamic, 4,
         kHelperMaterialYellowFlat},
        {ObjectLightAttributes::kTypePoint, 0, 4, kHelperMaterialOrangeFlat},
        {ObjectLightAttributes::kTypeDirectional, ObjectLightAttributes::kFlagDynamic, 2,
         kHelperMaterialYellowFlat},
        {ObjectLightAttributes::kTypeDirectional, 0, 2, kHelperMaterialOrangeFlat},
        {3, ObjectLightAttributes::kFlagDynamic, 0, kHelperMaterialYellowFlat},
        {0, 0, 0, kHelperMaterialOrangeFlat},
    };
    // One light serves all rows; its type and flags are overwritten each time.
    Object *light = PlaceLight(ObjectLightAttributes::kTypePoint, {1.0f, 2.0f, 3.0f});
    View();
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.type * 10 + row.flags);
        LightOf(light)->type = row.type;
        LightOf(light)->flags = row.flags;
        EXPECT_TRUE(helpers->DrawLightHelper(light));
        const std::vector<RecordedCall> draws = Draws();
        ASSERT_EQ(draws.size(), row.draws);
        for (const RecordedCall &draw : draws)
        {
            EXPECT_EQ(draw.material, helpers->materials[row.material]);
            EXPECT_EQ(draw.opacity, 127);
            EXPECT_TRUE(draw.depthTest);
            EXPECT_FALSE(draw.depthWrite);
        }
        EXPECT_EQ(helpers->materials[row.material]->opacity, kOpaque);
        // Keeps the next row's count free of this row's draws.
        recorder->Clear();
    }

    // Range 5: three great circles of radius 5, in the YZ, XZ and XY planes, and a ball of
    // radius 0.2, all at the light.
    LightOf(light)->type = ObjectLightAttributes::kTypePoint;
    helpers->DrawLightHelper(light);
    std::vector<RecordedCall> draws = Draws();
    ASSERT_EQ(draws.size(), 4u);
    const Vector3 p = {1.0f, 2.0f, 3.0f};
    const Vector3 normals[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    for (u32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[i].vertexBuffer, MeshBuffer(kHelperMeshCircle));
        EXPECT_TRUE(Near(Origin(draws[i].model), p, 1e-6f));
        // The third column is the circle's normal scaled by the range, so the circle in the YZ
        // plane has (5, 0, 0).
        EXPECT_TRUE(Near(Column(draws[i].model, 2), normals[i] * 5.0f, 1e-5f));
        // Just the length is checked for the two axes in the circle's plane, since a circle looks
        // the same however it is spun about its normal.
        EXPECT_NEAR(Column(draws[i].model, 0).GetLength(), 5.0f, 1e-5f);
        EXPECT_NEAR(Column(draws[i].model, 1).GetLength(), 5.0f, 1e-5f);
    }
    EXPECT_EQ(draws[3].vertexBuffer, MeshBuffer(kHelperMeshSphere));
    EXPECT_TRUE(Near(Origin(draws[3].model), p, 1e-6f));
    EXPECT_TRUE(Near(Column(draws[3].model, 0), {0.2f, 0.0f, 0.0f}, 1e-6f));
    EXPECT_TRUE(Near(Column(draws[3].model, 2), {0.0f, 0.0f, 0.2f}, 1e-6f));

    // A directional light turned to look along world -X: a rod of radius 0.1 from the light
    // 0.7 along that, then a head of radius 0.2 from 0.7 to 1.0.
    recorder->Clear();
    const Quaternion turn = QuarterTurnY();
    light->transform.SetRotation(turn, Transform::kParentSpace);
    // The new rotation has to reach the global matrix before the helper reads it.
    Refresh(light);
    Vector3 x, y, z;
    turn.GetRotationColumns(x, y, z);
    LightOf(light)->type = ObjectLightAttributes::kTypeDirectional;
    helpers->DrawLightHelper(light);
    draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].vertexBuffer, MeshBuffer(kHelperMeshCylinder));
    EXPECT_TRUE(Near(Origin(draws[0].model), p, 1e-5f));
    EXPECT_TRUE(Near(Column(draws[0].model, 0), x * 0.1f, 1e-6f));
    // The light points along its own -Z, hence the negative scale. After the turn z is world +X,
    // so the rod runs from (1, 2, 3) to (0.3, 2, 3).
    EXPECT_TRUE(Near(Column(draws[0].model, 2), z * -0.7f, 1e-6f));
    EXPECT_EQ(draws[1].vertexBuffer, MeshBuffer(kHelperMeshCone));
    EXPECT_TRUE(Near(Origin(draws[1].model), p - z * 0.7f, 1e-5f));
    EXPECT_TRUE(Near(Column(draws[1].model, 1), y * 0.2f, 1e-6f));
    // The head starts where the rod ends and is 0.3 long, so its tip is at (0, 2, 3), one unit
    // from the light.
    EXPECT_TRUE(Near(Column(draws[1].model, 2), z * -0.3f, 1e-6f));
}

// The side grows with distance and view scale, here as 0.015 · 0.8 · distance from the camera at
// (0, 0, 10): 1.2 at 100 units and 0.12 at 10. The second row is 60 up and 80 ahead, also 100
// away, so straight-line distance counts and not depth. The last row shows the lower limit of
// 0.001.
TEST_F(RendererHelpersObjectsTest, DummyCubeKeepsItsSizeOnScreen)
{
    View();
    // The view's 2·tan factor, as a camera with another angle would have it.
    cameraAttributes->viewPlaneScale = 0.8f;
    const struct
    {
        Vector3 position;
        f32 side;
    } rows[] = {
        {{0.0f, 0.0f, -90.0f}, 1.2f},
        {{0.0f, 60.0f, -70.0f}, 1.2f},
        {{0.0f, 0.0f, 0.0f}, 0.12f},
        // At the camera itself the cube does not vanish.
        {{0.0f, 0.0f, 10.0f}, 0.001f},
    };
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.side);
        Object *dummy = Visible(0, row.position);
        EXPECT_TRUE(helpers->DrawDummyHelper(dummy));
        const std::vector<RecordedCall> draws = Draws();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].vertexBuffer, MeshBuffer(kHelperMeshCube));
        EXPECT_EQ(draws[0].material, helpers->materials[kHelperMaterialYellowFlat]);
        EXPECT_EQ(draws[0].opacity, 127);
        EXPECT_TRUE(Near(Origin(draws[0].model), row.position, 1e-5f));
        // The tolerance shrinks with the side; a fixed 1e-5 would be a hundredth of the smallest
        // cube.
        EXPECT_TRUE(Near(Column(draws[0].model, 0), {row.side, 0.0f, 0.0f}, row.side * 1e-5f));
        EXPECT_TRUE(Near(Column(draws[0].model, 2), {0.0f, 0.0f, row.side}, row.side * 1e-5f));
        EXPECT_EQ(helpers->materials[kHelperMaterialYellowFlat]->opacity, kOpaque);
        recorder->Clear();
    }
}

TEST_F(RendererHelpersObjectsTest, GroupHelperIsThreeSmallCirclesAroundAFainterBall)
{
    Object *group = Visible(Object::kAttributeGroup, {-2.0f, 1.0f, 0.0f});
    View();
    GFXMaterial *green = helpers->materials[kHelperMaterialGreenFlat];
    EXPECT_TRUE(helpers->DrawGroupHelper(group));
    const std::vector<RecordedCall> draws = Draws();
    ASSERT_EQ(draws.size(), 4u);
    const u32 meshes[4] = {kHelperMeshCircle, kHelperMeshCircle, kHelperMeshCircle, kHelperMeshSphere};
    // Half and a quarter of 255, rounded down. The one green material serves both, so its opacity
    // changes between the circles and the ball.
    const u8 opacities[4] = {127, 127, 127, 63};
    for (u32 i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[i].vertexBuffer, MeshBuffer(meshes[i]));
        EXPECT_EQ(draws[i].material, green);
        EXPECT_EQ(draws[i].opacity, opacities[i]);
        EXPECT_TRUE(Near(Origin(draws[i].model), {-2.0f, 1.0f, 0.0f}, 1e-6f));
        // Radius 0.1 for the circles and the ball alike.
        EXPECT_NEAR(Column(draws[i].model, 2).GetLength(), 0.1f, 1e-6f);
    }
    EXPECT_TRUE(Near(Column(draws[0].model, 2), {0.1f, 0.0f, 0.0f}, 1e-6f));
    EXPECT_TRUE(Near(Column(draws[1].model, 2), {0.0f, 0.1f, 0.0f}, 1e-6f));
    EXPECT_EQ(green->opacity, kOpaque);
}

// The 16 lines come in four groups of four: 0 to 3 short rays from the projector, 4 to 7 the near
// rim, 8 to 11 the far rim, 12 to 15 the edges joining the rims.
TEST_F(RendererHelpersObjectsTest, ProjectorQueuesItsFrustumOutline)
{
    const Vector3 p = {3.0f, 0.0f, 0.0f};
    Object *object = Visible(Object::kAttributeProjector, p);
    ObjectProjectorAttributes *projector = ProjectorOf(object);
    projector->SetMinClipDistance(1.0f);
    projector->SetMaxClipDistance(4.0f);
    projector->SetAspectRatio(1.0f);
    Refresh(object);
    View();
    EXPECT_TRUE(helpers->DrawProjectorHelper(object));
    // The projector helper draws nothing itself; its lines wait in the queue.
    EXPECT_EQ(recorder->DrawCount(), 0u);
    const Array<HelperPrimitive> &lines = helpers->primitives;
    ASSERT_EQ(lines.count, 16u);
    for (u32 i = 0; i < 16; ++i)
    {
        EXPECT_EQ(lines.items[i].kind, u32(kHelperPrimitiveLine));
        EXPECT_EQ(lines.items[i].color, 0x20FF2080u);
    }
    // The near rim, c0 to c3, each line from one corner to the next.
    Vector3 c[8];
    // Takes the corners from the line starts: c[0] to c[3] near, c[4] to c[7] far.
    for (u32 i = 0; i < 4; ++i)
    {
        c[i] = lines.items[4 + i].points[0];
        c[4 + i] = lines.items[8 + i].points[0];
        EXPECT_TRUE(Near(lines.items[4 + i].points[1], lines.items[4 + (i + 1) % 4].points[0], 1e-6f));
        EXPECT_TRUE(Near(lines.items[8 + i].points[1], lines.items[8 + (i + 1) % 4].points[0], 1e-6f));
    }
    // Bottom-left, bottom-right, top-right, top-left, one unit ahead along the projector's -Z.
    const f32 signs[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    for (u32 i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const Vector3 ray = c[i] - p;
        EXPECT_NEAR(ray.z, -1.0f, 1e-4f);
        // The signs alone tell which corner comes first and which way round the rim goes; the size
        // depends on the opening angle, which this test does not set.
        EXPECT_GT(ray.x * signs[i][0], 0.0f);
        EXPECT_GT(ray.y * signs[i][1], 0.0f);
        // The short rays stop halfway to the near corners.
        EXPECT_TRUE(Near(lines.items[i].points[0], p, 0.0f));
        EXPECT_TRUE(Near(lines.items[i].points[1], (p + c[i]) * 0.5f, 1e-6f));
        // The far corners lie on the same rays, four times as far; the edges join them.
        EXPECT_TRUE(Near(c[4 + i] - p, ray * 4.0f, 1e-3f));
        // Zero tolerance: the edges must use the very corners the rims use, not recomputed ones.
        EXPECT_TRUE(Near(lines.items[12 + i].points[0], c[i], 0.0f));
        EXPECT_TRUE(Near(lines.items[12 + i].points[1], c[4 + i], 0.0f));
    }
}

TEST_F(RendererHelpersObjectsTest, ProjectorWhosePlanesMeetInNoCornerQueuesNothing)
{
    Object *object = Visible(Object::kAttributeProjector, {3.0f, 0.0f, 0.0f});
    View();
    // The near and far planes made parallel to the left one.
    ObjectProjectorAttributes *projector = ProjectorOf(object);
    // Only the near plane is replaced, by a copy of the left one. A corner is the single point
    // where three planes meet, so the near corners on the left side no longer exist.
    projector->frustum.planes[Frustum::kNear] = projector->frustum.planes[Frustum::kLeft];
    EXPECT_TRUE(helpers->DrawProjectorHelper(object));
    // The far corners can still be found, yet no line is queued: the outline comes whole or not at
    // all, and the helper still returns true.
    EXPECT_EQ(helpers->primitives.count, 0u);
    EXPECT_EQ(recorder->DrawCount(), 0u);
}
