// Scene frame update: once per frame stamp, activation by distance and view with its
// hysteresis, the transitions objects hear, the updates, sensor candidates and pausing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneFixture.h"

namespace
{
// Checks what Scene::Update does to the objects in a scene. A test places objects, sets their
// flags and state bits by hand, runs one or more updates, then reads the active bit and the lines
// that the traced attributes wrote. The effect attribute shows updates and the collider attribute
// shows activation changes. The collider also calls a shared hook, which lets a test change the
// scene in the middle of an update. The fixture's frame counter supplies fresh stamps, since a
// repeated ordinary stamp makes an update do nothing.
const Vector3 kUpdateOrigin = {0.0f, 0.0f, 0.0f};
// The kinds the tests watch: effects (updates) and colliders (activation).
const u32 kWatched = Object::kAttributeSfx | Object::kAttributeCollider;

// A traced collider that also runs the test's code when its owner becomes active.
class HookedCollider : public TracedAttribute
{
  public:
    HookedCollider() : TracedAttribute(Object::kKindCollider) {}
    void OnActivate() override
    {
        // The trace line is written before the hook runs, so the activation is on record even when
        // the hook then removes objects.
        TracedAttribute::OnActivate();
        // Calling an empty std::function throws, and the hook is empty in tests that set none.
        if (Hook())
            Hook()(owner);
    }
    // One hook shared by all colliders, returned by reference so that a test can assign to it. It
    // is static and outlives a test, so it must be emptied once the locals it captured are gone.
    static std::function<void(Object *)> &Hook()
    {
        static std::function<void(Object *)> hook;
        return hook;
    }
};

ObjectAttribute *MakeHookedCollider()
{
    return QEL_NEW(HookedCollider, kMemObjects);
}

// Builds the form that Events returns, such as "activate #12", so that whole strings can be
// compared.
std::string Line(const char *what, const Object *object)
{
    return std::string(what) + " #" + std::to_string(object->GetID());
}

bool IsActive(const Object *object)
{
    return (object->state & Object::kStateActive) != 0;
}
} // namespace

class SceneUpdateTest : public SceneFixture
{
  protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        Trace({Object::kKindSfx});
        Object::SetAttributeMaker(Object::kKindCollider, MakeHookedCollider);
    }
    void TearDown() override
    {
        // The hook may refer to locals of the finished test, so it is dropped before any other
        // teardown runs.
        HookedCollider::Hook() = nullptr;
        SceneFixture::TearDown();
    }

    // A camera at the origin, made the scene's active camera.
    Object *AddCamera(u32 extraMask = 0)
    {
        Object *camera = Place(Object::kAttributeCamera | extraMask, kUpdateOrigin);
        scene->SetActiveCamera(camera);
        return camera;
    }
    // The trace lines of one kind of event, without the kind index.
    std::vector<std::string> Events(const char *what) const
    {
        std::vector<std::string> out;
        for (const std::string &line : trace.Starting(what))
        {
            // A raw line reads like "update 3 #12", with the kind index in the middle. Keeping the
            // text from the hash on gives "update #12". A line without a hash would make substr
            // throw.
            const size_t hash = line.find('#');
            out.push_back(std::string(what) + " " + line.substr(hash));
        }
        return out;
    }
    std::vector<std::string> Events(const char *what, const Object *object) const
    {
        std::vector<std::string> out;
        for (const std::string &line : Events(what))
        {
            // Whole lines are compared, not prefixes, so object 1 does not pick up the lines of
            // object 12.
            if (line == Line(what, object))
                out.push_back(line);
        }
        return out;
    }

    // Stamp for the next update. Tests pass it with a post-increment, so that one test's updates
    // do not share a stamp.
    u32 frame = 1;
};

// Stamp 7 used twice gives one update line; the two kAlwaysUpdate calls add one each, which makes
// three.
TEST_F(SceneUpdateTest, OncePerFrameStamp)
{
    Object *object = Place(kWatched, kUpdateOrigin);
    scene->Update(0.1f, 7);
    scene->Update(0.1f, 7);
    EXPECT_EQ(Events("update").size(), 1u) << "a second user in the same frame changes nothing";
    scene->Update(0.1f, Scene::kAlwaysUpdate);
    scene->Update(0.1f, Scene::kAlwaysUpdate);
    EXPECT_EQ(Events("update").size(), 3u) << "the unconditional stamp always updates";

    kernel->RequestShutdown();
    trace.lines.clear();
    // An inactive object would be activated by a normal update, and stamp 8 is new, so only the
    // shutdown can explain that nothing changes.
    object->state &= ~Object::kStateActive;
    scene->Update(0.1f, 8);
    EXPECT_TRUE(trace.lines.empty()) << "nothing runs while the kernel shuts down";
    EXPECT_FALSE(IsActive(object));
}

