// The collider, reflector, sensor and occluder passes of the helper block: which objects
// they show, and the lines and draws each kind of volume makes.
#include <functional>
#include <string>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectOccluderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Rendering/OperationSignature.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpersEditorFixture.h"

namespace
{
// Checks what four helper passes put on screen for colliders, reflectors, sensors and occluders.
// The helpers leave their output in two places: draws reach the recording device at once, while
// lines wait in the queue of primitives, so a test reads one or both according to the volume. The
// class equips objects with the attributes that a pass looks for, and the tests place those
// objects, empty the recorder, run a pass and compare the result with geometry worked out by hand.
// Several passes also share a material or set device state, so the tests check what is left behind
// as well. The file ends with compile-time checks of the operations' signatures.
class RendererHelpersVolumesTest : public RendererHelpersEditorFixture
{
  public:
    static ObjectSensorAttributes *SensorsOf(Object *object)
    {
        return static_cast<ObjectSensorAttributes *>(object->GetAttribute(Object::kKindSensor));
    }
    // Appends a sensor of the shape: a box from `low` to `high`, or a sphere of the radius
    // about `low`.
    static void AddSensor(Object *object, u8 shape, bool active, const Vector3 &low, const Vector3 &high,
                          f32 radius = 1.0f)
    {
        // Also runs for the second and later sensors of one object, so the call has to succeed
        // when the attribute is already there. A failed ASSERT leaves only this function, and the
        // calling test carries on.
        ASSERT_TRUE(object->CreateAttributes(Object::kAttributeSensor, true));
        ObjectSensorAttributes *sensors = SensorsOf(object);
        s32 index = -1;
        ASSERT_TRUE(sensors->AddSensor(index));
        sensors->SetSensorShapeType(u32(index), shape);
        // Every shape but the sphere gets box data, including the capsule and the unknown values
        // that some tests pass, so `radius` counts for spheres only.
        if (shape == ObjectSensor::kShapeSphere)
            sensors->SetSensorSphere(u32(index), {low, radius});
        else
            sensors->SetSensorBox(u32(index), {low, high});
        sensors->SetSensorActive(u32(index), active);
        Refresh(object);
    }
    // Gives the object the attribute of a pass with something in it to draw.
    void Equip(Object *object, u32 attributeBit)
    {
        // What a pass needs before it draws differs: a collider shows the object's shape, so it
        // needs a mesh, and an occluder needs a triangle. Anything else, such as a reflector,
        // needs just its attribute.
        switch (attributeBit)
        {
        case Object::kAttributeCollider:
            ASSERT_TRUE(object->CreateAttributes(Object::kAttributeShape | Object::kAttributeCollider, true));
            ASSERT_TRUE(ShapeOf(object)->SetMesh(NewBox(1.0f)));
            break;
        case Object::kAttributeSensor:
            AddSensor(object, ObjectSensor::kShapeSphere, true, {0.0f, 0.0f, 0.0f}, {});
            break;
        case Object::kAttributeOccluder:
            ASSERT_TRUE(object->CreateAttributes(Object::kAttributeOccluder, true));
            // One triangle is enough, as it queues three lines.
            OccluderOf(object)->AddTriangle({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
            OccluderOf(object)->UpdateBounds();
            break;
        default:
            ASSERT_TRUE(object->CreateAttributes(attributeBit, true));
            break;
        }
        Refresh(object);
    }
    // The cast is unchecked, so the occluder attribute must have been created before the result is
    // used.
    static ObjectOccluderAttributes *OccluderOf(Object *object)
    {
        return static_cast<ObjectOccluderAttributes *>(object->GetAttribute(Object::kKindOccluder));
    }
    // The sensor draws share this one material and change its opacity for a draw. Tests therefore
    // read the opacity from the recorded call, and expect the material itself to be back at 255
    // afterwards.
    GFXMaterial *Purple() const { return helpers->materials[kHelperMaterialPurpleFlat]; }
};

// The eight world corners of a box sensor, and whether a line is one of the box's edges.
struct SensorBox
{
    // Bit 0 of the index picks the high end on X, bit 1 on Y and bit 2 on Z. IsEdge depends on
    // this order, so whoever fills the array must keep to it.
    Vector3 corners[8];
    Vector3 size;

    // Finds which corner each end of the line lies on and compares the two indices bit by bit.
    // Corners 1 and 3 give 1 ^ 3 = 2, an edge along Y; corners 0 and 3 give 3, a diagonal across a
    // face, which is refused.
    bool IsEdge(const Vector3 &a, const Vector3 &b) const
    {
        // Stays -1 when an end is near no corner. The difference is then taken as 0, the same as
        // for a line with both ends on one corner, and neither counts as an edge.
        s32 first = -1, second = -1;
        for (s32 k = 0; k < 8; ++k)
        {
            if (RendererHelpersEditorFixture::Near(a, corners[k]))
                first = k;
            if (RendererHelpersEditorFixture::Near(b, corners[k]))
                second = k;
        }
        // Two corners that differ on one axis only.
        const u32 differ = first < 0 || second < 0 ? 0 : u32(first ^ second);
        return differ == 1 || differ == 2 || differ == 4;
    }
};
} // namespace

TEST_F(RendererHelpersVolumesTest, EveryPassSkipsWhatItMayNotShowAndAnswersToItsFlag)
{
    struct Row
    {
        const char *name;
        u32 attributeBit;
        u32 displayFlag;
        // One signature for all four passes, so they fit in one table; the sensor and occluder
        // passes take no viewer and their lambdas ignore it.
        std::function<void(RendererHelpers &, Scene *, Object *)> pass;
        // What one shown object makes the pass draw or queue.
        std::function<size_t(RendererHelpersVolumesTest &)> drawn;
    };
    auto draws = [](RendererHelpersVolumesTest &t) { return t.Draws().size(); };
    auto lines = [](RendererHelpersVolumesTest &t) { return t.Lines().size(); };
    const Row rows[] = {
        {"colliders", Object::kAttributeCollider, kEditorShowColliders,
         [](RendererHelpers &h, Scene *s, Object *v) { h.DrawColliders(s, v); }, draws},
        {"reflectors", Object::kAttributeReflector, kEditorShowReflectors,
         [](RendererHelpers &h, Scene *s, Object *v) { h.DrawReflectors(s, v); }, lines},
        {"sensors", Object::kAttributeSensor, kEditorShowSensors,
         [](RendererHelpers &h, Scene *s, Object *) { h.DrawSensors(s); }, draws},
        {"occluders", Object::kAttributeOccluder, kEditorShowOccluders,
         [](RendererHelpers &h, Scene *s, Object *) { h.DrawOccluders(s); }, lines},
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.name);
        ClearScene();
        // Empties both the recorder and the queue first, so the count returned belongs to this one
        // run and not to the runs before it.
        auto run = [&]()
        {
            recorder->Clear();
            helpers->primitives.Clear(false);
            row.pass(*helpers, scene, viewer);
            return row.drawn(*this);
        };
        // With every flag set, an object can be missing only because of the object itself, not
        // because of the display settings.
        state->SetDisplayFlags(0xFFFFFFFFu);
        Equip(Visible(0, {-2.0f, 0.0f, 0.0f}), row.attributeBit);
        const size_t one = run();
        // A baseline of zero would let the later comparison pass without proving anything.
        ASSERT_GT(one, 0u);

        // In view, each of these is left out: a visible child of a hidden group, an object
        // that is not visible, and the scene's current camera; then one out of view.
        Object *group = Place(Object::kAttributeGroup, {2.0f, 0.0f, 0.0f});
        Object *child = Child(group, 0, 0);
        // The child is made visible by its own flag, which leaves the group above it as the reason
        // for skipping it.
        child->flags |= Object::kFlagVisible;
        Refresh(group);
        Equip(child, row.attributeBit);
        Object *hidden = Place(0, {0.0f, 2.0f, 0.0f});
        Equip(hidden, row.attributeBit);
        Equip(camera, row.attributeBit);
        Object *behind = Visible(0, {0.0f, 0.0f, 40.0f});
        Equip(behind, row.attributeBit);
        // Rules out the frustum as the reason these three are missing; for the object behind, the
        // next check shows that it is the reason.
        for (Object *object : {child, hidden, camera})
            ASSERT_TRUE(editor->IsObjectInFrustum(object));
        ASSERT_FALSE(editor->IsObjectInFrustum(behind));
        // Five objects now carry the attribute, yet the output must equal that of the first one
        // alone.
        EXPECT_EQ(run(), one);

        // With the flag clear nothing at all happens, whatever the other flags.
        state->SetDisplayFlags(0xFFFFFFFFu & ~row.displayFlag);
        EXPECT_EQ(run(), 0u);
        // Stricter than counting draws: the pass must return before it makes any device call, such
        // as setting the ambient colour or adding a light.
        EXPECT_TRUE(recorder->calls.empty());
        EXPECT_EQ(helpers->primitives.count, 0u);
    }
}

TEST_F(RendererHelpersVolumesTest, ABoxSensorShowsItsEdgesAndWhenActiveATranslucentBox)
{
    const Quaternion turn = QuarterTurnY();
    for (const bool active : {false, true})
    {
        SCOPED_TRACE(active);
        ClearScene();
        const Vector3 position = {1.0f, 2.0f, 3.0f};
        // The scale differs on X alone, so a scale applied after the turn, or to the wrong axis,
        // would move the corners.
        Object *object = Visible(0, position, turn, {2.0f, 1.0f, 1.0f});
        AddSensor(object, ObjectSensor::kShapeBox, active, {-1.0f, -1.0f, -1.0f}, {1.0f, 2.0f, 1.0f});
        recorder->Clear();
        helpers->DrawSensors(scene);

        // Scaled, the box spans (-2, -1, -1) to (2, 2, 1): centre (0, 0.5, 0), size (4, 3, 2).
        SensorBox box;
        box.size = {4.0f, 3.0f, 2.0f};
        for (u32 k = 0; k < 8; ++k)
        {
            // Follows the bit order of SensorBox: k = 5 has bits 0 and 2 set and gives (2, -1, 1).
            // The scale is already in these numbers, so only the turn and the position remain to
            // be applied.
            const Vector3 local = {(k & 1) ? 2.0f : -2.0f, (k & 2) ? 2.0f : -1.0f, (k & 4) ? 1.0f : -1.0f};
            box.corners[k] = position + turn.ApplyRotation(local);
        }
        const std::vector<HelperPrimitive> lines = Lines();
        // The count is the same whether the sensor is active or not; activity adds only the
        // translucent box.
        ASSERT_EQ(lines.size(), 12u);
        for (const HelperPrimitive &line : lines)
        {
            EXPECT_EQ(line.color, 0xFF00FF80u);
            EXPECT_TRUE(box.IsEdge(line.points[0], line.points[1]));
        }
        const std::vector<RecordedCall> draws = Draws();
        ASSERT_EQ(draws.size(), active ? 1u : 0u);
        if (active)
        {
            const RecordedCall &draw = draws[0];
            EXPECT_EQ(draw.vertexBuffer, MeshBuffer(kHelperMeshCube3));
            EXPECT_EQ(draw.material, Purple());
            EXPECT_EQ(draw.opacity, 63);
            // A translucent box that wrote depth would hide what is drawn behind it later. The
            // test stays on, so nearer things still cover the box.
            EXPECT_FALSE(draw.depthWrite);
            EXPECT_TRUE(draw.depthTest);
            // Column 3 holds the centre of the box, not the object's position: the box reaches
            // from -1 to 2 on Y, so its middle lies 0.5 above the object. The other columns are
            // the turned axes, as long as the full sizes 4, 3 and 2.
            EXPECT_TRUE(Near(Column(draw.model, 3), position + turn.ApplyRotation({0.0f, 0.5f, 0.0f})));
            EXPECT_TRUE(Near(Column(draw.model, 0), turn.ApplyRotation({4.0f, 0.0f, 0.0f})));
            EXPECT_TRUE(Near(Column(draw.model, 1), turn.ApplyRotation({0.0f, 3.0f, 0.0f})));
            EXPECT_TRUE(Near(Column(draw.model, 2), turn.ApplyRotation({0.0f, 0.0f, 2.0f})));
        }
        EXPECT_EQ(Purple()->opacity, 255);
    }
}

TEST_F(RendererHelpersVolumesTest, SphereAndCylinderSensorsDrawAtOnce)
{
    // For a sphere, being active adds the solid ball after the three rims. For the cylinder it
    // changes nothing, so both of its rows expect the same single draw.
    const struct
    {
        const char *name;
        u8 shape;
        bool active;
        // The helper meshes drawn, with their opacities.
        std::vector<std::pair<u32, u8>> drawn;
    } rows[] = {
        {"inactive sphere",
         ObjectSensor::kShapeSphere,
         false,
         {{kHelperMeshCircle, 127}, {kHelperMeshCircle, 127}, {kHelperMeshCircle, 127}}},
        {"active sphere",
         ObjectSensor::kShapeSphere,
         true,
         {{kHelperMeshCircle, 127},
          {kHelperMeshCircle, 127},
          {kHelperMeshCircle, 127},
          {kHelperMeshSphere, 63}}},
        {"cylinder", ObjectSensor::kShapeCapsule, true, {{kHelperMeshCylinder, 127}}},
        {"inactive cylinder", ObjectSensor::kShapeCapsule, false, {{kHelperMeshCylinder, 127}}},
    };
    const Quaternion turn = QuarterTurnY();
    const Vector3 position = {1.0f, 2.0f, 3.0f};
    const Vector3 x = turn.ApplyRotation({1.0f, 0.0f, 0.0f}), y = turn.ApplyRotation({0.0f, 1.0f, 0.0f}),
                  z = turn.ApplyRotation({0.0f, 0.0f, 1.0f});
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.name);
        ClearScene();
        // The scale is uneven on purpose, to show how a sphere copes with it: the radius grows by
        // the mean, (2 + 2 + 3) / 3 = 7/3, so 1.5 becomes 3.5.
        Object *object = Visible(0, position, turn, {2.0f, 2.0f, 3.0f});
        AddSensor(object, row.shape, row.active, {0.5f, 0.0f, 0.0f}, {}, 1.5f);
        recorder->Clear();
        helpers->DrawSensors(scene);

