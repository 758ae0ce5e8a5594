// Meshes: the mesh file in its versions, bounds, subsets, the skeleton reference, refusals
// of damaged files and the triangle queries.
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"

#include <functional>

#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Segment.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/MeshTestSupport.h"

namespace
{
// The box of these points runs from (0, 0, -3) to (1, 2, 0), and the farthest one is 3 units from
// the origin; the bounds expected in several tests follow from these numbers.
const std::vector<Vector3> kTriangle = {{1, 0, 0}, {0, 2, 0}, {0, 0, -3}};

class GFXMeshTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        // Writing a marker file into each folder makes the folder exist before the first Save or
        // Load uses it.
        ASSERT_TRUE(WriteData("Resources/Meshes/keep", ""));
        ASSERT_TRUE(WriteData("Resources/Skeletons/keep", ""));
    }
    ResourceFactory *factory() { return kernel->GetResourceFactory(); }
    // Named but not indexed, so that several objects may load the same file.
    GFXMesh *NewMesh(const char *name)
    {
        return static_cast<GFXMesh *>(factory()->CreateNamedResource(kResourceMesh, String(name), false));
    }
    GFXSkeleton *NewSkeleton(const char *name)
    {
        return static_cast<GFXSkeleton *>(factory()->CreateResource(kResourceSkeleton, String(name)));
    }
    GFXMeshSubset *AddSubset(GFXMesh *mesh, const std::vector<Vector3> &positions,
                             const std::vector<u32> &indices)
    {
        // The returned pointer is borrowed: the mesh owns the subset. Releasing each buffer after
        // setting it gives up the creator's reference and leaves the subset holding the buffer. An
        // empty index list leaves the subset without an index buffer.
        GFXMeshSubset *subset = mesh->AddSubset();
        GFXVertexBuffer *vertices = MakeVertices(positions);
        subset->SetVertexBuffer(vertices);
        vertices->Release();
        if (!indices.empty())
        {
            GFXIndexBuffer *buffer = MakeIndices(indices);
            subset->SetIndexBuffer(buffer);
            buffer->Release();
        }
        return subset;
    }
    // A stream as the buffers write it: header and the stored bytes.
    static void RawVertexStream(FileBytes &bytes, const GFXVertexBuffer *buffer)
    {
        // Count, stride and format come from the buffer itself, so the expected bytes follow
        // whatever layout MakeVertices chooses; the comparison is about the framing and order of
        // the stream.
        bytes.U32(0xFFFFFFFFu)
            .Byte(1)
            .U32(buffer->GetVertexCount())
            .Byte(buffer->GetStride())
            .Byte(buffer->GetFormat());
        bytes.Raw(
            std::string((const char *)buffer->GetData(), buffer->GetVertexCount() * buffer->GetStride()));
    }
    static void Box(FileBytes &bytes, const Vector3 &min, const Vector3 &max)
    {
        bytes.F32(min.x).F32(min.y).F32(min.z).F32(max.x).F32(max.y).F32(max.z);
    }
};
} // namespace

