// The effect helper: each emitter's locator and emission shape, and each trail's segment, with
// their meshes, opacities and model matrices.
#include <cmath>
#include <vector>

#include "EngineCore/HighLevel/Rendering/RendererHelpersEditorFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

namespace
{
class RendererHelpersEffectsTest : public RendererHelpersEditorFixture
{
  public:
    // An effect object at `position` with one emitter of a new particle system of that shape,
    // angle (degrees) and size; shape -1 gives the emitter no system.
    Object *Effect(const Vector3 &position, s32 shape, f32 angleDegrees = 0.0f, f32 size = 0.0f)
    {
        Object *object = Visible(Object::kAttributeSfx, position);
        GFXParticleSystem *system = nullptr;
        if (shape >= 0)
        {
            system = NewParticleSystem(u8(shape));
            system->SetShapeParameter(0, angleDegrees * 0.017453292f);
            system->SetShapeParameter(1, size);
        }
        emitter = SfxOf(object)->AddParticleSystem(system);
        EXPECT_NE(emitter, nullptr);
        return object;
    }
    static void Turn(Object *object, const Quaternion &rotation)
    {
        object->transform.SetRotation(rotation, Transform::kParentSpace);
        Refresh(object);
    }
    std::vector<RecordedCall> DrawHelperOf(Object *object)
    {
        recorder->Clear();
        EXPECT_TRUE(helpers->DrawSfxHelper(object));
        return Draws();
    }

    GFXParticleSystemInstance *emitter = nullptr;
};

// Draws 0 to 2 are the emitter's locator: three circles of radius 0.1 at the emitter.
void ExpectLocator(const std::vector<RecordedCall> &draws, const GFXVertexBuffer *circle, const Vector3 &at)
{
    for (u32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[i].vertexBuffer, circle);
        EXPECT_EQ(draws[i].opacity, 127);
        EXPECT_NEAR(draws[i].model.m[12], at.x, 1e-5f);
        EXPECT_NEAR(draws[i].model.m[13], at.y, 1e-5f);
        EXPECT_NEAR(draws[i].model.m[14], at.z, 1e-5f);
        const f32 radius =
            std::sqrt(draws[i].model.m[0] * draws[i].model.m[0] + draws[i].model.m[1] * draws[i].model.m[1] +
                      draws[i].model.m[2] * draws[i].model.m[2]);
        EXPECT_NEAR(radius, 0.1f, 1e-6f);
    }
}
} // namespace

TEST_F(RendererHelpersEffectsTest, ConeOpensOneUnitBehindTheEmitterFaintly)
{
    const struct
    {
        f32 angle;
        f32 radius;
    } rows[] = {{45.0f, 1.0f}, {26.565051f, 0.5f}, {89.9f, 100.0f}};
    View();
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.angle);
        const Vector3 p = {1.0f, 2.0f, 3.0f};
        Object *object = Effect(p, GFXParticleSystem::kShapeCone, row.angle);
        const std::vector<RecordedCall> draws = DrawHelperOf(object);
        ASSERT_EQ(draws.size(), 4u);
        ExpectLocator(draws, MeshBuffer(kHelperMeshCircle), p);
        const RecordedCall &cone = draws[3];
        EXPECT_EQ(cone.vertexBuffer, MeshBuffer(kHelperMeshCone));
        EXPECT_EQ(cone.material, helpers->materials[kHelperMaterialBlueFlat]);
        EXPECT_EQ(cone.opacity, 31);
        EXPECT_TRUE(cone.depthTest);
        EXPECT_FALSE(cone.depthWrite);
        // The base lies one unit along -Z, the apex at the emitter.
        EXPECT_TRUE(Near(Origin(cone.model), p - Vector3{0.0f, 0.0f, 1.0f}, 1e-5f));
        EXPECT_TRUE(Near(Column(cone.model, 0), {row.radius, 0.0f, 0.0f}, row.radius * 1e-5f));
        EXPECT_TRUE(Near(Column(cone.model, 1), {0.0f, row.radius, 0.0f}, row.radius * 1e-5f));
        EXPECT_TRUE(Near(Column(cone.model, 2), {0.0f, 0.0f, 1.0f}, 1e-6f));
        EXPECT_EQ(helpers->materials[kHelperMaterialBlueFlat]->opacity, 255);
    }
}

