// The projector attribute: setter limits with the projection and bounds they refresh, the map
// it holds by kind, the record block by version, the box of its volume, the copy and the
// resources listed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

// Every test gets one projector on its own object. Maps are followed by their reference counts:
// one reference for the test that made the map and one for each projector holding it.
class ObjectProjectorAttributesTest : public ObjectFixture
{
  protected:
    void SetUp() override
    {
        // The base comes first, since Make depends on what it sets up. TearDown runs in the
        // opposite order, so the object goes while the fixture still stands.
        ObjectFixture::SetUp();
        object = Make(Object::kAttributeProjector, 1);
        projector = Projector(object);
        ASSERT_NE(projector, nullptr);
    }
    void TearDown() override
    {
        object->Release();
        ObjectFixture::TearDown();
    }
    static ObjectProjectorAttributes *Projector(Object *o)
    {
        return static_cast<ObjectProjectorAttributes *>(o->GetAttribute(Object::kKindProjector));
    }
    // The caller holds a reference to the new resource and has to release it.
    Resource *Temporary(u32 type) { return kernel->GetResourceFactory()->CreateTemporaryResource(type); }
    // A projector chunk of the newest form with this map kind and name and clip mask 6.
    void WriteBlock(const std::string &path, u8 kind, const char *name)
    {
        File file;
        ASSERT_TRUE(file.OpenForWrite(Data(path).c_str(), true, 128));
        file.BeginWriteChunk();
        // The flag word; 1 is the orthographic bit, which the version test expects back.
        file.WriteUInt32(1);
        // The order is fixed by the format: the second value comes back as the far distance and
        // the fourth as the field of view.
        for (f32 v : {0.5f, 80.0f, 1.5f, 0.25f, 3.0f})
            file.WriteFloat(v);
        file.WriteUInt32(0x11223344u);
        file.WriteByte(9);
        file.WriteByte(kind);
        file.WriteString(String(name));
        file.WriteUInt16(6);
        file.EndWriteChunk();
        // Closed before anyone reads, because the tests open the file again by its path.
        ASSERT_TRUE(file.Close());
    }
    bool ReadBlock(const std::string &path, ObjectProjectorAttributes *into, u32 version)
    {
        File file;
        // An ASSERT cannot be used in a function that returns a value, so a failed open is
        // recorded and the load is still tried.
        EXPECT_TRUE(file.OpenForRead(Data(path).c_str(), true, "", false, 0, false));
        return into->Load(file, version);
    }

    Object *object = nullptr;
    ObjectProjectorAttributes *projector = nullptr;
};

TEST_F(ObjectProjectorAttributesTest, SettersLimitRebuildAndDirtyTheHierarchy)
{
    Object *parent = Make(Object::kAttributeGroup, 2);
    Object *child = Child(parent, Object::kAttributeProjector, 3);
    ObjectProjectorAttributes *p = Projector(child);
    const f32 twoPi = 6.2831855f;
    // Pairs a setter with the field it writes, both as member pointers, so one loop can check them
    // all.
    struct Case
    {
        const char *name;
        void (ObjectProjectorAttributes::*set)(f32);
        f32 value;
        f32 ObjectProjectorAttributes::*field;
        f32 stored;
    };
    // The field of view is held between 0.001 and a full turn: 0 is raised to 0.001 and 7 is cut
    // to 6.2831855. The near distance has just the lower limit, so -1 becomes 0.001. The far
    // distance has none and keeps -1. The cases share one projector, so earlier values stay in
    // force.
    const Case cases[] = {
        {"fov 0", &ObjectProjectorAttributes::SetFieldOfView, 0.0f, &ObjectProjectorAttributes::fieldOfView,
         0.001f},
        {"fov 7", &ObjectProjectorAttributes::SetFieldOfView, 7.0f, &ObjectProjectorAttributes::fieldOfView,
         twoPi},
        {"fov 1", &ObjectProjectorAttributes::SetFieldOfView, 1.0f, &ObjectProjectorAttributes::fieldOfView,
         1.0f},
        {"near -1", &ObjectProjectorAttributes::SetMinClipDistance, -1.0f,
         &ObjectProjectorAttributes::minClipDistance, 0.001f},
        {"near 2", &ObjectProjectorAttributes::SetMinClipDistance, 2.0f,
         &ObjectProjectorAttributes::minClipDistance, 2.0f},
        {"far -1", &ObjectProjectorAttributes::SetMaxClipDistance, -1.0f,
         &ObjectProjectorAttributes::maxClipDistance, -1.0f},
        {"aspect", &ObjectProjectorAttributes::SetAspectRatio, 3.0f, &ObjectProjectorAttributes::aspectRatio,
         3.0f},
        {"size", &ObjectProjectorAttributes::SetOrthographicSize, 5.0f,
         &ObjectProjectorAttributes::orthographicSize, 5.0f},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared on both objects in every round, so a mark left by an earlier setter cannot pass
        // for this one's. The setter has to mark the parent too, since the parent's box includes
        // the child's volume.
        child->state &= ~(u32)Object::kStateBoundsDirty;
        parent->state &= ~(u32)Object::kStateBoundsDirty;
        // Another projection in between, so that each setter must rebuild it.
        p->projectionMatrix.SetIdentity();
        (p->*c.set)(c.value);
        EXPECT_EQ(p->*c.field, c.stored);
        EXPECT_NE(child->state & Object::kStateBoundsDirty, 0u);
        EXPECT_NE(parent->state & Object::kStateBoundsDirty, 0u);
        // The matrix was set to identity just before the call, so any other content means the
        // setter built the projection again.
        Matrix44 identity;
        identity.SetIdentity();
        EXPECT_NE(std::memcmp(&p->projectionMatrix, &identity, sizeof(Matrix44)), 0);
    }
    child->state &= ~(u32)Object::kStateBoundsDirty;
    // Switching the projection type changes the shape of the volume, so it must mark the bounds
    // just as the value setters do.
    p->SetOrthographic(true);
    EXPECT_EQ(p->projectorFlags, (u32)ObjectProjectorAttributes::kFlagOrthographic);
    EXPECT_NE(child->state & Object::kStateBoundsDirty, 0u);
    p->SetOrthographic(false);
    EXPECT_EQ(p->projectorFlags, 0u);
    parent->Release();
}

