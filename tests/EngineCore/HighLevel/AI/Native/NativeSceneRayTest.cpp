// The native ray queries of the scene package as a plug-in calls them through its table: how
// each builds its segment from the arguments, which hits it accepts, what it writes on a hit
// and on a miss, collider hits that agree with ODE's own ray test on the same boxes, spheres
// and triangle mesh, and each callback beside its script twin from Lua on the same scene.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/MeshTestSupport.h"
#include "NativeSceneFixture.h"
#include "NativeValues.h"

namespace
{
// A triangle mesh in local space: positions and three corners per triangle.
struct RayTestMesh
{
    std::vector<Vector3> positions;
    std::vector<u32> corners;
};

// The box [-half, half] on every axis, twelve triangles facing out.
RayTestMesh RayTestBox(f32 half)
{
    RayTestMesh mesh;
    for (int i = 0; i < 8; ++i)
        mesh.positions.push_back({(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half});
    mesh.corners = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return mesh;
}

// A sphere of `radius` in 8 stacks of 12 slices.
RayTestMesh RayTestSphere(f32 radius)
{
    RayTestMesh mesh;
    const u32 stacks = 8, slices = 12;
    for (u32 i = 0; i <= stacks; ++i)
    {
        const f32 polar = 3.14159265f * f32(i) / f32(stacks);
        for (u32 j = 0; j < slices; ++j)
        {
            const f32 azimuth = 6.2831853f * f32(j) / f32(slices);
            mesh.positions.push_back({radius * std::sin(polar) * std::cos(azimuth), radius * std::cos(polar),
                                      radius * std::sin(polar) * std::sin(azimuth)});
        }
    }
    for (u32 i = 0; i < stacks; ++i)
    {
        for (u32 j = 0; j < slices; ++j)
        {
            const u32 a = i * slices + j, b = i * slices + (j + 1) % slices;
            const u32 c = a + slices, d = b + slices;
            if (i != 0)
                mesh.corners.insert(mesh.corners.end(), {a, b, c});
            if (i + 1 != stacks)
                mesh.corners.insert(mesh.corners.end(), {b, d, c});
        }
    }
    return mesh;
}

// A bumpy sheet of 4 x 4 quads, 2 units each, centred on the origin.
RayTestMesh RayTestSheet()
{
    RayTestMesh mesh;
    for (u32 z = 0; z < 5; ++z)
        for (u32 x = 0; x < 5; ++x)
            mesh.positions.push_back(
                {2.0f * f32(x) - 4.0f, 0.3f * f32((x * 7 + z * 3) % 5), 2.0f * f32(z) - 4.0f});
    for (u32 z = 0; z < 4; ++z)
    {
        for (u32 x = 0; x < 4; ++x)
        {
            const u32 a = z * 5 + x;
            mesh.corners.insert(mesh.corners.end(), {a, a + 5, a + 1, a + 1, a + 5, a + 6});
        }
    }
    return mesh;
}

class NativeSceneRayTest : public NativeSceneFixture
{
  protected:
    void TearDown() override
    {
        for (GFXMesh *mesh : meshes)
            mesh->Release();
        NativeSceneFixture::TearDown();
    }
    // An object of the scene at `at`, tagged, with a collider of the mesh whose one subset's
    // material carries the surface ID.
    Object *AddCollider(const char *tag, const RayTestMesh &shape, const Vector3 &at, u8 surfaceID)
    {
        Object *added = NewObject();
        EXPECT_TRUE(added->CreateAttributes(Object::kAttributeShape | Object::kAttributeCollider, false));
        auto *attribute = static_cast<ObjectShapeAttributes *>(added->GetAttribute(Object::kKindShape));
        EXPECT_TRUE(attribute->SetMesh(Mesh(shape)));
        GFXMaterial *material = static_cast<GFXMaterial *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMaterial));
        material->spareByte = surfaceID;
        attribute->GetMeshInstance()->SetSubsetMaterial(0, material);
        material->Release();
        return Place(added, tag, at);
    }
    // An object of the scene at `at`, tagged, with one sensor of the ID: a sphere of radius 1,
    // or a box of half size 1.
    Object *AddSensor(const char *tag, const Vector3 &at, u8 id, bool box = false)
    {
        Object *added = NewObject();
        EXPECT_TRUE(added->CreateAttributes(Object::kAttributeSensor, false));
        auto *sensors = static_cast<ObjectSensorAttributes *>(added->GetAttribute(Object::kKindSensor));
        s32 index = -1;
        EXPECT_TRUE(sensors->AddSensor(index));
        sensors->SetSensorID(u32(index), id);
        if (box)
        {
            sensors->SetSensorShapeType(u32(index), ObjectSensor::kShapeBox);
            sensors->SetSensorBox(u32(index), {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}});
        }
        else
            sensors->SetSensorSphere(u32(index), {{0.0f, 0.0f, 0.0f}, 1.0f});
        return Place(added, tag, at);
    }
    // One flat terrain chunk 16 units wide at height `height`, centred on (8, 0, 8), with its
    // collision geometry.
    void AddTerrainChunk(f32 height)
    {
        ASSERT_TRUE(scene->CreateTerrain());
        Terrain *terrain = scene->GetTerrain();
        terrain->SetFlags(Terrain::kFlagChunkCollisions);
        u32 index = 0;
        ASSERT_TRUE(terrain->AddChunk(index));
        terrain->SetChunkBoundingBox(index, {{0.0f, -20.0f, 0.0f}, {16.0f, 20.0f, 16.0f}});
        terrain->SetChunkPosition(index, {8.0f, 0.0f, 8.0f});
        TerrainChunkHeights &block = terrain->GetChunk(index)->heights;
        ASSERT_TRUE(block.SetResolution(5));
        for (u32 x = 0; x < 5; ++x)
            for (u32 z = 0; z < 5; ++z)
                block.SetHeight(z, x, height);
        scene->GetDynamicsManager()->BuildTerrainChunkGeom(index);
        ASSERT_NE(scene->GetDynamicsManager()->GetTerrainGeom(index), nullptr);
    }
    // What the callback writes for the scene handle followed by the numbers; a written object
    // handle is given as the tag of its object.
    std::string Ray(NativeAPIIdentifier identifier, const std::vector<f32> &numbers)
    {
        return RayWith(identifier, s, numbers);
    }
    std::string RayWith(NativeAPIIdentifier identifier, const QelX::AIVariable &handle,
                        const std::vector<f32> &numbers)
    {
        std::vector<QelX::AIVariable> arguments = {handle};
        for (f32 n : numbers)
            arguments.push_back(NativeNumber(n));
        const NativeAPICallback callback = PluginTable().GetSlot(PluginEngineAPITable::FindSlot(identifier));
        EXPECT_NE(callback, nullptr);
        if (!callback)
            return "(no callback)";
        QelX::AIVariable results[12];
        const int count = callback(int(arguments.size()), arguments.data(), results);
        std::string written;
        for (int i = 0; i < count && i < 12; ++i)
        {
            std::string value = NativeDescribe(results[i]);
            if (value.substr(0, 1) == "h")
                value = TagOfHandle(u32(std::stoul(value.substr(1))));
            written += (i ? " " : "") + value;
        }
        return written;
    }
    // Lua that traces a call's results with object handles as their tags.
    static std::string RayTraceCall(const std::string &call)
    {
        return "do local r = rayPack ( " + call +
               " ) local t = { } for i = 1, r.n do local v = r[i] if type ( v ) == 'userdata' then "
               "v = scene.getObjectTag ( worldScene ( ), v ) end t[i] = tostring ( v ) end trace ( unpack ( "
               "t "
               ") ) "
               "end\n";
    }
    // The callback through qeltest.call and its script function, with the same arguments
    // after the scene, trace the same results.
    void ExpectRayTwins(const char *function, NativeAPIIdentifier identifier, const std::string &arguments)
    {
        const std::string code =
            "local function rayPack ( ... ) return arg end\n" +
            RayTraceCall("qeltest.call ( " + std::to_string(PluginEngineAPITable::FindSlot(identifier)) +
                         ", worldScene ( ), " + arguments + " )") +
            RayTraceCall(std::string(function) + " ( worldScene ( ), " + arguments + " )");
        const std::vector<std::string> traced = Run(objectInstance, code);
        ASSERT_EQ(traced.size(), 2u) << function;
        EXPECT_EQ(traced[0], traced[1]) << function << " " << arguments;
    }

    std::map<const Object *, std::string> tags;

  private:
    GFXMesh *Mesh(const RayTestMesh &shape)
    {
        const std::string name = "RayMesh" + std::to_string(meshes.size());
        GFXMesh *mesh = static_cast<GFXMesh *>(
            kernel->GetResourceFactory()->CreateResource(kResourceMesh, String(name.c_str())));
        EXPECT_NE(mesh, nullptr);
        meshes.push_back(mesh);
        GFXMeshSubset *subset = mesh->AddSubset();
        GFXVertexBuffer *vertices = MakeVertices(shape.positions);
        subset->SetVertexBuffer(vertices);
        vertices->Release();
        GFXIndexBuffer *indices = MakeIndices(shape.corners);
        subset->SetIndexBuffer(indices);
        indices->Release();
        subset->SetPrimitiveType(GFXMeshSubset::kTriangleList);
        mesh->UpdateBoundingVolumes();
        return mesh;
    }
    Object *Place(Object *added, const char *tag, const Vector3 &at)
    {
        added->transform.SetTranslation(at, Transform::kParentSpace);
        added->UpdateTransforms(true);
        EXPECT_TRUE(scene->AddObject(added));
        EXPECT_TRUE(scene->SetObjectTag(String(tag), added->GetID()));
        tags[added] = tag;
        return added;
    }
    std::string TagOfHandle(u32 handle) const
    {
        if (handle == 0 || handle > engine->GetHandles().count)
            return "(bad handle)";
        const AIHandleEntry &entry = engine->GetHandles().items[handle - 1];
        const auto found = tags.find(static_cast<const Object *>(entry.object));
        if ((entry.kind & 0xFFu) != kAIHandleObject || found == tags.end())
            return "(not a tagged object)";
        return found->second;
    }
    std::vector<GFXMesh *> meshes;
};