        const std::vector<RecordedCall> draws = Draws();
        ASSERT_EQ(draws.size(), row.drawn.size());
        for (size_t i = 0; i < draws.size(); ++i)
        {
            EXPECT_EQ(draws[i].vertexBuffer, MeshBuffer(row.drawn[i].first)) << i;
            EXPECT_EQ(draws[i].opacity, row.drawn[i].second) << i;
            EXPECT_EQ(draws[i].material, Purple());
        }
        // Unlike the box sensor, these shapes put no lines in the queue.
        EXPECT_EQ(helpers->primitives.count, 0u);
        EXPECT_EQ(Purple()->opacity, 255);
        EXPECT_EQ(device->colorStream, nullptr);

        if (row.shape == ObjectSensor::kShapeSphere)
        {
            const BoundingSphere sphere = SensorsOf(object)->GetSensorWorldSphere(0);
            ASSERT_NEAR(sphere.radius, 1.5f * 7.0f / 3.0f, 1e-5f);
            // Three rims about the centre, standing across the X, Y and Z axes, then the ball.
            Vector3 normals[3];
            for (size_t i = 0; i < draws.size(); ++i)
            {
                const Matrix44 &m = draws[i].model;
                EXPECT_TRUE(Near(Column(m, 3), sphere.center));
                // All three axes have the length of the radius, so the uneven scale must not
                // flatten the rims or the ball.
                for (u32 c = 0; c < 3; ++c)
                    EXPECT_NEAR(Column(m, c).GetLength(), sphere.radius, 1e-4f);
                // The third column is the normal of a rim, brought to unit length. The fourth draw
                // of the active row is the ball, which has no normal to keep.
                if (i < 3)
                    normals[i] = Column(m, 2) * (1.0f / sphere.radius);
            }
            // The sign is dropped because a rim looks the same from either side. These are world
            // axes: rims that turned with the object would have X and Z exchanged.
            EXPECT_NEAR(std::fabs(normals[0].x), 1.0f, 1e-5f);
            EXPECT_NEAR(std::fabs(normals[1].y), 1.0f, 1e-5f);
            EXPECT_NEAR(std::fabs(normals[2].z), 1.0f, 1e-5f);
        }
        else
        {
            // A cylinder of radius scale x and length scale z, centred on the object along
            // its Z axis, whatever the sensor holds.
            const Matrix44 &m = draws[0].model;
            // The mesh runs from 0 to 1 along its Z axis. Its start lands 1.5 in front of the
            // object and its end 1.5 behind, which makes up the length of 3 from scale z.
            EXPECT_TRUE(Near(m.TransformPoint({0.0f, 0.0f, 0.0f}), position + z * 1.5f));
            EXPECT_TRUE(Near(m.TransformPoint({0.0f, 0.0f, 1.0f}), position - z * 1.5f));
            EXPECT_TRUE(Near(Column(m, 0), x * 2.0f));
            EXPECT_TRUE(Near(Column(m, 1), y * 2.0f));
        }
    }
}

