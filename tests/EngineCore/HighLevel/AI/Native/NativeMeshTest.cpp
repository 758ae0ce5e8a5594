// The native callbacks of the mesh package: the LOD rule, subsets and buffers made and
// refused, index values by size, vertex rows inside and outside the lock, normals by the
// rounded angle, morph factors, handles on loaded and freed meshes, the bounds refresh of
// the objects that show a mesh, and each beside its script twin.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

// The mesh "Blob" of three empty subsets, which plug-ins reach through a handle.
class NativeMeshTest : public QelTestPluginFixture
{
  protected:
    // The base fixture comes first because the kernel that makes the mesh and the engine that
    // makes the handle are used right after it. Result texts in these tests carry the kind before
    // the value: "b1" is true, "n30" the number 30, "nil" no value, and several results stand
    // apart by spaces.
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetMeshPackage()});
        blob = NewMesh("Blob", 3);
        h = HandleOn(blob);
    }
    // The meshes go before the base fixture is torn down. Each entry of the list stands for one
    // reference this fixture still owns, so a test that releases a mesh itself must take it off
    // the list first.
    void TearDown() override
    {
        for (GFXMesh *mesh : meshes)
            mesh->Release();
        QelTestPluginFixture::TearDown();
    }
    // The reference that comes with the new mesh passes to the list and is given back in TearDown;
    // callers get a borrowed pointer. The EXPECT does not end the method, so the loop and the list
    // check the pointer again and a failed creation returns null.
    GFXMesh *NewMesh(const char *name, u32 subsets)
    {
        GFXMesh *mesh =
            static_cast<GFXMesh *>(kernel->GetResourceFactory()->CreateResource(kResourceMesh, String(name)));
        EXPECT_NE(mesh, nullptr) << name;
        for (u32 i = 0; mesh && i < subsets; ++i)
            EXPECT_NE(mesh->AddSubset(), nullptr);
        if (mesh)
            meshes.push_back(mesh);
        return mesh;
    }
    QelX::AIVariable HandleOn(GFXMesh *mesh)
    {
        return NativeHandle(engine->CreateHandle(kAIHandleMesh, mesh, false));
    }
    // Subset `s` of the mesh as the triangles of the positions (three per triangle), each
    // corner its own vertex, drawn by the indices 0 upward; built through the callbacks.
    void Build(const QelX::AIVariable &mesh, u32 s, const std::vector<Vector3> &corners)
    {
        // The ASSERT macros return from this helper and not from the calling test, so after a
        // failure here the test goes on with a half-built subset.
        const auto n = NativeNumber;
        const u32 count = u32(corners.size());
        ASSERT_EQ(Call(kNativeAPI_mesh_createSubsetVertexBuffer, {mesh, n(s), n(count)}), "b1");
        ASSERT_EQ(Call(kNativeAPI_mesh_createSubsetIndexBuffer, {mesh, n(s), n(0), n(count)}), "b1");
        // Both locks must be held before the loop, since the setters write nothing outside a lock.
        // The buffers must exist before they can be locked, which fixes the order create, lock,
        // write, unlock.
        ASSERT_EQ(Call(kNativeAPI_mesh_lockSubsetVertexBuffer, {mesh, n(s), n(2)}), "b1");
        ASSERT_EQ(Call(kNativeAPI_mesh_lockSubsetIndexBuffer, {mesh, n(s), n(0), n(2)}), "b1");
        for (u32 v = 0; v < count; ++v)
        {
            Call(kNativeAPI_mesh_setSubsetVertexPosition,
                 {mesh, n(s), n(v), n(corners[v].x), n(corners[v].y), n(corners[v].z)});
            // Index v holds v, so triangle t is made of the vertices 3t, 3t + 1 and 3t + 2. Twelve
            // corners give four triangles that share positions but no vertices.
            Call(kNativeAPI_mesh_setSubsetIndexValue, {mesh, n(s), n(0), n(v), n(v)});
        }
        // The locks are let go here so that the subset is left unlocked for the callback under
        // test and for Positions, which takes its own lock.
        Call(kNativeAPI_mesh_unlockSubsetVertexBuffer, {mesh, n(s)});
        Call(kNativeAPI_mesh_unlockSubsetIndexBuffer, {mesh, n(s), n(0)});
    }
    // The positions of the first three vertices of subset `s`, read under a lock.
    std::string Positions(const QelX::AIVariable &mesh, u32 s)
    {
        // The rows are joined by " | ", as in "n0 n0 n0 | n1 n0 n0 | n0 n1 n0". The lock's answer
        // is not checked, but a refused lock would make each getter give zeros, which shows in the
        // text. Three vertices are read whatever the count is.
        const auto n = NativeNumber;
        std::string text;
        Call(kNativeAPI_mesh_lockSubsetVertexBuffer, {mesh, n(s), n(1)});
        for (u32 v = 0; v < 3; ++v)
            text += (v ? " | " : "") + Call(kNativeAPI_mesh_getSubsetVertexPosition, {mesh, n(s), n(v)});
        Call(kNativeAPI_mesh_unlockSubsetVertexBuffer, {mesh, n(s)});
        return text;
    }
    // The slot as decimal text, for pasting into script source as the first argument of
    // qeltest.call.
    static std::string Slot(NativeAPIIdentifier identifier)
    {
        return std::to_string(PluginEngineAPITable::FindSlot(identifier));
    }

    // A borrowed pointer: the reference behind it is the one in the list below.
    GFXMesh *blob = nullptr;
    QelX::AIVariable h;
    std::vector<GFXMesh *> meshes;
};