struct RayCase
{
    NativeAPIIdentifier identifier;
    std::vector<f32> numbers;
    const char *written;
};
} // namespace

// Collider rays make the direction a unit vector: a direction of (0, 0, 2) reaches exactly
// the length, a zero direction or length reaches nothing, and a negative length turns the
// segment behind the start. A surface ID keeps its low byte. Misses write as many results
// as hits.
TEST_F(NativeSceneRayTest, CollidersAreHitAlongTheUnitDirectionUpToTheLength)
{
    // The farther box is added first.
    AddCollider("far", RayTestBox(1.0f), {0.0f, 0.0f, 8.0f}, 1);
    AddCollider("near", RayTestBox(1.0f), {0.0f, 0.0f, 5.0f}, 2);
    AddCollider("reach", RayTestBox(1.0f), {3.0f, 0.0f, 10.5f}, 3);
    AddCollider("behind", RayTestBox(1.0f), {6.0f, 0.0f, -4.0f}, 4);
    const std::vector<RayCase> cases = {
        {kNativeAPI_scene_getFirstHitCollider, {0, 0, 0, 0, 0, 2, 10}, "near n4 n2"},
        {kNativeAPI_scene_getFirstHitCollider, {0, 0, 0, 0, 0, 1, 10}, "near n4 n2"},
        {kNativeAPI_scene_getFirstHitColliderEx, {0, 0, 0, 0, 0, 2, 10}, "near n4 n2 n0 n0 n4 n-0 n0 n-1"},
        // 258 is surface 2, 257 surface 1: the far box, behind the near one.
        {kNativeAPI_scene_getFirstHitColliderWithID, {0, 0, 0, 0, 0, 1, 10, 258}, "near n4"},
        {kNativeAPI_scene_getFirstHitColliderWithID, {0, 0, 0, 0, 0, 1, 10, 257}, "far n7"},
        {kNativeAPI_scene_getFirstHitColliderWithIDEx,
         {0, 0, 0, 0, 0, 3, 10, 1},
         "far n7 n0 n0 n7 n-0 n0 n-1"},
        {kNativeAPI_scene_getFirstHitColliderWithID, {0, 0, 0, 0, 0, 1, 10, 9}, "nil n0"},
        // The box whose face lies 9.5 away is reached by a length of 10 and not 9.
        {kNativeAPI_scene_getFirstHitCollider, {3, 0, 0, 0, 0, 2, 10}, "reach n9.5 n3"},
        {kNativeAPI_scene_getFirstHitCollider, {3, 0, 0, 0, 0, 2, 9}, "nil n0 n0"},
        // No direction, no length.
        {kNativeAPI_scene_getFirstHitCollider, {0, 0, 0, 0, 0, 0, 10}, "nil n0 n0"},
        {kNativeAPI_scene_getFirstHitColliderEx, {0, 0, 0, 0, 0, 1, 0}, "nil n0 n0 n0 n0 n0 n0 n0 n0"},
        {kNativeAPI_scene_getFirstHitColliderWithIDEx, {0, 0, 0, 0, 0, 1, 0, 2}, "nil n0 n0 n0 n0 n0 n0 n0"},
        // A negative length runs the segment backwards: the box 3 units behind the start.
        {kNativeAPI_scene_getFirstHitCollider, {6, 0, 0, 0, 0, 1, -10}, "behind n3 n4"},
        {kNativeAPI_scene_getFirstHitColliderEx,
         {6, 0, 0, 0, 0, 1, -10},
         "behind n3 n4 n6 n0 n-3 n-0 n-0 n1"},
        {kNativeAPI_scene_getFirstHitCollider, {6, 0, 0, 0, 0, 1, -2}, "nil n0 n0"},
        // Missing everything.
        {kNativeAPI_scene_getFirstHitColliderEx, {0, 5, 0, 0, 0, 1, 10}, "nil n0 n0 n0 n0 n0 n0 n0 n0"},
    };
    for (const RayCase &c : cases)
        EXPECT_EQ(Ray(c.identifier, c.numbers), c.written) << c.numbers[0] << " " << c.numbers[6];

    // A handle of another kind names no scene.
    const QelX::AIVariable notAScene = NativeHandle(engine->CreateHandle(kAIHandleObject, object, false));
    EXPECT_EQ(RayWith(kNativeAPI_scene_getFirstHitColliderEx, notAScene, {0, 0, 0, 0, 0, 1, 10}),
              "nil n0 n0 n0 n0 n0 n0 n0 n0");
}

