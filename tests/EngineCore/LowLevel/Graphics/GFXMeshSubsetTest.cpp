// Mesh subsets: buffer references, level-of-detail choice, joint references, copies, the
// degenerate-triangle bit and the subset's part of the mesh file.
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"

#include <functional>

#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubsetPartition.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/MeshTestSupport.h"

namespace
{
// Checks a mesh subset as an owner of shared buffers and as a block of the mesh file. The tests in
// memory attach buffers, compare reference counts and flag bits, and give back the test's own
// references at the end. The tests of the file layout assemble bytes with FileBytes or take them
// from Written, then pass them to ReadBack, which goes through a real file. Flag bits are the
// common thread: they should follow the data they stand for, and the file has its own rules on
// which of them are stored.
class GFXMeshSubsetTest : public KernelFixture
{
  protected:
    // The bytes Write produces.
    std::string Written(GFXMeshSubset &subset)
    {
        File file;
        EXPECT_TRUE(file.OpenForWrite(Data("subset.bin").c_str(), true, 256));
        EXPECT_TRUE(subset.Write(file));
        // Close comes before ReadData opens the same file by name, so the returned string holds
        // the complete stream.
        EXPECT_TRUE(file.Close());
        return ReadData("subset.bin");
    }
    // Read of `bytes` in the layout of `version`; the cursor must end at the end.
    bool ReadBack(GFXMeshSubset &subset, const std::string &bytes, u8 version)
    {
        EXPECT_TRUE(WriteData("in.bin", bytes));
        File file;
        EXPECT_TRUE(file.OpenForRead(Data("in.bin").c_str(), true, nullptr, false, 0, false));
        const bool read = subset.Read(file, version);
        if (read)
        {
            // Checked after a successful read alone, because a refused one may stop anywhere. A
            // reader that left bytes over would put whatever follows the subset out of step.
            EXPECT_EQ(file.GetCursor(), file.GetSize());
        }
        return read;
    }

    // Four corners on z = 0, which give the box (0, 0, 0) to (1, 1, 0) and the sequential indices
    // 0 to 3.
    const std::vector<Vector3> square = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
};
} // namespace

TEST_F(GFXMeshSubsetTest, BuffersAreHeldOnceAndTheirBitsFollow)
{
    GFXMeshSubset subset;
    GFXVertexBuffer *vertices = MakeVertices(square);
    GFXIndexBuffer *indices = MakeIndices({0, 1, 2});
    GFXVertexBuffer *tangents = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(4, 0, 0, 4, &tangents));
    // The second pass sets buffers the subset already holds. The counts must stay at 2, one
    // reference for the test and one for the subset; a setter that added without releasing would
    // reach 3.
    for (int twice = 0; twice < 2; ++twice)
    {
        subset.SetVertexBuffer(vertices);
        subset.SetIndexBuffer(indices);
        subset.SetTangentBuffer(tangents);
    }
    EXPECT_EQ(vertices->GetRefCount(), 2u);
    EXPECT_EQ(indices->GetRefCount(), 2u);
    EXPECT_EQ(tangents->GetRefCount(), 2u);
    EXPECT_EQ(subset.GetFlags(), (u32)(GFXMeshSubset::kFlagIndexed | GFXMeshSubset::kFlagTangents));
    // Three 2-byte indices, four 32-byte vertices and four 16-byte tangents: 6 + 128 + 64 = 198
    // bytes.
    EXPECT_EQ(subset.GetDeviceMemorySize(), 3u * 2 + 4u * 32 + 4u * 16);
    // Setting null detaches the buffer: the reference is given back and kFlagIndexed is cleared,
    // as DestroyTangentBuffer does for the tangents.
    subset.SetIndexBuffer(nullptr);
    subset.DestroyTangentBuffer();
    EXPECT_EQ(indices->GetRefCount(), 1u);
    EXPECT_EQ(tangents->GetRefCount(), 1u);
    EXPECT_EQ(subset.GetFlags(), 0u);

    // Sequential indices: 0..n-1 in 4-byte entries, once.
    ASSERT_TRUE(subset.CreateSequentialIndexBuffer());
    GFXIndexBuffer *sequential = subset.GetIndexBuffer();
    EXPECT_EQ(sequential->GetIndexSize(), 4);
    EXPECT_EQ(IndicesOf(sequential), (std::vector<u32>{0, 1, 2, 3}));
    // The subset made this buffer itself and holds the sole reference, so the test must not
    // release it.
    EXPECT_EQ(sequential->GetRefCount(), 1u);
    // A subset that already has an index buffer reports success and keeps it, so the call can be
    // repeated. Without vertices there is nothing to number, and the call fails.
    EXPECT_TRUE(subset.CreateSequentialIndexBuffer());
    EXPECT_EQ(subset.GetIndexBuffer(), sequential);
    GFXMeshSubset bare;
    EXPECT_FALSE(bare.CreateSequentialIndexBuffer());

    // The box of the positions; without vertices it stays.
    EXPECT_TRUE(subset.ComputeBoundingBox());
    EXPECT_EQ(subset.GetBoundingBox().min, (Vector3{0, 0, 0}));
    EXPECT_EQ(subset.GetBoundingBox().max, (Vector3{1, 1, 0}));
    bare.SetBoundingBox({{1, 2, 3}, {4, 5, 6}});
    EXPECT_TRUE(bare.ComputeBoundingBox());
    EXPECT_EQ(bare.GetBoundingBox().max, (Vector3{4, 5, 6}));

    // The index and tangent buffers were detached above, so the vertices are what Clear still has
    // to give back before the test drops its own references.
    subset.Clear();
    EXPECT_EQ(vertices->GetRefCount(), 1u);
    vertices->Release();
    indices->Release();
    tangents->Release();
}

