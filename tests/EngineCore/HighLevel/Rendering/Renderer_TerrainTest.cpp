// Renderer: the terrain pass, the state reset after it and the vegetation pass, as traces of
// the device calls they make and the device state at each draw.
#include <cmath>
#include <vector>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Rendering/RendererFixture.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// One traced call with what the device held when it was made.
struct TerrainTraceEntry
{
    // Copied when the call is made, because the device goes on changing and a later look would
    // show the state after the pass.
    GFXTracedCall call;
    Vector3 translation;
    // Taken from the device's second model matrix, which the tests expect to hold the inverse: for
    // a pure translation, the same vector negated.
    Vector3 inverseTranslation;
    GFXMaterial *material;
    GFXTexture *effectMap0;
    GFXTexture *effectMap1;
    u8 texGenBits;
    // The base of each of the four waves, or -1 where a wave's type is not 0, a value that no test
    // expects.
    f32 texGenBases[4];
    u32 materialFlags;
    GFXIndexBuffer *indices;
    GFXVertexBuffer *vertices;
    GFXVertexBuffer *lightmapStream;
    GFXTexture *lightmap;
    // Directional and point lights added together; the tests need to know how many lights a draw
    // had, not of which kind.
    u32 lights;
    u32 ambient;
};

// The passes are called directly on a small terrain whose two chunks are already chosen as
// visible. A tracer on the device calls Record, which stores each draw, sprite call or
// texture-coordinate transform together with the state held at that moment. Tests run a pass,
// filter the trace with Calls and compare the entries in call order. The trace keeps growing until
// it is cleared, so a test that runs a pass more than once clears it before each run that it
// counts.
class RendererTerrainTest : public RendererFixture
{
  protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        ASSERT_TRUE(scene->CreateTerrain());
        terrain = scene->GetTerrain();
        // Two flat chunks of 4 side by side in front of the camera, each its own root.
        for (u32 c = 0; c < 2; ++c)
        {
            u32 index = 0;
            ASSERT_TRUE(terrain->AddChunk(index));
            // The chunks start at x = -4 and x = 0 and are 4 wide, so they meet at 0 and their
            // centres are at -2 and 2.
            const f32 x0 = -4.0f + 4.0f * f32(c);
            terrain->SetChunkBoundingBox(index, {{x0, -1.0f, -2.0f}, {x0 + 4.0f, 1.0f, 2.0f}});
            terrain->SetChunkPosition(index, {x0 + 2.0f, 0.0f, 0.0f});
            TerrainChunkHeights &block = terrain->GetChunk(index)->heights;
            ASSERT_TRUE(block.SetResolution(5));
            block.ComputeNormals(false);
        }
        // The steps build on each other: the chunks get their boxes and heights first, then the
        // terrain its bounds, then the tree is built over them. The visible draw entries come
        // last, as they need both the tree and the camera's view.
        terrain->ComputeBounds();
        // Two separate bits that the tests switch one by one: 0x10 lets lights reach the terrain,
        // and 0x100 turns on material flag 0x80000 in a main view.
        terrain->SetFlags(0x110);
        ASSERT_TRUE(terrain->GetChunkTree().Build(terrain));
        renderer->scene = scene;
        ASSERT_TRUE(renderer->SetupView(camera, nullptr, nullptr));
        Array<Object *> cameras;
        cameras.Add(camera);
        terrain->UpdateVisibleChunks(cameras);
        ASSERT_EQ(Tree().GetDrawEntryCount(), 2u);
        // Installed at the end, so that nothing done during the setup appears in the trace.
        device->SetCallTracer([](void *context, const GFXDevice &from, const GFXTracedCall &call)
                              { static_cast<RendererTerrainTest *>(context)->Record(from, call); },
                              this);
    }
    void TearDown() override
    {
        // Removed before the base class tears down, since the context is this object and its trace
        // should not collect calls from the cleanup.
        device->SetCallTracer(nullptr, nullptr);
        RendererFixture::TearDown();
    }
    // The filter compares kinds by their numeric order, so it depends on the followed kinds
    // standing at or before kGFXCallSetTextureCoordinateTransform in the enumeration.
    void Record(const GFXDevice &from, const GFXTracedCall &call)
    {
        // The draws, sprite calls and texture-coordinate transforms: the binds and state
        // changes are not what these cases follow.
        if (call.kind > kGFXCallSetTextureCoordinateTransform)
            return;
        // Zeroed, so a call made without a material or without texture generation reads as null
        // pointers and zero bits.
        TerrainTraceEntry entry = {};
        entry.call = call;
        entry.translation = {from.modelMatrix.m[12], from.modelMatrix.m[13], from.modelMatrix.m[14]};
        entry.inverseTranslation = {from.modelMatrix2.m[12], from.modelMatrix2.m[13],
                                    from.modelMatrix2.m[14]};
        entry.material = from.material;
        if (from.material)
        {
            entry.effectMap0 = from.material->GetEffectMap0(0.0f);
            entry.effectMap1 = from.material->GetEffectMap1(0.0f);
            entry.materialFlags = from.material->GetFlags1();
            // A material may have no generator in slot 0; the bits and bases then stay 0.
            if (const GFXTexGen *texGen = from.material->GetTexGen(0))
            {
                entry.texGenBits = texGen->animationBits;
                for (u32 r = 0; r < 4; ++r)
                    entry.texGenBases[r] = texGen->waves[r].type == 0 ? texGen->waves[r].base : -1.0f;
            }
        }
        entry.indices = from.indexBuffer;
        entry.vertices = from.vertexBuffer;
        entry.lightmapStream = from.lightmapCoordStream;
        entry.lightmap = from.lightmapTexture;
        entry.lights = from.directionalLights.count + from.pointLights.count;
        entry.ambient = from.ambientColor;
        trace.push_back(entry);
    }
    // Returns copies in call order, so the result remains valid after the trace is cleared for the
    // next run.
    std::vector<TerrainTraceEntry> Calls(u32 kind) const
    {
        std::vector<TerrainTraceEntry> calls;
        for (const TerrainTraceEntry &entry : trace)
        {
            if (entry.call.kind == kind)
                calls.push_back(entry);
        }
        return calls;
    }
    TerrainChunkTree &Tree() { return terrain->GetChunkTree(); }
    GFXTexture *NewTexture()
    {
        GFXTexture *texture = static_cast<GFXTexture *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourceTexture));
        EXPECT_NE(texture, nullptr);
        // Textures go on the fixture's owned list, so the tests do not release them themselves.
        owned.push_back(texture);
        return texture;
    }
    // A sprite layer with `count` visible instances 0..count-1 (their x the index).
    TerrainVegetationLayer &SpriteLayer(u32 count, u8 flags = 0)
    {
        u32 index = 0;
        EXPECT_TRUE(terrain->AddVegetationLayer(index));
        // A reference to the layer inside the terrain; it must not be used once the terrain has
        // been destroyed.
        TerrainVegetationLayer &layer = *terrain->GetVegetationLayer(index);
        layer.flags = flags;
        for (u32 i = 0; i < count; ++i)
        {
            TerrainVisibleInstance instance = {};
            instance.matrix.SetIdentity();
            instance.matrix.m[12] = f32(i);
            instance.color = 0xFFFFFFFFu;
            // The visible list is filled by hand, so the vegetation pass works on exactly these
            // instances and no visibility step decides for the test. Index and x agree, which lets
            // a draw's translation tell which instance it shows.
            layer.visibleInstances.Add(instance);
        }
        return layer;
    }

    Terrain *terrain = nullptr;
    std::vector<TerrainTraceEntry> trace;
};
} // namespace