// Builds one subset with each optional part and one with vertices alone, compares the saved file
// byte for byte with a hand-built one, then loads it into a second mesh of the same name.
TEST_F(GFXMeshTest, SavedMeshesLoadBackWithTheBytesOfTheTables)
{
    GFXSkeleton *skeleton = NewSkeleton("@@ImPOrT@@Rig");
    skeleton->AddJoint(String("Spine"));
    skeleton->AddJoint(String("Arm"));
    ASSERT_TRUE(skeleton->Save());
    GFXMesh *mesh = NewMesh("Body");
    mesh->SetMeshFlags(0x100);
    GFXMeshSubset *skinned = AddSubset(mesh, kTriangle, {0, 1, 2});
    GFXVertexBuffer *tangents = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(4, 0, 0, 3, &tangents));
    tangents->GetData()[0] = 7;
    skinned->SetTangentBuffer(tangents);
    tangents->Release();
    GFXIndexBuffer *lod = MakeIndices({2, 1, 0}, 4);
    skinned->AddLODIndexBuffer(lod, 0.5f);
    lod->Release();
    skinned->AddJointReferenceByName(String("Arm"));
    // The skeleton has no joint of this name. The reference must still be kept and saved by its
    // hash, and it stays unresolved after loading.
    skinned->AddJointReferenceByName(String("Nope"));
    // Attaching the skeleton sets bit 0x1 beside the 0x100 given above, hence 0x101.
    mesh->SetSkeleton(skeleton);
    EXPECT_EQ(mesh->GetMeshFlags(), 0x101u);
    GFXMeshSubset *plain = AddSubset(mesh, {{4, 0, 0}, {4, 1, 0}, {4, 0, 1}}, {});
    plain->SetPrimitiveType(0);
    ASSERT_TRUE(mesh->Save());
    EXPECT_FALSE(mesh->IsModified());

    FileBytes expected;
    // Radius 4.1231055 is sqrt(17), the distance of (4, 1, 0) from the origin. The test never
    // calls UpdateBoundingVolumes, so the bounds have to be brought up to date by the time Save
    // writes them.
    expected.Header("NcX", 9).U32(0x101).F32(0).F32(0).F32(0).F32(4.1231055f);
    Box(expected, {0, 0, -3}, {4, 2, 1});
    expected.U32(2);
    // The bits add up to 0x37, the value checked again after loading. The parts follow in a fixed
    // order: vertices, indices, tangents, LOD buffers, joint hashes and box. Writing them in
    // another order would make the reader misread the stream.
    expected.U32(0x1 | 0x2 | 0x4 | 0x10 | 0x20).U32(0);
    RawVertexStream(expected, skinned->GetVertexBuffer());
    IndexStream(expected, {0, 1, 2});
    RawVertexStream(expected, skinned->GetTangentBuffer());
    expected.U32(1).F32(0.5f);
    IndexStream(expected, {2, 1, 0}, 4);
    expected.U32(2).U32(CRC32::ComputeString("Arm")).U32(CRC32::ComputeString("Nope"));
    Box(expected, {0, 0, -3}, {1, 2, 0});
    expected.U32(0x20).U32(0);
    RawVertexStream(expected, plain->GetVertexBuffer());
    Box(expected, {4, 0, 0}, {4, 1, 1});
    // The file ends with the skeleton's name, without the prefix that it was created with.
    expected.Text("Rig");
    EXPECT_EQ(ReadData("Resources/Meshes/Body.msh"), expected.bytes);

    GFXMesh *loaded = NewMesh("Body");
    ASSERT_TRUE(loaded->Load());
    EXPECT_FALSE(loaded->IsModified());
    EXPECT_EQ(loaded->GetMeshFlags(), 0x101u);
    EXPECT_FLOAT_EQ(loaded->GetBoundingSphere().radius, mesh->GetBoundingSphere().radius);
    EXPECT_EQ(loaded->GetBoundingBox().max, (Vector3{4, 2, 1}));
    ASSERT_NE(loaded->GetSkeleton(), nullptr);
    EXPECT_STREQ(loaded->GetSkeleton()->GetName().GetBuffer(), "Rig");
    ASSERT_EQ(loaded->GetSubsetCount(), 2u);
    const GFXMeshSubset *a = loaded->GetSubset(0), *b = loaded->GetSubset(1);
    EXPECT_EQ(a->GetFlags(), 0x37u);
    EXPECT_EQ(PositionsOf(a->GetVertexBuffer()), kTriangle);
    EXPECT_EQ(0, std::memcmp(a->GetVertexBuffer()->GetData(), skinned->GetVertexBuffer()->GetData(), 96));
    EXPECT_EQ(IndicesOf(a->GetIndexBuffer()), (std::vector<u32>{0, 1, 2}));
    EXPECT_EQ(a->GetTangentBuffer()->GetData()[0], 7);
    ASSERT_EQ(a->GetLODCount(), 1u);
    EXPECT_EQ(a->GetLOD(0).threshold, 0.5f);
    EXPECT_EQ(IndicesOf(a->GetLOD(0).buffer), (std::vector<u32>{2, 1, 0}));
    ASSERT_EQ(a->GetJointReferenceCount(), 2u);
    u32 arm = 0;
    ASSERT_TRUE(loaded->GetSkeleton()->FindJoint(CRC32::ComputeString("Arm"), arm));
    EXPECT_EQ(a->GetJointReference(0).jointIndex, arm);
    EXPECT_EQ(a->GetJointReference(1).jointIndex, GFXMeshSubset::kUnresolvedJoint);
    EXPECT_EQ(a->GetBoundingBox().min, (Vector3{0, 0, -3}));
    EXPECT_EQ(b->GetFlags(), 0x20u);
    EXPECT_EQ(b->GetIndexBuffer(), nullptr);
    EXPECT_EQ(b->GetBoundingBox().max, (Vector3{4, 1, 1}));
    EXPECT_EQ(loaded->GetDeviceMemorySize(), mesh->GetDeviceMemorySize());

    // Loading again replaces what was there (the leak checker sees the old subsets go).
    ASSERT_TRUE(loaded->Load());
    EXPECT_EQ(loaded->GetSubsetCount(), 2u);
    ASSERT_TRUE(loaded->Reload());
    EXPECT_EQ(loaded->GetSubsetCount(), 2u);
    EXPECT_TRUE(log.warnings.empty());
    loaded->Release();
    mesh->Release();
    // Both meshes are gone, so the reference taken by SetSkeleton must have been given back and
    // just the test's own is left.
    EXPECT_EQ(skeleton->GetRefCount(), 1u);
    skeleton->Release();
}

