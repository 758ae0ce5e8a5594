// TerrainChunkTree: node meshes read back from their buffers (sizes, vertices, winding,
// skirts), how a mesh is put on a node, the two caches, and node textures found at once,
// preloaded from packs one at a time, shared by identical contents, or downloaded through
// the kernel's cache services.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Terrain/TerrainTreeFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Thread.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// The kernel's cache services as a test drives them: every name it was asked to add, and
// the status of each name (unknown names answer -1; an added name starts at 0).
struct FakeCache
{
    // Filled in call order, with the tuple fields being name, address, post data and stream flag.
    // The download tests read them back by position with std::get.
    std::vector<std::tuple<std::string, std::string, std::string, bool>> added;
    // Tests write here directly to move a download along: 0.5 stands for in progress, 1 for
    // complete and -1 for failed.
    std::map<std::string, f32> status;

    // Static because the kernel takes a plain function and a user pointer; InstallCache passes the
    // fixture's cache as that pointer. The strings are copied, so the record does not depend on
    // the caller's buffers.
    static void Add(const String &name, const String &uri, const String &post, bool stream, void *user)
    {
        FakeCache &cache = *static_cast<FakeCache *>(user);
        cache.added.emplace_back(name.GetBuffer(), uri.GetBuffer(), post.GetBuffer(), stream);
        // From here the name counts as known and in progress. Without this entry Status would go
        // on answering -1, which the tree takes for a failure once the download is pending.
        cache.status[name.GetBuffer()] = 0.0f;
    }
    static f32 Status(const String &name, void *user)
    {
        const FakeCache &cache = *static_cast<const FakeCache *>(user);
        auto found = cache.status.find(name.GetBuffer());
        // A name that was not added and a download that failed give the same -1. The tree starts a
        // download on the first and fails the slot on the second, so it has to tell them apart by
        // what it has pending.
        return found == cache.status.end() ? -1.0f : found->second;
    }
};

// Test-side copy of one vertex. The buffer holds eight floats, 32 bytes: position at byte 0,
// normal at 12 and texture coordinates at 24, which GridVerticesFaceUpAndSkirtsFaceOut checks
// against the buffer's own layout.
struct Vertex
{
    Vector3 position, normal;
    f32 u, v;
};

class TerrainChunkTreeNodesTest : public TerrainTreeFixture
{
  protected:
    // The services hold a pointer to the cache member of this fixture, so they are taken off the
    // kernel before the base class tears down and before the member is destroyed.
    void TearDown() override
    {
        kernel->SetCacheAddFileService(nullptr, nullptr);
        kernel->SetCacheStatusService(nullptr, nullptr);
        TerrainTreeFixture::TearDown();
    }

