// TerrainChunkTree: building from the chunk grid, the record of the terrain file (its bytes,
// what loading gives back, damaged records), copies, release, and memory running out.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Terrain/TerrainRecordFile.h"
#include "EngineCore/HighLevel/Terrain/TerrainTreeFixture.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// A node of a hand-made record.
struct RecordNode
{
    // Index of the parent node, or 0xFFFFFFFF for a root.
    u32 parent;
    // 0xFFFFFFFF marks an inner node; any other value makes the node a leaf over that chunk.
    // Bounds, names and children are written for inner nodes only.
    u32 chunk;
    u32 flags;
    BoundingBox bounds;
    std::vector<std::string> names;
    std::vector<u32> children;
};

// Writes the low byte first, whatever the byte order of the machine: 0x1234 becomes 34 12.
void PutU16(std::string &out, u16 value)
{
    out += (char)value;
    out += (char)(value >> 8);
}
void PutU32(std::string &out, u32 value)
{
    for (int i = 0; i < 4; ++i)
        out += (char)(value >> (8 * i));
}
// Copies the bit pattern through memcpy, since a cast would convert the value: 1.0f has to be
// written as 0x3F800000, not as 1.
void PutF32(std::string &out, f32 value)
{
    u32 bits;
    std::memcpy(&bits, &value, 4);
    PutU32(out, bits);
}
void PutBox(std::string &out, const BoundingBox &box)
{
    for (f32 v : {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z})
        PutF32(out, v);
}
// A four-byte length, then the characters without a terminator. An empty name is therefore four
// zero bytes, not nothing.
void PutString(std::string &out, const std::string &text)
{
    PutU32(out, (u32)text.size());
    out += text;
}

// The record as the chunk tree file lays it out; `names` of an inner node holds as many names as the
// version reads.
std::string Record(const std::vector<u16> &roots, const std::vector<RecordNode> &nodes)
{
    std::string out;
    PutU16(out, (u16)roots.size());
    for (u16 root : roots)
        PutU16(out, root);
    PutU16(out, (u16)nodes.size());
    for (const RecordNode &node : nodes)
    {
        PutU32(out, node.parent);
        PutU32(out, node.chunk);
        PutU32(out, node.flags);
        // A leaf ends after its 12 bytes, because loading takes its bounds, names and object from
        // the chunk.
        if (node.chunk != 0xFFFFFFFFu)
            continue;
        PutBox(out, node.bounds);
        for (const std::string &name : node.names)
            PutString(out, name);
        for (u32 child : node.children)
            PutU32(out, child);
    }
    return out;
}

constexpr u32 kNone = 0xFFFFFFFFu;
// The union of a 2 x 2 grid of chunks 16 units wide, which is also what saving computes for the
// root.
const BoundingBox kSquare = {{0.0f, -1.0f, 0.0f}, {32.0f, 1.0f, 32.0f}};

// The record of a 2 x 2 grid: the root and its four leaves (chunks 0, 2, 1, 3).
std::vector<RecordNode> TwoByTwo(u32 rootFlags = 0x2, std::vector<std::string> rootNames = {"r0", "r1", "r2"})
{
    // Chunk numbers are row * 2 + column, and the children go down the rows before they move to
    // the next column. That is why chunk 2 (row 1, column 0) comes before chunk 1.
    return {{kNone, kNone, rootFlags, kSquare, rootNames, {1, 2, 3, 4}},
            {0, 0, 0x2, {}, {}, {}},
            {0, 2, 0x2, {}, {}, {}},
            {0, 1, 0x2, {}, {}, {}},
            {0, 3, 0x2, {}, {}, {}}};
}

class TerrainChunkTreeTest : public TerrainTreeFixture
{
  protected:
    // Names the chunks' slots "c<chunk>s<slot>".
    void NameChunks()
    {
        for (u32 i = 0; i < terrain->GetChunkCount(); ++i)
        {
            for (u32 slot = 0; slot < 3; ++slot)
                terrain->SetChunkTextureName(
                    i, slot, String(("c" + std::to_string(i) + "s" + std::to_string(slot)).c_str()));
        }
    }
    bool Load(const std::string &bytes, u32 version = 39)
    {
        // Runs the bytes through the tree's own loader over the fixture's terrain, so the grid
        // must exist before this is called. Note that true doesn't mean the record was used: a
        // damaged one is replaced by a built tree and still gives true.
        TerrainRecordFile file(bytes);
        return Tree().Load(file, version, terrain);
    }
    // Every node's parent names it among its children, and levels follow the children.
    void ExpectConsistent()
    {
        for (u32 i = 0; i < Tree().GetNodeCount(); ++i)
        {
            const TerrainChunkTreeNode &node = Node(i);
            // -1 is the parent of a root, which no other node has to name.
            if (node.parent != -1)
            {
                const TerrainChunkTreeNode &parent = Node((u32)node.parent);
                EXPECT_TRUE(parent.children[0] == (s32)i || parent.children[1] == (s32)i ||
                            parent.children[2] == (s32)i || parent.children[3] == (s32)i)
                    << i;
            }
            if (node.IsLeaf())
                EXPECT_EQ(node.level, 0) << i;
            else
                EXPECT_EQ(node.level, Node((u32)node.children[0]).level + 1) << i;
        }
    }
};
} // namespace

