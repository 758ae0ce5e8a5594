// Dynamic shadows: the settings and their log lines, the cascade geometry, caster and
// receiver selection, the device's receiver pass, and a hard shadow seen in the frame.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Rendering/RendererFixture.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Material flag bits. The scene's ground carries just the receive bit and its cube just the cast
// bit, so a wrong selection shows up as an object in the wrong list.
constexpr u32 kCasts = 0x2000;
constexpr u32 kReceives = 0x4000;
constexpr u32 kLightShadows = 0x1 | 0x2 | 0x4;

// The tests drive the manager from inside: they write its fields, call its stages one by one and
// read back records, textures and log lines. They also write the renderer's rendererType, so that
// the setters and capability checks follow another driver type while the real device stays GLES2.
class RendererShadowManagerTest : public RendererFixture
{
  protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        shadows = renderer->GetShadowManager();
        ASSERT_NE(shadows, nullptr);
        // Lines logged while the renderer was being set up are dropped, so that a test compares
        // only what its own calls log.
        log.Clear();
    }
    void TearDown() override
    {
        // Tests leave other driver types behind. The type goes back to 0 before the base class
        // tears the renderer down, so that teardown runs against the device that really exists.
        renderer->rendererType = 0;
        RendererFixture::TearDown();
    }
    // The message lines of the rendering channel, in order.
    std::vector<std::string> RenderingLines() const
    {
        std::vector<std::string> lines;
        for (const auto &entry : log.channels)
            if (entry.first == kLogRendering)
                lines.push_back(entry.second);
        return lines;
    }
    // A box mesh of any proportions, with `subsets` equal subsets.
    GFXMesh *NewSlab(const Vector3 &size, u32 subsets = 1)
    {
        // Failures here are reported with EXPECT, since ASSERT needs a function that returns void.
        // The bounding volumes are computed after the loop because they have to cover the subsets
        // just built.
        GFXMesh *mesh =
            static_cast<GFXMesh *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMesh));
        EXPECT_NE(mesh, nullptr);
        for (u32 i = 0; i < subsets; ++i)
            EXPECT_TRUE(MeshGenerator::Get()->BuildBox(mesh->AddSubset(), size, {0.0f, 0.0f, 0.0f}));
        mesh->UpdateBoundingVolumes();
        owned.push_back(mesh);
        return mesh;
    }
    GFXMaterial *NewShadowMaterial(u32 flags, u32 diffuse = 0xFFFFFFFFu)
    {
        GFXMaterial *material = NewMaterial(diffuse);
        // Opacity counts in the selection: a subset with almost none is left out of both maps and
        // receivers, so a shadow material starts fully opaque.
        material->opacity = 255;
        material->SetMaterialFlag(flags, true);
        return material;
    }
    // A directional light whose -Z axis points straight down.
    Object *PlaceSun()
    {
        Object *light = PlaceLight(ObjectLightAttributes::kTypeDirectional, {0.0f, 10.0f, 0.0f}, 0xFFFFFFFFu,
                                   kLightShadows);
        // The angle is pi / 2 about X. It turns the light's Z axis from (0, 0, 1) to (0, 1, 0), so
        // -Z, the direction the light shines in, becomes (0, -1, 0).
        Quaternion down;
        down.SetFromEulerAngles(1.5707964f, 0.0f, 0.0f);
        light->transform.SetRotation(down, 0);
        light->UpdateTransforms(true);
        const Vector3 z = light->transform.GetGlobalZAxis();
        EXPECT_NEAR(z.y, 1.0f, 1e-4f) << "the light looks down";
        return light;
    }
    // What Render does before the records: the view's camera values and the settings.
    void StartView()
    {
        // Collect fills the lists of lights, casters and receivers, and the camera values are then
        // copied in by hand. Stages such as ComputeShadowRange and IsCasterRelevant can after that
        // be called alone, without Render.
        shadows->BeginFrame();
        Collect();
        shadows->camera = camera;
        shadows->cameraFrustum = cameraAttributes->frustum;
        shadows->cameraPosition = camera->transform.GetGlobalTranslation();
        const Vector3 z = camera->transform.GetGlobalZAxis();
        // The camera looks along its negative Z axis, so the direction is the Z axis with its sign
        // turned.
        shadows->cameraDirection = {-z.x, -z.y, -z.z};
        // A failed ASSERT leaves just this helper, not the test that called it.
        ASSERT_TRUE(shadows->ApplySettings());
    }

    // Borrowed from the renderer in SetUp; the fixture does not release it.
    RendererShadowManager *shadows = nullptr;
};

TEST_F(RendererShadowManagerTest, FirstApplicationOnGLES2LogsItsSwitchesInOrder)
{
    // The lines expected below hold for GLES2, so the driver type is checked first.
    ASSERT_EQ(device->GetDriverType(), u32(kGFXDriverGLES2));
    ASSERT_TRUE(shadows->ApplySettings());
    // The whole list is compared, so an extra line, a missing one or another order fails. One
    // cascade means one creation line, and slot 1 stays empty.
    EXPECT_EQ(RenderingLines(), (std::vector<std::string>{
                                    "Switching to hard shadows", "Switching to 1 shadow cascades",
                                    "Switching to PCF4 shadows", "Created Depth Shadow Texture : 512x512"}));
    ASSERT_NE(shadows->cascadeDepth[0], nullptr);
    EXPECT_EQ(shadows->cascadeDepth[1], nullptr);
    EXPECT_NE(shadows->cascadeFramebuffer[0], 0u);

    // Equal or clamping to the value in use: nothing; the PCF count alone: a line, no rebuild.
    log.Clear();
    // The two requested cascades come down to the one already in use, and 4 is the PCF count the
    // first application chose.
    shadows->SetCascadeCount(2);
    shadows->SetPCFSampleCount(4);
    ASSERT_TRUE(shadows->ApplySettings());
    EXPECT_TRUE(RenderingLines().empty());
    // The pointer is kept to tell a rebuild from a plain change of value: after the switch to 8
    // samples the same texture must still be in the slot.
    GFXTexture *map = shadows->cascadeDepth[0];
    shadows->SetPCFSampleCount(8);
    ASSERT_TRUE(shadows->ApplySettings());
    EXPECT_EQ(RenderingLines(), (std::vector<std::string>{"Switching to PCF8 shadows"}));
    EXPECT_EQ(shadows->cascadeDepth[0], map);
    EXPECT_EQ(shadows->pcfSampleCount, 8);
}

TEST_F(RendererShadowManagerTest, SettersClampForTheDriverType)
{
    // The letter picks the setter: 's' for the buffer size, 'c' for the cascade count, 'p' for the
    // PCF sample count. The last field is the request the manager should hold afterwards.
    struct Row
    {
        u32 type;
        char setter;
        u32 value;
        u32 stored;
    };
    // Sizes are raised to at least 128 and cut to 1024 on types 4 and 7, while type 1 keeps 4096.
    // Cascades stay between 1 and a limit of 2 on types 3 and 4, or 4 on type 7. PCF counts drop
    // to the next of 0, 4 and 8: 3 becomes 0, 5 and 7 become 4, 9 becomes 8.
    const Row rows[] = {{3, 's', 2048, 2048}, {3, 's', 64, 128}, {4, 's', 4096, 1024}, {7, 's', 4096, 1024},
                        {1, 's', 4096, 4096}, {3, 'c', 0, 1},    {3, 'c', 3, 2},       {1, 'c', 3, 3},
                        {7, 'c', 9, 4},       {4, 'c', 4, 2},    {3, 'p', 5, 4},       {3, 'p', 3, 0},
                        {3, 'p', 9, 8},       {3, 'p', 8, 8},    {3, 'p', 4, 4},       {3, 'p', 7, 4}};
    for (const Row &row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.type << row.setter << row.value);
        // The type has to be in place before the setter runs, since the clamp is applied to the
        // request at once and not at ApplySettings.
        renderer->rendererType = row.type;
        if (row.setter == 's')
        {
            shadows->SetBufferSize(u16(row.value));
            EXPECT_EQ(shadows->requestedBufferSize, row.stored);
        }
        else if (row.setter == 'c')
        {
            shadows->SetCascadeCount(u16(row.value));
            EXPECT_EQ(shadows->requestedCascadeCount, row.stored);
        }
        else
        {
            shadows->SetPCFSampleCount(row.value);
            EXPECT_EQ(shadows->requestedPCF, row.stored);
        }
    }
    // Buffer count 0 switches off and empties the frame lists.
    shadows->casterCandidates.Add(camera);
    // The camera was added just to give the list an entry; without one, the empty count below
    // would prove nothing.
    shadows->SetBufferCount(0);
    EXPECT_EQ(shadows->enabled, 0);
    EXPECT_EQ(shadows->casterCandidates.count, 0u);
    EXPECT_FALSE(shadows->Render(camera));
}

