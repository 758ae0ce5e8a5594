// Occlusion queries: never asked on the GLES2 device; on a device with scripted queries the
// occluded-frame counts, the size limit, disabling, results that are not ready, id reuse,
// the shuffle, and culling in whole frames.
#include <algorithm>
#include <map>
#include <vector>

#include "EngineCore/HighLevel/Rendering/RendererFixture.h"
#include "EngineCore/HighLevel/Rendering/RendererOcclusionManager.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXOcclusionQueryBackEnd.h"

namespace
{
// A device with occlusion queries whose answers the test writes: each query sees the
// samples of its object's entry (by query id), or is not ready while `ready` is false.
class ScriptedQueries : public GFXOcclusionQueryBackEnd
{
  public:
    // The counter goes up before 100 is added, so ids run 101, 102 and so on and 0 is never handed
    // out; `QueryOf` relies on that to mean "no query". At the limit the call fails and `*id`
    // keeps its value.
    bool CreateQuery(u32 *id) override
    {
        if (created >= createLimit)
            return false;
        *id = ++created + 100;
        return true;
    }
    void DestroyQuery(u32) override {}
    bool IssueQueries(u32 count, const Matrix44 *boxMatrices, const u32 *queries) override
    {
        GFXDevice *device = DeviceContext::Get().graphicsDevice;
        // The switches have to be sampled during the call: after the issue the manager has put the
        // old values back, so a test looking later could not see them.
        switchesDuringIssue = {device->shaderSwitch1, device->shaderSwitch2};
        ++issueCalls;
        // `assign` replaces the previous batch, so `issued` and `matrices` describe only the
        // latest call, index for index.
        issued.assign(queries, queries + count);
        matrices.assign(boxMatrices, boxMatrices + count);
        return true;
    }
    bool GetResult(u32 id, u32 *samples) override
    {
        // Presence of the key decides, not the stored bool, so a test makes an id ready again by
        // removing its entry. A refused reading leaves `reads` and `*samples` alone.
        if (notReady.count(id))
            return false;
        ++reads;
        *samples = samplesById.count(id) ? samplesById[id] : defaultSamples;
        return true;
    }

    // Serves both as the number of queries made and as the source of the next id.
    u32 created = 0;
    u32 createLimit = 1000;
    u32 issueCalls = 0;
    u32 reads = 0;
    // Zero means hidden, so a query without an entry in `samplesById` counts as occluded unless a
    // test raises this.
    u32 defaultSamples = 0;
    std::map<u32, u32> samplesById;
    std::map<u32, bool> notReady;
    std::vector<u32> issued;
    std::vector<Matrix44> matrices;
    // Starts at a value that matches neither 0 nor 1, so a test that expects a pair of those fails
    // if no issue took place.
    std::pair<u8, u8> switchesDuringIssue = {0xFF, 0xFF};
};

class RendererOcclusionTest : public RendererFixture
{
  protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        manager = renderer->GetOcclusionManager();
        ASSERT_NE(manager, nullptr);
        ASSERT_NE(manager->GetBoxMesh(), nullptr);
        ASSERT_NE(manager->GetVolumeMaterial(), nullptr);
    }
    void TearDown() override
    {
        // The back end is a member of this fixture and dies with it, so the device must let go of
        // the pointer first. The base tear-down comes last because the lines here still use the
        // device.
        device->SetOcclusionQueryBackEnd(nullptr);
        device->caps.hasOcclusionQueries = 0;
        device->occlusionQueryShuffle = 0;
        RendererFixture::TearDown();
    }
    // Both halves are needed: the first test sets the back end without the support flag and
    // expects no call to reach it.
    void UseScriptedQueries()
    {
        device->SetOcclusionQueryBackEnd(&queries);
        device->caps.hasOcclusionQueries = 1;
    }
    // One issue for the objects as candidates, with an occluder in the view.
    void Issue(const std::vector<Object *> &objects)
    {
        // Candidates are appended to whatever the camera's list already holds. A completed issue
        // empties the list, so each call normally starts from an empty one.
        for (Object *object : objects)
            cameraAttributes->occlusionCandidates.Add(object);
        cameraAttributes->occlusionOccluderFlag = 1;
        manager->IssueQueries(cameraAttributes);
    }
    u32 CountOf(Object *object) const
    {
        // `Find` yields the index of the key, and `values` runs parallel to the keys. The result
        // is 0 both for a stored count of 0 and for an object without an entry, so tests that care
        // about the difference look at `keys.count`.
        u32 at = 0;
        return cameraAttributes->occlusionResults.Find(object, at)
                   ? cameraAttributes->occlusionResults.values.items[at]
                   : 0;
    }
    bool Occluded(Object *object) const
    {
        return Renderer::IsPotentiallyOccluded(manager, cameraAttributes, object);
    }
    // Gives an answer only between an issue and the reading that completes it, since a full
    // reading empties the pending map. Tests therefore script samples by id after `Issue` and
    // before `ReadQueryResults`.
    u32 QueryOf(Object *object) const
    {
        u32 at = 0;
        return cameraAttributes->occlusionPending.Find(object, at)
                   ? cameraAttributes->occlusionPending.values.items[at]
                   : 0;
    }
    // A dynamic occluder near the camera and a shape hidden behind it.
    Object *PlaceOccluderAndHidden()
    {
        Object *occluder = PlaceShape({0.0f, 0.0f, 5.0f});
        // The option belongs to the mesh instance, not to the object. With scripted queries the
        // positions do not decide the answer; the occluder is there so that the view has one and
        // queries are issued at all.
        ShapeOf(occluder)->GetMeshInstance()->options |= GFXMeshInstance::kOptionDynamicOccluder;
        return PlaceShape({0.0f, 0.0f, -5.0f});
    }
    // Looks in the list left by the latest visibility pass, so the answer is about the last frame
    // rendered.
    bool Visible(Object *object) const
    {
        for (u32 i = 0; i < renderer->visibleShapes.count; ++i)
            if (renderer->visibleShapes.items[i] == object)
                return true;
        return false;
    }