// A level qualifies when the value is strictly below its threshold, and of several that qualify
// the one with the lowest threshold is taken. If none does, the main index buffer is returned. The
// levels are added here in falling order of threshold.
TEST_F(GFXMeshSubsetTest, LevelOfDetailChoice)
{
    GFXMeshSubset subset;
    GFXIndexBuffer *main = MakeIndices({0, 1, 2});
    GFXIndexBuffer *near = MakeIndices({0, 1, 2});
    GFXIndexBuffer *far = MakeIndices({0, 1, 2});
    subset.SetIndexBuffer(main);
    // A null buffer is ignored rather than stored, so it cannot later be returned as a level.
    subset.AddLODIndexBuffer(nullptr, 0.9f);
    EXPECT_EQ(subset.GetLODCount(), 0u);
    subset.AddLODIndexBuffer(near, 0.5f);
    subset.AddLODIndexBuffer(far, 0.25f);
    EXPECT_EQ(near->GetRefCount(), 2u);
    const struct
    {
        f32 value;
        GFXIndexBuffer *expected;
    } cases[] = {{0.3f, near}, {0.1f, far}, {0.8f, main}, {0.5f, main}, {0.25f, near}, {-1.0f, far}};
    // With thresholds 0.5 and 0.25, the value 0.3 is below the first alone and gives near, while
    // 0.1 is below both and gives far. A value equal to a threshold does not reach that level: 0.5
    // gives main and 0.25 gives near.
    for (const auto &c : cases)
        EXPECT_EQ(subset.GetLODIndexBuffer(c.value), c.expected) << c.value;

    subset.RemoveLODIndexBuffer(2);
    EXPECT_EQ(subset.GetLODCount(), 2u) << "past the end";
    // Removal releases near and moves far down to slot 0, which is why the next removal uses index
    // 0 again.
    subset.RemoveLODIndexBuffer(0);
    EXPECT_EQ(near->GetRefCount(), 1u);
    EXPECT_EQ(subset.GetLODIndexBuffer(0.1f), far);
    subset.RemoveLODIndexBuffer(0);
    // The bit goes with the last level, and the choice falls back to the main buffer.
    EXPECT_EQ(subset.GetFlags() & GFXMeshSubset::kFlagLODs, 0u);
    EXPECT_EQ(subset.GetLODIndexBuffer(0.1f), main);

    // The uncounted append takes over the caller's reference.
    far->AddRef();
    EXPECT_EQ(subset.AppendLOD(far, 0.5f), 0);
    subset.AddLODIndexBuffer(near, 0.2f);
    EXPECT_EQ(subset.GetLODIndexBuffer(0.1f), near);
    subset.DestroyLODIndexBuffers();
    // The count of far was 1, rose to 2 by AddRef, stayed there through AppendLOD and drops to 1
    // here. Had the append counted as well, one reference would be left over.
    EXPECT_EQ(far->GetRefCount(), 1u);
    EXPECT_EQ(near->GetRefCount(), 1u);
    EXPECT_EQ(subset.GetFlags(), (u32)GFXMeshSubset::kFlagIndexed);
    main->Release();
    near->Release();
    far->Release();
}