TEST_F(RendererShadowManagerTest, CapabilitiesAndSizeInUseFollowTheDevice)
{
    // More than one cascade is allowed on types 1 and 7 alone. Type 5 has no PCF at all, the other
    // rows go up to 8 samples.
    const struct
    {
        u32 type;
        u8 cascades, pcf;
    } caps[] = {{1, 4, 8}, {3, 1, 8}, {4, 1, 8}, {7, 4, 8}, {5, 1, 0}};
    for (const auto &row : caps)
    {
        renderer->rendererType = row.type;
        ASSERT_TRUE(shadows->QueryCapabilities());
        EXPECT_EQ(shadows->maxCascades, row.cascades) << row.type;
        EXPECT_EQ(shadows->maxPCF, row.pcf) << row.type;
        EXPECT_EQ(shadows->softShadowsSupported, 0) << "the GLES2 device lacks the soft-shadow texture caps";
    }
    renderer->rendererType = 0;
    // One requested cascade: up to the maximum texture size; two: 1024.
    shadows->SetCascadeCount(1);
    // The request may exceed what the device can make. The size in use is then the smaller value:
    // with a maximum of 4096 it is 2048, with a maximum of 1024 it is 1024.
    shadows->SetBufferSize(2048);
    ASSERT_TRUE(shadows->ApplySettings());
    const u32 most = device->caps.maxTextureSize;
    EXPECT_EQ(shadows->bufferSize, most > 2048 ? 2048u : most);
    log.Clear();
    // The limit follows the requested count, not the count in use. Two requested cascades cut 4096
    // to 1024, although the single creation line shows that one cascade is still drawn.
    shadows->SetCascadeCount(2);
    shadows->SetBufferSize(4096);
    ASSERT_TRUE(shadows->ApplySettings());
    EXPECT_EQ(shadows->bufferSize, 1024);
    EXPECT_EQ(RenderingLines(), (std::vector<std::string>{"Switching to 1024x1024 shadow buffers",
                                                          "Created Depth Shadow Texture : 1024x1024"}));
    EXPECT_EQ(shadows->cascadeDepth[0]->GetWidth(), 1024);
}

TEST_F(RendererShadowManagerTest, BiasMatrixAndCasterMaterialFollowTheAttachment)
{
    // Expected depth scale and offset. Type 4 passes depth through unchanged; the others turn -1
    // to 1 into 0 to 1, for example -1 x 0.5 + 0.5 = 0 and 1 x 0.5 + 0.5 = 1.
    const struct
    {
        u32 type;
        f32 z, tz;
    } rows[] = {{4, 1.0f, 0.0f}, {3, 0.5f, 0.5f}, {1, 0.5f, 0.5f}};
    for (const auto &row : rows)
    {
        // The type changes while the manager is detached, and the matrix is read after attaching
        // again, because that is when it is chosen.
        shadows->SetRenderer(nullptr);
        renderer->rendererType = row.type;
        shadows->SetRenderer(renderer);
        const f32 *m = shadows->biasMatrix.m;
        // X and Y are scaled by 0.5 and moved by 0.5 for each type, which takes clip coordinates
        // from -1 to 1 into texture coordinates from 0 to 1. Elements 12 to 14 hold the offset.
        EXPECT_EQ(m[0], 0.5f);
        EXPECT_EQ(m[5], 0.5f);
        EXPECT_EQ(m[10], row.z) << row.type;
        EXPECT_EQ(m[12], 0.5f);
        EXPECT_EQ(m[13], 0.5f);
        EXPECT_EQ(m[14], row.tz) << row.type;
        EXPECT_EQ(m[15], 1.0f);
    }
    const GFXMaterial *caster = shadows->casterMaterial;
    ASSERT_NE(caster, nullptr);
    // Colours are packed as red, green, blue, alpha from the top byte down, so 255 is black with
    // full alpha.
    EXPECT_EQ(caster->diffuse, 255u);
    EXPECT_EQ(caster->emissive, 255u);
    EXPECT_EQ(caster->opacity, 255);
    EXPECT_TRUE(caster->GetFlags1() & GFXMaterial::kFlagDepthWrite);
    EXPECT_FALSE(caster->GetFlags1() & 0x400) << "no fog";
}

TEST_F(RendererShadowManagerTest, CascadeSplitsAndShadowRange)
{
    // Records are made on demand, so items[0] may be read only after this call.
    ASSERT_TRUE(shadows->EnsureRecords(1));
    ShadowLightRecord &record = *shadows->records.items[0];
    const struct
    {
        // The splits are given relative to the near distance. Slices grow with distance: a range
        // of 100 in four gives widths of 15, 22.5, 27.5 and 35. Each slice is at least one unit
        // deep, so a range of 2 in four becomes 1, 2, 3 and 4 and runs past the far distance.
        u8 cascades;
        f32 range;
        f32 splits[4];
    } rows[] = {{1, 50.0f, {50.0f}},
                {1, 1.0f, {1.0f}},
                {4, 100.0f, {15.0f, 37.5f, 65.0f, 100.0f}},
                {2, 10.0f, {3.75f, 10.0f}},
                {4, 2.0f, {1.0f, 2.0f, 3.0f, 4.0f}}};
    for (const auto &row : rows)
    {
        shadows->cascadeCount = row.cascades;
        // A near distance of 5 shows that stored splits are distances from the camera and not from
        // the start of the range: the first of four over 100 units is 5 + 15 = 20.
        record.nearDistance = 5.0f;
        record.farDistance = 5.0f + row.range;
        shadows->ComputeCascadeSplits(0);
        for (u32 i = 0; i < row.cascades; ++i)
            EXPECT_NEAR(record.split[i], 5.0f + row.splits[i], 1e-4f) << int(row.cascades) << " " << i;
    }

    // Receivers wholly behind the camera's near plane: the range collapses to the near clip.
    StartView();
    // The camera is at z = 10 and looks down -Z, so a box from z = 20 to 30 has no part in front
    // of it. The range becomes empty instead of turning negative.
    shadows->receiverBounds = {{-1.0f, -1.0f, 20.0f}, {1.0f, 1.0f, 30.0f}};
    shadows->ComputeShadowRange(0);
    EXPECT_FLOAT_EQ(record.nearDistance, cameraAttributes->minViewDistance);
    EXPECT_FLOAT_EQ(record.farDistance, cameraAttributes->minViewDistance);
    // In front: from the near clip plus the box's nearest distance, at most the maximum.
    shadows->receiverBounds = {{-1.0f, -1.0f, -40.0f}, {1.0f, 1.0f, 0.0f}};
    // The box reaches 50 units ahead of the camera, so the maximum of 30 decides the far end. It
    // is counted from the near clip, not from the start of the box.
    shadows->maxDistance = 30.0f;
    shadows->ComputeShadowRange(0);
    EXPECT_NEAR(record.nearDistance, 10.0f, 1e-3f) << "the box starts 10 units from the camera";
    EXPECT_NEAR(record.farDistance, cameraAttributes->minViewDistance + 30.0f, 1e-3f);
}

