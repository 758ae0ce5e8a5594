// The script package "mesh" from Lua: bad, foreign and freed handles, subsets and their
// buffers, locks and values, sizes that cannot be had, normals, tangents, morphs, and index
// values that name no vertex.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPITestHelpers.h"
#include "EngineCore/LowLevel/Core/Segment.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/HeadlessDeviceFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// The mesh the test holds, which testPackage.freeMesh ( ) releases in the middle of a call.
GFXMesh *&MeshTestBlob()
{
    static GFXMesh *blob = nullptr;
    return blob;
}

int MeshTestFreeBlob(int, const QelX::AIVariable *, QelX::AIVariable *)
{
    if (GFXMesh *&blob = MeshTestBlob())
    {
        blob->Release();
        blob = nullptr;
    }
    return 0;
}

// On the headless device, with the mesh "Blob" of three empty subsets that scripts find by
// name.
class AIScriptAPI_MeshTest : public HeadlessDevice<ScriptAPIFixture>
{
  protected:
    void SetUp() override
    {
        HeadlessDevice<ScriptAPIFixture>::SetUp();
        freeRecord = {"freeMesh", MeshTestFreeBlob};
        InstallTestPackage({&freeRecord});
        InstallApiModel();
        RegisterPackages({AIScriptAPI::GetMeshPackage(), AIScriptAPI::GetMathPackage()});
        MeshTestBlob() = static_cast<GFXMesh *>(
            kernel->GetResourceFactory()->CreateResource(kResourceMesh, String("Blob")));
        ASSERT_NE(Blob(), nullptr);
        for (u32 i = 0; i < 3; ++i)
            ASSERT_NE(Blob()->AddSubset(), nullptr);
    }
    void TearDown() override
    {
        MeshTestFreeBlob(0, nullptr, nullptr);
        HeadlessDevice<ScriptAPIFixture>::TearDown();
    }
    static GFXMesh *Blob() { return MeshTestBlob(); }
    static GFXMeshSubset *Subset(u32 index) { return Blob()->GetSubset(index); }
    // Runs the code after `local h = mesh.getResourceHandle ( 'Blob' )`; the traced lines
    // joined by " | ".
    std::string RunOnBlob(const std::string &code)
    {
        std::string joined;
        for (const std::string &line :
             Run(userInstance,
                 std::string(kTraceAsText) + "local h = mesh.getResourceHandle ( 'Blob' )\n" + code))
            joined += (joined.empty() ? "" : " | ") + line;
        return joined;
    }
    // Subset 0 as three vertices at the corners of a triangle (normals +z) drawn by the
    // indices 0, 1, 2.
    void MakeTriangle()
    {
        ASSERT_EQ(
            RunOnBlob(
                "mesh.createSubsetVertexBuffer ( h, 0, 3 ) mesh.createSubsetIndexBuffer ( h, 0, 0, 3 )\n"
                "mesh.lockSubsetVertexBuffer ( h, 0, mesh.kLockModeWrite )\n"
                "for v, p in { { 0, 0 }, { 1, 0 }, { 0, 1 } } do\n"
                "  mesh.setSubsetVertexPosition ( h, 0, v - 1, p[1], p[2], 0 )\n"
                "  mesh.setSubsetVertexNormal ( h, 0, v - 1, 0, 0, 1 )\n"
                "  mesh.setSubsetVertexTexCoord ( h, 0, v - 1, 0, p[1], p[2] )\n"
                "end\n"
                "mesh.unlockSubsetVertexBuffer ( h, 0 )\n"
                "mesh.lockSubsetIndexBuffer ( h, 0, 0, mesh.kLockModeWrite )\n"
                "for i = 0, 2 do mesh.setSubsetIndexValue ( h, 0, 0, i, i ) end\n"
                "mesh.unlockSubsetIndexBuffer ( h, 0, 0 )"),
            "");
    }
    static std::vector<f32> Floats(const GFXVertexBuffer *buffer)
    {
        const f32 *data = reinterpret_cast<const f32 *>(buffer->GetData());
        return std::vector<f32>(data, data + buffer->GetVertexCount() * buffer->GetStride() / 4);
    }

    NativePluginFunction freeRecord;
};
} // namespace