TEST_F(ObjectProjectorAttributesTest, MapsAreHeldOnceAndReleasedByKind)
{
    GFXTexture *texture = static_cast<GFXTexture *>(Temporary(kResourceTexture));
    GFXTextureClip *clip = static_cast<GFXTextureClip *>(Temporary(kResourceTextureClip));
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(clip, nullptr);
    projector->SetTextureMap(texture);
    // Setting the map already held takes no second reference: the count stays at 2, one for the
    // test and one for the projector.
    projector->SetTextureMap(texture);
    EXPECT_EQ(texture->GetRefCount(), 2u);
    EXPECT_EQ(projector->mapType, ObjectProjectorAttributes::kMapTypeTexture);
    // The projector has a single place for a map, so setting one of another kind gives the old one
    // back.
    projector->SetTextureClipMap(clip);
    EXPECT_EQ(texture->GetRefCount(), 1u);
    EXPECT_EQ(projector->GetMap(), clip);
    EXPECT_EQ(projector->mapType, ObjectProjectorAttributes::kMapTypeTextureClip);
    // A null passed to the texture setter removes the clip as well, whatever kind was held, and
    // resets the kind to none.
    projector->SetTextureMap(nullptr);
    EXPECT_EQ(projector->GetMap(), nullptr);
    EXPECT_EQ(projector->mapType, ObjectProjectorAttributes::kMapTypeNone);
    EXPECT_EQ(clip->GetRefCount(), 1u);

    struct Case
    {
        u32 type;
        void (*set)(ObjectProjectorAttributes *, Resource *);
        u8 kind;
    };
    // The setters take different pointer types, so small functions without captures bring them to
    // one signature. The kinds are written as plain numbers because these values go into the saved
    // block and must not shift.
    const Case cases[] = {
        {kResourceTexture,
         [](ObjectProjectorAttributes *p, Resource *r) { p->SetTextureMap((GFXTexture *)r); }, 1},
        {kResourceTextureClip,
         [](ObjectProjectorAttributes *p, Resource *r) { p->SetTextureClipMap((GFXTextureClip *)r); }, 2},
        {kResourceRenderMap,
         [](ObjectProjectorAttributes *p, Resource *r) { p->SetRenderMapMap((GFXRenderMap *)r); }, 3},
        {kResourceMovie, [](ObjectProjectorAttributes *p, Resource *r) { p->SetMovieMap((MOVMovie *)r); }, 4},
        {kResourcePixelMap,
         [](ObjectProjectorAttributes *p, Resource *r) { p->SetPixelMapMap((GFXPixelMap *)r); }, 5},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.type);
        // Created with a name, because the reference list reports resources by name.
        Resource *map = kernel->GetResourceFactory()->CreateResource(c.type, String("Slide"));
        ASSERT_NE(map, nullptr);
        c.set(projector, map);
        EXPECT_EQ(projector->mapType, c.kind);
        EXPECT_EQ(map->GetRefCount(), 2u);
        // Listed under the kind's resource type, and only for that type or all.
        ResourceReferenceList list;
        EXPECT_TRUE(projector->ListReferencedResources(Resource::kAllTypes, list, false, false));
        ASSERT_GE(list.count, 1u);
        EXPECT_EQ(list.items[0].type, c.type);
        EXPECT_STREQ(list.items[0].name.GetBuffer(), "Slide");
        ResourceReferenceList again;
        EXPECT_TRUE(projector->ListReferencedResources(c.type, again, false, false));
        ResourceReferenceList other;
        // A type that does not match the held map must report that nothing was listed.
        EXPECT_FALSE(projector->ListReferencedResources(kResourceMesh, other, false, false));
        // Not modified: nothing when only modified resources are asked for.
        ResourceReferenceList modified;
        EXPECT_FALSE(projector->ListReferencedResources(Resource::kAllTypes, modified, true, false));
        projector->ClearMap();
        EXPECT_EQ(map->GetRefCount(), 1u);
        EXPECT_EQ(projector->mapType, 0);
        map->Release();
    }
    // After the last ClearMap there is no map left to list, even when every type is asked for.
    ResourceReferenceList none;
    EXPECT_FALSE(projector->ListReferencedResources(Resource::kAllTypes, none, false, false));
    texture->Release();
    clip->Release();
}

