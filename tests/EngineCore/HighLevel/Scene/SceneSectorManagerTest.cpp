// SceneSectorManager: the tree built over the scene's shape objects, the sectors objects
// land in, point and box lookups, frustum stamping, the stored form with its older versions,
// damaged stored trees, and copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Scene/SceneFixture.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorPVS.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Frustum.h"

namespace
{
// A stored sector: indices, axis, split, the set's bytes and the box.
struct StoredSector
{
    // Positions in the stored list, with -1 for none: the root has no parent, and a leaf has
    // neither child.
    s32 parent, child0, child1;
    // 0 in a leaf; 1, 2 and 3 stand for a split on x, y and z.
    u8 axis;
    f32 split;
    // Written as a byte count followed by the bytes, so an empty set still takes the four bytes of
    // its count.
    std::string pvs;
    BoundingBox box;
};

// Tests either build a tree from objects placed in the fixture's scene, or write a section by hand
// with Stored and pass its bytes to Load. Both ways write through the one member stream, so the
// bytes have to be copied out with Bytes before the next Open.
class SceneSectorManagerTest : public SceneFixture
{
  protected:
    SceneSectorManager *Sectors() { return scene->GetSectorManager(); }

    // Returns the member stream itself, not a new file: a reference kept from an earlier call then
    // refers to the newly opened file. The counter gives each opening its own name.
    File &Open()
    {
        stream.Close();
        EXPECT_TRUE(stream.OpenForWrite(Data("sectors" + std::to_string(++serial)).c_str(), true, 1024));
        return stream;
    }
    // The explicit length matters, because the section is binary and holds zero bytes that would
    // end a plain C string.
    std::string Bytes() const { return std::string((const char *)stream.GetData(), stream.GetSize()); }
    // Reads the bytes back from the start of a file holding them.
    bool Load(SceneSectorManager *manager, const std::string &bytes, u32 version)
    {
        // Shares the counter with Open but uses another prefix, so a section being read never
        // overwrites one being written.
        const std::string name = "section" + std::to_string(++serial);
        EXPECT_TRUE(WriteData(name, bytes));
        File file;
        EXPECT_TRUE(file.OpenForRead(Data(name).c_str(), true, " ", true, 0, false));
        const bool loaded = manager->Load(file, version);
        file.Close();
        return loaded;
    }
    static void Box(File &file, const BoundingBox &box)
    {
        file.WriteVector3(&box.min.x);
        file.WriteVector3(&box.max.x);
    }
    // The section as a given version writes it, with these sectors.
    std::string Stored(u32 version, const std::vector<StoredSector> &sectors, u16 maxDepth = 10)
    {
        // This reopens the member stream, so a caller must have finished with anything it was
        // writing there. For version 39 and later the header takes 52 bytes: 4 for flags, 2 + 2 +
        // 12 for depth, items and sizes, 2 + 2 + 24 for the set fields and their box, and 4 for
        // the sector count.
        File &file = Open();
        const BoundingBox wide = {{-5.0f, -5.0f, -5.0f}, {5.0f, 5.0f, 5.0f}};
        const f32 size[3] = {2.0f, 3.0f, 4.0f};
        if (version >= 30)
            file.WriteUInt32(0x2);
        file.WriteUInt16(maxDepth);
        file.WriteUInt16(3);
        file.WriteVector3(size);
        if (version >= 35)
        {
            file.WriteUInt16(16);
            file.WriteUInt16(1);
            Box(file, wide);
        }
        // From version 35 on, the count lies at offset 48, which is where the damaged cases
        // overwrite it.
        file.WriteUInt32((u32)sectors.size());
        for (const StoredSector &s : sectors)
        {
            file.WriteInt32(s.parent);
            file.WriteInt32(s.child0);
            file.WriteInt32(s.child1);
            file.WriteByte(s.axis);
            file.WriteFloat(s.split);
            file.WriteUInt32((u32)s.pvs.size());
            file.WriteBytes(s.pvs.data(), 1, (u32)s.pvs.size());
            Box(file, s.box);
        }
        // This trailing box is the one GetLimits returns; versions before 39 end with the last
        // sector and keep the default limits.
        if (version >= 39)
            Box(file, wide);
        return Bytes();
    }
    // Nine sectors: the root split on x, each half on z, the first quarter once more; the
    // five leaves carry two bytes of set each.
    static std::vector<StoredSector> NineSectors()
    {
        // All nine sectors share one box, so these trees test links and sets, not lookups by
        // position.
        const BoundingBox b = {{0.0f, 0.0f, 0.0f}, {64.0f, 64.0f, 64.0f}};
        std::vector<StoredSector> s = {
            {-1, 1, 2, 1, 32.0f, "", b}, {0, 3, 4, 3, 32.0f, "", b},  {0, 5, 6, 3, 32.0f, "", b},
            {1, 7, 8, 2, 32.0f, "", b},  {1, -1, -1, 0, 0.0f, "", b}, {2, -1, -1, 0, 0.0f, "", b},
            {2, -1, -1, 0, 0.0f, "", b}, {3, -1, -1, 0, 0.0f, "", b}, {3, -1, -1, 0, 0.0f, "", b}};
        // The first four sectors are inner ones and stay without a set. Nine sectors need nine
        // bits, hence two bytes: sector 4 gets 0x44, which is bits 2 and 6, and the second byte
        // sets bit 8.
        for (size_t i = 4; i < s.size(); ++i)
            s[i].pvs = std::string{(char)(0x11 * i), (char)1};
        return s;
    }
    // A 1 x 1 x 1 shape at each position (the shape reports no box of its own yet).
    void Shapes(const std::vector<Vector3> &positions)
    {
        for (const Vector3 &p : positions)
            Place(Object::kAttributeShape, p);
    }