TEST_F(GFXMeshTest, OlderVersions)
{
    struct Case
    {
        const char *what;
        u8 version;
        u32 subsetFlags;
        // Written between the index stream and the box (if any).
        std::function<void(FileBytes &)> middle;
        std::function<void(const GFXMesh *, const GFXMeshSubset *)> check;
    };
    // Each case lists the subset flags as stored in the file, what follows the index stream, and
    // what must be left after loading. A flag in an old file does not prove that its data follows,
    // as the v5 and v7 cases show.
    const Case cases[] = {
        {"v1 skips the obsolete string", 1, 0x1, [](FileBytes &b) { b.Text("obsolete"); },
         [](const GFXMesh *, const GFXMeshSubset *s)
         { EXPECT_EQ(IndicesOf(s->GetIndexBuffer()).size(), 3u); }},
        {"v2 has no bounds", 2, 0x1, [](FileBytes &) {},
         [](const GFXMesh *m, const GFXMeshSubset *s)
         {
             EXPECT_EQ(m->GetBoundingBox().min, (Vector3{0, 0, -3}));
             EXPECT_EQ(m->GetBoundingBox().max, (Vector3{1, 2, 0}));
             EXPECT_EQ(m->GetBoundingSphere().center, (Vector3{0, 0, 0}));
             EXPECT_FLOAT_EQ(m->GetBoundingSphere().radius, 3.0f);
             EXPECT_EQ(s->GetBoundingBox().max, (Vector3{1, 2, 0}));
         }},
        {"v5 reads no joint block", 5, 0x1 | 0x4, [](FileBytes &) {},
         [](const GFXMesh *, const GFXMeshSubset *s)
         {
             // The file sets 0x4 but holds no joint data. The bit must be cleared, or later code
             // would expect references that were never read.
             EXPECT_EQ(s->GetFlags() & GFXMeshSubset::kFlagSkinned, 0u);
             EXPECT_EQ(s->GetJointReferenceCount(), 0u);
         }},
        {"v6 hashes joint names", 6, 0x1 | 0x4, [](FileBytes &b) { b.U32(2).Text("Arm").Text("Leg"); },
         [](const GFXMesh *, const GFXMeshSubset *s)
         {
             ASSERT_EQ(s->GetJointReferenceCount(), 2u);
             // This version stores names where later ones store hashes; the loader hashes them so
             // that both give the same keys. Without a skeleton the joint index stays at 255.
             EXPECT_EQ(s->GetJointReference(0).key, CRC32::ComputeString("Arm"));
             EXPECT_EQ(s->GetJointReference(1).key, CRC32::ComputeString("Leg"));
             EXPECT_EQ(s->GetJointReference(1).jointIndex, 255);
         }},
        {"v7 keeps no tangents", 7, 0x1 | 0x10 | 0x4, [](FileBytes &b) { b.U32(1).U32(99); },
         [](const GFXMesh *, const GFXMeshSubset *s)
         {
             EXPECT_EQ(s->GetTangentBuffer(), nullptr);
             // 0x15 in the file becomes 0x5: the tangent bit is dropped because no tangents
             // follow, while the joint block is still read in its place.
             EXPECT_EQ(s->GetFlags(), 0x5u);
             EXPECT_EQ(s->GetJointReference(0).key, 99u);
         }},
        {"v8 recomputes the stored sphere", 8, 0x1 | 0x10, [](FileBytes &b) { TangentStream(b, 3); },
         [](const GFXMesh *m, const GFXMeshSubset *s)
         {
             EXPECT_NE(s->GetTangentBuffer(), nullptr);
             EXPECT_EQ(m->GetBoundingSphere().center, (Vector3{0, 0, 0}));
             EXPECT_FLOAT_EQ(m->GetBoundingSphere().radius, 3.0f);
             EXPECT_EQ(m->GetBoundingBox().min, (Vector3{0, 0, -3}));
         }},
    };
    for (const Case &c : cases)
    {
        FileBytes bytes;
        bytes.Header("NcX", c.version).U32(0);
        // The stored sphere is plainly wrong, centre (5, 5, 5) and radius 99, so a loader that
        // took it over would fail the v8 check of centre zero and radius 3.
        if (c.version >= 3)
            bytes.F32(5).F32(5).F32(5).F32(99);
        bytes.U32(1).U32(c.subsetFlags).U32(0);
        VertexStream(bytes, kTriangle);
        IndexStream(bytes, {0, 1, 2});
        c.middle(bytes);
        ASSERT_TRUE(WriteData("Resources/Meshes/Old.msh", bytes.bytes));
        GFXMesh *mesh = NewMesh("Old");
        log.Clear();
        ASSERT_TRUE(mesh->Load()) << c.what;
        EXPECT_FALSE(mesh->IsModified()) << c.what;
        ASSERT_EQ(mesh->GetSubsetCount(), 1u) << c.what;
        EXPECT_EQ(PositionsOf(mesh->GetSubset(0)->GetVertexBuffer()), kTriangle) << c.what;
        c.check(mesh, mesh->GetSubset(0));
        EXPECT_TRUE(log.warnings.empty()) << c.what;
        mesh->Release();
    }
}

