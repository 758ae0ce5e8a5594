// The kind sets and the tags of a read scene: many objects merged into a set at once, and the
// sets and tag tables a read scene file leaves when its objects arrive in no particular
// address order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "EngineCore/HighLevel/Scene/SceneFileFixture.h"
#include "EngineCore/HighLevel/Scene/SceneObjectSet.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"

namespace
{
// The addresses of the set's objects, as indices into `slots`.
std::vector<int> Indices(const SceneObjectSet &set, const Object *slots)
{
    std::vector<int> indices;
    for (u32 i = 0; i < set.GetCount(); ++i)
        indices.push_back(int(set.GetAt(i) - slots));
    return indices;
}
} // namespace

TEST(SceneObjectSet, InsertSortedMergesInAddressOrderWithoutRepeats)
{
    // The set compares addresses only: the slots are never constructed or read.
    alignas(Object) static char storage[sizeof(Object) * 12];
    Object *slots = reinterpret_cast<Object *>(storage);
    struct Case
    {
        std::vector<int> stored, added, expected;
    };
    const Case cases[] = {
        {{}, {2, 5, 9}, {2, 5, 9}},
        {{3, 7}, {}, {3, 7}},
        {{4, 6}, {0, 1}, {0, 1, 4, 6}},
        {{0, 1}, {8, 11}, {0, 1, 8, 11}},
        {{1, 4, 8}, {0, 2, 5, 9, 10}, {0, 1, 2, 4, 5, 8, 9, 10}},
        {{1, 4, 8}, {1, 4, 8}, {1, 4, 8}},
        {{1, 4, 8}, {0, 4, 6, 8, 11}, {0, 1, 4, 6, 8, 11}},
        {{2}, {0, 1, 2, 3}, {0, 1, 2, 3}},
    };
    for (const Case &c : cases)
    {
        SceneObjectSet set;
        for (int index : c.stored)
            set.Insert(slots + index);
        std::vector<Object *> added;
        for (int index : c.added)
            added.push_back(slots + index);
        set.InsertSorted(added.data(), u32(added.size()));
        EXPECT_EQ(Indices(set, slots), c.expected)
            << c.stored.size() << " stored, " << c.added.size() << " added";
        for (int index : c.expected)
            EXPECT_TRUE(set.Contains(slots + index)) << index;
        set.Clear(true);
    }
}

// Objects handed out in a shuffled order of addresses, read from one file: every set holds
// exactly the objects of its kind, ascending by address, as one insertion each would leave.
TEST_F(SceneFileTest, ReadObjectsLeaveEveryKindSetSortedAndComplete)
{
    const u32 masks[] = {Object::kAttributeLight, Object::kAttributeCamera, Object::kAttributeShape, 0,
                         Object::kAttributeLight | Object::kAttributeSensor};
    for (u32 i = 0; i < 60; ++i)
        Place(masks[i % 5], {f32(i), 0, 0});
    Object *group = Place(Object::kAttributeGroup, {0, 1, 0});
    Child(group, Object::kAttributeLight, 0);
    Child(group, Object::kAttributeCamera, 0);
    const std::string bytes = Write(scene);

    // Scramble the order in which the factory's free slots come back.
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    std::vector<Object *> spare;
    for (u32 i = 0; i < 200; ++i)
        spare.push_back(factory->CreateObject(0, 0));
    std::shuffle(spare.begin(), spare.end(), std::mt19937(3));
    for (Object *object : spare)
        object->Release();

    Scene *copy = LoadScene(bytes);
    scenes.push_back(copy);
    ASSERT_EQ(copy->GetObjectCount(), 63u);
    bool scrambled = false;
    for (u32 set = 0; set < Scene::kKindSetCount; ++set)
    {
        const SceneObjectSet &kind = copy->GetKindSet(set);
        std::vector<Object *> expected;
        for (u32 i = 0; i < copy->GetObjectCount(); ++i)
            if (Scene::BelongsToKindSet(copy->GetObjectAt(i), set))
                expected.push_back(copy->GetObjectAt(i));
        std::vector<Object *> byID = expected;
        std::sort(expected.begin(), expected.end());
        scrambled = scrambled || byID != expected;
        std::vector<Object *> actual;
        for (u32 i = 0; i < kind.GetCount(); ++i)
            actual.push_back(kind.GetAt(i));
        EXPECT_EQ(actual, expected) << "set " << set;
    }
    EXPECT_TRUE(scrambled) << "the objects did not arrive out of address order";
    EXPECT_EQ(copy->GetKindSet(Object::kKindLight).GetCount(), 25u);
    EXPECT_EQ(copy->GetKindSet(Object::kKindSensor).GetCount(), 12u);

    // After the read, objects go in and out one by one again.
    Object *shape = copy->GetKindSet(Object::kKindShape).GetAt(0);
    shape->CreateAttributes(Object::kAttributeCamera, true);
    EXPECT_TRUE(copy->GetKindSet(Object::kKindCamera).Contains(shape));
}