    File stream;
    int serial = 0;
};

// A frustum whose six planes are the faces of the box, facing in.
Frustum BoxFrustum(const BoundingBox &box)
{
    // With a box as the view volume, a test can state in plain coordinates which region is seen.
    Frustum frustum;
    for (u32 face = 0; face < Frustum::kPlaneCount; ++face)
        frustum.planes[face].SetFromBoxFace(box, face, false);
    return frustum;
}
} // namespace

TEST_F(SceneSectorManagerTest, SceneWithoutShapesHasOneEmptySector)
{
    // Without a shape attribute this object does not count towards the root box, which therefore
    // stays zero despite the distant position.
    Place(0, {500.0f, 0.0f, 0.0f});
    log.Clear();
    ASSERT_TRUE(Sectors()->Sectorize());
    ASSERT_EQ(Sectors()->GetSectorCount(), 1u);
    EXPECT_TRUE(Sectors()->GetSector(0).box.IsZero());
    EXPECT_EQ(Sectors()->GetLeafCount(), 1u);
    EXPECT_TRUE(log.Logged(kLogNone, "Scene 'Level' successfully sectorized (1 sectors)"));
    SceneSectorManager orphan;
    EXPECT_FALSE(orphan.Sectorize()) << "no scene";
}

// Each case gives the whole tree size. For "minimum size" the 101 units are halved to 50.5 and
// again to 25.25, and a third halving would give less than 16: 1 + 2 + 4 = 7 sectors, 4 of them
// leaves. For "default depth" the shapes span 18001 units on each axis, so depth 10 ends the build
// first, at 2^11 - 1 = 2047 sectors.
TEST_F(SceneSectorManagerTest, SplitsFollowDepthMinimumSizeAndTheLongestAxis)
{
    const struct
    {
        const char *what;
        std::vector<Vector3> shapes;
        u16 maxDepth;
        u32 sectors;
        u32 leaves;
        u8 rootAxis;
    } cases[] = {
        // x spans 101: split at 101 and 50.5 (half at least 16), not at 25.25.
        {"depth 0", {{0, 0, 0}, {100, 0, 0}}, 0, 1, 1, 0},
        {"minimum size", {{0, 0, 0}, {100, 0, 0}}, 10, 7, 4, 1},
        {"long y", {{0, 0, 0}, {0, 40, 0}}, 10, 3, 2, 2},
        // A 64 cube: equal extents go to the later axis.
        {"ties", {{0.5f, 0.5f, 0.5f}, {63.5f, 63.5f, 63.5f}}, 1, 3, 2, 3},
        {"x and z tie", {{0.5f, 0, 0.5f}, {63.5f, 0, 63.5f}}, 1, 3, 2, 3},
        {"default depth", {{-9000, -9000, -9000}, {9000, 9000, 9000}}, 10, 2047, 1024, 3},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        // Shapes left from the previous case would widen the root box and change the counts.
        scene->Clear();
        Shapes(c.shapes);
        Sectors()->SetMaxDepth(c.maxDepth);
        ASSERT_TRUE(Sectors()->Sectorize());
        EXPECT_EQ(Sectors()->GetSectorCount(), c.sectors);
        EXPECT_EQ(Sectors()->GetLeafCount(), c.leaves);
        EXPECT_EQ(Sectors()->GetSector(0).axis, c.rootAxis);
        // Starts at 1 because the root has no parent to compare with. Parents must come before
        // their children in the list; the loader refuses a stored tree that breaks this order.
        for (u32 i = 1; i < Sectors()->GetSectorCount(); ++i)
        {
            const SceneSector &s = Sectors()->GetSector(i);
            EXPECT_LT((u32)s.parent, i);
            EXPECT_EQ(s.depth, Sectors()->GetSector(s.parent).depth + 1);
        }
    }
    // Too large a depth is cut to the limit, not refused.
    Sectors()->SetMaxDepth(60000);
    EXPECT_EQ(Sectors()->GetMaxDepth(), SceneSectorManager::kMaxDepthLimit);
}

