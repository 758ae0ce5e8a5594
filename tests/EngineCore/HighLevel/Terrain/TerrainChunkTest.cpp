// TerrainChunk: construction, copies, the far-to-near sorting of its vegetation instances
// and when it is redone, its mesh with the shadow material, and release.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFixture.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/MeshGenerator.h"

namespace
{
// Makes an instance whose values can be told apart later. Sorting and copying both write the sort
// key, so a 123 still in place after a call shows that the call left the instance alone.
TerrainVegetationInstance Instance(const Vector3 &position, u32 color)
{
    TerrainVegetationInstance instance{};
    instance.position = position;
    // The nine values run -40, -30 and so on up to 40, no two alike, so a nine-byte memcmp notices
    // an axis byte that was dropped or swapped.
    for (u32 i = 0; i < 9; ++i)
        instance.axes[i] = (s8)(i * 10 - 40);
    instance.color = color;
    instance.sortKey = 123.0f;
    return instance;
}

// Appends the instance to the chunk's list of a vegetation layer, making the list first.
void AddTo(TerrainChunk &chunk, u32 layer, const TerrainVegetationInstance &instance)
{
    // The result is ignored on purpose: tests add several instances to one layer, so from the
    // second call on the key is already in the table and its list is simply found again.
    chunk.instances.AddKey(layer);
    // ASSERT_NE only leaves this helper. A failed add is recorded as a failure, but the calling
    // test runs on.
    ASSERT_NE(chunk.instances.FindValue(layer)->instances.Add(instance), 0xFFFFFFFFu);
}

// Collects the sort keys in list order, so that one vector comparison checks both the order of the
// instances and the distances computed for them.
std::vector<f32> Keys(const TerrainVegetationInstanceList &list)
{
    std::vector<f32> keys;
    for (u32 i = 0; i < list.instances.count; ++i)
        keys.push_back(list.instances.items[i].sortKey);
    return keys;
}
} // namespace

class TerrainChunkTest : public ObjectFixture
{
  protected:
    // An object of the terrain's kind (shape and collider) at `at`.
    Object *ChunkObject(const Vector3 &at)
    {
        // The caller receives the object with one reference. SetObject takes that reference over,
        // so tests don't release an object they have handed to a chunk.
        Object *object = Make(Object::kAttributeShape | Object::kAttributeCollider, 0);
        object->transform.SetTranslation(at, Transform::kGlobalSpace);
        object->UpdateTransforms(true);
        return object;
    }
};

TEST_F(TerrainChunkTest, ANewChunkIsEmpty)
{
    TerrainChunk chunk;
    EXPECT_EQ(chunk.flags, 0u);
    EXPECT_EQ(chunk.GetObject(), nullptr);
    for (u32 slot = 0; slot < TerrainChunk::kTextureSlotCount; ++slot)
        EXPECT_TRUE(chunk.GetTextureName(slot).IsEmpty());
    EXPECT_EQ(chunk.instances.keys.count, 0u);
    EXPECT_EQ(chunk.materialKeys.keys.count, 0u);
    EXPECT_EQ(chunk.heights.GetResolution(), 0);

    // The modification setters touch their bits only; slots past 2 hold no name.
    chunk.SetModified(TerrainChunk::kFlagGeometryModified | TerrainChunk::kFlagTexture3Modified | 0x1, true);
    // Of the three bits passed, 0x2 (geometry) and 0x10 (third texture) are stored and 0x1 is
    // ignored, which gives 0x12. Clearing the geometry bit then leaves 0x10.
    EXPECT_EQ(chunk.flags, 0x12u);
    chunk.SetModified(TerrainChunk::kFlagGeometryModified, false);
    EXPECT_EQ(chunk.flags, 0x10u);
    chunk.SetTextureName(3, String("Nowhere"));
    EXPECT_TRUE(chunk.GetTextureName(3).IsEmpty());
}