TEST_F(GFXMeshTest, BoundingVolumes)
{
    // The sphere is centred on the origin, not on the box, so its radius is the distance of the
    // farthest vertex: (-1, -2, 2) gives sqrt(1 + 4 + 4) = 3. A lone vertex at the origin would
    // give 0, which is raised to 0.01.
    const struct
    {
        const char *what;
        std::vector<Vector3> positions;
        f32 radius;
        BoundingBox box;
    } cases[] = {
        {"one vertex at the origin", {{0, 0, 0}}, 0.01f, {{0, 0, 0}, {0, 0, 0}}},
        {"3 units away on one side", {{3, 0, 0}, {2, 1, 0}, {3, 0, 0}}, 3.0f, {{2, 0, 0}, {3, 1, 0}}},
        {"far corner", {{-1, -2, 2}, {0, 0, 0}, {0, 0, 1}}, 3.0f, {{-1, -2, 0}, {0, 0, 2}}},
    };
    for (const auto &c : cases)
    {
        GFXMesh *mesh = NewMesh("Bounds");
        AddSubset(mesh, c.positions, {});
        mesh->UpdateBoundingVolumes();
        EXPECT_TRUE(mesh->IsModified());
        EXPECT_EQ(mesh->GetBoundingSphere().center, (Vector3{0, 0, 0})) << c.what;
        EXPECT_FLOAT_EQ(mesh->GetBoundingSphere().radius, c.radius) << c.what;
        EXPECT_EQ(mesh->GetBoundingBox().min, c.box.min) << c.what;
        EXPECT_EQ(mesh->GetBoundingBox().max, c.box.max) << c.what;
        mesh->Release();
    }

    // Without subsets: a warning on channel 0, then on channel 3 when a file has none.
    GFXMesh *empty = NewMesh("Empty");
    AddSubset(empty, {{5, 5, 5}}, {});
    empty->UpdateBoundingVolumes();
    empty->RemoveSubset(1);
    EXPECT_EQ(empty->GetSubsetCount(), 1u) << "an index equal to the count";
    empty->RemoveSubset(0);
    // The bounds still describe the vertex (5, 5, 5) of the removed subset. With nothing left,
    // radius and box must be reset to zero, and the minimum of 0.01 does not apply.
    empty->UpdateBoundingVolumes();
    EXPECT_TRUE(log.Logged(kLogNone, "Mesh 'Empty' has no subsets"));
    EXPECT_EQ(empty->GetBoundingSphere().radius, 0.0f);
    EXPECT_TRUE(empty->GetBoundingBox().IsZero());
    log.Clear();
    // A mesh without subsets makes a valid file: saving and loading both succeed, with just a
    // warning.
    ASSERT_TRUE(empty->Save());
    EXPECT_TRUE(empty->Load());
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Mesh 'Empty' has no subsets"));
    EXPECT_TRUE(empty->GetBoundingBox().IsZero());
    empty->Release();
}