TEST_F(TerrainChunkTreeTest, SquareGridsGiveOneRootAndTheirDepth)
{
    for (u32 m = 0; m <= 3; ++m)
    {
        SCOPED_TRACE(m);
        terrain->RemoveAllChunks();
        FlatGrid(1u << m, 1u << m);
        log.Clear();
        ASSERT_TRUE(Tree().Build(terrain));
        // Each level has four times the nodes of the one above it. For m = 2, a 4 x 4 grid, that
        // is 1 + 4 + 16 = 21 nodes, a depth of 3 and a root at level 2.
        u32 expected = 0;
        for (u32 level = 0; level <= m; ++level)
            expected += 1u << (2 * level);
        EXPECT_EQ(Tree().GetRootCount(), 1u);
        EXPECT_EQ(Tree().GetNodeCount(), expected);
        EXPECT_EQ(Tree().GetDepth(), m + 1);
        EXPECT_EQ(Node(0).level, m);
        const std::string line = "Terrain quadtree built : " + std::to_string(expected) +
                                 " nodes (total depth : " + std::to_string(m + 1) + ")";
        EXPECT_TRUE(log.Logged(kLogNone, line));
        // The log is cleared before each build, so exactly one such line belongs to this one.
        EXPECT_EQ(LogCapture::Count(log.messages, line), 1u);
        ExpectConsistent();
    }
}

TEST_F(TerrainChunkTreeTest, OblongGridsGiveRootsSideBySide)
{
    // 8 x 4: two roots of 4 x 4 along X.
    FlatGrid(8, 4);
    ASSERT_TRUE(Tree().Build(terrain));
    ASSERT_EQ(Tree().GetRootCount(), 2u);
    // Each 4 x 4 root brings 1 + 4 + 16 = 21 nodes, and there are two of them.
    EXPECT_EQ(Tree().GetNodeCount(), 42u);
    const TerrainChunkTreeNode &first = Node(Tree().GetRoot(0));
    const TerrainChunkTreeNode &second = Node(Tree().GetRoot(1));
    // The first root's subtree takes indices 0 to 20 before the second root is allocated, so roots
    // are not the first nodes of the array and have to be looked up through GetRoot.
    EXPECT_EQ(Tree().GetRoot(1), 21u);
    EXPECT_EQ(first.bounds.min.x, 0.0f);
    EXPECT_EQ(first.bounds.max.x, 64.0f);
    EXPECT_EQ(second.bounds.min.x, 64.0f);
    EXPECT_EQ(second.bounds.max.x, 128.0f);
    EXPECT_EQ(second.bounds.max.z, 64.0f);
    EXPECT_EQ(first.level, 2);
    EXPECT_EQ(second.level, 2) << "every root's subtree gets its levels";
    EXPECT_EQ(Tree().GetDepth(), 3);
    ExpectConsistent();

    // 2 x 4: two roots of 2 x 2 along Z.
    terrain->RemoveAllChunks();
    FlatGrid(2, 4);
    ASSERT_TRUE(Tree().Build(terrain));
    ASSERT_EQ(Tree().GetRootCount(), 2u);
    // The second root starts after two rows of 16 units.
    EXPECT_EQ(Node(Tree().GetRoot(1)).bounds.min.z, 32.0f);
    EXPECT_EQ(Node(Tree().GetRoot(1)).bounds.min.x, 0.0f);

    // 1 x 5: five roots, each a single leaf.
    terrain->RemoveAllChunks();
    FlatGrid(1, 5);
    ASSERT_TRUE(Tree().Build(terrain));
    // The shorter side sets the size of a root. With a side of 1 each root covers a single chunk
    // and is a leaf itself, without parent or children.
    ASSERT_EQ(Tree().GetRootCount(), 5u);
    EXPECT_EQ(Tree().GetNodeCount(), 5u);
    EXPECT_EQ(Tree().GetDepth(), 1);
    for (u32 i = 0; i < 5; ++i)
    {
        EXPECT_EQ(Node(Tree().GetRoot(i)).chunk, (s32)i);
        EXPECT_EQ(Node(Tree().GetRoot(i)).parent, -1);
    }
}