// A scene of a ground slab and one cube above it, lit from above.
class ShadowSceneTest : public RendererShadowManagerTest
{
  protected:
    void BuildScene()
    {
        // The two roles are kept on separate materials, so a test can change what the ground does
        // without touching the cube.
        groundMaterial = NewShadowMaterial(kReceives, 0xFFFFFFFFu);
        cubeMaterial = NewShadowMaterial(kCasts, 0xFFFFFFFFu);
        // The slab is 0.2 high around y = -2.1, which puts its top at y = -2, below the cube at
        // the origin.
        ground = PlaceShape({0.0f, -2.1f, 0.0f}, groundMaterial, NewSlab({20.0f, 0.2f, 20.0f}));
        cube = PlaceShape({0.0f, 0.0f, 0.0f}, cubeMaterial);
        sun = PlaceSun();
        scene->ambientColor = 0x202020FFu;
        // A shadow multiplies the frame by this colour. 0x40 is about a quarter of 255, dark
        // enough to tell from the lit ground and still not black.
        scene->shadowAmbientColor = 0x404040FFu;
    }
    // The view's lists as the frame fills them, then the records.
    bool Prepare()
    {
        // The order matters. ApplySettings, at the end of StartView, fixes the cascade count and
        // map size; the receiver bounds then limit the shadow range from which PrepareLights cuts
        // the cascades. The result is false when either stage finds nothing to do.
        StartView();
        return shadows->ComputeReceiverBounds() && shadows->PrepareLights();
    }

    GFXMaterial *groundMaterial = nullptr;
    GFXMaterial *cubeMaterial = nullptr;
    Object *ground = nullptr;
    Object *cube = nullptr;
    Object *sun = nullptr;
};

TEST_F(ShadowSceneTest, CascadesHoldTheSliceAndTheCasters)
{
    BuildScene();
    // The rows cover one cascade on the device as it is, four cascades fitted to slice and
    // casters, and two with constant sampling, where the map keeps a fixed square.
    const struct
    {
        u32 type;
        u16 cascades;
        bool constant;
    } rows[] = {{0, 1, false}, {1, 4, false}, {1, 2, true}};
    for (const auto &row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.type << " " << row.cascades << " " << row.constant);
        renderer->rendererType = row.type;
        // The setters record requests; they take effect in Prepare, through ApplySettings.
        shadows->SetCascadeCount(row.cascades);
        shadows->SetConstantSampling(row.constant);
        ASSERT_TRUE(Prepare());
        ASSERT_EQ(shadows->recordCount, 1u);
        const ShadowLightRecord &record = *shadows->records.items[0];
        ASSERT_EQ(record.cascadeCount, row.cascades);
        EXPECT_EQ(record.casters.count, 1u);
        for (u32 c = 0; c < record.cascadeCount; ++c)
        {
            // The eight corners of the slice come first and the eight of the cube's box after
            // them, so an index below 8 means a slice corner.
            std::vector<Vector3> points(record.sliceCorners[c], record.sliceCorners[c] + 8);
            // The three bits of i choose maximum or minimum for x, y and z: 5 is binary 101 and
            // gives maximum x, minimum y, maximum z.
            for (u32 i = 0; i < 8; ++i)
                points.push_back({(i & 1) ? cube->worldBox.max.x : cube->worldBox.min.x,
                                  (i & 2) ? cube->worldBox.max.y : cube->worldBox.min.y,
                                  (i & 4) ? cube->worldBox.max.z : cube->worldBox.min.z});
            // Depth: every slice and caster corner lies between the planes. Across: the map
            // covers where the slice and the casters overlap (with constant sampling, the
            // whole slice).
            f32 lo[2][2] = {{1e9f, 1e9f}, {1e9f, 1e9f}}, hi[2][2] = {{-1e9f, -1e9f}, {-1e9f, -1e9f}};
            for (u32 i = 0; i < points.size(); ++i)
            {
                // The texture matrix takes a world point straight to map coordinates and depth, so
                // the covered region is 0 to 1 on each axis.
                const Vector3 t = record.textureMatrix[c].TransformCoord(points[i]);
                EXPECT_GE(t.z, -1e-4f) << c << " " << i;
                EXPECT_LE(t.z, 1.0f + 1e-4f) << c << " " << i;
                const u32 set = i < 8 ? 0 : 1;
                lo[set][0] = std::min(lo[set][0], t.x), hi[set][0] = std::max(hi[set][0], t.x);
                lo[set][1] = std::min(lo[set][1], t.y), hi[set][1] = std::max(hi[set][1], t.y);
            }
            for (u32 axis = 0; axis < 2; ++axis)
            {
                // The overlap of two intervals runs from the larger start to the smaller end. A
                // slice over 0 to 0.6 and casters over 0.4 to 1.2 overlap from 0.4 to 0.6, and
                // that part has to lie in the map.
                const f32 first = row.constant ? lo[0][axis] : std::max(lo[0][axis], lo[1][axis]);
                const f32 last = row.constant ? hi[0][axis] : std::min(hi[0][axis], hi[1][axis]);
                if (row.constant || first > last)
                    continue; // the square of constant sampling, or no caster over the slice
                EXPECT_GE(first, -1e-4f) << c << " " << axis;
                EXPECT_LE(last, 1.0f + 1e-4f) << c << " " << axis;
            }
            // At least one unit of depth plus the margins: far - near = 2 / |m22|.
            EXPECT_GE(2.0f / std::fabs(record.projection[c].m[10]), 1.2f - 1e-3f);
            if (row.constant)
            {
                // The square's side g is the longer of two distances between slice corners. It
                // depends on lengths alone, so turning the camera does not change the scale, and
                // an orthographic projection of width g has 2 / g as its first element.
                const Vector3 *k = record.sliceCorners[c];
                const Vector3 d1 = k[6] - k[0], d2 = k[6] - k[4];
                const f32 g = std::max(std::sqrt(d1.Dot(d1)), std::sqrt(d2.Dot(d2)));
                EXPECT_NEAR(record.projection[c].m[0], 2.0f / g, 1e-4f);
                // World size of one texel: a side of 10.24 over 512 texels gives 0.02.
                const f32 texel = g / f32(shadows->bufferSize);
                for (u32 a = 12; a < 15; ++a)
                {
                    // The view's offset has to be a whole number of texels. As the camera moves,
                    // the map then shifts by full texels and shadow edges do not shimmer. The
                    // tolerance is a fiftieth of a texel, for the rounding of the division.
                    const f32 steps = record.view[c].m[a] / texel;
                    EXPECT_NEAR(steps, std::round(steps), 2e-2f) << a;
                }
            }
        }
    }
}

TEST_F(ShadowSceneTest, MaterialFlagsOpacityAndKeysSelectReceivers)
{
    BuildScene();
    // A second receiver of two receiving subsets; the cube only casts, the ground only
    // receives.
    Object *pair = PlaceShape({3.0f, -1.5f, 0.0f}, groundMaterial, NewSlab({1.0f, 1.0f, 1.0f}, 2));
    // The second sun gives a second record, which lets the test see whether the lights share the
    // receiver table.
    PlaceSun();
    ASSERT_TRUE(Prepare());
    ASSERT_EQ(shadows->recordCount, 2u) << "two lights";
    const Array<Object *> &candidates = shadows->receiverCandidates;
    ASSERT_EQ(candidates.count, 2u);
    // The order of the candidates is not assumed: p and g are the indices at which the pair and
    // the ground turned up.
    const u32 p = candidates.items[0] == pair ? 0 : 1, g = 1 - p;
    ASSERT_EQ(candidates.items[g], ground);
    // A key holds the candidate's index in its upper 16 bits and the subset in its lower 16. With
    // the ground at 0 and the pair at 1 the keys are 0x0, 0x10000 and 0x10001.
    std::vector<u32> expected = {g << 16, p << 16, (p << 16) | 1};
    std::sort(expected.begin(), expected.end());
    for (u32 r = 0; r < 2; ++r)
    {
        const ShadowLightRecord &record = *shadows->records.items[r];
        // The record's keys are copied but not sorted, so comparing them with the sorted list also
        // demands that they are stored in rising order.
        std::vector<u32> keys(record.receiverKeys.items,
                              record.receiverKeys.items + record.receiverKeys.count);
        EXPECT_EQ(keys, expected) << r;
        ASSERT_EQ(record.casters.count, 1u);
        EXPECT_EQ(record.casters.items[0], cube);
    }
    EXPECT_EQ(shadows->receiverTable.keys.count, 3u) << "one entry per subset for both lights";
    u32 index;
    // Find turns a key into an index into the table's values, whose entry names the object and the
    // subset to draw.
    ASSERT_TRUE(shadows->receiverTable.Find((p << 16) | 1, index));
    EXPECT_EQ(shadows->receiverTable.values.items[index].object, pair);
    EXPECT_EQ(shadows->receiverTable.values.items[index].subset, 1u);

    // Opacity below 1e-6 drops the subset from maps and receivers alike.
    groundMaterial->opacity = 0;
    // The ground and the pair share this material, so one change takes away every receiver.
    ASSERT_FALSE(Prepare()) << "no receiver is left";
    groundMaterial->opacity = 255;
    // With no cascade depth map a subset that casts and receives is no receiver.
    groundMaterial->SetMaterialFlag(kCasts, true);
    // PrepareLights is called alone afterwards. Prepare would first run ApplySettings, and the
    // maps have to stay missing for this case.
    shadows->DestroyAllCascadeTextures();
    EXPECT_FALSE(shadows->PrepareLights());
    EXPECT_EQ(shadows->receiverTable.keys.count, 0u);
}

