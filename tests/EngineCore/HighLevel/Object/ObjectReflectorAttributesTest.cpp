// The reflector attribute: the record block by version, render maps that cannot be loaded,
// the maps listed once, the box of its rectangle, its plane, and the save, load and copy.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

// Drives a reflector attribute through its owning object and checks the values it loads, saves,
// copies and derives from the owner's transform. The fixture gives each test one object with the
// attribute. Blocks reach the disk through WriteChunk or the attribute's own Save, and ReadChunk
// feeds them to Load with a version chosen by the test, so a single layout can be read as several
// versions. Render maps are made by name in the kernel's resource factory, which is how a loaded
// name finds its map again.
class ObjectReflectorAttributesTest : public ObjectFixture
{
  protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        object = Make(Object::kAttributeReflector, 1);
        reflector = Reflector(object);
        ASSERT_NE(reflector, nullptr);
    }
    // The object goes first, while the kernel and the rest of the base fixture still stand. The
    // attribute pointer is borrowed from the object and needs no release of its own.
    void TearDown() override
    {
        object->Release();
        ObjectFixture::TearDown();
    }
    // The cast is unchecked, so the object must have been made with kAttributeReflector; the
    // result lives as long as that object.
    static ObjectReflectorAttributes *Reflector(Object *o)
    {
        return static_cast<ObjectReflectorAttributes *>(o->GetAttribute(Object::kKindReflector));
    }
    // The caller owns one reference to the returned map and has to release it at the end of the
    // test.
    GFXRenderMap *NamedMap(const char *name)
    {
        return static_cast<GFXRenderMap *>(
            kernel->GetResourceFactory()->CreateResource(kResourceRenderMap, String(name)));
    }
    // The content callback runs between the chunk's begin and end, so it writes fields and no
    // header. A failed ASSERT here leaves this helper but not the calling test.
    void WriteChunk(const std::string &path, const std::function<void(File &)> &content)
    {
        File file;
        ASSERT_TRUE(file.OpenForWrite(Data(path).c_str(), true, 128));
        file.BeginWriteChunk();
        content(file);
        file.EndWriteChunk();
        ASSERT_TRUE(file.Close());
    }
    // The block does not carry its own version, so the caller supplies it, as the object record
    // would. Load's result is passed back for the test to judge.
    bool ReadChunk(const std::string &path, ObjectReflectorAttributes *into, u32 version)
    {
        File file;
        EXPECT_TRUE(file.OpenForRead(Data(path).c_str(), true, "", false, 0, false));
        return into->Load(file, version);
    }

    Object *object = nullptr;
    ObjectReflectorAttributes *reflector = nullptr;
};

namespace
{
// Seven values of four bytes, 28 in all: the refraction far distance, four colors from the
// reflection clear color to the refraction fog color, and two fog densities with refraction last.
// The values differ so that swapped fields show up.
void WriteViewSettings(File &file)
{
    file.WriteFloat(700.0f);
    for (u32 color : {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u})
        file.WriteUInt32(color);
    file.WriteFloat(0.25f);
    file.WriteFloat(0.5f);
}
// The flags come first, then two levels of which the second is the refraction one; 12 bytes in
// all.
void WriteHeightFog(File &file)
{
    file.WriteUInt32(0xF);
    file.WriteFloat(1.0f);
    file.WriteFloat(2.0f);
}
} // namespace