TEST_F(TerrainChunkTest, CopyFromTakesTheRecordAndPlacesTheObject)
{
    TerrainChunk source;
    source.SetObject(ChunkObject({5.0f, 6.0f, 7.0f}));
    // Bits 0x2, 0x8 and 0x20. The last is outside the ones set through SetModified above, so the
    // test sees the whole word being copied.
    source.flags = 0x2A;
    source.box = {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}};
    ASSERT_TRUE(source.heights.SetResolution(3));
    // Unequal column and row, and a height that isn't a whole number, so swapped indices or a
    // rounded copy would show.
    source.heights.SetHeight(2, 1, 9.5f);
    source.SetTextureName(0, String("Chunk0_a"));
    source.SetTextureName(2, String("Chunk0_c"));
    AddTo(source, 3, Instance({1.0f, 0.0f, 0.0f}, 0x10203040));
    AddTo(source, 3, Instance({2.0f, 0.0f, 0.0f}, 0x11223344));
    // Layer 1 is added after layer 3, yet the table keeps its keys ascending: list 0 is layer 1
    // with one instance and list 1 is layer 3 with two.
    AddTo(source, 1, Instance({0.0f, 0.0f, 3.0f}, 0x55667788));
    // A position other than zero, so the check below can tell that the copy starts with a cleared
    // one and will sort on its first call.
    source.instances.FindValue(3)->lastSortPosition = {9.0f, 9.0f, 9.0f};
    ASSERT_TRUE(source.materialKeys.AddKey(5));

    TerrainChunk copy;
    copy.SetObject(ChunkObject({0.0f, 0.0f, 0.0f}));
    // The copy has contents of its own beforehand. Layer 7 must disappear, because the lists are
    // replaced, while material key 2 must survive, because those keys are not copied.
    ASSERT_TRUE(copy.materialKeys.AddKey(2));
    AddTo(copy, 7, Instance({0.0f, 0.0f, 0.0f}, 0));
    ASSERT_TRUE(copy.CopyFrom(source));

    EXPECT_EQ(copy.flags, 0x2Au);
    EXPECT_EQ(copy.box.max.y, 5.0f);
    EXPECT_EQ(copy.heights.GetResolution(), 3);
    EXPECT_EQ(copy.heights.GetSample(2, 1).height, 9.5f);
    EXPECT_STREQ(copy.GetTextureName(0).GetBuffer(), "Chunk0_a");
    EXPECT_TRUE(copy.GetTextureName(1).IsEmpty());
    EXPECT_STREQ(copy.GetTextureName(2).GetBuffer(), "Chunk0_c");
    // The copy keeps its own object, which is moved from the origin to where the source's object
    // stands.
    EXPECT_EQ(copy.GetObject()->transform.GetGlobalTranslation(), (Vector3{5.0f, 6.0f, 7.0f}));
    EXPECT_NE(copy.GetObject(), source.GetObject());

    // Keys 1 and 3 in that order, each with copies of its instances, unsorted.
    ASSERT_EQ(copy.instances.keys.count, 2u);
    EXPECT_EQ(copy.instances.keys.items[0], 1u);
    EXPECT_EQ(copy.instances.keys.items[1], 3u);
    for (u32 i = 0; i < 2; ++i)
    {
        const TerrainVegetationInstanceList &from = source.instances.values.items[i];
        const TerrainVegetationInstanceList &to = copy.instances.values.items[i];
        EXPECT_EQ(to.lastSortPosition, (Vector3{0.0f, 0.0f, 0.0f}));
        ASSERT_EQ(to.instances.count, from.instances.count);
        // Separate arrays: with a shared one, each chunk would free the same memory, and sorting
        // one chunk would reorder the other.
        EXPECT_NE(to.instances.items, from.instances.items);
        for (u32 j = 0; j < to.instances.count; ++j)
        {
            EXPECT_EQ(to.instances.items[j].position, from.instances.items[j].position);
            EXPECT_EQ(std::memcmp(to.instances.items[j].axes, from.instances.items[j].axes, 9), 0);
            EXPECT_EQ(to.instances.items[j].color, from.instances.items[j].color);
            // The source still holds 123 here, so the zero shows that the key is reset and not
            // copied.
            EXPECT_EQ(to.instances.items[j].sortKey, 0.0f);
        }
    }
    // The material keys are the copy's own.
    ASSERT_EQ(copy.materialKeys.keys.count, 1u);
    EXPECT_EQ(copy.materialKeys.keys.items[0], 2u);

    // Without an object on either side nothing is placed.
    TerrainChunk bare;
    ASSERT_TRUE(bare.CopyFrom(source));
    EXPECT_EQ(bare.GetObject(), nullptr);
    EXPECT_EQ(bare.instances.keys.count, 2u);
}