TEST_F(TerrainChunkTreeTest, NodesFollowTheGridInAllocationOrder)
{
    FlatGrid(4, 4);
    NameChunks();
    // Taken before the build, because the leaf over chunk 5 adds a reference of its own to the
    // chunk's object.
    const u32 before = terrain->GetChunk(5)->GetObject()->GetRefCount();
    ASSERT_TRUE(Tree().Build(terrain));
    // Children cover rows [a, g) x columns [c, h), rows [g, b) x [c, h), [a, g) x [h, d),
    // [g, b) x [h, d), and take the indices that follow in allocation order.
    EXPECT_EQ(std::vector<s32>(Node(0).children, Node(0).children + 4), (std::vector<s32>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<s32>(Node(1).children, Node(1).children + 4), (std::vector<s32>{5, 6, 7, 8}));
    EXPECT_EQ(std::vector<s32>(Node(2).children, Node(2).children + 4), (std::vector<s32>{9, 10, 11, 12}));
    // Here a chunk is row * 4 + column. Node 1 covers rows 0 and 1 of columns 0 and 1, so its
    // leaves 5 to 8 hold chunks 0, 4, 1 and 5; node 2 covers rows 2 and 3, which gives 8, 12, 9
    // and 13.
    const s32 chunks[16] = {0, 4, 1, 5, 8, 12, 9, 13, 2, 6, 3, 7, 10, 14, 11, 15};
    for (u32 i = 0; i < 16; ++i)
    {
        const TerrainChunkTreeNode &leaf = Node(5 + i);
        ASSERT_EQ(leaf.chunk, chunks[i]) << i;
        const TerrainChunk &chunk = *terrain->GetChunk((u32)chunks[i]);
        // A leaf has no object of its own but shares the chunk's, unlike the inner nodes below.
        EXPECT_EQ(leaf.object, chunk.GetObject());
        EXPECT_EQ(leaf.bounds.min.x, chunk.box.min.x);
        EXPECT_EQ(leaf.bounds.max.z, chunk.box.max.z);
        EXPECT_STREQ(leaf.textureNames[0].GetBuffer(), chunk.GetTextureName(0).GetBuffer());
        EXPECT_STREQ(leaf.textureNames[1].GetBuffer(), chunk.GetTextureName(1).GetBuffer());
        EXPECT_TRUE(leaf.textureNames[2].IsEmpty()) << "slot 2 waits for a refresh or a reload";
        EXPECT_EQ(leaf.flags, 0x2u);
    }
    EXPECT_EQ(terrain->GetChunk(5)->GetObject()->GetRefCount(), before + 1);
    // Inner nodes: their own shape objects at the centre of the union of their children.
    const TerrainChunkTreeNode &quarter = Node(3);
    // Node 3 covers rows 0 and 1 of columns 2 and 3, so x runs from 32 to 64 and z from 0 to 32.
    // Its object stands at the middle of these, x = 48 and z = 16.
    EXPECT_EQ(quarter.bounds.min.x, 32.0f);
    EXPECT_EQ(quarter.bounds.min.z, 0.0f);
    EXPECT_EQ(quarter.bounds.max.x, 64.0f);
    EXPECT_EQ(quarter.bounds.max.z, 32.0f);
    EXPECT_EQ(quarter.bounds.min.y, -1.0f);
    ASSERT_NE(quarter.object, nullptr);
    EXPECT_TRUE(quarter.object->HasAttributes(Object::kAttributeShape));
    const Vector3 at = quarter.object->transform.GetGlobalTranslation();
    EXPECT_EQ(at.x, 48.0f);
    EXPECT_EQ(at.y, 0.0f);
    EXPECT_EQ(at.z, 16.0f);
    EXPECT_EQ(Node(0).object->transform.GetGlobalTranslation().x, 32.0f);
}

TEST_F(TerrainChunkTreeTest, BuildRefusesWhatItCannotBuild)
{
    EXPECT_FALSE(Tree().Build(nullptr));
    EXPECT_EQ(Tree().GetNodeCount(), 0u);
    EXPECT_FALSE(Tree().Build(terrain)) << "no chunk";
    EXPECT_EQ(Tree().GetNodeCount(), 0u);

    // Three chunks counted as a 2 x 2 grid: leaves would read a fourth chunk.
    for (const Vector3 &at : {Vector3{0, 0, 0}, Vector3{16, 0, 0}, Vector3{0, 0, 16}})
        AddChunk({{at.x, -1.0f, at.z}, {at.x + 16.0f, 1.0f, at.z + 16.0f}});
    // The boxes start at two different places along X and two along Z, so the grid is counted as 2
    // x 2 although its last corner is empty.
    terrain->ComputeBounds();
    ASSERT_EQ(terrain->GetColumnCount(), 2u);
    ASSERT_EQ(terrain->GetRowCount(), 2u);
    log.Clear();
    EXPECT_FALSE(Tree().Build(terrain));
    EXPECT_EQ(Tree().GetNodeCount(), 0u);
    // The refusal leaves neither nodes nor roots, so nothing can walk a half-made tree afterwards.
    EXPECT_EQ(Tree().GetRootCount(), 0u);
    EXPECT_TRUE(log.Logged(kLogNone, "Terrain quadtree not built : a 2 x 2 grid with 3 chunks"));

    // A grid never counted has no columns: no tree; a record read over it gives chunks of
    // size 0 and queries that answer without dividing.
    Terrain *uncounted = QEL_NEW(Terrain, kMemTerrain);
    // ComputeBounds is not called for this terrain, so its column and row counts stay at zero even
    // though it has a chunk.
    AddChunk(kSquare, uncounted);
    TerrainChunkTree &tree = uncounted->GetChunkTree();
    EXPECT_FALSE(tree.Build(uncounted));
    // One root that is itself the leaf of chunk 0. Such a record doesn't depend on the grid's
    // size, so it loads where a build is refused.
    TerrainRecordFile file(Record({0}, {{kNone, 0, 0x2, {}, {}, {}}}));
    ASSERT_TRUE(tree.Load(file, 39, uncounted));
    EXPECT_EQ(tree.GetNodeCount(), 1u);
    EXPECT_EQ(tree.GetChunkSize(), 0u);
    EXPECT_EQ(tree.GetHeight(1.0f, 1.0f, false), 0.0f);
    EXPECT_EQ(tree.GetHeight(1.0f, 1.0f, true), 0.0f);
    QEL_DELETE(uncounted);
}

TEST_F(TerrainChunkTreeTest, SideOfThreeRepeatsChunksInItsLeaves)
{
    // Not a power of two: kept as the tree has always built it, leaves repeating chunks.
    FlatGrid(3, 3);
    ASSERT_TRUE(Tree().Build(terrain));
    // Four inner nodes with four children each, plus the root itself: 4 * 4 + 1 = 17, of which 13
    // are leaves.
    EXPECT_EQ(Tree().GetNodeCount(), 17u);
    std::vector<u32> seen(9, 0);
    for (u32 i = 0; i < Tree().GetNodeCount(); ++i)
    {
        if (Node(i).IsLeaf())
        {
            ASSERT_LT((u32)Node(i).chunk, 9u);
            ++seen[(u32)Node(i).chunk];
        }
    }
    // The counts add up to the 13 leaves for nine chunks. Every chunk is reached at least once and
    // none is left out, but code that walks the leaves must expect to meet chunks 1, 2, 3 and 6
    // twice.
    EXPECT_EQ(seen, (std::vector<u32>{1, 2, 2, 2, 1, 1, 2, 1, 1}));
}

TEST_F(TerrainChunkTreeTest, MemoryRunningOutLeavesNoPartialTree)
{
    FlatGrid(2, 2);
    // Each allocation of the build fails in turn, until builds pass every one.
    u32 built = 0, empty = 0, inARow = 0;
    // One finished build isn't enough to stop, since the failed allocation may have been one the
    // build can do without. Five in a row are taken as the end, and 400 bounds the loop if that
    // never happens.
    for (u32 skip = 0; skip < 400 && inARow < 5; ++skip)
    {
        log.Clear();
        // Lets `skip` allocations pass and fails the one after them.
        Memory::FailNextAllocations(1, skip);
        const bool ok = Tree().Build(terrain);
        // Switched off before anything else runs, so a failure that was not used up can't hit the
        // checks or the test framework.
        Memory::FailNextAllocations(0);
        const u32 nodes = Tree().GetNodeCount();
        // Either nothing or the complete tree of a root and four leaves; any count in between
        // would be a partial tree.
        ASSERT_TRUE(nodes == 0 || nodes == 5) << "skip " << skip << ": " << nodes << " nodes";
        if (nodes == 5)
        {
            EXPECT_TRUE(ok);
            ++built;
            ++inARow;
        }
        else
        {
            ++empty;
            inARow = 0;
            if (!ok)
            {
                EXPECT_TRUE(log.Logged(kLogLoadSave, "Terrain quadtree not built : not enough memory"));
            }
        }
        Tree().Clear();
        // One reference is the chunk's own. A higher count would mean that a leaf from a
        // broken-off build never gave its reference back.
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(terrain->GetChunk(i)->GetObject()->GetRefCount(), 1u) << "skip " << skip;
    }
    EXPECT_EQ(inARow, 5u);
    // Makes sure the failures really struck the build; without this the test would also pass if no
    // allocation had ever failed.
    EXPECT_GT(empty, 3u);
}

// ---- The record ----

TEST_F(TerrainChunkTreeTest, SaveWritesTheRecordAfterRefreshingInnerBounds)
{
    FlatGrid(2, 2);
    NameChunks();
    // A record whose root bounds are wrong: saving takes the union of the leaves again.
    std::vector<RecordNode> nodes = TwoByTwo(0x2 | 0x100);
    // A box that matches none of the chunks, so that it can't be mistaken for the refreshed one.
    nodes[0].bounds = {{5.0f, 5.0f, 5.0f}, {6.0f, 6.0f, 6.0f}};
    ASSERT_TRUE(Load(Record({0}, nodes)));
    TerrainRecordFile file;
    ASSERT_TRUE(Tree().Save(file));
    // The root's mesh was built and its missing textures failed as it loaded.
    std::vector<RecordNode> expected = TwoByTwo(0x100 | 0x1C);
    for (u32 i = 1; i < 5; ++i)
        expected[i].flags = 0x2;
    EXPECT_EQ(file.Bytes(), Record({0}, expected));
    // Root count, one root index and node count take 2 bytes each; five nodes take 12 each. The
    // root adds a box of 24, three name lengths of 4, six characters and four child indices of 4,
    // which makes 124 bytes.
    EXPECT_EQ(file.Bytes().size(), 2u + 2u + 2u + 12u * 5 + 24u + 3 * 4 + 6 + 16);
}

TEST_F(TerrainChunkTreeTest, LoadGivesBackTheStructure)
{
    FlatGrid(2, 2);
    NameChunks();
    const u32 before = terrain->GetChunk(2)->GetObject()->GetRefCount();
    // The names are empty so that no texture load can fail and set 0x4, 0x8 or 0x10 again after
    // loading has cleared them.
    std::vector<RecordNode> nodes = TwoByTwo(0x1 | 0x4 | 0x8 | 0x10 | 0x100, {"", "", ""});
    nodes[1].flags = 0;
    nodes[2].flags = 0x1C | 0x40;
    // Higher and lower than the chunks, which lie between -1 and 1, so the test can tell the
    // stored bounds from a fresh union of the leaves.
    const BoundingBox stored = {{0.0f, -3.0f, 0.0f}, {32.0f, 5.0f, 32.0f}};
    nodes[0].bounds = stored;
    ASSERT_TRUE(Load(Record({0}, nodes)));
    ASSERT_EQ(Tree().GetNodeCount(), 5u);
    ASSERT_EQ(Tree().GetRootCount(), 1u);
    EXPECT_EQ(Tree().GetDepth(), 2);
    ExpectConsistent();
    // Flags: 0x2 set, the failure bits cleared, the others as stored. The root's mesh was
    // built at once, which cleared its 0x2.
    EXPECT_EQ(Node(0).flags, 0x1u | 0x100u);
    EXPECT_EQ(Node(1).flags, 0x2u);
    // Stored as 0x1C | 0x40: the three failure bits go, 0x40 stays and 0x2 is added.
    EXPECT_EQ(Node(2).flags, 0x2u | 0x40u);
    // Leaves: object, bounds and all three names from their chunks.
    const TerrainChunkTreeNode &leaf = Node(2);
    EXPECT_EQ(leaf.chunk, 2);
    EXPECT_EQ(leaf.object, terrain->GetChunk(2)->GetObject());
    EXPECT_EQ(terrain->GetChunk(2)->GetObject()->GetRefCount(), before + 1);
    EXPECT_EQ(leaf.bounds.min.z, 16.0f);
    // Loading fills all three slots from the chunk, whereas a build leaves slot 2 empty.
    EXPECT_STREQ(leaf.textureNames[2].GetBuffer(), "c2s2");
    for (s32 child : leaf.children)
        EXPECT_EQ(child, -1);
    // The inner node: its stored bounds, a new object at their centre, up to date.
    const TerrainChunkTreeNode &root = Node(0);
    EXPECT_EQ(root.bounds.min.y, -3.0f);
    EXPECT_EQ(root.bounds.max.y, 5.0f);
    ASSERT_NE(root.object, nullptr);
    EXPECT_EQ(root.object->transform.GetGlobalTranslation().x, 16.0f);
    // The height stays 0, although the middle of -3 and 5 is 1: the object follows the centre of
    // the bounds in x and z only.
    EXPECT_EQ(root.object->transform.GetGlobalTranslation().y, 0.0f);
    // Element 14 is the translation along z, here the middle of 0 and 32. Reading the matrix
    // itself shows that it was brought up to date during the load.
    EXPECT_EQ(root.object->transform.globalMatrix.m[14], 16.0f) << "global matrix built";
    // Every root has its mesh.
    const ObjectShapeAttributes *shape =
        static_cast<const ObjectShapeAttributes *>(root.object->GetAttribute(Object::kKindShape));
    ASSERT_NE(shape->GetMeshInstance(), nullptr);
    EXPECT_NE(shape->GetMeshInstance()->GetMesh(), nullptr);
}

TEST_F(TerrainChunkTreeTest, InnerNamesFollowTheVersionAndRootsAskForTextures)
{
    OpenDevice();
    FlatGrid(2, 2);
    // Only r0 gets a file, so any other name that isn't empty has to fail.
    ASSERT_TRUE(WriteData("Resources/Textures/r0.dds", DDS(8, 8, 0x00FF00FF)));
    // Version 17 has two names per inner node; version 18 three.
    const struct
    {
        u32 version;
        std::vector<std::string> names;
        const char *third;
    } cases[] = {{17, {"r0", "r1"}, ""}, {18, {"r0", "r1", "r2"}, "r2"}, {39, {"r0", "", "r2"}, "r2"}};
    // The number of names must match the version. If three were read from a version 17 record, the
    // first child's index would be taken for the length of a string and everything after it would
    // be misread.
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.version);
        ASSERT_TRUE(Load(Record({0}, TwoByTwo(0x2, c.names)), c.version));
        EXPECT_STREQ(Node(0).textureNames[0].GetBuffer(), "r0");
        EXPECT_STREQ(Node(0).textureNames[2].GetBuffer(), c.third);
        // Slot 0 found its texture at once; the missing ones failed.
        EXPECT_NE(Node(0).textures[0], nullptr);
        // Slots 0, 1 and 2 have the failure bits 0x4, 0x8 and 0x10. An empty name is no failure:
        // in the version 39 case slot 1 has no name and its bit stays clear, as does that of slot
        // 2 in version 17.
        EXPECT_EQ(Node(0).flags & 0x4, 0u);
        EXPECT_EQ((Node(0).flags & 0x8) != 0, c.names[1] == "r1");
        EXPECT_EQ((Node(0).flags & 0x10) != 0, std::string(c.third) == "r2");
    }
}