TEST_F(GFXMeshTest, SkeletonReferences)
{
    // The skeleton's name is found in the folder of the loading mesh.
    GFXSkeleton *rig = NewSkeleton("Sub/Rig");
    rig->AddJoint(String("Arm"));
    ASSERT_TRUE(WriteData("Sub/Resources/Skeletons/keep", ""));
    // A resource in a folder is saved where it is loaded from.
    ASSERT_TRUE(rig->Save());
    // Released so that the mesh has to load the skeleton from its file and ends up with the one
    // reference counted below.
    rig->Release();
    auto meshFile = [&](const std::string &skeletonName)
    {
        FileBytes bytes;
        bytes.Header("NcX", 9).U32(GFXMesh::kFlagSkinned).F32(0).F32(0).F32(0).F32(1);
        Box(bytes, {0, 0, 0}, {1, 1, 1});
        bytes.U32(1).U32(GFXMeshSubset::kFlagSkinned).U32(0);
        VertexStream(bytes, kTriangle);
        bytes.U32(1).U32(CRC32::ComputeString("Arm"));
        // The box follows although the subset's flags hold just the skinned bit; leaving it out
        // would make the reader take the name's bytes for coordinates.
        Box(bytes, {0, 0, 0}, {1, 1, 1});
        return bytes.Text(skeletonName).bytes;
    };
    // The file stores plain Rig while the mesh lies in Sub, so the loader has to add the mesh's
    // folder to arrive at Sub/Rig.
    ASSERT_TRUE(WriteData("Sub/Resources/Meshes/Skinned.msh", meshFile("Rig")));
    Resource *skinned = factory()->GetResource(kResourceMesh, String("Sub/Skinned"));
    ASSERT_NE(skinned, nullptr);
    GFXMesh *mesh = static_cast<GFXMesh *>(skinned);
    ASSERT_NE(mesh->GetSkeleton(), nullptr);
    EXPECT_STREQ(mesh->GetSkeleton()->GetName().GetBuffer(), "Sub/Rig");
    EXPECT_EQ(mesh->GetSkeleton()->GetRefCount(), 1u) << "the mesh holds the only reference";
    EXPECT_EQ(mesh->GetSubset(0)->GetJointReference(0).jointIndex, 0);
    ASSERT_TRUE(mesh->Reload());
    EXPECT_NE(mesh->GetSkeleton(), nullptr) << "found again from the mesh's folder";
    mesh->SetSkeleton(nullptr);
    EXPECT_EQ(mesh->GetMeshFlags(), 0u);
    mesh->Release();

    // A missing skeleton clears the bit; an empty name changes nothing.
    ASSERT_TRUE(WriteData("Resources/Meshes/Lost.msh", meshFile("Gone")));
    ASSERT_TRUE(WriteData("Resources/Meshes/Nameless.msh", meshFile("")));
    GFXMesh *lost = NewMesh("Lost");
    log.Clear();
    // Load still succeeds, since the geometry can be used without its skeleton; the log and the
    // cleared flags tell what happened.
    ASSERT_TRUE(lost->Load());
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Could not load skeleton"));
    EXPECT_EQ(lost->GetMeshFlags(), 0u);
    lost->Release();
    GFXMesh *nameless = NewMesh("Nameless");
    log.Clear();
    ASSERT_TRUE(nameless->Load());
    EXPECT_TRUE(log.warnings.empty());
    EXPECT_EQ(nameless->GetMeshFlags(), (u32)GFXMesh::kFlagSkinned);
    EXPECT_EQ(nameless->GetSkeleton(), nullptr);
    // Saved, the bit without a skeleton writes an empty name, which reads back the same.
    ASSERT_TRUE(nameless->Save());
    const std::string saved = ReadData("Resources/Meshes/Nameless.msh");
    EXPECT_EQ(saved.substr(saved.size() - 4), std::string(4, '\0'));
    ASSERT_TRUE(nameless->Load());
    EXPECT_EQ(nameless->GetMeshFlags(), (u32)GFXMesh::kFlagSkinned);
    nameless->Release();
}