TEST_F(RendererTerrainTest, TheMaterialFollowsTheTerrainOutsideTheEditorLook)
{
    // All sixteen bytes of the four colours differ, so neither a swapped colour nor a swapped
    // channel can go unnoticed.
    terrain->SetEmissiveColor(0x01020304u);
    terrain->SetAmbientColor(0x05060708u);
    terrain->SetDiffuseColor(0x090A0B0Cu);
    terrain->SetSpecularColor(0x0D0E0F10u);
    terrain->SetTextureFilteringMode(3);
    const struct
    {
        // Mode 0 takes the terrain's colours, is lit and uses blending mode 1. Modes 1 and 2
        // replace the colours with fixed ones and bring their own light. The light and ambient
        // columns of the first row are not compared, because its branch continues before those
        // checks.
        u32 mode;
        bool lit;
        u32 colors[4];
        u8 blending;
        u32 lights;
        u32 ambient;
    } rows[] = {
        {0, true, {0x01020304u, 0x05060708u, 0x090A0B0Cu, 0x0D0E0F10u}, 1, 0, 0},
        {1, false, {0x000000FFu, 0x000000FFu, 0x444444FFu, 0x000000FFu}, 0, 1, 0x404044FFu},
        {2, false, {0x000000FFu, 0x000000FFu, 0x444444FFu, 0x000000FFu}, 0, 1, 0x404044FFu},
    };
    for (const auto &row : rows)
    {
        renderer->SetEditorViewMode(row.mode);
        trace.clear();
        renderer->RenderTerrain(camera, false);
        const GFXMaterial *material = renderer->terrainMaterial;
        // Read from the material after the pass, so these checks cover what the pass leaves on it,
        // while the light count comes from the trace of the draws.
        const u32 flags = material->GetFlags1();
        EXPECT_EQ((flags & GFXMaterial::kFlagLit) != 0, row.lit) << row.mode;
        EXPECT_EQ(material->emissive, row.colors[0]) << row.mode;
        EXPECT_EQ(material->ambient, row.colors[1]) << row.mode;
        EXPECT_EQ(material->diffuse, row.colors[2]) << row.mode;
        EXPECT_EQ(material->specular, row.colors[3]) << row.mode;
        EXPECT_EQ(material->blendingMode, row.blending) << row.mode;
        const std::vector<TerrainTraceEntry> draws = Calls(kGFXCallDrawGeometry);
        ASSERT_EQ(draws.size(), 2u) << row.mode;
        EXPECT_EQ(draws[0].call.values[0], row.mode == 1 ? 1.0f : 0.0f) << "wireframe in mode 1 only";
        if (row.mode == 0)
        {
            EXPECT_TRUE(flags & GFXMaterial::kFlagPerPixelLighting);
            EXPECT_TRUE(flags & 0x800000u);
            EXPECT_EQ(material->shininess, 127);
            EXPECT_EQ(material->addressingMode, 1);
            EXPECT_EQ(material->filteringMode, 3);
            continue;
        }
        // The headlight: one directional light, away from the camera's view.
        EXPECT_EQ(draws[0].lights, row.lights) << row.mode;
        EXPECT_EQ(draws[0].ambient, row.ambient) << row.mode;
        EXPECT_EQ(renderer->terrainHeadlight.color, 0x808080FFu);
        EXPECT_FALSE(flags & 0x80000u) << row.mode;
    }
    // Puts back the mode in which the terrain's own material applies.
    renderer->SetEditorViewMode(0);
}