TEST_F(TerrainChunkTest, InstancesAreSortedFarToNear)
{
    TerrainChunk chunk;
    // Instance positions are relative to this object: an instance at (0, 3, 0) stands at (10, 3,
    // 0), which is 2 below the camera at (10, 5, 0) and gets the key 4.
    chunk.SetObject(ChunkObject({10.0f, 0.0f, 0.0f}));
    chunk.box = {{-16.0f, -16.0f, -16.0f}, {16.0f, 16.0f, 16.0f}};
    // Squared distances 4, 9 and 1 from (10, 5, 0).
    for (f32 y : {3.0f, 2.0f, 4.0f})
        AddTo(chunk, 0, Instance({0.0f, y, 0.0f}, 0));
    chunk.SortVegetationInstances({10.0f, 5.0f, 0.0f}, 0);
    const TerrainVegetationInstanceList &list = chunk.instances.values.items[0];
    EXPECT_EQ(Keys(list), (std::vector<f32>{9.0f, 4.0f, 1.0f}));
    EXPECT_EQ(list.lastSortPosition, (Vector3{10.0f, 5.0f, 0.0f}));

    // A camera at exactly (0, 0, 0) sorts every time.
    chunk.SortVegetationInstances({0.0f, 0.0f, 0.0f}, 0);
    EXPECT_EQ(list.lastSortPosition, (Vector3{0.0f, 0.0f, 0.0f}));
    // Spoils a key by hand. The position alone couldn't show a second sort, since it is (0, 0, 0)
    // before and after, but a skipped sort would leave the -1 in place.
    chunk.instances.values.items[0].instances.items[0].sortKey = -1.0f;
    chunk.SortVegetationInstances({0.0f, 0.0f, 0.0f}, 0);
    // From the origin, the object's 10 units along X add 100 to each key: 100 + 16, 100 + 9 and
    // 100 + 4 for the heights 4, 3 and 2.
    EXPECT_EQ(Keys(list), (std::vector<f32>{116.0f, 109.0f, 104.0f}));

    // A chunk without object, or a list position past the table, does nothing.
    TerrainChunk bare;
    AddTo(bare, 0, Instance({0.0f, 3.0f, 0.0f}, 0));
    AddTo(bare, 0, Instance({0.0f, 1.0f, 0.0f}, 0));
    bare.SortVegetationInstances({0.0f, 0.0f, 0.0f}, 0);
    // Both the marker keys and the order of adding remain, although a sort from the origin would
    // have written 9 and 1.
    EXPECT_EQ(Keys(bare.instances.values.items[0]), (std::vector<f32>{123.0f, 123.0f}));
    EXPECT_EQ(bare.instances.values.items[0].instances.items[0].position.y, 3.0f);
    // The second argument is a position in the table, not a layer key. The table has one list, so
    // position 1 is already past its end; the call only has to return.
    chunk.SortVegetationInstances({50.0f, 0.0f, 0.0f}, 1);
}

// Positions come from files and may be NaN: the order stays consistent, every number far
// to near and the NaN keys after them.
TEST_F(TerrainChunkTest, NaNKeysSortAfterEveryNumber)
{
    TerrainChunk chunk;
    chunk.SetObject(ChunkObject({0.0f, 0.0f, 0.0f}));
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    // Seven NaNs are scattered among nine numbers. Any comparison with NaN is false, so a plain
    // "greater than" would treat NaN as equal to every number and give the sort no consistent
    // order.
    const f32 ys[] = {nan,  1.0f, nan, 3.0f, 2.0f, nan,  4.0f, nan,
                      0.5f, 6.0f, nan, 5.0f, nan,  7.0f, 2.5f, nan};
    for (f32 y : ys)
        AddTo(chunk, 0, Instance({0.0f, y, 0.0f}, 0));
    chunk.SortVegetationInstances({0.0f, 0.0f, 0.0f}, 0);
    const std::vector<f32> keys = Keys(chunk.instances.values.items[0]);
    ASSERT_EQ(keys.size(), 16u);
    // The squares of 7, 6, 5, 4, 3, 2.5, 2, 1 and 0.5, since object and camera both stand at the
    // origin.
    const std::vector<f32> numbers = {49.0f, 36.0f, 25.0f, 16.0f, 9.0f, 6.25f, 4.0f, 1.0f, 0.25f};
    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(keys[i], numbers[i]) << i;
    // NaN doesn't compare equal even to itself, so the tail has to be tested with isnan.
    for (size_t i = numbers.size(); i < keys.size(); ++i)
        EXPECT_TRUE(std::isnan(keys[i])) << i;
}