TEST_F(GFXMeshTest, CopiesKeepTheirOwnSkeleton)
{
    GFXSkeleton *skeleton = NewSkeleton("Rig");
    skeleton->AddJoint(String("Arm"));
    GFXMesh *source = NewMesh("Source");
    AddSubset(source, kTriangle, {0, 1, 2})->AddJointReferenceByName(String("Arm"));
    source->SetSkeleton(skeleton);
    source->UpdateBoundingVolumes();
    GFXMesh *copy = NewMesh("Copy");
    AddSubset(copy, kTriangle, {});
    EXPECT_FALSE(copy->CopyFrom(nullptr));
    ASSERT_TRUE(copy->CopyFrom(source));
    // A copy takes over subsets, bounds and the skinned bit but not the skeleton pointer, so the
    // bit can be set while GetSkeleton returns null. Code that reads the bit has to check the
    // pointer as well.
    EXPECT_EQ(copy->GetSkeleton(), nullptr);
    EXPECT_EQ(copy->GetMeshFlags(), (u32)GFXMesh::kFlagSkinned);
    ASSERT_EQ(copy->GetSubsetCount(), 1u);
    EXPECT_EQ(copy->GetSubset(0)->GetJointReference(0).jointIndex, 0) << "the resolved index is copied";
    EXPECT_EQ(IndicesOf(copy->GetSubset(0)->GetIndexBuffer()), (std::vector<u32>{0, 1, 2}));
    EXPECT_FLOAT_EQ(copy->GetBoundingSphere().radius, 3.0f);
    copy->Release();
    source->Release();
    EXPECT_EQ(skeleton->GetRefCount(), 1u);
    skeleton->Release();
}

TEST_F(GFXMeshTest, DamagedFilesAreRefusedBeforeAllocating)
{
    // Writes a sound version 9 start with the subset count chosen by the caller; with mesh flags
    // of 0 no skeleton name follows.
    auto file = [](u32 subsetCount, const std::function<void(FileBytes &)> &subsets)
    {
        FileBytes bytes;
        bytes.Header("NcX", 9).U32(0).F32(0).F32(0).F32(0).F32(1);
        bytes.F32(0).F32(0).F32(0).F32(1).F32(1).F32(1).U32(subsetCount);
        subsets(bytes);
        return bytes.bytes;
    };
    auto subset = [](FileBytes &b, const std::vector<u32> &indices)
    {
        b.U32(GFXMeshSubset::kFlagIndexed).U32(0);
        VertexStream(b, kTriangle);
        IndexStream(b, indices);
        b.F32(0).F32(0).F32(0).F32(1).F32(1).F32(1);
    };
    // A subset that fails while being read stays in the list, so the second case keeps 2 and the
    // third 1. A count that is too large is refused before the first subset is added, which keeps
    // 0. Callers must go by the result of Load and not by the subset count.
    const struct
    {
        const char *what;
        std::string bytes;
        u32 subsetsKept;
    } cases[] = {
        {"a subset count the file cannot hold",
         file(0x10000000,
              [&](FileBytes &b) {
                  subset(b, {0, 1, 2});
              }),
         0},
        {"an index beyond the vertices",
         file(2,
              [&](FileBytes &b)
              {
                  subset(b, {0, 1, 2});
                  subset(b, {0, 1, 7});
              }),
         2},
        {"a partial triangle",
         file(1,
              [&](FileBytes &b) {
                  subset(b, {0, 1});
              }),
         1},
        {"a vertex count the file cannot hold",
         file(1, [](FileBytes &b)
              { b.U32(0).U32(0).U32(0xFFFFFFFFu).Byte(1).U32(0x7FFFFFFF).Byte(32).Byte(1); }),
         1},
        {"cut short in the header", FileBytes().Header("NcX", 9).U32(0).F32(0).bytes, 0},
    };
    for (const auto &c : cases)
    {
        ASSERT_TRUE(WriteData("Resources/Meshes/Bad.msh", c.bytes));
        GFXMesh *mesh = NewMesh("Bad");
        log.Clear();
        Memory::TrackRequestedBytes(true);
        EXPECT_FALSE(mesh->Load()) << c.what;
        // The file that claims 0x7FFFFFFF vertices of 32 bytes each would need about 64 GiB.
        // Staying below 1 MiB shows that sizes were checked against the file before memory was
        // requested.
        EXPECT_LT(Memory::GetRequestedBytes(), 1u << 20) << c.what;
        Memory::TrackRequestedBytes(false);
        EXPECT_FALSE(log.warnings.empty()) << c.what;
        EXPECT_EQ(mesh->GetSubsetCount(), c.subsetsKept) << c.what;
        mesh->Release();
    }
}

TEST_F(GFXMeshTest, AllocationFailures)
{
    // Starts as a junk pointer, so the null check below proves that Create clears the output when
    // it fails.
    Resource *out = reinterpret_cast<Resource *>(1);
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(GFXMesh::Create(&out));
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(log.Logged(kLogNone, "Not enough memory to allocate mesh."));
    ASSERT_TRUE(GFXMesh::Create(&out));
    GFXMesh *mesh = static_cast<GFXMesh *>(out);
    EXPECT_TRUE(mesh->HasFlag(Resource::kFlagSavable));
    Memory::FailNextAllocations(1);
    EXPECT_EQ(mesh->AddSubset(), nullptr);
    // A failed allocation must leave no empty slot in the list; the next AddSubset then works as
    // usual.
    EXPECT_EQ(mesh->GetSubsetCount(), 0u);
    ASSERT_NE(mesh->AddSubset(), nullptr);
    EXPECT_EQ(mesh->GetSubsetCount(), 1u);
    mesh->Release();
}