TEST_F(ObjectReflectorAttributesTest, RecordBlockByVersion)
{
    // Each block holds its version's fields, then those of later versions as bait that a
    // reader of that version must leave alone.
    GFXRenderMap *bait = NamedMap("Refr");
    struct Case
    {
        u32 version;
        std::function<void(File &)> content;
        // These three tell which groups of fields the version is expected to take from the block;
        // a group not taken must leave its defaults.
        bool viewSettings;
        bool refractionMap;
        bool heightFog;
    };
    const Case cases[] = {
        {27,
         [](File &f)
         {
             f.WriteFloat(500.0f);
             f.WriteString(String());
             f.WriteString(String("Refr"));
         },
         false, false, false},
        {31,
         [](File &f)
         {
             f.WriteFloat(500.0f);
             f.WriteString(String());
             f.WriteString(String("Refr"));
             WriteHeightFog(f);
         },
         false, true, false},
        {33,
         [](File &f)
         {
             // The view settings sit between the first distance and the map names. A reader that
             // skipped them at version 33 would take the 700.0 for the length of the first name.
             f.WriteFloat(500.0f);
             WriteViewSettings(f);
             f.WriteString(String());
             f.WriteString(String("Refr"));
             WriteHeightFog(f);
         },
         true, true, false},
        {34,
         [](File &f)
         {
             f.WriteFloat(500.0f);
             WriteViewSettings(f);
             f.WriteString(String());
             f.WriteString(String("Refr"));
             WriteHeightFog(f);
         },
         true, true, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.version);
        WriteChunk("block", c.content);
        // A new object for each case, so that a field the block does not set shows its default and
        // not a value left by the case before.
        Object *fresh = Make(Object::kAttributeReflector, 2);
        ObjectReflectorAttributes *r = Reflector(fresh);
        ASSERT_TRUE(ReadChunk("block", r, c.version));
        EXPECT_EQ(r->reflectionFarDistance, 500.0f);
        // Without view settings the refraction distance follows the reflection distance: the
        // single 500 in the block fills both.
        EXPECT_EQ(r->refractionFarDistance, c.viewSettings ? 700.0f : 500.0f);
        EXPECT_EQ(r->reflectionClearColor, c.viewSettings ? 0x11111111u : 0x000000FFu);
        EXPECT_EQ(r->refractionFogColor, c.viewSettings ? 0x44444444u : 0x000000FFu);
        EXPECT_EQ(r->refractionFogDensity, c.viewSettings ? 0.5f : 0.0f);
        // An empty name leaves the slot null and does not make the load fail.
        EXPECT_EQ(r->GetReflectionMap(), nullptr);
        EXPECT_EQ(r->GetRefractionMap(), c.refractionMap ? bait : nullptr);
        EXPECT_EQ(r->reflectorFlags, c.heightFog ? 0xFu : 0u);
        EXPECT_EQ(r->refractionHeightFogLevel, c.heightFog ? 2.0f : 0.0f);
        fresh->Release();
    }
    // Held until the loop is over: the map was never saved to disk, so its name can be resolved
    // only while it is in memory.
    bait->Release();

    WriteChunk("missing",
               [](File &f)
               {
                   f.WriteFloat(1.0f);
                   f.WriteString(String("Nowhere"));
               });
    // A map that cannot be found costs a log line and leaves the slot null, but the load still
    // succeeds, so one lost resource does not reject the record.
    EXPECT_TRUE(ReadChunk("missing", reflector, 20));
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Could not load render map : 'Nowhere'"));
    EXPECT_EQ(reflector->GetReflectionMap(), nullptr);
}

TEST_F(ObjectReflectorAttributesTest, SaveLoadAndCopyCarryTheViews)
{
    GFXRenderMap *reflection = NamedMap("@@ImPOrT@@Mirror");
    GFXRenderMap *refraction = NamedMap("Under");
    reflector->SetReflectionMap(reflection);
    reflector->SetRefractionMap(refraction);
    // 0x13 has bits inside and outside the low four. The file keeps them all, while the copy
    // further down takes just the 3.
    reflector->reflectorFlags = 0x13;
    reflector->reflectionFarDistance = 10.0f;
    reflector->refractionFarDistance = 20.0f;
    reflector->reflectionClearColor = 0x01020304u;
    reflector->refractionFogDensity = 0.75f;
    reflector->reflectionHeightFogLevel = -3.0f;
    reflector->reflectionSurfaceClipDistance = 5.0f;
    reflector->extraValues[2] = 9.0f;
    {
        File file;
        ASSERT_TRUE(file.OpenForWrite(Data("saved").c_str(), true, 128));
        EXPECT_TRUE(reflector->Save(file));
        ASSERT_TRUE(file.Close());
    }
    // The import prefix is not written: 52 bytes of values and lengths, "Mirror", "Under".
    const std::string bytes = ReadData("saved");
    // Four bytes of chunk header, then 4 for the first distance, 28 of view settings, two name
    // lengths of 4 and 12 of height fog make the 52; the names add 6 and 5.
    ASSERT_EQ(bytes.size(), 4u + 52 + 6 + 5);
    // The first name starts after the distance, the view settings and its own length: 4 + 28 + 4 =
    // 36 bytes past the chunk header.
    EXPECT_EQ(bytes.substr(4 + 36, 6), "Mirror");

    // A second map under the bare name. The saved name no longer has the prefix, so loading must
    // end at this one and not at the map that was set.
    GFXRenderMap *plain = NamedMap("Mirror");
    Object *loaded = Make(Object::kAttributeReflector, 2);
    ObjectReflectorAttributes *r = Reflector(loaded);
    ASSERT_TRUE(ReadChunk("saved", r, 50));
    EXPECT_EQ(r->GetReflectionMap(), plain);
    EXPECT_EQ(r->GetRefractionMap(), refraction);
    EXPECT_EQ(r->reflectorFlags, 0x13u);
    EXPECT_EQ(r->refractionFarDistance, 20.0f);
    EXPECT_EQ(r->reflectionClearColor, 0x01020304u);
    EXPECT_EQ(r->refractionFogDensity, 0.75f);
    EXPECT_EQ(r->reflectionHeightFogLevel, -3.0f);
    // Never stored.
    EXPECT_EQ(r->reflectionSurfaceClipDistance, 1000.0f);

    // The copy takes the four low flag bits and keeps the target's others.
    r->reflectorFlags = 0x100;
    // CopyFrom takes the owning object and finds the attribute there itself.
    ASSERT_TRUE(r->CopyFrom(*object));
    // 0x13 & 0xF is 3, joined with the target's own 0x100; the source's 0x10 is not carried over.
    EXPECT_EQ(r->reflectorFlags, 0x103u);
    // The copy shares the source's map pointer instead of looking up a name, so the prefixed map
    // replaces the plain one. It also carries the clip distance and extra values.
    EXPECT_EQ(r->GetReflectionMap(), reflection);
    EXPECT_EQ(r->reflectionSurfaceClipDistance, 5.0f);
    EXPECT_EQ(r->extraValues[2], 9.0f);
    loaded->Release();
    plain->Release();
    reflection->Release();
    refraction->Release();
}

