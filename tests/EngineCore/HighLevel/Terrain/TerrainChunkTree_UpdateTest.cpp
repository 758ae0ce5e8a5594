// TerrainChunkTree: the level-of-detail selection and the draw list, which nodes carry
// textures, the streaming of one texture at a time with ancestors lending theirs, the
// queries, the refresh from chunk changes, and the terrain's steps that reach the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Terrain/TerrainTreeFixture.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// A game above the world that answers only its terrains quality option.
class QualityGame final : public WorldGameHooks
{
  public:
    bool ParkObjectMessages(Buffer &) override { return true; }
    void PostParkedMessages(Buffer &) override {}
    bool CanSendSensorEvents() override { return false; }
    void SendSensorEvent(Object *, const char *, u8, Object *, u8) override {}
    bool GetMaxLightmapSize(u32 &) override { return false; }
    bool GetTerrainsQuality(u8 &value) override
    {
        value = quality;
        return true;
    }

    u8 quality = 0;
};

class TerrainChunkTreeUpdateTest : public TerrainTreeFixture
{
  protected:
    void TearDown() override
    {
        kernel->SetCacheAddFileService(nullptr, nullptr);
        kernel->SetCacheStatusService(nullptr, nullptr);
        if (WorldContext::Get().game == &game)
            WorldContext::Get().game = nullptr;
        TerrainTreeFixture::TearDown();
    }

    void SetQuality(u32 q)
    {
        WorldContext::Get().game = &game;
        game.quality = (u8)q;
    }

    // Every cache file is complete: the terrain's downloads find their textures at once
    // under the data path, where the test writes them.
    void CompleteDownloads()
    {
        terrain->SetDataFolder(String("http://example.com/data"));
        kernel->SetCacheStatusService([](const String &, void *) { return 1.0f; }, nullptr);
    }
    void Texture(const std::string &name, u32 rgba = 0x808080FFu)
    {
        ASSERT_TRUE(WriteData("Resources/Textures/" + name + ".dds", DDS(8, 8, rgba)));
    }
    u32 AttachedTextures()
    {
        u32 count = 0;
        for (u32 i = 0; i < Tree().GetNodeCount(); ++i)
        {
            for (GFXTexture *texture : Node(i).textures)
                count += texture != nullptr;
        }
        return count;
    }
    bool HasMesh(u32 node)
    {
        const ObjectShapeAttributes *shape =
            static_cast<const ObjectShapeAttributes *>(Node(node).object->GetAttribute(Object::kKindShape));
        return shape->GetMeshInstance() && shape->GetMeshInstance()->GetMesh();
    }

    QualityGame game;
};

Frustum BoxFrustum(const BoundingBox &box)
{
    Frustum frustum;
    for (u32 face = 0; face < Frustum::kPlaneCount; ++face)
        frustum.planes[face].SetFromBoxFace(box, face, false);
    return frustum;
}

f32 SquaredDistance(const Vector3 &a, const Vector3 &b)
{
    const Vector3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}
} // namespace