TEST_F(GFXMeshTest, SegmentHits)
{
    GFXMesh *mesh = NewMesh("Walls");
    // Two parallel walls facing +Z at z = 0 and z = -2, each of two triangles; a strip
    // subset that must be skipped.
    const std::vector<Vector3> wall = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    std::vector<Vector3> back = wall;
    for (Vector3 &p : back)
        p.z = -2;
    AddSubset(mesh, wall, {0, 1, 2, 0, 2, 3});
    AddSubset(mesh, back, {0, 1, 2, 0, 2, 3});
    AddSubset(mesh, wall, {0, 1, 2, 0, 2, 3})->SetPrimitiveType(4);
    mesh->UpdateBoundingVolumes();
    const Segment through = {{0.3f, 0.6f, 5}, {0.3f, 0.6f, -5}};

    Array<u32, kMemGeneral> subsets, triangles;
    Array<f32, kMemGeneral> distances;
    ASSERT_TRUE(mesh->IntersectSegment(through, subsets, &distances, &triangles));
    ASSERT_EQ(subsets.count, 2u);
    EXPECT_EQ(subsets.items[0], 0u);
    EXPECT_EQ(subsets.items[1], 1u);
    // Distances are squared: the start at z = 5 is 5 from the front wall and 7 from the back one,
    // giving 25 and 49.
    EXPECT_FLOAT_EQ(distances.items[0], 25.0f);
    EXPECT_FLOAT_EQ(distances.items[1], 49.0f);
    EXPECT_EQ(triangles.items[0], 1u) << "(0.3, 0.6) lies in the second triangle";

    // Without the optional arrays: one entry per subset. A subset hit on both triangles
    // (the shared edge) shows the difference.
    const Segment edge = {{0.2f, 0.2f, 5}, {0.2f, 0.2f, -1}};
    Array<u32, kMemGeneral> all, first;
    ASSERT_TRUE(mesh->IntersectSegment(edge, all, nullptr, &triangles));
    EXPECT_EQ(all.count, 2u);
    ASSERT_TRUE(mesh->IntersectSegment(edge, first, nullptr, nullptr));
    EXPECT_EQ(first.count, 1u);

    // Missing the sphere, facing away, or too short.
    Array<u32, kMemGeneral> none;
    // The mesh's sphere has radius sqrt(1 + 1 + 4), about 2.45, and this segment passes some 14
    // units from its centre.
    EXPECT_FALSE(mesh->IntersectSegment({{10, 10, 10}, {10, 10, -10}}, none, nullptr, nullptr));
    // Runs in +Z through the back wall from behind, and a triangle hit from behind does not count.
    // The next segment stops at z = 1, short of the front wall.
    EXPECT_FALSE(mesh->IntersectSegment({{0.3f, 0.6f, -5}, {0.3f, 0.6f, -1}}, none, nullptr, nullptr));
    EXPECT_FALSE(mesh->IntersectSegment({{0.3f, 0.6f, 5}, {0.3f, 0.6f, 1}}, none, nullptr, nullptr));
    EXPECT_EQ(none.count, 0u);
    mesh->Release();
}

TEST_F(GFXMeshTest, TrianglesInABox)
{
    GFXMesh *mesh = NewMesh("Pieces");
    AddSubset(mesh, {{1, 1, 1}, {2, 1, 1}, {2, 2, 2}, {5, 5, 5}, {6, 5, 5}, {5, 6, 5}}, {0, 1, 2, 3, 4, 5});
    AddSubset(mesh, {{0.5f, 0.5f, 0.5f}, {0.6f, 0.5f, 0.5f}, {0.5f, 0.6f, 0.5f}}, {})->SetPrimitiveType(3);
    mesh->UpdateBoundingVolumes();
    const BoundingBox unit = {{0, 0, 0}, {1, 1, 1}};
    Array<Vector3, kMemGeneral> out;
    // The first triangle only touches the box at its corner (1, 1, 1); the strip subset
    // is skipped though it lies inside.
    ASSERT_TRUE(mesh->CollectTrianglesInBox(unit, out));
    ASSERT_EQ(out.count, 3u);
    EXPECT_EQ(out.items[0], (Vector3{1, 1, 1}));
    EXPECT_EQ(out.items[2], (Vector3{2, 2, 2}));
    // Emptied so that the last count covers the later queries alone: two triangles of three points
    // make 6, again without the strip.
    out.Clear(true);
    EXPECT_FALSE(mesh->CollectTrianglesInBox({{-3, -3, -3}, {-2, -2, -2}}, out));
    EXPECT_TRUE(mesh->CollectTrianglesInBox({{0, 0, 0}, {10, 10, 10}}, out));
    EXPECT_EQ(out.count, 6u);
    mesh->Release();
}