TEST_F(RendererHelpersVolumesTest, AnUnknownShapeEndsTheObjectsSensors)
{
    // Zero counts as unknown too. In the last row the box before the unknown shape still gives its
    // 12 lines and its translucent draw, while the sphere after it would have added four draws.
    const struct
    {
        const char *name;
        std::vector<u8> shapes;
        size_t lines;
        size_t draws;
    } rows[] = {
        {"unknown first", {7, ObjectSensor::kShapeBox}, 0, 0},
        {"zero first", {0, ObjectSensor::kShapeSphere}, 0, 0},
        {"box, unknown, sphere", {ObjectSensor::kShapeBox, 9, ObjectSensor::kShapeSphere}, 12, 1},
    };
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.name);
        ClearScene();
        Object *object = Visible(0, {0.0f, 0.0f, 0.0f});
        // The sensors are appended in the order of the row, and that order decides which of them
        // come before the unknown shape.
        for (const u8 shape : row.shapes)
            AddSensor(object, shape, true, {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f});
        recorder->Clear();
        helpers->DrawSensors(scene);
        EXPECT_EQ(Lines().size(), row.lines);
        EXPECT_EQ(Draws().size(), row.draws);
    }
}

TEST_F(RendererHelpersVolumesTest, AReflectorFrameIsItsScaledRectangleCarriedByItsGlobalMatrix)
{
    const Quaternion turn = QuarterTurnY();
    const Vector3 position = {1.0f, -1.0f, 2.0f};
    Object *mirror = Visible(Object::kAttributeReflector, position, turn, {2.0f, 1.0f, 1.0f});
    recorder->Clear();
    helpers->DrawReflectors(scene, viewer);

    // The corners (+-2, +-1, 0) in the object's space, scaled again by its matrix.
    const Vector3 own[4] = {
        {-2.0f, -1.0f, 0.0f}, {-2.0f, 1.0f, 0.0f}, {2.0f, 1.0f, 0.0f}, {2.0f, -1.0f, 0.0f}};
    const std::vector<HelperPrimitive> lines = Lines();
    ASSERT_EQ(lines.size(), 4u);
    for (u32 i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        // The X scale of 2 counts twice: it is already in the corner's 2, and the matrix doubles
        // that to 4, so the first corner is (-4, -1, 0) before the turn. Y has scale 1 and needs
        // no second factor.
        const Vector3 start = position + turn.ApplyRotation({own[i].x * 2.0f, own[i].y, 0.0f});
        // The index wraps round, so the fourth line runs from corner 3 back to corner 0 and closes
        // the frame.
        const Vector3 end =
            position + turn.ApplyRotation({own[(i + 1) % 4].x * 2.0f, own[(i + 1) % 4].y, 0.0f});
        EXPECT_TRUE(Near(lines[i].points[0], start));
        EXPECT_TRUE(Near(lines[i].points[1], end));
        EXPECT_EQ(lines[i].color, 0x2020FF80u);
    }
    // The pass lit its helpers with the headlight on a blue ambient.
    EXPECT_EQ(device->ambientColor, 0x202030FFu);
    // Exactly one light is added, and the recorded pointer must be the helpers' own headlight.
    ASSERT_EQ(recorder->Count(kGFXCallAddLight), 1u);
    EXPECT_EQ(recorder->Of(kGFXCallAddLight)[0].object, &helpers->headlight);
    (void)mirror;
}

