// The navigation mesh: build, stored form, node queries and the path search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "EngineCore/HighLevel/Scene/NavigationMeshFixture.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"

namespace
{
// Follows a navigation mesh from loose points to finished paths. Nodes go in through AddNode or
// Grid; Build sorts and thins them, links neighbours and derives border flags, lookup table and
// clusters, and the queries and FindPath then work on that data. Build reorders and drops nodes,
// so an index holds only until the next build and is looked up again by position with At. Save and
// Load carry the same data as bytes, which the storage tests patch at fixed offsets. The counter
// here belongs to the busy tick callback of the first test.
int busyTicks = 0;
// The callback receives nothing but the kernel, so its count has to live outside it, and the test
// zeroes it before building.
void CountBusyTick(Kernel *)
{
    ++busyTicks;
}
} // namespace

class SceneNavigationManagerTest : public NavigationMeshFixture
{
  protected:
    // Copies the result into a vector so that whole paths can be compared at once. The order is
    // that of FindPath: goal first, start last.
    std::vector<u32> PathOf(s32 start, s32 goal, bool *found)
    {
        Array<u32> path;
        *found = mesh->FindPath(start, goal, path);
        return std::vector<u32>(path.items, path.items + path.count);
    }
    // Looks at the links of a only, so a link that exists just from b to a does not count.
    bool Linked(s32 a, s32 b) const
    {
        for (s32 link : mesh->GetNode(a)->links)
        {
            if (link == b)
                return true;
        }
        return false;
    }
    // The stored form as bytes, with a writer for sections of older versions.
    std::string Saved()
    {
        File file;
        OpenFile(file);
        EXPECT_TRUE(mesh->Save(file));
        return std::string(reinterpret_cast<const char *>(file.GetData()), file.GetSize());
    }
    bool LoadBytes(SceneNavigationManager &target, const std::string &bytes)
    {
        File file;
        OpenFile(file);
        file.Append(static_cast<u32>(bytes.size()), bytes.data());
        // Appending leaves the cursor behind the bytes, and Load reads from the cursor, so it must
        // go back to the start.
        file.SetCursor(0);
        return target.Load(file);
    }
};

TEST_F(SceneNavigationManagerTest, EmptyBuildLogsEveryStepAndQueriesFindNothing)
{
    busyTicks = 0;
    kernel->SetBusyTickService(CountBusyTick);
    log.Clear();
    EXPECT_TRUE(mesh->Build());
    // The service is taken out before the checks so that nothing after the build adds to the
    // count.
    kernel->SetBusyTickService(nullptr);
    const char *steps[] = {
        "sorting nodes...",         "sorted nodes in 0s",         "cleaning nodes...",
        "cleaned nodes in 0s",      "connecting nodes...",        "connected nodes in 0s",
        "finding border nodes...",  "found border nodes in 0s",   "building lookup table...",
        "built lookup table in 0s", "building clusters table...", "built clusters table in 0s",
        "checking integrity...",    "checked integrity in 0s"};
    // Seven steps log a start and an end line each, which makes 14, and the debug summary is the
    // fifteenth.
    ASSERT_EQ(log.messages.size(), 15u);
    for (size_t i = 0; i < 14; ++i)
        EXPECT_EQ(log.messages[i], std::string("Navigation mesh : ") + steps[i]);
    EXPECT_TRUE(log.Logged(kLogDebug, "Navigation mesh updated : 0 nodes (0Ko+0Ko)"));
    EXPECT_EQ(busyTicks, 15);
    Vector3 out;
    EXPECT_EQ(mesh->FindLookupNode({0, 0, 0}), -1);
    EXPECT_EQ(mesh->FindNearestNode({0, 0, 0}), -1);
    // Cluster 0 does not exist in an empty mesh, so asking for it by number must give -1 as well,
    // here and for the random node.
    EXPECT_EQ(mesh->FindNearestNodeInCluster({0, 0, 0}, 0), -1);
    EXPECT_EQ(mesh->GetRandomNode(-1), -1);
    EXPECT_EQ(mesh->GetRandomNode(0), -1);
    EXPECT_FALSE(mesh->GetClosestPoint({0, 0, 0}, out));
}

