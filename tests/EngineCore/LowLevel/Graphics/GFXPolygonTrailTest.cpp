// Polygon trails: the trail file and setters, and the instance's ring of points: drops,
// expiry, pause and start, anchors, bounds and the record.
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/TextureTestSupport.h"

namespace
{
class GFXPolygonTrailTest : public TextureFixture
{
  protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        trail = static_cast<GFXPolygonTrail *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourcePolygonTrail));
        ASSERT_NE(trail, nullptr);
        trail->SetAutoStart(true);
    }
    void TearDown() override
    {
        trail->Release();
        TextureFixture::TearDown();
    }
    ResourceFactory *factory() { return kernel->GetResourceFactory(); }
    GFXPolygonTrail *trail = nullptr;
};
} // namespace

TEST_F(GFXPolygonTrailTest, DropsEveryIntervalAndKeepsTheNewest)
{
    trail->SetEmissionInterval(0.1f);
    trail->SetMaxPoints(4);
    trail->SetPointLifeTime(100.0f);
    GFXPolygonTrailInstance instance;
    instance.SetTrail(trail);
    EXPECT_FALSE(instance.Update(0.03f));
    ASSERT_EQ(instance.GetCapacity(), 4);
    // The timer restarts at 0 after a drop: one point every fourth frame of 0.03 s.
    std::vector<int> dropFrames;
    for (int frame = 1; frame <= 24; ++frame)
    {
        const u16 before = instance.GetCount();
        const u16 head = instance.GetHead();
        instance.anchor0 = Vector3{(f32)frame, 0.0f, 0.0f};
        instance.Update(0.03f);
        if (instance.GetCount() != before || instance.GetHead() != head)
            dropFrames.push_back(frame);
    }
    EXPECT_EQ(dropFrames, (std::vector<int>{4, 8, 12, 16, 20, 24}));
    // A ring of 4 holds the 4 newest, oldest at the head; each followed the anchors until
    // the next one dropped.
    ASSERT_EQ(instance.GetCount(), 4);
    const f32 expected[4] = {15.0f, 19.0f, 23.0f, 24.0f};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(instance.GetPoints()[(instance.GetHead() + i) % 4].anchor0.x, expected[i]) << i;
}

TEST_F(GFXPolygonTrailTest, IntervalZeroAndNoCapacity)
{
    trail->SetEmissionInterval(0.0f);
    trail->SetMaxPoints(8);
    GFXPolygonTrailInstance instance;
    instance.SetTrail(trail);
    instance.Update(0.01f);
    for (u16 n = 1; n <= 3; ++n)
    {
        EXPECT_TRUE(instance.Update(0.01f));
        EXPECT_EQ(instance.GetCount(), n);
    }
    trail->SetMaxPoints(0);
    // The ring is remade for the new capacity: none.
    EXPECT_FALSE(instance.Update(0.01f));
    EXPECT_FALSE(instance.Update(0.01f));
    EXPECT_EQ(instance.GetPoints(), nullptr);
    EXPECT_EQ(instance.GetCapacity(), 0);
    // Without a trail the ring goes.
    GFXPolygonTrailInstance empty;
    EXPECT_FALSE(empty.Update(0.1f));
}

TEST_F(GFXPolygonTrailTest, ExpiredPointGoesInTheSameUpdate)
{
    trail->SetEmissionInterval(0.0f);
    trail->SetPointLifeTime(0.25f);
    trail->SetMaxPoints(3);
    GFXPolygonTrailInstance instance;
    instance.SetTrail(trail);
    instance.Update(0.1f);
    instance.Update(0.1f); // drops point A, age 0.1
    instance.Pause();
    EXPECT_TRUE(instance.Update(0.1f)); // A is 0.2 old
    EXPECT_EQ(instance.GetCount(), 1);
    EXPECT_FALSE(instance.Update(0.1f)); // 0.3: gone now
    EXPECT_EQ(instance.GetCount(), 0);
    // Points expire across the ring's end too: a point drops and ages in one Update, so
    // two live at a time.
    instance.Start();
    for (int i = 0; i < 5; ++i)
        instance.Update(0.1f);
    EXPECT_EQ(instance.GetCount(), 2);
    instance.Pause();
    EXPECT_TRUE(instance.Update(0.1f));
    EXPECT_FALSE(instance.Update(0.1f));
}