TEST_F(AIScriptAPI_MeshTest, BadHandlesOtherKindsAndFreedMeshesGiveNeutralResults)
{
    MakeTriangle();
    ASSERT_EQ(RunOnBlob("mesh.lockSubsetVertexBuffer ( h, 0, 3 ) mesh.lockSubsetIndexBuffer ( h, 0, 0, 3 )"),
              "");
    const std::vector<f32> vertices = Floats(Subset(0)->GetVertexBuffer());
    const char *const calls =
        "trace ( mesh.getSubsetCount ( x ), mesh.getSubsetVertexCount ( x, 0 ), mesh.getSubsetIndexCount ( "
        "x, 0, 0 "
        "), mesh.getSubsetLODCount ( x, 0 ), mesh.addSubset ( x ), mesh.createSubsetVertexBuffer ( x, 0, 4 "
        "), "
        "mesh.createSubsetIndexBuffer ( x, 0, 0, 6 ), mesh.lockSubsetVertexBuffer ( x, 0, 3 ), "
        "mesh.lockSubsetIndexBuffer ( x, 0, 0, 3 ), mesh.isSubsetVertexBufferDynamic ( x, 0 ), "
        "mesh.isSubsetIndexBufferDynamic ( x, 0, 0 ), mesh.getSubsetIndexValue ( x, 0, 0, 1 ) )\n"
        "trace ( mesh.getSubsetVertexPosition ( x, 0, 1 ) ) trace ( mesh.getSubsetVertexNormal ( x, 0, 1 ) "
        ")\n"
        "trace ( mesh.getSubsetVertexTexCoord ( x, 0, 1, 0 ) )\n"
        // Setters change nothing.
        "mesh.setSubsetVertexPosition ( x, 0, 1, 7, 7, 7 ) mesh.setSubsetVertexNormal ( x, 0, 1, 7, 7, 7 )\n"
        "mesh.setSubsetVertexTexCoord ( x, 0, 1, 0, 7, 7 ) mesh.setSubsetIndexValue ( x, 0, 0, 1, 2 )\n"
        "mesh.setSubsetVertexBufferDynamic ( x, 0, true ) mesh.setSubsetIndexBufferDynamic ( x, 0, 0, true "
        ")\n"
        "mesh.computeSubsetVertexNormals ( x, 0, 10 ) mesh.computeSubsetVertexTangents ( x, 0 )\n"
        "mesh.morphSubsetVertexPositions ( x, 0, h, 1, h, 2, 1 ) mesh.morphSubsetVertexPositions ( h, 0, x, "
        "1, h, 2, "
        "1 )\n"
        "mesh.morphSubsetVertexNormals ( h, 0, h, 1, x, 2, 1 ) mesh.updateBoundingVolumes ( x )\n"
        "mesh.destroySubsetIndexBuffers ( x, 0, true ) mesh.destroySubsetIndexBuffer ( x, 0, 0 )\n"
        "mesh.destroySubsetVertexBuffer ( x, 0 ) mesh.removeSubset ( x, 0 )\n"
        "mesh.unlockSubsetVertexBuffer ( x, 0 ) mesh.unlockSubsetIndexBuffer ( x, 0, 0 )\n";
    const std::string neutral =
        "0 0 0 0 false false false false false false false nil | nil nil nil | nil nil nil | nil nil";
    for (const char *handle : {"nil", "0", "-1", "testPackage.handle ( 2 )", "testPackage.handle ( 12 )",
                               "testPackage.handle ( 8 )", "testPackage.handle ( 3 )"})
    {
        EXPECT_EQ(RunOnBlob(std::string("local x = ") + handle + "\n" + calls), neutral) << handle;
        EXPECT_EQ(Blob()->GetSubsetCount(), 3u) << handle;
        EXPECT_EQ(Floats(Subset(0)->GetVertexBuffer()), vertices) << handle;
        EXPECT_NE(Subset(0)->GetVertexBuffer()->GetLockPointer(), nullptr) << handle;
        EXPECT_NE(Subset(0)->GetIndexBuffer()->GetLockPointer(), nullptr) << handle;
        EXPECT_EQ(Subset(0)->GetVertexBuffer()->GetUsage(), kGFXBufferStatic) << handle;
    }
    // The mesh freed by its last owner during the call: its handle names nothing from then on.
    EXPECT_EQ(RunOnBlob("trace ( mesh.getSubsetCount ( h ), mesh.getSubsetVertexCount ( h, 0 ) )\n"
                        "testPackage.freeMesh ( )\nlocal x = h\n" +
                        std::string(calls)),
              "3 3 | " + neutral);
    EXPECT_EQ(RunOnBlob("trace ( h )"), "nil") << "a freed mesh is not found by its name";
}

TEST_F(AIScriptAPI_MeshTest, ResourceHandlesNameOnlyLoadedMeshesByTheirExactName)
{
    ResourceFactory *factory = kernel->GetResourceFactory();
    const u32 meshes = factory->GetResourceCount(kResourceMesh);
    // The model has no folder here, and names are never made relative to it anyway.
    EXPECT_EQ(RunOnBlob("trace ( mesh.getSubsetCount ( h ), mesh.getResourceHandle ( 'Other' ), "
                        "mesh.getResourceHandle ( 'blob' ), mesh.getResourceHandle ( '' ), "
                        "mesh.getResourceHandle ( nil ) )"),
              "3 nil nil nil nil");
    EXPECT_EQ(factory->GetResourceCount(kResourceMesh), meshes) << "nothing is loaded";
    EXPECT_EQ(factory->FindResource(kResourceMesh, String("Other")), nullptr);
    // Two calls give two handles on the one mesh.
    EXPECT_EQ(RunOnBlob("local g = mesh.getResourceHandle ( 'Blob' ) trace ( g ~= h, mesh.addSubset ( g ), "
                        "mesh.getSubsetCount ( h ) )"),
              "true true 4");
}