// A joint reference stores a CRC32 key, and BindJoints turns the key into a joint index of the
// given skeleton. A key without a match gets kUnresolvedJoint instead of raising an error, so
// users of the index must be ready for that value.
TEST_F(GFXMeshSubsetTest, JointReferencesBindToTheSkeletonTheyName)
{
    GFXMeshSubset subset;
    subset.BindJoints(nullptr);
    ASSERT_TRUE(subset.AddJointReferenceByName(String("Arm")));
    // The hash is passed ready-made here, whereas AddJointReferenceByName computes the same CRC32
    // from the name.
    ASSERT_TRUE(subset.AddJointReference(CRC32::ComputeString("Leg")));
    ASSERT_TRUE(subset.AddJointReferenceByName(String("")));
    EXPECT_EQ(subset.GetJointReference(0).key, CRC32::ComputeString("Arm"));
    EXPECT_EQ(subset.GetJointReference(2).key, 0u);
    GFXSkeleton *skeleton =
        static_cast<GFXSkeleton *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceSkeleton));
    for (const char *name : {"Arm", "Head", "Neck"})
        skeleton->AddJoint(String(name));
    subset.BindJoints(skeleton);
    u32 arm = 0;
    // The index is asked of the skeleton instead of being assumed, so the test does not depend on
    // the order in which joints are stored.
    ASSERT_TRUE(skeleton->FindJoint(CRC32::ComputeString("Arm"), arm));
    EXPECT_EQ(subset.GetJointReference(0).jointIndex, arm);
    EXPECT_EQ(subset.GetJointReference(1).jointIndex, GFXMeshSubset::kUnresolvedJoint)
        << "not in the skeleton";
    EXPECT_EQ(subset.GetJointReference(2).jointIndex, GFXMeshSubset::kUnresolvedJoint);
    subset.ClearJointReferences();
    EXPECT_EQ(subset.GetFlags(), 0u);
    skeleton->Release();
}