TEST_F(SceneNavigationManagerTest, ColumnKeepsNodesAtLeastOnePointSixSpacingsApart)
{
    struct Case
    {
        // The limit is 1.6 times the spacing, which is 1 here, and it is inclusive: a gap of 1.5
        // drops the lower node, a gap of exactly 1.6 keeps both.
        f32 gap;
        u32 kept;
    } cases[] = {{1.5f, 1}, {1.6f, 2}, {3.0f, 2}};
    for (const Case &c : cases)
    {
        mesh->Clear();
        mesh->AddNode({0, 0, 0});
        mesh->AddNode({0, c.gap, 0});
        mesh->Build();
        ASSERT_EQ(mesh->GetNodeCount(), c.kept) << c.gap;
        EXPECT_EQ(mesh->GetNode(0)->position.y, c.gap) << "the highest node comes first and stays";
        if (c.kept == 2)
        {
            // Nodes above each other share x and z and are not neighbours, however many of them
            // the column keeps.
            EXPECT_FALSE(Linked(0, 1));
        }
    }
}

TEST_F(SceneNavigationManagerTest, NeighboursLinkOnlyWithinOneSpacingOfHeight)
{
    struct Case
    {
        // The height limit is exclusive: a difference of exactly one spacing breaks the link,
        // 0.999 keeps it, upwards or downwards.
        f32 dy;
        bool linked;
    } cases[] = {{1.0f, false}, {0.999f, true}, {-0.999f, true}, {0.0f, true}};
    for (const Case &c : cases)
    {
        mesh->Clear();
        mesh->AddNode({0, 0, 0});
        mesh->AddNode({1, c.dy, 0});
        mesh->Build();
        const s32 a = At(0, 0), b = At(1, 0, c.dy);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        // Slot 2 looks towards +x and slot 3 towards -x, so one link is checked from both of its
        // ends.
        EXPECT_EQ(mesh->GetNode(a)->links[2] == b, c.linked) << c.dy;
        EXPECT_EQ(mesh->GetNode(b)->links[3] == a, c.linked) << c.dy;
    }
}

TEST_F(SceneNavigationManagerTest, SlotsBorderFlagsAndLookupTable)
{
    mesh->SetSpacing(2.0f);
    Grid(3, 3);
    ASSERT_EQ(mesh->GetNodeCount(), 9u);
    const s32 c = At(2, 2);
    const struct
    {
        // Neighbour positions in slot order around the centre (2, 2): -z, +z, +x, -x, then the
        // diagonals (+x, -z), (+x, +z), (-x, -z), (-x, +z). They lie 2 apart because neighbours
        // are sought one spacing away.
        f32 x, z;
    } slots[8] = {{2, 0}, {2, 4}, {4, 2}, {0, 2}, {4, 0}, {4, 4}, {0, 0}, {0, 4}};
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(mesh->GetNode(c)->links[s], At(slots[s].x, slots[s].z)) << "slot " << s;
    EXPECT_EQ(mesh->GetNode(c)->flags & SceneNavigationNode::kFlagBorder, 0);
    EXPECT_NE(mesh->GetNode(At(0, 0))->flags & SceneNavigationNode::kFlagBorder, 0);
    // The table has one entry for each distinct x, so nine nodes at x = 0, 2 and 4 need three.
    EXPECT_EQ(mesh->GetLookupEntryCount(), 3u);
    // A node takes 72 bytes and a lookup entry 12, giving 648 + 36 = 684.
    EXPECT_EQ(mesh->GetMemorySize(), 9u * 72 + 3u * 12);
    // Sorted: x ascending, then z.
    for (u32 i = 1; i < 9; ++i)
    {
        const Vector3 &a = mesh->GetNode(i - 1)->position, &b = mesh->GetNode(i)->position;
        EXPECT_TRUE(a.x < b.x || (a.x == b.x && a.z < b.z));
    }

    // A plus shape: the centre misses only diagonals and is no border node.
    mesh->Clear();
    for (const Vector3 &p :
         {Vector3{2, 0, 2}, Vector3{2, 0, 0}, Vector3{2, 0, 4}, Vector3{0, 0, 2}, Vector3{4, 0, 2}})
        mesh->AddNode(p);
    mesh->Build();
    EXPECT_EQ(mesh->GetNode(At(2, 2))->flags & SceneNavigationNode::kFlagBorder, 0);
    // The tip at (2, 0) lacks straight neighbours, and one missing straight slot is enough to make
    // a border node.
    EXPECT_NE(mesh->GetNode(At(2, 0))->flags & SceneNavigationNode::kFlagBorder, 0);
}