TEST_F(AIScriptAPI_MeshTest, SubsetsAndBuffersAreAddedRemovedAndAddressedByLOD)
{
    GFXMeshSubset *second = Subset(1);
    EXPECT_EQ(
        RunOnBlob(
            "trace ( mesh.getSubsetLODCount ( h, 0 ), mesh.createSubsetIndexBuffer ( h, 0, 1, 30 ), "
            "mesh.getSubsetLODCount ( h, 0 ), mesh.getSubsetIndexCount ( h, 0, 0 ) )\n"
            "trace ( mesh.createSubsetIndexBuffer ( h, 0, 0, 30 ), mesh.getSubsetIndexCount ( h, 0, 0 ), "
            "mesh.getSubsetLODCount ( h, 0 ), mesh.getSubsetIndexCount ( h, 0, 1 ), "
            "mesh.lockSubsetIndexBuffer ( h, 0, 1, 3 ), mesh.getSubsetIndexCount ( h, 3, 0 ) )\n"
            "trace ( mesh.createSubsetVertexBuffer ( h, 0, 4 ), mesh.getSubsetVertexCount ( h, 0 ), "
            "mesh.getSubsetVertexCount ( h, 1 ), mesh.createSubsetVertexBuffer ( h, 3, 4 ) )"),
        "0 false 0 0 | true 30 1 0 false 0 | true 4 0 false");
    // The buffers scripts make: static, 16-bit indices, the layout of position, normal and
    // one texture coordinate set.
    EXPECT_EQ(Subset(0)->GetIndexBuffer()->GetIndexSize(), 2);
    EXPECT_EQ(Subset(0)->GetIndexBuffer()->GetUsage(), kGFXBufferStatic);
    EXPECT_EQ(Subset(0)->GetVertexBuffer()->GetFormat(), 1);
    EXPECT_EQ(Subset(0)->GetVertexBuffer()->GetStride(), 32);
    EXPECT_TRUE(Subset(0)->GetFlags() & GFXMeshSubset::kFlagIndexed);

    // A LOD buffer beside the main one is addressed from 1.
    GFXIndexBuffer *lod = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(2, 0, 0, 12, &lod));
    Subset(0)->AddLODIndexBuffer(lod, 0.5f);
    lod->Release();
    EXPECT_EQ(
        RunOnBlob("trace ( mesh.getSubsetLODCount ( h, 0 ), mesh.getSubsetIndexCount ( h, 0, 1 ), "
                  "mesh.getSubsetIndexCount ( h, 0, 2 ), mesh.lockSubsetIndexBuffer ( h, 0, 1, 2 ) )\n"
                  "mesh.setSubsetIndexValue ( h, 0, 1, 11, 3 ) mesh.unlockSubsetIndexBuffer ( h, 0, 1 )\n"
                  "mesh.setSubsetIndexBufferDynamic ( h, 0, 1, true )\n"
                  "trace ( mesh.isSubsetIndexBufferDynamic ( h, 0, 1 ), mesh.isSubsetIndexBufferDynamic ( h, "
                  "0, 0 ) )\n"
                  "mesh.destroySubsetIndexBuffer ( h, 0, 1 ) trace ( mesh.getSubsetLODCount ( h, 0 ) )\n"
                  "mesh.destroySubsetIndexBuffer ( h, 0, 0 ) trace ( mesh.getSubsetLODCount ( h, 0 ), "
                  "mesh.getSubsetIndexCount ( h, 0, 1 ) )"),
        "2 12 0 true | true false | 2 | 0 12");
    EXPECT_EQ(Subset(0)->GetLOD(0).buffer->GetHighestIndex(), 3u);
    EXPECT_FALSE(Subset(0)->GetFlags() & GFXMeshSubset::kFlagIndexed);
    // Without rebuild, the LOD buffers go with the main one.
    EXPECT_EQ(
        RunOnBlob(
            "mesh.createSubsetIndexBuffer ( h, 0, 0, 6 ) mesh.destroySubsetIndexBuffers ( h, 0, false )\n"
            "trace ( mesh.getSubsetLODCount ( h, 0 ), mesh.getSubsetIndexCount ( h, 0, 1 ) )"),
        "0 0");
    EXPECT_EQ(Subset(0)->GetLODCount(), 0u);

    // The vertex buffer goes and comes; dynamic usage follows the flag.
    EXPECT_EQ(
        RunOnBlob("mesh.setSubsetVertexBufferDynamic ( h, 0, 1 )\n"
                  "trace ( mesh.isSubsetVertexBufferDynamic ( h, 0 ) )\n"
                  "mesh.setSubsetVertexBufferDynamic ( h, 0, false )\n"
                  "trace ( mesh.isSubsetVertexBufferDynamic ( h, 0 ) )\n"
                  "mesh.destroySubsetVertexBuffer ( h, 0 )\n"
                  "trace ( mesh.getSubsetVertexCount ( h, 0 ), mesh.lockSubsetVertexBuffer ( h, 0, 2 ) )"),
        "true | false | 0 false");
    EXPECT_EQ(Subset(0)->GetVertexBuffer(), nullptr);

    // Removing subset 0 of three leaves two, the former subset 1 first; past the end nothing.
    EXPECT_EQ(RunOnBlob("mesh.removeSubset ( h, 3 ) trace ( mesh.getSubsetCount ( h ) )\n"
                        "mesh.removeSubset ( h, 0 ) trace ( mesh.getSubsetCount ( h ) )\n"
                        "trace ( mesh.addSubset ( h ), mesh.getSubsetCount ( h ) )"),
              "3 | 2 | true 3");
    EXPECT_EQ(Subset(0), second);
}