TEST_F(TerrainChunkTreeTest, DamagedRecordsAreBuiltFromTheChunksInstead)
{
    FlatGrid(2, 2);
    const std::string good = Record({0}, TwoByTwo());
    // A chain deeper than any tree: each inner node's first child is the next inner node.
    std::vector<RecordNode> chain;
    // One level more than the loader accepts, so the chain is only just too deep.
    const u32 levels = TerrainChunkTree::kMaxStoredDepth + 1;
    // Four nodes per level: the inner node at i * 4 and three leaves after it. Level 1 thus starts
    // at node 4, its parent is node 0, and node 0 names it as its first child.
    for (u32 i = 0; i < levels; ++i)
    {
        const u32 inner = i * 4;
        chain.push_back({i == 0 ? kNone : (i - 1) * 4,
                         kNone,
                         0x2,
                         kSquare,
                         {"", "", ""},
                         {i + 1 < levels ? inner + 4 : inner + 1, inner + 1, inner + 2, inner + 3}});
        chain.push_back({inner, 0, 0x2, {}, {}, {}});
        chain.push_back({inner, 1, 0x2, {}, {}, {}});
        chain.push_back({inner, 2, 0x2, {}, {}, {}});
    }
    chain.back().parent = (levels - 1) * 4;
    // The last inner node has no further level to lead to and only three leaves, so it names the
    // third one twice. The reason expected is still the depth, so the walk has to give up before
    // it meets that repeat.
    chain[(levels - 1) * 4].children = {(levels - 1) * 4 + 1, (levels - 1) * 4 + 2, (levels - 1) * 4 + 3,
                                        (levels - 1) * 4 + 3};
    auto edited = [](std::function<void(std::vector<RecordNode> &)> edit)
    {
        // Starts from a fresh intact record each time, so every case differs from it by its own
        // edit alone.
        std::vector<RecordNode> nodes = TwoByTwo();
        edit(nodes);
        return Record({0}, nodes);
    };
    const struct
    {
        // Also the exact reason expected in the log, so a record must be dropped for the right
        // cause and not merely dropped.
        const char *what;
        std::string bytes;
    } cases[] = {
        {"a root past the nodes", Record({5}, TwoByTwo())},
        {"a parent past the nodes", edited([](std::vector<RecordNode> &n) { n[3].parent = 9; })},
        {"a child past the nodes", edited([](std::vector<RecordNode> &n) { n[0].children[2] = 5; })},
        {"a node reached twice", edited([](std::vector<RecordNode> &n) { n[0].children[3] = 1; })},
        {"a node reached twice", Record({0, 0}, TwoByTwo())},
        {"a root with a parent", Record({0, 1}, TwoByTwo())},
        {"a parent that does not match its children",
         edited([](std::vector<RecordNode> &n) { n[2].parent = 1; })},
        {"a chunk past the chunks", edited([](std::vector<RecordNode> &n) { n[4].chunk = 4; })},
        {"no root", Record({}, TwoByTwo())},
        {"cut short", good.substr(0, good.size() - 1)},
        {"cut short", std::string("\x01\x00\x00\x00\xFF\xFF", 6)},
        {"too deep", Record({0}, chain)},
    };
    // The edits stay close to valid data: with five nodes 5 is the first index past the end, and a
    // parent of 1 exists but doesn't name node 2. The six-byte record promises 65535 nodes and
    // then ends; its length is given explicitly because the bytes contain zeros.
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        log.Clear();
        // Damage is not an error for the caller: loading falls back to a build and reports
        // success.
        EXPECT_TRUE(Load(c.bytes));
        EXPECT_TRUE(log.Logged(kLogLoadSave, std::string("Terrain quadtree record dropped (") + c.what +
                                                 ") : built from the chunks"));
        EXPECT_TRUE(log.Logged(kLogNone, "Terrain quadtree built : 5 nodes (total depth : 2)"));
        ASSERT_EQ(Tree().GetNodeCount(), 5u);
        EXPECT_EQ(Node(1).chunk, 0);
        ExpectConsistent();
    }
    log.Clear();
    ASSERT_TRUE(Load(good));
    // Two warnings for each missing name, one about the texture and one about the resource. The
    // list is compared as a whole, so an intact record must cause no others.
    EXPECT_EQ(log.warnings,
              (std::vector<std::string>{"Could not load texture 'r0'", "Could not load resource 'r0'",
                                        "Could not load texture 'r1'", "Could not load resource 'r1'",
                                        "Could not load texture 'r2'", "Could not load resource 'r2'"}))
        << "only the root's missing textures";
}