TEST_F(SceneNavigationManagerTest, ClustersPartitionNodesInDepthFirstPreOrder)
{
    Grid(4, 3);
    // The second grid starts at (10, 10), far more than one spacing from the first, so no link
    // joins them and they form separate clusters.
    Grid(2, 2, 0.0f, 10.0f, 10.0f);
    ASSERT_EQ(mesh->GetClusterCount(), 2u);
    std::vector<int> seen(mesh->GetNodeCount(), 0);
    for (s32 c = 0; c < 2; ++c)
    {
        const u32 *list;
        const u32 n = mesh->GetClusterNodes(c, &list);
        // The recursive walk of links in slot order from the cluster's first node.
        std::vector<u32> expected;
        // The marks start afresh for each cluster. A link that led into the other cluster would
        // therefore be followed and make the lists differ.
        std::vector<bool> taken(mesh->GetNodeCount(), false);
        std::function<void(u32)> walk = [&](u32 i)
        {
            taken[i] = true;
            expected.push_back(i);
            for (s32 link : mesh->GetNode(i)->links)
                if (link >= 0 && !taken[link])
                    walk(static_cast<u32>(link));
        };
        walk(list[0]);
        ASSERT_EQ(std::vector<u32>(list, list + n), expected);
        for (u32 k = 0; k < n; ++k)
        {
            ++seen[list[k]];
            EXPECT_EQ(mesh->GetNode(list[k])->cluster, c);
        }
    }
    // A count of exactly one for every node shows that the clusters neither overlap nor leave a
    // node out.
    for (int s : seen)
        EXPECT_EQ(s, 1);
}

TEST_F(SceneNavigationManagerTest, LongCorridorFloodsWithoutDeepRecursion)
{
    // Each node of this line leads to just one new node, so a recursive flood would go 30000 calls
    // deep and could exhaust the stack. The build has to keep its own list of pending nodes.
    Grid(1, 30000);
    EXPECT_EQ(mesh->GetClusterCount(), 1u);
    const u32 *list;
    EXPECT_EQ(mesh->GetClusterNodes(0, &list), 30000u);
}