// Sensor rays take the direction as it comes, so the segment is its length times the length
// long, but keep only hits within the length itself; a hit at exactly the length counts,
// and a negative length keeps none.
TEST_F(NativeSceneRayTest, SensorsAreHitWithinTheLengthAlongTheGivenDirection)
{
    // The sphere's near side 14 units from the start, along +z.
    AddSensor("ball", {0.0f, 20.0f, 15.0f}, 7);
    // The box sensor's near face 5.5 units from the start, along +x.
    AddSensor("crate", {6.5f, 40.0f, 0.0f}, 3, true);
    const std::vector<RayCase> cases = {
        // A 20-unit segment reaches the sphere 14 away, past the length of 10: no hit.
        {kNativeAPI_scene_getFirstHitSensor, {0, 20, 0, 0, 0, 2, 10}, "nil n0 n0"},
        // At exactly the length, whether the segment is twice as long or as long.
        {kNativeAPI_scene_getFirstHitSensor, {0, 20, 0, 0, 0, 2, 14}, "ball n14 n7"},
        {kNativeAPI_scene_getFirstHitSensor, {0, 20, 0, 0, 0, 1, 14}, "ball n14 n7"},
        {kNativeAPI_scene_getFirstHitSensor, {0, 20, 0, 0, 0, 1, 13.9f}, "nil n0 n0"},
        // Half a direction reaches half the length: 5 units of 10, short of the box.
        {kNativeAPI_scene_getFirstHitSensor, {0, 40, 0, 0.5f, 0, 0, 10}, "nil n0 n0"},
        {kNativeAPI_scene_getFirstHitSensor, {0, 40, 0, 0.5f, 0, 0, 12}, "crate n5.5 n3"},
        {kNativeAPI_scene_getFirstHitSensor, {0, 40, 0, 1, 0, 0, 10}, "crate n5.5 n3"},
        // 259 is ID 3.
        {kNativeAPI_scene_getFirstHitSensorWithID, {0, 40, 0, 1, 0, 0, 10, 259}, "crate n5.5"},
        {kNativeAPI_scene_getFirstHitSensorWithID, {0, 40, 0, 1, 0, 0, 10, 7}, "nil n0"},
        {kNativeAPI_scene_getFirstHitSensorWithIDInRange, {0, 40, 0, 1, 0, 0, 10, 3, 3}, "crate n5.5 n3"},
        {kNativeAPI_scene_getFirstHitSensorWithIDInRange, {0, 20, 0, 0, 0, 1, 20, 3, 3}, "nil n0 n0"},
        {kNativeAPI_scene_getFirstHitSensorWithIDInRange, {0, 40, 0, 1, 0, 0, 10, 5, 2}, "nil n0 n0"},
        {kNativeAPI_scene_getFirstHitSensorWithIDInRange, {0, 40, 0, 1, 0, 0, 10, 0, 255}, "crate n5.5 n3"},
        {kNativeAPI_scene_getFirstHitSensorWithIDInRange, {0, 20, 0, 0, 0, 1, 20, 0, 255}, "ball n14 n7"},
        // Behind the start with a negative length: refused.
        {kNativeAPI_scene_getFirstHitSensor, {0, 20, 30, 0, 0, 1, -20}, "nil n0 n0"},
        {kNativeAPI_scene_getFirstHitSensorWithID, {0, 20, 30, 0, 0, 1, -20, 7}, "nil n0"},
    };
    for (const RayCase &c : cases)
        EXPECT_EQ(Ray(c.identifier, c.numbers), c.written)
            << c.numbers[0] << " " << c.numbers[3] << " " << c.numbers[6];
}