TEST_F(SceneSectorManagerTest, StoredSettingsCannotAskForAHugeTree)
{
    // Depth 20 and minimum sizes of 0, -1 and not a number, which only hand-written bytes
    // hold (the setter refuses them), and no stored sector: the load raises the sizes to the
    // floor and the build stops at the sector bound.
    File &file = Open();
    // Not a number compares false with everything, so a check written only as "smaller than the
    // floor" would let it through.
    const f32 sizes[3] = {0.0f, -1.0f, std::nanf("")};
    file.WriteUInt32(0);
    file.WriteUInt16(SceneSectorManager::kMaxDepthLimit);
    file.WriteUInt16(0);
    file.WriteVector3(sizes);
    file.WriteUInt16(8);
    file.WriteUInt16(1);
    Box(file, Sectors()->GetPVSBounds());
    // A count of zero makes the load take over the settings alone; the tree comes from Sectorize
    // below.
    file.WriteUInt32(0);
    log.Clear();
    ASSERT_TRUE(Load(Sectors(), Bytes(), Scene::kFileVersion));
    EXPECT_EQ(Sectors()->GetMinSectorSize(), (Vector3{1.0f, 1.0f, 1.0f}));
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Scene sector minimum size raised to 1"));
    EXPECT_EQ(Sectors()->GetMaxDepth(), SceneSectorManager::kMaxDepthLimit);

    // At depth 20 a full tree would have 2^21 - 1 sectors, about two million, and with a minimum
    // size of 1 the 18001 units on each axis leave room for all the splits. So the sector bound is
    // what ends this build.
    Shapes({{-9000, -9000, -9000}, {9000, 9000, 9000}});
    ASSERT_TRUE(Sectors()->Sectorize());
    // Sectors come in pairs after the root: the last pair that fits the bound.
    EXPECT_EQ(Sectors()->GetSectorCount(), SceneSectorManager::kMaxSectorCount - 1);
    // Each split turns one leaf into two: 32767 splits leave 32768 leaves.
    EXPECT_EQ(Sectors()->GetLeafCount(), SceneSectorManager::kMaxSectorCount / 2);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Scene 'Level' sector tree stopped at its bound of 65536 sectors"));
    // A build stopped at the bound must still leave a tree that lookups can descend.
    EXPECT_GE(Sectors()->FindSector({9000, 9000, 9000}), 0);

    // False reports that a component had to be raised, but the call still takes effect: 0.5 and -3
    // become 1 while the valid 2 is kept.
    EXPECT_FALSE(Sectors()->SetMinSectorSize({0.5f, 2.0f, -3.0f}));
    EXPECT_EQ(Sectors()->GetMinSectorSize(), (Vector3{1.0f, 2.0f, 1.0f}));
    EXPECT_TRUE(Sectors()->SetMinSectorSize({1.0f, 16.0f, 16.0f}));
}