// With limits of 10 and 20, an inactive object wakes only below 10 and an active one is switched
// off from 20 on. In between it keeps the state it had, so at 15 the earlier state alone decides.
// The cases at exactly 10 and 20 fix which side each limit belongs to.
TEST_F(SceneUpdateTest, ActivationByDistanceHasAHysteresisBand)
{
    struct Case
    {
        bool wasActive;
        f32 distance;
        bool active;
    };
    const Case cases[] = {
        {false, 15.0f, false}, {true, 15.0f, true},  {false, 10.0f, false}, {false, 9.5f, true},
        {true, 19.5f, true},   {true, 20.0f, false}, {true, 30.0f, false},
    };
    AddCamera();
    for (const Case &c : cases)
    {
        // The camera stands at the origin, so the x coordinate is the distance.
        Object *object = Place(kWatched, {c.distance, 0.0f, 0.0f});
        object->flags |= Object::kFlagDistanceActivation;
        object->activationInDistance = 10.0f;
        object->activationOutDistance = 20.0f;
        // A placed object starts active. Clearing the bit directly writes no deactivate line.
        if (!c.wasActive)
            object->state &= ~Object::kStateActive;
        trace.lines.clear();
        scene->Update(0.1f, frame++);
        const std::string what = std::to_string(c.distance) + (c.wasActive ? " active" : " inactive");
        EXPECT_EQ(IsActive(object), c.active) << what;
        // A transition is heard only when the state changes: 9.5 from inactive expects one
        // activate line, 15 from active expects none, and both expect one update.
        const bool switched = c.wasActive != c.active;
        EXPECT_EQ(Events(c.active ? "activate" : "deactivate", object).size(), switched ? 1u : 0u) << what;
        EXPECT_EQ(Events("update", object).size(), c.active ? 1u : 0u) << what;
        // Takes the object out again so that it cannot affect the next case.
        ASSERT_TRUE(scene->RemoveObject(object, true));
    }
}

TEST_F(SceneUpdateTest, TheViewTestDeactivatesNearObjectsOutOfView)
{
    Object *camera = AddCamera();
    // The camera at the origin looks up the y axis with a half-angle of 60 degrees; it
    // derives its frustum from its projection whenever it moves.
    auto *view = static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera));
    Quaternion up;
    up.SetFromAxisAngle({1.0f, 0.0f, 0.0f}, -1.5707964f);
    camera->transform.SetRotation(up, Transform::kParentSpace);
    camera->UpdateTransforms(true);
    view->fieldOfView = 1.0471976f;
    view->UpdateProjection(1.0f, 0);
    // A box with two equal corners is a single point. Stopping here when it is not inside keeps a
    // wrong camera setup from looking like an activation failure further down.
    ASSERT_EQ(view->frustum.ClassifyBox({{0.0f, 5.0f, 0.0f}, {0.0f, 5.0f, 0.0f}}), (u32)Frustum::kInside)
        << "the camera looks up";
    Object *object = Place(kWatched, {2.0f, 5.0f, 0.0f});
    object->flags |= Object::kFlagDistanceActivation | Object::kFlagFrustumActivation;
    // With the distance test on, the object stands about 5.4 and then 10.2 units away, far below
    // 100, so distance never decides the result.
    object->activationInDistance = object->activationOutDistance = 100.0f;
    scene->Update(0.1f, frame++);
    EXPECT_TRUE(IsActive(object));

    MoveTo(object, {2.0f, -10.0f, 0.0f});
    scene->Update(0.1f, frame++);
    EXPECT_FALSE(IsActive(object)) << "near, but out of view";
    EXPECT_EQ(Events("deactivate", object).size(), 1u);

    // The view test alone, without activation by distance.
    object->flags &= ~Object::kFlagDistanceActivation;
    // The object is still out of view and the distance flag is gone, so the view test alone has to
    // keep it inactive.
    scene->Update(0.1f, frame++);
    EXPECT_FALSE(IsActive(object));
    // This point is about 34 degrees off the y axis, inside the 60 degree half-angle.
    MoveTo(object, {2.0f, 3.0f, 0.0f});
    scene->Update(0.1f, frame++);
    EXPECT_TRUE(IsActive(object));

    // A camera without the camera attribute has no view: the object counts as in view.
    Object *eye = Place(0, kUpdateOrigin);
    scene->SetActiveCamera(eye);
    // The first camera deactivated the object at this same place. The object is active now, so the
    // check is that a camera without a view does not switch it off.
    MoveTo(object, {2.0f, -10.0f, 0.0f});
    scene->Update(0.1f, frame++);
    EXPECT_TRUE(IsActive(object));
}