// The terrain ray hits a chunk within the length, with surface ID 0, and nothing behind its
// start or with a zero direction.
TEST_F(NativeSceneRayTest, TerrainChunksAreHitWithSurfaceZero)
{
    AddTerrainChunk(2.0f);
    const std::vector<RayCase> cases = {
        {kNativeAPI_scene_getFirstHitTerrainChunk, {8, 10, 8, 0, -3, 0, 20}, "n0 n8 n0"},
        {kNativeAPI_scene_getFirstHitTerrainChunk, {8, 10, 8, 0, -1, 0, 8.5f}, "n0 n8 n0"},
        {kNativeAPI_scene_getFirstHitTerrainChunk, {8, 10, 8, 0, -1, 0, 7.9f}, "nil n0 n0"},
        {kNativeAPI_scene_getFirstHitTerrainChunk, {8, 10, 8, 0, 0, 0, 20}, "nil n0 n0"},
        {kNativeAPI_scene_getFirstHitTerrainChunk, {8, 10, 8, 0, -1, 0, 0}, "nil n0 n0"},
        {kNativeAPI_scene_getFirstHitTerrainChunk, {8, -6, 8, 0, -1, 0, -20}, "nil n0 n0"},
    };
    for (const RayCase &c : cases)
        EXPECT_EQ(Ray(c.identifier, c.numbers), c.written) << c.numbers[4] << " " << c.numbers[6];
}