TEST_F(ObjectProjectorAttributesTest, RecordBlockByVersion)
{
    // One file in the newest form serves all versions below; the version passed to Load alone
    // decides how much of it is used.
    WriteBlock("block", ObjectProjectorAttributes::kMapTypeRenderMap, "Nowhere");
    struct Case
    {
        u32 version;
        bool read;
        u16 clipMask;
    };
    // Before version 38 the block is not read and the defaults stay. From 38 the settings are
    // read, and from 47 the clip mask too, so 46 still leaves it at 1 although the file holds 6.
    for (const Case &c : {Case{37, false, 1}, Case{38, true, 1}, Case{46, true, 1}, Case{47, true, 6}})
    {
        SCOPED_TRACE(c.version);
        Object *fresh = Make(Object::kAttributeProjector, 2);
        ObjectProjectorAttributes *p = Projector(fresh);
        // Emptied per round, so the warnings and errors checked below belong to this version's
        // load.
        log.Clear();
        ASSERT_TRUE(ReadBlock("block", p, c.version));
        EXPECT_EQ(p->maxClipDistance, c.read ? 80.0f : 50.0f);
        EXPECT_EQ(p->projectorFlags, c.read ? 1u : 0u);
        EXPECT_EQ(p->fieldOfView, c.read ? 0.25f : 0.5235988f);
        EXPECT_EQ(p->color, c.read ? 0x11223344u : 0x7F7F7FFFu);
        EXPECT_EQ(p->projectorOption, c.read ? 9 : 0);
        EXPECT_EQ(p->clipMask, c.clipMask);
        // A map that cannot be found leaves no map with the kind as read; the projector adds
        // nothing to what the resource layer says of the missing file.
        EXPECT_EQ(p->GetMap(), nullptr);
        // Keeping the kind without a map means that a kind other than none is no proof that GetMap
        // returns something.
        EXPECT_EQ(p->mapType, c.read ? 3 : 0);
        for (const std::string &line : log.warnings)
            EXPECT_EQ(line.find("render map"), std::string::npos) << line;
        EXPECT_TRUE(log.errors.empty());
        fresh->Release();
    }

    // The writer drops the import prefix and the reader finds the map again.
    Resource *texture =
        kernel->GetResourceFactory()->CreateResource(kResourceTexture, String("@@ImPOrT@@Pic"));
    // The texture's name carries the import prefix, which the saved block must not contain.
    projector->SetTextureMap(static_cast<GFXTexture *>(texture));
    projector->clipMask = 0x8001;
    {
        File file;
        // The inner block closes the file before its bytes are read back from disk.
        ASSERT_TRUE(file.OpenForWrite(Data("saved").c_str(), true, 128));
        EXPECT_TRUE(projector->Save(file));
        ASSERT_TRUE(file.Close());
    }
    const std::string bytes = ReadData("saved");
    // Chunk length, 30 bytes of settings, the name "Pic", the clip mask.
    ASSERT_EQ(bytes.size(), 4u + 30 + 4 + 3 + 2);
    // The letters start at 38: 4 for the chunk's length, 30 for the settings and 4 for the name's
    // length.
    EXPECT_EQ(bytes.substr(4 + 34, 3), "Pic");
    // Must exist before the load, which looks the map up by the stored name. It is a different
    // resource from the prefixed one, so the check below tells which of the two was found.
    Resource *plain = kernel->GetResourceFactory()->CreateResource(kResourceTexture, String("Pic"));
    Object *loaded = Make(Object::kAttributeProjector, 3);
    ASSERT_TRUE(ReadBlock("saved", Projector(loaded), 50));
    EXPECT_EQ(Projector(loaded)->GetMap(), plain);
    EXPECT_EQ(Projector(loaded)->clipMask, 0x8001);
    loaded->Release();
    plain->Release();
    texture->Release();
}