// When a list is sorted again. The chunk's object stands at (100, 0, 0) and its box is 32
// wide, so its horizontal diagonal is sqrt(2048), about 45.25.
TEST_F(TerrainChunkTest, TheListIsSortedAgainOnlyWhenTheViewChangedEnough)
{
    const f32 turn20 = 20.0f * 3.14159265f / 180.0f;
    const f32 turn30 = 30.0f * 3.14159265f / 180.0f;
    struct Case
    {
        const char *name;
        Vector3 from;
        Vector3 to;
        bool sorts;
    };
    // X = 110 is 10 units from the object, within the diagonal, and X = 200 is 100 units away,
    // beyond it. The pairs close in on each limit from both sides: near, a move between 0.005 and
    // 0.02; far, a turn between 20 and 30 degrees or a change of distance between 40 and 50.
    // Height counts in none of them.
    const Case cases[] = {
        {"near: a horizontal move of 0.005", {110.0f, 0.0f, 0.0f}, {110.005f, 0.0f, 0.0f}, false},
        {"near: a move of 0.02", {110.0f, 0.0f, 0.0f}, {110.02f, 0.0f, 0.0f}, true},
        {"near: straight up", {110.0f, 0.0f, 0.0f}, {110.0f, 30.0f, 0.0f}, false},
        {"near: high above counts as near", {110.0f, 500.0f, 0.0f}, {110.02f, 500.0f, 0.0f}, true},
        {"far: a turn of 20 degrees",
         {200.0f, 0.0f, 0.0f},
         {100.0f + 100.0f * std::cos(turn20), 0.0f, 100.0f * std::sin(turn20)},
         false},
        {"far: a turn of 30 degrees",
         {200.0f, 0.0f, 0.0f},
         {100.0f + 100.0f * std::cos(turn30), 0.0f, 100.0f * std::sin(turn30)},
         true},
        {"far: 40 units away from it", {200.0f, 0.0f, 0.0f}, {240.0f, 0.0f, 0.0f}, false},
        {"far: 50 units away from it", {200.0f, 0.0f, 0.0f}, {250.0f, 0.0f, 0.0f}, true},
        {"far: straight up", {200.0f, 0.0f, 0.0f}, {200.0f, 80.0f, 0.0f}, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        TerrainChunk chunk;
        chunk.SetObject(ChunkObject({100.0f, 0.0f, 0.0f}));
        chunk.box = {{84.0f, -16.0f, -16.0f}, {116.0f, 16.0f, 16.0f}};
        AddTo(chunk, 2, Instance({1.0f, 0.0f, 0.0f}, 0));
        AddTo(chunk, 2, Instance({-1.0f, 0.0f, 0.0f}, 0));
        chunk.SortVegetationInstances(c.from, 0);
        const TerrainVegetationInstanceList &list = chunk.instances.values.items[0];
        // The first call sorts in every case because a new list has a zero last position. Without
        // this the second call would have nothing to be compared with.
        ASSERT_EQ(list.lastSortPosition, c.from);
        chunk.SortVegetationInstances(c.to, 0);
        // The stored position changes only when the list is sorted, so it tells whether the second
        // call sorted.
        EXPECT_EQ(list.lastSortPosition == c.to, c.sorts);
    }
}

TEST_F(TerrainChunkTest, SetMeshGivesTheShapeTheMeshWithAShadowMaterial)
{
    ResourceFactory *resources = kernel->GetResourceFactory();
    GFXMesh *mesh = static_cast<GFXMesh *>(resources->CreateResource(kResourceMesh, String("Patch")));
    ASSERT_NE(mesh, nullptr);
    // 8 x 2 x 8 around (0, 1, 0), so the box reaches from y = 0 to y = 2. With the object at (20,
    // 0, -20) this gives the world box checked below: x from 16 to 24, z from -24 up.
    ASSERT_TRUE(MeshGenerator::Get()->BuildBox(mesh->AddSubset(), {8.0f, 2.0f, 8.0f}, {0.0f, 1.0f, 0.0f}));
    mesh->UpdateBoundingVolumes();

    TerrainChunk chunk;
    chunk.SetObject(ChunkObject({20.0f, 0.0f, -20.0f}));
    const u32 temporaries = resources->GetTemporaryResourceCount();
    ASSERT_TRUE(chunk.SetMesh(mesh));
    auto *shape = static_cast<ObjectShapeAttributes *>(chunk.GetObject()->GetAttribute(Object::kKindShape));
    GFXMeshInstance *instance = shape->GetMeshInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetMesh(), mesh);
    GFXMaterial *material = instance->GetSubsetMaterial(0);
    ASSERT_NE(material, nullptr);
    const u32 shadows = GFXMeshInstance::kMaterialCastsShadows | GFXMeshInstance::kMaterialReceivesShadows;
    EXPECT_EQ(material->GetFlags1() & shadows, shadows);
    // One reference in all, held through the mesh instance. Had SetMesh kept the one from creating
    // the material, the count would be 2 and the material would outlive the chunk.
    EXPECT_EQ(material->GetRefCount(), 1u);
    EXPECT_EQ(resources->GetTemporaryResourceCount(), temporaries + 1);
    // The object's box follows the mesh.
    const BoundingBox &box = chunk.GetObject()->worldBox;
    EXPECT_FLOAT_EQ(box.min.x, 16.0f);
    EXPECT_FLOAT_EQ(box.max.x, 24.0f);
    EXPECT_FLOAT_EQ(box.max.y, 2.0f);
    EXPECT_FLOAT_EQ(box.min.z, -24.0f);

    // When the shape cannot take the mesh nothing more is made.
    TerrainChunk starved;
    starved.SetObject(ChunkObject({0.0f, 0.0f, 0.0f}));
    // The next allocation fails, which stops the shape from taking the mesh. The unchanged count
    // of temporary resources then shows that the material is made only after that step has
    // succeeded.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(starved.SetMesh(mesh));
    Memory::FailNextAllocations(0);
    EXPECT_EQ(resources->GetTemporaryResourceCount(), temporaries + 1);
    // Nor on an object without a shape, or without an object.
    TerrainChunk plain;
    plain.SetObject(Make(0, 0));
    EXPECT_FALSE(plain.SetMesh(mesh));
    TerrainChunk bare;
    EXPECT_FALSE(bare.SetMesh(mesh));
    EXPECT_EQ(resources->GetTemporaryResourceCount(), temporaries + 1);
    mesh->Release();
}