TEST_F(SceneSectorManagerTest, ObjectsTakeTheSmallestSectorHoldingTheirBox)
{
    // Root x from -0.5 to 100.5, split at 50, then at 75.25 and 24.75.
    Shapes({{0, 0, 0}, {100, 0, 0}});
    // These four have no shape attribute, so they are assigned to sectors without moving the root
    // box or its splits. Each counts as a unit box: this one reaches from 49.5 to 50.5 and fits
    // neither half.
    Object *across = Place(0, {50.0f, 0.0f, 0.0f});
    Object *low = Place(0, {10.0f, 0.0f, 0.0f});
    Object *high = Place(0, {90.0f, 0.0f, 0.0f});
    Object *outside = Place(0, {100.2f, 0.0f, 0.0f});
    ASSERT_TRUE(Sectors()->Sectorize());
    const SceneSector &root = Sectors()->GetSector(0);
    ASSERT_EQ(root.axis, 1);
    EXPECT_EQ(root.split, 50.0f);
    EXPECT_EQ(across->sector, 0) << "crossing the root's split";
    EXPECT_EQ(Sectors()->GetSector(low->sector).child0, -1);
    // The children run from high to low: child1 holds the side below the split and child0 the side
    // above it.
    EXPECT_TRUE(Sectors()->AreSectorsRelated(low->sector, root.child1));
    EXPECT_TRUE(Sectors()->AreSectorsRelated(high->sector, root.child0));
    EXPECT_EQ(outside->sector, -1) << "reaching 0.2 out of the root box";

    // Within the tolerance on the root's faces still counts as inside.
    BoundingBox edge = {{-0.5f - 5e-7f, -8.0f, -8.0f}, {0.5f, 8.0f, 8.0f}};
    // The box passed in replaces the object's own, so the object changes sector although its
    // position is still 100.2.
    Sectors()->UpdateObjectSector(outside, &edge);
    EXPECT_NE(outside->sector, -1);
    // A thousandth is beyond the tolerance while 5e-7 was within it, and the object must lose its
    // sector again, not keep the last one.
    edge.min.x = -0.5f - 1e-3f;
    Sectors()->UpdateObjectSector(outside, &edge);
    EXPECT_EQ(outside->sector, -1);
}

// FindSector descends to a leaf or returns -1 outside the root box. Two sectors are related when
// they are the same or one is an ancestor of the other, in either argument order.
TEST_F(SceneSectorManagerTest, PointLookupsAndRelations)
{
    Shapes({{0, 0, 0}, {100, 0, 0}});
    ASSERT_TRUE(Sectors()->Sectorize());
    const SceneSector &root = Sectors()->GetSector(0);
    const s32 atSplit = Sectors()->FindSector({50.0f, 0.0f, 0.0f});
    EXPECT_TRUE(Sectors()->AreSectorsRelated(atSplit, root.child0)) << "a split position goes to child0";
    EXPECT_FALSE(Sectors()->AreSectorsRelated(atSplit, root.child1));
    EXPECT_EQ(Sectors()->GetSector(atSplit).child0, -1) << "a leaf";
    EXPECT_EQ(Sectors()->FindSector({200.0f, 0.0f, 0.0f}), -1);
    EXPECT_EQ(Sectors()->FindSector({0.0f, 9.0f, 0.0f}), -1) << "y reaches 8";
    const s32 leaf = Sectors()->FindSector({1.0f, 0.0f, 0.0f});
    EXPECT_TRUE(Sectors()->AreSectorsRelated(leaf, 0));
    EXPECT_TRUE(Sectors()->AreSectorsRelated(0, leaf));
    EXPECT_FALSE(Sectors()->AreSectorsRelated(root.child0, root.child1)) << "siblings";
    // -1 is what an object outside the tree carries; it counts as related, so such an object is
    // not ruled out.
    EXPECT_TRUE(Sectors()->AreSectorsRelated(-1, leaf));
    EXPECT_TRUE(Sectors()->AreSectorsRelated(leaf, leaf));
    // The faces belong to the bounds: exactly 10000 and -10000 are inside, half a unit more is
    // not.
    EXPECT_TRUE(Sectors()->PVSBoundsContain({10000.0f, 0.0f, -10000.0f}));
    EXPECT_FALSE(Sectors()->PVSBoundsContain({10000.5f, 0.0f, 0.0f}));
}