// LOD 1 of a subset without LOD buffers has no indices, the LOD count addresses the last LOD
// buffer; an indexed subset without LODs counts 1 LOD, one without index buffer 0; buffers of
// a subset number at the count are refused and nothing is made; a removal past the count
// changes nothing.
TEST_F(NativeMeshTest, LODRuleSubsetsAndBuffers)
{
    const auto n = NativeNumber;
    ASSERT_EQ(Call(kNativeAPI_mesh_createSubsetIndexBuffer, {h, n(0), n(0), n(30)}), "b1");
    EXPECT_EQ(Call(kNativeAPI_mesh_createSubsetIndexBuffer, {h, n(0), n(1), n(30)}), "b0") << "LOD 0 only";
    // Both passes append an LOD buffer and also replace the subset's index buffer. Afterwards the
    // index buffer has 9 indices and the LOD buffers 12 and 9. The callbacks number the index
    // buffer as LOD 0, so LOD 1 has 12 indices, LOD 2 has 9, and the LOD count is 3.
    for (const u32 count : {12u, 9u})
    {
        GFXIndexBuffer *lod = nullptr;
        ASSERT_TRUE(GFXIndexBuffer::Create(2, 0, 0, count, &lod));
        blob->GetSubset(1)->SetIndexBuffer(lod);
        blob->GetSubset(1)->AddLODIndexBuffer(lod, 0.5f);
        // The subset holds references of its own by now, so the buffer outlives this release.
        lod->Release();
    }
    // The rows run in order and share one mesh. The subset count of 3 is read after the two
    // refused creations, to show that they added no subset, and again as 4 after addSubset.
    const struct
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
        const char *results;
    } cases[] = {
        {kNativeAPI_mesh_getSubsetIndexCount, {h, n(0), n(0)}, "n30"},
        {kNativeAPI_mesh_getSubsetIndexCount, {h, n(0), n(1)}, "n0"},
        {kNativeAPI_mesh_getSubsetLODCount, {h, n(0)}, "n1"},
        {kNativeAPI_mesh_getSubsetLODCount, {h, n(2)}, "n0"},
        {kNativeAPI_mesh_getSubsetLODCount, {h, n(1)}, "n3"},
        {kNativeAPI_mesh_getSubsetIndexCount, {h, n(1), n(2)}, "n9"},
        {kNativeAPI_mesh_getSubsetIndexCount, {h, n(1), n(1)}, "n12"},
        {kNativeAPI_mesh_getSubsetIndexCount, {h, n(1), n(3)}, "n0"},
        {kNativeAPI_mesh_getSubsetIndexCount, {h, n(3), n(0)}, "n0"},
        {kNativeAPI_mesh_isSubsetIndexBufferDynamic, {h, n(1), n(2)}, "b0"},
        {kNativeAPI_mesh_createSubsetVertexBuffer, {h, n(3), n(4)}, "b0"},
        {kNativeAPI_mesh_createSubsetIndexBuffer, {h, n(3), n(0), n(4)}, "b0"},
        {kNativeAPI_mesh_getSubsetCount, {h}, "n3"},
        {kNativeAPI_mesh_addSubset, {h}, "b1"},
        {kNativeAPI_mesh_getSubsetCount, {h}, "n4"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Call(c.identifier, c.arguments), c.results) << PluginEngineAPITable::FindSlot(c.identifier);
    Call(kNativeAPI_mesh_setSubsetIndexBufferDynamic, {h, n(1), n(2), NativeBoolean(true)});
    EXPECT_EQ(Call(kNativeAPI_mesh_isSubsetIndexBufferDynamic, {h, n(1), n(2)}), "b1");
    // The subset's own list starts with the first added buffer, so entry 1 here is what the
    // callbacks call LOD 2.
    EXPECT_EQ(blob->GetSubset(1)->GetLOD(1).buffer->GetUsage(), kGFXBufferDynamic);
    // The mesh has four subsets at this point, numbered 0 to 3, so 4 is the first number past the
    // end and 100 one far beyond. The removal of 3 then takes out the subset that addSubset made.
    Call(kNativeAPI_mesh_removeSubset, {h, n(4)});
    Call(kNativeAPI_mesh_removeSubset, {h, n(100)});
    EXPECT_EQ(blob->GetSubsetCount(), 4u);
    Call(kNativeAPI_mesh_removeSubset, {h, n(3)});
    EXPECT_EQ(blob->GetSubsetCount(), 3u);
    // Subset 2 is the last one again. Its missing vertex buffer shows that the refused creation
    // for number 3 was not turned into one for the last valid subset.
    EXPECT_EQ(blob->GetSubset(2)->GetVertexBuffer(), nullptr) << "nothing made past the count";
    // The count falls from 3 to 0 and not to 1, so the index buffer goes together with the LOD
    // buffers.
    Call(kNativeAPI_mesh_destroySubsetIndexBuffers, {h, n(1), NativeBoolean(false)});
    EXPECT_EQ(Call(kNativeAPI_mesh_getSubsetLODCount, {h, n(1)}), "n0");

    // 70000 into 2-byte indices keeps its low 16 bits; a value past the count or without the
    // lock is refused.
    ASSERT_EQ(Call(kNativeAPI_mesh_lockSubsetIndexBuffer, {h, n(0), n(0), n(3)}), "b1");
    // 70000 is 65536 + 4464, so 4464 is what remains in two bytes.
    Call(kNativeAPI_mesh_setSubsetIndexValue, {h, n(0), n(0), n(5), n(70000)});
    EXPECT_EQ(Call(kNativeAPI_mesh_getSubsetIndexValue, {h, n(0), n(0), n(5)}), "n4464");
    // With 30 indices the last valid position is 29. A refused read gives nil here, which keeps it
    // apart from a stored index 0; the vertex getters give zeros instead.
    EXPECT_EQ(Call(kNativeAPI_mesh_getSubsetIndexValue, {h, n(0), n(0), n(30)}), "nil");
    Call(kNativeAPI_mesh_unlockSubsetIndexBuffer, {h, n(0), n(0)});
    EXPECT_EQ(Call(kNativeAPI_mesh_getSubsetIndexValue, {h, n(0), n(0), n(5)}), "nil");
}