TEST_F(TerrainChunkTreeTest, CopyRecreatesEveryNodeOverItsOwnChunks)
{
    // A terrain of its own, so that leaves of the copy can be shown to use the objects of the
    // copied chunks and not the source's.
    Terrain *source = QEL_NEW(Terrain, kMemTerrain);
    CentredGrid(
        4, 4, 16.0f, 5, [](f32 x, f32) { return x * 0.1f; }, source);
    for (u32 i = 0; i < source->GetChunkCount(); ++i)
        source->SetChunkTextureName(i, 1, String(("t" + std::to_string(i)).c_str()));
    ASSERT_TRUE(source->GetChunkTree().Build(source));
    // Node 2 is an inner node. No chunk could supply this name, so it reaches the copy only if the
    // nodes' own names are copied.
    source->GetChunkTree().SetNodeTextureName(2, 2, String("inner"));
    // Clears 0x2 on the source's root, so that finding the bit on the copy's root shows it was set
    // anew and not copied.
    source->GetChunkTree().BuildNodeMesh(0);
    ASSERT_EQ(source->GetChunkTree().GetNode(0)->flags & 0x2, 0u);

    ASSERT_TRUE(terrain->Copy(*source));
    const TerrainChunkTree &from = source->GetChunkTree();
    ASSERT_EQ(Tree().GetNodeCount(), from.GetNodeCount());
    ASSERT_EQ(Tree().GetRootCount(), 1u);
    EXPECT_EQ(Tree().GetDepth(), 3);
    for (u32 i = 0; i < Tree().GetNodeCount(); ++i)
    {
        const TerrainChunkTreeNode &node = Node(i);
        const TerrainChunkTreeNode &original = *from.GetNode(i);
        EXPECT_EQ(node.parent, original.parent);
        EXPECT_EQ(node.chunk, original.chunk);
        EXPECT_EQ(node.level, original.level);
        EXPECT_EQ(node.flags & 0x2, 0x2u) << i;
        // Textures are not carried over with the names, so the copy has to load its own.
        EXPECT_EQ(node.textures[0], nullptr);
        ASSERT_NE(node.object, nullptr);
        EXPECT_NE(node.object, original.object);
        if (node.IsLeaf())
        {
            // Leaves are tied to the chunk with the same index in the new terrain, so the chunks
            // must have been copied before the tree.
            EXPECT_EQ(node.object, terrain->GetChunk((u32)node.chunk)->GetObject());
            EXPECT_STREQ(node.textureNames[1].GetBuffer(), ("t" + std::to_string(node.chunk)).c_str());
        }
        else
        {
            EXPECT_EQ(node.object->transform.GetGlobalTranslation().x,
                      original.object->transform.GetGlobalTranslation().x);
            EXPECT_EQ(node.bounds.max.x, original.bounds.max.x);
        }
    }
    EXPECT_STREQ(Node(2).textureNames[2].GetBuffer(), "inner");
    // The copy's changes reached the tree: every chunk's bits are cleared again.
    for (u32 i = 0; i < terrain->GetChunkCount(); ++i)
        EXPECT_EQ(terrain->GetChunk(i)->flags & TerrainChunk::kFlagsModified, 0u) << i;
    QEL_DELETE(source);
}

