// Terrain: defaults, grid bounds, settings, copies, the resources and models it lists,
// destruction, and the scene's paths that reach it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneObjectIterator.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "TerrainFixture.h"

namespace
{
// Checks a terrain from its defaults through bounds, settings, copying and listing to its
// destruction, and then through a scene that owns one. Fixture helpers lay out chunks and heights,
// and the tests add layers, resources and models on top. Ownership is followed by reference counts
// and by the number of live allocations, so the order in which terrains, models and resources are
// released is part of the checks. Listings are turned into sets of "type:name" text, which makes
// their order irrelevant but also hides duplicates, so the list's count is compared separately.
std::set<std::string> Names(const ResourceReferenceList &list)
{
    std::set<std::string> names;
    // An item of type 23 named HM_A becomes "23:HM_A", so a resource listed under the wrong type
    // does not match.
    for (u32 i = 0; i < list.count; ++i)
        names.insert(std::to_string(list.items[i].type) + ":" + list.items[i].name.GetBuffer());
    return names;
}
} // namespace

class TerrainTest : public TerrainFixture
{
  protected:
    // The cast is unchecked, so T has to fit `type`, as TerrainHeightMap does for
    // kResourceHeightMap. The caller receives the reference that creation gives and must release
    // it. A null result is recorded as a failure but still returned.
    template <typename T> T *MakeResource(u32 type, const char *name)
    {
        auto *resource = static_cast<T *>(kernel->GetResourceFactory()->CreateResource(type, String(name)));
        EXPECT_NE(resource, nullptr);
        return resource;
    }
};

TEST_F(TerrainTest, Defaults)
{
    // A double holds every u32 and f32 value exactly, so colours, counts and floats can share one
    // table and be compared without rounding.
    const struct
    {
        const char *name;
        double got;
        double want;
    } values[] = {
        {"emissive colour", (double)terrain->GetEmissiveColor(), (double)0x000000FFu},
        {"ambient colour", (double)terrain->GetAmbientColor(), (double)0x404040FFu},
        {"diffuse colour", (double)terrain->GetDiffuseColor(), (double)0x808080FFu},
        {"specular colour", (double)terrain->GetSpecularColor(), (double)0x000000FFu},
        {"node mesh resolution", (double)terrain->GetNodeMeshResolution(), 32.0},
        {"filtering mode", (double)terrain->GetTextureFilteringMode(), 1.0},
        {"size setting 0", (double)terrain->GetSizeSetting(0), 1024.0},
        {"size setting 1", (double)terrain->GetSizeSetting(1), 1024.0},
        {"size setting 2", (double)terrain->GetSizeSetting(2), 1024.0},
        {"flags", (double)terrain->GetFlags(), 0.0},
        {"LOD threshold", (double)terrain->GetLODSwitchThreshold(), 0.5},
        {"tree LOD threshold", (double)terrain->GetChunkTree().GetLODThreshold(), 0.5},
        {"status", (double)terrain->GetStatus(), 0.0},
        {"bounds min x", (double)terrain->GetBounds().min.x, 0.0},
        {"bounds max y", (double)terrain->GetBounds().max.y, 0.0},
        {"columns", (double)terrain->GetColumnCount(), 0.0},
        {"rows", (double)terrain->GetRowCount(), 0.0},
        {"chunks", (double)terrain->GetChunkCount(), 0.0},
        {"layers",
         (double)(terrain->GetHeightMapLayerCount() + terrain->GetMaterialLayerCount() +
                  terrain->GetVegetationLayerCount() + terrain->GetCurveLayerCount()),
         0.0},
    };
    for (const auto &v : values)
        EXPECT_EQ(v.got, v.want) << v.name;
}