TEST_F(SceneNavigationManagerTest, StoredFormRoundTripsAtItsOffsets)
{
    Grid(3, 2);
    // These flags are set after the build and describe a passing state, so they are written out
    // but dropped on load.
    mesh->GetNode(1)->flags |= SceneNavigationNode::kFlagInUse | SceneNavigationNode::kFlagDisabled;
    const std::string bytes = Saved();
    const u32 n = 6, l = 3;
    // The head is 9 bytes: version 1, spacing 4, node count 4. A node record is 50: flags 2,
    // position 12, eight links 32, cluster 4. The lookup count and the cluster count add 4 each,
    // which makes the 17. The single cluster then stores its length and six indices. In total 17 +
    // 300 + 36 + 4 + 24 = 381 bytes.
    ASSERT_EQ(bytes.size(), 17u + 50 * n + 12 * l + 4 + 4 * n);
    u32 v;
    f32 f;
    EXPECT_EQ(bytes[0], 6);
    std::memcpy(&f, &bytes[1], 4);
    EXPECT_EQ(f, 1.0f);
    std::memcpy(&v, &bytes[5], 4);
    EXPECT_EQ(v, n);
    // Node 5 starts at 9 + 50 * 5 = 259, and its x follows the two flag bytes, at 261.
    std::memcpy(&f, &bytes[9 + 2 + 50 * 5], 4);
    EXPECT_EQ(f, mesh->GetNode(5)->position.x);
    std::memcpy(&v, &bytes[9 + 50 * n], 4);
    EXPECT_EQ(v, l);
    std::memcpy(&v, &bytes[13 + 50 * n + 12 * l], 4);
    EXPECT_EQ(v, 1u);

    SceneNavigationManager copy;
    ASSERT_TRUE(LoadBytes(copy, bytes));
    ASSERT_EQ(copy.GetNodeCount(), n);
    for (u32 i = 0; i < n; ++i)
    {
        const SceneNavigationNode *a = mesh->GetNode(i), *b = copy.GetNode(i);
        EXPECT_EQ(b->position, a->position);
        EXPECT_EQ(std::memcmp(a->links, b->links, sizeof(a->links)), 0);
        EXPECT_EQ(b->cluster, a->cluster);
        // Loading keeps the low byte of the flags and clears the high one.
        EXPECT_EQ(b->flags, a->flags & 0xFF);
    }
    EXPECT_EQ(copy.GetLookupEntryCount(), l);
    EXPECT_EQ(copy.GetClusterCount(), 1u);
    // Saving the copy gives the same bytes but for the two cleared flags.
    SceneNavigationManager *saved = mesh;
    // Saved writes whatever mesh points to, so the member is turned to the copy for one call. It
    // must be turned back at once, since the copy dies with this test.
    mesh = &copy;
    std::string again = Saved();
    mesh = saved;
    again[9 + 50] = bytes[9 + 50] & 0xFF;
    std::string expected = bytes;
    // Node 1 starts at byte 59, after the head and one record, so byte 60 is the high byte of its
    // flags, which loading has cleared.
    expected[9 + 50 + 1] = 0;
    EXPECT_EQ(again.substr(0, 9 + 50), expected.substr(0, 9 + 50));
    EXPECT_EQ(again.substr(9 + 51), expected.substr(9 + 51));
}

// Sections of versions 1 to 5, written here field by field, are rebuilt from the positions.
TEST_F(SceneNavigationManagerTest, OlderVersionsAreReadAndRebuilt)
{
    for (u8 version = 1; version <= 5; ++version)
    {
        for (f32 currentSpacing : {1.0f, 2.0f})
        {
            File file;
            OpenFile(file);
            file.WriteByte(version);
            // The spacing is stored from version 3 on. Earlier sections have none, and the loader
            // then keeps the spacing the target already has.
            if (version >= 3)
                file.WriteFloat(2.0f);
            file.WriteUInt32(2);
            for (f32 x : {2.0f, 0.0f})
            {
                // The stored flags must not survive the rebuild: further down just the border flag
                // is left.
                file.WriteUInt16(0x0301);
                file.WriteFloat(x);
                file.WriteFloat(0);
                file.WriteFloat(0);
                // Four links are stored before version 4 and eight from then on. The value 77
                // points past the two nodes, so a loader that trusted it would show up below.
                for (u32 k = 0; k < (version >= 4 ? 8u : 4u); ++k)
                    file.WriteInt32(77);
            }
            if (version >= 2)
            {
                // One lookup entry with a row and indices that match no node; it has to be read
                // past and replaced by the build.
                file.WriteUInt32(1);
                file.WriteFloat(5.0f);
                file.WriteUInt32(9);
                file.WriteUInt32(9);
            }
            file.SetCursor(0);
            SceneNavigationManager loaded;
            loaded.SetSpacing(currentSpacing);
            ASSERT_TRUE(loaded.Load(file)) << int(version);
            const f32 spacing = version >= 3 ? 2.0f : currentSpacing;
            EXPECT_EQ(loaded.GetSpacing(), spacing);
            ASSERT_EQ(loaded.GetNodeCount(), 2u);
            EXPECT_EQ(loaded.GetNode(0)->position.x, 0.0f) << "sorted by the build";
            // The nodes are 2 apart. With spacing 2 they link through slot +x and form one
            // cluster; with spacing 1 they stay apart as two. So version 2 gives either result
            // depending on the target, version 3 just the first.
            EXPECT_EQ(loaded.GetNode(0)->links[2], spacing == 2.0f ? 1 : -1);
            EXPECT_EQ(loaded.GetNode(0)->flags, SceneNavigationNode::kFlagBorder);
            EXPECT_EQ(loaded.GetLookupEntryCount(), spacing == 2.0f ? 2u : 2u);
            EXPECT_EQ(loaded.GetClusterCount(), spacing == 2.0f ? 1u : 2u);
        }
    }
}

