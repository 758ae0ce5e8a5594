// The transform gizmos: the handle materials by active and shown axis, the handles' sizes
// and frames, the planar gizmo's two arrows, the state they draw in, and the move gizmo's
// colours on the headless device.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "EngineCore/HighLevel/Rendering/RendererHelpersFixture.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Drives the four gizmo draw methods through one shared member pointer type and checks what
// reaches the device. The fixture's Draw empties the recorder, makes one call and hands back that
// call's geometry draws in order: rod then handle for each axis, and for the scale gizmo a centre
// cube last. Tests read materials and vertex buffers straight from those records, and sizes by
// running real mesh vertices through the recorded model matrices. Device state is read after the
// call returns, and one finer-window fixture reads rendered pixels instead of records. Draw order
// matters throughout, since draws are picked by index.
typedef bool (RendererHelpers::*GizmoDraw)(const Vector3 &, const Quaternion &, f32, u8, bool, bool, bool);

// The components run x, y, z, w, so w = 1 alone means no turn, and a gizmo drawn with it lines up
// with the world axes.
const Quaternion kGizmoIdentity = {0.0f, 0.0f, 0.0f, 1.0f};

// Adds to the base fixture a way to call any gizmo by pointer and two lookups into the helper
// block's material and mesh tables, so that expected values are the very objects the block draws
// with.
class RendererHelpersGizmosTest : public RendererHelpersFixture
{
  public:
    // The geometry draws of one gizmo.
    std::vector<RecordedCall> Draw(GizmoDraw draw, const Vector3 &position, const Quaternion &rotation,
                                   f32 size, u8 activeAxis, bool showX = true, bool showY = true,
                                   bool showZ = true)
    {
        // Without this, draws of an earlier call would be counted too, as several tests call Draw
        // more than once on the same recorder.
        recorder->Clear();
        RendererHelpers &block = *helpers;
        // A true result is expected on every route through here, including the test that draws
        // with the arrow mesh gone and gets no geometry at all.
        EXPECT_TRUE((block.*draw)(position, rotation, size, activeAxis, showX, showY, showZ));
        return recorder->Of(kGFXCallDrawGeometry);
    }
    GFXMaterial *Material(u32 index) const { return helpers->materials[index]; }
    // In the arrow, ball and plate meshes subset 0 is the rod and subset 1 the handle; the centre
    // cube uses subset 0. The mesh slot is dereferenced unchecked, so it must not be asked for a
    // slot that a test has set to null.
    GFXVertexBuffer *SubsetBuffer(u32 mesh, u32 subset) const
    {
        return helpers->meshes[mesh]->GetSubset(subset)->GetVertexBuffer();
    }
};

// The box around a subset's vertices placed by a model matrix.
struct GizmoBounds
{
    // Opposite corners, aligned to the axes that the model matrix maps into, not to the mesh's own
    // axes.
    Vector3 lo, hi;
    Vector3 Centre() const { return (lo + hi) * 0.5f; }
    Vector3 Size() const { return hi - lo; }
};

// Transforms each vertex first and only then widens the box, so a turned handle is measured as it
// lies in the world.
GizmoBounds PlacedBounds(const GFXVertexBuffer *vertices, const Matrix44 &model)
{
    // The box starts inside out, so the first vertex sets both corners. A buffer with no vertices
    // would leave it that way, with a negative size.
    GizmoBounds bounds = {{1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f}};
    for (u32 v = 0; v < vertices->GetVertexCount(); ++v)
    {
        Vector3 p;
        // The position is taken from the first bytes of each vertex, and the stride steps over
        // whatever else the vertex holds. Copying the bytes avoids reading a Vector3 through a
        // pointer that may not be aligned for it.
        std::memcpy(&p, vertices->GetData() + v * vertices->GetStride(), sizeof(p));
        p = model.TransformPoint(p);
        bounds.lo = {std::min(bounds.lo.x, p.x), std::min(bounds.lo.y, p.y), std::min(bounds.lo.z, p.z)};
        bounds.hi = {std::max(bounds.hi.x, p.x), std::max(bounds.hi.y, p.y), std::max(bounds.hi.z, p.z)};
    }
    return bounds;
}