TEST_F(TerrainTest, ComputeBoundsCountsTheGrid)
{
    // With no chunks the counts and the box stay at zero.
    terrain->ComputeBounds();
    EXPECT_EQ(terrain->GetColumnCount(), 0);
    EXPECT_EQ(terrain->GetBounds().max.x, 0.0f);

    // 4 x 3 chunks of 32 units, row by row, with differing heights.
    Grid(4, 3, 32.0f);
    // In rows of four, chunk 6 is column 2 of row 1, which gives x from 64 to 96 and z from 32 to
    // 64. Only its heights differ from the grid's, and they set the terrain's lowest and highest
    // y.
    terrain->SetChunkBoundingBox(6, {{64.0f, -7.0f, 32.0f}, {96.0f, 9.0f, 64.0f}});
    terrain->ComputeBounds();
    EXPECT_EQ(terrain->GetColumnCount(), 4);
    EXPECT_EQ(terrain->GetRowCount(), 3);
    const BoundingBox &b = terrain->GetBounds();
    EXPECT_EQ(b.min, (Vector3{0.0f, -7.0f, 0.0f}));
    // Four columns of 32 make 128 in x, and three rows of 32 make 96 in z.
    EXPECT_EQ(b.max, (Vector3{128.0f, 9.0f, 96.0f}));

    // Reaching 0.5 past the covered X range adds no column (nor the range); 0.6 does. Y
    // grows with no tolerance and no count.
    Terrain other;
    AddChunk({{0.0f, 0.0f, 0.0f}, {32.0f, 1.0f, 32.0f}}, &other);
    AddChunk({{0.5f, 0.0f, 0.0f}, {32.5f, 1.1f, 32.0f}}, &other);
    other.ComputeBounds();
    EXPECT_EQ(other.GetColumnCount(), 1);
    EXPECT_EQ(other.GetRowCount(), 1);
    // The second box ends at 32.5, but the range stays at 32 because the step was within the
    // tolerance. The y of 1.1 is taken although it is only 0.1 higher.
    EXPECT_EQ(other.GetBounds().max.x, 32.0f);
    EXPECT_EQ(other.GetBounds().max.y, 1.1f);
    AddChunk({{0.6f, 0.0f, 0.0f}, {32.6f, 1.0f, 32.0f}}, &other);
    other.ComputeBounds();
    // The third box ends 0.6 past the kept 32, so it counts as a new column. Had the range crept
    // up to 32.5 before, the step would be only 0.1 and no column would be added.
    EXPECT_EQ(other.GetColumnCount(), 2);
    EXPECT_EQ(other.GetBounds().max.x, 32.6f);
}

TEST_F(TerrainTest, Settings)
{
    const struct
    {
        const char *given;
        const char *stored;
    } folders[] = {{"Levels/Ground", "Levels/Ground/"}, {"Levels/Ground/", "Levels/Ground/"}, {"", ""}};
    // A missing slash at the end is added, and one that is already there is not doubled.
    for (const auto &f : folders)
    {
        terrain->SetDataFolder(String(f.given));
        EXPECT_STREQ(terrain->GetDataFolder().GetBuffer(), f.stored) << f.given;
    }

    terrain->SetLODSwitchThreshold(0.8f);
    EXPECT_EQ(terrain->GetLODSwitchThreshold(), 0.8f);
    // The threshold is kept in two places, the terrain and its chunk tree, and the setter must
    // update both.
    EXPECT_EQ(terrain->GetChunkTree().GetLODThreshold(), 0.8f);

    u32 layer = 0;
    ASSERT_TRUE(terrain->AddVegetationLayer(layer));
    terrain->SetVegetationLayerTextureFilteringMode(0, 2);
    // Layer 1 does not exist. The call must be ignored: layer 0 keeps its mode 2 and no layer is
    // created.
    terrain->SetVegetationLayerTextureFilteringMode(1, 0);
    EXPECT_EQ(terrain->GetVegetationLayer(0)->filteringMode, 2);
    EXPECT_EQ(terrain->GetVegetationLayerCount(), 1u);

    terrain->SetSizeSetting(2, 77);
    // Indices 0 to 2 are valid, so index 3 must change nothing; setting 2 keeps 77 and setting 1
    // its default.
    terrain->SetSizeSetting(3, 88);
    EXPECT_EQ(terrain->GetSizeSetting(2), 77);
    EXPECT_EQ(terrain->GetSizeSetting(1), 1024);
}