    // Looks without building anything: null means the node's object has no shape attribute. The
    // instance stays in place when its mesh is released, so a non-null result does not mean there
    // is a mesh.
    GFXMeshInstance *InstanceOf(u32 node)
    {
        const ObjectShapeAttributes *shape =
            static_cast<const ObjectShapeAttributes *>(Node(node).object->GetAttribute(Object::kKindShape));
        return shape ? shape->GetMeshInstance() : nullptr;
    }
    GFXMesh *MeshOf(u32 node)
    {
        GFXMeshInstance *instance = InstanceOf(node);
        return instance ? instance->GetMesh() : nullptr;
    }
    // Needs a mesh on the node, as nothing checks MeshOf for null. Call BuildNodeMesh first.
    GFXMeshSubset *SubsetOf(u32 node) { return MeshOf(node)->GetSubset(0); }
    // Steps through the raw bytes by the buffer's own stride and picks floats 0 to 2 as position,
    // 3 to 5 as normal, 6 and 7 as texture coordinates. The subset must have a vertex buffer,
    // which a mesh of resolution 0 does not.
    std::vector<Vertex> Vertices(u32 node)
    {
        GFXVertexBuffer *buffer = SubsetOf(node)->GetVertexBuffer();
        std::vector<Vertex> out(buffer->GetVertexCount());
        for (size_t i = 0; i < out.size(); ++i)
        {
            const f32 *f = reinterpret_cast<const f32 *>(buffer->GetData() + i * buffer->GetStride());
            out[i] = {{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, f[6], f[7]};
        }
        return out;
    }
    // Copies by index count, not draw count, so an inner node's skirt indices come back too
    // although they are not drawn. Reading them as u16 relies on an index size of 2.
    std::vector<u16> Indices(u32 node)
    {
        GFXIndexBuffer *buffer = SubsetOf(node)->GetIndexBuffer();
        const u16 *data = reinterpret_cast<const u16 *>(buffer->GetData());
        return std::vector<u16>(data, data + buffer->GetIndexCount());
    }
    void InstallCache()
    {
        kernel->SetCacheAddFileService(FakeCache::Add, &cache);
        kernel->SetCacheStatusService(FakeCache::Status, &cache);
    }
    // Writes a loose 8 by 8 file under the data path. A failed ASSERT in here ends this helper
    // alone; the calling test is marked as failed but runs on.
    void Texture(const std::string &name, u32 rgba = 0x808080FFu)
    {
        ASSERT_TRUE(WriteData("Resources/Textures/" + name + ".dds", DDS(8, 8, rgba)));
    }
    // The full path the tree is expected to ask the file manager for. The folder goes in front of
    // "Resources/", so it has to bring its own trailing slash, as in "Levels/".
    std::string TexturePath(const std::string &name, const std::string &folder = "")
    {
        return Data(folder + "Resources/Textures/" + name + ".dds");
    }

    FakeCache cache;
};

// The order of the operands decides the sign, and the winding checks depend on it: Cross(b - a, c
// - a) points to the side from which a triangle is taken to face.
Vector3 Cross(const Vector3 &a, const Vector3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
} // namespace

TEST_F(TerrainChunkTreeNodesTest, MeshSizesFollowTheResolution)
{
    FlatGrid(2, 2);
    ASSERT_TRUE(Tree().Build(terrain));
    // With r cells a side the grid has (r + 1) squared vertices and 6 * r * r indices. An inner
    // node adds four skirt edges of r + 1 vertices and 24 * r indices. For r = 4 that is 25 + 20
    // vertices and 96 + 96 indices; for r = 32 it is 1089 + 132 and 6144 + 768.
    const struct
    {
        u8 r;
        u32 leafVertices, leafIndices, innerVertices, innerIndices, innerDrawn;
    } cases[] = {
        {4, 25, 96, 25 + 20, 96 + 96, 96},
        {32, 1089, 6144, 1089 + 132, 6144 + 768, 6144},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE((u32)c.r);
        terrain->SetNodeMeshResolution(c.r);
        // Released meshes can come back from the cache, so it is emptied to keep the grid of the
        // previous resolution out of this case.
        Tree().FlushCaches();
        // Node 0 is the root, an inner node with skirts; node 1 is a leaf and has none.
        for (u32 node : {0u, 1u})
        {
            // BuildNodeMesh does nothing on a node whose mesh is already built. Releasing first
            // sets the flag that makes it build again.
            Tree().ReleaseNodeMesh(node);
            Tree().BuildNodeMesh(node);
        }
        EXPECT_EQ(SubsetOf(1)->GetVertexBuffer()->GetVertexCount(), c.leafVertices);
        EXPECT_EQ(SubsetOf(1)->GetIndexBuffer()->GetIndexCount(), c.leafIndices);
        EXPECT_EQ(SubsetOf(1)->GetIndexBuffer()->GetDrawCount(), c.leafIndices);
        EXPECT_EQ(SubsetOf(0)->GetVertexBuffer()->GetVertexCount(), c.innerVertices);
        EXPECT_EQ(SubsetOf(0)->GetIndexBuffer()->GetIndexCount(), c.innerIndices);
        EXPECT_EQ(SubsetOf(0)->GetIndexBuffer()->GetDrawCount(), c.innerDrawn) << "skirts are not drawn";
    }
}

TEST_F(TerrainChunkTreeNodesTest, GridVerticesFaceUpAndSkirtsFaceOut)
{
    CentredGrid(2, 2, 16.0f, 9, [](f32 x, f32 z) { return 2.0f * std::sin(x * 0.3f) + 0.1f * z; });
    // Room below the ground for whole skirts.
    for (u32 i = 0; i < 4; ++i)
    {
        BoundingBox box = terrain->GetChunk(i)->box;
        // Skirts stop at the lowest point of the terrain. Where the ground itself is that point a
        // skirt would have no height, its triangles no area, and the strict facing test further
        // down would fail on a zero normal.
        box.min.y = -20.0f;
        terrain->SetChunkBoundingBox(i, box);
    }
    terrain->ComputeBounds();
    terrain->SetNodeMeshResolution(8);
    ASSERT_TRUE(Tree().Build(terrain));
    // One inner node and one leaf, so both the mesh with skirts and the one without go through the
    // same checks.
    for (u32 node : {0u, 3u})
    {
        SCOPED_TRACE(node);
        Tree().BuildNodeMesh(node);
        GFXVertexBuffer *buffer = SubsetOf(node)->GetVertexBuffer();
        EXPECT_EQ(buffer->GetFormat(), 1);
        EXPECT_EQ(buffer->GetStride(), 32);
        EXPECT_EQ(buffer->GetComponentOffset(kGFXVertexPosition), 0);
        EXPECT_EQ(buffer->GetComponentOffset(kGFXVertexNormal), 12);
        EXPECT_EQ(buffer->GetComponentOffset(kGFXVertexTexCoord0), 24);
        EXPECT_EQ(SubsetOf(node)->GetIndexBuffer()->GetIndexSize(), 2);

        const u32 r = 8, n = 9;
        // The cell size is rounded down to whole units and the grid is laid out around the node's
        // centre. A node 256 wide gives cells of 32 and a start of -128; one 260 wide gives the
        // same grid, slightly short of the bounds.
        const f32 cell = std::floor(std::fabs(Node(node).bounds.max.x - Node(node).bounds.min.x) / r);
        const f32 start = -cell * (r / 2);
        const Vector3 origin = Node(node).object->transform.GetGlobalTranslation();
        const std::vector<Vertex> vertices = Vertices(node);
        for (u32 i = 0; i < n; ++i)
        {
            for (u32 j = 0; j < n; ++j)
            {
                // Vertices run along z fastest: i steps along x and j along z, so the vertex for i
                // = 2, j = 3 is number 21.
                const Vertex &v = vertices[i * n + j];
                const f32 x = start + i * cell, z = start + j * cell;
                ASSERT_EQ(v.position.x, x);
                ASSERT_EQ(v.position.z, z);
                // x and z are relative to the node's object and need its origin added for the
                // lookup, while y is the terrain height as it stands. Exact equality holds because
                // the expected values repeat the same arithmetic.
                ASSERT_EQ(v.position.y, Tree().GetHeight(origin.x + x, origin.z + z, false));
                const Vector3 normal = Tree().GetNormal(origin.x + x, origin.z + z, false);
                ASSERT_EQ(v.normal.x, normal.x);
                ASSERT_EQ(v.normal.y, normal.y);
                ASSERT_EQ(v.normal.z, normal.z);
                // The texture axes are crossed: u follows z through j, and v follows x through i.
                ASSERT_EQ(v.u, j / (f32)r);
                ASSERT_EQ(v.v, i / (f32)r);
            }
        }
        // Winding from the buffers: grid triangles face up, skirt triangles away from the
        // node's centre.
        const std::vector<u16> indices = Indices(node);
        // Grid indices come first in the buffer and skirts after them. That lets a draw count of
        // 384 for r = 8 leave the skirts out, and lets this loop tell the two kinds apart by
        // position.
        const u32 grid = r * r * 6;
        for (size_t t = 0; t + 2 < indices.size(); t += 3)
        {
            const Vector3 &a = vertices[indices[t]].position, &b = vertices[indices[t + 1]].position,
                          &c = vertices[indices[t + 2]].position;
            // Its direction shows the winding and its length is twice the triangle's area, so a
            // degenerate triangle gives zero and fails the strict comparisons.
            const Vector3 normal = Cross(b - a, c - a);
            if (t < grid)
            {
                ASSERT_GT(normal.y, 0.0f) << "triangle " << t / 3;
                continue;
            }
            const Vector3 centre = (a + b + c) * (1.0f / 3.0f);
            // Positions are relative to the node's centre, so the triangle's own midpoint serves
            // as the outward direction. A positive product in the xz plane means the triangle
            // looks away from the centre; skirts are vertical walls, hence no y part in the
            // normal.
            ASSERT_GT(normal.x * centre.x + normal.z * centre.z, 0.0f) << "skirt triangle " << t / 3;
            ASSERT_EQ(std::fabs(normal.y), 0.0f);
        }
        // For r = 8 the inner node has 384 + 192 = 576 indices, the leaf 384.
        EXPECT_EQ(indices.size(), node == 0 ? grid + 24 * r : grid);
    }
}

TEST_F(TerrainChunkTreeNodesTest, SkirtsHangTenBelowTheGroundAndNeverBelowTheTerrain)
{
    // The ground at 20, down to -45 along the far edge of the first column; the lowest
    // sample of the terrain is -50.
    CentredGrid(2, 2, 16.0f, 5,
                [](f32 x, f32 z) { return x == 0.0f && z == 0.0f ? -50.0f : (x == 0.0f ? -45.0f : 20.0f); });
    // Chunk boxes are brought in line with the samples first, then the terrain's bounds are
    // computed from them. The tree is built last so that its lowest point is the -50 asserted
    // below.
    terrain->UpdateAllChunkHeightBounds();
    terrain->ComputeBounds();
    terrain->SetNodeMeshResolution(4);
    ASSERT_TRUE(Tree().Build(terrain));
    ASSERT_EQ(Tree().GetBounds().min.y, -50.0f);
    Tree().BuildNodeMesh(0);
    const std::vector<Vertex> vertices = Vertices(0);
    const u32 n = 5;
    // Edge z = start, edge z = end, edge x = start, edge x = end: the grid vertex above each.
    auto above = [n](u32 edge, u32 k)
    { return edge < 2 ? k * n + (edge == 0 ? 0 : n - 1) : (edge == 2 ? k : (n - 1) * n + k); };
    // Count how often each branch below is taken, so that the test cannot pass with the clamped or
    // the unclamped case left out.
    u32 exact = 0, raised = 0;
    for (u32 edge = 0; edge < 4; ++edge)
    {
        for (u32 k = 0; k < n; ++k)
        {
            // Skirt vertices follow the n * n grid vertices, edge after edge, n for each. Edge 2,
            // step 3 is vertex 25 + 10 + 3 = 38 and hangs below grid vertex 3; edge 1, step 3 is
            // vertex 33, below grid vertex 19.
            const Vertex &skirt = vertices[n * n + edge * n + k];
            const Vertex &ground = vertices[above(edge, k)];
            SCOPED_TRACE(::testing::Message() << "edge " << edge << " step " << k);
            EXPECT_EQ(skirt.position.x, ground.position.x);
            EXPECT_EQ(skirt.position.z, ground.position.z);
            EXPECT_EQ(skirt.normal.y, ground.normal.y);
            // Edges 0 and 1 lie at the two ends of z, where u is 0 and 1; edges 2 and 3 lie at the
            // ends of x, where v is 0 and 1. Skirts thus repeat the texture coordinates of the
            // border they hang from.
            EXPECT_EQ(skirt.u, edge == 0 ? 0.0f : (edge == 1 ? 1.0f : ground.u));
            EXPECT_EQ(skirt.v, edge == 2 ? 0.0f : (edge == 3 ? 1.0f : ground.v));
            EXPECT_GE(skirt.position.y, -50.0f);
            // -40 is the lowest ground with room for a full skirt, as -40 - 10 = -50. Ground at 20
            // gives a skirt at 10; ground at -45 would give -55 and is raised to -50.
            if (ground.position.y >= -40.0f)
            {
                EXPECT_EQ(skirt.position.y, ground.position.y - 10.0f);
                ++exact;
            }
            else
            {
                EXPECT_EQ(skirt.position.y, -50.0f);
                ++raised;
            }
        }
    }
    EXPECT_GT(exact, 0u);
    EXPECT_GT(raised, 0u);
}

TEST_F(TerrainChunkTreeNodesTest, AMeshGoesOnTheNodeObjectAndComesBackFromTheCache)
{
    CentredGrid(2, 2, 16.0f, 5, [](f32 x, f32) { return x; });
    terrain->SetNodeMeshResolution(4);
    ASSERT_TRUE(Tree().Build(terrain));
    Tree().BuildNodeMesh(0);
    GFXMeshInstance *instance = InstanceOf(0);
    ASSERT_NE(instance, nullptr);
    // Held without a reference of its own; the mesh cache keeps it alive across the release below,
    // until the first FlushCaches.
    GFXMesh *mesh = instance->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(instance->GetSubsetMaterial(0), Tree().GetMaterial());
    const u32 flags = Tree().GetMaterial()->GetFlags1();
    EXPECT_EQ(flags & (0x800 | 0x10000 | 0x2000 | 0x4000), 0x800u | 0x10000u | 0x2000u | 0x4000u);
    EXPECT_EQ(instance->options & GFXMeshInstance::kOptionDynamicOccluder,
              GFXMeshInstance::kOptionDynamicOccluder);
    // Bit 0x2 means the node is waiting for its mesh: ReleaseNodeMesh sets it, and BuildNodeMesh
    // clears it, whether or not a usable mesh came out.
    EXPECT_EQ(Node(0).flags & 0x2, 0u);
    EXPECT_EQ(mesh->GetRefCount(), 2u) << "the instance and the mesh cache";
    EXPECT_GT(mesh->GetBoundingBox().max.y, 20.0f) << "bounds from the vertices";

    // Takes the mesh off the instance but leaves the instance on the object, so the pointer
    // fetched above can still be asked.
    Tree().ReleaseNodeMesh(0);
    EXPECT_EQ(instance->GetMesh(), nullptr);
    EXPECT_EQ(Node(0).flags & 0x2, 0x2u);
    // Counted after the release and compared after the rebuild: equal counts show that no buffers
    // were made, which the equal mesh pointer alone would not.
    const u32 vertexBuffers = DeviceContext::Get().GetRegisteredVertexBufferCount();
    const u32 indexBuffers = DeviceContext::Get().GetRegisteredIndexBufferCount();
    Tree().BuildNodeMesh(0);
    EXPECT_EQ(InstanceOf(0)->GetMesh(), mesh) << "the cached mesh again";
    EXPECT_EQ(DeviceContext::Get().GetRegisteredVertexBufferCount(), vertexBuffers);
    EXPECT_EQ(DeviceContext::Get().GetRegisteredIndexBufferCount(), indexBuffers);
    Tree().BuildNodeMesh(0);
    EXPECT_EQ(mesh->GetRefCount(), 2u) << "built already: nothing happens";

    // A resolution of 0 makes no grid; 254 and more leave an inner node's skirts out, which
    // would pass 16-bit indices.
    Tree().FlushCaches();
    // With no cells the node still gets a mesh and its waiting bit is cleared, but the subset has
    // no vertex buffer. Code that reads a node's buffers has to allow for that.
    terrain->SetNodeMeshResolution(0);
    Tree().ReleaseNodeMesh(0);
    Tree().BuildNodeMesh(0);
    EXPECT_EQ(Node(0).flags & 0x2, 0u);
    ASSERT_NE(MeshOf(0), nullptr);
    EXPECT_EQ(SubsetOf(0)->GetVertexBuffer(), nullptr);
    Tree().FlushCaches();
    // The grid alone has 255 * 255 = 65025 vertices, and four skirts of 255 would make 66045, past
    // the 65536 that a u16 can address. At 253 the sum is 64516 + 1016 = 65532, which still fits.
    terrain->SetNodeMeshResolution(254);
    Tree().ReleaseNodeMesh(0);
    Tree().BuildNodeMesh(0);
    EXPECT_EQ(SubsetOf(0)->GetVertexBuffer()->GetVertexCount(), 255u * 255u);
    EXPECT_EQ(SubsetOf(0)->GetIndexBuffer()->GetIndexCount(), 254u * 254u * 6u);
    EXPECT_EQ(SubsetOf(0)->GetIndexBuffer()->GetDrawCount(), 254u * 254u * 6u);
    // Reads the indices back to show that none wrapped around: the last grid vertex, 65024, is the
    // highest one used.
    u16 highest = 0;
    for (u16 index : Indices(0))
        highest = index > highest ? index : highest;
    EXPECT_EQ(highest, 255u * 255u - 1u);

    // A mesh that cannot be made: no mesh, and no retry until something asks again.
    Tree().FlushCaches();
    Tree().ReleaseNodeMesh(3);
    // Makes the next allocation fail, the first one inside BuildNodeMesh. Setting the count back
    // to 0 afterwards keeps an unused failure from hitting later code.
    Memory::FailNextAllocations(1);
    Tree().BuildNodeMesh(3);
    Memory::FailNextAllocations(0);
    EXPECT_EQ(Node(3).flags & 0x2, 0u);
}

TEST_F(TerrainChunkTreeNodesTest, TheMeshCacheKeepsNinetyTwo)
{
    FlatGrid(16, 16);
    // One cell a node keeps 93 meshes cheap; the cache counts meshes, not their size.
    terrain->SetNodeMeshResolution(1);
    ASSERT_TRUE(Tree().Build(terrain));
    Tree().BuildNodeMesh(0);
    GFXMesh *first = MeshOf(0);
    // The test's own reference keeps the mesh valid after the cache lets it go, so its count can
    // still be read. It is given back on the last line.
    first->AddRef();
    Tree().ReleaseNodeMesh(0);
    EXPECT_EQ(first->GetRefCount(), 2u) << "the cache and this test";
    // Node 0 was the first entry, so nodes 1 to 91 bring the cache to exactly 92 without pushing
    // anything out.
    for (u32 node = 1; node < 92; ++node)
        Tree().BuildNodeMesh(node);
    EXPECT_EQ(Tree().GetCachedMeshCount(), 92u);
    EXPECT_EQ(first->GetRefCount(), 2u);
    // The ninety-third push lets the oldest go.
    Tree().BuildNodeMesh(92);
    EXPECT_EQ(Tree().GetCachedMeshCount(), 92u);
    EXPECT_EQ(first->GetRefCount(), 1u);
    GFXMesh *second = MeshOf(1);
    // Held by the node's instance and by the cache, so the flush below must bring it down to 1 and
    // not destroy it.
    EXPECT_EQ(second->GetRefCount(), 2u);
    Tree().FlushCaches();
    EXPECT_EQ(Tree().GetCachedMeshCount(), 0u);
    EXPECT_EQ(second->GetRefCount(), 1u) << "only its node holds it now";
    first->Release();
}

TEST_F(TerrainChunkTreeNodesTest, RootTexturesLoadAtOnceAndTheTextureCacheKeepsNinetyTwo)
{
    OpenDevice();
    // 93 roots of one chunk each, every one named; two share a name.
    FlatGrid(1, 93);
    for (u32 i = 0; i < 93; ++i)
    {
        // Chunk 92 reuses "t0", which leaves 92 different files for 93 roots, just as many as the
        // cache holds.
        const std::string name = i == 92 ? "t0" : "t" + std::to_string(i);
        terrain->SetChunkTextureName(i, 0, String(name.c_str()));
        if (i < 92)
            Texture(name);
    }
    terrain->SetChunkTextureName(5, 1, String("absent"));
    ASSERT_TRUE(Tree().Build(terrain));
    ASSERT_EQ(Tree().GetRootCount(), 93u);
    ASSERT_TRUE(Tree().LoadNodeTextures(0));
    GFXTexture *first = Node(0).textures[0];
    // LoadNodeTextures returned true on its first call here because roots load without waiting.
    // The return value tells whether that call attached something, not whether the node is
    // complete.
    EXPECT_EQ(first->GetRefCount(), 2u) << "the slot and the texture cache";
    EXPECT_TRUE(Tree().LoadNodeTextures(92));
    EXPECT_EQ(Node(92).textures[0], first);
    EXPECT_EQ(Tree().GetCachedTextureCount(), 1u) << "a texture in the ring already is not added";
    EXPECT_EQ(first->GetRefCount(), 3u);
    // Slot 1 of root 5 names a missing texture: its failure bit, slot 0 still attached.
    EXPECT_TRUE(Tree().LoadNodeTextures(5));
    // 0x1C covers the failure bits of the slots: 0x4 belongs to slot 0 and 0x8 to slot 1. A result
    // of exactly 0x8 shows that the failure stayed with its own slot.
    EXPECT_EQ(Node(5).flags & 0x1C, 0x8u);
    EXPECT_NE(Node(5).textures[0], nullptr);
    EXPECT_FALSE(Tree().LoadNodeTextures(5)) << "not tried again";
    // Node 5 is left out because its slot 0 is loaded and its slot 1 has failed, so another call
    // would return false.
    for (u32 i = 1; i < 92; ++i)
    {
        if (i != 5)
        {
            ASSERT_TRUE(Tree().LoadNodeTextures(i)) << i;
        }
    }
    EXPECT_EQ(Tree().GetCachedTextureCount(), 92u);
    // Two slots, on nodes 0 and 92, and the cache: the ring is full but has not pushed "t0" out
    // yet.
    EXPECT_EQ(first->GetRefCount(), 3u);
    // One more: the oldest leaves the ring.
    ResourceFactory *factory = kernel->GetResourceFactory();
    Texture("extra");
    // Naming an empty slot after the tree is built makes it eligible for the next
    // LoadNodeTextures, even though slot 1 of the same node has failed.
    Tree().SetNodeTextureName(5, 2, String("extra"));
    EXPECT_TRUE(Tree().LoadNodeTextures(5));
    EXPECT_EQ(Tree().GetCachedTextureCount(), 92u);
    EXPECT_EQ(first->GetRefCount(), 2u);
    Tree().FlushCaches();
    EXPECT_EQ(Tree().GetCachedTextureCount(), 0u);
    // Flushing drops the cache's references alone. Textures held by a slot live on, and the
    // factory can still find "t7" because node 7 holds it.
    EXPECT_EQ(Node(5).textures[2]->GetRefCount(), 1u);
    EXPECT_NE(factory->FindResource(kResourceTexture, String("t7")), nullptr);
}

TEST_F(TerrainChunkTreeNodesTest, PackTexturesArePreloadedOneAtATime)
{
    OpenDevice();
    AddPack({{"Resources/Textures/a.dds", DDS(8, 8, 0xFF0000FFu)},
             {"Resources/Textures/b.dds", DDS(8, 8, 0x00FF00FFu)},
             {"Levels/Resources/Textures/c.dds", DDS(8, 8, 0x0000FFFFu)}});
    FlatGrid(2, 2);
    terrain->SetChunkTextureName(0, 0, String("a"));
    terrain->SetChunkTextureName(0, 1, String("b"));
    terrain->SetChunkTextureName(1, 0, String("b"));
    terrain->SetChunkTextureName(2, 0, String("absent"));
    ASSERT_TRUE(Tree().Build(terrain));
    FileManager *files = kernel->GetFileManager();
    // Leaves are not numbered in chunk order: chunk 1 sits on node 3 and chunk 2 on node 2. The
    // asserts below pin that down, as the test would otherwise look at the wrong slots.
    const u32 first = 1, second = 3, third = 2;
    ASSERT_EQ(Node(first).chunk, 0);
    ASSERT_EQ(Node(second).chunk, 1);
    ASSERT_EQ(Node(third).chunk, 2);

    // The first call starts the preload of slot 0 and marks it; slot 1 and other nodes wait.
    EXPECT_FALSE(Tree().LoadNodeTextures(first));
    const String path(TexturePath("a").c_str());
    EXPECT_STREQ(Tree().GetPendingPreloadName().GetBuffer(), "a");
    EXPECT_STREQ(Tree().GetPendingPreloadPath().GetBuffer(), path.GetBuffer());
    // 0xE0 covers the bits of slots waiting for a preload: 0x20 for slot 0, 0x40 for slot 1.
    EXPECT_EQ(Node(first).flags & 0xE0, 0x20u);
    EXPECT_FALSE(Tree().LoadNodeTextures(second));
    EXPECT_FALSE(files->IsPreloadPending(String(TexturePath("b").c_str())) ||
                 files->IsFilePreloaded(String(TexturePath("b").c_str())))
        << "one preload per tree";
    // The file is read in the background, so the test pumps until it is in memory. The texture is
    // not attached by that; it takes another LoadNodeTextures call, which also clears the waiting
    // bit and the pending name.
    ASSERT_TRUE(Pump([&] { return files->IsFilePreloaded(path); }));
    EXPECT_TRUE(Tree().LoadNodeTextures(first));
    ASSERT_NE(Node(first).textures[0], nullptr);
    EXPECT_EQ(Node(first).flags & 0xE0, 0u);
    EXPECT_TRUE(Tree().GetPendingPreloadName().IsEmpty());

    // Slot 1 next; a texture resource already loaded is attached at once.
    EXPECT_FALSE(Tree().LoadNodeTextures(first));
    EXPECT_EQ(Node(first).flags & 0xE0, 0x40u);
    ASSERT_TRUE(Pump([&] { return files->IsFilePreloaded(String(TexturePath("b").c_str())); }));
    EXPECT_TRUE(Tree().LoadNodeTextures(first));
    EXPECT_TRUE(Tree().LoadNodeTextures(second));
    // The second node names the same texture and gets the loaded resource on its next call, with
    // no preload of its own.
    EXPECT_EQ(Node(second).textures[0], Node(first).textures[1]);

    // A file nobody has is rejected: the slot fails and is not asked for again.
    EXPECT_FALSE(Tree().LoadNodeTextures(third));
    const String absent(TexturePath("absent").c_str());
    ASSERT_TRUE(Pump([&] { return files->IsPreloadRejected(absent); }));
    EXPECT_FALSE(Tree().LoadNodeTextures(third));
    // 0xFC takes in the failure bits and the waiting bits together, so the single 0x4 also proves
    // that slot 0 no longer counts as waiting.
    EXPECT_EQ(Node(third).flags & 0xFC, 0x4u);
    EXPECT_TRUE(Tree().GetPendingPreloadName().IsEmpty());
    EXPECT_FALSE(Tree().LoadNodeTextures(third));
    EXPECT_TRUE(Tree().GetPendingPreloadName().IsEmpty()) << "not started again";

    // The tree's texture folder sits between the data path and the resource folders.
    Tree().SetTextureFolder(String("Levels/"));
    Tree().SetNodeTextureName(4, 0, String("c"));
    EXPECT_FALSE(Tree().LoadNodeTextures(4));
    // For the folder "Levels/" the file sought is Levels/Resources/Textures/c.dds under the data
    // path, the third entry of the pack.
    EXPECT_STREQ(Tree().GetPendingPreloadPath().GetBuffer(), TexturePath("c", "Levels/").c_str());
    ASSERT_TRUE(Pump([&] { return files->IsFilePreloaded(Tree().GetPendingPreloadPath()); }));
    EXPECT_TRUE(Tree().LoadNodeTextures(4));
    ASSERT_NE(Node(4).textures[0], nullptr);
    // The folder is part of the resource name, which keeps "Levels/c" apart from a plain "c" in
    // the factory.
    EXPECT_STREQ(Node(4).textures[0]->GetName().GetBuffer(), "Levels/c");
}

TEST_F(TerrainChunkTreeNodesTest, ARefusedPreloadFailsTheSlot)
{
    FlatGrid(2, 2);
    terrain->SetChunkTextureName(0, 0, String("a"));
    ASSERT_TRUE(Tree().Build(terrain));
    // The loader thread never starts, so its ring fills up.
    Thread::FailNextStarts(1000);
    FileManager *files = kernel->GetFileManager();
    // Each accepted file takes a place in the ring and nothing drains it. After kQueueCapacity of
    // them the tree's own request is the first to be turned down.
    for (u32 i = 0; i < FileManager::kQueueCapacity; ++i)
        ASSERT_TRUE(files->PreloadFile(String(Data("filler" + std::to_string(i)).c_str())));
    EXPECT_FALSE(Tree().LoadNodeTextures(1));
    Thread::FailNextStarts(0);
    // Failed at once and not left waiting: a refused request has no later result that could clear
    // a waiting bit or the pending name.
    EXPECT_EQ(Node(1).flags & 0xFC, 0x4u);
    EXPECT_TRUE(Tree().GetPendingPreloadName().IsEmpty());
}

TEST_F(TerrainChunkTreeNodesTest, IdenticalPackContentsShareOneTexture)
{
    OpenDevice();
    const std::string same = DDS(8, 8, 0x123456FFu);
    AddPack({{"Resources/Textures/one.dds", same}, {"Resources/Textures/two.dds", same}});
    FlatGrid(2, 2);
    terrain->SetChunkTextureName(0, 0, String("one"));
    terrain->SetChunkTextureName(1, 0, String("two"));
    ASSERT_TRUE(Tree().Build(terrain));
    // The checksum stored for a packed file serves as the identity of its contents. Two names with
    // the same bytes give the same id, and GetSharedTextureCount counts the slots that use it.
    const u32 id = File::GetPackedFileCRC(String(TexturePath("one").c_str()));
    ASSERT_NE(id, 0u);
    ASSERT_EQ(File::GetPackedFileCRC(String(TexturePath("two").c_str())), id);
    FileManager *files = kernel->GetFileManager();
    EXPECT_FALSE(Tree().LoadNodeTextures(1));
    ASSERT_TRUE(Pump([&] { return files->IsFilePreloaded(String(TexturePath("one").c_str())); }));
    ASSERT_TRUE(Tree().LoadNodeTextures(1));
    GFXTexture *texture = Node(1).textures[0];
    EXPECT_EQ(Tree().GetSharedTextureCount(id), 1u);

    // The second node finds the same contents at once, without a preload.
    EXPECT_TRUE(Tree().LoadNodeTextures(3));
    EXPECT_EQ(Node(3).textures[0], texture);
    EXPECT_EQ(Tree().GetSharedTextureCount(id), 2u);
    EXPECT_EQ(kernel->GetResourceFactory()->FindResource(kResourceTexture, String("two")), nullptr)
        << "loaded once";
    // Sharing takes a reference for each slot, but the texture enters the cache once.
    EXPECT_EQ(texture->GetRefCount(), 3u) << "two slots and the texture cache";

    // Releasing one slot must lower the count without taking the texture from the other. At 0 the
    // contents are no longer shared by any slot, while the cache may still hold the texture.
    Tree().ReleaseNodeTexture(1, 0);
    EXPECT_EQ(Node(3).textures[0], texture);
    EXPECT_EQ(Tree().GetSharedTextureCount(id), 1u);
    Tree().ReleaseNodeTexture(3, 0);
    EXPECT_EQ(Tree().GetSharedTextureCount(id), 0u);
    EXPECT_EQ(texture->GetRefCount(), 1u) << "the texture cache alone";
}

TEST_F(TerrainChunkTreeNodesTest, ReleasingTheSlotOfThePendingPreloadCancelsIt)
{
    FlatGrid(2, 2);
    terrain->SetChunkTextureName(0, 0, String("slow"));
    ASSERT_TRUE(WriteData("Resources/Textures/slow.dds", DDS(64, 64, 0xFFFFFFFFu)));
    ASSERT_TRUE(Tree().Build(terrain));
    EXPECT_FALSE(Tree().LoadNodeTextures(1));
    // A copy, because releasing the slot empties the tree's own string and the path is still
    // needed to ask the file manager.
    const String path = Tree().GetPendingPreloadPath();
    ASSERT_FALSE(path.IsEmpty());
    Tree().ReleaseNodeTexture(1, 0);
    EXPECT_TRUE(Tree().GetPendingPreloadName().IsEmpty());
    EXPECT_TRUE(Tree().GetPendingPreloadPath().IsEmpty());
    EXPECT_EQ(Node(1).flags & 0x20, 0u);
    FileManager *files = kernel->GetFileManager();
    // The cancelled request may already be in the loader's hands, so the test waits until it is no
    // longer pending before checking that nothing stayed in memory.
    Pump([&] { return !files->IsPreloadPending(path); });
    EXPECT_FALSE(files->IsFilePreloaded(path)) << "cancelled and dropped from memory";
}

TEST_F(TerrainChunkTreeNodesTest, TexturesComeThroughTheDownloadCache)
{
    OpenDevice();
    InstallCache();
    FlatGrid(2, 2);
    // An http data folder is what sends the leaves' textures through the cache services in place
    // of the file manager.
    terrain->SetDataFolder(String("http://example.com/game"));
    const char *names[4] = {"my tex", "ab", "a", "../up"};
    for (u32 i = 0; i < 4; ++i)
        terrain->SetChunkTextureName(i, 0, String(names[i]));
    terrain->SetChunkTextureName(0, 1, String("second"));
    ASSERT_TRUE(Tree().Build(terrain));
    // The leaves of chunks 0 to 3 (roots load at once, not through the cache).
    const u32 leaf[4] = {1, 3, 2, 4};

    // Unknown to the cache: the download starts, for one name of the tree at a time.
    EXPECT_FALSE(Tree().LoadNodeTextures(leaf[0]));
    ASSERT_EQ(cache.added.size(), 1u);
    EXPECT_EQ(std::get<0>(cache.added[0]), "Resources/Textures/my tex.dds");
    // The address joins the data folder and the cache name and escapes the space as %20. The cache
    // name keeps the plain space, so status lookups must use the unescaped form.
    EXPECT_EQ(std::get<1>(cache.added[0]), "http://example.com/game/Resources/Textures/my%20tex.dds");
    EXPECT_EQ(std::get<2>(cache.added[0]), "");
    EXPECT_FALSE(std::get<3>(cache.added[0]));
    EXPECT_STREQ(Tree().GetPendingCacheFile().GetBuffer(), "my tex.dds");
    EXPECT_FALSE(Tree().LoadNodeTextures(leaf[1]));
    EXPECT_EQ(cache.added.size(), 1u);

    // In progress, then complete: the texture comes from the factory by its bare name.
    cache.status["Resources/Textures/my tex.dds"] = 0.5f;
    EXPECT_FALSE(Tree().LoadNodeTextures(leaf[0]));
    // The file is put in place before the status says complete, as a real download would leave it.
    // In the other order the tree could ask for a file that is not there yet.
    Texture("my tex", 0xFF00FFFFu);
    cache.status["Resources/Textures/my tex.dds"] = 1.0f;
    EXPECT_TRUE(Tree().LoadNodeTextures(leaf[0]));
    ASSERT_NE(Node(leaf[0]).textures[0], nullptr);
    EXPECT_STREQ(Node(leaf[0]).textures[0]->GetName().GetBuffer(), "my tex");
    EXPECT_TRUE(Tree().GetPendingCacheFile().IsEmpty());

    // A download that fails: the slot fails.
    EXPECT_FALSE(Tree().LoadNodeTextures(leaf[0]));
    EXPECT_STREQ(Tree().GetPendingCacheFile().GetBuffer(), "second.dds");
    cache.status["Resources/Textures/second.dds"] = -1.0f;
    EXPECT_FALSE(Tree().LoadNodeTextures(leaf[0]));
    EXPECT_EQ(Node(leaf[0]).flags & 0x8, 0x8u);
    EXPECT_TRUE(Tree().GetPendingCacheFile().IsEmpty());

    // The pending name is matched whole: slot "a" does not take the download of "ab".
    EXPECT_FALSE(Tree().LoadNodeTextures(leaf[1]));
    EXPECT_STREQ(Tree().GetPendingCacheFile().GetBuffer(), "ab.dds");
    // Both files exist, so a match by prefix would succeed in loading "a" from the finished "ab".
    // The empty slot below therefore shows that the names were compared whole.
    Texture("ab");
    Texture("a");
    cache.status["Resources/Textures/ab.dds"] = 1.0f;
    EXPECT_FALSE(Tree().LoadNodeTextures(leaf[2]));
    EXPECT_EQ(Node(leaf[2]).textures[0], nullptr);
    // No failure bit: the slot is merely waiting for its turn and can be tried again.
    EXPECT_EQ(Node(leaf[2]).flags & 0x4, 0u);
    // The frame's update lets a finished download go.
    Update({Camera({5000, 0, 5000})});
    EXPECT_TRUE(Tree().GetPendingCacheFile().IsEmpty());

    // A name that could leave the folder fails before any address is made.
    const size_t asked = cache.added.size();
    EXPECT_FALSE(Tree().LoadNodeTextures(leaf[3]));
    EXPECT_EQ(Node(leaf[3]).flags & 0x4, 0x4u);
    EXPECT_EQ(cache.added.size(), asked);
    EXPECT_TRUE(Tree().GetPendingCacheFile().IsEmpty());
}

// A download that fails after its node has left the selection: the frame's update lets it
// go and fails the slot it was for, so the next node's download starts at once.
TEST_F(TerrainChunkTreeNodesTest, AFailedDownloadIsLetGoOnceItsNodeHasLeftTheSelection)
{
    OpenDevice();
    InstallCache();
    FlatGrid(2, 2);
    terrain->SetDataFolder(String("http://example.com/game"));
    terrain->SetChunkTextureName(0, 0, String("gone"));
    terrain->SetChunkTextureName(1, 0, String("next"));
    ASSERT_TRUE(Tree().Build(terrain));
    // The leaves of chunks 0 and 1.
    const u32 gone = 1, next = 3;
    EXPECT_FALSE(Tree().LoadNodeTextures(gone));
    EXPECT_STREQ(Tree().GetPendingCacheFile().GetBuffer(), "gone.dds");

    // From far away only the root is drawn: the leaf has left the selection.
    cache.status["Resources/Textures/gone.dds"] = 0.5f;
    // An update must not drop a download that is still running, even when the node it belongs to
    // is not selected.
    Update({Camera({5000, 0, 5000})});
    EXPECT_STREQ(Tree().GetPendingCacheFile().GetBuffer(), "gone.dds") << "still downloading";
    EXPECT_FALSE(Tree().LoadNodeTextures(next));
    EXPECT_EQ(cache.added.size(), 1u) << "one download at a time";

    // No LoadNodeTextures call follows for the first node, so the update alone has to notice the
    // failure. Otherwise the pending name would stay and block every other download of the tree.
    cache.status["Resources/Textures/gone.dds"] = -1.0f;
    Update({Camera({5000, 0, 5000})});
    EXPECT_TRUE(Tree().GetPendingCacheFile().IsEmpty());
    EXPECT_EQ(Node(gone).flags & 0x4, 0x4u) << "the slot it was for fails";
    // The failure is charged to the slot that started the download, not to the one that was
    // waiting behind it.
    EXPECT_EQ(Node(next).flags & 0x4, 0u);
    EXPECT_FALSE(Tree().LoadNodeTextures(next));
    EXPECT_STREQ(Tree().GetPendingCacheFile().GetBuffer(), "next.dds");
    ASSERT_EQ(cache.added.size(), 2u);
    EXPECT_EQ(std::get<0>(cache.added[1]), "Resources/Textures/next.dds");
}