// Damaged sections: the mesh is rebuilt from readable positions, or dropped with an error.
TEST_F(SceneNavigationManagerTest, DamagedSectionsAreRebuiltOrDropped)
{
    Grid(2, 2);
    const std::string good = Saved();
    const u32 n = 4, l = 2;
    // Takes the bytes by value and overwrites four of them, so the good section stays intact for
    // the next case.
    auto put = [](std::string s, size_t at, u32 v)
    {
        std::memcpy(&s[at], &v, 4);
        return s;
    };
    const f32 nan = std::nanf("");
    u32 nanBits;
    std::memcpy(&nanBits, &nan, 4);
    struct Case
    {
        const char *name;
        std::string bytes;
        // True where the damage is in data that Build can derive again, so all four nodes survive.
        // False where positions, counts or the head are unusable, so Load fails and leaves the
        // mesh empty.
        bool kept;
    } cases[] = {
        {"link past the nodes", put(good, 9 + 14, 4), true},
        {"negative link", put(good, 9 + 14 + 4, 0xFFFFFFF0u), true},
        {"node cluster past the clusters", put(good, 9 + 46, 3), true},
        {"lookup range past the nodes", put(good, 13 + 50 * n + 8, 100), true},
        {"cluster entry past the nodes", put(good, 13 + 50 * n + 12 * l + 4 + 4, 1000), true},
        {"cluster list longer than the nodes", put(good, 13 + 50 * n + 12 * l + 4, 0x40000000u), true},
        {"cluster count beyond the bytes", put(good, 13 + 50 * n + 12 * l, 0xFFFFFFFFu), true},
        {"lookup count beyond the bytes", put(good, 9 + 50 * n, 0x10000000u), true},
        {"node count beyond the bytes", put(good, 5, 0x7FFFFFFFu), false},
        {"truncated node records", good.substr(0, 9 + 50 * 3), false},
        {"position not a number", put(good, 9 + 2, nanBits), false},
        {"unknown version", std::string(1, '\x07') + good.substr(1), false},
        {"zero spacing", put(good, 1, 0), false},
        {"empty section", std::string(), false},
    };
    // Offsets follow the stored layout with n = 4 and l = 2: links begin 14 bytes into a node
    // record and its cluster 46. A link of 4 is the first bad index, as the last node is 3. The
    // list length 0x40000000 times 4 bytes wraps to 0 in 32 bits, so a size check done in u32
    // would let it through.
    for (const Case &c : cases)
    {
        log.Clear();
        SceneNavigationManager loaded;
        EXPECT_EQ(LoadBytes(loaded, c.bytes), c.kept) << c.name;
        // Damage must be reported in either case, also when the rebuild succeeds and Load returns
        // true.
        EXPECT_FALSE(log.errors.empty() && log.warnings.empty()) << c.name;
        ASSERT_EQ(loaded.GetNodeCount(), c.kept ? n : 0u) << c.name;
        if (c.kept)
        {
            EXPECT_EQ(loaded.GetClusterCount(), 1u) << c.name;
            for (u32 i = 0; i < n; ++i)
            {
                for (s32 link : loaded.GetNode(i)->links)
                    EXPECT_TRUE(link >= -1 && link < static_cast<s32>(n)) << c.name;
            }
        }
        // Queries and searches stay inside the mesh whatever was read.
        Array<u32> path;
        // The results are not compared: the calls have to stay within bounds, also on the empty
        // mesh of a dropped section.
        loaded.FindPath(0, 3, path);
        loaded.FindLookupNode({0.5f, 0, 0.5f});
        loaded.GetRandomNode(0);
    }
}