// The same boxes, spheres and triangle mesh built in ODE (boxes as ODE boxes, the meshes as
// ODE triangle meshes of the same triangles) and the same rays collided with dCollide give the
// same nearest hit: object, distance, point and normal.
TEST_F(NativeSceneRayTest, CollidersAgreeWithODEOnBoxesSpheresAndATriangleMesh)
{
    struct Shape
    {
        const char *tag;
        RayTestMesh mesh;
        Vector3 at;
        f32 boxHalf; // 0 for a triangle mesh in ODE
    };
    const Shape shapes[] = {
        {"box0", RayTestBox(1.0f), {0.0f, 0.0f, 8.0f}, 1.0f},
        {"box1", RayTestBox(1.5f), {0.3f, -0.2f, 4.0f}, 1.5f},
        {"ball0", RayTestSphere(1.25f), {-4.0f, 2.0f, 3.0f}, 0.0f},
        {"ball1", RayTestSphere(2.0f), {2.0f, 6.0f, -3.0f}, 0.0f},
        {"sheet", RayTestSheet(), {0.0f, -6.0f, 0.0f}, 0.0f},
    };
    const u32 shapeCount = sizeof(shapes) / sizeof(shapes[0]);
    for (u32 i = 0; i < shapeCount; ++i)
        AddCollider(shapes[i].tag, shapes[i].mesh, shapes[i].at, u8(i + 1));

    std::vector<dGeomID> geoms;
    std::vector<dTriMeshDataID> meshData;
    for (const Shape &shape : shapes)
    {
        dGeomID geom;
        if (shape.boxHalf > 0.0f)
        {
            const f32 side = 2.0f * shape.boxHalf;
            geom = dCreateBox(nullptr, side, side, side);
        }
        else
        {
            meshData.push_back(dGeomTriMeshDataCreate());
            dGeomTriMeshDataBuildSingle(meshData.back(), shape.mesh.positions.data(), sizeof(Vector3),
                                        int(shape.mesh.positions.size()), shape.mesh.corners.data(),
                                        int(shape.mesh.corners.size()), 3 * sizeof(u32));
            geom = dCreateTriMesh(nullptr, meshData.back(), nullptr, nullptr, nullptr);
        }
        dGeomSetPosition(geom, shape.at.x, shape.at.y, shape.at.z);
        geoms.push_back(geom);
    }

    const struct
    {
        Vector3 start, direction;
        f32 length;
    } rays[] = {
        {{0.1f, 0.2f, -1.0f}, {0.0f, 0.0f, 1.0f}, 20.0f},
        {{-4.0f, 2.2f, -5.0f}, {0.05f, -0.02f, 1.0f}, 20.0f},
        {{2.5f, 20.0f, -3.4f}, {0.0f, -1.0f, 0.1f}, 30.0f},
        {{10.0f, 0.1f, 4.2f}, {-1.0f, 0.0f, 0.0f}, 20.0f},
        {{0.0f, 0.0f, 20.0f}, {0.0f, 0.01f, -1.0f}, 30.0f},
        {{5.0f, 5.0f, 5.0f}, {-1.0f, -1.0f, 0.2f}, 3.0f},
        {{-1.3f, 10.0f, 0.7f}, {0.1f, -1.0f, -0.05f}, 30.0f},
        {{3.1f, -2.0f, -2.5f}, {-0.2f, -1.0f, 0.3f}, 9.0f},
        {{-9.0f, 2.5f, 3.2f}, {1.0f, 0.0f, 0.0f}, 20.0f},
        {{2.0f, 6.0f, -3.0f}, {0.3f, 0.4f, 1.0f}, 10.0f},
    };
    std::set<int> shapesHit;
    for (const auto &ray : rays)
    {
        const f32 norm = ray.direction.GetLength();
        const Vector3 unit = ray.direction * (1.0f / norm);
        dGeomID odeRay = dCreateRay(nullptr, ray.length);
        dGeomRaySet(odeRay, ray.start.x, ray.start.y, ray.start.z, unit.x, unit.y, unit.z);
        dGeomRaySetClosestHit(odeRay, 1);
        dContactGeom nearest = {};
        int nearestShape = -1;
        for (u32 i = 0; i < shapeCount; ++i)
        {
            dContactGeom contact;
            if (dCollide(odeRay, geoms[i], 1, &contact, sizeof(contact)) > 0 &&
                (nearestShape < 0 || contact.depth < nearest.depth))
            {
                nearest = contact;
                nearestShape = int(i);
            }
        }
        dGeomDestroy(odeRay);

        const std::vector<f32> numbers = {ray.start.x,     ray.start.y,     ray.start.z, ray.direction.x,
                                          ray.direction.y, ray.direction.z, ray.length};
        const std::string plain = Ray(kNativeAPI_scene_getFirstHitCollider, numbers);
        const std::string ex = Ray(kNativeAPI_scene_getFirstHitColliderEx, numbers);
        SCOPED_TRACE(plain + " | " + ex);
        std::vector<std::string> fields;
        for (size_t at = 0, next; at <= ex.size(); at = next + 1)
        {
            next = ex.find(' ', at);
            if (next == std::string::npos)
                next = ex.size();
            fields.push_back(ex.substr(at, next - at));
        }
        ASSERT_EQ(fields.size(), 9u);
        EXPECT_EQ(plain, fields[0] + " " + fields[1] + " " + fields[2]);
        EXPECT_EQ(fields[0], nearestShape < 0 ? "nil" : shapes[nearestShape].tag);
        if (nearestShape < 0)
            continue;
        shapesHit.insert(nearestShape);
        const auto number = [&](int k) { return std::stof(fields[size_t(k)].substr(1)); };
        const auto near = [](f32 got, f64 wanted)
        { return std::fabs(got - wanted) <= 1e-4 * (1.0 + std::fabs(wanted)); };
        EXPECT_TRUE(near(number(1), nearest.depth)) << number(1) << " " << nearest.depth;
        EXPECT_EQ(int(number(2)), nearestShape + 1);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_TRUE(near(number(3 + axis), nearest.pos[axis])) << axis;
            EXPECT_TRUE(near(number(6 + axis), nearest.normal[axis])) << axis;
        }
    }
    EXPECT_EQ(shapesHit.size(), size_t(shapeCount)) << "every shape is the nearest hit of some ray";
    for (dGeomID geom : geoms)
        dGeomDestroy(geom);
    for (dTriMeshDataID data : meshData)
        dGeomTriMeshDataDestroy(data);
}