TEST_F(TerrainTest, CopyTakesTheTerrainAndFlagsEveryChunk)
{
    // The source: two chunks with heights, names and instances, and one layer of each kind.
    Terrain source;
    Grid(2, 1, 32.0f, &source);
    // Three samples a side with the height z + x give a highest value of 2 + 2 = 4, which is
    // checked on the copied chunk's box at the end.
    Heights(
        0, 3, [](u32 z, u32 x) { return (f32)(z + x); }, &source);
    source.SetChunkTextureName(0, 0, String("Chunk0_a"));
    source.SetChunkTextureName(1, 2, String("Chunk1_c"));
    // The test keeps the creation reference to both maps and gives it back at the end.
    TerrainHeightMap *maps[2] = {MakeResource<TerrainHeightMap>(kResourceHeightMap, "HM_A"),
                                 MakeResource<TerrainHeightMap>(kResourceHeightMap, "HM_B")};
    u32 layer = 0;
    ASSERT_TRUE(source.AddHeightMapLayer(layer));
    source.SetHeightMapLayerMap(0, 0, maps[0]);
    source.SetHeightMapLayerMap(0, 1, maps[1]);
    source.SetHeightMapLayerValue(0, 13, 4.5f);
    source.AddChunkToHeightMapLayer(0, 1);
    ASSERT_NE(source.GetHeightMapLayer(0)->coverage.FindMask(1), nullptr);
    ASSERT_TRUE(source.GetHeightMapLayer(0)->coverage.FindMask(1)->SetSize(2));
    ASSERT_TRUE(source.AddMaterialLayer(layer));
    source.SetMaterialLayerTextureName(0, 0, String("Rock"));
    ASSERT_TRUE(source.AddChunkToMaterialLayer(0, 0));
    ASSERT_TRUE(source.AddVegetationLayer(layer));
    ASSERT_TRUE(source.AddChunkToVegetationLayer(1, 0));
    ASSERT_TRUE(source.AddVegetationInstance(1, 0, {1.0f, 2.0f, 3.0f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.5f,
                                             0x11223344));
    ASSERT_TRUE(source.AddCurveLayer(layer));
    source.SetCurveLayerName(0, String("Roads"));
    source.SetNodeMeshResolution(16);
    source.SetSizeSetting(1, 512);
    source.SetFlags(0x1F4);
    source.SetAmbientColor(0x01020304);
    source.SetTextureFilteringMode(2);
    source.SetLODSwitchThreshold(0.8f);
    source.SetDataFolder(String("Source"));
    source.SetChunkPosition(1, {40.0f, 5.0f, 6.0f});

    // The target gets a mode, threshold and folder that differ from the source's, so the checks
    // below can tell whether Copy left them alone.
    terrain->SetTextureFilteringMode(0);
    terrain->SetLODSwitchThreshold(0.3f);
    terrain->SetDataFolder(String("Copy"));
    // A texture file in the file manager's memory, and an old chunk that goes.
    Preload("Chunk0_a");
    AddChunk({{0, 0, 0}, {1, 1, 1}});

    ASSERT_TRUE(terrain->Copy(source));
    EXPECT_EQ(terrain->GetColumnCount(), 2);
    EXPECT_EQ(terrain->GetRowCount(), 1);
    EXPECT_EQ(terrain->GetNodeMeshResolution(), 16);
    EXPECT_EQ(terrain->GetSizeSetting(1), 512);
    EXPECT_EQ(terrain->GetFlags(), 0x1F4u);
    EXPECT_EQ(terrain->GetAmbientColor(), 0x01020304u);
    EXPECT_EQ(terrain->GetBounds().max.x, 64.0f);
    // Its own filtering mode, threshold and folder.
    EXPECT_EQ(terrain->GetTextureFilteringMode(), 0);
    EXPECT_EQ(terrain->GetLODSwitchThreshold(), 0.3f);
    EXPECT_STREQ(terrain->GetDataFolder().GetBuffer(), "Copy/");
    // The tree must point back to the terrain it belongs to, not to the source it was copied from.
    EXPECT_EQ(terrain->GetChunkTree().GetTerrain(), terrain);

    // The layers: maps shared with one more reference each, masks copied deep.
    ASSERT_EQ(terrain->GetHeightMapLayerCount(), 1u);
    EXPECT_EQ(terrain->GetHeightMapLayer(0)->GetMap(0), maps[0]);
    // Three references: the test's, the source layer's and the copied layer's.
    EXPECT_EQ(maps[0]->GetRefCount(), 3u);
    EXPECT_EQ(maps[1]->GetRefCount(), 3u);
    EXPECT_EQ(terrain->GetHeightMapLayer(0)->values[13], 4.5f);
    const TerrainMaskMap *mask = terrain->GetHeightMapLayer(0)->coverage.FindMask(1);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetSize(), 2);
    // A different address shows that the mask has its own block; the maps above, in contrast, are
    // the same objects.
    EXPECT_NE(mask->GetValues(), source.GetHeightMapLayer(0)->coverage.FindMask(1)->GetValues());
    EXPECT_STREQ(terrain->GetMaterialLayer(0)->textureName1.GetBuffer(), "Rock");
    EXPECT_TRUE(terrain->GetVegetationLayer(0)->coverage.HasChunk(1));
    EXPECT_STREQ(terrain->GetCurveLayer(0)->name.GetBuffer(), "Roads");

    // The chunks, each with an object of its own at the source's place, all flagged.
    ASSERT_EQ(terrain->GetChunkCount(), 2u);
    for (u32 i = 0; i < 2; ++i)
    {
        const TerrainChunk *chunk = terrain->GetChunk(i);
        ASSERT_NE(chunk->GetObject(), nullptr);
        // Sharing the object would tie the two terrains together, so the copy must make its own
        // for each chunk.
        EXPECT_NE(chunk->GetObject(), source.GetChunk(i)->GetObject());
        EXPECT_EQ(chunk->GetObject()->attributeMask, 0x90u);
        EXPECT_EQ(chunk->GetObject()->transform.GetGlobalTranslation(),
                  source.GetChunk(i)->GetObject()->transform.GetGlobalTranslation());
        // The mask is applied first, so other flags on the chunk do not matter; the bits 0x1E must
        // all be set.
        EXPECT_EQ(chunk->flags & TerrainChunk::kFlagsModified, 0x1Eu) << i;
    }
    EXPECT_STREQ(terrain->GetChunk(1)->GetTextureName(2).GetBuffer(), "Chunk1_c");
    EXPECT_EQ(terrain->GetChunk(1)->instances.values.items[0].instances.count, 1u);
    // Chunk 0 was added to the material layer in the source, yet its key list is empty after the
    // copy.
    EXPECT_EQ(terrain->GetChunk(0)->materialKeys.keys.count, 0u);
    // The heights gave chunk 0 its height extent.
    EXPECT_EQ(terrain->GetChunk(0)->box.max.y, 4.0f);
    // Chunk0_a is now the name of one of this terrain's chunk textures, and the file preloaded
    // under that name must be gone from memory after Copy.
    EXPECT_FALSE(Preloaded("Chunk0_a"));

    // Both terrains have to drop their layers before the count can fall from 3 to 1, the test's
    // own reference.
    source.RemoveAllHeightMapLayers();
    terrain->RemoveAllHeightMapLayers();
    EXPECT_EQ(maps[0]->GetRefCount(), 1u);
    maps[0]->Release();
    maps[1]->Release();
}