// Compares each component apart, so a failure tells which axis is off, with the label naming the
// handle.
void ExpectNear(const Vector3 &actual, const Vector3 &expected, f32 tolerance, const char *what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}
} // namespace

TEST_F(RendererHelpersGizmosTest, HandleMaterialsFollowTheActiveAndShownAxes)
{
    using H = RendererHelpers;
    // One letter for each handle material, to keep the table rows short: Y is yellow for an active
    // handle and D dark grey for a hidden one.
    constexpr u32 R = kHelperMaterialRedShaded, G = kHelperMaterialGreenShaded, B = kHelperMaterialBlueShaded,
                  Y = kHelperMaterialYellowShaded, D = kHelperMaterialDarkGreyShaded;
    const struct
    {
        const char *name;
        GizmoDraw draw;
        u32 mesh;
        // 1, 2 and 3 pick X, Y and Z, 4 picks all of them and 0 none. A value past 4, such as the
        // 5 below, highlights nothing.
        u8 activeAxis;
        // Hiding wins over being active: with axis 4 and Z hidden, the X and Y handles are yellow
        // but Z is dark grey. A hidden axis is still drawn, so it does not change the number of
        // draws.
        bool show[3];
        // Expected handle materials in draw order. The planar rows hold two, for X and Z, and the
        // scale rows a fourth for the centre cube, which stays dark grey even when all axes are
        // active.
        std::vector<u32> handles;
    } cases[] = {
        {"move, none active", &H::DrawMoveGizmo, kHelperMeshArrow, 0, {true, true, true}, {R, G, B}},
        {"move, all active", &H::DrawMoveGizmo, kHelperMeshArrow, 4, {true, true, true}, {Y, Y, Y}},
        {"move, Y active", &H::DrawMoveGizmo, kHelperMeshArrow, 2, {true, true, true}, {R, Y, B}},
        {"move, X active but hidden", &H::DrawMoveGizmo, kHelperMeshArrow, 1, {false, true, true}, {D, G, B}},
        {"move, all active, Z hidden",
         &H::DrawMoveGizmo,
         kHelperMeshArrow,
         4,
         {true, true, false},
         {Y, Y, D}},
        {"rotate, axis 5 is no handle",
         &H::DrawRotateGizmo,
         kHelperMeshBallAxis,
         5,
         {true, true, true},
         {R, G, B}},
        {"rotate, Z active", &H::DrawRotateGizmo, kHelperMeshBallAxis, 3, {true, true, true}, {R, G, Y}},
        {"scale, all active", &H::DrawScaleGizmo, kHelperMeshPlateAxis, 4, {true, true, true}, {Y, Y, Y, D}},
        {"scale, all hidden",
         &H::DrawScaleGizmo,
         kHelperMeshPlateAxis,
         1,
         {false, false, false},
         {D, D, D, D}},
        {"planar, all active", &H::DrawPlanarMoveGizmo, kHelperMeshArrow, 4, {true, false, true}, {Y, Y}},
        {"planar, Y active", &H::DrawPlanarMoveGizmo, kHelperMeshArrow, 2, {true, true, true}, {R, B}},
    };
    for (const auto &c : cases)
    {
        const std::vector<RecordedCall> draws = Draw(c.draw, {1.0f, 2.0f, 3.0f}, kGizmoIdentity, 2.0f,
                                                     c.activeAxis, c.show[0], c.show[1], c.show[2]);
        const bool scale = c.draw == &H::DrawScaleGizmo;
        // The centre cube has no rod, so it is taken off before counting pairs: a scale row has 4
        // entries, hence 3 axes and 2 * 3 + 1 = 7 draws, while a move row has 6 and a planar row
        // 4.
        const u32 axes = u32(c.handles.size()) - (scale ? 1 : 0);
        // Asserted rather than expected, because the loop below indexes the draws by axis.
        ASSERT_EQ(draws.size(), 2 * axes + (scale ? 1 : 0)) << c.name;
        for (u32 a = 0; a < axes; ++a)
        {
            // Each axis draws its rod in flat dark grey, then its handle.
            const RecordedCall &rod = draws[2 * a], &handle = draws[2 * a + 1];
            EXPECT_EQ(rod.material, Material(kHelperMaterialDarkGreyFlat)) << c.name << " rod " << a;
            EXPECT_EQ(rod.vertexBuffer, SubsetBuffer(c.mesh, 0)) << c.name << " rod " << a;
            EXPECT_EQ(handle.material, Material(c.handles[a])) << c.name << " handle " << a;
            EXPECT_EQ(handle.vertexBuffer, SubsetBuffer(c.mesh, 1)) << c.name << " handle " << a;
        }
        if (scale)
        {
            EXPECT_EQ(draws.back().material, Material(kHelperMaterialDarkGreyShaded)) << c.name << " centre";
            EXPECT_EQ(draws.back().vertexBuffer, SubsetBuffer(kHelperMeshCube3, 0)) << c.name << " centre";
        }
    }
}