TEST_F(AIScriptAPI_MeshTest, VertexValuesNeedALockAndAComponentOfTheLayout)
{
    EXPECT_EQ(
        RunOnBlob("trace ( mesh.createSubsetVertexBuffer ( h, 0, 4 ), mesh.lockSubsetVertexBuffer ( h, 0, "
                  "mesh.kLockModeWrite ) )\n"
                  "mesh.setSubsetVertexPosition ( h, 0, 2, 1, 2, 3 )\n"
                  "mesh.setSubsetVertexNormal ( h, 0, 2, 0, 2, 0 )\n"
                  "mesh.setSubsetVertexTexCoord ( h, 0, 2, 0, 0.25, 0.75 )\n"
                  "mesh.setSubsetVertexTexCoord ( h, 0, 2, 1, 5, 5 )\n"
                  "mesh.setSubsetVertexPosition ( h, 0, 4, 9, 9, 9 )\n"
                  "trace ( mesh.getSubsetVertexPosition ( h, 0, 2 ) )\n"
                  "trace ( mesh.getSubsetVertexNormal ( h, 0, 2 ) )\n"
                  "trace ( mesh.getSubsetVertexTexCoord ( h, 0, 2, 0 ) )\n"
                  "trace ( mesh.getSubsetVertexTexCoord ( h, 0, 2, 1 ) )\n"
                  "trace ( mesh.getSubsetVertexTexCoord ( h, 0, 2, 2 ) )\n"
                  "trace ( mesh.getSubsetVertexTexCoord ( h, 0, 2, 3 ) )\n"
                  "trace ( mesh.getSubsetVertexPosition ( h, 0, 4 ) )\n"
                  "trace ( mesh.getSubsetVertexPosition ( h, 1, 0 ) )\n"
                  "mesh.unlockSubsetVertexBuffer ( h, 0 )\n"
                  "trace ( mesh.getSubsetVertexPosition ( h, 0, 2 ) )\n"
                  "mesh.setSubsetVertexPosition ( h, 0, 2, 7, 7, 7 )"),
        "true true | 1 2 3 | 0 2 0 | 0.25 0.75 | nil nil | nil nil | nil nil | nil nil nil | nil nil nil | "
        "nil nil nil");
    // The stored floats: vertex 2 as written (its normal not normalised), the rest zero, the
    // write without lock and the write past the end lost.
    std::vector<f32> want(32, 0.0f);
    const f32 vertex2[8] = {1, 2, 3, 0, 2, 0, 0.25f, 0.75f};
    std::copy(vertex2, vertex2 + 8, want.begin() + 16);
    EXPECT_EQ(Floats(Subset(0)->GetVertexBuffer()), want);

    // Locks: an empty buffer warns and fails, a read lock lets writes change memory, a second
    // lock replaces the first, an unlock without lock does nothing.
    EXPECT_EQ(
        RunOnBlob("trace ( mesh.createSubsetVertexBuffer ( h, 1, 0 ), mesh.lockSubsetVertexBuffer ( h, 1, 3 "
                  ") )\n"
                  "mesh.unlockSubsetVertexBuffer ( h, 0 )\n"
                  "trace ( mesh.lockSubsetVertexBuffer ( h, 0, mesh.kLockModeRead ), "
                  "mesh.lockSubsetVertexBuffer ( h, 0, 257 ) )\n"
                  "mesh.setSubsetVertexPosition ( h, 0, 0, 4, 5, 6 )\n"
                  "trace ( mesh.getSubsetVertexPosition ( h, 0, 0 ) )\n"
                  "mesh.unlockSubsetVertexBuffer ( h, 0 ) mesh.unlockSubsetVertexBuffer ( h, 0 )"),
        "true false | true true | 4 5 6");
    EXPECT_EQ(Floats(Subset(0)->GetVertexBuffer())[0], 4.0f);
    EXPECT_EQ(Subset(0)->GetVertexBuffer()->GetLockPointer(), nullptr);
}