// The members hold the reference from creating each resource and the model, so they stay valid
// through repeated listings until TearDown gives them back.
class TerrainReferencesTest : public TerrainTest
{
  protected:
    void SetUp() override
    {
        TerrainTest::SetUp();
        // Two height maps (A modified), three material names, a texture layer (its texture
        // modified) and a model layer whose model keeps a texture and a height map.
        hmA = MakeResource<TerrainHeightMap>(kResourceHeightMap, "HM_A");
        hmB = MakeResource<TerrainHeightMap>(kResourceHeightMap, "HM_B");
        hmC = MakeResource<TerrainHeightMap>(kResourceHeightMap, "HM_C");
        leaf = MakeResource<GFXTexture>(kResourceTexture, "Leaf");
        bark = MakeResource<GFXTexture>(kResourceTexture, "Bark");
        // Exactly one height map and one texture are marked, so a listing of modified resources
        // can be told from a full one for both types.
        hmA->SetModified(true);
        leaf->SetModified(true);
        u32 layer = 0;
        ASSERT_TRUE(terrain->AddHeightMapLayer(layer));
        terrain->SetHeightMapLayerMap(0, 0, hmA);
        terrain->SetHeightMapLayerMap(0, 1, hmB);
        ASSERT_TRUE(terrain->AddMaterialLayer(layer));
        terrain->SetMaterialLayerTextureName(0, 0, String("Mat1"));
        terrain->SetMaterialLayerTextureName(0, 1, String("Mat2"));
        terrain->SetMaterialLayerTextureName(0, 2, String("Mat3"));
        // Two layers share the same texture, so a listing that does not look for duplicates would
        // name Leaf twice.
        for (u32 i = 0; i < 2; ++i)
        {
            ASSERT_TRUE(terrain->AddVegetationLayer(layer));
            terrain->SetVegetationLayerTexture(layer, leaf);
        }
        oak = WorldContext::Get().objectModelFactory->NewModel(0);
        oak->SetName(String("Oak"));
        // Bark and HM_C are on no layer of the terrain. They are reached only through the
        // vegetation layer's model and the resources kept by its default object.
        ASSERT_TRUE(oak->GetDefaultObject()->KeepResource(bark));
        ASSERT_TRUE(oak->GetDefaultObject()->KeepResource(hmC));
        ASSERT_TRUE(terrain->AddVegetationLayer(layer));
        terrain->SetVegetationLayerKind(layer, TerrainVegetationLayer::kKindModel);
        terrain->SetVegetationLayerModel(layer, oak);
    }
    void TearDown() override
    {
        // The terrain goes first, while the model and resources that its layers use are still
        // alive. The model follows, as its default object keeps bark and hmC, and then the test's
        // own references are released. The pointer is cleared because the base TearDown still runs
        // afterwards.
        QEL_DELETE(terrain);
        terrain = nullptr;
        oak->Release();
        // The resources have two different types, so they are handled through their common base,
        // Resource.
        for (Resource *resource : std::vector<Resource *>{hmA, hmB, hmC, leaf, bark})
            resource->Release();
        TerrainTest::TearDown();
    }