TEST_F(RendererHelpersGizmosTest, HandlesHaveTheirSizesWithTheGizmoScale)
{
    const Vector3 centre = {1.0f, 2.0f, 3.0f};
    // Absolute, and small beside the thinnest measure taken here, the rod's 0.08 width at scale 8.
    const f32 tolerance = 1e-4f;

    // The move gizmo's X arrow: its rod from the centre to 0.7 s, its cone on to s.
    std::vector<RecordedCall> draws = Draw(&RendererHelpers::DrawMoveGizmo, centre, kGizmoIdentity, 8.0f, 0);
    ASSERT_EQ(draws.size(), 6u);
    // Draws 0 and 1 are the X rod and cone. At s = 8 the rod ends at 0.7 * 8 = 5.6 and the cone
    // starts at the same place, so the two meet without a gap.
    const GizmoBounds rod = PlacedBounds(SubsetBuffer(kHelperMeshArrow, 0), draws[0].model);
    const GizmoBounds cone = PlacedBounds(SubsetBuffer(kHelperMeshArrow, 1), draws[1].model);
    EXPECT_NEAR(rod.lo.x, centre.x, tolerance) << "rod start";
    EXPECT_NEAR(rod.hi.x, centre.x + 5.6f, tolerance) << "rod end";
    // The larger of the two cross extents stands for the diameter: 2 * 0.005 * 8 = 0.08.
    EXPECT_NEAR(std::max(rod.Size().y, rod.Size().z), 2.0f * 0.04f, tolerance) << "rod radius 0.005 s";
    EXPECT_NEAR(cone.lo.x, centre.x + 5.6f, tolerance) << "cone start";
    EXPECT_NEAR(cone.hi.x, centre.x + 8.0f, tolerance) << "cone tip";
    EXPECT_NEAR(std::max(cone.Size().y, cone.Size().z), 2.0f * 0.64f, tolerance) << "cone radius 0.08 s";
    // The Y and Z arrows point up their own axes.
    ExpectNear(PlacedBounds(SubsetBuffer(kHelperMeshArrow, 1), draws[3].model).Centre() - centre,
               {0.0f, 6.8f, 0.0f}, 0.05f, "Y cone");
    // The cone spans 5.6 to 8 along its axis, so its middle is at 6.8. Draw 3 is the Y cone and
    // draw 5 the Z cone, each following its rod.
    ExpectNear(PlacedBounds(SubsetBuffer(kHelperMeshArrow, 1), draws[5].model).Centre() - centre,
               {0.0f, 0.0f, 6.8f}, 0.05f, "Z cone");

    // The rotate gizmo's Y ball, scaled evenly.
    draws = Draw(&RendererHelpers::DrawRotateGizmo, centre, kGizmoIdentity, 8.0f, 0);
    ASSERT_EQ(draws.size(), 6u);
    const GizmoBounds ball = PlacedBounds(SubsetBuffer(kHelperMeshBallAxis, 1), draws[3].model);
    // The ball sits at 0.8 * 8 = 6.4 on its axis, and its radius of 0.1 * 8 = 0.8 makes it 1.6
    // across. Equal extents on all three axes show that it is not squashed like a scaled arrow
    // would be.
    ExpectNear(ball.Centre(), centre + Vector3{0.0f, 6.4f, 0.0f}, tolerance, "ball centre");
    ExpectNear(ball.Size(), {1.6f, 1.6f, 1.6f}, tolerance, "ball radius 0.1 s");

    // The scale gizmo's X plate at 0.8 s, 0.15 s thick, and its centre cube of side 0.15 s.
    draws = Draw(&RendererHelpers::DrawScaleGizmo, centre, kGizmoIdentity, 8.0f, 0);
    ASSERT_EQ(draws.size(), 7u);
    const GizmoBounds plate = PlacedBounds(SubsetBuffer(kHelperMeshPlateAxis, 1), draws[1].model);
    ExpectNear(plate.Centre(), centre + Vector3{6.4f, 0.0f, 0.0f}, tolerance, "plate centre");
    // 0.15 * 8 = 1.2 on each side; the centre cube has the same side, so it reaches 0.6 either way
    // from the centre.
    ExpectNear(plate.Size(), {1.2f, 1.2f, 1.2f}, tolerance, "plate of 0.15 s");
    const GizmoBounds cube = PlacedBounds(SubsetBuffer(kHelperMeshCube3, 0), draws[6].model);
    ExpectNear(cube.lo, centre - Vector3{0.6f, 0.6f, 0.6f}, tolerance, "centre cube");
    ExpectNear(cube.hi, centre + Vector3{0.6f, 0.6f, 0.6f}, tolerance, "centre cube");
}