// Tags read into a scene: each object finds its tag and holds one reference for it, however
// the objects' addresses run against the tags' order; a file whose tags are out of order,
// repeated or name an object twice is read as tagging one by one would.
TEST_F(SceneFileTest, ReadTagsReachTheirObjectsBothWays)
{
    std::vector<Object *> placed;
    for (u32 i = 0; i < 40; ++i)
    {
        placed.push_back(Place(Object::kAttributeLight, {f32(i), 0, 0}));
        ASSERT_TRUE(scene->SetObjectTag(String(("Tag" + std::to_string(i)).c_str()), placed.back()->GetID()));
    }
    const std::string bytes = Write(scene);
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    std::vector<Object *> spare;
    for (u32 i = 0; i < 200; ++i)
        spare.push_back(factory->CreateObject(0, 0));
    std::shuffle(spare.begin(), spare.end(), std::mt19937(5));
    for (Object *object : spare)
        object->Release();
    Scene *copy = LoadScene(bytes);
    scenes.push_back(copy);
    for (u32 i = 0; i < 40; ++i)
    {
        const String tag(("Tag" + std::to_string(i)).c_str());
        Object *object = copy->GetObjectByID(placed[i]->GetID());
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(copy->GetTaggedObject(tag), object) << i;
        const String *found = copy->GetObjectTag(object);
        ASSERT_NE(found, nullptr) << i;
        EXPECT_STREQ(found->GetBuffer(), tag.GetBuffer());
        EXPECT_EQ(object->GetRefCount(), 2u) << "the scene's and the tag's";
    }

    // "B" before "A", "A" twice, object 2 under two tags: the later tag wins for object 2 and
    // a repeated tag is refused, also when its ID names no object.
    const SectionWriter tags = [](u32 section, File &file)
    {
        if (section == kObjects)
        {
            file.WriteUInt32(3);
            for (u32 id = 1; id <= 3; ++id)
                WriteObjectChunk(file, 0, id);
            return true;
        }
        if (section != kTags)
            return false;
        const std::pair<const char *, u32> entries[] = {{"B", 1}, {"A", 2}, {"A", 3},
                                                        {"C", 2}, {"D", 9}, {"B", 9}};
        file.BeginWriteChunk();
        file.WriteUInt32(6);
        for (const auto &entry : entries)
        {
            file.WriteString(String(entry.first));
            file.WriteUInt32(entry.second);
        }
        file.EndWriteChunk();
        return true;
    };
    Scene *loaded = LoadScene(Fixture(40, tags), "Tags");
    EXPECT_EQ(loaded->GetTaggedObject(String("B")), loaded->GetObjectByID(1));
    EXPECT_EQ(loaded->GetTaggedObject(String("A")), nullptr) << "moved on to C with object 2";
    EXPECT_EQ(loaded->GetTaggedObject(String("C")), loaded->GetObjectByID(2));
    EXPECT_EQ(loaded->GetTaggedObject(String("D")), nullptr) << "no object 9";
    EXPECT_EQ(loaded->GetObjectTag(loaded->GetObjectByID(3)), nullptr);
    EXPECT_TRUE(log.Logged(kLogDebug, "Tag 'A' already in use"));
    EXPECT_TRUE(log.Logged(kLogDebug, "Tag 'B' already in use")) << "also for an ID without an object";
    EXPECT_EQ(loaded->GetObjectByID(2)->GetRefCount(), 2u);
    loaded->Release();
}