TEST_F(GFXPolygonTrailTest, PauseCutsAndStartBeginsANewSection)
{
    trail->SetEmissionInterval(0.0f);
    trail->SetPointLifeTime(100.0f);
    GFXPolygonTrailInstance instance;
    instance.SetTrail(trail);
    instance.Update(0.1f);
    // Pause on an empty trail only pauses.
    instance.Pause();
    EXPECT_EQ(instance.GetState(), (u32)GFXPolygonTrailInstance::kStatePaused);
    EXPECT_FALSE(instance.Update(0.1f));
    instance.Start();
    instance.Update(0.1f);
    instance.anchor0 = Vector3{5.0f, 0.0f, 0.0f};
    instance.Update(0.1f);
    ASSERT_EQ(instance.GetCount(), 2);
    instance.Pause();
    const GFXTrailPoint &cut = instance.GetPoints()[1];
    EXPECT_EQ(cut.cut, 1);
    // Paused: the cut point stays where it was.
    instance.anchor0 = Vector3{9.0f, 0.0f, 0.0f};
    instance.Update(0.1f);
    EXPECT_EQ(cut.anchor0.x, 5.0f);
    instance.Start();
    instance.Update(0.1f);
    ASSERT_EQ(instance.GetCount(), 3);
    EXPECT_EQ(instance.GetPoints()[1].cut, 1);
    EXPECT_EQ(instance.GetPoints()[2].cut, 0);
    EXPECT_EQ(instance.GetPoints()[2].anchor0.x, 9.0f);
    // Stop empties it; the reset waits for the next Update.
    instance.Stop();
    EXPECT_EQ(instance.GetCount(), 0);
    EXPECT_FALSE(instance.Update(0.1f));
    EXPECT_EQ(instance.GetState(), (u32)GFXPolygonTrailInstance::kStatePaused);
}

TEST_F(GFXPolygonTrailTest, AnchorsAndBounds)
{
    trail->SetEmissionInterval(0.0f);
    trail->SetPointLifeTime(100.0f);
    // Without an owner the points stay in the anchors' own space.
    GFXPolygonTrailInstance free;
    free.anchor0 = Vector3{1.0f, 2.0f, 3.0f};
    free.anchor1 = Vector3{-1.0f, 4.0f, 0.0f};
    free.SetTrail(trail);
    free.Update(0.1f);
    // An empty trail's bounds span its two anchors.
    EXPECT_EQ(free.GetBoundsMin(), (Vector3{-1.0f, 2.0f, 0.0f}));
    EXPECT_EQ(free.GetBoundsMax(), (Vector3{1.0f, 4.0f, 3.0f}));
    free.Update(0.1f);
    EXPECT_EQ(free.GetPoints()[0].anchor0, free.anchor0);
    EXPECT_EQ(free.GetPoints()[0].anchor1, free.anchor1);

    Transform owner;
    owner.SetTranslation(Vector3{10.0f, 0.0f, 0.0f}, Transform::kParentSpace);
    GFXPolygonTrailInstance owned;
    owned.SetOwner(&owner);
    owned.SetTrail(trail);
    owned.Update(0.1f);
    owned.Update(0.1f);
    EXPECT_EQ(owned.GetPoints()[0].anchor0, (Vector3{10.0f, 0.0f, 0.0f}));
    EXPECT_EQ(owned.GetPoints()[0].anchor1, (Vector3{10.0f, 0.0f, -1.0f}));
    EXPECT_EQ(owned.GetBoundsMin(), (Vector3{10.0f, 0.0f, -1.0f}));
    // The box grows at once and shrinks by the fraction of the frame time.
    owner.SetTranslation(Vector3{20.0f, 0.0f, 0.0f}, Transform::kParentSpace);
    owned.Update(0.1f);
    EXPECT_EQ(owned.GetBoundsMax().x, 20.0f);
    EXPECT_EQ(owned.GetBoundsMin().x, 10.0f);
}

TEST_F(GFXPolygonTrailTest, AutostartAndReferences)
{
    trail->SetAutoStart(false);
    GFXPolygonTrailInstance instance;
    instance.SetTrail(trail);
    EXPECT_EQ(instance.GetState(),
              (u32)(GFXPolygonTrailInstance::kStatePaused | GFXPolygonTrailInstance::kStateResetPending));
    ResourceReferenceList references;
    EXPECT_TRUE(instance.GetReferencedResources(Resource::kAllTypes, references, false));
    ASSERT_EQ(references.count, 1u);
    EXPECT_EQ(references.items[0].type, kResourcePolygonTrail);
}