// Vertex components within the lock; outside it, and for a vertex, set or component the
// buffer lacks, the getters give zeros and the setters write nothing.
TEST_F(NativeMeshTest, VertexRowsAndTheirNeutralResults)
{
    const auto n = NativeNumber;
    // Two vertices make 0 and 1 the valid numbers; the calls with vertex 2 below are the first
    // past the end.
    ASSERT_EQ(Call(kNativeAPI_mesh_createSubsetVertexBuffer, {h, n(0), n(2)}), "b1");
    EXPECT_EQ(Call(kNativeAPI_mesh_getSubsetVertexCount, {h, n(0)}), "n2");
    Call(kNativeAPI_mesh_setSubsetVertexPosition, {h, n(0), n(1), n(7), n(8), n(9)});
    EXPECT_EQ(Call(kNativeAPI_mesh_getSubsetVertexPosition, {h, n(0), n(1)}), "n0 n0 n0") << "no lock";
    ASSERT_EQ(Call(kNativeAPI_mesh_lockSubsetVertexBuffer, {h, n(0), n(3)}), "b1");
    Call(kNativeAPI_mesh_setSubsetVertexPosition, {h, n(0), n(1), n(1.5f), n(-2), n(3)});
    // A normal of length 2 has to come back as written, which shows that the setter does not
    // normalise it.
    Call(kNativeAPI_mesh_setSubsetVertexNormal, {h, n(0), n(1), n(0), n(2), n(0)});
    Call(kNativeAPI_mesh_setSubsetVertexTexCoord, {h, n(0), n(1), n(0), n(0.25f), n(0.75f)});
    // This set is not in the layout. The write must not land in another set, so set 0 of the same
    // vertex is expected to read 0.25 and 0.75 still.
    Call(kNativeAPI_mesh_setSubsetVertexTexCoord, {h, n(0), n(1), n(2), n(5), n(5)});
    // This write lies one vertex past the end and has to be dropped. Vertex 0, which no call
    // writes, is read below as zeros, the state a new buffer starts in.
    Call(kNativeAPI_mesh_setSubsetVertexPosition, {h, n(0), n(2), n(5), n(5), n(5)});
    const struct
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
        const char *results;
    } cases[] = {
        {kNativeAPI_mesh_getSubsetVertexPosition, {h, n(0), n(1)}, "n1.5 n-2 n3"},
        {kNativeAPI_mesh_getSubsetVertexNormal, {h, n(0), n(1)}, "n0 n2 n0"},
        {kNativeAPI_mesh_getSubsetVertexTexCoord, {h, n(0), n(1), n(0)}, "n0.25 n0.75"},
        {kNativeAPI_mesh_getSubsetVertexPosition, {h, n(0), n(0)}, "n0 n0 n0"},
        // A vertex past the count, a set the layout lacks, a subset without vertex buffer,
        // and one past the count.
        {kNativeAPI_mesh_getSubsetVertexPosition, {h, n(0), n(2)}, "n0 n0 n0"},
        {kNativeAPI_mesh_getSubsetVertexTexCoord, {h, n(0), n(1), n(1)}, "n0 n0"},
        {kNativeAPI_mesh_getSubsetVertexTexCoord, {h, n(0), n(1), n(3)}, "n0 n0"},
        {kNativeAPI_mesh_getSubsetVertexNormal, {h, n(1), n(0)}, "n0 n0 n0"},
        {kNativeAPI_mesh_getSubsetVertexNormal, {h, n(9), n(0)}, "n0 n0 n0"},
        {kNativeAPI_mesh_isSubsetVertexBufferDynamic, {h, n(0)}, "b0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Call(c.identifier, c.arguments), c.results) << PluginEngineAPITable::FindSlot(c.identifier);
    Call(kNativeAPI_mesh_unlockSubsetVertexBuffer, {h, n(0)});
    // The flag is passed as the number 1 instead of a boolean, and the callback has to take it as
    // true.
    Call(kNativeAPI_mesh_setSubsetVertexBufferDynamic, {h, n(0), n(1)});
    EXPECT_EQ(Call(kNativeAPI_mesh_isSubsetVertexBufferDynamic, {h, n(0)}), "b1");
    Call(kNativeAPI_mesh_destroySubsetVertexBuffer, {h, n(0)});
    EXPECT_EQ(Call(kNativeAPI_mesh_getSubsetVertexCount, {h, n(0)}), "n0");
}

// 178.6 degrees round to 179 and smooth over the indexed triangles (the indices stay);
// 178.5 round to 178 and smooth by angle (one vertex per index). The smooth normals of a
// square pyramid are the normalised sums of its faces' unit normals at each apex and corner.
TEST_F(NativeMeshTest, NormalsByTheRoundedAngle)
{
    const auto n = NativeNumber;
    // Four side faces without a base: the apex occurs in four triangles and each base corner in
    // two. The corners run counter-clockwise seen from outside, so the normals point outward. The
    // first face, apex d c, has the cross product (0, 2, 2) and the unit normal (0, 0.707, 0.707).
    const Vector3 apex = {0, 1, 0}, a = {-1, 0, -1}, b = {1, 0, -1}, c = {1, 0, 1}, d = {-1, 0, 1};
    const std::vector<Vector3> pyramid = {apex, d, c, apex, c, b, apex, b, a, apex, a, d};
    for (const u32 s : {0u, 1u})
        Build(h, s, pyramid);
    // Both subsets hold the same triangles, so the angle alone decides the difference. Whether the
    // index buffer survives tells which way of smoothing ran.
    Call(kNativeAPI_mesh_computeSubsetVertexNormals, {h, n(0), n(178.6f)});
    Call(kNativeAPI_mesh_computeSubsetVertexNormals, {h, n(1), n(178.5f)});
    EXPECT_NE(blob->GetSubset(0)->GetIndexBuffer(), nullptr) << "smooth normals keep the indices";
    EXPECT_EQ(blob->GetSubset(1)->GetIndexBuffer(), nullptr) << "smoothing by angle expands them";

    // The reference: unit face normals (counter-clockwise corners) summed where positions
    // meet, normalised, in double precision.
    auto faceNormal = [](const Vector3 &p, const Vector3 &q, const Vector3 &r)
    {
        const double ux = q.x - p.x, uy = q.y - p.y, uz = q.z - p.z;
        const double vx = r.x - p.x, vy = r.y - p.y, vz = r.z - p.z;
        double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        return std::vector<double>{nx / length, ny / length, nz / length};
    };
    ASSERT_EQ(Call(kNativeAPI_mesh_lockSubsetVertexBuffer, {h, n(0), n(1)}), "b1");
    // For each vertex the reference walks the four triangles and adds the normal of those with a
    // corner at its position. At the apex the sideways parts cancel and leave (0, 1, 0). At corner
    // c the faces (0, 0.707, 0.707) and (0.707, 0.707, 0) add up to a normalised (0.408, 0.816,
    // 0.408).
    for (u32 v = 0; v < pyramid.size(); ++v)
    {
        double sum[3] = {0, 0, 0};
        for (u32 t = 0; t < pyramid.size(); t += 3)
        {
            for (u32 k = 0; k < 3; ++k)
            {
                const Vector3 &p = pyramid[t + k];
                // Exact comparison of floats works because equal corners are copies of the same
                // five constants.
                if (p.x == pyramid[v].x && p.y == pyramid[v].y && p.z == pyramid[v].z)
                {
                    const std::vector<double> f = faceNormal(pyramid[t], pyramid[t + 1], pyramid[t + 2]);
                    for (u32 i = 0; i < 3; ++i)
                        sum[i] += f[i];
                }
            }
        }
        // The length cannot be zero here, as each face normal has an upward part of 0.707 and
        // these add up.
        const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
        QelX::AIVariable results[3];
        const std::vector<QelX::AIVariable> arguments = {h, n(0), n(v)};
        // The callback is called directly instead of through Call, because a tolerance needs the
        // numbers and not their text. It returns how many results it wrote, which must be 3 before
        // they are read.
        ASSERT_EQ(PluginTable().GetSlot(PluginEngineAPITable::FindSlot(
                      kNativeAPI_mesh_getSubsetVertexNormal))(3, arguments.data(), results),
                  3);
        for (u32 i = 0; i < 3; ++i)
            EXPECT_NEAR(results[i].numberValue, sum[i] / length, 1e-5) << "vertex " << v << " axis " << i;
    }
    Call(kNativeAPI_mesh_unlockSubsetVertexBuffer, {h, n(0)});
    // Tangents are computed after the unlock, on the subset that kept its indices and has its
    // normals. The subset records them as a bit in its flags, so the bit is tested rather than the
    // whole value.
    Call(kNativeAPI_mesh_computeSubsetVertexTangents, {h, n(0)});
    EXPECT_TRUE(blob->GetSubset(0)->GetFlags() & GFXMeshSubset::kFlagTangents);
}

// The factor is clamped to [0, 1]; the absolute morph with a largest distance of 0 writes the
// base positions; a destination, base or target that does not resolve does nothing.
TEST_F(NativeMeshTest, MorphFactorsAndTheAbsoluteMorph)
{
    const auto n = NativeNumber;
    // Subset 0 is the base and subset 1 the target, the same triangle moved by 2 along z. Subset 2
    // is the destination; its nines occur in neither of them, so a call that writes nothing can be
    // told from one that writes the base or the target.
    Build(h, 0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    Build(h, 1, {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}});
    Build(h, 2, {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}});
    const std::string base = "n0 n0 n0 | n1 n0 n0 | n0 n1 n0", target = "n0 n0 n2 | n1 n0 n2 | n0 n1 n2";
    // The value is a factor in the first three rows: 2 acts as 1, -1 as 0, and 0.5 gives z = 0 +
    // 0.5 * 2 = 1. In the absolute rows it is the largest distance a vertex may move, so 0.5 of
    // the distance 2 leaves z at 0.5. The morph of the normals must leave the positions at nine.
    const struct
    {
        NativeAPIIdentifier identifier;
        f32 value;
        std::string positions;
    } cases[] = {
        {kNativeAPI_mesh_morphSubsetVertexPositions, 2.0f, target},
        {kNativeAPI_mesh_morphSubsetVertexPositions, -1.0f, base},
        {kNativeAPI_mesh_morphSubsetVertexPositions, 0.5f, "n0 n0 n1 | n1 n0 n1 | n0 n1 n1"},
        {kNativeAPI_mesh_morphSubsetVertexPositionsAbsolute, 0.0f, base},
        {kNativeAPI_mesh_morphSubsetVertexPositionsAbsolute, 0.5f, "n0 n0 n0.5 | n1 n0 n0.5 | n0 n1 n0.5"},
        {kNativeAPI_mesh_morphSubsetVertexNormals, 1.0f, "n9 n9 n9 | n9 n9 n9 | n9 n9 n9"},
    };
    for (const auto &c : cases)
    {
        // The arguments are three pairs of mesh and subset, in the order destination, base,
        // target, followed by the value. One mesh may serve in all three.
        Call(c.identifier, {h, n(2), h, n(0), h, n(1), n(c.value)});
        EXPECT_EQ(Positions(h, 2), c.positions)
            << PluginEngineAPITable::FindSlot(c.identifier) << " " << c.value;
        // The destination is filled anew after each row, so that a row cannot pass on the
        // positions of the one before. The last fill also serves the refused calls below the loop.
        Build(h, 2, {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}});
    }
    // A handle number beyond the end of the engine's handle table, so it names no object. The
    // second call has good handles but asks for target subset 7 of a mesh with three.
    const QelX::AIVariable bad = NativeHandle(engine->GetHandles().count + 5);
    Call(kNativeAPI_mesh_morphSubsetVertexPositions, {h, n(2), bad, n(0), h, n(1), n(1)});
    Call(kNativeAPI_mesh_morphSubsetVertexPositions, {h, n(2), h, n(0), h, n(7), n(1)});
    EXPECT_EQ(Positions(h, 2), "n9 n9 n9 | n9 n9 n9 | n9 n9 n9");
}