// CopyFrom duplicates the vertex, index and tangent buffers, the joint references and the box. The
// levels of detail and the partition stay behind together with their bits, so a copy that needs
// them has to build them anew.
TEST_F(GFXMeshSubsetTest, CopiesLeaveOutLevelsOfDetailAndThePartition)
{
    std::vector<Vector3> grid;
    std::vector<u32> triangles;
    for (u32 i = 0; i < 60; ++i)
    {
        // Each triangle gets three vertices of its own: triangle 2 uses indices 6, 7 and 8, and
        // the 60 triangles make 180 vertices.
        grid.push_back({(f32)i, 0, 0});
        grid.push_back({(f32)i, 1, 0});
        grid.push_back({(f32)i + 0.5f, 0, 1});
        triangles.insert(triangles.end(), {3 * i, 3 * i + 1, 3 * i + 2});
    }
    GFXMeshSubset subset;
    GFXVertexBuffer *vertices = MakeVertices(grid);
    GFXIndexBuffer *indices = MakeIndices(triangles, 4);
    GFXIndexBuffer *lod = MakeIndices({0, 1, 2});
    GFXVertexBuffer *tangents = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(4, 1, 0, (u32)grid.size(), &tangents));
    // A marker byte, together with the usage of 1 above, lets the copied tangent buffer be told
    // from a freshly created one.
    tangents->GetData()[5] = 9;
    subset.SetVertexBuffer(vertices);
    subset.SetIndexBuffer(indices);
    subset.SetTangentBuffer(tangents);
    subset.AddLODIndexBuffer(lod, 0.5f);
    subset.AddJointReference(7);
    subset.SetPrimitiveType(0);
    subset.ComputeBoundingBox();
    // The source must really have a partition and its bit, otherwise their absence from the copy
    // would prove nothing.
    ASSERT_TRUE(subset.BuildSpatialPartition(32));
    EXPECT_NE(subset.GetFlags() & GFXMeshSubset::kFlagPartition, 0u);

    GFXMeshSubset copy;
    EXPECT_FALSE(copy.CopyFrom(nullptr));
    ASSERT_TRUE(copy.CopyFrom(&subset));
    EXPECT_EQ(copy.GetFlags(), (u32)(GFXMeshSubset::kFlagIndexed | GFXMeshSubset::kFlagTangents |
                                     GFXMeshSubset::kFlagSkinned));
    EXPECT_EQ(copy.GetLODCount(), 0u);
    EXPECT_EQ(copy.GetSpatialPartition(), nullptr);
    EXPECT_EQ(copy.GetJointReferenceCount(), 1u);
    EXPECT_EQ(copy.GetBoundingBox().max, subset.GetBoundingBox().max);
    ASSERT_NE(copy.GetVertexBuffer(), vertices) << "a deep copy";
    EXPECT_EQ(0,
              std::memcmp(copy.GetVertexBuffer()->GetData(), vertices->GetData(), grid.size() * kTestStride));
    EXPECT_EQ(IndicesOf(copy.GetIndexBuffer()), triangles);
    EXPECT_EQ(copy.GetIndexBuffer()->GetIndexSize(), 4);
    EXPECT_EQ(copy.GetTangentBuffer()->GetUsage(), 1);
    EXPECT_EQ(copy.GetTangentBuffer()->GetData()[5], 9);
    // Copying over a subset releases what it held.
    GFXMeshSubset empty;
    // The references held before are dropped even though the source has nothing to replace them
    // with: vertices and lod go from 2 back to the test's own 1.
    ASSERT_TRUE(subset.CopyFrom(&empty));
    EXPECT_EQ(vertices->GetRefCount(), 1u);
    EXPECT_EQ(lod->GetRefCount(), 1u);
    EXPECT_EQ(subset.GetFlags(), 0u);
    vertices->Release();
    indices->Release();
    lod->Release();
    tangents->Release();
}

// One triangle that is too small is enough to keep kFlagNoDegenerate off. The limit lies between
// two of the cases: legs of 1e-3 give 0.5 * 1e-3 * 1e-3 = 5e-7, which counts as degenerate, and
// legs of 2e-3 give 2e-6, which does not.
TEST_F(GFXMeshSubsetTest, DegenerateBitFollowsTheAreaRule)
{
    const struct
    {
        const char *what;
        std::vector<Vector3> positions;
        // Left empty, no index buffer is set, and the corners are taken three at a time in vertex
        // order.
        std::vector<u32> indices;
        bool noDegenerate;
    } cases[] = {
        {"a proper triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, true},
        {"area 5e-7", {{0, 0, 0}, {1e-3f, 0, 0}, {0, 1e-3f, 0}}, {0, 1, 2}, false},
        {"area 2e-6", {{0, 0, 0}, {2e-3f, 0, 0}, {0, 2e-3f, 0}}, {0, 1, 2}, true},
        {"collinear corners", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2}, false},
        {"a repeated index", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 1, 1}, false},
        {"not indexed, second triangle flat",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
         {},
         false},
    };
    for (const auto &c : cases)
    {
        GFXMeshSubset subset;
        GFXVertexBuffer *vertices = MakeVertices(c.positions);
        subset.SetVertexBuffer(vertices);
        // The subset keeps its own reference, so the test can give up its one at once and needs no
        // cleanup at the end of the loop.
        vertices->Release();
        if (!c.indices.empty())
        {
            GFXIndexBuffer *indices = MakeIndices(c.indices);
            subset.SetIndexBuffer(indices);
            indices->Release();
        }
        subset.UpdateDegenerateFlag();
        EXPECT_EQ((subset.GetFlags() & GFXMeshSubset::kFlagNoDegenerate) != 0, c.noDegenerate) << c.what;
    }
    GFXMeshSubset bare;
    bare.UpdateDegenerateFlag();
    // With no triangle there is none to break the rule, so the bit is set. It therefore does not
    // tell that the subset has geometry.
    EXPECT_EQ(bare.GetFlags(), (u32)GFXMeshSubset::kFlagNoDegenerate) << "nothing to look at";
}

