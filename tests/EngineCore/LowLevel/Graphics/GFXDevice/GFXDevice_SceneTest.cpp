// GFXDevice: camera values from the view matrix against an independent computation in double
// precision, model inverses, light filing, projectors, texture-coordinate transforms, fades,
// the program override and the render-state shortcuts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"

namespace
{
// A camera placed in the world: rotation by `angle` radians about `axis` (right-handed, the
// textbook Rodrigues matrix), then moved to `position`.
struct Camera
{
    // Need not be of unit length, since Rotation() normalises it, but must not be zero: the
    // division by its length would fill the matrix with NaN.
    double axis[3];
    double angle;
    double position[3];
};

// The camera's world rotation R as rows of doubles; its columns are the camera's axes.
void Rotation(const Camera &camera, double r[3][3])
{
    const double n = std::sqrt(camera.axis[0] * camera.axis[0] + camera.axis[1] * camera.axis[1] +
                               camera.axis[2] * camera.axis[2]);
    const double x = camera.axis[0] / n, y = camera.axis[1] / n, z = camera.axis[2] / n;
    const double c = std::cos(camera.angle), s = std::sin(camera.angle), t = 1.0 - c;
    // Rows of the matrix for a unit axis. For the axis (0, 1, 0) they become {c, 0, s}, {0, 1, 0}
    // and {-s, 0, c}, so a positive angle turns +z towards +x.
    const double m[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                            {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                            {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = m[i][j];
}

// The view matrix is the inverse of the camera's world matrix [R | p]: [Rᵀ | -Rᵀp], stored
// column-major (element of row i, column j at 4j + i).
Matrix44 ViewOf(const Camera &camera)
{
    double r[3][3];
    Rotation(camera, r);
    // Needs no initial value: the loop writes the rotation, the translation and elements 3, 7 and
    // 11, and element 15 follows after it.
    Matrix44 view;
    for (int i = 0; i < 3; ++i)
    {
        double translation = 0.0;
        for (int j = 0; j < 3; ++j)
        {
            // The indices of r are swapped on purpose: the inverse of a rotation is its transpose.
            // The sum for the translation stays in double and is rounded to f32 once, so the
            // expected values add little error of their own.
            view.m[4 * j + i] = f32(r[j][i]);
            translation -= r[j][i] * camera.position[j];
        }
        view.m[12 + i] = f32(translation);
        view.m[4 * i + 3] = 0.0f;
    }
    view.m[15] = 1.0f;
    return view;
}

// The tolerance is absolute, which suits unit axes and small positions. Positions in the hundreds
// or thousands need a tolerance that grows with them, as in the camera test.
void ExpectNear(const Vector3 &v, double x, double y, double z, const char *what)
{
    EXPECT_NEAR(v.x, x, 1e-4) << what;
    EXPECT_NEAR(v.y, y, 1e-4) << what;
    EXPECT_NEAR(v.z, z, 1e-4) << what;
}

// Checks a single product, which is enough for square matrices: an inverse from one side is also
// the inverse from the other. The diagonal elements are 0, 5, 10 and 15, the multiples of 5.
void ExpectIdentity(const Matrix44 &a, const Matrix44 &b)
{
    Matrix44 product;
    product.Multiply(a, b);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f) << i;
}

// The device belongs to the fixture, so each test gets a new one, while the driver type and the
// current cache are static and outlive a test unless they are reset.
class GFXDeviceSceneTest : public ::testing::Test
{
  protected:
    // Tests make a cache current that is a local of the test body and is already destroyed when
    // this runs. The static pointer to it has to be cleared before the device is destroyed and
    // before the next test starts. The driver type is set before MakeCurrent(), in the same order
    // as in the tests, and goes back to none last.
    void TearDown() override
    {
        GFXDeviceState::SetDriverType(kGFXDriverGLES2);
        GFXDeviceState::MakeCurrent(nullptr);
        GFXDeviceState::SetDriverType(kGFXDriverNone);
    }
    GFXDevice device;
};
} // namespace

TEST_F(GFXDeviceSceneTest, TheCameraComesOutOfTheViewMatrix)
{
    // The first camera gives the identity. The others cover negative angles, axes that are not of
    // unit length, turns close to half a circle (2.9, 3.1 and -3.0 radians) and positions far from
    // the origin.
    const Camera cameras[] = {
        {{0.0, 1.0, 0.0}, 0.0, {0.0, 0.0, 0.0}},     {{0.0, 1.0, 0.0}, 1.2, {3.0, -2.0, 5.0}},
        {{1.0, 0.0, 0.0}, -0.7, {-10.0, 4.5, 0.25}}, {{1.0, 2.0, 3.0}, 2.9, {100.0, 50.0, -75.0}},
        {{-0.3, 0.4, 0.8}, 3.1, {0.5, 0.5, 0.5}},    {{0.0, 0.0, 1.0}, -3.0, {1e3, -2e3, 5e2}},
    };
    for (const Camera &camera : cameras)
    {
        double r[3][3];
        Rotation(camera, r);
        const Matrix44 view = ViewOf(camera);
        EXPECT_TRUE(device.SetViewProjection(view, nullptr));
        // The expected axes are the columns of R, so the row index runs. In the view matrix, its
        // transpose, the same values lie in the rows.
        ExpectNear(device.cameraAxisX, r[0][0], r[1][0], r[2][0], "x axis");
        ExpectNear(device.cameraAxisY, r[0][1], r[1][1], r[2][1], "y axis");
        ExpectNear(device.cameraAxisZ, r[0][2], r[1][2], r[2][2], "z axis");
        // f32 carries about seven digits, so the allowed error grows with the position: 1e-4 for
        // the camera at the origin, about 0.35 for the last one (1e-4 * 3501).
        const double scale = 1e-4 * (1.0 + std::fabs(camera.position[0]) + std::fabs(camera.position[1]) +
                                     std::fabs(camera.position[2]));
        EXPECT_NEAR(device.cameraPosition.x, camera.position[0], scale);
        EXPECT_NEAR(device.cameraPosition.y, camera.position[1], scale);
        EXPECT_NEAR(device.cameraPosition.z, camera.position[2], scale);
        EXPECT_NEAR(device.viewScale.x, 1.0f, 1e-5f);
        // Without a second matrix it is the view's inverse: the camera's world matrix.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(device.viewMatrix.m[i], view.m[i]);
        // The expected inverse is [R | p] itself, column-major, so the camera position stands in
        // elements 12 to 14.
        for (int row = 0; row < 3; ++row)
        {
            for (int column = 0; column < 3; ++column)
                EXPECT_NEAR(device.viewMatrix2.m[4 * column + row], r[row][column], 1e-5);
            EXPECT_NEAR(device.viewMatrix2.m[12 + row], camera.position[row], scale);
        }
        EXPECT_EQ(device.viewMatrix2.m[15], 1.0f);
    }
}

TEST_F(GFXDeviceSceneTest, AViewWithoutAWeightKeepsUnitAxesAndThePreviousPosition)
{
    // A valid view goes first, so that the device holds the position (7, 8, 9) for the second call
    // to keep.
    const Camera camera = {{0.0, 1.0, 0.0}, 1.0, {7.0, 8.0, 9.0}};
    device.SetViewProjection(ViewOf(camera), nullptr);
    Matrix44 flat = ViewOf({{1.0, 0.0, 0.0}, 0.5, {1.0, 1.0, 1.0}});
    // Only this element is spoilt; the rotation by 0.5 about x stays in the matrix. Unit axes
    // afterwards therefore show that they were not taken from it: its y axis would be about (0,
    // 0.88, 0.48).
    flat.m[15] = 5e-7f;
    Matrix44 second;
    second.SetIdentity();
    second.m[12] = 42.0f;
    EXPECT_TRUE(device.SetViewProjection(flat, &second));
    ExpectNear(device.cameraAxisX, 1, 0, 0, "x axis");
    ExpectNear(device.cameraAxisY, 0, 1, 0, "y axis");
    ExpectNear(device.cameraAxisZ, 0, 0, 1, "z axis");
    ExpectNear(device.cameraPosition, 7, 8, 9, "position");
    EXPECT_EQ(device.viewMatrix.m[15], 5e-7f);
    EXPECT_EQ(device.viewMatrix2.m[12], 42.0f) << "the second matrix as given";
}

TEST_F(GFXDeviceSceneTest, TheSecondModelMatrixIsTheInverseUnlessGiven)
{
    // Scales x by 2 and y by 4 and moves y by 3. The inverse has 0.5, 0.25 and -0.75 in those
    // places, and 0.25 is exact in f32, so it can be compared without a tolerance.
    Matrix44 model;
    model.SetIdentity();
    model.m[0] = 2.0f;
    model.m[5] = 4.0f;
    model.m[13] = 3.0f;
    EXPECT_TRUE(device.SetModelMatrix(model, nullptr));
    ExpectIdentity(device.modelMatrix, device.modelMatrix2);
    EXPECT_EQ(device.modelMatrix2.m[5], 0.25f);

    // Deliberately not the inverse of the model matrix, which has 0 in element 14, so a computed
    // inverse cannot pass for the given matrix.
    Matrix44 given;
    given.SetIdentity();
    given.m[14] = -1.0f;
    EXPECT_TRUE(device.SetModelMatrix(model, &given));
    EXPECT_EQ(device.modelMatrix2.m[14], -1.0f);

    // A singular matrix cannot be inverted: the copy stays as it is.
    model.m[0] = 0.0f;
    EXPECT_TRUE(device.SetModelMatrix(model, nullptr));
    EXPECT_EQ(device.modelMatrix2.m[0], 0.0f);
    // 4 is the model's own value; an inverse would have 0.25 here, and the matrix given in the
    // call before had 1.
    EXPECT_EQ(device.modelMatrix2.m[5], 4.0f);
}

TEST_F(GFXDeviceSceneTest, LightsAreFiledByKindAndFlags)
{
    // The colours are RGBA with alpha in the low byte. Alpha plays no part in filing: frontLamp
    // has alpha 0 and is filed, black has alpha 0xFF and is not. One step of a single channel is
    // enough, as in flat (red 1) and frontFlat (green 1).
    const GFXLight sun = {kGFXLightDirectional, 0, {0, -1, 0}, 0, 0xFFFFFFFFu};
    const GFXLight firstSun = {kGFXLightDirectional, kGFXLightFirst, {0, -1, 0}, 0, 0xFF0000FFu};
    const GFXLight lamp = {1, 0, {1, 2, 3}, 10, 0x00FF00FFu};
    const GFXLight frontLamp = {1, kGFXLightFirst, {1, 2, 3}, 10, 0x0000FF00u};
    const GFXLight flat = {0, kGFXLightSecondPointList, {4, 5, 6}, 3, 0x010000FFu};
    const GFXLight frontFlat = {0, kGFXLightSecondPointList | kGFXLightFirst, {4, 5, 6}, 3, 0x000100FFu};
    const GFXLight black = {1, 0, {0, 0, 0}, 1, 0x000000FFu};
    const GFXLight blackSun = {kGFXLightDirectional, 0, {0, 0, 1}, 0, 0x00000000u};

    // In each list the light with the front flag is added after the plain one, so finding it at
    // index 0 shows an insertion at the front. The lists hold the pointers themselves, so the
    // lights must live as long as they are listed.
    EXPECT_TRUE(device.AddLight(&sun));
    EXPECT_TRUE(device.AddLight(&lamp));
    EXPECT_TRUE(device.AddLight(&flat));
    EXPECT_TRUE(device.AddLight(&firstSun));
    EXPECT_TRUE(device.AddLight(&frontLamp));
    EXPECT_TRUE(device.AddLight(&frontFlat));
    EXPECT_FALSE(device.AddLight(&black)) << "no red, green or blue: not filed";
    EXPECT_FALSE(device.AddLight(&blackSun));
    EXPECT_FALSE(device.AddLight(nullptr));

    ASSERT_EQ(device.directionalLights.count, 2u);
    EXPECT_EQ(device.directionalLights.items[0], &sun);
    EXPECT_EQ(device.directionalLights.items[1], &firstSun) << "the front flag is for point lights only";
    ASSERT_EQ(device.pointLights.count, 2u);
    EXPECT_EQ(device.pointLights.items[0], &frontLamp);
    EXPECT_EQ(device.pointLights.items[1], &lamp);
    ASSERT_EQ(device.secondPointLights.count, 2u);
    EXPECT_EQ(device.secondPointLights.items[0], &frontFlat);
    EXPECT_EQ(device.secondPointLights.items[1], &flat);

    // Emptied, all six, with their storage kept.
    device.passDirectionalLights.Add(&sun);
    // Each pass list gets an entry as well; otherwise an empty count after ClearLights() would
    // prove nothing, and the capacity check could fail on a list that never allocated.
    device.passPointLights.Add(&lamp);
    device.passSecondPointLights.Add(&flat);
    Array<const GFXLight *, kMemMisc> *lists[] = {&device.directionalLights, &device.pointLights,
                                                  &device.secondPointLights, &device.passDirectionalLights,
                                                  &device.passPointLights,   &device.passSecondPointLights};
    device.ClearLights();
    for (Array<const GFXLight *, kMemMisc> *list : lists)
    {
        EXPECT_EQ(list->count, 0u);
        EXPECT_GE(list->capacity, 1u);
        EXPECT_NE(list->items, nullptr);
    }
}

TEST_F(GFXDeviceSceneTest, ProjectorsAreListedInCallOrder)
{
    Matrix44 view, projection;
    view.SetIdentity();
    projection.SetIdentity();
    projection.m[0] = 3.0f;
    // The ints only lend three distinct addresses. They are not RefCounted objects, so this test
    // holds only while the device stores the map pointer without calling through it.
    int maps[3] = {};
    for (u32 i = 0; i < 3; ++i)
    {
        const BoundingBox box = {{f32(i), 0, 0}, {f32(i) + 1, 1, 1}};
        device.AddProjector(box, view, projection, 0.5f + f32(i), 10.0f * f32(i + 1), kMapTypeRenderMap,
                            reinterpret_cast<RefCounted *>(&maps[i]), 0x80808000u + i, u8(i));
    }
    ASSERT_EQ(device.projectors.count, 3u);
    for (u32 i = 0; i < 3; ++i)
    {
        const GFXProjector &p = device.projectors.items[i];
        EXPECT_EQ(p.box.min.x, f32(i));
        EXPECT_EQ(p.projection.m[0], 3.0f);
        EXPECT_EQ(p.nearDistance, 0.5f + f32(i));
        EXPECT_EQ(p.farDistance, 10.0f * f32(i + 1));
        EXPECT_EQ(p.mapKind, kMapTypeRenderMap);
        EXPECT_EQ(p.map, reinterpret_cast<RefCounted *>(&maps[i])) << "a whole pointer";
        EXPECT_EQ(p.color, 0x80808000u + i);
        EXPECT_EQ(p.blendKind, i);
    }
}

TEST_F(GFXDeviceSceneTest, TextureCoordinateTransformsFlagWhatDiffersFromIdentity)
{
    struct Case
    {
        Vector2 offset, scale;
        u8 flags;
    };
    // One bit for each component: 1 and 2 for the offset's x and y (identity 0), 4 and 8 for the
    // scale's x and y (identity 1). All cases share one device, so the 8 that follows the 4 also
    // shows that flags are replaced, not accumulated.
    const Case cases[] = {{{0, 0}, {1, 1}, 0}, {{0.5f, 0}, {1, 1}, 1}, {{0, -2}, {1, 1}, 2},
                          {{0, 0}, {3, 1}, 4}, {{0, 0}, {1, 0}, 8},    {{1, 1}, {2, 2}, 15}};
    for (const Case &c : cases)
    {
        EXPECT_TRUE(device.SetTextureCoordinateTransform(c.offset, c.scale));
        EXPECT_EQ(device.texCoordTransformFlags, c.flags);
        // A stored component is compared only when its flag is set; nothing is required of the
        // others.
        if (c.flags & 1)
        {
            EXPECT_EQ(device.texCoordOffset.x, c.offset.x);
        }
        if (c.flags & 8)
        {
            EXPECT_EQ(device.texCoordScale.y, c.scale.y);
        }
    }
}

TEST_F(GFXDeviceSceneTest, FadeColoursHalveTheColourAndClampTheOpacity)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 inf = std::numeric_limits<f32>::infinity();
    struct Case
    {
        u32 rgba;
        f32 opacity;
        u32 expected;
    };
    // Red, green and blue are halved rounding down, and the low byte is replaced by the opacity
    // times 255, also rounded down: 0x80402000 at 0.5 gives 40, 20, 10 and 127.5 cut to 7F. The
    // alpha passed in is dropped. NaN counts as 0. The clamp has to come before the conversion,
    // because converting NaN or 1e30 to an integer is undefined in C++.
    const Case cases[] = {{0xFFFFFFFFu, 1.0f, 0x7F7F7FFFu}, {0x80402000u, 0.5f, 0x4020107Fu},
                          {0x01020300u, 0.0f, 0x00010100u}, {0xFF000000u, -3.0f, 0x7F000000u},
                          {0x00FF0000u, 7.0f, 0x007F00FFu}, {0x0000FF00u, nan, 0x00007F00u},
                          {0x12345678u, inf, 0x091A2BFFu},  {0x12345678u, -inf, 0x091A2B00u},
                          {0x12345678u, 1e30f, 0x091A2BFFu}};
    for (const Case &c : cases)
        EXPECT_EQ(GFXDevice::ComputeFadeColor(c.rgba, c.opacity), c.expected)
            << std::hex << c.rgba << " " << c.opacity;
    EXPECT_TRUE(device.DrawFade(0xFFFFFFFFu, nan));
}

TEST_F(GFXDeviceSceneTest, AProgramOverrideLastsForOneDraw)
{
    GFXDeviceState cache;
    GFXDeviceState::SetDriverType(kGFXDriverGLES2);
    GFXDeviceState::MakeCurrent(&cache);
    // Program 0 is no override, so the call is refused.
    EXPECT_FALSE(device.DrawWithProgramOverride(0, nullptr, nullptr));
    Matrix44 model;
    model.SetIdentity();
    // A translation other than 0 in both model matrices makes their reset by the draw visible
    // below.
    model.m[12] = 5.0f;
    device.SetModelMatrix(model, &model);
    const s32 locations[4] = {1, 2, 3, 4};
    // Nothing is bound: the lit-geometry draw answers true without drawing, and the override
    // is gone again.
    const u32 draws = device.frameStatistics.drawCalls;
    EXPECT_TRUE(device.DrawWithProgramOverride(7, &locations, locations));
    EXPECT_EQ(device.frameStatistics.drawCalls, draws);
    EXPECT_EQ(device.modelMatrix.m[12], 0.0f);
    EXPECT_EQ(device.modelMatrix2.m[12], 0.0f);
    EXPECT_EQ(cache.programOverride, 0u);
    EXPECT_EQ(cache.programOverrideLocations, nullptr);
}

TEST_F(GFXDeviceSceneTest, ShortcutsWriteTheCurrentCacheAndKeepACopy)
{
    // Without a cache only the copies change.
    EXPECT_TRUE(device.SetColorWriteMask(true, false, true, false));
    // The index follows the argument order, so 1 is green.
    EXPECT_EQ(device.colorWrite[1], 0);
    GFXDeviceState cache;
    GFXDeviceState::SetDriverType(kGFXDriverGLES2);
    GFXDeviceState::MakeCurrent(&cache);
    // Sets the applied state that the dirty flags are measured against.
    cache.Apply();
    // The device's copy already holds this mask from the call without a cache. The write must
    // still reach the cache, so a shortcut may not return early because its copy is unchanged.
    EXPECT_TRUE(device.SetColorWriteMask(true, false, true, false));
    // Red is bit 0 and blue bit 2: 1 + 4 = 5. All four channels give 15.
    EXPECT_EQ(cache.pending.colorWriteMask, 5u);
    EXPECT_TRUE(device.SetColorWriteEnable(true));
    EXPECT_EQ(cache.pending.colorWriteMask, 15u);
    // The flag comes from comparing with the applied value, not from the fact of a write: going
    // from 15 to 5 and back to 15 leaves nothing to apply.
    EXPECT_EQ(cache.dirtyFlags & (1u << 7), 0u) << "back to what was applied";
    EXPECT_TRUE(device.SetDepthState(true, false));
    EXPECT_EQ(cache.pending.depthTestEnable, 1u);
    EXPECT_EQ(cache.pending.depthWriteEnable, 0u);
    EXPECT_EQ(device.depthTest, 1);
    EXPECT_EQ(device.depthWrite, 0);
    device.SetStereoEye(2);
    EXPECT_EQ(device.stereoEye, 2);
    // The values are chosen so that a swap of position and size shows: both checks below would
    // then read 0.25.
    const Vector2 position = {0.25f, 0.5f}, size = {0.5f, 0.25f};
    EXPECT_TRUE(device.SetViewRect(position, size));
    EXPECT_EQ(device.viewRectPosition.y, 0.5f);
    EXPECT_EQ(device.viewRectSize.x, 0.5f);
}