TEST_F(AIScriptAPI_MeshTest, IndexValuesKeepTheBitsOfTheirSize)
{
    EXPECT_EQ(
        RunOnBlob(
            "mesh.createSubsetIndexBuffer ( h, 0, 0, 4 )\n"
            "trace ( mesh.getSubsetIndexValue ( h, 0, 0, 0 ) )\n"
            "mesh.setSubsetIndexValue ( h, 0, 0, 0, 5 )\n"
            "trace ( mesh.lockSubsetIndexBuffer ( h, 0, 0, mesh.kLockModeReadWrite ) )\n"
            "for i, v in { 70000, 65535, -3, 2.9, 'x' } do\n"
            "  mesh.setSubsetIndexValue ( h, 0, 0, 3, v )\n"
            "  trace ( mesh.getSubsetIndexValue ( h, 0, 0, 3 ) )\n"
            "end\n"
            "mesh.setSubsetIndexValue ( h, 0, 0, 4, 1 )\n"
            "trace ( mesh.getSubsetIndexValue ( h, 0, 0, 4 ), mesh.getSubsetIndexValue ( h, 0, 1, 0 ) )\n"
            "mesh.setSubsetIndexValue ( h, 0, 0, 1, 70000 )\n"
            "mesh.unlockSubsetIndexBuffer ( h, 0, 0 )"),
        "nil | true | 4464 | 65535 | 0 | 2 | 0 | nil nil");
    const u16 *indices = reinterpret_cast<const u16 *>(Subset(0)->GetIndexBuffer()->GetData());
    EXPECT_EQ(std::vector<u16>(indices, indices + 4), (std::vector<u16>{0, 4464, 0, 0}));
    // A 4-byte buffer (as mesh files hold) keeps all 32 bits.
    GFXIndexBuffer *wide = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(4, 0, 0, 2, &wide));
    Subset(1)->SetIndexBuffer(wide);
    wide->Release();
    EXPECT_EQ(
        RunOnBlob("mesh.lockSubsetIndexBuffer ( h, 1, 0, 2 ) mesh.setSubsetIndexValue ( h, 1, 0, 1, 70000 )\n"
                  "trace ( mesh.getSubsetIndexValue ( h, 1, 0, 1 ) )"),
        "70000");
}

TEST_F(AIScriptAPI_MeshTest, BuffersWhoseBytesCannotBeHadAreRefusedAndTheSubsetKept)
{
    MakeTriangle();
    const GFXVertexBuffer *vertices = Subset(0)->GetVertexBuffer();
    const GFXIndexBuffer *indices = Subset(0)->GetIndexBuffer();
    // 2^27 vertices of 32 bytes and 2^31 indices of 2 bytes are 4 GiB: past what a buffer can
    // address. The counts are taken as unsigned, so 2^32 and more are 4294967295.
    for (const char *count : {"134217728", "4294967295", "1e20"})
    {
        EXPECT_EQ(RunOnBlob(std::string("trace ( mesh.createSubsetVertexBuffer ( h, 0, ") + count + " ) )"),
                  "false")
            << count;
        EXPECT_EQ(Subset(0)->GetVertexBuffer(), vertices) << count;
    }
    for (const char *count : {"2147483648", "4294967295"})
    {
        EXPECT_EQ(RunOnBlob(std::string("trace ( mesh.createSubsetIndexBuffer ( h, 0, 0, ") + count + " ) )"),
                  "false")
            << count;
        EXPECT_EQ(Subset(0)->GetIndexBuffer(), indices) << count;
    }
    EXPECT_EQ(RunOnBlob("trace ( mesh.getSubsetVertexCount ( h, 0 ), mesh.getSubsetIndexCount ( h, 0, 0 ) )"),
              "3 3");
}