TEST_F(RendererHelpersEffectsTest, SphereShapeKeepsTheWorldPlanesWhileTheDiscTurnsWithObjectAndEmitter)
{
    View();
    Object *sphere = Effect({0.0f, 0.0f, 0.0f}, GFXParticleSystem::kShapeSphere, 0.0f, 2.0f);
    const std::vector<RecordedCall> still = DrawHelperOf(sphere);
    Turn(sphere, QuarterTurnY());
    const std::vector<RecordedCall> turned = DrawHelperOf(sphere);
    ASSERT_EQ(still.size(), 6u);
    ASSERT_EQ(turned.size(), 6u);
    const Vector3 normals[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    for (u32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(turned[3 + i].vertexBuffer, MeshBuffer(kHelperMeshCircle));
        EXPECT_TRUE(Near(Column(turned[3 + i].model, 2), normals[i] * 2.0f, 1e-5f));
        for (u32 c = 0; c < 3; ++c)
            EXPECT_TRUE(Near(Column(turned[3 + i].model, c), Column(still[3 + i].model, c), 1e-6f));
    }

    // The disc lies in the emitter's XY plane: the emitter turns its particles by the inverse
    // of its rotation, and the object carries them.
    Object *disc = Effect({4.0f, 0.0f, 0.0f}, GFXParticleSystem::kShapeDisc, 0.0f, 2.0f);
    Quaternion tilt;
    tilt.SetFromAxisAngle({1.0f, 0.0f, 0.0f}, 0.5f);
    emitter->rotation = tilt;
    const Quaternion objectTurn = QuarterTurnY();
    Turn(disc, objectTurn);
    const std::vector<RecordedCall> draws = DrawHelperOf(disc);
    ASSERT_EQ(draws.size(), 4u);
    const Vector3 emitterZ = objectTurn.ApplyRotation(tilt.RotateVector({0.0f, 0.0f, 1.0f}));
    EXPECT_TRUE(Near(Column(draws[3].model, 2), emitterZ * 2.0f, 1e-5f));
    EXPECT_NEAR(Column(draws[3].model, 0).GetLength(), 2.0f, 1e-5f);
    EXPECT_TRUE(Near(Origin(draws[3].model), {4.0f, 0.0f, 0.0f}, 1e-5f));
    // Unturned, the disc lies in the world's XY plane.
    emitter->rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    Turn(disc, {0.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_TRUE(Near(Column(DrawHelperOf(disc)[3].model, 2), {0.0f, 0.0f, 2.0f}, 1e-6f));
}

TEST_F(RendererHelpersEffectsTest, PointShapeShowsOnlyItsLocatorAndAnEmitterWithoutSystemNothing)
{
    View();
    const Vector3 p = {-1.0f, 0.5f, 2.0f};
    Object *point = Effect(p, GFXParticleSystem::kShapePoint);
    std::vector<RecordedCall> draws = DrawHelperOf(point);
    ASSERT_EQ(draws.size(), 3u);
    ExpectLocator(draws, MeshBuffer(kHelperMeshCircle), p);
    EXPECT_EQ(draws[0].material, helpers->materials[kHelperMaterialBlueFlat]);
    EXPECT_EQ(helpers->materials[kHelperMaterialBlueFlat]->opacity, 255);

    // An emitter whose system is gone is skipped whole; the next one still shows.
    Object *empty = Effect(p, -1);
    EXPECT_TRUE(DrawHelperOf(empty).empty());
    EXPECT_EQ(recorder->Count(kGFXCallSetMaterial), 0u);
    GFXParticleSystemInstance *second =
        SfxOf(empty)->AddParticleSystem(SfxOf(point)->GetParticleSystemAt(0)->GetSystem());
    ASSERT_NE(second, nullptr);
    second->position = {0.0f, 1.0f, 0.0f};
    EXPECT_EQ(DrawHelperOf(empty).size(), 3u);
    EXPECT_NEAR(Draws()[0].model.m[13], 1.5f, 1e-6f);
}

TEST_F(RendererHelpersEffectsTest, LineShapeIsASegmentAlongTheEmittersScaledX)
{
    View();
    Object *object = Effect({1.0f, 0.0f, 0.0f}, GFXParticleSystem::kShapeLine, 0.0f, 3.0f);
    object->transform.scale = {2.0f, 1.0f, 1.0f};
    object->transform.flags |= Transform::kHasScale;
    // The emitter's place is carried by the object's scale too.
    emitter->position = {0.5f, 0.0f, 0.0f};
    Refresh(object);
    const std::vector<RecordedCall> draws = DrawHelperOf(object);
    ASSERT_EQ(draws.size(), 4u);
    ExpectLocator(draws, MeshBuffer(kHelperMeshCircle), {2.0f, 0.0f, 0.0f});
    // The unit circle flattened to X runs from -6 to 6: 12 long.
    EXPECT_EQ(draws[3].vertexBuffer, MeshBuffer(kHelperMeshCircle));
    EXPECT_TRUE(Near(Column(draws[3].model, 0), {6.0f, 0.0f, 0.0f}, 1e-5f));
    EXPECT_TRUE(Near(Column(draws[3].model, 1), {0.0f, 0.0f, 0.0f}, 0.0f));
    EXPECT_TRUE(Near(Column(draws[3].model, 2), {0.0f, 0.0f, 0.0f}, 0.0f));
    EXPECT_TRUE(Near(Origin(draws[3].model), {2.0f, 0.0f, 0.0f}, 1e-5f));

    // Turned with its emitter, the segment follows the emitter's X axis.
    Quaternion spin;
    spin.SetFromAxisAngle({0.0f, 0.0f, 1.0f}, 1.5707964f);
    emitter->rotation = spin;
    const Vector3 along = spin.RotateVector({1.0f, 0.0f, 0.0f}) * 6.0f;
    EXPECT_TRUE(Near(Column(DrawHelperOf(object)[3].model, 0), along, 1e-5f));
}

TEST_F(RendererHelpersEffectsTest, TrailIsTheSegmentBetweenItsAnchors)
{
    View();
    Object *object = Visible(Object::kAttributeSfx, {1.0f, 2.0f, 3.0f});
    object->transform.scale = {2.0f, 2.0f, 2.0f};
    object->transform.flags |= Transform::kHasScale;
    Refresh(object);
    GFXPolygonTrailInstance *trail = SfxOf(object)->AddPolygonTrail(nullptr);
    ASSERT_NE(trail, nullptr);
    trail->anchor0 = {0.0f, 1.0f, 0.0f};
    trail->anchor1 = {1.0f, -1.0f, 0.5f};
    std::vector<RecordedCall> draws = DrawHelperOf(object);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].vertexBuffer, MeshBuffer(kHelperMeshDiagonal));
    EXPECT_EQ(draws[0].primitiveType, kGFXPrimitiveLines);
    EXPECT_EQ(draws[0].material, helpers->materials[kHelperMaterialBlueFlat]);
    EXPECT_EQ(draws[0].opacity, 127);
    // (0, 0, 0) goes to anchor 0 and (1, 1, 1) to anchor 1, both in the world.
    const Vector3 a = {1.0f, 4.0f, 3.0f}, b = {3.0f, 0.0f, 4.0f};
    EXPECT_TRUE(Near(draws[0].model.TransformPoint({0.0f, 0.0f, 0.0f}), a, 1e-5f));
    EXPECT_TRUE(Near(draws[0].model.TransformPoint({1.0f, 1.0f, 1.0f}), b, 1e-5f));
    EXPECT_EQ(helpers->materials[kHelperMaterialBlueFlat]->opacity, 255);

    // Anchors that coincide give a segment of no length, still drawn.
    trail->anchor1 = trail->anchor0;
    draws = DrawHelperOf(object);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_TRUE(Near(draws[0].model.TransformPoint({1.0f, 1.0f, 1.0f}), a, 1e-5f));
}