TEST_F(ShadowSceneTest, ReceiverKeysStopAtSixteenBits)
{
    BuildScene();
    StartView();
    ASSERT_TRUE(shadows->ComputeReceiverBounds());
    Object *only = shadows->receiverCandidates.items[0];
    // The list is filled with one object over and over until it holds two candidates more than a
    // 16-bit index can number. Add returns 0xFFFFFFFF when it fails.
    while (shadows->receiverCandidates.count < 0x10002u)
        ASSERT_NE(shadows->receiverCandidates.Add(only), 0xFFFFFFFFu);
    ASSERT_TRUE(shadows->PrepareLights());
    const ShadowLightRecord &record = *shadows->records.items[0];
    // Indices 0 to 0xFFFF give 0x10000 keys, the last being 0xFFFF shifted up with subset 0. Index
    // 0x10000 would lose its top bit in the shift and give the same key as candidate 0, so the
    // surplus candidates get none.
    EXPECT_EQ(record.receiverKeys.count, 0x10000u);
    EXPECT_EQ(record.receiverKeys.items[record.receiverKeys.count - 1], 0xFFFF0000u);
}

TEST_F(ShadowSceneTest, CasterRelevanceAlongTheLight)
{
    BuildScene();
    StartView();
    ASSERT_TRUE(shadows->EnsureRecords(1));
    ShadowLightRecord &record = *shadows->records.items[0];
    // The record is filled by hand with the fields this check depends on, a directional light
    // shining straight down, so no other stage has to run.
    record.kind = ShadowLightRecord::kKindDirectional;
    record.direction = {0.0f, -1.0f, 0.0f};
    // The height of the view's top plane at (0, y, -10).
    const Plane &top = shadows->cameraFrustum.planes[Frustum::kTop];
    // This solves a x + b y + c z + d = 0 for y at x = 0 and z = -10, where a drops out.
    const f32 topY = -(top.c * -10.0f + top.d) / top.b;
    const struct
    {
        // A caster above the view can still throw its shadow down into it, but its reach along the
        // light is limited, and the limit lies between these two distances.
        f32 distance;
        bool relevant;
    } rows[] = {{900.0f, true}, {1100.0f, false}};
    for (const auto &row : rows)
    {
        Object *caster = PlaceShape({0.0f, topY + 1.8f + row.distance, -10.0f}, cubeMaterial);
        EXPECT_EQ(shadows->IsCasterRelevant(0, caster), row.relevant) << row.distance;
    }
    // A caster around the camera is relevant whatever the light.
    Object *around = PlaceShape({0.0f, 0.0f, 10.0f}, cubeMaterial, NewSlab({4.0f, 4.0f, 4.0f}));
    // The slab reaches from z = 8 to 12 and so encloses the camera at z = 10. The light now points
    // upwards, away from the ground, and the caster has to count all the same.
    record.direction = {0.0f, 1.0f, 0.0f};
    EXPECT_TRUE(shadows->IsCasterRelevant(0, around));
}

TEST_F(ShadowSceneTest, TheScenesCasterScreenSizeDecidesWhichCastersDraw)
{
    BuildScene();
    Collect();
    // A pebble at the cube's place whose screen size lies between the manager's own
    // threshold (0.03) and the scene's default (0.05).
    const f32 cubeSize = RendererShadowManager::ComputeSizeFactor(*cameraAttributes, *cube);
    ASSERT_LT(cubeSize, 1.0f);
    // The size factor is taken to grow in step with the box, so the edge is scaled to land near
    // 0.04: a cube factor of 0.2 would give an edge of 0.4.
    Object *pebble = PlaceShape({0.0f, 0.0f, 0.0f}, cubeMaterial, NewBox(2.0f * 0.04f / cubeSize));
    const f32 pebbleSize = RendererShadowManager::ComputeSizeFactor(*cameraAttributes, *pebble);
    // The scaling is only approximate, so the pebble's real factor is checked to lie clearly
    // between the thresholds of 0.02 and 0.045 used below.
    ASSERT_GT(pebbleSize, 0.035f);
    ASSERT_LT(pebbleSize, 0.045f);
    const struct
    {
        // A negative threshold means that the scene's own value is left alone. That row has to
        // come first, since the later ones overwrite the value it checks.
        f32 threshold;
        bool pebbleCasts;
    } rows[] = {{-1.0f, false}, {0.02f, true}, {0.045f, false}};
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.threshold);
        if (row.threshold >= 0.0f)
            scene->shadowCasterMinScreenSize = row.threshold;
        else
            EXPECT_EQ(scene->shadowCasterMinScreenSize, 0.05f) << "the default";
        // This call copies the scene's threshold into the manager, so it has to come before
        // Prepare selects the casters.
        renderer->SetupShadowCasters(camera);
        EXPECT_EQ(shadows->casterSizeThreshold, scene->shadowCasterMinScreenSize);
        ASSERT_TRUE(Prepare());
        ASSERT_EQ(shadows->recordCount, 1u);
        const Array<Object *> &casters = shadows->records.items[0]->casters;
        Object **end = casters.items + casters.count;
        // The cube is far above each threshold and must stay a caster in all rows, which shows
        // that the threshold removes small objects and not the whole list.
        EXPECT_NE(std::find(casters.items, end, cube), end);
        EXPECT_EQ(std::find(casters.items, end, pebble) != end, row.pebbleCasts);
    }
}

TEST_F(ShadowSceneTest, PointLightsCastOnlyOnDriverTypesOneAndSeven)
{
    BuildScene();
    // The sun is hidden so that the bulb alone can account for records.
    sun->flags &= ~Object::kFlagVisible;
    Object *bulb =
        PlaceLight(ObjectLightAttributes::kTypePoint, {0.0f, 3.0f, 0.0f}, 0xFFFFFFFFu, kLightShadows);
    LightOf(bulb)->range = 20.0f;
    StartView();
    ASSERT_TRUE(shadows->ComputeReceiverBounds());
    // StartView has filled the light list; it is replaced so that PrepareLights sees the bulb
    // whatever the collection chose.
    shadows->shadowLights.Clear(false);
    shadows->shadowLights.Add(bulb);
    EXPECT_FALSE(shadows->PrepareLights()) << "GLES2: no record for a point light";
    EXPECT_EQ(shadows->recordCount, 0u);

    renderer->rendererType = 1;
    // Changing the type is not enough: the capabilities have to be taken over by ApplySettings
    // before PrepareLights accepts a point light.
    ASSERT_TRUE(shadows->ApplySettings());
    ASSERT_TRUE(shadows->PrepareLights());
    EXPECT_EQ(shadows->recordCount, 6u) << "the cube in view reaches every face";
    Matrix44 expected;
    // Each face has the same projection: 0.7853982 is pi / 4, or 45 degrees, the near plane is at
    // 0.01 and the far plane at the light's world range.
    expected.SetPerspective(0.7853982f, 0.7853982f, 0.01f, LightOf(bulb)->GetWorldRange(), false);
    for (u32 r = 0; r < shadows->recordCount; ++r)
    {
        const ShadowLightRecord &record = *shadows->records.items[r];
        EXPECT_EQ(record.kind, ShadowLightRecord::kKindPointFace);
        // A point light is split by direction and not by distance, so each face needs just one
        // map.
        EXPECT_EQ(record.cascadeCount, 1);
        EXPECT_GE(record.casters.count, 1u);
        for (u32 i = 0; i < 16; ++i)
            EXPECT_NEAR(record.projection[0].m[i], expected.m[i], 1e-5f) << i;
    }
    // Faces without casters never count: each overwrites the same record.
    shadows->casterCandidates.Clear(false);
    // Light and receivers are still in place, so the missing casters alone bring the count down to
    // zero.
    EXPECT_FALSE(shadows->PrepareLights());
    EXPECT_EQ(shadows->recordCount, 0u);
}

