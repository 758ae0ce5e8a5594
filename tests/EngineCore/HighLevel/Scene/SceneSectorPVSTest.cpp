// Visibility sets: their storage, and the computation over a sector tree: close sectors,
// scenes without occluders, a wall that hides one half of a scene from the other, the
// propagation to inner sectors, progress reports, cancelling and the cull ratio.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/ShapeTestSupport.h"
#include "EngineCore/HighLevel/Scene/SceneFixture.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorPVS.h"

namespace
{
// RecordProgress takes no arguments, so these variables carry what it needs: where to write, which
// manager to read and at which text to cancel. SetUp points them at the running test's fixture and
// TearDown sets the pointers back to null, so nothing is left pointing into a destroyed fixture.
std::vector<std::string> *reports = nullptr;
SceneSectorManager *cancelling = nullptr;
std::string cancelAt;

// Called by the manager through onProgress while it computes. It joins the detail text and the
// position into one line, such as "Sector 3 of 12 @3", and records it before it may cancel, so the
// report that triggered a cancel is in the list too.
void RecordProgress()
{
    if (!reports || !cancelling)
        return;
    // The text is copied while the fields are locked, because the manager may replace it. The lock
    // is released before Cancel is called further down.
    cancelling->LockFields();
    const std::string detail = cancelling->detail.GetBuffer();
    cancelling->UnlockFields();
    const std::string line = detail + " @" + std::to_string(cancelling->position.load());
    // Only the last line is compared, so a report repeated in succession is kept once, while the
    // same text may still appear again later.
    if (reports->empty() || reports->back() != line)
        reports->push_back(line);
    // The comparison uses the detail text without the position. An empty cancelAt means the run is
    // never cancelled.
    if (!cancelAt.empty() && detail == cancelAt)
        cancelling->Cancel();
}

class SceneSectorPVSTest : public SceneFixture
{
  protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        sectors = scene->GetSectorManager();
        ASSERT_NE(sectors, nullptr);
        // Depth 5 leaves room for the 8 or more sectors that the tests below ask for. One test
        // lowers it to 2 to fall short of that.
        sectors->SetMaxDepth(5);
        sectors->SetPVSSampleCount(4);
        reports = &lines;
        cancelling = sectors;
        cancelAt.clear();
        sectors->onProgress = RecordProgress;
    }
    void TearDown() override
    {
        // The callback is detached before the pointers it reads are cleared, and the meshes are
        // released before the base fixture goes, since they came from its kernel's resource
        // factory.
        sectors->onProgress = nullptr;
        reports = nullptr;
        cancelling = nullptr;
        meshes.Release();
        SceneFixture::TearDown();
    }
    // A wall (XY plane, half side `half`, two faces one unit apart) at `position`; with
    // colours it occludes.
    Object *Wall(const Vector3 &position, f32 half, bool occluding)
    {
        // The serial number gives every mesh its own name, "Wall1", "Wall2" and so on, so walls of
        // different sizes are not asked for under the same resource name.
        GFXMesh *mesh = meshes.Walls(kernel->GetResourceFactory(), "Wall" + std::to_string(++serial),
                                     {-0.5f, 0.5f}, half);
        Object *object = MakeAt(Object::kAttributeShape, position);
        object->flags |= Object::kFlagVisible;
        EXPECT_TRUE(Shape(object)->SetMesh(mesh));
        if (occluding)
        {
            // The vertex colours are all that separates an occluding wall from a plain one here.
            // The local reference is dropped once the mesh instance has been given the buffer.
            GFXVertexBuffer *colours = nullptr;
            EXPECT_TRUE(GFXVertexBuffer::Create(3, 0, 0, 4, &colours));
            Shape(object)->GetMeshInstance()->SetVertexColors(0, colours);
            colours->Release();
        }
        object->UpdateTransforms(true);
        EXPECT_TRUE(scene->AddObject(object));
        // The creating reference is given up, so the returned pointer is borrowed from the scene
        // and is good only while the object stays in it.
        object->Release();
        return object;
    }
    // Small walls at both ends of the z axis, so the tree splits along z first.
    void Furniture()
    {
        // Eight walls: x is -50 or 50 and z runs from -150 to 150. The scene is therefore about
        // 300 long in z but only about 100 wide in x, which makes z the axis to split first.
        for (f32 x : {-50.0f, 50.0f})
            for (f32 z : {-150.0f, -100.0f, 100.0f, 150.0f})
                Wall({x, 0, z}, 1.0f, false);
    }
    std::vector<s32> Leaves() const
    {
        // The count covers inner sectors as well as leaves, so the indices returned here ascend
        // but may have gaps.
        std::vector<s32> out;
        for (u32 i = 0; i < sectors->GetSectorCount(); ++i)
            if (sectors->IsLeaf((s32)i))
                out.push_back((s32)i);
        return out;
    }
    bool AnySet() const
    {
        for (u32 i = 0; i < sectors->GetSectorCount(); ++i)
            if (sectors->GetSector(i).pvs)
                return true;
        return false;
    }

