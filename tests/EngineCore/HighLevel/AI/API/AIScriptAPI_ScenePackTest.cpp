// The script package "scene" in a game run from a test pack, on a scene written by Scene::Save
// and loaded by the game: tags listed and found, events sent to receivers whose AI models lie
// in folders and not, rays cast against sphere and box sensors, and the terrain's queries and
// settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/SceneScriptPackFixture.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/MeshTestSupport.h"

namespace
{
// Builds small scenes, saves them into a pack, lets the game load them and checks what scripts get
// back from the loaded copy. A test gives the model "Director" a list of script cases, places its
// objects in the callback passed to BuildAndEnter, and then calls Frame() once per case. Frame()
// returns the traces of that one frame, so the order of the cases must match the order of the
// checks. The helpers here build the terrain, boxes and sensors, whose simple sizes let the
// expected distances and heights be worked out by hand.
typedef std::vector<std::string> ScenePackTraces;

// A terrain of 2 x 2 chunks of 16 units from the origin, each 5 x 5 samples of the plane
// y = 0.25 x - 0.5 z + 3, with its chunk tree built, and two vegetation layers.
void BuildScenePackTerrain(Scene *level)
{
    ASSERT_TRUE(level->CreateTerrain());
    Terrain *terrain = level->GetTerrain();
    const f32 size = 16.0f;
    const u8 n = 5;
    // r counts rows along z and c counts columns along x, so the chunks are added in the order (0,
    // 0), (16, 0), (0, 16), (16, 16) of their lowest x and z.
    for (u32 r = 0; r < 2; ++r)
    {
        for (u32 c = 0; c < 2; ++c)
        {
            u32 index = 0;
            ASSERT_TRUE(terrain->AddChunk(index));
            // The plane runs from -13 at x = 0, z = 32 to 11 at x = 32, z = 0, so the vertical
            // range of -20 to 20 holds all of it.
            terrain->SetChunkBoundingBox(
                index, {{c * size, -20.0f, r * size}, {(c + 1) * size, 20.0f, (r + 1) * size}});
            terrain->SetChunkPosition(index, {(c + 0.5f) * size, 0.0f, (r + 0.5f) * size});
            TerrainChunkHeights &block = terrain->GetChunk(index)->heights;
            ASSERT_TRUE(block.SetResolution(n));
            for (u32 x = 0; x < n; ++x)
            {
                for (u32 z = 0; z < n; ++z)
                {
                    // Samples lie 16 / 4 = 4 units apart. Sample 4 of a chunk falls on sample 0 of
                    // its neighbour, so both store the same height along their shared edge and the
                    // surface has no gap.
                    const f32 px = c * size + x * size / (n - 1), pz = r * size + z * size / (n - 1);
                    // SetHeight takes z before x. At x = 8, z = 8 the height is 2 - 4 + 3 = 1.
                    block.SetHeight(z, x, 0.25f * px - 0.5f * pz + 3.0f);
                }
            }
            // The normals are computed once the whole height block is filled, since they derive
            // from the heights.
            block.ComputeNormals(false);
        }
    }
    // The bounds and then the tree are computed after the last chunk has been added, so that they
    // cover all four.
    terrain->ComputeBounds();
    ASSERT_TRUE(terrain->GetChunkTree().Build(terrain));
    // Both calls write to the same variable because the index is not needed here; the test
    // addresses the layers as 0 and 1.
    u32 layer = 0;
    ASSERT_TRUE(terrain->AddVegetationLayer(layer));
    ASSERT_TRUE(terrain->AddVegetationLayer(layer));
}

class AIScriptAPI_ScenePackTest : public SceneScriptPackFixture
{
  protected:
    // A case that traces the results of one ray cast, the hit object given by its tag.
    static std::string CastCase(const std::string &call)
    {
        // In Lua, arg.n counts the results even when some are nil, so the trace begins with how
        // many values the call returned. Each value goes through tostring so that nil can be
        // listed too. A hit on "ball" at distance 14 with sensor ID 7 gives "3 ball 14 7".
        return InScene(
            "local function pack ( ... ) return arg end local r = pack ( " + call +
            " ) if type ( r[1] ) == 'userdata' then r[1] = scene.getObjectTag ( s, r[1] ) end "
            "local t = { } for i = 1, r.n do t[i] = tostring ( r[i] ) end trace ( r.n, unpack ( t ) )");
    }
    // Writes the mesh "Box" of the box [-1, 1] on every axis, twelve triangles facing out, and
    // the materials "Surface1" to "Surface4" carrying those collision surface IDs, into the
    // work folder and the pack.
    void WriteBoxResources(const std::string &work, PakFile &pack)
    {
        for (const char *folder : {"Resources/Meshes", "Resources/Materials"})
            ASSERT_TRUE(FileUtils::CreateDirectory(String((work + "/" + folder).c_str())));
        ResourceFactory *factory = kernel->GetResourceFactory();
        GFXMesh *mesh = static_cast<GFXMesh *>(factory->CreateResource(kResourceMesh, String("Box")));
        ASSERT_NE(mesh, nullptr);
        std::vector<Vector3> positions;
        // Bit 0 of the corner number chooses the side on x, bit 1 on y and bit 2 on z: corner 5 is
        // (1, -1, 1). The index list below depends on this numbering.
        for (int i = 0; i < 8; ++i)
            positions.push_back({(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f});
        GFXMeshSubset *subset = mesh->AddSubset();
        GFXVertexBuffer *vertices = MakeVertices(positions);
        subset->SetVertexBuffer(vertices);
        // The subset has been given the buffer, so the local reference is dropped; the index
        // buffer is treated the same way.
        vertices->Release();
        // Two triangles per face, wound so that the cross product of their edges points outwards:
        // 0, 2, 1 lies on the face z = -1 and gives a normal along -z. Changing the order of a
        // triangle would turn it inwards.
        GFXIndexBuffer *indices = MakeIndices({0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5});
        subset->SetIndexBuffer(indices);
        indices->Release();
        subset->SetPrimitiveType(GFXMeshSubset::kTriangleList);
        // The volumes depend on the vertices, so they are updated after the buffers are set and
        // before the mesh is saved.
        mesh->UpdateBoundingVolumes();
        // The result is kept until the mesh has been released, because a failing ASSERT returns at
        // once and would skip the release.
        const bool saved = mesh->Save();
        mesh->Release();
        ASSERT_TRUE(saved);
        // The pack entry has the same relative path as the file in the work folder, which must
        // have been written by then.
        ASSERT_TRUE(pack.AddSourceFile(String("Resources/Meshes/Box.msh"),
                                       String((work + "/Resources/Meshes/Box.msh").c_str()), false));
        for (u8 id = 1; id <= 4; ++id)
        {
            const std::string name = "Surface" + std::to_string(id);
            GFXMaterial *material =
                static_cast<GFXMaterial *>(factory->CreateResource(kResourceMaterial, String(name.c_str())));
            ASSERT_NE(material, nullptr);
            // The collision surface ID is saved in this byte of the material, and it is what the
            // collider queries later report for a hit.
            material->spareByte = id;
            const bool written = material->Save();
            material->Release();
            ASSERT_TRUE(written) << name;
            const std::string entry = "Resources/Materials/" + name + ".mat";
            ASSERT_TRUE(
                pack.AddSourceFile(String(entry.c_str()), String((work + "/" + entry).c_str()), false));
        }
    }
    // A tagged box collider of the mesh "Box" at `centre`, its subset drawn with the material
    // of the surface ID.
    void PlaceBox(Scene *level, const char *tag, const Vector3 &centre, u8 surfaceID)
    {
        Object *placed = Place(level, Object::kAttributeShape | Object::kAttributeCollider, tag);
        auto *shape = static_cast<ObjectShapeAttributes *>(placed->GetAttribute(Object::kKindShape));
        ResourceFactory *factory = kernel->GetResourceFactory();
        // The mesh is looked up by name, so WriteBoxResources must have run before any box is
        // placed.
        GFXMesh *mesh = static_cast<GFXMesh *>(factory->GetResource(kResourceMesh, String("Box")));
        ASSERT_NE(mesh, nullptr);
        // The mesh comes before the material: the material is set on the mesh instance, for its
        // subset 0, the one that WriteBoxResources made.
        EXPECT_TRUE(shape->SetMesh(mesh));
        mesh->Release();
        const std::string name = "Surface" + std::to_string(surfaceID);
        GFXMaterial *material =
            static_cast<GFXMaterial *>(factory->GetResource(kResourceMaterial, String(name.c_str())));
        ASSERT_NE(material, nullptr);
        shape->GetMeshInstance()->SetSubsetMaterial(0, material);
        material->Release();
        placed->transform.SetTranslation(centre, Transform::kParentSpace);
        // Moving the object is followed by an update of its transforms, so that the scene is saved
        // with the box at its final place.
        placed->UpdateTransforms(true);
    }
    void WriteContent(const std::string &work, PakFile &pack, Game *written) override
    {
        // The box resources are written before the base class writes the rest, because placing
        // boxes needs them.
        if (withBoxes)
            WriteBoxResources(work, pack);
        SceneScriptPackFixture::WriteContent(work, pack, written);
    }
    // Tests with boxes must set this before they call BuildAndEnter, since WriteContent reads it
    // while the pack is being written.
    bool withBoxes = false;

    // A tagged sensor object at `centre` whose one sensor has the ID and the shape.
    static void PlaceSensor(Scene *level, const char *tag, const Vector3 &centre, u8 id, bool box)
    {
        Object *placed = Place(level, Object::kAttributeSensor, tag);
        auto *sensors = static_cast<ObjectSensorAttributes *>(placed->GetAttribute(Object::kKindSensor));
        s32 index = -1;
        // AddSensor fills in the index, which starts at -1 and is used unsigned from here on.
        ASSERT_TRUE(sensors->AddSensor(index));
        sensors->SetSensorID(u32(index), id);
        // The box needs its shape type set as well as its extent, while the sphere branch keeps
        // the type a new sensor has. Both shapes reach 1 unit from the object's centre, so a ray
        // along an axis through the centre meets them 1 unit before it.
        if (box)
        {
            sensors->SetSensorShapeType(u32(index), ObjectSensor::kShapeBox);
            sensors->SetSensorBox(u32(index), {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}});
        }
        else
        {
            sensors->SetSensorSphere(u32(index), {{0.0f, 0.0f, 0.0f}, 1.0f});
        }
        placed->transform.SetTranslation(centre, Transform::kParentSpace);
        placed->UpdateTransforms(true);
    }
};
} // namespace