TEST_F(ObjectProjectorAttributesTest, BoxIsTheVolumeInTheWorld)
{
    projector->SetOrthographicSize(2.0f);
    projector->SetAspectRatio(2.0f);
    projector->SetOrthographic(true);
    BoundingBox box;
    ASSERT_TRUE(projector->GetBoundingBox(box));
    // The orthographic size is the full height of the volume, 2, and the width is the size times
    // the aspect ratio, 2 * 2 = 4.
    EXPECT_NEAR(box.max.x - box.min.x, 4.0f, 1e-4f);
    EXPECT_NEAR(box.max.y - box.min.y, 2.0f, 1e-4f);
    // The depth runs from the default near distance of 0.1 to the default far distance of 50.
    EXPECT_NEAR(box.max.z - box.min.z, 50.0f - 0.1f, 1e-3f);

    // Perspective: the far corners spread by tan(half-angle).
    projector->SetAspectRatio(1.0f);
    projector->SetOrthographic(false);
    projector->SetFieldOfView(0.5f);
    projector->SetMaxClipDistance(10.0f);
    ASSERT_TRUE(projector->GetBoundingBox(box));
    // The field of view is used as the half-angle here, without halving it first: 10 * tan(0.5) is
    // about 5.46. With an aspect ratio of 1, the width spreads just as far.
    const f32 halfHeight = 10.0f * std::tan(0.5f);
    EXPECT_NEAR(box.max.y, halfHeight, 1e-3f);
    EXPECT_NEAR(box.min.y, -halfHeight, 1e-3f);
    EXPECT_NEAR(box.max.x, halfHeight, 1e-3f);
    EXPECT_NEAR(box.min.x, -halfHeight, 1e-3f);
    EXPECT_NEAR(std::fabs(box.max.z - box.min.z), 10.0f - 0.1f, 1e-3f);

    // The volume follows its object once told of the move.
    object->transform.SetTranslation({5.0f, 0.0f, 0.0f}, Transform::kParentSpace);
    // The test moves the transform directly, so the projector has to be notified by hand before
    // its box is asked for again.
    projector->OnTransformChanged();
    BoundingBox moved;
    ASSERT_TRUE(projector->GetBoundingBox(moved));
    // The left edge moves by the object's 5 units, from about -5.46 to about -0.46.
    EXPECT_NEAR(moved.min.x, box.min.x + 5.0f, 1e-3f);
}

TEST_F(ObjectProjectorAttributesTest, CopyTakesSettingsAndMap)
{
    GFXRenderMap *map = static_cast<GFXRenderMap *>(Temporary(kResourceRenderMap));
    projector->SetRenderMapMap(map);
    projector->SetFieldOfView(1.25f);
    projector->SetColor(0x10203040u);
    projector->SetOption(7);
    projector->clipMask = 0x30;
    Object *copy = Make(Object::kAttributeProjector, 2);
    ObjectProjectorAttributes *target = Projector(copy);
    // CopyFrom takes the whole source object and finds the projector settings in it.
    ASSERT_TRUE(target->CopyFrom(*object));
    EXPECT_EQ(target->GetMap(), map);
    EXPECT_EQ(target->mapType, ObjectProjectorAttributes::kMapTypeRenderMap);
    EXPECT_EQ(target->fieldOfView, 1.25f);
    EXPECT_EQ(target->color, 0x10203040u);
    EXPECT_EQ(target->projectorOption, 7);
    EXPECT_EQ(target->clipMask, 0x30);
    // Compared byte for byte, so the copy must have a projection that matches its settings without
    // any setter being called on it.
    EXPECT_EQ(std::memcmp(&target->projectionMatrix, &projector->projectionMatrix, sizeof(Matrix44)), 0);
    // One reference for the test, one for the source and one for the copy: the map is shared and
    // not duplicated.
    EXPECT_EQ(map->GetRefCount(), 3u);
    copy->Release();
    // The source projector still holds the map here; its reference goes when TearDown releases the
    // object.
    map->Release();
}