TEST_F(AIScriptAPI_MeshTest, NormalsBelow179DegreesExpandTheSubsetAndFromThereOnKeepItsIndices)
{
    // Two triangles folded along the x axis, 90 degrees apart, sharing the edge's vertices.
    const std::string fold =
        "mesh.createSubsetVertexBuffer ( h, 0, 4 ) mesh.createSubsetIndexBuffer ( h, 0, 0, 6 )\n"
        "mesh.lockSubsetVertexBuffer ( h, 0, 2 )\n"
        "for v, p in { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } } do\n"
        "  mesh.setSubsetVertexPosition ( h, 0, v - 1, p[1], p[2], p[3] )\n"
        "end\n"
        "mesh.unlockSubsetVertexBuffer ( h, 0 ) mesh.lockSubsetIndexBuffer ( h, 0, 0, 2 )\n"
        "for i, v in { 0, 1, 2, 0, 3, 1 } do mesh.setSubsetIndexValue ( h, 0, 0, i - 1, v ) end\n"
        "mesh.unlockSubsetIndexBuffer ( h, 0, 0 )\n";
    const std::string readCorner0 =
        "mesh.lockSubsetVertexBuffer ( h, 0, 1 )\n"
        "trace ( mesh.getSubsetVertexCount ( h, 0 ), mesh.getSubsetLODCount ( h, 0 ) )\n"
        "local i, j, k = mesh.getSubsetVertexNormal ( h, 0, 0 )\n"
        "trace ( i + 0, j + 0, k + 0 )\n";
    const struct
    {
        const char *angle;
        const char *traced;
    } cases[] = {
        // 89.5 rounds to 89, below the fold: each corner keeps its face's normal.
        {"89.5", "6 0 | 0 0 1"},
        // 90.6 rounds to 91: the coincident corners of both faces average.
        {"90.6", "6 0 | 0 0.707107 0.707107"},
        {"178.5", "6 0 | 0 0.707107 0.707107"},
        // 178.6 rounds to 179: smooth normals over the indexed triangles, indices kept.
        {"178.6", "4 1 | 0 0.707107 0.707107"},
        {"1e10", "4 1 | 0 0.707107 0.707107"},
        // NaN is 0 degrees: face normals only.
        {"0/0", "6 0 | 0 0 1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            RunOnBlob(fold + "mesh.computeSubsetVertexNormals ( h, 0, " + c.angle + " )\n" + readCorner0),
            c.traced)
            << c.angle;
}

TEST_F(AIScriptAPI_MeshTest, SmoothNormalsOfASphereAreItsRadiiAndAQuadsTangentsItsUDirection)
{
    // A sphere of radius 2: an icosahedron's faces cut four times into four, the corners
    // pushed onto the sphere; each triangle has vertices of its own, which the smoothing
    // finds again by their positions, and sequential indices. The normals average the
    // unit normals of the faces around a vertex, whose fans are not quite regular: on these
    // 5,120 triangles they lie within 5e-3 of the radii (halving with each further cut).
    const std::string traced = RunOnBlob(
        "local t = ( 1 + math.sqrt ( 5 ) ) / 2\n"
        "local corners = { { -1, t, 0 }, { 1, t, 0 }, { -1, -t, 0 }, { 1, -t, 0 }, { 0, -1, t }, { 0, 1, t "
        "},\n"
        "  { 0, -1, -t }, { 0, 1, -t }, { t, 0, -1 }, { t, 0, 1 }, { -t, 0, -1 }, { -t, 0, 1 } }\n"
        "local faces = { 0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, "
        "7, 6,\n"
        "  7, 1, 8, 3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, "
        "1 }\n"
        "local points, n = { }, 0\n"
        "local function emit ( p ) n = n + 1 points[n] = p end\n"
        "local function onSphere ( p )\n"
        "  local l = math.sqrt ( p[1] * p[1] + p[2] * p[2] + p[3] * p[3] ) / 2\n"
        "  return { p[1] / l, p[2] / l, p[3] / l }\n"
        "end\n"
        "local function middle ( a, b ) return onSphere ( { a[1] + b[1], a[2] + b[2], a[3] + b[3] } ) end\n"
        "local function cut ( a, b, c, depth )\n"
        "  if depth == 0 then emit ( a ) emit ( b ) emit ( c ) return end\n"
        "  local ab, bc, ca = middle ( a, b ), middle ( b, c ), middle ( c, a )\n"
        "  cut ( a, ab, ca, depth - 1 ) cut ( ab, b, bc, depth - 1 ) cut ( ca, bc, c, depth - 1 ) "
        "cut ( ab, bc, ca, depth - 1 )\n"
        "end\n"
        "for f = 1, 60, 3 do\n"
        "  cut ( onSphere ( corners[faces[f] + 1] ), onSphere ( corners[faces[f + 1] + 1] ), "
        "onSphere ( corners[faces[f + 2] + 1] ), 4 )\n"
        "end\n"
        "mesh.createSubsetVertexBuffer ( h, 0, n ) mesh.createSubsetIndexBuffer ( h, 0, 0, n )\n"
        "mesh.lockSubsetVertexBuffer ( h, 0, 2 ) mesh.lockSubsetIndexBuffer ( h, 0, 0, 2 )\n"
        "for v = 0, n - 1 do\n"
        "  local p = points[v + 1]\n"
        "  mesh.setSubsetVertexPosition ( h, 0, v, p[1], p[2], p[3] ) mesh.setSubsetIndexValue ( h, 0, 0, v, "
        "v )\n"
        "end\n"
        "mesh.unlockSubsetVertexBuffer ( h, 0 ) mesh.unlockSubsetIndexBuffer ( h, 0, 0 )\n"
        "mesh.computeSubsetVertexNormals ( h, 0, 179 )\n"
        "mesh.lockSubsetVertexBuffer ( h, 0, 1 )\n"
        "local worst = 0\n"
        "for v = 0, n - 1 do\n"
        "  local x, y, z = mesh.getSubsetVertexPosition ( h, 0, v )\n"
        "  local i, j, l = mesh.getSubsetVertexNormal ( h, 0, v )\n"
        "  for _, d in { i - x / 2, j - y / 2, l - z / 2 } do\n"
        "    if d > worst then worst = d elseif -d > worst then worst = -d end\n"
        "  end\n"
        "end\n"
        "trace ( n, worst < 0.005, mesh.getSubsetLODCount ( h, 0 ) )");
    EXPECT_EQ(traced, "15360 true 1");

    // A flat quad facing +z whose u runs along +x and v along +y.
    ASSERT_EQ(
        RunOnBlob("mesh.createSubsetVertexBuffer ( h, 1, 4 ) mesh.createSubsetIndexBuffer ( h, 1, 0, 6 )\n"
                  "mesh.lockSubsetVertexBuffer ( h, 1, 2 )\n"
                  "for v, p in { { 0, 0 }, { 2, 0 }, { 2, 2 }, { 0, 2 } } do\n"
                  "  mesh.setSubsetVertexPosition ( h, 1, v - 1, p[1], p[2], 0 )\n"
                  "  mesh.setSubsetVertexNormal ( h, 1, v - 1, 0, 0, 1 )\n"
                  "  mesh.setSubsetVertexTexCoord ( h, 1, v - 1, 0, p[1] / 2, p[2] / 2 )\n"
                  "end\n"
                  "mesh.unlockSubsetVertexBuffer ( h, 1 ) mesh.lockSubsetIndexBuffer ( h, 1, 0, 2 )\n"
                  "for i, v in { 0, 1, 2, 0, 2, 3 } do mesh.setSubsetIndexValue ( h, 1, 0, i - 1, v ) end\n"
                  "mesh.unlockSubsetIndexBuffer ( h, 1, 0 ) mesh.computeSubsetVertexTangents ( h, 1 )"),
        "");
    const GFXVertexBuffer *tangents = Subset(1)->GetTangentBuffer();
    ASSERT_NE(tangents, nullptr);
    ASSERT_EQ(tangents->GetVertexCount(), 4u);
    const f32 *t = reinterpret_cast<const f32 *>(tangents->GetData());
    for (u32 v = 0; v < 4; ++v)
    {
        EXPECT_NEAR(t[v * 4 + 0], 1.0f, 1e-5f) << v;
        EXPECT_NEAR(t[v * 4 + 1], 0.0f, 1e-5f) << v;
        EXPECT_NEAR(t[v * 4 + 2], 0.0f, 1e-5f) << v;
    }
}

TEST_F(AIScriptAPI_MeshTest, MorphsBlendTheFirstVerticesThatAllThreeSubsetsHold)
{
    // Destination 0 and base 1 of 10 vertices, target 2 of 8: vertex v of the base at
    // (v, 0, 0) with normal (1, 0, 0), of the target at (v, 4, 3) with normal (0, 1, 0); the
    // destination starts at (9, 9, 9).
    ASSERT_EQ(RunOnBlob("for s, count in { 10, 10, 8 } do\n"
                        "  mesh.createSubsetVertexBuffer ( h, s - 1, count ) mesh.lockSubsetVertexBuffer ( "
                        "h, s - 1, 2 )\n"
                        "  for v = 0, count - 1 do\n"
                        "    if s == 1 then mesh.setSubsetVertexPosition ( h, 0, v, 9, 9, 9 ) end\n"
                        "    if s == 2 then mesh.setSubsetVertexPosition ( h, 1, v, v, 0, 0 ) "
                        "mesh.setSubsetVertexNormal ( h, 1, v, 1, 0, 0 ) end\n"
                        "    if s == 3 then mesh.setSubsetVertexPosition ( h, 2, v, v, 4, 3 ) "
                        "mesh.setSubsetVertexNormal ( h, 2, v, 0, 1, 0 ) end\n"
                        "  end\n"
                        "  mesh.unlockSubsetVertexBuffer ( h, s - 1 )\n"
                        "end"),
              "");
    const std::string read = "\nmesh.lockSubsetVertexBuffer ( h, 0, 1 )\n"
                             "trace ( mesh.getSubsetVertexPosition ( h, 0, 5 ) )\n"
                             "trace ( mesh.getSubsetVertexNormal ( h, 0, 5 ) )\n"
                             "trace ( mesh.getSubsetVertexPosition ( h, 0, 8 ) )\n"
                             "mesh.unlockSubsetVertexBuffer ( h, 0 )";
    const struct
    {
        const char *call;
        const char *traced;
    } cases[] = {
        {"mesh.morphSubsetVertexPositions ( h, 0, h, 1, h, 2, 2 )", "5 4 3 | 0 0 0 | 9 9 9"},
        {"mesh.morphSubsetVertexPositions ( h, 0, h, 1, h, 2, 0.5 )", "5 2 1.5 | 0 0 0 | 9 9 9"},
        {"mesh.morphSubsetVertexPositions ( h, 0, h, 1, h, 2, -1 )", "5 0 0 | 0 0 0 | 9 9 9"},
        {"mesh.morphSubsetVertexPositionsAbsolute ( h, 0, h, 1, h, 2, 0 )", "5 0 0 | 0 0 0 | 9 9 9"},
        // |target - base| is 5: at most 1 along it, at most all of it.
        {"mesh.morphSubsetVertexPositionsAbsolute ( h, 0, h, 1, h, 2, 1 )", "5 0.8 0.6 | 0 0 0 | 9 9 9"},
        {"mesh.morphSubsetVertexPositionsAbsolute ( h, 0, h, 1, h, 2, 50 )", "5 4 3 | 0 0 0 | 9 9 9"},
        // Normals are blended per component and not normalised; positions stay.
        {"mesh.morphSubsetVertexNormals ( h, 0, h, 1, h, 2, 0.5 )", "9 9 9 | 0.5 0.5 0 | 9 9 9"},
        // Without tangent buffers nothing changes.
        {"mesh.morphSubsetVertexTangents ( h, 0, h, 1, h, 2, 0.5 )", "9 9 9 | 0 0 0 | 9 9 9"},
        // A subset past the end of its own mesh.
        {"mesh.morphSubsetVertexPositions ( h, 0, h, 1, h, 3, 1 )", "9 9 9 | 0 0 0 | 9 9 9"},
    };
    for (const auto &c : cases)
    {
        ASSERT_EQ(RunOnBlob("mesh.lockSubsetVertexBuffer ( h, 0, 2 )\n"
                            "for v = 0, 9 do mesh.setSubsetVertexPosition ( h, 0, v, 9, 9, 9 ) "
                            "mesh.setSubsetVertexNormal ( h, 0, v, 0, 0, 0 ) end\n"
                            "mesh.unlockSubsetVertexBuffer ( h, 0 )"),
                  "");
        EXPECT_EQ(RunOnBlob(std::string(c.call) + read), c.traced) << c.call;
    }
}

TEST_F(AIScriptAPI_MeshTest, IndicesThatNameNoVertexAreNeverFollowed)
{
    // Two ways to an index past the vertices: a script writes one, or the vertex buffer is
    // replaced by a smaller one.
    const char *const breaks[] = {
        "mesh.lockSubsetIndexBuffer ( h, 0, 0, 1 ) mesh.setSubsetIndexValue ( h, 0, 0, 2, 3 ) "
        "mesh.unlockSubsetIndexBuffer ( h, 0, 0 )",
        "mesh.createSubsetVertexBuffer ( h, 0, 2 )",
    };
    for (u32 round = 0; round < 2; ++round)
    {
        const char *broken = breaks[round];
        MakeTriangle();
        // A second subset to morph from and to, with vertices of its own.
        ASSERT_EQ(
            RunOnBlob("mesh.createSubsetVertexBuffer ( h, 1, 3 ) mesh.lockSubsetVertexBuffer ( h, 1, 2 )\n"
                      "for v = 0, 2 do mesh.setSubsetVertexPosition ( h, 1, v, 5, 5, 5 ) end\n"
                      "mesh.unlockSubsetVertexBuffer ( h, 1 )\n" +
                      std::string(broken)),
            "");
        EXPECT_FALSE(Subset(0)->IndicesWithinVertices()) << broken;
        GFXVertexBuffer *vertices = Subset(0)->GetVertexBuffer();
        const std::vector<f32> before = Floats(vertices);
        const std::vector<f32> other = Floats(Subset(1)->GetVertexBuffer());
        const GFXVertexBuffer *tangents = Subset(0)->GetTangentBuffer();
        EXPECT_EQ(
            RunOnBlob("mesh.destroySubsetIndexBuffers ( h, 0, true )\n"
                      "mesh.computeSubsetVertexNormals ( h, 0, 10 )\n"
                      "mesh.computeSubsetVertexNormals ( h, 0, 179 )\n"
                      "mesh.computeSubsetVertexTangents ( h, 0 )\n"
                      "mesh.morphSubsetVertexPositions ( h, 0, h, 1, h, 1, 1 )\n"
                      "mesh.morphSubsetVertexPositions ( h, 1, h, 0, h, 0, 1 )\n"
                      "mesh.morphSubsetVertexNormals ( h, 1, h, 1, h, 0, 1 )\n"
                      "mesh.updateBoundingVolumes ( h )\n"
                      "trace ( mesh.getSubsetLODCount ( h, 0 ), mesh.getSubsetIndexCount ( h, 0, 0 ) )"),
            "1 3")
            << broken;
        EXPECT_EQ(Subset(0)->GetVertexBuffer(), vertices) << broken;
        EXPECT_EQ(Floats(vertices), before) << broken;
        EXPECT_EQ(Floats(Subset(1)->GetVertexBuffer()), other) << broken;
        EXPECT_EQ(Subset(0)->GetTangentBuffer(), tangents) << broken;
        // The queries that walk triangles see none in it.
        Array<u32, kMemGeneral> hits;
        EXPECT_FALSE(
            Blob()->IntersectSegment({{0.2f, 0.2f, 5.0f}, {0.2f, 0.2f, -5.0f}}, hits, nullptr, nullptr))
            << broken;
        // Mended, the subset is followed again: its tangents are made for its new vertices
        // (a count of its own in each round).
        const std::string count = std::to_string(4 + round);
        EXPECT_EQ(RunOnBlob("mesh.createSubsetVertexBuffer ( h, 0, " + count +
                            " ) mesh.computeSubsetVertexTangents ( h, 0 )"),
                  "");
        EXPECT_TRUE(Subset(0)->IndicesWithinVertices()) << broken;
        ASSERT_NE(Subset(0)->GetTangentBuffer(), nullptr) << broken;
        EXPECT_EQ(Subset(0)->GetTangentBuffer()->GetVertexCount(), 4 + round) << broken;
    }
}