TEST_F(AIScriptAPI_ScenePackTest, SavedTagsAndReceiversAnswerScriptsInTheLoadedScene)
{
    Model director;
    director.name = "Director";
    // The loop runs to n inclusive, one past the last tag, to check that such an index yields no
    // tag text and no object.
    const std::string listed = "local n = scene.getTaggedObjectCount ( s ) trace ( n ) "
                               "for i = 0, n do trace ( scene.getTaggedObjectTagAt ( s, i ), "
                               "tostring ( scene.getTaggedObjectAt ( s, i ) ~= nil ) ) end";
    // Each case runs in one frame; the events it sends reach their handlers when the queue is
    // flushed, in the next frame.
    const struct
    {
        std::string code;
        ScenePackTraces traced;
        ScenePackTraces delivered;
    } cases[] = {
        // Tags: shorter first, then by bytes; an exact match, case included.
        {listed,
         {"6", "Zed true", "beta true", "first true", "plain true", "second true", "alphabet true", " false"},
         {}},
        {"trace ( scene.getObjectTag ( s, scene.getTaggedObject ( s, 'Zed' ) ), "
         "scene.getTaggedObject ( s, 'zed' ), scene.getTaggedObject ( s, 'ze' ) ) "
         "local n = scene.getObjectCount ( s ) trace ( n, scene.getObjectAt ( s, n ) ) "
         "for i = 0, n - 1 do trace ( scene.getObjectTag ( s, scene.getObjectAt ( s, i ) ) ) end",
         {"Zed nil nil", "6 nil", "beta", "Zed", "alphabet", "first", "second", "plain"},
         {}},
        // Tagging on the loaded scene keeps one object per tag (the refusal is checked below).
        {"trace ( tostring ( scene.setObjectTag ( s, scene.getTaggedObject ( s, 'Zed' ), 'beta' ) ) ) "
         "trace ( tostring ( scene.setObjectTag ( s, scene.getTaggedObject ( s, 'Zed' ), 'Oak' ) ), "
         "tostring ( scene.setObjectTag ( s, scene.getTaggedObject ( s, 'beta' ), '' ) ) )",
         {"false", "true true"},
         {}},
        // Every instance with the handler, in ascending object ID order; a model in a folder
        // is selected by its resource name and hears the event.
        {"scene.sendEventToAllObjects ( s, '*', 'onTick', 1 )",
         {},
         {"Receiver first 1 nil nil", "Forest/Listener first 1 nil nil", "Receiver second 1 nil nil"}},
        {"scene.sendEventToAllObjects ( s, 'Receiver', 'onTick', 'x', true )",
         {},
         {"Receiver first x true nil", "Receiver second x true nil"}},
        {"scene.sendEventToAllObjects ( s, 'Forest/Listener', 'onTick', nil, 2 )",
         {},
         {"Forest/Listener first nil 2 nil"}},
        {"scene.sendEventToAllObjects ( s, 'Listener', 'onTick' ) scene.sendEventToAllObjects ( s, nil, "
         "'onTick' ) "
         "scene.sendEventToAllObjects ( s, '*', 'onMissing' )",
         {},
         {}},
        // Arguments a message cannot carry are left out with a warning, once per receiving
        // instance.
        {"scene.sendEventToAllObjects ( s, 'Receiver', 'onTick', { }, 'a', 'b' )",
         {"log: Unsupported argument : please contact support (because it should be)",
          "log: Unsupported argument : please contact support (because it should be)"},
         {"Receiver first a b nil", "Receiver second a b nil"}},
        {"scene.sendEventToAllObjects ( s, 'Forest/Listener', 'onTick', s, 'a' )",
         {"log: Unsupported handle argument type : only use object handles"},
         {"Forest/Listener first a nil nil"}},
    };
    // Each script is followed by an empty case, which leaves a frame for its events to arrive. A
    // case therefore takes two calls of Frame(): one for its own traces, one for those of the
    // handlers.
    for (const auto &c : cases)
    {
        director.cases.push_back(InScene(c.code));
        director.cases.push_back("");
    }
    // "Deaf" has no handler, so the events sent to '*' must pass it by on the object "second" and
    // still reach the Receiver beside it.
    BuildAndEnter(
        {director, Receiver("Receiver"), Receiver("Forest/Listener"), Model{"Deaf", {}, {}, {}, {}}},
        [this](Scene *level)
        {
            // The tags are placed out of sorted order, so the tag list proves its sorting, while
            // getObjectAt is expected to follow the order of placing.
            for (const char *tag : {"beta", "Zed", "alphabet"})
                Place(level, 0, tag);
            PlaceReceiver(level, "first", {"Receiver", "Forest/Listener"});
            PlaceReceiver(level, "second", {"Deaf", "Receiver"});
            Place(level, 0, "plain");
        });
    // A failed ASSERT inside the helpers or the callback returns just from that function, so the
    // test has to stop here itself.
    ASSERT_FALSE(HasFatalFailure());
    for (const auto &c : cases)
    {
        EXPECT_EQ(Frame(), c.traced) << c.code;
        // The refused tagging is recognised by a piece of its own script text. Changing the
        // spacing in that case would make this search miss it, and the warning would then be
        // counted as unexpected.
        const bool refused = c.code.find("'beta' ) ) )") != std::string::npos;
        EXPECT_EQ(LogCapture::Count(log.warnings, "Tag 'beta' already in use"), refused ? 1u : 0u) << c.code;
        EXPECT_EQ(Frame(), c.delivered) << c.code;
    }
    // Six tags were saved. "Zed" became "Oak", which keeps the number, and the object "beta" lost
    // its tag, which leaves five.
    EXPECT_EQ(scene->GetTagCount(), 5u);
}