TEST_F(RendererHelpersVolumesTest, OccluderEdgesAreQueuedInWorldSpace)
{
    const Quaternion turn = QuarterTurnY();
    const Vector3 position = {0.0f, 1.0f, -2.0f};
    Object *wall = Visible(0, position, turn, {2.0f, 2.0f, 2.0f});
    ASSERT_TRUE(wall->CreateAttributes(Object::kAttributeOccluder, true));
    const Vector3 a = {0.0f, 0.0f, 0.0f}, b = {1.0f, 0.0f, 0.0f}, c = {0.0f, 1.0f, 1.0f};
    OccluderOf(wall)->AddTriangle(a, b, c);
    // The same triangle with its corners reversed. Its edges coincide with those of the first, and
    // they are still expected, so shared edges are not merged.
    OccluderOf(wall)->AddTriangle(c, b, a);
    OccluderOf(wall)->UpdateBounds();
    Refresh(wall);
    recorder->Clear();
    helpers->DrawOccluders(scene);

    // Scale first, then turn, then position: b becomes the position plus the turned (2, 0, 0).
    auto world = [&](const Vector3 &p) { return position + turn.ApplyRotation(p * 2.0f); };
    // Each triangle gives its edges in the order first to second, second to third, third to first,
    // and the lines must arrive in that order and direction.
    const Vector3 expected[6][2] = {{a, b}, {b, c}, {c, a}, {c, b}, {b, a}, {a, c}};
    const std::vector<HelperPrimitive> lines = Lines();
    ASSERT_EQ(lines.size(), 6u);
    for (u32 i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].color, 0x640064FFu);
        EXPECT_TRUE(Near(lines[i].points[0], world(expected[i][0])));
        EXPECT_TRUE(Near(lines[i].points[1], world(expected[i][1])));
    }
    // An object without the attribute queues nothing.
    helpers->primitives.Clear(false);
    // The viewer has no occluder attribute, so this calls the per-object operation directly on an
    // object that the pass might never hand to it.
    helpers->DrawOccluderTriangles(viewer);
    EXPECT_EQ(helpers->primitives.count, 0u);
    // No draw of the pass's own.
    EXPECT_EQ(Draws().size(), 0u);
}