    TerrainHeightMap *hmA = nullptr, *hmB = nullptr, *hmC = nullptr;
    GFXTexture *leaf = nullptr, *bark = nullptr;
    ObjectModel *oak = nullptr;
};

TEST_F(TerrainReferencesTest, ListsWhatEachAskAsks)
{
    const u32 all = Resource::kAllTypes;
    // In the expected names, type 23 is a height map and type 1 a texture. Of the three material
    // names only those in slots 0 and 1 are listed; Mat3 in slot 2 is not.
    const struct
    {
        u32 type;
        // With this set, only HM_A and Leaf remain of the seven entries; the material names Mat1
        // and Mat2 drop out too.
        bool onlyModified;
        // With this set, the maps of height map layers and the names of material layers are left
        // out. Vegetation textures stay, and so does HM_C, although it is a height map, because it
        // is reached through the model.
        bool excludeLayerFiles;
        std::set<std::string> expected;
    } cases[] = {
        {23, false, false, {"23:HM_A", "23:HM_B", "23:HM_C"}},
        {1, false, false, {"1:Mat1", "1:Mat2", "1:Leaf", "1:Bark"}},
        {all, false, false, {"23:HM_A", "23:HM_B", "23:HM_C", "1:Mat1", "1:Mat2", "1:Leaf", "1:Bark"}},
        {all, false, true, {"1:Leaf", "1:Bark", "23:HM_C"}},
        {all, true, false, {"23:HM_A", "1:Leaf"}},
        {23, true, false, {"23:HM_A"}},
        {all, true, true, {"1:Leaf"}},
        {5, false, false, {}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << (c.onlyModified ? " modified" : "")
                                        << (c.excludeLayerFiles ? " without layer files" : ""));
        ResourceReferenceList list;
        // The result says whether the call added something. Type 5 matches nothing here, so it
        // must return false and leave the list empty.
        EXPECT_EQ(terrain->GetReferencedResources(c.type, list, c.onlyModified, c.excludeLayerFiles),
                  !c.expected.empty());
        EXPECT_EQ(Names(list), c.expected);
        // Each once.
        EXPECT_EQ(list.count, c.expected.size());
        // Asked again, nothing more is added.
        EXPECT_FALSE(terrain->GetReferencedResources(c.type, list, c.onlyModified, c.excludeLayerFiles));
        EXPECT_EQ(list.count, c.expected.size());
    }
}