TEST_F(RendererTerrainTest, EachEntryDrawsAtItsNodeWithItsTexturesAndLevelOfDetail)
{
    GFXTexture *textures[4] = {NewTexture(), NewTexture(), NewTexture(), NewTexture()};
    // Entry 0: scale 1 on Z (generation off whatever the offset) with a third texture; entry 1:
    // scale 0.5 with offsets and no third texture.
    TerrainNodeDrawEntry &first = Tree().GetDrawEntryForTest(0);
    TerrainNodeDrawEntry &second = Tree().GetDrawEntryForTest(1);
    first.textures[0] = textures[0];
    first.textures[1] = textures[1];
    first.textures[2] = textures[2];
    first.scaleZ = first.scaleX = 1.0f;
    // With a scale of 1 the offsets do not reach the texture generation, but they still appear in
    // the third texture's transform below.
    first.offsetZ = 0.25f;
    first.offsetX = 0.5f;
    second.textures[0] = textures[3];
    second.textures[1] = nullptr;
    second.textures[2] = nullptr;
    second.scaleZ = second.scaleX = 0.5f;
    second.offsetZ = 0.5f;
    second.offsetX = 0.0f;
    terrain->SetFlags(0x110 | Terrain::kFlagThirdTextureOffset);
    renderer->RenderTerrain(camera, true);

    const std::vector<TerrainTraceEntry> draws = Calls(kGFXCallDrawGeometry);
    ASSERT_EQ(draws.size(), 2u);
    const TerrainNodeDrawEntry *entries[2] = {&first, &second};
    for (u32 i = 0; i < 2; ++i)
    {
        const TerrainTraceEntry &draw = draws[i];
        // The draws are expected in the order of the entries, so draw i is matched with the node
        // of entry i.
        Object *object = Tree().GetNode(entries[i]->node)->object;
        const Vector3 position = object->transform.GetGlobalTranslation();
        EXPECT_EQ(draw.translation, position) << i;
        EXPECT_EQ(draw.inverseTranslation, -position) << i;
        EXPECT_EQ(draw.material, renderer->terrainMaterial);
        EXPECT_EQ(draw.effectMap0, entries[i]->textures[0]) << i;
        EXPECT_EQ(draw.effectMap1, entries[i]->textures[1]) << i;
        EXPECT_TRUE(draw.materialFlags & 0x80000u) << "a main view of a terrain with flag 0x100";
        // The index buffer of the screen size, drawn with its own count.
        GFXMeshSubset *subset = RendererFixture::ShapeOf(object)->GetMesh()->GetSubset(0);
        // The expected size is worked out with the renderer's own function from the node's box,
        // the camera position and the view scale, so the test needs no fixed level of detail and
        // follows changes to the chunks.
        const f32 size =
            Renderer::ComputeScreenSize(object->worldBox, camera->transform.GetGlobalTranslation(),
                                        cameraAttributes->inverseViewPlaneScale);
        EXPECT_EQ(draw.indices, subset->GetLODIndexBuffer(size)) << i;
        EXPECT_EQ(draw.vertices, subset->GetVertexBuffer()) << i;
        // The first value is the wireframe switch, off here, and the fourth is the opacity, full
        // for terrain.
        const f32 expected[6] = {0.0f, 0.0f, 15.0f, 1.0f, 0.0f, 1.0f};
        for (u32 v = 0; v < 6; ++v)
            EXPECT_EQ(draw.call.values[v], expected[v]) << i << " " << v;
    }
    EXPECT_EQ(draws[0].texGenBits, 0) << "a scale of 1 switches generation off";
    EXPECT_EQ(draws[0].lightmap, textures[2]);
    // The lightmap coordinates come from the chunk's own vertex buffer, so the same buffer is
    // bound as both streams.
    EXPECT_EQ(draws[0].lightmapStream, draws[0].vertices);
    EXPECT_EQ(draws[1].texGenBits, 15);
    // The second entry's two scales and two offsets: three of them are 0.5, and offsetX supplies
    // the 0 in the last place.
    const f32 bases[4] = {0.5f, 0.5f, 0.5f, 0.0f};
    for (u32 r = 0; r < 4; ++r)
        EXPECT_EQ(draws[1].texGenBases[r], bases[r]) << r;
    EXPECT_EQ(draws[1].lightmap, nullptr) << "no third texture: no lightmap";
    EXPECT_EQ(draws[1].lightmapStream, nullptr);

    // The transform of the third texture around the first entry's draw, then back to the
    // identity after each entry.
    const std::vector<TerrainTraceEntry> transforms = Calls(kGFXCallSetTextureCoordinateTransform);
    // One transform set for the first entry, which has a third texture, and one reset after each
    // of the two entries: 1 + 2 = 3. The second entry is reset although it never set a transform.
    ASSERT_EQ(transforms.size(), 3u);
    // The set transform carries offsetZ 0.25 and then offsetX 0.5, followed by a scale of 1 in
    // both directions, so it shifts the texture without stretching it.
    const f32 set[4] = {0.25f, 0.5f, 1.0f, 1.0f}, identity[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (u32 v = 0; v < 4; ++v)
    {
        EXPECT_EQ(transforms[0].call.values[v], set[v]) << v;
        EXPECT_EQ(transforms[1].call.values[v], identity[v]) << v;
        EXPECT_EQ(transforms[2].call.values[v], identity[v]) << v;
    }
    // The pass never changes the drawn counts, and leaves no texture on the material.
    EXPECT_EQ(renderer->terrainMaterial->GetEffectMap0(0.0f), nullptr);
    EXPECT_EQ(renderer->terrainMaterial->GetEffectMap1(0.0f), nullptr);

    // Outside a main view, or without flag 0x100, material flag 0x80000 is off at the draws.
    const struct
    {
        // Each of the first two rows lacks one of the two conditions, and the third has both, so
        // neither condition suffices alone.
        bool mainView;
        u32 flags;
        bool on;
    } rows[] = {{false, 0x110, false}, {true, 0x10, false}, {true, 0x110, true}};
    for (const auto &row : rows)
    {
        terrain->SetFlags(row.flags);
        trace.clear();
        renderer->RenderTerrain(camera, row.mainView);
        ASSERT_EQ(Calls(kGFXCallDrawGeometry).size(), 2u);
        EXPECT_EQ((Calls(kGFXCallDrawGeometry)[0].materialFlags & 0x80000u) != 0, row.on) << row.flags;
    }
}

TEST_F(RendererTerrainTest, NodesOutsideTheViewAreSkippedAndLightsFollowTheFlag)
{
    PlaceLight(ObjectLightAttributes::kTypeDirectional, {0.0f, 5.0f, 0.0f});
    // Gathers the new light for the renderer; the passes are called directly here, so no frame
    // does it for the test.
    Collect();
    // The two values differ in bit 0x10 alone. With the same collected light, the draws have one
    // light when it is set and none when it is clear.
    for (u32 flags : {0x100u, 0x110u})
    {
        terrain->SetFlags(flags);
        trace.clear();
        renderer->RenderTerrain(camera, true);
        const std::vector<TerrainTraceEntry> draws = Calls(kGFXCallDrawGeometry);
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws[0].lights, flags & 0x10 ? 1u : 0u) << flags;
    }
    // The occluder flag, unless the camera's results are pending.
    for (u8 pending : {0, 1})
    {
        // Cleared before each run, so a 1 afterwards can only come from this pass. While results
        // are pending the pass must leave the 0 alone.
        cameraAttributes->occlusionOccluderFlag = 0;
        cameraAttributes->occlusionResultsPending = pending;
        renderer->RenderTerrain(camera, true);
        EXPECT_EQ(cameraAttributes->occlusionOccluderFlag, pending ? 0 : 1);
    }
    cameraAttributes->occlusionResultsPending = 0;

    // Turned away, the camera sees no node: nothing is drawn and no state is touched.
    Quaternion away;
    // About half a turn around Y, which puts both chunks behind the camera.
    away.SetFromEulerAngles(0.0f, 3.14159f, 0.0f);
    camera->transform.SetRotation(away, Transform::kGlobalSpace);
    camera->UpdateTransforms(true);
    // Repeated so that the renderer's view follows the turned camera. The visible chunks are not
    // updated again, so both draw entries still exist and the pass itself has to skip them.
    ASSERT_TRUE(renderer->SetupView(camera, nullptr, nullptr));
    terrain->SetFlags(0x112);
    // With a third texture on the entry, a pass that set up textures before testing the node's
    // visibility would leave a transform in the trace.
    Tree().GetDrawEntryForTest(0).textures[2] = NewTexture();
    trace.clear();
    renderer->RenderTerrain(camera, true);
    EXPECT_TRUE(trace.empty());
}