TEST_F(SceneNavigationManagerTest, LookupPicksTheLargerRowOnTiesAndTheNearestHeight)
{
    mesh->AddNode({0, 0, 0});
    mesh->AddNode({1, 0, 0});
    mesh->AddNode({1, 5, 0});
    mesh->AddNode({1, 10, 0});
    mesh->Build();
    ASSERT_EQ(mesh->GetNodeCount(), 4u);
    // The row is chosen first, by x: 0.5 is as near to 0 as to 1 and goes to the larger, 0.49 goes
    // to 0.
    EXPECT_EQ(mesh->FindLookupNode({0.5f, 0, 0}), At(1, 0, 0));
    EXPECT_EQ(mesh->FindLookupNode({0.49f, 0, 0}), At(0, 0, 0));
    // Within the column the nearest height decides: 6 is 1 from the node at 5 and 4 from the one
    // at 10.
    EXPECT_EQ(mesh->FindLookupNode({1, 6, 0}), At(1, 0, 5));
    EXPECT_EQ(mesh->FindLookupNode({1, 9, 0}), At(1, 0, 10));
    EXPECT_EQ(mesh->FindLookupNode({1, -3, 0}), At(1, 0, 0));
    // There is no distance limit: a point beyond the last row still gets that row.
    EXPECT_EQ(mesh->FindLookupNode({7, 0, 0}), At(1, 0, 0));
}

TEST_F(SceneNavigationManagerTest, NearestNodesSkipDisabledOnes)
{
    Grid(3, 3);
    const s32 centre = At(1, 1);
    mesh->EnableNodesInBox({{1, 0, 1}, {1, 0, 1}}, false);
    EXPECT_NE(mesh->GetNode(centre)->flags & SceneNavigationNode::kFlagDisabled, 0) << "the box is inclusive";
    // The disabled centre would be nearest at 0.1. Of the rest, (2, 1) is 0.9 away and (0, 1) is
    // 1.1, so the shifted query has a single right answer.
    EXPECT_EQ(mesh->FindNearestNode({1.1f, 0, 1.0f}), At(2, 1));
    EXPECT_EQ(mesh->FindNearestNodeInCluster({1.1f, 0, 1.0f}, 0), At(2, 1));
    // A cluster number past the last one gives -1 and is not used as an index.
    EXPECT_EQ(mesh->FindNearestNodeInCluster({1, 0, 1}, 5), -1);
    mesh->EnableNodesInBox({{0, 0, 0}, {2, 0, 2}}, false);
    EXPECT_EQ(mesh->FindNearestNode({1, 0, 1}), -1);
    EXPECT_EQ(mesh->FindNearestNodeInCluster({1, 0, 1}, 0), -1);
    mesh->EnableNodesInBox({{0, 0, 0}, {2, 0, 2}}, true);
    EXPECT_EQ(mesh->FindNearestNode({1, 0, 1}), centre);
}