TEST_F(TerrainReferencesTest, ListsEachModelOnceWithWhatItRefersTo)
{
    // The oak's default object holds a child made from another model.
    ObjectModel *acorn = WorldContext::Get().objectModelFactory->NewModel(0);
    acorn->SetName(String("Acorn"));
    Object *holder = oak->GetDefaultObject();
    // The group attributes have to exist before a child can be added through them.
    ASSERT_TRUE(holder->CreateAttributes(Object::kAttributeGroup, false));
    Object *child = factory->CreateObjectFromModel(acorn, 0);
    ASSERT_TRUE(holder->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend));
    // The group holds its own reference to the child, so the one from creating it is given back
    // here.
    child->Release();
    u32 layer = 0;
    // A second layer with the same oak, so that the model is met twice and must still be listed
    // once.
    ASSERT_TRUE(terrain->AddVegetationLayer(layer));
    terrain->SetVegetationLayerKind(layer, TerrainVegetationLayer::kKindModel);
    terrain->SetVegetationLayerModel(layer, oak);

    Array<ObjectModel *> models;
    EXPECT_TRUE(terrain->ListReferencedModels(0, models));
    // Four vegetation layers lead to two models: oak directly, and acorn through the child in
    // oak's default object. Oak comes first because it is met before its child.
    ASSERT_EQ(models.count, 2u);
    EXPECT_EQ(models.items[0], oak);
    EXPECT_EQ(models.items[1], acorn);
    // With both models already in the array nothing is added, and the result is false.
    EXPECT_FALSE(terrain->ListReferencedModels(0, models));
    EXPECT_EQ(models.count, 2u);
    acorn->Release();
}