TEST_F(ShadowSceneTest, EmptyViewsLeaveTheDeviceAsItWas)
{
    BuildScene();
    Collect();
    // The device's state is saved before any call to Render, since a view that ends early must not
    // leave the light's matrices or the map's viewport behind.
    const Matrix44 view = device->viewMatrix, projection = device->projectionMatrix;
    const GFXViewport viewport = device->GetMainRenderTarget()->viewport;
    Array<Object *> *lists[3] = {&shadows->shadowLights, &shadows->casterCandidates,
                                 &shadows->receiverCandidates};
    for (Array<Object *> *list : lists)
    {
        // Collect fills all three lists again, and then one is emptied, so each round tests one
        // missing ingredient with the other two present.
        Collect();
        list->Clear(false);
        EXPECT_FALSE(shadows->Render(camera));
        // The matrices are compared byte for byte: they have to be left alone or put back exactly,
        // not computed again with rounding.
        EXPECT_EQ(std::memcmp(&device->viewMatrix, &view, sizeof(view)), 0);
        EXPECT_EQ(std::memcmp(&device->projectionMatrix, &projection, sizeof(projection)), 0);
        EXPECT_EQ(device->GetMainRenderTarget()->viewport.width, viewport.width);
    }
}

// The frame multiplied by the shadow colour under the cube, unchanged elsewhere.
TEST_F(ShadowSceneTest, DirectionalLightCastsAVisibleHardShadow)
{
    BuildScene();
    // The first frame is drawn with shadows off and gives the lit values against which the
    // shadowed frame is measured.
    shadows->SetBufferCount(0);
    scene->UpdateObjectTransforms();
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    // Column 32 under the cube: rows 14 to 17; beside it at column 56.
    const std::vector<u8> litUnder = Pixel(32, 16), litBeside = Pixel(56, 16);
    // The ground has to be bright enough here, as a quarter of a nearly black pixel would fall
    // within the tolerance below.
    ASSERT_GT(litUnder[0], 40) << "the ground is lit";

    shadows->SetBufferCount(1);
    log.Clear();
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    EXPECT_TRUE(log.Logged(kLogRendering, "Created Depth Shadow Texture : 512x512"));
    const std::vector<u8> under = Pixel(32, 16), beside = Pixel(56, 16);
    for (u32 c = 0; c < 3; ++c)
    {
        // Colour channels alone are compared. A lit value of 200 becomes 200 x 64 / 255, about 50,
        // and may differ by 3 after rounding to bytes.
        EXPECT_NEAR(under[c], litUnder[c] * 0x40 / 255.0, 3.0) << c;
        EXPECT_NEAR(beside[c], litBeside[c], 2.0) << c;
    }
}

// The receiver batch of the device: program keys, constants, culling and blending.
class ShadowReceiverPassTest : public ShadowSceneTest
{
  protected:
    void SetUp() override
    {
        ShadowSceneTest::SetUp();
        BuildScene();
        // The renderer is bypassed: the ground's own mesh supplies the primitive type and the two
        // buffers that the device draws from, so a test needs nothing but Draw.
        GFXMesh *mesh = ShapeOf(ground)->GetMeshInstance()->GetMesh();
        GFXMeshSubset *subset = mesh->GetSubset(0);
        device->primitiveType = u8(subset->GetPrimitiveType());
        Hold(device->vertexBuffer, subset->GetVertexBuffer());
        Hold(device->indexBuffer, subset->GetLODIndexBuffer(1.0f));
        for (u32 i = 0; i < 4; ++i)
        {
            maps[i] = static_cast<GFXTexture *>(
                kernel->GetResourceFactory()->CreateTemporaryResource(kResourceTexture));
            // The size of 1024 matters to the constants test, where the sample offsets are
            // fractions of one texel.
            ASSERT_TRUE(maps[i]->CreateDepth16(1024, 1024, 2, 2, 0xFFFFFFFFu));
            owned.push_back(maps[i]);
        }
        // The model matrix also decides the culling side, which is why one test replaces it with a
        // mirrored copy.
        device->SetModelMatrix(ground->transform.globalMatrix, nullptr);
    }
    void TearDown() override
    {
        // The device's map slots are emptied before the base class tears down, so they do not
        // outlive the textures listed in owned.
        device->ReleaseShadowMaps();
        ShadowSceneTest::TearDown();
    }
    template <typename T> static void Hold(T *&slot, T *object)
    {
        // The new object gains its reference before the old one loses its own. If both are the
        // same object, the other order could destroy it in between.
        object->AddRef();
        if (slot)
            slot->Release();
        slot = object;
    }
    // The number of filled slots tells the device how many cascades to use. Slots past the count
    // are set to null, so that maps of an earlier row do not linger.
    void UseCascades(u32 count)
    {
        for (u32 i = 0; i < 4; ++i)
            GFXDevice::SetShadowMap(device->shadowDepthMaps[i], i < count ? maps[i] : nullptr);
    }
    // One receiver draw; the draw calls it made.
    u32 Draw(bool alpha, const Vector3 *direction, const Vector3 *position, f32 range)
    {
        // The device's counter runs on, so the draw is measured as a difference. The pass is left
        // open for the test to look at the pending state, and the caller ends it with
        // EndShadowReceivers. A direction means a directional light, a position with a range a
        // point light.
        const u32 before = device->frameStatistics.drawCalls;
        EXPECT_TRUE(device->BeginShadowReceivers(alpha));
        EXPECT_TRUE(device->DrawShadowReceiver(false, direction, position, range, 0.0f));
        return device->frameStatistics.drawCalls - before;
    }

    GFXTexture *maps[4] = {};
    const Vector3 down = {0.0f, -1.0f, 0.0f};
};

TEST_F(ShadowReceiverPassTest, KeysFollowCascadesFilteringAndLightKind)
{
    // The point-light row (33 / 44) reads an eye position that vertex program 10 does not
    // write: it never links on GLES2, whose point lights cast no shadows.
    const Vector3 position = {0.0f, 3.0f, 0.0f};
    // In these rows the vertex key is 10 + 2 x (cascades - 1), plus 1 with the light-facing flag:
    // three cascades with the flag give 10 + 4 + 1 = 15. The fragment key also depends on the
    // sample count, so 8, 4 and 0 samples with one cascade give 71, 70 and 32.
    const struct
    {
        u32 cascades;
        u8 pcf, facing;
        bool directional;
        u64 fragment, vertex;
    } rows[] = {{1, 8, 0, true, 71, 10}, {1, 4, 0, true, 70, 10}, {1, 8, 1, true, 73, 11},
                {1, 0, 0, true, 32, 10}, {1, 0, 0, false, 0, 10}, {2, 4, 0, true, 34, 12},
                {3, 0, 1, true, 48, 15}, {4, 8, 0, true, 40, 16}};
    for (const auto &row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.fragment);
        UseCascades(row.cascades);
        device->shadowPCFSampleCount = row.pcf;
        device->shadowLightFacing = row.facing;
        // Exactly one of direction and position is set per row. A fragment key of 0 means that no
        // program was found, and then nothing may be drawn.
        EXPECT_EQ(Draw(false, row.directional ? &down : nullptr, row.directional ? nullptr : &position,
                       row.directional ? -1.0f : 20.0f),
                  row.fragment ? 1u : 0u);
        EXPECT_EQ(device->lastShadowFragmentKey, row.fragment);
        EXPECT_EQ(device->lastShadowVertexKey, row.vertex);
        device->EndShadowReceivers();
    }
}