TEST_F(SceneUpdateTest, AForcedInactiveObjectIsDeactivatedOnceAndStillFades)
{
    AddCamera();
    Object *object = Place(kWatched, {5.0f, 0.0f, 0.0f});
    object->flags |= Object::kFlagForcedInactive | Object::kFlagDistanceClipping;
    // Starting from zero makes the final factor the sum of two frames of 0.1 / clippingFadeTime
    // each.
    object->clippingFadeFactor = 0.0f;
    object->clippingFadeTimer = 0.0f;
    // The first update switches the object off; the second finds it inactive and must not tell it
    // again.
    scene->Update(0.1f, frame++);
    scene->Update(0.1f, frame++);
    EXPECT_FALSE(IsActive(object));
    EXPECT_EQ(Events("deactivate", object).size(), 1u) << "onDeactivate is heard once";
    EXPECT_TRUE(Events("update", object).empty());
    EXPECT_NEAR(object->clippingFadeFactor, 0.2f / object->clippingFadeTime, 1e-5f) << "the fade goes on";
}

TEST_F(SceneUpdateTest, WithoutACameraEveryObjectNotForcedOffIsActive)
{
    // At 1000 units with limits of 1, distance would keep this object inactive. It wakes because
    // there is no camera to measure from.
    Object *sleeper = Place(kWatched, {1000.0f, 0.0f, 0.0f});
    sleeper->flags |= Object::kFlagDistanceActivation;
    sleeper->activationInDistance = sleeper->activationOutDistance = 1.0f;
    sleeper->state &= ~Object::kStateActive;
    Object *forced = Place(kWatched, kUpdateOrigin);
    forced->flags |= Object::kFlagForcedInactive;
    scene->Update(0.1f, frame++);
    EXPECT_TRUE(IsActive(sleeper));
    EXPECT_EQ(Events("activate", sleeper).size(), 1u);
    EXPECT_FALSE(IsActive(forced));
    EXPECT_EQ(Events("deactivate", forced).size(), 1u);
    // Comparing the whole list also shows that the forced object got no update in the frame that
    // switched it off.
    EXPECT_EQ(Events("update"), std::vector<std::string>{Line("update", sleeper)});
}

TEST_F(SceneUpdateTest, ObjectsHearActivationBeforeTheirUpdateAndTheCameraGoesLast)
{
    Object *root = Place(Object::kAttributeGroup, kUpdateOrigin);
    // The camera carries the watched attributes too, so that its own events would appear in the
    // trace.
    Object *camera = Child(root, Object::kAttributeCamera | kWatched, 0);
    // This flag deactivates ordinary objects; the active camera has to be exempt from it.
    camera->flags |= Object::kFlagForcedInactive;
    scene->SetActiveCamera(camera);
    Object *first = Place(kWatched, {1.0f, 0.0f, 0.0f});
    Object *second = Place(kWatched, {2.0f, 0.0f, 0.0f});
    first->state &= ~Object::kStateActive;
    MoveTo(root, {0.0f, 0.0f, 1.0f});
    // Only the translation is set, so the root enters the frame with a dirty transform and the
    // update itself has to refresh it. The camera below it then ends up at z = 3.
    root->transform.SetTranslation({0.0f, 0.0f, 3.0f}, Transform::kParentSpace);
    trace.lines.clear();
    scene->Update(0.1f, frame++);

    std::vector<std::string> order;
    for (const std::string &line : trace.lines)
    {
        // Starts-with tests: 8, 10 and 6 are the lengths of the three prefixes. Other kinds of
        // event are dropped.
        if (line.compare(0, 8, "activate") == 0 || line.compare(0, 10, "deactivate") == 0 ||
            line.compare(0, 6, "update") == 0)
            order.push_back(line);
    }
    // The camera was made before the other two, so its last place is not creation order. These raw
    // lines keep the kind index: 7 for the collider, 3 for the effect.
    EXPECT_EQ(order, (std::vector<std::string>{"activate 7 #" + std::to_string(first->GetID()),
                                               "update 3 #" + std::to_string(first->GetID()),
                                               "update 3 #" + std::to_string(second->GetID()),
                                               "update 3 #" + std::to_string(camera->GetID())}))
        << "the camera is neither activated nor deactivated, and is updated last";
    EXPECT_FALSE(root->transform.flags & Transform::kDirty) << "the camera's root is brought up to date";
    EXPECT_NEAR(camera->worldSphere.center.z, 3.0f, 1e-5f);
}