TEST_F(RendererHelpersVolumesTest, CollidersDrawTheirShapeInTheColliderColour)
{
    const struct
    {
        const char *name;
        u32 colliderFlags;
        bool hasCollider;
        // Whether the first recorded value is nonzero. Only the flag that follows activation makes
        // it zero; an object without the attribute is treated like one with the flag clear.
        bool firstPass;
    } rows[] = {
        {"flag clear", 0, true, true},
        {"follows activation", ObjectColliderAttributes::kFlagFollowsActivation, true, false},
        {"no collider attribute", 0, false, true},
    };
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.name);
        ClearScene();
        Object *object = Visible(0, {0.5f, 0.0f, 0.0f});
        Equip(object, Object::kAttributeCollider);
        if (!row.hasCollider)
        {
            // Equip made both the shape and the collider, so destroying the collider leaves an
            // object that still has a mesh to draw.
            object->DestroyAttributes(Object::kAttributeCollider, true);
            ASSERT_EQ(object->GetAttribute(Object::kKindCollider), nullptr);
        }
        else
        {
            // Replaces all the flags rather than adding one, so flags set at creation cannot
            // affect the row.
            static_cast<ObjectColliderAttributes *>(object->GetAttribute(Object::kKindCollider))->flags =
                row.colliderFlags;
        }
        recorder->Clear();
        // Without the attribute the shape is drawn by the per-object call. That skips the pass's
        // own setup, which is why the ambient colour and the light are checked only for the other
        // rows.
        if (row.hasCollider)
            helpers->DrawColliders(scene, viewer);
        else
            helpers->DrawColliderShape(viewer, object);

        const std::vector<RecordedCall> draws = Draws();
        ASSERT_EQ(draws.size(), 1u);
        const RecordedCall &draw = draws[0];
        EXPECT_EQ(draw.diffuse, 0x804040FFu);
        EXPECT_EQ(draw.emissive, 0x000000FFu);
        EXPECT_EQ(draw.values[0] != 0.0f, row.firstPass);
        EXPECT_EQ(draw.values[4], 3.0f);
        EXPECT_EQ(draw.material->GetFlags1() & GFXMaterial::kFlagDepthWrite, 0u);
        // Compared exactly, with no tolerance: the draw must use the object's global matrix as it
        // is, not one computed anew.
        for (u32 i = 0; i < 16; ++i)
            EXPECT_EQ(draw.model.m[i], object->transform.globalMatrix.m[i]) << i;
        if (row.hasCollider)
        {
            EXPECT_EQ(device->ambientColor, 0x302020FFu);
            EXPECT_EQ(recorder->Count(kGFXCallAddLight), 1u);
        }
    }
}