// A receiver skinned on the GPU with two weights per vertex, four cascades and the
// light-facing flag: vertex key 2 + 17 + 8 x 3 + 4.
TEST_F(ShadowReceiverPassTest, SkinnedReceiversTakeTheSkinningVertexKeys)
{
    GFXVertexBuffer *skinned = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(12, 0, 0, 3, &skinned));
    ASSERT_TRUE(skinned->Lock(kGFXLockWrite, 0, 0, 0));
    for (u32 i = 0; i < 3; ++i)
    {
        u8 *v = skinned->GetLockPointer() + i * skinned->GetStride();
        // Two of the four weights are not zero, and together they make 255, the full weight of a
        // byte. ComputeMaxInfluences has to find 2 from them.
        const u8 weights[4] = {128, 127, 0, 0};
        std::memcpy(v + 36, weights, 4);
    }
    skinned->Unlock();
    skinned->ComputeMaxInfluences();
    ASSERT_EQ(skinned->GetInfluences(), 2);
    // Hold gives the device's slot a reference of its own, so the one from Create can be dropped
    // right after.
    Hold(device->vertexBuffer, skinned);
    skinned->Release();
    Matrix44 joint;
    joint.SetIdentity();
    // A skin matrix and the cleared noGpuSkinning flag are both in place before the draw, to bring
    // in the skinning vertex program. An identity joint leaves the vertices where they are.
    device->skinMatrices.Add(&joint);
    device->caps.noGpuSkinning = 0;
    UseCascades(4);
    device->shadowLightFacing = 1;
    device->shadowPCFSampleCount = 0;
    // The count of draws is not used here: the test is about which vertex key was chosen.
    Draw(false, &down, nullptr, -1.0f);
    EXPECT_EQ(device->gpuSkinning, 0) << "reset after the draw";
    EXPECT_EQ(device->lastShadowVertexKey, 47u);
    device->EndShadowReceivers();
    // The joint and the capability are put back, so that later draws on this device count as
    // unskinned again.
    device->skinMatrices.Clear(false);
    device->caps.noGpuSkinning = 1;
}

TEST_F(ShadowReceiverPassTest, ConstantsOfEightSamples)
{
    UseCascades(1);
    device->shadowPCFSampleCount = 8;
    device->shadowLightFacing = 0;
    // Each byte is divided by 255 on its way into the first constant: 0x33 is 51 and becomes 0.2.
    device->shadowColor = 0x336699FFu;
    device->shadowFadeDistance = 700.0f;
    device->shadowMaxDistance = 700.0f;
    ASSERT_EQ(Draw(false, &down, nullptr, -1.0f), 1u);
    ASSERT_EQ(device->lastShadowFragmentKey, 71u);
    ASSERT_EQ(device->lastShadowConstantCount, 7u) << "A, F, T, O1 to O4";
    // Half a texel of a map 1024 wide: 1 / 2048. The value 0.0009765625 is a whole texel, 1 /
    // 1024.
    const f32 h = 0.00048828125f;
    const f32 expected[7][4] = {{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f},
                                {700.0f, 0.0f, 0.0f, 0.0f},
                                {h, 2.0f, -1.0f, 0.0009765625f},
                                {h, h, 0.0f, 0.0f},
                                {-h, h, 0.0f, 0.0f},
                                {0.0009765625f, 0.0f, 0.0f, 0.0f},
                                {0.0f, 0.0009765625f, 0.0f, 0.0f}};
    // The seven constants sit in consecutive registers, from 5 for the colour to 11 for the last
    // sample offset.
    for (u32 slot = 0; slot < 7; ++slot)
    {
        EXPECT_EQ(device->lastShadowConstantIndices[slot], 5 + slot) << slot;
        for (u32 i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(device->lastShadowConstants[slot][i], expected[slot][i]) << slot << " " << i;
    }
    device->EndShadowReceivers();
}

TEST_F(ShadowReceiverPassTest, FallbacksCullingBlendingAndTheEnd)
{
    // Programs that cannot be made fall back: 71, then 70, then the plain row.
    UseCascades(1);
    device->shadowPCFSampleCount = 8;
    device->shadowLightFacing = 0;
    // Programs made earlier would be found again and used, so the cache is emptied before a failed
    // entry is put in.
    device->DestroyAllShaders();
    // An entry of -1 marks the program as one that could not be made. The device must pass over it
    // rather than try to draw with it.
    ASSERT_TRUE(device->specialFragmentPrograms.Add(71, {-1, 0}));
    ASSERT_EQ(Draw(false, &down, nullptr, -1.0f), 1u);
    EXPECT_EQ(device->lastShadowFragmentKey, 70u);
    // The draw above has made program 70, so the cache is emptied again before 70 too can be
    // marked as failed.
    device->DestroyAllShaders();
    ASSERT_TRUE(device->specialFragmentPrograms.Add(71, {-1, 0}));
    ASSERT_TRUE(device->specialFragmentPrograms.Add(70, {-1, 0}));
    ASSERT_EQ(Draw(false, &down, nullptr, -1.0f), 1u);
    EXPECT_EQ(device->lastShadowFragmentKey, 32u);
    // The failure marks are removed, so that the draws below get their regular programs.
    device->DestroyAllShaders();

    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    // Mirrored receivers cull front faces.
    Matrix44 mirror = ground->transform.globalMatrix;
    // Negating one axis makes the determinant negative and reverses the winding of the triangles
    // as seen by the camera, so the side to cull changes as well.
    mirror.m[0] = -mirror.m[0];
    device->SetModelMatrix(mirror, nullptr);
    ASSERT_EQ(Draw(false, &down, nullptr, -1.0f), 1u);
    EXPECT_EQ(state->pending.cullFace, 0x1000000u);
    device->SetModelMatrix(ground->transform.globalMatrix, nullptr);
    ASSERT_EQ(Draw(false, &down, nullptr, -1.0f), 1u);
    EXPECT_EQ(state->pending.cullFace, 0x2000000u);
    // Multiply the frame, or accumulate one/one in alpha.
    EXPECT_EQ(state->pending.blendSrc, 0x10u);
    EXPECT_EQ(state->pending.blendDst, 0x40u);
    // The first argument selects the alpha variant, and the blend factors change with it while the
    // light and map stay the same.
    ASSERT_EQ(Draw(true, &down, nullptr, -1.0f), 1u);
    EXPECT_EQ(state->pending.blendSrc, 0x20u);
    EXPECT_EQ(state->pending.blendDst, 0x20u);
    EXPECT_EQ(device->projectedPass, 1);
    device->EndShadowReceivers();
    EXPECT_EQ(device->projectedPass, 0);
    // No map in any slot: nothing drawn.
    UseCascades(0);
    // Inside Draw both device calls are still expected to report success, so an empty pass counts
    // as no error.
    EXPECT_EQ(Draw(false, &down, nullptr, -1.0f), 0u);
    device->EndShadowReceivers();
    EXPECT_FALSE(device->BeginProjectedTexture()) << "no colour map 0";
}
} // namespace