TEST_F(RendererTerrainTest, TheStateResetFollowsTheHeightFogFlag)
{
    for (u8 heightFog : {0, 1})
    {
        renderer->heightFogOn = heightFog;
        device->SetModelMatrix(Matrix44(), nullptr);
        // Turned off beforehand, so the check below proves that the reset switches colour writes
        // back on.
        device->SetColorWriteEnable(false);
        renderer->ResetTerrainState(camera, true);
        Matrix44 identity;
        identity.SetIdentity();
        for (u32 i = 0; i < 16; ++i)
        {
            EXPECT_EQ(device->modelMatrix.m[i], identity.m[i]) << i;
            // The second matrix is checked too, because terrain draws leave the inverse
            // translation in it.
            EXPECT_EQ(device->modelMatrix2.m[i], identity.m[i]) << i;
        }
        EXPECT_EQ(device->colorWrite[0], 1);
        // The two fogs exclude each other here: with height fog on, the device's ordinary fog must
        // be off, and without it the ordinary fog is on.
        EXPECT_EQ(device->fogEnabled, heightFog ? 0 : 1);
        EXPECT_EQ(device->heightFog, heightFog);
    }
    renderer->heightFogOn = 0;
}

TEST_F(RendererTerrainTest, TheVegetationPassDrawsTheNearestSpritesOfTheLayersThisViewTakes)
{
    TerrainVegetationLayer &layer = SpriteLayer(500, 0x4 | 0x8);
    // Less than the 500 instances, so the pass has to cut the list. It keeps the end of the list:
    // 500 - 100 = 400 is the first index drawn.
    layer.maxVisibleInstances = 100;
    layer.b[0] = 0.5f;
    layer.c1 = 0.25f;
    layer.c2 = 2.0f;
    layer.filteringMode = 2;
    GFXTexture *texture = NewTexture();
    layer.SetTexture(texture);
    scene->ambientColor = 0x20304050u;
    renderer->RenderVegetation(camera, true);
    // One begin, one batch and one end: the hundred sprites go out in a single call.
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0].call.kind, u32(kGFXCallBeginSprites));
    EXPECT_EQ(trace[2].call.kind, u32(kGFXCallEndSprites));
    const GFXTracedCall &draw = trace[1].call;
    ASSERT_EQ(draw.kind, u32(kGFXCallDrawSprites));
    // The batch points straight into the layer's array, without a copy, so the array must not be
    // changed or reallocated before the device has drawn it.
    EXPECT_EQ(draw.sprites, layer.visibleInstances.items + 400) << "the last 100, the nearest";
    EXPECT_EQ(draw.count, 100u);
    EXPECT_EQ(draw.texture, texture);
    // The traced reference is the bit pattern of the float, so it is compared with the converted
    // value and not with 0.5 itself.
    EXPECT_EQ(draw.alphaRef, Math::FloatToBits(0.5f));
    EXPECT_EQ(draw.values[0], 0.25f);
    EXPECT_EQ(draw.values[1], 2.0f);
    EXPECT_EQ(draw.filterMode, 2);
    EXPECT_EQ(trace[1].ambient, 0x20304050u);

    // A hidden layer, and a layer in a mirrored or refraction view without its flag, draw
    // nothing.
    const struct
    {
        // Bit 0x2 hides the layer even in a normal view. Bit 0x4 admits it to mirrored views and
        // 0x8 to refraction views; a row with the other view's bit draws nothing. The last row
        // shows that a normal view needs neither.
        u8 flags;
        u8 mirrored, refraction;
        bool drawn;
    } rows[] = {{0x2 | 0x4 | 0x8, 0, 0, false},
                {0x8, 1, 0, false},
                {0x4, 1, 0, true},
                {0x4, 0, 1, false},
                {0x8, 0, 1, true},
                {0, 0, 0, true}};
    for (const auto &row : rows)
    {
        layer.flags = row.flags;
        renderer->mirroredView = row.mirrored;
        renderer->refractionView = row.refraction;
        trace.clear();
        renderer->RenderVegetation(camera, true);
        EXPECT_EQ(Calls(kGFXCallDrawSprites).size(), row.drawn ? 1u : 0u) << int(row.flags);
    }
    renderer->mirroredView = 0;
    renderer->refractionView = 0;
    // The layer lets go of the texture before the fixture cleans up its owned resources.
    layer.SetTexture(nullptr);
}