    RendererOcclusionManager *manager = nullptr;
    ScriptedQueries queries;
};

TEST_F(RendererOcclusionTest, TheGLES2DeviceNeverQueriesNorCulls)
{
    Object *hidden = PlaceOccluderAndHidden();
    // A back end without the support flag is never asked either.
    device->SetOcclusionQueryBackEnd(&queries);
    // Four frames are enough to show a difference: with working queries the same set-up drops the
    // hidden object in the third.
    for (u32 frame = 0; frame < 4; ++frame)
    {
        ASSERT_TRUE(renderer->RenderFrame(scene, true));
        EXPECT_EQ(cameraAttributes->occlusionCandidates.count, 0u);
        EXPECT_EQ(cameraAttributes->occlusionPending.keys.count, 0u);
        EXPECT_EQ(cameraAttributes->occlusionResults.keys.count, 0u);
        EXPECT_TRUE(Visible(hidden)) << frame;
    }
    EXPECT_EQ(queries.created + queries.issueCalls + queries.reads, 0u);
    device->SetOcclusionQueryBackEnd(nullptr);
    // Both start at 7 so that the reset of `id` to 0 by the failed creation can be seen.
    u32 id = 7, samples = 7;
    EXPECT_FALSE(device->CreateOcclusionQuery(&id));
    EXPECT_EQ(id, 0u);
    const Matrix44 identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    EXPECT_FALSE(device->IssueOcclusionQueries(1, &identity, &id));
    EXPECT_FALSE(device->GetOcclusionQueryResult(id, &samples));
    EXPECT_FALSE(device->IsOcclusionQueryResultAvailable(id));
}