TEST_F(TerrainChunkTreeTest, ClearGivesBackObjectsTexturesAndThePendingPreload)
{
    OpenDevice();
    FlatGrid(2, 2);
    // Set before the build, which passes the name on to the leaf. The root's name can only be set
    // afterwards, once its node exists.
    terrain->SetChunkTextureName(1, 0, String("leaf"));
    ASSERT_TRUE(WriteData("Resources/Textures/leaf.dds", DDS(8, 8, 0xFF0000FF)));
    ASSERT_TRUE(WriteData("Resources/Textures/top.dds", DDS(8, 8, 0xFF0000FF)));
    ASSERT_TRUE(Tree().Build(terrain));
    Tree().SetNodeTextureName(0, 0, String("top"));
    ASSERT_TRUE(Tree().LoadNodeTextures(0));
    GFXTexture *top = Node(0).textures[0];
    ASSERT_NE(top, nullptr);
    // Keeps the texture alive so that its count can still be read after Clear.
    top->AddRef();
    EXPECT_EQ(top->GetRefCount(), 3u) << "the slot, the texture cache and this test";
    // The leaf of chunk 1 starts its preload.
    const u32 leaf = 3;
    ASSERT_EQ(Node(leaf).chunk, 1);
    // The root's texture was there at once, but a leaf's file is first queued for preloading, so
    // this call can't report the texture as loaded yet.
    EXPECT_FALSE(Tree().LoadNodeTextures(leaf));
    // Copied now, because Clear empties the tree's pending path and the file manager still has to
    // be asked about it.
    const String path = Tree().GetPendingPreloadPath();
    ASSERT_FALSE(path.IsEmpty());
    Object *inner = Node(0).object;
    inner->AddRef();

    Tree().Clear();
    EXPECT_EQ(Tree().GetNodeCount(), 0u);
    EXPECT_EQ(Tree().GetRootCount(), 0u);
    // Only the test's reference is left of the three: both the slot and the texture cache have let
    // go.
    EXPECT_EQ(top->GetRefCount(), 1u);
    EXPECT_EQ(inner->GetRefCount(), 1u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(terrain->GetChunk(i)->GetObject()->GetRefCount(), 1u);
    EXPECT_TRUE(Tree().GetPendingPreloadPath().IsEmpty());
    EXPECT_TRUE(Tree().GetPendingPreloadName().IsEmpty());
    FileManager *files = kernel->GetFileManager();
    EXPECT_FALSE(files->IsPreloadPending(path) && files->FindQueuedPreload(path));
    // Clear must also leave no preloaded data behind, since no node remains that would ever
    // collect it.
    EXPECT_FALSE(files->IsFilePreloaded(path));
    top->Release();
    inner->Release();
}

TEST_F(TerrainChunkTreeTest, SaveRefusesCountsPastSixteenBits)
{
    // 183 x 183 chunks: a side that is not a power of two repeats chunks in its leaves, and
    // the tree passes 65535 nodes.
    FlatGrid(183, 183, 1.0f);
    ASSERT_TRUE(Tree().Build(terrain));
    // The 183 x 183 grid has only 33489 chunks, so most of this count comes from repeated leaves
    // and the inner nodes above them. The record stores its node count in 16 bits, where 66065
    // would turn into 529.
    ASSERT_EQ(Tree().GetNodeCount(), 66065u);
    TerrainRecordFile file;
    EXPECT_FALSE(Tree().Save(file));
    // The count has to be checked before the first byte goes out; otherwise a refused save would
    // leave the start of a record in the file.
    EXPECT_EQ(file.GetSize(), 0u) << "nothing written";
}