TEST_F(RendererHelpersGizmosTest, HandlesTurnWithTheGizmoFrame)
{
    // A quarter turn about Z takes the frame's X to world Y and its Y to world -X; Z stays.
    Quaternion turn;
    turn.SetFromAxisAngle({0.0f, 0.0f, 1.0f}, 1.5707964f);
    // Expected directions come from the quaternion itself, so the test holds the gizmo to the
    // engine's own sense of rotation.
    const Vector3 x = turn.ApplyRotation({1.0f, 0.0f, 0.0f}), y = turn.ApplyRotation({0.0f, 1.0f, 0.0f});
    const std::vector<RecordedCall> draws =
        Draw(&RendererHelpers::DrawMoveGizmo, {0.0f, 0.0f, 0.0f}, turn, 2.0f, 0);
    ASSERT_EQ(draws.size(), 6u);
    const struct
    {
        const char *name;
        // Odd indices are the handles; the rods at 0, 2 and 4 are not looked at here.
        u32 draw;
        Vector3 along;
    } axes[] = {{"X", 1, x}, {"Y", 3, y}, {"Z", 5, {0.0f, 0.0f, 1.0f}}};
    for (const auto &axis : axes)
    {
        const Matrix44 &m = draws[axis.draw].model;
        // Elements 8 to 10 are the model's third column, where the mesh's Z axis lands. The arrow
        // mesh runs along its own Z, so this column has the arrow's direction and the length s =
        // 2.
        ExpectNear({m.m[8], m.m[9], m.m[10]}, axis.along * 2.0f, 1e-5f, axis.name);
        // The arrow's width, 0.1 s, lies across it.
        EXPECT_NEAR(Vector3({m.m[0], m.m[1], m.m[2]}).GetLength(), 0.2f, 1e-5f) << axis.name;
        // Width and length scale apart: 0.1 * 2 = 0.2 across against 2 along. Only the lengths of
        // the two cross columns are fixed, so the arrow may be rolled about its own axis.
        EXPECT_NEAR(Vector3({m.m[4], m.m[5], m.m[6]}).GetLength(), 0.2f, 1e-5f) << axis.name;
    }
}

TEST_F(RendererHelpersGizmosTest, ThePlanarGizmoDrawsOnlyItsXAndZArrows)
{
    // Whether Y is asked for or not must make no difference.
    for (bool showY : {true, false})
    {
        const std::vector<RecordedCall> draws = Draw(
            &RendererHelpers::DrawPlanarMoveGizmo, {0.0f, 0.0f, 0.0f}, kGizmoIdentity, 1.0f, 0, true, showY);
        ASSERT_EQ(draws.size(), 4u) << showY;
        // Each direction appears twice because a rod and its cone share it.
        const Vector3 along[4] = {
            {1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}};
        for (u32 i = 0; i < 4; ++i)
        {
            const Matrix44 &m = draws[i].model;
            ExpectNear({m.m[8], m.m[9], m.m[10]}, along[i], 1e-5f, "arrow axis");
            // Even draws are rods, subset 0, and odd ones cones, subset 1.
            EXPECT_EQ(draws[i].vertexBuffer, SubsetBuffer(kHelperMeshArrow, i % 2)) << i;
        }
        EXPECT_EQ(draws[1].material, Material(kHelperMaterialRedShaded));
        EXPECT_EQ(draws[3].material, Material(kHelperMaterialBlueShaded));
    }
}