TEST_F(SceneSectorManagerTest, StampingMarksExactlyTheSectorsTheFrustumTouches)
{
    const Frustum anything = BoxFrustum({{0, 0, 0}, {1, 1, 1}});
    // Nothing has been sectorized yet, so there is no root to start from and the call reports
    // false.
    EXPECT_FALSE(Sectors()->StampVisibleSectors(anything)) << "no sector";
    Shapes({{-100, -100, -100}, {100, 100, 100}});
    ASSERT_TRUE(Sectors()->Sectorize());
    const Frustum view = BoxFrustum({{-90.0f, -10.0f, 20.0f}, {-60.0f, 10.0f, 30.0f}});
    ASSERT_TRUE(Sectors()->StampVisibleSectors(view));
    u32 stamped = 0;
    for (u32 i = 0; i < Sectors()->GetSectorCount(); ++i)
    {
        // Touched: the sector and every ancestor meet the frustum.
        bool expected = true;
        // The descent from the root stops at a sector the frustum misses, so the expected value
        // has to check the whole chain of parents and not just the sector's own box.
        for (s32 s = (s32)i; s != -1; s = Sectors()->GetSector(s).parent)
            expected = expected && view.IntersectsBox(Sectors()->GetSector(s).box);
        // Sectors are marked by a stamp equal to the manager's current one, so marks from earlier
        // calls go stale without being cleared.
        const bool touched = Sectors()->GetSector(i).visibleStamp == Sectors()->GetVisibleStamp();
        EXPECT_EQ(touched, expected) << "sector " << i;
        stamped += touched;
    }
    // These two bounds make sure the view was a useful one: more than the root was touched, yet
    // part of the tree was skipped.
    EXPECT_GT(stamped, 1u);
    EXPECT_LT(stamped, Sectors()->GetSectorCount());
    // 256 calls return to the same value only if the stamp runs through all 256 byte values;
    // leaving out 0, for example, would end one step further on.
    const u8 before = Sectors()->GetVisibleStamp();
    for (int i = 0; i < 256; ++i)
        Sectors()->StampVisibleSectors(view);
    EXPECT_EQ(Sectors()->GetVisibleStamp(), before) << "the byte stamp wraps at 256";
}

// Pins the byte layout itself, because a save and load that were wrong in the same way would still
// agree with each other.
TEST_F(SceneSectorManagerTest, StoredFormRoundTripsAtItsOffsets)
{
    Shapes({{0, 0, 0}, {100, 0, 0}});
    ASSERT_TRUE(Sectors()->Sectorize());
    File &file = Open();
    ASSERT_TRUE(Sectors()->Save(file));
    const std::string bytes = Bytes();
    const u32 count = Sectors()->GetSectorCount();
    // A sector without a set takes 45 bytes: 12 for the indices, 1 for the axis, 4 for the split,
    // 4 for the set's length and 24 for the box. The last 24 bytes are the limits box.
    ASSERT_EQ(bytes.size(), 52u + count * 45u + 24u);
    u32 n;
    std::memcpy(&n, &bytes[48], 4);
    EXPECT_EQ(n, count);
    u16 depth;
    std::memcpy(&depth, &bytes[4], 2);
    EXPECT_EQ(depth, 10);
    s32 parent;
    std::memcpy(&parent, &bytes[52], 4);
    EXPECT_EQ(parent, -1);
    EXPECT_EQ(bytes[52 + 12], 1) << "the root's axis";
    // The split follows a single axis byte and so lies at the odd offset 65; memcpy reads it
    // without needing alignment.
    f32 split;
    std::memcpy(&split, &bytes[52 + 13], 4);
    EXPECT_EQ(split, 50.0f);

    SceneSectorManager copy;
    ASSERT_TRUE(Load(&copy, bytes, Scene::kFileVersion));
    EXPECT_EQ(copy.GetSectorCount(), count);
    EXPECT_EQ(copy.GetLeafCount(), Sectors()->GetLeafCount());
    File &again = Open();
    copy.Save(again);
    // Saving the loaded copy must give the same bytes, which covers every stored field without
    // comparing them one by one.
    EXPECT_EQ(Bytes(), bytes);

    // Each leaf's set is kept byte for byte.
    const std::string nine = Stored(40, NineSectors());
    SceneSectorManager withSets;
    ASSERT_TRUE(Load(&withSets, nine, 40));
    ASSERT_EQ(withSets.GetSectorCount(), 9u);
    EXPECT_EQ(withSets.GetLeafCount(), 5u);
    ASSERT_NE(withSets.GetSector(4).pvs, nullptr);
    // A stored length of zero leaves the pointer null, so code that uses a sector's set has to
    // check for it.
    EXPECT_EQ(withSets.GetSector(0).pvs, nullptr);
    EXPECT_TRUE(withSets.GetSector(4).pvs->IsVisible(2));
    EXPECT_TRUE(withSets.GetSector(4).pvs->IsVisible(8));
    EXPECT_FALSE(withSets.GetSector(4).pvs->IsVisible(3));
    // The depth is not stored; the load derives it from the parents, here 8 to 3 to 1 to 0.
    EXPECT_EQ(withSets.GetSector(8).depth, 3);
    File &saved = Open();
    withSets.Save(saved);
    EXPECT_EQ(Bytes(), nine);

    // Copy: settings, sectors and sets.
    SceneSectorManager copied;
    ASSERT_TRUE(copied.Copy(withSets));
    File &copyBytes = Open();
    copied.Save(copyBytes);
    EXPECT_EQ(Bytes(), nine);
    EXPECT_EQ(copied.GetLeafCount(), 5u);
    // With separate sets, changing or destroying one manager leaves the other's sets alone.
    EXPECT_NE(copied.GetSector(5).pvs, withSets.GetSector(5).pvs) << "a set of its own";
}