TEST_F(AIScriptAPI_ScenePackTest, SensorRaysHitTheSavedSphereAndBoxSensors)
{
    // The results are the count, the tag of the hit object, the distance and, unless one exact ID
    // was asked for, the sensor's ID. A miss gives nil and zeros. The ID asked for keeps its low 8
    // bits, so 263 = 256 + 7 finds sensor 7. A range includes 7 when it is 5 to 8 but not when it
    // is 8 to 9.
    const struct
    {
        const char *call;
        const char *results;
    } cases[] = {
        // A 20-unit segment reaches the sphere 14 units away, past the length of 10.
        {"scene.getFirstHitSensor ( s, 0, 20, 0, 0, 0, 2, 10 )", "3 nil 0 0"},
        {"scene.getFirstHitSensor ( s, 0, 20, 0, 0, 0, 2, 15 )", "3 ball 14 7"},
        {"scene.getFirstHitSensor ( s, 0, 20, 0, 0, 0, 1, 13.5 )", "3 nil 0 0"},
        // From inside the sphere, at distance 0, even without a length.
        {"scene.getFirstHitSensor ( s, 0, 30.5, 0, 0, 0, 0, 0 )", "3 marble 0 9"},
        {"scene.getFirstHitSensorWithID ( s, 0, 20, 0, 0, 0, 1, 20, 263 )", "2 ball 14"},
        {"scene.getFirstHitSensorWithID ( s, 0, 20, 0, 0, 0, 1, 20, 9 )", "2 nil 0"},
        {"scene.getFirstHitSensorWithIDInRange ( s, 0, 20, 0, 0, 0, 1, 20, 5, 8 )", "3 ball 14 7"},
        {"scene.getFirstHitSensorWithIDInRange ( s, 0, 20, 0, 0, 0, 1, 20, 8, 9 )", "3 nil 0 0"},
        // The box sensor's face 4 units along the ray.
        {"scene.getFirstHitSensor ( s, 10, 0, 0, 0, 0, 1, 10 )", "3 crate 4 12"},
        {"scene.getFirstHitSensorWithIDInRange ( s, 10, 0, 0, 0, 0, 1, 10, 10, 20 )", "3 crate 4 12"},
        {"scene.getFirstHitSensor ( this.getUser ( ), 0, 30.5, 0, 0, 0, 0, 0 )", "3 nil 0 0"},
    };
    Model director;
    director.name = "Director";
    for (const auto &c : cases)
        director.cases.push_back(CastCase(c.call));
    BuildAndEnter({director},
                  [](Scene *level)
                  {
                      // The sphere's near side is at z = 15 - 1 = 14, so a length of 13.5 misses
                      // it and 15 reaches it.
                      PlaceSensor(level, "ball", {0.0f, 20.0f, 15.0f}, 7, false);
                      // The ray from y = 30.5 starts half a unit from this centre, inside the
                      // radius of 1.
                      PlaceSensor(level, "marble", {0.0f, 30.0f, 0.0f}, 9, false);
                      // The box's near face is at z = 5 - 1 = 4.
                      PlaceSensor(level, "crate", {10.0f, 0.0f, 5.0f}, 12, true);
                  });
    ASSERT_FALSE(HasFatalFailure());
    for (const auto &c : cases)
        EXPECT_EQ(Frame(), ScenePackTraces{c.results}) << c.call;
}