TEST_F(RendererTerrainTest, WithoutATerrainNoPassTouchesTheDevice)
{
    SpriteLayer(3);
    // The fixture's terrain pointer and the layer are gone after this, so the rest of the test
    // uses neither; the passes have to find out from the scene that there is no terrain.
    scene->DestroyTerrain();
    renderer->heightFogOn = 1;
    // With a terrain and height fog on, the state reset would bring this down to 0. That it is
    // still 1 at the end shows that the reset returned early.
    device->fogEnabled = 1;
    renderer->RenderTerrain(camera, true);
    renderer->ResetTerrainState(camera, true);
    renderer->RenderVegetation(camera, true);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(device->fogEnabled, 1);
    renderer->heightFogOn = 0;
}

TEST_F(RendererTerrainTest, ModelLayersDrawTheNearestInstancesOfEachSubset)
{
    ObjectModel *model = WorldContext::Get().objectModelFactory->NewModel(Object::kAttributeShape);
    ASSERT_NE(model, nullptr);
    ObjectShapeAttributes *shape = RendererFixture::ShapeOf(model->GetDefaultObject());
    ASSERT_TRUE(shape->SetMesh(NewBox(2.0f)));
    GFXMeshInstance *instance = shape->GetMeshInstance();
    GFXMaterial *material = NewMaterial();
    instance->SetSubsetMaterial(0, material);
    // Reaches the draw as a fraction: 128 / 255, about 0.502, in the fourth traced value.
    instance->opacity = 128;
    // Three instances at x = 0, 1 and 2 in front of the camera; the last two are the nearest.
    TerrainVegetationLayer &layer = SpriteLayer(3);
    layer.kind = TerrainVegetationLayer::kKindModel;
    layer.SetModel(model);
    // Of the list 0, 1, 2 the last two remain, and they are drawn from the end backwards: x = 2
    // first, then x = 1. The place in the list decides this; no distance is compared.
    layer.maxVisibleInstances = 2;
    PlaceLight(ObjectLightAttributes::kTypeDirectional, {0.0f, 5.0f, 0.0f});
    Collect();
    renderer->RenderVegetation(camera, true);

    std::vector<TerrainTraceEntry> draws = Calls(kGFXCallDrawGeometry);
    ASSERT_EQ(draws.size(), 2u);
    GFXMeshSubset *subset = instance->GetMesh()->GetSubset(0);
    const f32 radius = instance->GetMesh()->GetBoundingSphere().radius;
    const f32 xs[2] = {2.0f, 1.0f};
    for (u32 i = 0; i < 2; ++i)
    {
        EXPECT_EQ(draws[i].translation, (Vector3{xs[i], 0.0f, 0.0f})) << "nearest first";
        EXPECT_EQ(draws[i].material, material);
        EXPECT_EQ(draws[i].lights, 1u) << "a material lit by dynamic lights";
        EXPECT_FLOAT_EQ(draws[i].call.values[3], 128.0f / 255.0f);
        EXPECT_EQ(draws[i].lightmap, nullptr);
        // The camera is 10 units away from x = 0, so the distance is the square root of x * x +
        // 100: about 10.20 for x = 2 and 10.05 for x = 1.
        const f32 distance = std::sqrt(xs[i] * xs[i] + 100.0f);
        // The bounding sphere's diameter over the distance, scaled by the view and capped at 1.
        // Models use this sphere formula, while the terrain nodes take their size from a box.
        f32 size = 2.0f * radius / distance * cameraAttributes->inverseViewPlaneScale;
        size = size > 1.0f ? 1.0f : size;
        EXPECT_EQ(draws[i].indices, subset->GetLODIndexBuffer(size)) << i;
    }
    // Without a material of its own the subset takes the renderer's default material; a model
    // without a mesh draws nothing.
    instance->SetSubsetMaterial(0, nullptr);
    trace.clear();
    renderer->RenderVegetation(camera, true);
    draws = Calls(kGFXCallDrawGeometry);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].material, renderer->defaultMaterial);
    shape->SetMesh(nullptr);
    trace.clear();
    renderer->RenderVegetation(camera, true);
    EXPECT_TRUE(Calls(kGFXCallDrawGeometry).empty());
    // The layer drops the model first; then the test gives up the reference it holds from
    // NewModel.
    layer.SetModel(nullptr);
    model->Release();
}