TEST_F(SceneSectorManagerTest, OlderVersionsReadTheirShorterForms)
{
    // Expected values change where a version adds a field: flags from 30, the sample count from
    // 35, the limits from 39. Before that the defaults 0, 8 and -10000 must remain.
    const struct
    {
        u32 version;
        u32 flags;
        u16 pvsSamples;
        f32 limitLow;
    } cases[] = {
        {29, 0, 8, -10000.0f}, {30, 0x2, 8, -10000.0f}, {35, 0x2, 16, -10000.0f}, {39, 0x2, 16, -5.0f}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.version);
        SceneSectorManager manager;
        ASSERT_TRUE(Load(&manager, Stored(c.version, NineSectors()), c.version));
        EXPECT_EQ(manager.GetSectorCount(), 9u);
        EXPECT_EQ(manager.GetFlags(), c.flags);
        // The items and sizes come after the optional flags, so they also show that the reader
        // skipped or read those flags correctly; a mistake would shift them by four bytes.
        EXPECT_EQ(manager.GetMaxItemsPerSector(), 3);
        EXPECT_EQ(manager.GetMinSectorSize().z, 4.0f);
        EXPECT_EQ(manager.GetPVSSampleCount(), c.pvsSamples);
        EXPECT_EQ(manager.GetLimits().min.x, c.limitLow);
    }
    // No sector leaves the tree as it was (empty), and the depth is kept within bounds.
    SceneSectorManager empty;
    ASSERT_TRUE(Load(&empty, Stored(40, {}, 65535), 40));
    EXPECT_EQ(empty.GetSectorCount(), 0u);
    EXPECT_EQ(empty.GetMaxDepth(), SceneSectorManager::kMaxDepthLimit);
}

// Each case damages a single thing in an otherwise loadable section. The load has to check every
// index and length before it relies on them, and must leave the manager empty when it fails.
TEST_F(SceneSectorManagerTest, DamagedStoredTreesAreDropped)
{
    const BoundingBox b = {{0, 0, 0}, {1, 1, 1}};
    std::vector<StoredSector> cycle = NineSectors();
    // Sector 7 already names 3 as its parent, so walking up from either would never reach the
    // root.
    cycle[3].parent = 7;
    std::vector<StoredSector> pastEnd = NineSectors();
    // Nine sectors have the indices 0 to 8, so 9 is the first one past the end.
    pastEnd[2].child1 = 9;
    std::vector<StoredSector> backwards = NineSectors();
    backwards[3].child0 = 1;
    std::vector<StoredSector> oneChild = NineSectors();
    // A sector has both children or none; lookups tell a leaf by its missing children.
    oneChild[3].child1 = -1;
    std::vector<StoredSector> longSet = NineSectors();
    // Nine sectors need two bytes of set, far fewer than these 200.
    longSet[5].pvs = std::string(200, 'x');
    std::vector<StoredSector> rootWithParent = NineSectors();
    rootWithParent[0].parent = 0;
    // The truncated case ends at byte 200, inside the fourth sector, which covers bytes 187 to
    // 231. The last case appends 45 bytes for each of kMaxSectorCount sectors, so the file is long
    // enough for its count and the bound itself has to refuse it.
    const struct
    {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"parent cycle", Stored(40, cycle)},
        {"child past the end", Stored(40, pastEnd)},
        {"child before its parent", Stored(40, backwards)},
        {"one child", Stored(40, oneChild)},
        {"set longer than the tree", Stored(40, longSet)},
        {"root with a parent", Stored(40, rootWithParent)},
        {"set in a tree of two", Stored(40, {{-1, 1, 2, 1, 0.5f, "", b}, {0, -1, -1, 0, 0, "\x01", b}})},
        {"count past the bytes",
         Stored(40, {{-1, -1, -1, 0, 0, "", b}}).replace(48, 4, "\xff\xff\xff\x0f", 4)},
        {"truncated", Stored(40, NineSectors()).substr(0, 200)},
        {"count past the bound, bytes present",
         Stored(40, {{-1, -1, -1, 0, 0, "", b}}).replace(48, 4, "\x01\x00\x01\x00", 4) +
             std::string((size_t)SceneSectorManager::kMaxSectorCount * 45, '\0')},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        SceneSectorManager manager;
        log.Clear();
        EXPECT_FALSE(Load(&manager, c.bytes, 40));
        EXPECT_EQ(manager.GetSectorCount(), 0u);
        EXPECT_EQ(manager.GetLeafCount(), 0u);
        // The point lies inside the boxes of the stored sectors, so a tree that was only partly
        // dropped could still be found here.
        EXPECT_EQ(manager.FindSector({0.5f, 0.5f, 0.5f}), -1);
    }
}

