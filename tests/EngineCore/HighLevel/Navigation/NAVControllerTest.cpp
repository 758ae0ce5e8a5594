// The navigation controller: walking paths, speed, reservation, waiting and its record.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Scene/NavigationMeshFixture.h"

// Drives a NAVController frame by frame over small meshes of nodes one unit apart. Walker places
// an object with a controller; a test then sets the current node before the target, since a path
// starts from where the controller stands, and calls Update with a fixed time step. Controllers
// share the mesh, and the in-use flag of a node is how one keeps others off it. The last tests
// cover the reset on removal from the scene and the saved record.
class NAVControllerTest : public NavigationMeshFixture
{
  protected:
    NAVController *Walker(const Vector3 &at = {0, 0, 0})
    {
        Object *object = Place(0, at);
        EXPECT_TRUE(object->CreateNAVController());
        return object->GetNAVController();
    }
    bool InUse(s32 node) const { return (mesh->GetNode(node)->flags & SceneNavigationNode::kFlagInUse) != 0; }
    static Vector3 Where(const NAVController *c) { return c->owner->transform.GetGlobalTranslation(); }
};

TEST_F(NAVControllerTest, SpeedGrowsWithAccelerationUpToTheLimit)
{
    Grid(200, 1);
    NAVController *c = Walker();
    c->SetCurrentNode(At(0, 0));
    ASSERT_TRUE(c->SetTargetNode(At(199, 0)));
    const f32 dt = 0.5f;
    // Each frame adds 0.5 · 0.5 = 0.25, so the limit of 10 is reached at frame 40 and the last
    // five frames check that it holds. The walk covers about 127 of the 199 units, so the target
    // does not end it early.
    for (int n = 1; n <= 45; ++n)
    {
        c->Update(dt);
        EXPECT_NEAR(c->speed, std::fmin(n * 0.5f * dt, 10.0f), 1e-4f) << n;
    }

    // A limit of 0 keeps the walker still, and the distance to the target is refreshed.
    NAVController *still = Walker({0, 0, 0});
    mesh->GetNode(At(0, 0))->flags = 0;
    still->speedLimit = 0;
    still->SetCurrentNode(At(0, 0));
    ASSERT_TRUE(still->SetTargetNode(At(3, 0)));
    still->Update(0.1f);
    EXPECT_EQ(still->speed, 0.0f);
    EXPECT_EQ(Where(still).x, 0.0f);
    EXPECT_NEAR(still->targetDistance, 3.0f, 1e-5f);
}

TEST_F(NAVControllerTest, WalksToTheTargetAlongTheCurveAndStops)
{
    Grid(4, 1);
    NAVController *c = Walker();
    c->SetCurrentNode(At(0, 0));
    ASSERT_TRUE(c->SetTargetNode(At(3, 0)));
    c->acceleration = 4.0f;
    Vector3 last = Where(c);
    int frames = 0;
    while (c->currentNode != At(3, 0) && frames < 1000)
    {
        // Taken before each Update, so after the loop it holds the position from just before the
        // final frame.
        last = Where(c);
        c->Update(0.05f);
        ++frames;
        // Between nodes: the curve in x and z, a straight line in y.
        if (c->currentNode != c->nextNode)
        {
            const Vector3 p = c->GetCurvePoint();
            EXPECT_NEAR(Where(c).x, p.x, 1e-4f);
        }
    }
    ASSERT_EQ(c->currentNode, At(3, 0));
    EXPECT_EQ(Where(c), last) << "the frame that reaches the last node does not move the owner";
    EXPECT_TRUE(InUse(At(3, 0)));
    EXPECT_FALSE(InUse(At(2, 0)));
    c->Update(0.05f);
    EXPECT_EQ(c->speed, 0.0f);
    EXPECT_EQ(c->targetNode, -1);
}