namespace
{
// A rebuild that fails leaves the slots empty: no map is drawn into a missing texture, and
// the next view tries the rebuild again.
TEST_F(ShadowSceneTest, FailedRebuildSkipsTheMapAndRetries)
{
    BuildScene();
    const u32 most = device->caps.maxTextureSize;
    // With two cascades requested, the size is 1024 whatever the device allows, so the limit of
    // 256 makes the texture creation fail. With one, the size would simply be cut to the limit.
    shadows->SetCascadeCount(2);
    shadows->SetBufferSize(1024);
    device->caps.maxTextureSize = 256;
    EXPECT_FALSE(shadows->ApplySettings());
    EXPECT_EQ(shadows->cascadeDepth[0], nullptr);
    EXPECT_EQ(shadows->cascadeFramebuffer[0], 0u);
    // A valid record is provided, so that the refusal of RenderShadowMap can come just from the
    // missing map.
    ASSERT_TRUE(shadows->EnsureRecords(1));
    EXPECT_FALSE(shadows->RenderShadowMap(0, 0));
    scene->UpdateObjectTransforms();
    ASSERT_TRUE(renderer->RenderFrame(scene, true)) << "the view goes on without shadows";

    device->caps.maxTextureSize = most;
    log.Clear();
    EXPECT_TRUE(shadows->ApplySettings());
    // No setting has changed since the failed call, so a creation line is all that appears. The
    // retry is set off by the empty slot, not by a new request.
    EXPECT_EQ(RenderingLines(), (std::vector<std::string>{"Created Depth Shadow Texture : 1024x1024"}));
    EXPECT_NE(shadows->cascadeDepth[0], nullptr);
}

// Without framebuffer objects the map is drawn in the back buffer's lower-left corner and
// the viewport is cleared afterwards.
TEST_F(ShadowSceneTest, WithoutFramebuffersTheBackBufferIsUsedAndCleared)
{
    BuildScene();
    scene->UpdateObjectTransforms();
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    // This frame runs with framebuffers and sets the flag, which gives the next frame a value to
    // keep.
    EXPECT_EQ(shadows->renderedToFramebuffer, 1);
    const u32 clear = device->clearColour;
    // The capability is switched off for the one frame and back on at once, so that the rest of
    // the test deals with the device as it was.
    device->caps.hasFramebuffers = 0;
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    device->caps.hasFramebuffers = 1;
    EXPECT_EQ(shadows->renderedToFramebuffer, 1) << "keeps its last value without framebuffers";
    // The opposite value is written by hand. Finding it unchanged after the frame proves that the
    // flag is left alone, and not set to 1 again.
    shadows->renderedToFramebuffer = 0;
    device->caps.hasFramebuffers = 0;
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    device->caps.hasFramebuffers = 1;
    EXPECT_EQ(shadows->renderedToFramebuffer, 0);
    const std::vector<u8> beside = Pixel(56, 16);
    // The clear colour is packed with red in the top byte, so its channels are taken from the top
    // down.
    EXPECT_EQ(beside[0], clear >> 24);
    EXPECT_EQ(beside[1], (clear >> 16) & 0xFF);
    EXPECT_EQ(beside[2], (clear >> 8) & 0xFF);
    const GFXViewport viewport = device->GetMainRenderTarget()->viewport;
    EXPECT_EQ(viewport.width, 1.0f);
    EXPECT_EQ(viewport.height, 1.0f);
}
} // namespace

namespace
{
// Soft shadows run on a device that stands for driver type 1 with the texture capability.
class SoftShadowTest : public ShadowSceneTest
{
  protected:
    void SetUp() override
    {
        ShadowSceneTest::SetUp();
        // Both values are written after the base SetUp, so the renderer has been built on the
        // plain GLES2 device and takes up the new type and capability at the next ApplySettings.
        renderer->rendererType = 1;
        device->caps.hasSoftShadowTexturesA = 1;
        device->shaderSwitch1 = device->shaderSwitch2 = 1;
    }
};

TEST_F(SoftShadowTest, SwitchingOnCreatesAndAdjustsTheBlurTextures)
{
    // A known target size makes the texture sizes below predictable.
    ASSERT_TRUE(device->GetMainRenderTarget()->Resize(1024, 600));
    // Blur is turned off first, so that turning it on is a real change that logs its line and
    // creates textures.
    shadows->SetScreenSpaceBlur(false);
    ASSERT_TRUE(shadows->ApplySettings());
    EXPECT_EQ(shadows->softShadowsActive, 0);
    EXPECT_EQ(shadows->softTextureA, nullptr);
    log.Clear();
    shadows->SetScreenSpaceBlur(true);
    ASSERT_TRUE(shadows->ApplySettings());
    // The depth maps are created again along with the switch. A downscale factor of 1 halves the
    // 1024 x 600 target to 512 x 300.
    EXPECT_EQ(RenderingLines(),
              (std::vector<std::string>{
                  "Switching to soft shadows", "Switching to 1-1 shadow blur downscale factors",
                  "Created Depth Shadow Texture : 512x512", "Created Depth Shadow Texture : 512x512",
                  "Created Depth Shadow Texture : 512x512", "Created Soft Shadow Textures : 512x300"}));
    ASSERT_NE(shadows->softTextureA, nullptr);
    log.Clear();
    ASSERT_TRUE(shadows->BeginSoftShadows());
    EXPECT_TRUE(RenderingLines().empty()) << "the size in use already";

    // The factors count halvings: 1024 halved twice is 256, and 600 halved three times is 75.
    shadows->SetBlurDownScaleU(2);
    shadows->SetBlurDownScaleV(3);
    ASSERT_TRUE(shadows->ApplySettings());
    // ApplySettings logs its own lines for the new factors. The log is cleared to show that the
    // textures are resized later, in BeginSoftShadows.
    log.Clear();
    ASSERT_TRUE(shadows->BeginSoftShadows());
    EXPECT_EQ(RenderingLines(), (std::vector<std::string>{"Adjusted Soft Shadow Textures : 256x75"}));
    EXPECT_EQ(shadows->softTextureA->GetWidth(), 256);
    EXPECT_EQ(shadows->softTextureB->GetHeight(), 75);
    EXPECT_EQ(shadows->softShadowsActive, 1);

    // Hard again: the textures go.
    shadows->SetScreenSpaceBlur(false);
    ASSERT_TRUE(shadows->ApplySettings());
    EXPECT_EQ(shadows->softTextureA, nullptr);
    EXPECT_EQ(shadows->softFramebufferA, 0u);
}

// Without blur passes the mask composes unblurred: the frame under the cube takes the
// shadow colour, beside it nothing changes.
TEST_F(SoftShadowTest, UnblurredMaskTintsTheShadow)
{
    BuildScene();
    shadows->SetCascadeCount(1);
    // No blur pass means no blending across the shadow's edge, so the pixel under the cube can be
    // compared with an exact product.
    shadows->SetBlurPassCount(0);
    // As in the hard-shadow test, a frame without shadows gives the reference values.
    shadows->SetBufferCount(0);
    scene->UpdateObjectTransforms();
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    const std::vector<u8> litUnder = Pixel(32, 16), litBeside = Pixel(56, 16);
    shadows->SetBufferCount(1);
    // Soft shadows start active without textures: the first view falls back to hard ones,
    // the next switches them on again and makes the textures.
    log.Clear();
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    EXPECT_EQ(shadows->softShadowsActive, 0);
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    EXPECT_TRUE(log.Logged(kLogRendering, "Switching to soft shadows"));
    ASSERT_EQ(shadows->softShadowsActive, 1);
    const std::vector<u8> under = Pixel(32, 16), beside = Pixel(56, 16);
    for (u32 c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(under[c], litUnder[c] * 0x40 / 255.0, 4.0) << c;
        EXPECT_NEAR(beside[c], litBeside[c], 2.0) << c;
    }
}
} // namespace

namespace
{
// A receiver table that cannot grow leaves the key out of the record too: the table's keys,
// its entries and every record's keys stay in step.
TEST_F(ShadowSceneTest, ATableThatCannotGrowDropsKeyAndEntryTogether)
{
    BuildScene();
    // Together with the ground this makes three receiving subsets: one from the slab and two from
    // this box.
    PlaceShape({3.0f, -1.5f, 0.0f}, groundMaterial, NewSlab({1.0f, 1.0f, 1.0f}, 2));
    ASSERT_TRUE(Prepare());
    const ShadowLightRecord &record = *shadows->records.items[0];
    ASSERT_EQ(record.receiverKeys.count, 3u);
    // Passing true gives the table's memory back, so the next key has to allocate. With storage
    // left over, the forced failure would not hit the table.
    shadows->receiverTable.Clear(true);
    // One allocation fails, so the first key is lost and the next two go in: 3 - 1 = 2. The
    // collection still succeeds, as receivers remain.
    Memory::FailNextAllocations(1);
    ASSERT_TRUE(shadows->CollectReceivers());
    EXPECT_EQ(shadows->receiverTable.keys.count, shadows->receiverTable.values.count);
    EXPECT_EQ(shadows->receiverTable.keys.count, 2u);
    ASSERT_EQ(record.receiverKeys.count, 2u);
    // A key left in the record without an entry in the table would point the receiver pass at
    // nothing, so each one is looked up.
    for (u32 i = 0; i < record.receiverKeys.count; ++i)
    {
        u32 index;
        EXPECT_TRUE(shadows->receiverTable.Find(record.receiverKeys.items[i], index));
    }
}
} // namespace