TEST_F(AIScriptAPI_ScenePackTest, TheSavedTerrainAnswersQueriesAndTakesSettings)
{
    // Heights on the bounds and none past them, with the flat normal outside.
    const struct
    {
        const char *point;
        const char *traced;
    } points[] = {
        {"8, 8", "1"},
        {"32, 8", "7"},
        {"0, 32", "-13"},
        {"32.001, 8", "nil 0 1 0"},
        {"8, -0.001", "nil 0 1 0"},
    };
    Model director;
    director.name = "Director";
    for (const auto &p : points)
    {
        // Inside the terrain just the height is traced; the normal is added when there is no
        // height, to show the flat one returned outside.
        director.cases.push_back(InScene(std::string("local x, y, z = scene.getTerrainNormal ( s, ") +
                                         p.point + " ) local h = scene.getTerrainHeight ( s, " + p.point +
                                         " ) if h then trace ( h ) else trace ( h, x, y, z ) end"));
    }
    // The settings are chosen to show their conversion: a filtering mode of 258 keeps its low 8
    // bits and becomes 2, and 25.9 instances become 25. The second group of calls uses n = 2, one
    // past the last layer, with values that differ from those stored before, so a wrong write
    // would be noticed.
    director.cases.push_back(
        InScene("trace ( scene.getTerrainVegetationLayerCount ( s ) ) "
                "scene.setTerrainTextureFilteringMode ( s, 258 ) "
                "scene.setTerrainLODSwitchThreshold ( s, 7.5 ) "
                "scene.setTerrainVegetationLayerVisible ( s, 1, false ) "
                "scene.setTerrainVegetationLayerMaxVisibleInstances ( s, 1, 25.9 ) "
                "scene.setTerrainVegetationLayerTextureFilteringMode ( s, 1, scene.kFilteringModeTrilinear ) "
                // A layer index equal to the count changes nothing.
                "local n = scene.getTerrainVegetationLayerCount ( s ) "
                "scene.setTerrainVegetationLayerVisible ( s, n, false ) "
                "scene.setTerrainVegetationLayerMaxVisibleInstances ( s, n, 1 ) "
                "scene.setTerrainVegetationLayerTextureFilteringMode ( s, n, 0 )"));
    BuildAndEnter({director}, [](Scene *level) { BuildScenePackTerrain(level); });
    ASSERT_FALSE(HasFatalFailure());
    for (const auto &p : points)
        EXPECT_EQ(Frame(), ScenePackTraces{p.traced}) << p.point;
    // The settings case runs in this frame, after those of the points, so the fields below must
    // not be read earlier.
    EXPECT_EQ(Frame(), ScenePackTraces{"2"});
    const Terrain *terrain = scene->GetTerrain();
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->GetTextureFilteringMode(), 2);
    const TerrainVegetationLayer *first = terrain->GetVegetationLayer(0);
    const TerrainVegetationLayer *second = terrain->GetVegetationLayer(1);
    // Layer 1 took the changes, while layer 0 must keep its defaults; this catches a setter that
    // writes to the wrong layer.
    EXPECT_NE(second->flags & TerrainVegetationLayer::kFlagHidden, 0);
    EXPECT_EQ(second->maxVisibleInstances, 25u);
    EXPECT_EQ(second->filteringMode, 2);
    EXPECT_EQ(first->flags & TerrainVegetationLayer::kFlagHidden, 0);
    EXPECT_EQ(first->maxVisibleInstances, 1000000u);
}