TEST_F(RendererHelpersGizmosTest, EachGizmoDrawsLitByTheHeadlightWithDepthWrites)
{
    GFXVertexBuffer *colours = SubsetBuffer(kHelperMeshCube, 0);
    // Counted before the buffer is bound as a colour stream, so the same count afterwards shows
    // that the stream's reference was given back.
    const u32 references = colours->GetRefCount();
    const Matrix44 joint = {};
    for (GizmoDraw draw : {&RendererHelpers::DrawMoveGizmo, &RendererHelpers::DrawPlanarMoveGizmo,
                           &RendererHelpers::DrawRotateGizmo, &RendererHelpers::DrawScaleGizmo})
    {
        // Whatever the pass before left.
        ReplaceReference(device->colorStream, colours);
        // The device is handed a pointer to the matrix, so joint is declared outside the loop to
        // outlive the draws.
        device->skinMatrices.Add(&joint);
        device->fogEnabled = 1;
        // The state is spoilt again for each gizmo, as the one before has already put it right and
        // would hide a gizmo that sets nothing itself.
        device->SetDepthState(false, false);
        device->SetColorWriteEnable(false);
        device->ambientColor = 0xFFFFFFFFu;
        const std::vector<RecordedCall> draws = Draw(draw, {0.0f, 0.0f, 0.0f}, kGizmoIdentity, 1.0f, 0);
        ASSERT_FALSE(draws.empty());
        for (const RecordedCall &call : draws)
        {
            // Depth state is taken from each recorded call, so it must hold at every draw, while
            // the checks after this loop read what the gizmo leaves on the device.
            EXPECT_TRUE(call.depthTest);
            EXPECT_TRUE(call.depthWrite);
        }
        EXPECT_EQ(device->colorStream, nullptr);
        EXPECT_EQ(colours->GetRefCount(), references);
        EXPECT_EQ(device->skinMatrices.count, 0u);
        EXPECT_EQ(device->fogEnabled, 0);
        for (u32 channel = 0; channel < 4; ++channel)
            EXPECT_EQ(device->colorWrite[channel], 1) << channel;
        // The headlight is the one light, and the ambient is black.
        ASSERT_EQ(device->directionalLights.count, 1u);
        // Compared by address: the device must refer to the helper block's own light, not to an
        // equal one.
        EXPECT_EQ(device->directionalLights.items[0], &helpers->headlight);
        EXPECT_EQ(device->ambientColor, 0x000000FFu);
    }
}

TEST_F(RendererHelpersGizmosTest, AMissingHandleMeshOrMaterialDrawsNothingInItsPlace)
{
    helpers->materials[kHelperMaterialRedShaded]->Release();
    // The slot is cleared along with the release, so the block is left with no pointer to a
    // material it gave up.
    helpers->materials[kHelperMaterialRedShaded] = nullptr;
    std::vector<RecordedCall> draws =
        Draw(&RendererHelpers::DrawMoveGizmo, {0.0f, 0.0f, 0.0f}, kGizmoIdentity, 1.0f, 0);
    // Only the handle is skipped; its rod uses another material and is still drawn, giving 6 - 1
    // draws.
    ASSERT_EQ(draws.size(), 5u) << "all but the X cone";
    for (const RecordedCall &call : draws)
        EXPECT_NE(call.material, nullptr);
    // Active, the X cone has a material again.
    EXPECT_EQ(Draw(&RendererHelpers::DrawMoveGizmo, {0.0f, 0.0f, 0.0f}, kGizmoIdentity, 1.0f, 1).size(), 6u);

    // The changes add up within this test: the red material is still gone, so the scale gizmo
    // loses its X plate as well as the cube, 7 - 2 = 5.
    helpers->meshes[kHelperMeshCube3]->Release();
    helpers->meshes[kHelperMeshCube3] = nullptr;
    EXPECT_EQ(Draw(&RendererHelpers::DrawScaleGizmo, {0.0f, 0.0f, 0.0f}, kGizmoIdentity, 1.0f, 0).size(), 5u)
        << "neither the X plate nor the centre cube";
    helpers->meshes[kHelperMeshArrow]->Release();
    helpers->meshes[kHelperMeshArrow] = nullptr;
    EXPECT_TRUE(Draw(&RendererHelpers::DrawMoveGizmo, {0.0f, 0.0f, 0.0f}, kGizmoIdentity, 1.0f, 0).empty());
    // Counts only the last call, since Draw cleared the recorder: without the mesh not even a
    // buffer is bound.
    EXPECT_EQ(recorder->Count(kGFXCallSetVertexBuffer), 0u);
}