namespace
{
// A scene terrain of 4 x 4 chunks of 16 units from the origin, chunk i reaching from y 0
// to `top(i)`, with its chunk tree.
class SceneSectorTerrainTest : public SceneSectorManagerTest
{
  protected:
    // Takes the height as a function of the chunk number, so a test can tell chunks apart by their
    // tops.
    template <typename Top> Terrain *MakeTerrain(Top top)
    {
        EXPECT_TRUE(scene->CreateTerrain());
        Terrain *terrain = scene->GetTerrain();
        for (u32 i = 0; i < 16; ++i)
        {
            u32 index = 0;
            EXPECT_TRUE(terrain->AddChunk(index));
            // Chunks run along x first, then z: chunk 6 has column 2 and row 1, so it starts at x
            // 32 and z 16. The integer division is intended.
            const f32 x = (i % 4) * 16.0f, z = (i / 4) * 16.0f;
            terrain->SetChunkBoundingBox(index, {{x, 0.0f, z}, {x + 16.0f, top(i), z + 16.0f}});
            terrain->SetChunkPosition(index, {x + 8.0f, 0.0f, z + 8.0f});
        }
        // The order matters: the bounds come from the chunk boxes set above, and the chunk tree is
        // built from the finished terrain.
        terrain->ComputeBounds();
        EXPECT_TRUE(terrain->GetChunkTree().Build(terrain));
        return terrain;
    }
    Terrain *FlatTerrain()
    {
        return MakeTerrain([](u32) { return 20.0f; });
    }
};
} // namespace

TEST_F(SceneSectorTerrainTest, TheTerrainBoundsTheRootBox)
{
    FlatTerrain();
    // Depth 0 keeps the tree to its root, so sector 0 shows the bounds alone.
    Sectors()->SetMaxDepth(0);
    ASSERT_TRUE(Sectors()->Sectorize());
    // The terrain's box with a tenth of its height added below and above.
    BoundingBox root = Sectors()->GetSector(0).box;
    EXPECT_EQ(root.min.x, 0.0f);
    EXPECT_EQ(root.max.z, 64.0f);
    EXPECT_EQ(root.min.y, -2.0f);
    EXPECT_EQ(root.max.y, 22.0f);

    // A shape far off: with the terrain bounding the tree it widens the height only.
    Shapes({{200.0f, 50.0f, 0.0f}});
    // The shape's box reaches x 200.5 and y 50.5. Bounded by the terrain, the root keeps x at 64
    // and takes only the height; once the setting is off, x grows as well.
    Sectors()->SetTerrainBounded(true);
    ASSERT_TRUE(Sectors()->Sectorize());
    root = Sectors()->GetSector(0).box;
    EXPECT_EQ(root.max.x, 64.0f);
    EXPECT_GT(root.max.y, 50.0f);
    Sectors()->SetTerrainBounded(false);
    ASSERT_TRUE(Sectors()->Sectorize());
    root = Sectors()->GetSector(0).box;
    EXPECT_GT(root.max.x, 199.0f);
    EXPECT_GT(root.max.y, 50.0f);
}