// Every pass and per-object operation of the volume passes and every helper of a selected
// object, under its name and with its arguments, checked when the tests are built.
namespace RendererHelpersVolumesOperations
{
using H = RendererHelpers;
// Most of the per-object operations share these two forms. Where there are two objects, the camera
// comes first and the object to draw second; both have the same type, so the compiler would not
// notice a swap.
typedef void (H::*OnObject)(Object *);
typedef void (H::*OnCameraAndObject)(Object *, Object *);
QEL_EXPECT_OPERATION(&H::DrawColliders, void (H::*)(Scene *, Object *));
QEL_EXPECT_OPERATION(&H::DrawReflectors, void (H::*)(Scene *, Object *));
QEL_EXPECT_OPERATION(&H::DrawSensors, void (H::*)(Scene *));
QEL_EXPECT_OPERATION(&H::DrawOccluders, void (H::*)(Scene *));
QEL_EXPECT_OPERATION(&H::DrawColliderShape, OnCameraAndObject);
QEL_EXPECT_OPERATION(&H::DrawReflectorFrame, OnCameraAndObject);
QEL_EXPECT_OPERATION(&H::DrawObjectSensors, OnObject);
QEL_EXPECT_OPERATION(&H::DrawOccluderTriangles, OnObject);
QEL_EXPECT_OPERATION(&H::DrawBoundingSphere, OnObject);
QEL_EXPECT_OPERATION(&H::DrawBoundingBox, OnObject);
QEL_EXPECT_OPERATION(&H::DrawSkeleton, OnObject);
QEL_EXPECT_OPERATION(&H::DrawSoundRange, OnObject);
// Takes the object before the scene, the reverse of the passes above, so it is spelled out here.
QEL_EXPECT_OPERATION(&H::DrawNavigationPath, void (H::*)(Object *, Scene *));
} // namespace RendererHelpersVolumesOperations