TEST_F(SceneNavigationManagerTest, RandomNodeOfSmallClusters)
{
    mesh->AddNode({0, 0, 0});
    mesh->AddNode({10, 0, 0});
    mesh->AddNode({11, 0, 0});
    mesh->Build();
    ASSERT_EQ(mesh->GetClusterCount(), 2u);
    const u32 *one, *two;
    ASSERT_EQ(mesh->GetClusterNodes(0, &one), 1u);
    ASSERT_EQ(mesh->GetClusterNodes(1, &two), 2u);
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_EQ(mesh->GetRandomNode(0), static_cast<s32>(one[0]));
        // In a cluster of two the draw gives its first node each time.
        EXPECT_EQ(mesh->GetRandomNode(1), static_cast<s32>(two[0]));
        const s32 any = mesh->GetRandomNode(-1);
        // Drawing from the whole mesh gives index 0 or 1, the first nodes of the two clusters;
        // index 2, at x = 11, does not come up.
        EXPECT_TRUE(any >= 0 && any < 2);
    }
    EXPECT_EQ(mesh->GetRandomNode(2), -1);
}

TEST_F(SceneNavigationManagerTest, ClosestPointNormalAndSelectionRemoval)
{
    Grid(3, 3);
    Vector3 out;
    // The result lies on a link and not just on a node. From the nearest node (1, 1) the link to
    // (2, 1) passes the query at 0.1 in the plane, the diagonal to (2, 2) at about 0.14, and the
    // link to (1, 2) at 0.3, so the point is (1.3, 0, 1).
    ASSERT_TRUE(mesh->GetClosestPoint({1.3f, 2.0f, 1.1f}, out));
    EXPECT_NEAR(out.x, 1.3f, 1e-5f);
    EXPECT_NEAR(out.z, 1.0f, 1e-5f);
    EXPECT_EQ(out.y, 0.0f);
    const Vector3 normal = mesh->ComputeNodeNormal(At(1, 1));
    EXPECT_NEAR(normal.y, 1.0f, 1e-6f);
    EXPECT_NEAR(normal.x, 0.0f, 1e-6f);

    log.Clear();
    // With nothing selected the call still succeeds and logs the summary. The sizes are cut to
    // whole Ko, so 684 bytes show as 0.
    EXPECT_TRUE(mesh->RemoveSelectedNodes());
    EXPECT_TRUE(log.Logged(kLogDebug, "Navigation mesh updated : 9 nodes (0Ko+0Ko)"));
    // Both nodes are marked before the removal, since it renumbers the ones that stay.
    mesh->GetNode(At(1, 1))->selection = 1;
    mesh->GetNode(At(0, 0))->selection = 1;
    EXPECT_TRUE(mesh->RemoveSelectedNodes());
    EXPECT_EQ(mesh->GetNodeCount(), 7u);
    EXPECT_EQ(At(1, 1), -1);
}

TEST_F(SceneNavigationManagerTest, CopyTakesTheMeshAndSpacing)
{
    mesh->SetSpacing(2.0f);
    Grid(2, 3);
    SceneNavigationManager copy;
    EXPECT_TRUE(copy.Copy(*mesh));
    EXPECT_EQ(copy.GetSpacing(), 2.0f);
    EXPECT_EQ(copy.GetNodeCount(), 6u);
    EXPECT_EQ(copy.GetClusterCount(), 1u);
    // Equal indices from both meshes show that the copy keeps the node order.
    EXPECT_EQ(copy.FindNearestNode({2, 0, 2}), mesh->FindNearestNode({2, 0, 2}));
}

// ---- Path search ----