TEST_F(TerrainTest, DestructionLetsGoOfEverything)
{
    // Both terrains are filled by the same steps, so the second needs the same allocations as the
    // first and the counts can be compared.
    auto fill = [&](Terrain &target)
    {
        Grid(2, 2, 16.0f, &target);
        for (u32 i = 0; i < 4; ++i)
            Heights(
                i, 9, [](u32 z, u32 x) { return (f32)(z * x); }, &target);
        u32 layer = 0;
        // Layers are numbered from 0, so `kind` is both the chunk and the index of the new layer:
        // chunk 0 gets layer 0, and so on up to 2.
        for (u32 kind = 0; kind < 3; ++kind)
        {
            ASSERT_TRUE(target.AddVegetationLayer(layer));
            ASSERT_TRUE(target.AddChunkToVegetationLayer(kind, layer));
            target.AddVegetationInstance(kind, layer, {}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f, 0);
        }
        ASSERT_TRUE(target.AddMaterialLayer(layer));
        // The chunk comes first here, as in the vegetation calls, but AddChunkToHeightMapLayer
        // below takes the layer first. Both arguments are plain integers, so swapping them would
        // still compile.
        ASSERT_TRUE(target.AddChunkToMaterialLayer(3, layer));
        ASSERT_TRUE(target.AddHeightMapLayer(layer));
        target.AddChunkToHeightMapLayer(layer, 2);
        ASSERT_TRUE(target.AddCurveLayer(layer));
        u32 curve = 0;
        ASSERT_TRUE(target.AddCurve(layer, curve));
        target.AddCurvePoint(layer, curve, {1, 2, 3});
        target.AddCurvePoint(layer, curve, {4, 5, 6});
        target.SetDataFolder(String("Somewhere"));
    };
    // A first terrain leaves the pools as the measured one needs them.
    {
        // This terrain is destroyed at the end of its block, before the allocations are counted.
        // Memory that pools keep afterwards is therefore already in the number taken next.
        Terrain warm;
        fill(warm);
    }
    const u32 blocks = Memory::GetAllocationCount();
    Object *object = nullptr;
    {
        Terrain measured;
        fill(measured);
        object = measured.GetChunk(3)->GetObject();
        // The extra reference lets the object outlive its terrain, so its count can still be read
        // after the destruction.
        object->AddRef();
        EXPECT_EQ(object->GetRefCount(), 2u);
    }
    // The chunk gave up its reference, which leaves the test's own.
    EXPECT_EQ(object->GetRefCount(), 1u);
    // This has to come before the allocations are compared, or the object's own memory would count
    // as left over.
    object->Release();
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

// The scene's terrain paths: creation, copy, and the listings that include or leave out
// the terrain.
class TerrainSceneTest : public TerrainTest
{
};

TEST_F(TerrainSceneTest, TheScenesPathsReachTheTerrain)
{
    Scene *scene = WorldContext::Get().sceneFactory->GetScene(String("Level"));
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(scene->CreateTerrain());
    Terrain *ground = scene->GetTerrain();
    // The terrain must know the scene that made it; the same is checked for the copied scene
    // below.
    EXPECT_EQ(ground->GetScene(), scene);
    Grid(2, 1, 32.0f, ground);
    // The leaf is used only by a layer of the terrain, so finding it in a listing of the scene
    // proves that the listing went through the terrain.
    GFXTexture *leaf = MakeResource<GFXTexture>(kResourceTexture, "Leaf");
    ObjectModel *oak = WorldContext::Get().objectModelFactory->NewModel(0);
    oak->SetName(String("Oak"));
    u32 layer = 0;
    ASSERT_TRUE(ground->AddVegetationLayer(layer));
    ground->SetVegetationLayerTexture(layer, leaf);
    ASSERT_TRUE(ground->AddVegetationLayer(layer));
    ground->SetVegetationLayerKind(layer, TerrainVegetationLayer::kKindModel);
    ground->SetVegetationLayerModel(layer, oak);

    Scene *copy = WorldContext::Get().sceneFactory->GetScene(String("Copy"));
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->CopyFrom(*scene));
    ASSERT_NE(copy->GetTerrain(), nullptr);
    // A copied link to the first scene would be wrong here: the new terrain belongs to the new
    // scene.
    EXPECT_EQ(copy->GetTerrain()->GetScene(), copy);
    EXPECT_EQ(copy->GetTerrain()->GetChunkCount(), 2u);
    // The layer's texture is shared between the two terrains, while the chunk objects compared
    // next are separate.
    EXPECT_EQ(copy->GetTerrain()->GetVegetationLayer(0)->GetTexture(), leaf);
    EXPECT_NE(copy->GetTerrain()->GetChunk(0)->GetObject(), ground->GetChunk(0)->GetObject());

    ResourceReferenceList list;
    scene->GetReferencedResources(SceneObjectIterator::kAllKinds, kResourceTexture, list, false);
    EXPECT_EQ(Names(list).count("1:Leaf"), 1u);
    ResourceReferenceList without;
    // The last argument leaves the terrain's part out, so Leaf, listed a moment ago, must be
    // missing now.
    scene->GetReferencedResources(SceneObjectIterator::kAllKinds, kResourceTexture, without, false, false,
                                  true);
    EXPECT_EQ(Names(without).count("1:Leaf"), 0u);

    Array<ObjectModel *> models;
    // No object in this scene is made from the oak; it is found through the terrain's second
    // vegetation layer.
    EXPECT_TRUE(scene->ListReferencedModels(SceneObjectIterator::kAllKinds, models, true));
    ASSERT_EQ(models.count, 1u);
    EXPECT_EQ(models.items[0], oak);

    copy->Release();
    // The terrain can be removed while the scene lives on, and GetTerrain must then return null
    // instead of the old pointer.
    scene->DestroyTerrain();
    EXPECT_EQ(scene->GetTerrain(), nullptr);
    scene->Release();
    // The test's own references go last, after both scenes and their terrains have let go of the
    // model and the texture.
    oak->Release();
    leaf->Release();
}