    SceneSectorManager *sectors = nullptr;
    ShapeMeshes meshes;
    std::vector<std::string> lines;
    int serial = 0;
};

TEST_F(SceneSectorPVSTest, StorageOfASet)
{
    // Seven sectors are too few for a set. Without storage a write has no effect and every query
    // made here answers "not visible".
    SceneSectorPVS pvs;
    EXPECT_FALSE(pvs.Allocate(7));
    EXPECT_FALSE(pvs.HasStorage());
    pvs.SetBit(3, true);
    EXPECT_FALSE(pvs.IsVisible(3));
    // Pairs of sector count and expected bytes, one bit per sector rounded up to whole bytes: 8
    // fits in 1, 9 needs 2, 17 needs 3.
    const std::pair<u32, u32> sizes[] = {{8, 1}, {9, 2}, {16, 2}, {17, 3}};
    for (const auto &s : sizes)
    {
        ASSERT_TRUE(pvs.Allocate(s.first));
        ASSERT_EQ(pvs.GetSize(), s.second);
        for (u32 i = 0; i < s.second; ++i)
            EXPECT_EQ(pvs.GetBytes()[i], 0);
        // Setting the last bit leaves a mark for the next round: after 8 sectors bit 7 is set in
        // byte 0, and Allocate(9) must still deliver zeroed bytes.
        pvs.SetBit(s.first - 1, true);
    }
    pvs.SetBit(16, false);
    // Bit 9 lies in byte 9 / 8 = 1 at position 9 % 8 = 1, hence the mask 0x02: the lowest bit
    // comes first.
    pvs.SetBit(9, true);
    EXPECT_EQ(pvs.GetBytes()[1], 0x02);
    // Bit 200 would lie in byte 25, past the 3 bytes held. The set must not grow for it.
    pvs.SetBit(200, true);
    EXPECT_EQ(pvs.GetSize(), 3u);
    pvs.Free();
    EXPECT_FALSE(pvs.HasStorage());
}

TEST_F(SceneSectorPVSTest, WithoutOccludersThereAreNoSets)
{
    // Too few sectors.
    Wall({0, 0, 0}, 1.0f, true);
    sectors->SetMaxDepth(2);
    EXPECT_FALSE(sectors->SectorizeWithPVS());
    EXPECT_FALSE(AnySet());

    // Enough sectors, but nothing occludes.
    sectors->SetMaxDepth(5);
    // The occluding wall is the only object so far, so index 0 is the wall. With it gone, nothing
    // in the scene can occlude.
    scene->RemoveObject(scene->GetObjectAt(0), true);
    Furniture();
    lines.clear();
    // Finding no occluder counts as success, unlike having too few sectors. The complete flag
    // stays clear, so the return value alone does not tell whether sets exist.
    EXPECT_TRUE(sectors->SectorizeWithPVS());
    EXPECT_GE(sectors->GetSectorCount(), 8u);
    EXPECT_FALSE(AnySet());
    EXPECT_FALSE(sectors->GetFlags() & SceneSectorManager::kFlagPVSComplete);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Complete @" + std::to_string(sectors->GetSectorCount()));
    EXPECT_EQ(sectors->GetPVSCullRatio(), 0.0f);

    // Sectors close to each other always see each other.
    const std::vector<s32> leaves = Leaves();
    for (s32 a : leaves)
        EXPECT_TRUE(sectors->CanSee(a, a));
}