// A handle by name only on a loaded mesh (nothing loaded for another name), which the other
// callbacks accept; a mesh freed between two callbacks leaves handles that name nothing.
TEST_F(NativeMeshTest, HandlesOnLoadedAndFreedMeshes)
{
    EXPECT_EQ(Call(kNativeAPI_mesh_getResourceHandle, {NativeText("Missing")}), "nil");
    // FindResource looks the mesh up without creating it, so null shows that asking for the handle
    // did not bring a "Missing" mesh into being.
    EXPECT_EQ(kernel->GetResourceFactory()->FindResource(kResourceMesh, String("Missing")), nullptr);
    // The raw callback is needed because the handle itself is passed on below; Call would give its
    // text.
    const NativeAPICallback getHandle =
        PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_mesh_getResourceHandle));
    const std::vector<QelX::AIVariable> name = {NativeText("Blob")};
    QelX::AIVariable found;
    ASSERT_EQ(getHandle(1, name.data(), &found), 1);
    ASSERT_EQ(found.type, QelX::AIVariable::kTypeHandle);
    EXPECT_EQ(Call(kNativeAPI_mesh_getSubsetCount, {found}), "n3");
    // The one reference is the fixture's, so the handle by name does not keep the mesh alive.
    EXPECT_EQ(blob->GetRefCount(), 1u) << "the handle holds no reference";

    // The list is emptied before the release, or TearDown would release the freed mesh again. The
    // count was 1, so this release is the last.
    meshes.clear();
    blob->Release();
    const auto n = NativeNumber;
    // Both handles are tried from here on, the one found by name and the one SetUp made from the
    // pointer. Counts come back as 0 and changes as false.
    EXPECT_EQ(Call(kNativeAPI_mesh_getSubsetCount, {found}), "n0");
    EXPECT_EQ(Call(kNativeAPI_mesh_addSubset, {h}), "b0");
    EXPECT_EQ(Call(kNativeAPI_mesh_createSubsetVertexBuffer, {found, n(0), n(3)}), "b0");
    // These two callbacks are not checked for a result. The point is that they return without
    // touching the freed mesh.
    Call(kNativeAPI_mesh_updateBoundingVolumes, {h});
    Call(kNativeAPI_mesh_computeSubsetVertexNormals, {h, n(0), n(30)});
}