// Each callback writes what its script function pushes for the same arguments, on hits and
// misses alike.
TEST_F(NativeSceneRayTest, TwinsGiveTheSameResults)
{
    AddCollider("near", RayTestBox(1.0f), {0.0f, 0.0f, 5.0f}, 2);
    AddCollider("ball", RayTestSphere(1.0f), {0.0f, 0.0f, -5.0f}, 6);
    AddSensor("orb", {0.0f, 20.0f, 15.0f}, 7);
    AddTerrainChunk(-10.0f);
    const struct
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    } twins[] = {
        {"scene.getFirstHitCollider", kNativeAPI_scene_getFirstHitCollider, "0, 0, 0, 0, 0, 2, 10"},
        {"scene.getFirstHitCollider", kNativeAPI_scene_getFirstHitCollider, "0, 0, 0, 0, 0, 1, -10"},
        {"scene.getFirstHitColliderEx", kNativeAPI_scene_getFirstHitColliderEx, "0.2, 0.1, 0, 0, 0, -1, 10"},
        {"scene.getFirstHitColliderEx", kNativeAPI_scene_getFirstHitColliderEx, "0, 5, 0, 0, 0, 1, 10"},
        {"scene.getFirstHitColliderWithID", kNativeAPI_scene_getFirstHitColliderWithID,
         "0, 0, 0, 0, 0, 1, 10, 258"},
        {"scene.getFirstHitColliderWithIDEx", kNativeAPI_scene_getFirstHitColliderWithIDEx,
         "0, 0, 0, 0, 0, -1, 10, 6"},
        {"scene.getFirstHitColliderWithIDEx", kNativeAPI_scene_getFirstHitColliderWithIDEx,
         "0, 0, 0, 0, 0, 1, 10, 6"},
        {"scene.getFirstHitSensor", kNativeAPI_scene_getFirstHitSensor, "0, 20, 0, 0, 0, 2, 14"},
        {"scene.getFirstHitSensor", kNativeAPI_scene_getFirstHitSensor, "0, 20, 0, 0, 0, 2, 10"},
        {"scene.getFirstHitSensorWithID", kNativeAPI_scene_getFirstHitSensorWithID,
         "0, 20, 0, 0, 0, 1, 20, 263"},
        {"scene.getFirstHitSensorWithIDInRange", kNativeAPI_scene_getFirstHitSensorWithIDInRange,
         "0, 20, 0, 0, 0, 1, 20, 0, 255"},
        {"scene.getFirstHitSensorWithIDInRange", kNativeAPI_scene_getFirstHitSensorWithIDInRange,
         "0, 20, 0, 0, 0, 1, 20, 5, 2"},
        {"scene.getFirstHitTerrainChunk", kNativeAPI_scene_getFirstHitTerrainChunk, "8, 0, 8, 0, -1, 0, 20"},
        {"scene.getFirstHitTerrainChunk", kNativeAPI_scene_getFirstHitTerrainChunk, "8, 0, 8, 0, -1, 0, 5"},
    };
    for (const auto &t : twins)
        ExpectRayTwins(t.function, t.identifier, t.arguments);
}