TEST_F(SceneSectorPVSTest, AWallHidesOneHalfFromTheOther)
{
    Furniture();
    // The wall reaches from -60 to 60 in x, past the furniture, which ends at 51. A straight line
    // from one end of the scene to the other has to cross it at z = 0.
    Wall({0, 0, 0}, 60.0f, true);
    lines.clear();
    ASSERT_TRUE(sectors->SectorizeWithPVS());
    const u32 count = sectors->GetSectorCount();
    ASSERT_GE(count, 8u);
    EXPECT_TRUE(sectors->GetFlags() & SceneSectorManager::kFlagPVSComplete);

    const std::vector<s32> leaves = Leaves();
    // These counters prove that each branch below was reached. Without them a tree with no
    // matching pairs would pass without testing anything.
    u32 hiddenAcross = 0, seenAlongside = 0, neighbours = 0;
    for (s32 a : leaves)
    {
        const SceneSector &from = sectors->GetSector((u32)a);
        ASSERT_NE(from.pvs, nullptr);
        EXPECT_TRUE(from.pvs->IsVisible((u32)a)) << "a leaf sees itself";
        // Inner sectors: visible exactly when a child is.
        for (u32 s = 0; s < count; ++s)
        {
            const SceneSector &inner = sectors->GetSector(s);
            if (sectors->IsLeaf((s32)s))
                continue;
            EXPECT_EQ(from.pvs->IsVisible(s),
                      from.pvs->IsVisible((u32)inner.child0) || from.pvs->IsVisible((u32)inner.child1));
        }
        for (s32 b : leaves)
        {
            const SceneSector &to = sectors->GetSector((u32)b);
            // Close neighbours see each other, even through the wall.
            const Vector3 gap = from.box.GetCenter() - to.box.GetCenter();
            // Close means that the centres are no further apart than half the sum of both box
            // diagonals, so the spheres around the boxes touch. Two cubes of side 10 have
            // diagonals of about 17.3 and count as close up to that distance, even with a gap of 7
            // between them.
            const Vector3 da = from.box.max - from.box.min, db = to.box.max - to.box.min;
            if (gap.GetLength() <= (da.GetLength() + db.GetLength()) * 0.5f)
            {
                EXPECT_TRUE(from.pvs->IsVisible((u32)b)) << a << " next to " << b;
                ++neighbours;
            }
            // Only leaves wholly beyond z = -100 and z = 100 are compared, which leaves out those
            // near the wall, where closeness may decide instead.
            if (from.box.max.z <= -100.0f && to.box.min.z >= 100.0f)
            {
                EXPECT_FALSE(from.pvs->IsVisible((u32)b)) << a << " to " << b;
                ++hiddenAcross;
            }
            if (from.box.max.z <= -100.0f && to.box.max.z <= -100.0f)
            {
                EXPECT_TRUE(from.pvs->IsVisible((u32)b)) << a << " to " << b;
                ++seenAlongside;
            }
        }
    }
    EXPECT_GT(hiddenAcross, 0u);
    EXPECT_GT(seenAlongside, 0u);
    // Each leaf is its own neighbour at distance 0 and adds one to the count, so only a larger
    // number shows that two different leaves were found close.
    EXPECT_GT(neighbours, leaves.size());

    // A hidden wall does not occlude.
    scene->GetObjectAt(scene->GetObjectCount() - 1)->flags &= ~Object::kFlagVisible;
    // The wall was added last and so has the last index. BuildOccluders reports whether it found
    // an occluder; the flag is restored and the second build released, so the checks that follow
    // start from the former state.
    EXPECT_FALSE(sectors->BuildOccluders());
    scene->GetObjectAt(scene->GetObjectCount() - 1)->flags |= Object::kFlagVisible;
    EXPECT_TRUE(sectors->BuildOccluders());
    sectors->ReleaseOccluders();

    // Reports: the total, every sector in turn, then the end.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Complete @" + std::to_string(count));
    // Sector positions count from 0, so the last sector reports count - 1 and only the final
    // "Complete" line reaches count.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Sector 0 of " + std::to_string(count) + " @0"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Sector " + std::to_string(count - 1) + " of " + std::to_string(count) + " @" +
                            std::to_string(count - 1)),
              lines.end());

    // The ratio of hidden leaf pairs: every bit set hides nothing, one cleared bit hides
    // one pair.
    const f32 computed = sectors->GetPVSCullRatio();
    EXPECT_GT(computed, 0.0f);
    for (s32 a : leaves)
        for (s32 b : leaves)
            sectors->GetSector((u32)a).pvs->SetBit((u32)b, true);
    EXPECT_EQ(sectors->GetPVSCullRatio(), 0.0f);
    sectors->GetSector((u32)leaves[0]).pvs->SetBit((u32)leaves[1], false);
    // Pairs are ordered and a leaf is not paired with itself, so n leaves give n * (n - 1) pairs.
    // With 8 leaves one cleared bit gives 1 / 56; the bit for the opposite direction is still set.
    EXPECT_FLOAT_EQ(sectors->GetPVSCullRatio(), 1.0f / (f32)(leaves.size() * (leaves.size() - 1)));

    sectors->FreeAllPVS();
    EXPECT_FALSE(AnySet());
}

TEST_F(SceneSectorPVSTest, CancellingRebuildsTheTreeWithoutSets)
{
    Furniture();
    Wall({0, 0, 0}, 60.0f, true);
    cancelAt = "Sector 3 of ";
    // A plain build comes first to learn the sector count, which completes the text to cancel at.
    // The objects do not change, so the second build is expected to reach the same count.
    ASSERT_TRUE(sectors->Sectorize());
    cancelAt += std::to_string(sectors->GetSectorCount());
    lines.clear();
    EXPECT_FALSE(sectors->SectorizeWithPVS());
    EXPECT_FALSE(AnySet());
    EXPECT_FALSE(sectors->GetFlags() & SceneSectorManager::kFlagPVSComplete);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().substr(0, 9), "Cancelled");
    // Cancelling during sector 3 must take effect before sector 4 is reported.
    EXPECT_EQ(std::find(lines.begin(), lines.end(),
                        "Sector 4 of " + std::to_string(sectors->GetSectorCount()) + " @4"),
              lines.end());
    // The tree itself survives a cancelled run and can still be used without sets.
    EXPECT_GE(sectors->GetSectorCount(), 8u);
}
} // namespace