TEST_F(RendererOcclusionTest, AnObjectHiddenInTwoReadingsIsDropped)
{
    UseScriptedQueries();
    Object *a = PlaceShape({0.0f, 0.0f, 0.0f});
    Object *b = PlaceShape({3.0f, 0.0f, 0.0f});
    Issue({a, b});
    ASSERT_EQ(queries.issued.size(), 2u);
    // The box matrix scales the unit box to the world box and moves it to its centre.
    const BoundingBox &box = a->worldBox;
    // The lower address is expected first in the batch, so the index follows how the pointers
    // compare and not the order of placement. For a box from -1 to 1 along x, `m[0]` would be 2
    // and `m[12]` would be 0.
    const Matrix44 &m = queries.matrices[a < b ? 0 : 1];
    EXPECT_FLOAT_EQ(m.m[0], box.max.x - box.min.x);
    EXPECT_FLOAT_EQ(m.m[10], box.max.z - box.min.z);
    EXPECT_FLOAT_EQ(m.m[12], (box.min.x + box.max.x) * 0.5f);
    EXPECT_EQ(cameraAttributes->occlusionCandidates.count, 0u);

    // Only b gets samples; a has no entry and reads the default 0, so a single reading covers both
    // outcomes.
    queries.samplesById[QueryOf(b)] = 40;
    manager->ReadQueryResults(cameraAttributes);
    EXPECT_EQ(CountOf(a), 1u);
    EXPECT_FALSE(Occluded(a)) << "hidden once: still drawn";
    EXPECT_EQ(CountOf(b), 0u);
    EXPECT_EQ(cameraAttributes->occlusionPending.keys.count, 0u);

    // The ids are reused, so the 40 samples written for b's query still apply, while a is read as
    // hidden again and goes from 1 to 2.
    Issue({a, b});
    manager->ReadQueryResults(cameraAttributes);
    EXPECT_EQ(CountOf(a), 2u);
    EXPECT_TRUE(Occluded(a)) << "hidden twice: dropped";

    // One query that sees samples brings it back.
    Issue({a, b});
    // One sample is the smallest visible answer. The count falls from 2 straight to 0 instead of
    // going down by one, so the object is drawn again at once.
    queries.samplesById[QueryOf(a)] = 1;
    manager->ReadQueryResults(cameraAttributes);
    EXPECT_EQ(CountOf(a), 0u);
    EXPECT_FALSE(Occluded(a));

    // An object no longer queried loses its count at the next issue.
    queries.samplesById.clear();
    Issue({a});
    manager->ReadQueryResults(cameraAttributes);
    EXPECT_EQ(CountOf(a), 1u);
    // No reading follows: the count of a must already be gone when the issue for b alone returns.
    Issue({b});
    EXPECT_EQ(CountOf(a), 0u);
}

TEST_F(RendererOcclusionTest, ObjectsLargerThanHalfTheMaximumSizeAreNeverQueried)
{
    UseScriptedQueries();
    Object *small = PlaceShape({0.0f, 0.0f, 0.0f});
    Object *large = PlaceShape({3.0f, 0.0f, 0.0f}, nullptr, NewBox(20.0f));
    // Half the limit lies just above the small radius: for a radius of 1 the limit is 2.01 and its
    // half 1.005, so the small object still qualifies.
    manager->SetMaximumSize(2.0f * small->worldSphere.radius + 0.01f);
    ASSERT_GT(large->worldSphere.radius, manager->GetMaximumSize() * 0.5f);
    // Two hidden readings already drop an object, so after three rounds the large one can only be
    // kept because it was not queried.
    for (u32 round = 0; round < 3; ++round)
    {
        Issue({small, large});
        EXPECT_EQ(queries.issued.size(), 1u);
        EXPECT_EQ(QueryOf(large), 0u);
        manager->ReadQueryResults(cameraAttributes);
    }
    EXPECT_TRUE(Occluded(small));
    EXPECT_FALSE(Occluded(large));
    manager->SetMaximumSize(9999.0f);
}

TEST_F(RendererOcclusionTest, IssueEndsEarlyWithoutCandidatesOccludersOrWhenDisabled)
{
    UseScriptedQueries();
    Object *a = PlaceShape({0.0f, 0.0f, 0.0f});
    Issue({a});
    manager->ReadQueryResults(cameraAttributes);
    ASSERT_EQ(CountOf(a), 1u);

    // No occluder in the view: the results go, their memory stays.
    cameraAttributes->occlusionCandidates.Add(a);
    // The `Issue` helper would set this flag to 1, so the steps are written out here.
    cameraAttributes->occlusionOccluderFlag = 0;
    manager->IssueQueries(cameraAttributes);
    EXPECT_EQ(cameraAttributes->occlusionResults.keys.count, 0u);
    // Capacity tells the two early exits apart: here only the entries go, while the disabled case
    // below brings the capacity to 0 as well.
    EXPECT_GT(cameraAttributes->occlusionResults.keys.capacity, 0u);
    EXPECT_EQ(cameraAttributes->occlusionCandidates.count, 0u);
    EXPECT_EQ(queries.issueCalls, 1u);

    // Disabled: the results are freed at the next issue and nothing is issued.
    Issue({a});
    manager->ReadQueryResults(cameraAttributes);
    ASSERT_EQ(CountOf(a), 1u);
    manager->SetQueriesEnabled(false);
    Issue({a});
    EXPECT_EQ(cameraAttributes->occlusionResults.keys.count, 0u);
    EXPECT_EQ(cameraAttributes->occlusionResults.keys.capacity, 0u);
    EXPECT_EQ(cameraAttributes->occlusionCandidates.count, 0u);
    // The two calls are the first issue and the one just before disabling; neither early exit
    // reached the back end.
    EXPECT_EQ(queries.issueCalls, 2u);
    manager->SetQueriesEnabled(true);
}