// The bounds refresh flags an object of the current user's scene that shows the mesh, and its
// parent, but neither its child, nor an object showing another mesh.
TEST_F(NativeMeshTest, UpdateBoundingVolumesFlagsTheShowingObjectsAndTheirParents)
{
    Scene *scene = WorldContext::Get().sceneFactory->GetScene(String("Level"));
    ASSERT_NE(scene, nullptr);
    // The scene keeps the object once it is added, so the creator's reference is given back at
    // once. The pointer returned is borrowed and good as long as the scene holds the object.
    auto place = [&](u32 mask)
    {
        Object *placed = WorldContext::Get().objectFactory->CreateObject(mask, 0);
        EXPECT_TRUE(placed && scene->AddObject(placed));
        placed->Release();
        return placed;
    };
    // The chain is parent, holder, child, with other standing apart. The holder needs both kinds
    // of attributes: shape to show the mesh, and group to have a child.
    Object *parent = place(Object::kAttributeGroup),
           *holder = place(Object::kAttributeShape | Object::kAttributeGroup);
    Object *child = place(Object::kAttributeShape), *other = place(Object::kAttributeShape);
    ASSERT_TRUE(parent->GetGroupAttributes()->AddChild(holder, false, ObjectGroupAttributes::kAppend));
    ASSERT_TRUE(holder->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend));
    // The cast is valid just for objects created with the shape attribute, so it must not be used
    // on parent.
    auto shapeOf = [](Object *o)
    { return static_cast<ObjectShapeAttributes *>(o->GetAttribute(Object::kKindShape)); };
    ASSERT_TRUE(shapeOf(holder)->SetMesh(blob));
    ASSERT_TRUE(shapeOf(other)->SetMesh(NewMesh("Other", 1)));
    // The refresh looks through the scene of the current user, so the user has to be in this scene
    // before the callback runs.
    user->SetScene(scene);
    // Placing, linking and setting meshes may leave bounds marked dirty. Transforms and bounds are
    // brought up to date and the bit is cleared, so a bit found set afterwards comes from the
    // calls below. The mask leaves the other state bits alone.
    for (Object *o : {parent, holder, child, other})
    {
        o->UpdateTransforms(true);
        o->UpdateBoundingVolumes();
        o->state &= ~u32(Object::kStateBoundsDirty);
    }
    // The triangle is built after the bits are cleared and gives the mesh its first vertices. Its
    // highest corner is at y = 2, which the refreshed box must show.
    Build(h, 0, {{-1, 0, 0}, {1, 0, 0}, {0, 2, 0}});
    Call(kNativeAPI_mesh_updateBoundingVolumes, {h});
    EXPECT_EQ(blob->GetBoundingBox().max.y, 2.0f);
    EXPECT_TRUE(holder->state & Object::kStateBoundsDirty);
    EXPECT_TRUE(parent->state & Object::kStateBoundsDirty);
    EXPECT_FALSE(child->state & Object::kStateBoundsDirty);
    EXPECT_FALSE(other->state & Object::kStateBoundsDirty);
    // The user leaves the scene before the reference obtained from GetScene is given back.
    user->SetScene(nullptr);
    scene->Release();
}