namespace
{
// A caster whose material tests alpha against a texture with alpha draws alpha-tested with
// its reference; an opaque one without a texture.
TEST_F(ShadowSceneTest, AlphaTestedCastersTakeTheirTextureAndReference)
{
    BuildScene();
    GFXTexture *leaves =
        static_cast<GFXTexture *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceTexture));
    ASSERT_TRUE(leaves->CreateColor(4, 4, 0, 0, 0, nullptr, 0, 1));
    owned.push_back(leaves);
    ASSERT_TRUE(GFXTexture::HasAlpha(leaves));
    cubeMaterial->SetEffectMap0Texture(leaves);
    // The same texture stays set in both rows, so the threshold alone decides: above 0 the caster
    // draws alpha-tested, at 0 it draws as opaque.
    const struct
    {
        u8 threshold;
        u8 blending;
    } rows[] = {{128, 1}, {0, 0}};
    for (const auto &row : rows)
    {
        cubeMaterial->opacityThreshold = row.threshold;
        scene->UpdateObjectTransforms();
        ASSERT_TRUE(renderer->RenderFrame(scene, true));
        // One caster material serves all casters and is filled in anew for each. The cube is the
        // scene's sole caster, so after the frame the material still holds the cube's values.
        const GFXMaterial *caster = shadows->casterMaterial;
        EXPECT_EQ(caster->blendingMode, row.blending) << int(row.threshold);
        EXPECT_EQ(caster->opacityThreshold, row.threshold);
        EXPECT_EQ(caster->GetMap(0), nullptr) << "the texture goes after each subset";
    }
}
TEST_F(ShadowSceneTest, TheTerrainsDrawnNodesJoinTheCandidates)
{
    BuildScene();
    // 2 x 2 flat chunks of 16 from z = 0 to 32: the camera at z = 10 looks down -Z, so the
    // two chunks past z = 16 lie behind it.
    ASSERT_TRUE(scene->CreateTerrain());
    Terrain *terrain = scene->GetTerrain();
    for (u32 i = 0; i < 4; ++i)
    {
        u32 index = 0;
        ASSERT_TRUE(terrain->AddChunk(index));
        // Bit 0 of i picks the column and bit 1 the row: chunk 3 starts at x = 0, z = 16.
        const f32 x = (f32)(i % 2) * 16.0f - 16.0f, z = (f32)(i / 2) * 16.0f;
        terrain->SetChunkBoundingBox(index, {{x, -3.0f, z}, {x + 16.0f, -2.0f, z + 16.0f}});
        terrain->SetChunkPosition(index, {x + 8.0f, 0.0f, z + 8.0f});
    }
    // The order is bounds, mesh resolution, then the tree, since the tree is built from the
    // terrain as it stands at that moment.
    terrain->ComputeBounds();
    terrain->SetNodeMeshResolution(4);
    ASSERT_TRUE(terrain->GetChunkTree().Build(terrain));
    Collect();
    Array<Object *> cameras;
    cameras.Add(camera);
    // The draw entries come from this call, so it has to run before they are counted or turned
    // into nodes.
    terrain->UpdateVisibleChunks(cameras);
    const TerrainChunkTree &tree = terrain->GetChunkTree();
    ASSERT_EQ(tree.GetDrawEntryCount(), 4u) << "the four leaves";
    std::vector<Object *> front, all;
    for (u32 i = 0; i < 4; ++i)
    {
        Object *object = tree.GetNode(tree.GetDrawEntry(i).node)->object;
        all.push_back(object);
        // A chunk from z = 0 to 16 reaches in front of the camera at z = 10; one starting at 16
        // does not.
        if (object->worldBox.min.z < 16.0f)
            front.push_back(object);
    }
    ASSERT_EQ(front.size(), 2u);
    // The lists also hold the scene's other objects, so the terrain's nodes are picked out.
    // Sorting by address makes the comparison independent of the order in which they were added.
    const auto listed = [](const Array<Object *> &list, const std::vector<Object *> &nodes)
    {
        std::vector<Object *> found;
        for (u32 i = 0; i < list.count; ++i)
        {
            if (std::find(nodes.begin(), nodes.end(), list.items[i]) != nodes.end())
                found.push_back(list.items[i]);
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    std::sort(front.begin(), front.end());
    std::sort(all.begin(), all.end());
    const struct
    {
        // Bit 0x4 makes the terrain receive and bit 0x8 makes it cast; the two work independently
        // of each other.
        u32 flags;
        bool receive, cast;
    } rows[] = {{0x0, false, false}, {0x4, true, false}, {0x8, false, true}, {0xC, true, true}};
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.flags);
        terrain->SetFlags(0x110 | row.flags);
        renderer->SetupShadowCasters(camera);
        // Only nodes in view can show a shadow, so the receivers are the two in front. Nodes
        // behind the camera may still throw one into the view, so all four are casters.
        EXPECT_EQ(listed(shadows->receiverCandidates, all), row.receive ? front : std::vector<Object *>());
        EXPECT_EQ(listed(shadows->casterCandidates, all), row.cast ? all : std::vector<Object *>());
    }
    // A node without a mesh takes no part.
    terrain->GetChunkTree().ReleaseNodeMesh(tree.GetDrawEntry(0).node);
    // The last row left both flags set, so the terrain still casts, and the drop from four to
    // three comes from the released mesh alone.
    renderer->SetupShadowCasters(camera);
    EXPECT_EQ(listed(shadows->casterCandidates, all).size(), 3u);
}
} // namespace

namespace
{
// The pixels under the cube and beside it with the terrain as the ground, its receiving flag
// set or not; the slab is hidden.
struct TerrainShadowPixels
{
    std::vector<u8> under;
    std::vector<u8> beside;
};
} // namespace

TEST_F(ShadowSceneTest, TheTerrainReceivesTheCubesShadowOnTheHeadlessDevice)
{
    BuildScene();
    // The slab lies at the same height and would cover or darken the same pixels, so it is hidden
    // and the terrain alone is measured.
    ground->flags &= ~Object::kFlagVisible;
    // 2 x 2 flat chunks of 16 around the origin, at the slab's top (y = -2).
    ASSERT_TRUE(scene->CreateTerrain());
    Terrain *terrain = scene->GetTerrain();
    for (u32 i = 0; i < 4; ++i)
    {
        u32 index = 0;
        ASSERT_TRUE(terrain->AddChunk(index));
        const f32 x = (f32)(i % 2) * 16.0f - 16.0f, z = (f32)(i / 2) * 16.0f - 16.0f;
        terrain->SetChunkBoundingBox(index, {{x, -2.0f, z}, {x + 16.0f, -2.0f, z + 16.0f}});
        terrain->SetChunkPosition(index, {x + 8.0f, 0.0f, z + 8.0f});
        TerrainChunkHeights &block = terrain->GetChunk(index)->heights;
        // Five samples a side make 25 heights, which the loop splits into row and column: 7 gives
        // row 1, column 2.
        ASSERT_TRUE(block.SetResolution(5));
        for (u32 s = 0; s < 25; ++s)
            block.SetHeight(s / 5, s % 5, -2.0f);
        // The normals are computed once the heights are in. The lighting depends on them, and a
        // flat block faces the sun directly.
        block.ComputeNormals(false);
    }
    terrain->ComputeBounds();
    terrain->SetNodeMeshResolution(4);
    ASSERT_TRUE(terrain->GetChunkTree().Build(terrain));
    shadows->SetBufferCount(1);
    scene->UpdateObjectTransforms();
    const auto render = [&](u32 flags)
    {
        // The two fixed bits stay set in both frames, so the receiving flag is the one difference
        // between them.
        terrain->SetFlags(0x110 | flags);
        EXPECT_TRUE(renderer->RenderFrame(scene, true));
        return TerrainShadowPixels{Pixel(32, 16), Pixel(56, 16)};
    };
    // The variables are initialised from left to right, so the frame without the flag is rendered
    // first.
    const TerrainShadowPixels lit = render(0), shadowed = render(Terrain::kFlagReceivesShadows);
    ASSERT_GT(lit.under[0], 40) << "the terrain is drawn and lit";
    for (u32 c = 0; c < 3; ++c)
    {
        // The bytes widen to int before 20 is added, so the sum cannot wrap. A gap of more than 20
        // levels is far beyond rounding, and the neighbouring pixel may move by 2 at most.
        EXPECT_LT(shadowed.under[c] + 20, lit.under[c]) << "darker in the cube's shadow " << c;
        EXPECT_NEAR(shadowed.beside[c], lit.beside[c], 2.0) << "unchanged beside it " << c;
    }
}