TEST_F(TerrainChunkTreeUpdateTest, TheCamerasChooseTheNodes)
{
    // A 4 x 4 grid of 16-unit chunks: root 0, quarters 1 to 4 (rows then columns), their
    // leaves 5 to 20. A node is refined when its diagonal over the camera's distance to its
    // centre reaches 0.5; the sets are that rule worked out by hand.
    FlatGrid(4, 4);
    ASSERT_TRUE(Tree().Build(terrain));
    const struct
    {
        Vector3 camera;
        std::vector<u32> drawn;
    } cases[] = {
        {{1000, 0, 1000}, {0}},
        {{0, 100, 0}, {0}},
        {{0, 58, 0}, {1, 2, 3, 4}},
        {{0, 28, 0}, {2, 3, 4, 5, 6, 7, 8}},
        {{-5, 5, -5}, {2, 3, 4, 5, 6, 7, 8}},
        {{0, 10, 0}, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {{64, 22, 62}, {1, 2, 13, 14, 15, 16, 17, 18, 19, 20}},
        {{2, 21, 64}, {1, 3, 9, 10, 11, 12, 17, 18, 19, 20}},
        {{30, 3, 34}, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.camera.x << ", " << c.camera.y << ", " << c.camera.z);
        Update({Camera(c.camera)});
        EXPECT_EQ(Drawn(), c.drawn);
    }

    // Two cameras: a node is refined when either camera refines it, and each entry keeps
    // the smaller distance.
    Object *near = Camera({0, 10, 0});
    Object *other = Camera({64, 22, 62});
    Update({near, other});
    EXPECT_EQ(Drawn(), (std::vector<u32>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    for (u32 i = 0; i < Tree().GetDrawEntryCount(); ++i)
    {
        const TerrainNodeDrawEntry &entry = Tree().GetDrawEntry(i);
        const Vector3 at = Node(entry.node).object->transform.GetGlobalTranslation();
        EXPECT_FLOAT_EQ(entry.squaredDistance,
                        std::fmin(SquaredDistance(at, {0, 10, 0}), SquaredDistance(at, {64, 22, 62})));
        EXPECT_EQ(entry.offsetX, 0.0f);
        EXPECT_EQ(entry.scaleZ, 1.0f);
    }

    // A threshold above 1 never refines.
    terrain->SetLODSwitchThreshold(1.5f);
    Update({Camera({30, 3, 34})});
    EXPECT_EQ(Drawn(), (std::vector<u32>{0}));
}

TEST_F(TerrainChunkTreeUpdateTest, FarCamerasDrawEachRootOnce)
{
    FlatGrid(8, 4);
    ASSERT_TRUE(Tree().Build(terrain));
    Update({Camera({5000, 0, 5000}), Camera({-5000, 0, 0})});
    EXPECT_EQ(Drawn(), (std::vector<u32>{0, 21}));
}

TEST_F(TerrainChunkTreeUpdateTest, VisibleEntriesSortBeforeTheOthers)
{
    FlatGrid(4, 4);
    ASSERT_TRUE(Tree().Build(terrain));
    // Everything refined: all sixteen leaves. The camera stands on the left, but sees only
    // the right half.
    Object *camera = Camera({-10, 5, 30}, 100.0f);
    CameraOf(camera)->frustum = BoxFrustum({{33.0f, -10.0f, -10.0f}, {70.0f, 10.0f, 70.0f}});
    Update({camera});
    ASSERT_EQ(Tree().GetDrawEntryCount(), 16u);
    for (u32 i = 0; i < 16; ++i)
    {
        const TerrainNodeDrawEntry &entry = Tree().GetDrawEntry(i);
        EXPECT_EQ(entry.visible, i < 8 ? 1 : 0) << i;
        EXPECT_EQ(entry.visible != 0, Node(entry.node).bounds.min.x >= 32.0f) << i;
        if (i % 8 != 0)
        {
            EXPECT_LE(Tree().GetDrawEntry(i - 1).squaredDistance, entry.squaredDistance) << i;
        }
    }
    EXPECT_GT(Tree().GetDrawEntry(7).squaredDistance, Tree().GetDrawEntry(8).squaredDistance)
        << "the nearest hidden entry comes after the farthest visible one";
}

TEST_F(TerrainChunkTreeUpdateTest, ACoarserNodeUnloadsItsSubtree)
{
    CentredGrid(4, 4, 16.0f, 5, [](f32 x, f32 z) { return 0.1f * x + 0.05f * z; });
    ASSERT_TRUE(Tree().Build(terrain));
    Update({Camera({30, 3, 34})});
    for (u32 node = 5; node <= 20; ++node)
    {
        EXPECT_TRUE(HasMesh(node)) << node;
        EXPECT_EQ(Node(node).flags & 0x2, 0u);
    }
    EXPECT_FALSE(HasMesh(0)) << "not drawn, not built";
    Update({Camera({0, 58, 0})});
    EXPECT_EQ(Drawn(), (std::vector<u32>{1, 2, 3, 4}));
    for (u32 node = 5; node <= 20; ++node)
    {
        EXPECT_FALSE(HasMesh(node)) << node;
        EXPECT_EQ(Node(node).flags & 0x2, 0x2u);
    }
    for (u32 node = 1; node <= 4; ++node)
        EXPECT_TRUE(HasMesh(node)) << node;
    // Back again: the leaves' meshes come from the mesh cache.
    const u32 buffers = DeviceContext::Get().GetRegisteredVertexBufferCount();
    Update({Camera({30, 3, 34})});
    EXPECT_TRUE(HasMesh(12));
    EXPECT_EQ(DeviceContext::Get().GetRegisteredVertexBufferCount(), buffers);
}

TEST_F(TerrainChunkTreeUpdateTest, UpdateNeedsATerrainAndACamera)
{
    Object *camera = Camera({30, 3, 34});
    Update({camera});
    EXPECT_EQ(Tree().GetDrawEntryCount(), 0u) << "no terrain yet";

    FlatGrid(2, 2);
    ASSERT_TRUE(Tree().Build(terrain));
    Update({camera});
    ASSERT_EQ(Tree().GetDrawEntryCount(), 4u);
    Update({});
    EXPECT_EQ(Tree().GetDrawEntryCount(), 4u) << "no camera: nothing changes";

    // Objects without a camera attribute are passed over; with none left nothing is drawn.
    Object *plain = Make(0, 0);
    Update({plain});
    EXPECT_EQ(Tree().GetDrawEntryCount(), 0u);
    EXPECT_EQ(Tree().GetStatus(), 1.0f) << "an empty list is complete";
    Update({plain, camera});
    EXPECT_EQ(Tree().GetDrawEntryCount(), 4u);
    plain->Release();
}

TEST_F(TerrainChunkTreeUpdateTest, TexturesAreLookedUpBesideTheScene)
{
    FlatGrid(1, 1);
    ASSERT_TRUE(Tree().Build(terrain));
    const struct
    {
        const char *scene;
        const char *folder;
    } cases[] = {{"Levels/Island", "Levels/"}, {"Island", ""}, {"A/B/C", "A/B/"}};
    for (const auto &c : cases)
    {
        Scene *scene = WorldContext::Get().sceneFactory->GetScene(String(c.scene));
        ASSERT_NE(scene, nullptr);
        terrain->SetScene(scene);
        Tree().SetTextureFolder(String());
        Update({Camera({0, 0, 0})});
        EXPECT_STREQ(Tree().GetTextureFolder().GetBuffer(), c.folder) << c.scene;
        terrain->SetScene(nullptr);
        scene->Release();
    }
}

TEST_F(TerrainChunkTreeUpdateTest, WhichNodesCarryTexturesFollowsTheQuality)
{
    // A 16 x 16 grid: leaves at level 0, inner nodes at 1 to 3, the root at 4.
    FlatGrid(16, 16);
    ASSERT_TRUE(Tree().Build(terrain));
    Object *camera = Camera({5000, 0, 5000});
    const struct
    {
        u32 quality;
        bool levels[3];
    } cases[] = {
        {0, {false, false, false}}, {1, {false, false, false}}, {2, {false, false, true}},
        {3, {false, true, false}},  {4, {true, true, true}},    {5, {false, false, false}},
        {6, {true, true, true}}, // the signed remainder by -1
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.quality);
        SetQuality(c.quality);
        Update({camera});
        ASSERT_EQ(Tree().GetQuality(), c.quality);
        for (u32 i = 0; i < Tree().GetNodeCount(); ++i)
        {
            const TerrainChunkTreeNode &node = Node(i);
            const bool expected = node.IsLeaf() || node.IsRoot() || c.levels[node.level - 1];
            ASSERT_EQ(Tree().CarriesTextures(i), expected) << "node " << i << " level " << (u32)node.level;
        }
    }
}

TEST_F(TerrainChunkTreeUpdateTest, TexturesStreamCoarseFirstOnePerInterval)
{
    OpenDevice();
    CompleteDownloads();
    FlatGrid(4, 4);
    for (u32 i = 0; i < 16; ++i)
    {
        const std::string name = "c" + std::to_string(i);
        terrain->SetChunkTextureName(i, 0, String(name.c_str()));
        Texture(name);
    }
    ASSERT_TRUE(Tree().Build(terrain));
    Tree().SetNodeTextureName(0, 0, String("root"));
    Texture("root");
    for (u32 q = 1; q <= 4; ++q)
    {
        Tree().SetNodeTextureName(q, 0, String(("q" + std::to_string(q)).c_str()));
        Texture("q" + std::to_string(q));
    }
    SetQuality(4);
    Object *camera = Camera({30, 3, 34});

    // One texture a frame: the root first, then the quarters, then the leaves.
    std::vector<u32> order;
    for (u32 frame = 0; frame < 21; ++frame)
    {
        const u32 before = AttachedTextures();
        Update({camera});
        ASSERT_EQ(AttachedTextures(), before + 1) << "frame " << frame;
        for (u32 i = 0; i < Tree().GetNodeCount(); ++i)
        {
            if (Node(i).textures[0] && std::find(order.begin(), order.end(), i) == order.end())
                order.push_back(i);
        }
        if (frame == 0)
        {
            EXPECT_FLOAT_EQ(Tree().GetStatus(), 1.0f / 16.0f) << "one entry served, fifteen waiting";
        }
        if (frame < 20)
        {
            EXPECT_LT(Tree().GetStatus(), 1.0f);
        }
    }
    // Each leaf after its quarter, each quarter after the root.
    ASSERT_EQ(order.size(), 21u);
    EXPECT_EQ(order[0], 0u);
    for (size_t at = 1; at < order.size(); ++at)
    {
        const s32 parent = Node(order[at]).parent;
        ASSERT_NE(parent, -1);
        EXPECT_LT(std::find(order.begin(), order.end(), (u32)parent) - order.begin(), (ptrdiff_t)at)
            << order[at];
    }
    Update({camera});
    EXPECT_EQ(Tree().GetStatus(), 1.0f);

    // A lower quality: the quarters no longer carry textures and give theirs back.
    SetQuality(5);
    Update({camera});
    for (u32 q = 1; q <= 4; ++q)
        EXPECT_EQ(Node(q).textures[0], nullptr) << q;
    EXPECT_NE(Node(0).textures[0], nullptr);
    EXPECT_NE(Node(5).textures[0], nullptr);

    // Every other frame with a load interval of 2.
    Tree().Clear();
    ASSERT_TRUE(Tree().Build(terrain));
    Tree().SetLoadInterval(2);
    std::vector<u32> counts;
    for (u32 frame = 0; frame < 6; ++frame)
    {
        Update({camera});
        counts.push_back(AttachedTextures());
    }
    EXPECT_EQ(counts, (std::vector<u32>{1, 1, 2, 2, 3, 3}));
}

TEST_F(TerrainChunkTreeUpdateTest, EntriesBorrowTheNearestCompleteAncestor)
{
    OpenDevice();
    FlatGrid(4, 4);
    for (u32 i = 0; i < 16; ++i)
        terrain->SetChunkTextureName(i, 0, String("missing"));
    ASSERT_TRUE(Tree().Build(terrain));
    Texture("root");
    Tree().SetNodeTextureName(0, 1, String("root"));
    ASSERT_TRUE(Tree().LoadNodeTextures(0));
    GFXTexture *root = Node(0).textures[1];
    ASSERT_NE(root, nullptr);

    // Quality 0: the quarters carry nothing, so a leaf goes past its parent to the root.
    SetQuality(0);
    Update({Camera({30, 3, 34})});
    ASSERT_EQ(Tree().GetDrawEntryCount(), 16u);
    for (u32 i = 0; i < 16; ++i)
    {
        const TerrainNodeDrawEntry &entry = Tree().GetDrawEntry(i);
        const TerrainChunkTreeNode &leaf = Node(entry.node);
        const u32 column = (u32)leaf.chunk % 4, row = (u32)leaf.chunk / 4;
        SCOPED_TRACE(leaf.chunk);
        EXPECT_EQ(entry.textures[1], root);
        EXPECT_FLOAT_EQ(entry.offsetX, column / 4.0f);
        EXPECT_FLOAT_EQ(entry.offsetZ, row / 4.0f);
        EXPECT_FLOAT_EQ(entry.scaleX, 0.25f);
        EXPECT_FLOAT_EQ(entry.scaleZ, 0.25f);
    }

    // Quality 4: a quarter that lacks its texture is the one to load next, while the root
    // still lends its own.
    SetQuality(4);
    Update({Camera({5000, 0, 5000})});
    Tree().SetNodeTextureName(1, 0, String("quarter"));
    TerrainNodeDrawEntry entry = {};
    entry.node = 5;
    entry.scaleX = entry.scaleZ = 1.0f;
    EXPECT_EQ(Tree().FindTexturedAncestor(entry), 1);
    EXPECT_EQ(entry.textures[1], root);
    EXPECT_FLOAT_EQ(entry.scaleX, 0.25f);
    // The root incomplete too: the highest incomplete one, and no redirection.
    Tree().SetNodeTextureName(0, 2, String("more"));
    entry = {};
    entry.node = 5;
    entry.scaleX = 1.0f;
    EXPECT_EQ(Tree().FindTexturedAncestor(entry), 0);
    EXPECT_EQ(entry.textures[1], nullptr);
    EXPECT_EQ(entry.scaleX, 1.0f);
    // A root's entry is never redirected.
    entry = {};
    entry.node = 0;
    EXPECT_EQ(Tree().FindTexturedAncestor(entry), -1);
    EXPECT_EQ(entry.textures[1], nullptr);
}

TEST_F(TerrainChunkTreeUpdateTest, QueriesClampToTheGridAndReadTheBlocks)
{
    // 2 x 2 chunks of 16 units, 5 x 5 samples 4 units apart, a plane tilted along X and Z.
    auto height = [](f32 x, f32 z) { return 0.5f * x + 0.25f * z; };
    CentredGrid(2, 2, 16.0f, 5, height);
    ASSERT_TRUE(Tree().Build(terrain));
    const struct
    {
        f32 x, z;
        // The chunk and the steps of the nearest sample.
        u32 chunk, xStep, zStep;
    } cases[] = {
        {0.0f, 0.0f, 0, 0, 0},  {3.9f, 7.9f, 0, 0, 1},   {4.0f, 8.0f, 0, 1, 2},
        {20.0f, 5.0f, 1, 1, 1}, {31.0f, 31.0f, 3, 3, 3}, {32.0f, 32.0f, 3, 4, 4},
        {32.0f, 0.0f, 1, 4, 0}, {NAN, NAN, 0, 0, 0},     {-50.0f, 100.0f, 2, 0, 4},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.z);
        const TerrainHeightSample &sample = terrain->GetChunk(c.chunk)->heights.GetSample(c.zStep, c.xStep);
        EXPECT_EQ(Tree().GetHeight(c.x, c.z, false), sample.height);
        const Vector3 normal = Tree().GetNormal(c.x, c.z, false);
        EXPECT_EQ(normal.x, sample.nx / 127.0f);
        EXPECT_EQ(normal.y, sample.ny / 127.0f);
        EXPECT_EQ(normal.z, sample.nz / 127.0f);
        if (std::isnan(c.x) || c.x < 0.0f)
            continue;
        // Interpolated: the block's bilinear answer at the fractions inside the chunk.
        const TerrainChunkHeights &block = terrain->GetChunk(c.chunk)->heights;
        const f32 u = (c.x - (c.chunk % 2) * 16.0f) / 16.0f, v = (c.z - (c.chunk / 2) * 16.0f) / 16.0f;
        EXPECT_EQ(Tree().GetHeight(c.x, c.z, true), block.GetHeight(v, u));
        EXPECT_NEAR(Tree().GetHeight(c.x, c.z, true), height(c.x, c.z), 0.01f);
        const Vector3 smooth = Tree().GetNormal(c.x, c.z, true), expected = block.GetNormal(v, u);
        EXPECT_EQ(smooth.x, expected.x);
        EXPECT_EQ(smooth.y, expected.y);
        EXPECT_EQ(smooth.z, expected.z);
    }

    // A block without samples, and a chunk gone from the grid since the build.
    ASSERT_TRUE(terrain->GetChunk(1)->heights.SetResolution(0));
    EXPECT_EQ(Tree().GetHeight(20.0f, 4.0f, false), 0.0f);
    const Vector3 none = Tree().GetNormal(20.0f, 4.0f, false);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(none.z, 0.0f);
    EXPECT_EQ(Tree().GetHeight(20.0f, 4.0f, true), 0.0f);
    terrain->RemoveChunk(3);
    EXPECT_EQ(Tree().GetHeight(30.0f, 30.0f, false), 0.0f);
    EXPECT_EQ(Tree().GetHeight(30.0f, 30.0f, true), 0.0f);
    EXPECT_EQ(Tree().GetNormal(30.0f, 30.0f, false).y, 0.0f);
}

TEST_F(TerrainChunkTreeUpdateTest, ChunkChangesReachLeavesAndAncestors)
{
    OpenDevice();
    CompleteDownloads();
    FlatGrid(4, 4);
    terrain->SetChunkTextureName(6, 1, String("../outside"));
    terrain->SetChunkTextureName(9, 0, String("old"));
    Texture("old");
    Texture("new");
    ASSERT_TRUE(Tree().Build(terrain));
    for (u32 i = 0; i < Tree().GetNodeCount(); ++i)
        Tree().BuildNodeMesh(i);
    // The leaf of chunk 6 is 14 below quarter 3; that of chunk 9 is 11 below quarter 2.
    ASSERT_EQ(Node(14).chunk, 6);
    ASSERT_EQ(Node(11).chunk, 9);
    EXPECT_FALSE(Tree().LoadNodeTextures(14));
    EXPECT_EQ(Node(14).flags & 0x8, 0x8u) << "an unsafe name fails before any address is made";
    Tree().SetNodeTextureName(3, 1, String("../above"));
    EXPECT_FALSE(Tree().LoadNodeTextures(3));
    ASSERT_EQ(Node(3).flags & 0x8, 0x8u);
    ASSERT_TRUE(Tree().LoadNodeTextures(11));
    ASSERT_NE(Node(11).textures[0], nullptr);
    ASSERT_GT(Tree().GetCachedMeshCount(), 0u);

    // Heights: the leaf and every ancestor are to be rebuilt, and the caches go.
    terrain->SetChunkModified(6, TerrainChunk::kFlagGeometryModified, true);
    EXPECT_EQ(terrain->GetChunk(6)->flags & TerrainChunk::kFlagsModified, 0u);
    for (u32 node = 0; node < Tree().GetNodeCount(); ++node)
        EXPECT_EQ((Node(node).flags & 0x2) != 0, node == 14 || node == 3 || node == 0) << node;
    EXPECT_EQ(Tree().GetCachedMeshCount(), 0u);
    EXPECT_EQ(Tree().GetCachedTextureCount(), 0u);

    // Names: the leaf takes its chunk's name again and may try it; so may the ancestors.
    terrain->SetChunkTextureName(6, 1, String("new"));
    terrain->SetChunkModified(6, TerrainChunk::kFlagTexture2Modified, true);
    EXPECT_STREQ(Node(14).textureNames[1].GetBuffer(), "new");
    EXPECT_EQ(Node(14).flags & 0x8, 0u);
    EXPECT_EQ(Node(3).flags & 0x8, 0u);
    EXPECT_EQ(terrain->GetChunk(6)->flags, 0u);
    terrain->SetChunkTextureName(9, 0, String("new"));
    terrain->SetChunkModified(9, TerrainChunk::kFlagTexture1Modified, true);
    EXPECT_EQ(Node(11).textures[0], nullptr) << "the old texture is let go";
    EXPECT_TRUE(Tree().LoadNodeTextures(11));

    // The terrain's listing: root textures (none attached here) and every other node's
    // names, unless the terrain leaves them out.
    ResourceReferenceList list;
    EXPECT_TRUE(terrain->GetReferencedResources(Resource::kAllTypes, list, false, false));
    auto listed = [&list](const char *name)
    {
        for (u32 i = 0; i < list.count; ++i)
        {
            if (list.items[i].type == kResourceTexture && list.items[i].name.Equals(name))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(listed("new"));
    EXPECT_TRUE(listed("../above"));
    ResourceReferenceList modified;
    EXPECT_FALSE(terrain->GetReferencedResources(kResourceTexture, modified, true, false));
    terrain->SetFlags(Terrain::kFlagNoNodeTextureNames);
    ResourceReferenceList without;
    EXPECT_FALSE(terrain->GetReferencedResources(kResourceTexture, without, false, false));
}

TEST_F(TerrainChunkTreeUpdateTest, TheTerrainReachesTheTree)
{
    OpenDevice();
    FlatGrid(2, 2);
    ASSERT_TRUE(Tree().Build(terrain));
    Texture("top");
    Tree().SetNodeTextureName(0, 0, String("top"));
    ASSERT_TRUE(Tree().LoadNodeTextures(0));
    GFXTexture *top = Node(0).textures[0];

    // The listing of the roots' attached textures, with the modified filter.
    ResourceReferenceList all, modified;
    EXPECT_TRUE(terrain->GetReferencedResources(kResourceTexture, all, false, false));
    ASSERT_EQ(all.count, 1u);
    EXPECT_STREQ(all.items[0].name.GetBuffer(), top->GetName().GetBuffer());
    EXPECT_FALSE(terrain->GetReferencedResources(kResourceTexture, modified, true, false));
    top->SetModified(true);
    EXPECT_TRUE(terrain->GetReferencedResources(kResourceTexture, modified, true, false));
    EXPECT_EQ(modified.count, 1u);

    // Heights that rise move the tree's bounds with the terrain's.
    TerrainChunkHeights &block = terrain->GetChunk(2)->heights;
    ASSERT_TRUE(block.SetResolution(3));
    block.SetHeight(1, 1, 7.5f);
    terrain->UpdateChunkHeightBounds(2);
    EXPECT_EQ(Tree().GetBounds().max.y, 7.5f);

    // The status the scene reads is the tree's.
    Update({Camera({5000, 0, 5000})});
    EXPECT_EQ(terrain->GetStatus(), Tree().GetStatus());
    EXPECT_EQ(terrain->GetStatus(), 1.0f);
}