TEST_F(TerrainChunkTest, DestructionReleasesTheObjectAndFreesEverything)
{
    auto fill = [&](TerrainChunk &chunk, Object *object)
    {
        chunk.SetObject(object);
        ASSERT_TRUE(chunk.heights.SetResolution(17));
        chunk.SetTextureName(1, String("Chunk12_b"));
        // Layers out of order and five instances in each, so that key table and lists both have to
        // grow and the destructor has several blocks to free.
        for (u32 layer : {4u, 0u, 9u})
        {
            for (u32 i = 0; i < 5; ++i)
                AddTo(chunk, layer, Instance({(f32)i, 0.0f, 0.0f}, 0));
        }
        ASSERT_TRUE(chunk.materialKeys.AddKey(1));
    };
    Object *object = ChunkObject({0.0f, 0.0f, 0.0f});
    // A second reference for the test. The chunk's destructor releases the one SetObject took
    // over, and the object must still exist for its count to be read.
    object->AddRef();
    // A first chunk leaves the string pools as the measured one needs them.
    {
        TerrainChunk warm;
        fill(warm, nullptr);
    }
    // Counted after the object and the warm-up chunk, so that any difference at the end comes from
    // the measured chunk alone.
    const u32 blocks = Memory::GetAllocationCount();
    {
        TerrainChunk chunk;
        fill(chunk, object);
        EXPECT_EQ(object->GetRefCount(), 2u);
    }
    EXPECT_EQ(object->GetRefCount(), 1u);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    object->Release();
}