TEST_F(RendererHelpersGizmosTest, EveryGizmoOperationExistsWithItsArguments)
{
    using H = RendererHelpers;
    // The table builds only while all four methods keep the GizmoDraw signature, so a changed
    // argument list stops the build before any test runs.
    const struct
    {
        const char *name;
        GizmoDraw draw;
    } operations[] = {
        {"DrawMoveGizmo", &H::DrawMoveGizmo},
        {"DrawPlanarMoveGizmo", &H::DrawPlanarMoveGizmo},
        {"DrawRotateGizmo", &H::DrawRotateGizmo},
        {"DrawScaleGizmo", &H::DrawScaleGizmo},
    };
    for (const auto &operation : operations)
        EXPECT_FALSE(Draw(operation.draw, {0.0f, 0.0f, 0.0f}, kGizmoIdentity, 1.0f, 0).empty())
            << operation.name;
}

// A finer window, so that the arrows are several pixels wide.
class RendererHelpersGizmoPixelsTest : public RendererHelpersGizmosTest
{
  public:
    // With a view two units wide this gives 64 pixels to a unit, which makes the cone of a 0.8
    // gizmo 2 * 0.064 * 64, about 8 pixels, wide at its base.
    u32 FrameSize() const override { return 128; }
};

TEST_F(RendererHelpersGizmoPixelsTest, TheMoveGizmoShowsItsRedGreenAndBlueHandlesOnTheHeadlessDevice)
{
    // Looking down -Z at the origin: X to the right, Y up, and the Z arrow towards the eye.
    Matrix44 view;
    view.SetIdentity();
    // Moving the world by -5 along Z puts the eye at Z = 5, so the origin falls well between the
    // near and far planes at 0.1 and 10.
    view.m[14] = -5.0f;
    device->SetViewProjection(view, nullptr);
    // Set after the view, so that the call above cannot replace it. Being orthographic, it keeps
    // pixel offsets proportional to world ones, which the sample positions rely on.
    device->projectionMatrix.SetOrthographic({-1.0f, -1.0f}, {1.0f, 1.0f}, 0.1f, 10.0f, false);
    device->Clear(true, true, false, true, 0x000000FFu, true, true, true, true);
    // Called directly rather than through Draw, since the pixels are read here and not the
    // recorded calls.
    ASSERT_TRUE(helpers->DrawMoveGizmo({0.0f, 0.0f, 0.0f}, kGizmoIdentity, 0.8f, 0, true, true, true));

    const u32 half = FrameSize() / 2;
    // Three quarters of the way along an arrow is on its cone, about 7 pixels wide there; the
    // rods, 0.004 units thick, cover no pixel.
    const u32 along = u32(0.75f * 0.8f * half);
    const struct
    {
        const char *name;
        // Y grows upwards, so a pixel above the centre has the larger y.
        u32 x, y;
        u32 channel;
    } handles[] = {
        {"X cone, red, right of the centre", half + along, half, 0},
        {"Y cone, green, above it", half, half + along, 1},
        {"Z cone, blue, over the centre", half, half, 2},
    };
    for (const auto &handle : handles)
    {
        const std::vector<u8> p = Pixel(handle.x, handle.y);
        for (u32 c = 0; c < 3; ++c)
        {
            // The wide gap between 40 and 10 leaves room for shading while still telling a pure
            // handle colour from a grey or mixed one.
            if (c == handle.channel)
                EXPECT_GT(p[c], 40) << handle.name;
            else
                EXPECT_LT(p[c], 10) << handle.name << " channel " << c;
        }
    }
    // Opposite the arrows the clear colour stays.
    for (const std::vector<u8> &p : {Pixel(half - along, half), Pixel(half, half - along)})
        EXPECT_LT(p[0] + p[1] + p[2], 10);
}