TEST_F(AIScriptAPI_ScenePackTest, CollidersOfTheSavedSceneAreHitNearestFirstWithTheirSurfaceIDs)
{
    // The plain call returns object, distance and surface ID. The Ex forms append the hit point
    // and the normal, and the WithID forms leave out the surface ID. launchRay returns a flag,
    // point, normal and distance. Traces are compared as text, so the normal's x has to appear as
    // -0. A ray at y = 5 passes above the boxes, which end at y = 1, and the scene has no terrain
    // for the last case.
    const struct
    {
        const char *call;
        const char *results;
    } cases[] = {
        {"scene.getFirstHitCollider ( s, 0, 0, 0, 0, 0, 2, 10 )", "3 near 4 2"},
        {"scene.getFirstHitColliderEx ( s, 0, 0, 0, 0, 0, 2, 10 )", "9 near 4 2 0 0 4 -0 0 -1"},
        // 257 is surface 1: the far box, behind the near one.
        {"scene.getFirstHitColliderWithID ( s, 0, 0, 0, 0, 0, 1, 10, 257 )", "2 far 7"},
        {"scene.getFirstHitColliderWithIDEx ( s, 0, 0, 0, 0, 0, 1, 10, 1 )", "8 far 7 0 0 7 -0 0 -1"},
        {"scene.getFirstHitColliderWithID ( s, 0, 0, 0, 0, 0, 1, 10, 9 )", "2 nil 0"},
        {"scene.launchRay ( s, 0, 0, 0, 0, 0, 5, 10 )", "8 true 0 0 4 -0 0 -1 4"},
        // The direction is made a unit vector: the ray reaches exactly its length.
        {"scene.getFirstHitCollider ( s, 3, 0, 0, 0, 0, 2, 10 )", "3 reach 9.5 3"},
        {"scene.getFirstHitCollider ( s, 6, 0, 0, 0, 0, 2, 10 )", "3 nil 0 0"},
        {"scene.getFirstHitColliderEx ( s, 0, 5, 0, 0, 0, 1, 10 )", "9 nil 0 0 0 0 0 0 0 0"},
        {"scene.launchRay ( s, 0, 5, 0, 0, 0, 1, 10 )", "8 false 0 0 0 0 0 0 0"},
        {"scene.getFirstHitTerrainChunk ( s, 0, 10, 0, 0, -1, 0, 20 )", "3 nil 0 0"},
    };
    Model director;
    director.name = "Director";
    for (const auto &c : cases)
        director.cases.push_back(CastCase(c.call));
    // This has to be set before BuildAndEnter, because the boxes use the resources it causes to be
    // written.
    withBoxes = true;
    // The farther box is saved first.
    BuildAndEnter({director},
                  [this](Scene *level)
                  {
                      // The near faces lie 1 unit before the centres: far at 7, near at 4. A
                      // search that stopped at the first box in saved order would return 7.
                      PlaceBox(level, "far", {0.0f, 0.0f, 8.0f}, 1);
                      PlaceBox(level, "near", {0.0f, 0.0f, 5.0f}, 2);
                      // This face is at 10.5 - 1 = 9.5, within the length of 10.
                      PlaceBox(level, "reach", {3.0f, 0.0f, 10.5f}, 3);
                      // This face is at 10.5, just past the length of 10. The direction (0, 0, 2)
                      // would reach 20 units and hit it if it were not made a unit vector.
                      PlaceBox(level, "beyond", {6.0f, 0.0f, 11.5f}, 4);
                  });
    ASSERT_FALSE(HasFatalFailure());
    for (const auto &c : cases)
        EXPECT_EQ(Frame(), ScenePackTraces{c.results}) << c.call;
}