TEST_F(GFXMeshTest, RebuildSubsetsIndexesAndPartitionsEverySubsetWithVertices)
{
    GFXMesh *mesh = NewMesh("Rebuilt");
    // Two triangles without indices, one triangle with its own index buffer, and a subset
    // without vertices.
    GFXMeshSubset *plain =
        AddSubset(mesh, {{0, 0, 0}, {4, 0, 0}, {0, 2, 0}, {0, 0, 0}, {0, 2, 0}, {0, 0, -6}}, {});
    GFXMeshSubset *indexed = AddSubset(mesh, {{-1, 0, 0}, {0, 9, 0}, {0, 0, 1}}, {2, 1, 0});
    GFXIndexBuffer *ownIndices = indexed->GetIndexBuffer();
    GFXMeshSubset *empty = mesh->AddSubset();
    mesh->SetModified(false);

    mesh->RebuildSubsets();
    ASSERT_NE(plain->GetIndexBuffer(), nullptr);
    // A subset without indices gets the sequence 0 to 5, one index per vertex, with no welding
    // although (0, 0, 0) and (0, 2, 0) occur twice.
    EXPECT_EQ(IndicesOf(plain->GetIndexBuffer()), (std::vector<u32>{0, 1, 2, 3, 4, 5}));
    // The same pointer proves that an existing index buffer is left in place, including its
    // reversed order.
    EXPECT_EQ(indexed->GetIndexBuffer(), ownIndices);
    EXPECT_EQ(IndicesOf(indexed->GetIndexBuffer()), (std::vector<u32>{2, 1, 0}));
    for (GFXMeshSubset *subset : {plain, indexed})
    {
        EXPECT_NE(subset->GetSpatialPartition(), nullptr);
        EXPECT_TRUE(subset->GetFlags() & GFXMeshSubset::kFlagPartition);
    }
    EXPECT_EQ(plain->GetBoundingBox().min, (Vector3{0, 0, -6}));
    EXPECT_EQ(plain->GetBoundingBox().max, (Vector3{4, 2, 0}));
    EXPECT_EQ(empty->GetIndexBuffer(), nullptr);
    EXPECT_EQ(empty->GetSpatialPartition(), nullptr);
    // The mesh's own bounds follow its subsets.
    EXPECT_EQ(mesh->GetBoundingBox().min, (Vector3{-1, 0, -6}));
    EXPECT_EQ(mesh->GetBoundingBox().max, (Vector3{4, 9, 1}));
    // The farthest vertex is (0, 9, 0) of the indexed subset; the plain one reaches no farther
    // than 6.
    EXPECT_FLOAT_EQ(mesh->GetBoundingSphere().radius, 9.0f);
    EXPECT_TRUE(mesh->IsModified());

    // A partition follows the buffers it was built over: new vertices get a new one.
    GFXVertexBuffer *moved = MakeVertices({{0, 0, 0}, {8, 0, 0}, {0, 8, 0}, {0, 0, 0}, {0, 8, 0}, {0, 0, 8}});
    plain->SetVertexBuffer(moved);
    moved->Release();
    mesh->RebuildSubsets();
    EXPECT_EQ(plain->GetBoundingBox().max, (Vector3{8, 8, 8}));
    // The box of node 0 must grow to the new vertices. A partition kept from the first call would
    // still end at (4, 2, 0), and queries based on it could miss the moved triangles.
    EXPECT_EQ(plain->GetSpatialPartition()->GetNode(0).box.max, (Vector3{8, 8, 8}));

    // Without subsets only the flag changes, and nothing is logged.
    GFXMesh *none = NewMesh("None");
    none->SetModified(false);
    none->RebuildSubsets();
    EXPECT_TRUE(none->IsModified());
    EXPECT_FALSE(log.Logged(kLogNone, "Mesh 'None' has no subsets"));
    none->Release();
    mesh->Release();
}