TEST_F(NAVControllerTest, CurvePointIsCatmullRomInXZAndLinearInY)
{
    mesh->AddNode({0, 0, 0});
    mesh->AddNode({1, 0.5f, 0});
    mesh->AddNode({2, 0.5f, 1});
    mesh->Build();
    NAVController *c = Walker();
    c->previousNode = At(0, 0);
    c->currentNode = At(1, 0, 0.5f);
    c->nextNode = At(2, 1, 0.5f);
    c->progress = 0.25f;
    const Vector3 p = c->GetCurvePoint();
    const f32 t = 0.25f;
    auto cr = [t](f32 p0, f32 p1, f32 p2, f32 p3)
    {
        return 0.5f * (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                       (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
    };
    // No path follows the next node, so it stands in as the fourth point as well: x uses 0, 1, 2,
    // 2 and gives 1.2734, z uses 0, 0, 1, 1 and gives 0.2031.
    EXPECT_NEAR(p.x, cr(0, 1, 2, 2), 1e-5f);
    EXPECT_NEAR(p.z, cr(0, 0, 1, 1), 1e-5f);
    // The previous node has height 0; a spline in y would give about 0.535, whereas the line
    // between two nodes at 0.5 stays at 0.5.
    EXPECT_NEAR(p.y, 0.5f, 1e-6f);
}

TEST_F(NAVControllerTest, TargetsOutsideTheClusterOrTheMeshAreRefused)
{
    Grid(3, 1);
    mesh->AddNode({10, 0, 0});
    mesh->Build();
    NAVController *c = Walker();
    c->SetCurrentNode(At(0, 0));
    EXPECT_TRUE(c->SetTargetNode(At(2, 0)));
    EXPECT_TRUE(c->SetTargetNode(At(2, 0)));
    EXPECT_EQ(c->targetNode, At(2, 0));
    // The node at x = 10 is in a cluster of its own. A refused target also drops the earlier one,
    // so targetNode becomes -1.
    EXPECT_FALSE(c->SetTargetNode(At(10, 0)));
    EXPECT_EQ(c->targetNode, -1);
    EXPECT_FALSE(c->SetTargetNode(1000));
    EXPECT_EQ(c->targetNode, -1);
    // An index outside the mesh places the controller nowhere and flags nothing.
    c->SetCurrentNode(1000);
    EXPECT_EQ(c->currentNode, -1);
    c->Update(0.1f);
}

TEST_F(NAVControllerTest, WalkerWaitsForANodeInUseThenSearchesAround)
{
    Grid(5, 3);
    NAVController *walker = Walker();
    NAVController *other = Walker();
    walker->SetCurrentNode(At(1, 1));
    walker->waitTimeout = 0.25f;
    walker->acceleration = 20.0f;
    ASSERT_TRUE(walker->SetTargetNode(At(4, 1)));
    walker->Update(0.1f);
    // The path through (3, 1) must exist before the other controller takes that node; a search
    // made later would go around it.
    ASSERT_EQ(walker->nextNode, At(2, 1));
    // Another controller steps onto the node after the next one.
    other->SetCurrentNode(At(3, 1));
    for (int i = 0; i < 20 && walker->currentNode != At(2, 1); ++i)
        walker->Update(0.1f);
    ASSERT_EQ(walker->currentNode, At(2, 1));
    walker->Update(0.1f);
    EXPECT_EQ(walker->speed, 0.0f);
    EXPECT_EQ(walker->velocity, (Vector3{0, 0, 0}));
    EXPECT_GT(walker->path.count, 0u);
    // At 0.1 per frame the timeout of 0.25 passes on the third waiting frame, the one above being
    // the first; the bound leaves one to spare.
    for (int i = 0; i < 3 && walker->path.count > 0; ++i)
        walker->Update(0.1f);
    EXPECT_EQ(walker->path.count, 0u) << "the path is dropped after the timeout";
    walker->Update(0.1f);
    ASSERT_GT(walker->path.count, 0u);
    for (u32 i = 0; i < walker->path.count; ++i)
        EXPECT_NE(static_cast<s32>(walker->path.items[i]), At(3, 1));
    for (int i = 0; i < 100 && walker->currentNode != At(4, 1); ++i)
        walker->Update(0.1f);
    EXPECT_EQ(walker->currentNode, At(4, 1));
    EXPECT_TRUE(InUse(At(3, 1)));
}

TEST_F(NAVControllerTest, PathMaxLengthTrimsThePath)
{
    Grid(4, 1);
    struct Case
    {
        f32 limit;
        s32 target;
        bool moves;
    } cases[] = {{0.5f, 0, false}, {2.0f, 2, true}, {3.0f, 3, true}};
    // Nodes are one unit apart: a limit of 0.5 does not reach the first neighbour and leaves the
    // target at the start, 2 ends at node 2, and 3 keeps the whole path, so a length equal to the
    // limit is allowed.
    for (const Case &k : cases)
    {
        NAVController *c = Walker();
        c->pathMaxLength = k.limit;
        c->SetCurrentNode(At(0, 0));
        ASSERT_TRUE(c->SetTargetNode(At(3, 0)));
        c->Update(0.5f);
        EXPECT_EQ(c->targetNode, At(static_cast<f32>(k.target), 0)) << k.limit;
        EXPECT_EQ(Where(c).x != 0.0f, k.moves) << k.limit;
        // Frees the node, so the next case can place its walker there.
        c->SetCurrentNode(-1);
    }
}

TEST_F(NAVControllerTest, HeightOffsetTargetChangeAndReset)
{
    Grid(4, 1);
    NAVController *c = Walker();
    c->SetCurrentNode(At(1, 0));
    c->SetHeightOffset(2.0f);
    EXPECT_EQ(Where(c).y, 2.0f);
    c->SetCurrentNode(At(2, 0));
    EXPECT_EQ(Where(c), (Vector3{2, 2, 0}));
    EXPECT_FALSE(InUse(At(1, 0)));
    EXPECT_TRUE(InUse(At(2, 0)));

    ASSERT_TRUE(c->SetTargetNode(At(0, 0)));
    c->acceleration = 8.0f;
    c->Update(0.2f);
    ASSERT_GT(c->progress, 0.0f);
    const s32 reserved = c->nextNode;
    EXPECT_TRUE(InUse(reserved));
    ASSERT_TRUE(c->SetTargetNode(At(3, 0)));
    EXPECT_EQ(c->progress, 0.0f);
    EXPECT_EQ(c->path.count, 0u);
    EXPECT_FALSE(InUse(reserved));

    c->speedLimit = 3;
    c->waitTimeout = 9;
    c->Update(0.1f);
    const s32 current = c->currentNode, next = c->nextNode;
    Object *owner = c->owner;
    // Keeps the object, and with it the controller c, alive for the checks after the scene lets go
    // of it.
    owner->AddRef();
    ASSERT_TRUE(scene->RemoveObject(owner, false));
    EXPECT_FALSE(InUse(current));
    EXPECT_FALSE(InUse(next));
    EXPECT_EQ(c->currentNode, -1);
    EXPECT_EQ(c->speedLimit, 10.0f);
    EXPECT_EQ(c->waitTimeout, 1.0f);
    EXPECT_EQ(c->path.capacity, 0u);
    EXPECT_EQ(c->heightOffset, 2.0f) << "kept by a reset";
    owner->Release();
}

TEST_F(NAVControllerTest, RecordHoldsAnEmptyChunkAndLoadSkipsAnyChunk)
{
    NAVController *c = Walker();
    File file;
    OpenFile(file);
    ASSERT_TRUE(c->Save(file));
    ASSERT_EQ(file.GetSize(), 4u);
    // A second chunk of 3 bytes follows the empty one. The two loads must step over 4 and then 7
    // bytes to land on the marker 0xABCD.
    file.WriteUInt32(3);
    file.WriteByte(1);
    file.WriteByte(2);
    file.WriteByte(3);
    file.WriteUInt32(0xABCD);
    file.SetCursor(0);
    EXPECT_TRUE(c->Load(file));
    EXPECT_TRUE(c->Load(file));
    u32 after = 0;
    EXPECT_TRUE(file.ReadUInt32(&after));
    EXPECT_EQ(after, 0xABCDu);
}