// A saved group of two box shapes combines into a new runtime object whose own mesh holds both
// boxes; an object that is no qualifying group leaves nothing behind.
TEST_F(AIScriptAPI_ScenePackTest, ASavedGroupCombinesIntoANewRuntimeObject)
{
    Model director;
    director.name = "Director";
    // The two refusals come first, in a frame of their own, so that what they leave behind can be
    // checked before the real group is combined.
    director.cases = {
        InScene("trace ( scene.combineRuntimeObjectsGroup ( s, scene.getTaggedObject ( s, 'plain' ) ), "
                "scene.combineRuntimeObjectsGroup ( s, nil ), scene.getObjectCount ( s ) )"),
        InScene("local c = scene.combineRuntimeObjectsGroup ( s, scene.getTaggedObject ( s, 'group' ) ) "
                "trace ( tostring ( c ~= nil ), scene.getObjectCount ( s ) )"),
    };
    withBoxes = true;
    BuildAndEnter({director},
                  [this](Scene *level)
                  {
                      Object *group = Place(level, Object::kAttributeGroup, "group");
                      auto *children =
                          static_cast<ObjectGroupAttributes *>(group->GetAttribute(Object::kKindGroup));
                      for (const char *tag : {"left", "right"})
                      {
                          // The boxes span x from -4 to -2 and from 2 to 4, so they do not touch.
                          PlaceBox(level, tag, {tag[0] == 'l' ? -3.0f : 3.0f, 0.0f, 0.0f}, 1);
                          Object *child = level->GetTaggedObject(String(tag));
                          // Passing the current child count as the position appends the child, so
                          // left comes before right.
                          ASSERT_TRUE(children->AddChild(child, true, children->GetChildCount()));
                      }
                      Place(level, 0, "plain");
                  });
    ASSERT_FALSE(HasFatalFailure());
    // Both numbers are taken before the first case runs. A refused call must not raise the count
    // of runtime objects or leave an object under the next ID.
    const u32 runtimeObjects = game->GetRuntimeObjectCount();
    const u32 next = game->GetNextRuntimeObjectID();
    // The 4 objects are group, left, right and plain.
    EXPECT_EQ(Frame(), ScenePackTraces{"nil nil 4"});
    EXPECT_EQ(game->GetRuntimeObjectCount(), runtimeObjects);
    EXPECT_EQ(scene->GetObjectByID(next), nullptr);

    // The ID is read again right before the frame, because the combined object will receive the
    // next one and is found by it.
    const u32 combinedID = game->GetNextRuntimeObjectID();
    // The combined object is added to the four, and the group and its children stay in the scene.
    EXPECT_EQ(Frame(), ScenePackTraces{"true 5"});
    Object *combined = scene->GetObjectByID(combinedID);
    ASSERT_NE(combined, nullptr);
    EXPECT_TRUE(combined->IsRuntimeObject());
    const auto *shape = static_cast<ObjectShapeAttributes *>(combined->GetAttribute(Object::kKindShape));
    ASSERT_NE(shape, nullptr);
    ASSERT_NE(shape->GetMeshInstance(), nullptr);
    const GFXMesh *merged = shape->GetMeshInstance()->GetMesh();
    ASSERT_NE(merged, nullptr);
    // The vertices are summed over the subsets, so the check does not depend on how many subsets
    // the combined mesh has.
    u32 vertices = 0;
    for (u32 i = 0; i < merged->GetSubsetCount(); ++i)
        vertices += merged->GetSubset(i)->GetVertexBuffer()->GetVertexCount();
    // Two boxes of 8 corners each, with none lost or merged.
    EXPECT_EQ(vertices, 16u);
}