TEST_F(ObjectReflectorAttributesTest, OneMapForBothViewsIsListedOnce)
{
    GFXRenderMap *map = NamedMap("Both");
    reflector->SetReflectionMap(map);
    reflector->SetRefractionMap(map);
    // Setting the map a slot already holds must not add a reference.
    reflector->SetRefractionMap(map);
    // One reference from the factory and one for each of the two slots.
    EXPECT_EQ(map->GetRefCount(), 3u);
    ResourceReferenceList list;
    EXPECT_TRUE(reflector->ListReferencedResources(kResourceRenderMap, list, false, false));
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.items[0].type, (u32)kResourceRenderMap);
    ResourceReferenceList all;
    EXPECT_TRUE(reflector->ListReferencedResources(Resource::kAllTypes, all, false, false));
    EXPECT_EQ(all.count, 1u);
    // A type the attribute does not use gives false, which is how a caller learns that nothing was
    // added.
    ResourceReferenceList textures;
    EXPECT_FALSE(reflector->ListReferencedResources(kResourceTexture, textures, false, false));
    ResourceReferenceList modified;
    EXPECT_FALSE(reflector->ListReferencedResources(kResourceRenderMap, modified, true, false));
    map->Release();
}

TEST_F(ObjectReflectorAttributesTest, BoxAndPlaneFollowTheOwner)
{
    // The scale is written straight into the field, so the flag that announces it and the
    // invalidation of cached globals have to be done by hand.
    object->transform.scale = {2.0f, 3.0f, 1.0f};
    object->transform.flags |= Transform::kHasScale;
    object->transform.InvalidateHierarchy();
    BoundingBox box;
    ASSERT_TRUE(reflector->GetBoundingBox(box));
    // The rectangle lies in the owner's XY plane, centred on its origin, so the box has no depth.
    EXPECT_EQ(box.min, (Vector3{-4.0f, -9.0f, 0.0f}));
    EXPECT_EQ(box.max, (Vector3{4.0f, 9.0f, 0.0f}));

    // Turned so that its Z axis points along +y, standing at height 5.
    Quaternion q;
    q.SetFromEulerAngles(1.5707964f, 0.0f, 0.0f);
    object->transform.SetRotation(q, Transform::kParentSpace);
    object->transform.SetTranslation({0.0f, 5.0f, 0.0f}, Transform::kParentSpace);
    // Confirms the direction of the turn first, so that a failure below points to the plane and
    // not to the rotation.
    ASSERT_NEAR(object->transform.GetGlobalZAxis().y, 1.0f, 1e-5f);
    // The normal is the owner's Z axis reversed, (0, -1, 0). A point at height 5 satisfies -1 * 5
    // + d = 0, hence d = 5. The scale set above is still in place and must not stretch the normal.
    const Plane plane = reflector->GetPlane();
    EXPECT_NEAR(plane.a, 0.0f, 1e-5f);
    EXPECT_NEAR(plane.b, -1.0f, 1e-5f);
    EXPECT_NEAR(plane.c, 0.0f, 1e-5f);
    EXPECT_NEAR(plane.d, 5.0f, 1e-5f);
}