TEST_F(GFXPolygonTrailTest, FilesAndRecordsRoundTrip)
{
    std::string tga(18, '\0');
    tga[2] = 2, tga[12] = 1, tga[14] = 1, tga[16] = 24;
    ASSERT_TRUE(WriteData("Resources/Textures/Streak.tga", tga + "abc"));
    ASSERT_TRUE(WriteData("Resources/Trails/folder", ""));
    GFXPolygonTrail *saved =
        static_cast<GFXPolygonTrail *>(factory()->CreateResource(kResourcePolygonTrail, String("Ribbon")));
    GFXTexture *texture =
        static_cast<GFXTexture *>(factory()->GetResource(kResourceTexture, String("Streak")));
    ASSERT_NE(texture, nullptr);
    saved->SetTexture(texture);
    texture->Release();
    saved->SetAdditive(true);
    saved->SetTextureFollowsPoints(true);
    saved->SetHeadColor(0x11223344u);
    saved->SetMiddleColor(0x55667788u);
    saved->SetTailColor(0x99AABBCCu);
    saved->SetTailWidthFactor(0.25f);
    saved->SetEmissionInterval(0.05f);
    saved->SetPointLifeTime(2.0f);
    saved->SetMaxPoints(77);
    saved->SetMiddleColorKey(0.5f);
    EXPECT_TRUE(saved->IsModified());
    ASSERT_TRUE(saved->Save());
    EXPECT_FALSE(saved->IsModified());
    const std::string bytes = ReadData("Resources/Trails/Ribbon.tra");
    // Header, then 4 + 2 + 4 + 1 + 4 + 12 + 4 bytes and the name.
    EXPECT_EQ(bytes.size(), Header("NcX", 1).size() + 31 + 4 + 6);

    // The record names the trail; loading it finds the trail already loaded.
    GFXPolygonTrailInstance instance;
    instance.SetTrail(saved);
    instance.anchor1 = Vector3{0.0f, 3.0f, 0.0f};
    {
        File file;
        ASSERT_TRUE(file.OpenForWrite(Data("record").c_str(), true, 64));
        EXPECT_TRUE(instance.Save(file));
        ASSERT_TRUE(file.Close());
    }
    saved->Release();
    GFXPolygonTrailInstance loaded;
    {
        File file;
        ASSERT_TRUE(file.OpenForRead(Data("record").c_str(), true, "", false, 0, false));
        EXPECT_TRUE(loaded.Load(file));
    }
    EXPECT_EQ(loaded.anchor1, (Vector3{0.0f, 3.0f, 0.0f}));
    ASSERT_NE(loaded.GetTrail(), nullptr);
    // A fresh load of the file gives the same parameters.
    GFXPolygonTrail *reread =
        static_cast<GFXPolygonTrail *>(factory()->CreateResource(kResourcePolygonTrail, String("Copy")));
    ASSERT_TRUE(WriteData("Resources/Trails/Copy.tra", bytes));
    ASSERT_TRUE(reread->Load());
    EXPECT_EQ(reread->trailFlags, 3u);
    EXPECT_EQ(reread->headColor, 0x11223344u);
    EXPECT_EQ(reread->middleColor, 0x55667788u);
    EXPECT_EQ(reread->tailColor, 0x99AABBCCu);
    EXPECT_FLOAT_EQ(reread->tailWidthFactor, 0.25f);
    EXPECT_FLOAT_EQ(reread->emissionInterval, 0.05f);
    EXPECT_FLOAT_EQ(reread->pointLifeTime, 2.0f);
    EXPECT_EQ(reread->maxPoints, 77);
    EXPECT_EQ(reread->middleColorKey, 127);
    ASSERT_NE(reread->GetTexture(), nullptr);
    EXPECT_STREQ(reread->GetTexture()->GetName().GetBuffer(), "Streak");
    reread->Release();

    // A texture name that does not resolve.
    std::string missing = bytes.substr(0, bytes.size() - 10) + std::string("\x07\0\0\0Nowhere", 11);
    ASSERT_TRUE(WriteData("Resources/Trails/Missing.tra", missing));
    log.Clear();
    GFXPolygonTrail *lost =
        static_cast<GFXPolygonTrail *>(factory()->GetResource(kResourcePolygonTrail, String("Missing")));
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->GetTexture(), nullptr);
    EXPECT_EQ(LogCapture::Count(log.warnings, "Could not load texture"), 1u);
    lost->Release();

    Resource *none = nullptr;
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(GFXPolygonTrail::Create(&none));
    EXPECT_EQ(LogCapture::Count(log.errors, "Not enough memory to allocate polygon trail"), 1u);
}
