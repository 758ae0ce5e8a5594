// Object: the per-frame update, distance clipping, activation, forced inactivity and reset.
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/ObjectFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"

namespace
{
// Each test starts from one attribute-free object with distance clipping on: in at 10, out at 20.
// The stretch between them is the band, where a step keeps whatever state or fade is already
// running.
class ObjectFrameTest : public ObjectFixture
{
  protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        object = Make(0, 1);
        object->flags |= Object::kFlagDistanceClipping;
        object->clippingInDistance = 10.0f;
        object->clippingOutDistance = 20.0f;
    }
    void TearDown() override
    {
        object->Release();
        ObjectFixture::TearDown();
    }
    Object *object = nullptr;
};

TEST_F(ObjectFrameTest, WithoutAFadeTheFactorSwitchesAtTheDistances)
{
    object->clippingFadeTime = 0.0f;
    // Distance after distance, the factor each one leaves.
    const struct
    {
        f32 distance, factor;
    } steps[] = {{15, 0}, {10, 1}, {15, 1}, {20, 0}, {15, 0}, {5, 1}, {19.9f, 1}, {100, 0}};
    // The order matters, because each step starts from the factor the last one left. At 15 the
    // factor is 0 on the way in and 1 after 10 was reached. Both limits are inclusive: exactly 10
    // switches on and exactly 20 switches off, while 19.9 still holds 1.
    for (const auto &step : steps)
    {
        object->UpdateDistanceClipping(step.distance, 0.1f);
        EXPECT_EQ(object->clippingFadeFactor, step.factor) << step.distance;
    }

    // The last step at 100 left the factor at 0. A distance of 5 would raise it to 1 if the flag
    // were still set, so an unchanged 0 shows that the call did nothing.
    object->flags &= ~Object::kFlagDistanceClipping;
    object->UpdateDistanceClipping(5, 0.1f);
    EXPECT_EQ(object->clippingFadeFactor, 0.0f) << "only with distance clipping on";
}

TEST_F(ObjectFrameTest, ANewObjectBetweenTheDistancesWaitsForTheViewer)
{
    // Twenty steps add up to 2 seconds, four times the default fade time of 0.5, so a fade started
    // by mistake would have finished.
    for (int i = 0; i < 20; ++i)
        object->UpdateDistanceClipping(15, 0.1f);
    EXPECT_EQ(object->clippingFadeFactor, 0.0f);
    EXPECT_EQ(object->clippingFadeTimer, 0.0f);
    object->UpdateDistanceClipping(10, 0.1f);
    // One step of 0.1 out of the 0.5 fade time gives 0.2.
    EXPECT_NEAR(object->clippingFadeFactor, 0.2f, 1e-6f);
}

TEST_F(ObjectFrameTest, FadesRunForTheirTimeAndFinishInTheBand)
{
    for (int i = 1; i <= 5; ++i)
    {
        object->UpdateDistanceClipping(5, 0.1f);
        EXPECT_NEAR(object->clippingFadeFactor, 0.2f * i, 1e-5f) << "fading in, step " << i;
    }
    // Exact comparisons work here because the finished fade lands on its limits. The timer's sign
    // gives the direction: it ends at 0.5 when faded in and at -0.5 when faded out.
    EXPECT_EQ(object->clippingFadeFactor, 1.0f);
    EXPECT_EQ(object->clippingFadeTimer, 0.5f);
    object->UpdateDistanceClipping(5, 0.1f);
    EXPECT_EQ(object->clippingFadeTimer, 0.5f) << "fully in stays";

    for (int i = 1; i <= 5; ++i)
    {
        object->UpdateDistanceClipping(30, 0.1f);
        EXPECT_NEAR(object->clippingFadeFactor, 1.0f - 0.2f * i, 1e-5f) << "fading out, step " << i;
    }
    EXPECT_EQ(object->clippingFadeFactor, 0.0f);
    EXPECT_EQ(object->clippingFadeTimer, -0.5f);

    // Half faded in, the viewer steps back into the band: the fade goes on to its end.
    object->clippingFadeTimer = 0.0f;
    object->UpdateDistanceClipping(5, 0.25f);
    for (int i = 0; i < 3; ++i)
        object->UpdateDistanceClipping(15, 0.1f);
    // 0.25 plus three steps of 0.1 makes 0.55, past the fade time of 0.5, so the factor must stop
    // at 1 and not overshoot.
    EXPECT_EQ(object->clippingFadeFactor, 1.0f);
    // Half faded out likewise.
    object->UpdateDistanceClipping(25, 0.25f);
    EXPECT_NEAR(object->clippingFadeFactor, 0.5f, 1e-5f);
    for (int i = 0; i < 3; ++i)
        object->UpdateDistanceClipping(15, 0.1f);
    EXPECT_EQ(object->clippingFadeFactor, 0.0f);
    object->UpdateDistanceClipping(15, 0.1f);
    EXPECT_EQ(object->clippingFadeTimer, -0.5f) << "fully out stays in the band";
}

TEST_F(ObjectFrameTest, ActivationReachesTheColliderOnly)
{
    TraceAllButGroup();
    Object *full = Make(Object::kAttributeAll, 2);
    // Drops the lines logged while the object was made, so the lists below hold just the calls
    // under test.
    trace.lines.clear();
    full->OnActivate();
    full->OnDeactivate();
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"activate 7 #2", "deactivate 7 #2"}));

    trace.lines.clear();
    full->Update(0.1f, nullptr);
    EXPECT_EQ(trace.lines, std::vector<std::string>{"update 3 #2"}) << "effects only";
    full->Release();
}

TEST_F(ObjectFrameTest, ForcedInactivityReachesTheSubtreeWhenAsked)
{
    Object *root = Make(Object::kAttributeGroup, 2);
    Object *child = Child(root, Object::kAttributeGroup, 3);
    Object *grandchild = Child(child, 0, 4);
    root->SetForcedInactive(true, false);
    EXPECT_NE(root->flags & Object::kFlagForcedInactive, 0u);
    EXPECT_EQ(child->flags & Object::kFlagForcedInactive, 0u);
    root->SetForcedInactive(true, true);
    EXPECT_NE(grandchild->flags & Object::kFlagForcedInactive, 0u);
    root->SetForcedInactive(false, true);
    // The flags are joined with OR, so one object still carrying the bit would fail the check.
    EXPECT_EQ((root->flags | child->flags | grandchild->flags) & Object::kFlagForcedInactive, 0u);
    root->Release();
}
} // namespace