// Each callback through qeltest.call against its script function on two meshes alike: the
// same results and the same vertices.
TEST_F(NativeMeshTest, TwinsGiveTheSameResultsAndVertices)
{
    GFXMesh *twin = NewMesh("Twin", 3);
    // The rows are steps of one sequence and depend on those before: buffers are created, locked,
    // written, read, unlocked and then processed. Moved before its lock, a setter would just be
    // refused on both sides. The argument texts start with a comma because they follow the mesh
    // handle. 65538 is 65536 + 2, so two-byte indices keep 2.
    const struct
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    } cases[] = {
        {"getSubsetCount", kNativeAPI_mesh_getSubsetCount, ""},
        {"createSubsetVertexBuffer", kNativeAPI_mesh_createSubsetVertexBuffer, ", 0, 3"},
        {"createSubsetIndexBuffer", kNativeAPI_mesh_createSubsetIndexBuffer, ", 0, 0, 3"},
        {"getSubsetLODCount", kNativeAPI_mesh_getSubsetLODCount, ", 0"},
        {"lockSubsetVertexBuffer", kNativeAPI_mesh_lockSubsetVertexBuffer, ", 0, 3"},
        {"setSubsetVertexPosition", kNativeAPI_mesh_setSubsetVertexPosition, ", 0, 1, 1, 0, 0"},
        {"setSubsetVertexPosition", kNativeAPI_mesh_setSubsetVertexPosition, ", 0, 2, 0, 1, -0.5"},
        {"setSubsetVertexTexCoord", kNativeAPI_mesh_setSubsetVertexTexCoord, ", 0, 2, 0, 0.5, 1"},
        {"getSubsetVertexPosition", kNativeAPI_mesh_getSubsetVertexPosition, ", 0, 2"},
        {"getSubsetVertexTexCoord", kNativeAPI_mesh_getSubsetVertexTexCoord, ", 0, 2, 0"},
        {"unlockSubsetVertexBuffer", kNativeAPI_mesh_unlockSubsetVertexBuffer, ", 0"},
        {"lockSubsetIndexBuffer", kNativeAPI_mesh_lockSubsetIndexBuffer, ", 0, 0, 2"},
        {"setSubsetIndexValue", kNativeAPI_mesh_setSubsetIndexValue, ", 0, 0, 1, 1"},
        {"setSubsetIndexValue", kNativeAPI_mesh_setSubsetIndexValue, ", 0, 0, 2, 65538"},
        {"getSubsetIndexValue", kNativeAPI_mesh_getSubsetIndexValue, ", 0, 0, 2"},
        {"unlockSubsetIndexBuffer", kNativeAPI_mesh_unlockSubsetIndexBuffer, ", 0, 0"},
        {"getSubsetIndexCount", kNativeAPI_mesh_getSubsetIndexCount, ", 0, 0"},
        {"computeSubsetVertexNormals", kNativeAPI_mesh_computeSubsetVertexNormals, ", 0, 200"},
        {"computeSubsetVertexTangents", kNativeAPI_mesh_computeSubsetVertexTangents, ", 0"},
        {"isSubsetIndexBufferDynamic", kNativeAPI_mesh_isSubsetIndexBufferDynamic, ", 0, 0"},
        {"setSubsetVertexBufferDynamic", kNativeAPI_mesh_setSubsetVertexBufferDynamic, ", 0, true"},
        {"isSubsetVertexBufferDynamic", kNativeAPI_mesh_isSubsetVertexBufferDynamic, ", 0"},
        {"addSubset", kNativeAPI_mesh_addSubset, ""},
        {"removeSubset", kNativeAPI_mesh_removeSubset, ", 1"},
        {"destroySubsetIndexBuffers", kNativeAPI_mesh_destroySubsetIndexBuffers, ", 0, true"},
        {"getSubsetVertexCount", kNativeAPI_mesh_getSubsetVertexCount, ", 0"},
    };
    for (const auto &c : cases)
    {
        // The script has two trace lines: the first reaches the native callback by its slot on
        // "Blob", the second the script function on "Twin". Separate meshes are needed because
        // many steps change what they work on.
        const std::vector<std::string> traced =
            Run(objectInstance, std::string(ScriptTaggedObjects::kTraceAsText) + "trace ( qeltest.call ( " +
                                    Slot(c.identifier) + ", mesh.getResourceHandle ( 'Blob' )" + c.arguments +
                                    " ) )\ntrace ( mesh." + c.function +
                                    " ( mesh.getResourceHandle ( 'Twin' )" + c.arguments + " ) )");
        // Exactly two lines must arrive before they are indexed: a script that stops early traces
        // fewer.
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << c.arguments;
    }
    // Subset 0 is the one whose vertices the steps wrote. The step that removes subset 1 leaves it
    // in place, and its vertex buffer is not destroyed.
    ASSERT_EQ(blob->GetSubsetCount(), twin->GetSubsetCount());
    const GFXVertexBuffer *mine = blob->GetSubset(0)->GetVertexBuffer(),
                          *theirs = twin->GetSubset(0)->GetVertexBuffer();
    ASSERT_TRUE(mine && theirs);
    ASSERT_EQ(mine->GetVertexCount(), theirs->GetVertexCount());
    // Setters have no result to compare, so the stored bytes decide. Count times stride covers the
    // whole rows, including the normals and tangents that no step reads back.
    EXPECT_EQ(std::vector<u8>(mine->GetData(), mine->GetData() + mine->GetVertexCount() * mine->GetStride()),
              std::vector<u8>(theirs->GetData(),
                              theirs->GetData() + theirs->GetVertexCount() * theirs->GetStride()));
}