TEST_F(RendererOcclusionTest, AResultNotReadyWaitsForALaterFrame)
{
    UseScriptedQueries();
    Object *a = PlaceShape({0.0f, 0.0f, 0.0f});
    Object *b = PlaceShape({3.0f, 0.0f, 0.0f});
    Issue({a, b});
    // Results are expected in address order, so the one held back must be the higher address;
    // otherwise the reading would stop before it had taken any result.
    Object *first = std::min(a, b), *second = std::max(a, b);
    queries.notReady[QueryOf(second)] = true;
    manager->ReadQueryResults(cameraAttributes);
    EXPECT_EQ(cameraAttributes->occlusionResultsPending, 1);
    EXPECT_EQ(cameraAttributes->occlusionQueryCount, 1u) << "the read position";
    EXPECT_EQ(CountOf(first), 1u);
    EXPECT_EQ(CountOf(second), 0u);

    // Meanwhile the visibility pass collects no candidate and the issue keeps what it has.
    Collect(true);
    EXPECT_EQ(cameraAttributes->occlusionCandidates.count, 0u);
    EXPECT_EQ(cameraAttributes->occlusionResultsPending, 1);
    // Added by hand because the visibility pass collected none. It must survive the refused issue,
    // which is why it is cleared by hand below.
    cameraAttributes->occlusionCandidates.Add(a);
    manager->IssueQueries(cameraAttributes);
    EXPECT_EQ(queries.issueCalls, 1u);
    EXPECT_EQ(cameraAttributes->occlusionCandidates.count, 1u);
    cameraAttributes->occlusionCandidates.Clear(false);

    // Ready now: the reading goes on from where it stopped, never counting the first twice.
    queries.notReady.clear();
    const u32 readsBefore = queries.reads;
    manager->ReadQueryResults(cameraAttributes);
    // Exactly one more reading: starting over would read the first query again and raise its count
    // to 2.
    EXPECT_EQ(queries.reads, readsBefore + 1);
    EXPECT_EQ(CountOf(first), 1u);
    EXPECT_EQ(CountOf(second), 1u);
    EXPECT_EQ(cameraAttributes->occlusionResultsPending, 0);
    EXPECT_EQ(cameraAttributes->occlusionQueryCount, 0u);
    EXPECT_EQ(cameraAttributes->occlusionPending.keys.count, 0u);
}

TEST_F(RendererOcclusionTest, QueryIdsAreReusedByPosition)
{
    UseScriptedQueries();
    Object *a = PlaceShape({0.0f, 0.0f, 0.0f});
    Object *b = PlaceShape({3.0f, 0.0f, 0.0f});
    Object *c = PlaceShape({-3.0f, 0.0f, 0.0f});
    Issue({a, b});
    const std::vector<u32> firstIds = queries.issued;
    manager->ReadQueryResults(cameraAttributes);
    // Ids belong to places in the batch and not to objects. The first two places take 101 and 102
    // again, whichever objects now stand there, and only the third needs 103.
    Issue({c, a, b});
    EXPECT_EQ(queries.created, 3u) << "only the third id is new";
    EXPECT_EQ(std::vector<u32>(queries.issued.begin(), queries.issued.begin() + 2), firstIds);
    EXPECT_EQ(cameraAttributes->occlusionQueryLists[1].count, 3u);
    manager->ReadQueryResults(cameraAttributes);

    // A failed creation ends the issue; the queries already made are still issued.
    queries.createLimit = queries.created;
    Object *d = PlaceShape({0.0f, 3.0f, 0.0f});
    Issue({a, b, c, d});
    EXPECT_EQ(queries.issued.size(), 3u);
    EXPECT_EQ(QueryOf(d), 0u);
    // The list is emptied although d got no query, so d is not carried over to the next issue.
    EXPECT_EQ(cameraAttributes->occlusionCandidates.count, 0u);
}