TEST_F(SceneNavigationManagerTest, PathBetweenNeighboursAndToItself)
{
    Grid(3, 3);
    Array<u32> path;
    path.Add(99);
    // A path from a node to itself succeeds but adds nothing, so the 99 put in before stays the
    // sole entry.
    EXPECT_TRUE(mesh->FindPath(At(0, 0), At(0, 0), path));
    ASSERT_EQ(path.count, 1u);
    EXPECT_TRUE(mesh->FindPath(At(0, 0), At(1, 0), path));
    ASSERT_EQ(path.count, 3u);
    // FindPath appends and does not clear the array, so a caller who reuses one must empty it
    // first.
    EXPECT_EQ(path.items[0], 99u);
    EXPECT_EQ(path.items[1], static_cast<u32>(At(1, 0)));
    EXPECT_EQ(path.items[2], static_cast<u32>(At(0, 0)));
    bool found;
    // Diagonal neighbours are one step apart, so the path holds just the two ends.
    EXPECT_EQ(PathOf(At(0, 0), At(1, 1), &found), (std::vector<u32>{(u32)At(1, 1), (u32)At(0, 0)}));
    EXPECT_TRUE(found);
    EXPECT_TRUE(PathOf(-1, At(1, 1), &found).empty());
    EXPECT_FALSE(found);
    // Nine nodes have indices 0 to 8, so 9 is the first one out of range.
    EXPECT_TRUE(PathOf(At(0, 0), 9, &found).empty());
    EXPECT_FALSE(found);
}

TEST_F(SceneNavigationManagerTest, PathsAvoidDisabledAndInUseNodesButReachAnInUseGoal)
{
    // A corridor of five nodes along x, and one apart.
    Grid(5, 1);
    mesh->AddNode({20, 0, 0});
    // The build takes in the corridor's nodes together with the new one, and the indices are
    // looked up only after it.
    mesh->Build();
    const s32 a = At(0, 0), mid = At(2, 0), end = At(4, 0);
    bool found;
    EXPECT_EQ(PathOf(a, end, &found).size(), 5u);
    mesh->GetNode(end)->flags |= SceneNavigationNode::kFlagInUse;
    // Being in use blocks a node on the way but not as the goal, so the full path of five remains.
    EXPECT_EQ(PathOf(a, end, &found).size(), 5u);
    EXPECT_TRUE(found);
    mesh->GetNode(mid)->flags |= SceneNavigationNode::kFlagInUse;
    EXPECT_TRUE(PathOf(a, end, &found).empty());
    EXPECT_FALSE(found);
    // The assignment also clears the in-use flag, so this failure is due to the disabled flag
    // alone.
    mesh->GetNode(mid)->flags = SceneNavigationNode::kFlagDisabled;
    PathOf(a, end, &found);
    EXPECT_FALSE(found);
    PathOf(a, At(20, 0), &found);
    EXPECT_FALSE(found);
}

TEST_F(SceneNavigationManagerTest, PathIsALinkedChainAndStaysTheSameAcrossStampResets)
{
    Grid(8, 8);
    // A wall with one gap.
    for (f32 z = 0; z < 7; ++z)
        mesh->GetNode(At(4, z))->flags |= SceneNavigationNode::kFlagDisabled;
    bool found;
    // The wall closes x = 4 for z = 0 to 6. No link spans more than one spacing, so a path from x
    // = 0 to x = 7 must cross that column at (4, 7).
    const std::vector<u32> first = PathOf(At(0, 0), At(7, 0), &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(first.front(), static_cast<u32>(At(7, 0)));
    EXPECT_EQ(first.back(), static_cast<u32>(At(0, 0)));
    // The list runs from goal to start, so each node must link to the entry before it, which is
    // the direction of travel.
    for (size_t i = 1; i < first.size(); ++i)
        EXPECT_TRUE(Linked(first[i], first[i - 1]));
    EXPECT_TRUE(std::find(first.begin(), first.end(), static_cast<u32>(At(4, 7))) != first.end());
    // 130 searches cross the one that clears every stamp (the 126th).
    for (int i = 0; i < 130; ++i)
        ASSERT_EQ(PathOf(At(0, 0), At(7, 0), &found), first) << i;
}