// Write goes by the contents, not by the bits in memory: a level or joint list without entries
// gets neither a bit nor a count in the file.
TEST_F(GFXMeshSubsetTest, EmptyBlocksAreNotWrittenAndTheStreamReadsBack)
{
    // A file may set the LOD and joint bits over empty blocks; the bits stay in memory.
    const std::vector<Vector3> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    FileBytes stored;
    // The flags and the primitive type come first, then the vertices. The two zeros after them are
    // the counts of the empty blocks, and the last six floats are the box, minimum before maximum.
    stored.U32(GFXMeshSubset::kFlagLODs | GFXMeshSubset::kFlagSkinned).U32(0);
    VertexStream(stored, triangle);
    stored.U32(0).U32(0).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6);
    GFXMeshSubset subset;
    ASSERT_TRUE(ReadBack(subset, stored.bytes, 9));
    EXPECT_EQ(subset.GetFlags(), (u32)(GFXMeshSubset::kFlagLODs | GFXMeshSubset::kFlagSkinned));
    ASSERT_TRUE(subset.BuildSpatialPartition(0));

    FileBytes expected;
    // The triangle has an area of 0.5, so kFlagNoDegenerate is written although the flags read in
    // lacked it.
    expected.U32(GFXMeshSubset::kFlagNoDegenerate).U32(0);
    VertexStream(expected, triangle);
    expected.F32(1).F32(2).F32(3).F32(4).F32(5).F32(6);
    EXPECT_EQ(Written(subset), expected.bytes);
    EXPECT_NE(subset.GetFlags() & GFXMeshSubset::kFlagPartition, 0u) << "kept in memory, never written";

    GFXMeshSubset read;
    ASSERT_TRUE(ReadBack(read, expected.bytes, 9));
    EXPECT_EQ(read.GetFlags(), (u32)GFXMeshSubset::kFlagNoDegenerate);
    EXPECT_EQ(PositionsOf(read.GetVertexBuffer()), triangle);
    // The box is taken from the file and not recomputed; the triangle itself starts at (0, 0, 0).
    EXPECT_EQ(read.GetBoundingBox().min, (Vector3{1, 2, 3}));

    // Without a vertex buffer, and with an empty index buffer, the streams of empty buffers
    // are written, and read back as such.
    GFXMeshSubset hollow;
    GFXIndexBuffer *none = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(4, 0, 0, 0, &none));
    // An index buffer counts as present even with no entries, so its stream is written and its
    // entry size of 4 survives the round trip.
    hollow.SetIndexBuffer(none);
    none->Release();
    GFXMeshSubset again;
    ASSERT_TRUE(ReadBack(again, Written(hollow), 9));
    // The reader creates a vertex buffer with 0 vertices, so the null pointer in hollow does not
    // come back as null.
    EXPECT_EQ(again.GetVertexBuffer()->GetVertexCount(), 0u);
    EXPECT_EQ(again.GetIndexBuffer()->GetIndexCount(), 0u);
    EXPECT_EQ(again.GetIndexBuffer()->GetIndexSize(), 4);
}