TEST_F(SceneUpdateTest, ObjectsPendingDestructionAreLeftAlone)
{
    AddCamera();
    Object *asleep = Place(kWatched, {1.0f, 0.0f, 0.0f});
    // Assigned rather than or-ed, which clears the active bit too. Without the pending bit this
    // object would be activated.
    asleep->state = Object::kStateDestroyPending;
    Object *awake = Place(kWatched, {1.0f, 0.0f, 0.0f});
    awake->flags |= Object::kFlagForcedInactive;
    // Or-ed, so the object stays active. Without the pending bit the forced flag would deactivate
    // it.
    awake->state |= Object::kStateDestroyPending;
    scene->Update(0.1f, frame++);
    EXPECT_FALSE(IsActive(asleep));
    EXPECT_TRUE(IsActive(awake));
    EXPECT_TRUE(Events("activate").empty());
    EXPECT_TRUE(Events("deactivate").empty());
    EXPECT_TRUE(Events("update", asleep).empty());
    EXPECT_TRUE(Events("update", awake).empty());
}

TEST_F(SceneUpdateTest, HandlersMayAddAndRemoveObjectsDuringTheWalk)
{
    AddCamera();
    Object *early = Place(kWatched, {1.0f, 0.0f, 0.0f});
    Object *trigger = Place(kWatched, {1.0f, 0.0f, 0.0f});
    Object *removed = Place(kWatched, {1.0f, 0.0f, 0.0f});
    Object *after = Place(kWatched, {1.0f, 0.0f, 0.0f});
    // All four start inactive, so that a visit shows up as an activate line.
    for (Object *object : {early, trigger, removed, after})
        object->state &= ~Object::kStateActive;
    // The removed objects are gone after the frame: their lines are written down first.
    const std::string earlyActivated = Line("activate", early);
    Object *added = nullptr;
    HookedCollider::Hook() = [&](Object *owner)
    {
        // Every hooked collider calls this on activation, so the scene is changed only on the
        // trigger's turn.
        if (owner != trigger)
            return;
        // An earlier object and a later one leave; a new one arrives.
        scene->RemoveObject(early, true);
        scene->RemoveObject(removed, true);
        added = MakeAt(kWatched, {1.0f, 0.0f, 0.0f}, 0x80000001u);
        // Cleared so that the first visit to the new object can be seen in the trace.
        added->state &= ~Object::kStateActive;
        scene->AddObject(added);
        // Gives back the test's reference; the scene's own reference keeps the object alive for
        // the checks below.
        added->Release();
    };
    scene->Update(0.1f, frame++);
    HookedCollider::Hook() = nullptr;
    ASSERT_NE(added, nullptr);
    // The first object was visited before the trigger removed it, so its line stays. A walk that
    // lost its place when an earlier entry left would skip the last one.
    EXPECT_EQ(Events("activate"),
              (std::vector<std::string>{earlyActivated, Line("activate", trigger), Line("activate", after)}))
        << "the removed object is never visited, the one after it still is";
    EXPECT_EQ(Events("update", trigger).size(), 1u) << "still in the scene after its handler";
    EXPECT_FALSE(IsActive(added)) << "added during the walk: handled next frame";

    trace.lines.clear();
    // The trigger and the last object are already active, so only the newcomer still has a
    // transition to make.
    scene->Update(0.1f, frame++);
    EXPECT_EQ(Events("activate"), std::vector<std::string>{Line("activate", added)});
}

TEST_F(SceneUpdateTest, SensorCandidatesAreActiveObjectsWithAnActiveSensor)
{
    Object *camera = AddCamera(Object::kAttributeSensor);
    Object *near = Place(Object::kAttributeSensor, {1.0f, 0.0f, 0.0f});
    Object *quiet = Place(Object::kAttributeSensor, {1.0f, 0.0f, 0.0f});
    Object *off = Place(Object::kAttributeSensor, {1.0f, 0.0f, 0.0f});
    off->flags |= Object::kFlagForcedInactive;
    // The quiet object is left out: it has a sensor attribute without the active flag, while the
    // off object has the flag but is kept inactive.
    for (Object *object : {camera, near, off})
    {
        auto *sensors = static_cast<ObjectSensorAttributes *>(object->GetAttribute(Object::kKindSensor));
        sensors->flags |= ObjectSensorAttributes::kFlagAnyActive;
    }
    scene->Update(0.1f, frame++);
    const Array<Object *, kMemObjects> &candidates = scene->GetSensorObjects();
    // Copied to a vector so that the order is compared as well; the camera was placed first and is
    // listed first.
    std::vector<Object *> got(candidates.items, candidates.items + candidates.count);
    EXPECT_EQ(got, (std::vector<Object *>{camera, near}))
        << "the camera counts; quiet and inactive ones do not";
    (void)quiet;
}