TEST_F(SceneSectorTerrainTest, ChunksCountAsItemsAndTreeNodesTakeTheirSectors)
{
    Terrain *terrain = FlatTerrain();
    // At most four items a sector: the sixteen chunks split the root on z, then each half
    // on x, into quarters of four chunks.
    Sectors()->SetMaxItemsPerSector(4);
    // Sixteen chunks exceed four, as do the eight in each half, while the four in a quarter do
    // not: 1 + 2 + 4 = 7 sectors. The root is 64 long on both x and z, and the tie goes to z.
    ASSERT_TRUE(Sectors()->Sectorize());
    ASSERT_EQ(Sectors()->GetSectorCount(), 7u);
    EXPECT_EQ(Sectors()->GetSector(0).axis, 3);
    EXPECT_EQ(Sectors()->GetSector(0).split, 32.0f);
    EXPECT_EQ(Sectors()->GetLeafCount(), 4u);

    // Every node of the chunk tree has the sector of its box.
    const TerrainChunkTree &tree = terrain->GetChunkTree();
    // One root, four quarters and sixteen single chunks.
    ASSERT_EQ(tree.GetNodeCount(), 21u);
    for (u32 i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TerrainChunkTreeNode &node = *tree.GetNode(i);
        EXPECT_EQ(node.object->sector, Sectors()->FindSectorForBox(0, node.bounds)) << i;
        // Levels count up from the chunks at 0 to the tree's root at 2. The root's box crosses the
        // split at 32 and stays in sector 0; a quarter or a chunk fits into one quarter sector.
        EXPECT_EQ(node.object->sector != 0, node.level < 2) << i;
        if (node.level < 2)
        {
            EXPECT_TRUE(Sectors()->IsLeaf(node.object->sector)) << i;
        }
    }

    // Splits at item bounds need items: the chunks are items.
    Sectors()->SetMaxItemsPerSector(0);
    Sectors()->SetSplitAtItemBounds(true);
    // One level of splitting allows three sectors at most, so the root's split can be checked by
    // itself.
    Sectors()->SetMaxDepth(1);
    ASSERT_TRUE(Sectors()->Sectorize());
    EXPECT_EQ(Sectors()->GetSectorCount(), 3u);
    // The chunk faces lie at multiples of 16 and the root's centre at 32, so the nearest face is
    // exactly the centre.
    EXPECT_EQ(Sectors()->GetSector(0).split, 32.0f) << "on the chunk face nearest the centre";
}

TEST_F(SceneSectorTerrainTest, TheHighestChunkTopInABox)
{
    // Lower than the top of any chunk, so an untouched result can be told from a found one.
    f32 top = -1.0f;
    EXPECT_FALSE(Sectors()->GetHighestChunkTop({{0, 0, 0}, {64, 64, 64}}, top)) << "no terrain";
    // The tops run from 10 to 25 in chunk order, so the height returned names the chunk it came
    // from.
    MakeTerrain([](u32 i) { return 10.0f + i; });
    // The first two columns of the first two rows: chunks 0, 1, 4, 5.
    EXPECT_TRUE(Sectors()->GetHighestChunkTop({{0, -1, 0}, {32, 100, 32}}, top));
    // Chunk 5 is the highest of the four: 10 + 5.
    EXPECT_EQ(top, 15.0f);
    EXPECT_TRUE(Sectors()->GetHighestChunkTop({{0, -1, 0}, {64, 100, 64}}, top));
    EXPECT_EQ(top, 25.0f);
    top = -1.0f;
    // Pulled in by one unit on each side, the box cuts through all four chunks. Only chunks
    // entirely inside count, and on failure the output keeps its old value.
    EXPECT_FALSE(Sectors()->GetHighestChunkTop({{1, -1, 1}, {31, 100, 31}}, top)) << "no chunk wholly inside";
    EXPECT_EQ(top, -1.0f);
    // The rule covers height too: tops 10 and 11 fit under 12, while 14 and 15 do not.
    EXPECT_TRUE(Sectors()->GetHighestChunkTop({{0, -1, 0}, {32, 12, 32}}, top));
    EXPECT_EQ(top, 11.0f) << "chunks 4 and 5 reach past the box";
    // Even the lowest chunk, with its top at 10, rises above 9.5, so none is left.
    EXPECT_FALSE(Sectors()->GetHighestChunkTop({{0, -1, 0}, {32, 9.5f, 32}}, top));
}