TEST_F(RendererOcclusionTest, CandidatesAreShuffledOnlyWithTheDeviceFlag)
{
    UseScriptedQueries();
    std::vector<Object *> objects;
    // With 24 objects a shuffle that leaves every one in its old place is practically excluded, so
    // the inequality below is a dependable check.
    for (u32 i = 0; i < 24; ++i)
        objects.push_back(PlaceShape({f32(i) * 3.0f, 0.0f, 0.0f}));
    // Translates the issued ids back into objects through the pending map, so it has to run before
    // the results are read.
    const auto issuedObjects = [&]()
    {
        std::vector<Object *> order;
        for (u32 id : queries.issued)
            for (Object *object : objects)
                if (QueryOf(object) == id)
                    order.push_back(object);
        return order;
    };
    Issue(objects);
    EXPECT_EQ(issuedObjects(), objects);
    manager->ReadQueryResults(cameraAttributes);

    device->occlusionQueryShuffle = 1;
    Issue(objects);
    std::vector<Object *> shuffled = issuedObjects();
    EXPECT_NE(shuffled, objects);
    // Sorting both lists removes the order and leaves the contents: a lost or doubled candidate
    // would still make them differ.
    std::sort(shuffled.begin(), shuffled.end());
    std::vector<Object *> sorted = objects;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(shuffled, sorted) << "every candidate once";
}

TEST_F(RendererOcclusionTest, QueriesUseTheVolumeMaterialAndTheCheapestPrograms)
{
    UseScriptedQueries();
    device->capabilityA = 0;
    // The two switches start with different values, so forcing both to 1 shows during the issue,
    // and putting both back to one common value would fail a check below.
    device->shaderSwitch1 = 0;
    device->shaderSwitch2 = 1;
    Issue({PlaceShape({0.0f, 0.0f, 0.0f})});
    EXPECT_EQ(queries.switchesDuringIssue, std::make_pair(u8(1), u8(1)));
    EXPECT_EQ(device->shaderSwitch1, 0);
    EXPECT_EQ(device->shaderSwitch2, 1);
    EXPECT_EQ(device->material, manager->GetVolumeMaterial());
    EXPECT_EQ(device->vertexBuffer, manager->GetBoxMesh()->GetSubset(0)->GetVertexBuffer());
    EXPECT_EQ(device->fogEnabled, 0);
    EXPECT_EQ(device->projectorsEnabled, 0);
}

TEST_F(RendererOcclusionTest, DisplayVolumesChangeDepthWritesOnlyOnAChange)
{
    GFXMaterial *material = manager->GetVolumeMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->emissive, 0x203040FFu);
    // Volumes are not displayed at first, and the material starts without depth writes to match.
    EXPECT_FALSE(material->GetFlags1() & GFXMaterial::kFlagDepthWrite);
    // Someone else turned depth writes on: the same value again leaves them alone.
    material->SetDepthWrite(true);
    manager->SetDisplayVolumes(false);
    EXPECT_TRUE(material->GetFlags1() & GFXMaterial::kFlagDepthWrite);
    manager->SetDisplayVolumes(true);
    EXPECT_TRUE(manager->IsDisplayVolumes());
    // Turned off behind the manager's back while volumes are displayed; setting true again is no
    // change and must not turn it on.
    material->SetDepthWrite(false);
    manager->SetDisplayVolumes(true);
    EXPECT_FALSE(material->GetFlags1() & GFXMaterial::kFlagDepthWrite);
    manager->SetDisplayVolumes(false);
    EXPECT_FALSE(material->GetFlags1() & GFXMaterial::kFlagDepthWrite);
    // A real change from false to true with depth writes off, so here the manager itself must be
    // what turns them on.
    manager->SetDisplayVolumes(true);
    EXPECT_TRUE(material->GetFlags1() & GFXMaterial::kFlagDepthWrite);
    manager->SetDisplayVolumes(false);
}

TEST_F(RendererOcclusionTest, FramesDropAnObjectHiddenBehindAnOccluder)
{
    UseScriptedQueries();
    Object *hidden = PlaceOccluderAndHidden();
    // Frame 1 issues, frame 2 reads count 1, frame 3 reads count 2 and drops the object.
    const bool visibleInFrame[] = {true, true, false, false};
    for (u32 frame = 0; frame < 4; ++frame)
    {
        ASSERT_TRUE(renderer->RenderFrame(scene, true));
        EXPECT_EQ(Visible(hidden), visibleInFrame[frame]) << frame;
    }
    // Seen again: back in the next frame that reads it.
    queries.defaultSamples = 10;
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    EXPECT_TRUE(Visible(hidden));
    // Entering a scene empties the camera's occlusion state.
    cameraAttributes->OnEnterScene();
    EXPECT_EQ(cameraAttributes->occlusionPending.keys.count + cameraAttributes->occlusionResults.keys.count +
                  cameraAttributes->occlusionQueryLists[1].count,
              0u);
}
} // namespace