// A tangent count that differs from the vertex count is no error: the read succeeds, but without
// the buffer and its bit. The cursor check in ReadBack shows that the stream is still consumed in
// full, so the box behind it is read from the right place.
TEST_F(GFXMeshSubsetTest, TangentsOfAnotherVertexCountAreDropped)
{
    for (u32 tangentCount : {2u, 3u, 4u})
    {
        FileBytes bytes;
        bytes.U32(GFXMeshSubset::kFlagTangents).U32(0);
        VertexStream(bytes, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        TangentStream(bytes, tangentCount);
        bytes.F32(0).F32(0).F32(0).F32(1).F32(1).F32(0);
        GFXMeshSubset subset;
        ASSERT_TRUE(ReadBack(subset, bytes.bytes, 9));
        const bool kept = tangentCount == 3;
        EXPECT_EQ(subset.GetTangentBuffer() != nullptr, kept) << tangentCount;
        EXPECT_EQ((subset.GetFlags() & GFXMeshSubset::kFlagTangents) != 0, kept) << tangentCount;
    }
}

TEST_F(GFXMeshSubsetTest, DamagedSubsetsAreRefused)
{
    const std::vector<Vector3> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // A subset of one triangle: the buffers and blocks that `middle` writes, then the box.
    auto subsetBytes = [&](u32 flags, u32 primitive, const std::function<void(FileBytes &)> &middle)
    {
        FileBytes bytes;
        bytes.U32(flags).U32(primitive);
        VertexStream(bytes, triangle);
        middle(bytes);
        return bytes.F32(0).F32(0).F32(0).F32(1).F32(1).F32(0).bytes;
    };
    auto indexed = [&](const std::vector<u32> &indices, u8 size, u32 primitive)
    {
        return subsetBytes(GFXMeshSubset::kFlagIndexed, primitive,
                           [&](FileBytes &b) { IndexStream(b, indices, size); });
    };
    // Puts raw bytes where the block of the given flag is expected, between the vertices and the
    // box.
    auto withBlock = [&](u32 flag, const std::string &block)
    { return subsetBytes(flag, 0, [&](FileBytes &b) { b.Raw(block); }); };
    FileBytes badLOD;
    // One level with threshold 0.5 whose last index, 3, equals the vertex count. There is no main
    // index buffer in this case, so the level's own indices have to be checked.
    badLOD.U32(1).F32(0.5f);
    IndexStream(badLOD, {0, 1, 3});
    // Primitive type 0 needs a multiple of three indices, so four are refused, while a strip, type
    // 4, takes them. The index 0x10000 is 65536, which would become 0 if cut to 16 bits and then
    // seem in range. Cutting at 40 bytes leaves fewer than the 8 + 3 * 32 = 104 that the two
    // leading words and the vertices need.
    const struct
    {
        const char *what;
        std::string bytes;
        bool accepted;
    } cases[] = {
        {"indices in range", indexed({2, 1, 0}, 2, 0), true},
        {"4-byte indices in range", indexed({2, 1, 0}, 4, 0), true},
        {"an index at the vertex count", indexed({0, 1, 3}, 2, 0), false},
        {"a large 4-byte index", indexed({0, 1, 0x10000}, 4, 0), false},
        {"a partial triangle", indexed({0, 1, 2, 0}, 2, 0), false},
        {"a partial triangle of a strip", indexed({0, 1, 2, 0}, 2, 4), true},
        {"indices of 3 bytes", indexed({0, 1, 2}, 3, 0), false},
        {"an LOD out of range", withBlock(GFXMeshSubset::kFlagLODs, badLOD.bytes), false},
        {"an LOD count the file cannot hold",
         withBlock(GFXMeshSubset::kFlagLODs, FileBytes().U32(0x7FFFFFFF).bytes), false},
        {"a joint count the file cannot hold",
         withBlock(GFXMeshSubset::kFlagSkinned, FileBytes().U32(0x40000000).bytes), false},
        {"cut in the vertices", indexed({0, 1, 2}, 2, 0).substr(0, 40), false},
        {"cut in the box", indexed({0, 1, 2}, 2, 0).substr(0, 140), false},
    };
    for (const auto &c : cases)
    {
        GFXMeshSubset subset;
        Memory::TrackRequestedBytes(true);
        EXPECT_EQ(ReadBack(subset, c.bytes, 9), c.accepted) << c.what;
        // The limit is 1 MiB. A count such as 0x7FFFFFFF has to be turned down before memory is
        // requested for it, not once the file runs out of bytes.
        EXPECT_LT(Memory::GetRequestedBytes(), 1u << 20) << c.what;
        Memory::TrackRequestedBytes(false);
    }
}
