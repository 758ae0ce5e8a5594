// Scene sensors: which pairs form contacts, the Begin, ongoing and End events in their order
// with their arguments, and the nearest-sensor ray casts.
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/AI/MessageRecord.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Segment.h"

namespace
{
// Runs the scene's sensor pass on hand-picked candidates, reads back the events it queued, and
// casts rays at sensors. A contact test makes objects with Sensing and hands them to Pass, which
// fills the candidate list, runs UpdateSensors and has Events decode and empty the queue. Contacts
// live in the scene from one pass to the next, so the order of Pass calls is part of each test: a
// pair begins when first found, goes on while found, and ends in the first pass that misses it.
// The ray test skips Pass and therefore refreshes transforms itself.
class SceneSensorTest : public SceneFixture
{
  protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        game = Game::Create();
        ASSERT_NE(game, nullptr);
        // Contacts age and end only while a game is current, so this has to be set before the
        // first pass.
        GameContext::Get().SetCurrentGame(game);
        queue = game->GetMessageQueue();
        // The game finds the objects that message arguments name in its loaded scenes.
        game->AddSceneReference(String("Level"), 0);
        // Nothing here loads the scene from a file, so the flag is set by hand; object arguments
        // are looked up through loaded scenes.
        scene->flags |= Scene::kSceneLoaded;
        model = static_cast<AIModel *>(
            kernel->GetResourceFactory()->CreateResource(kResourceAIModel, String("Guard")));
        ASSERT_NE(model, nullptr);
        // The model has to list the three handlers by name, because the expected events are those
        // it can receive.
        for (const char *handler : {"onSensorCollisionBegin", "onSensorCollision", "onSensorCollisionEnd"})
            model->handlers.AddKey(String(handler));
    }
    void TearDown() override
    {
        // Cleared before the game is released, so the context does not keep a pointer to it.
        GameContext::Get().SetCurrentGame(nullptr);
        // The scene's objects run instances of the model, so they go before the model's reference
        // is dropped.
        if (scene)
            scene->Clear();
        model->Release();
        game->Release();
        SceneFixture::TearDown();
    }

    // An active object of the scene at `position` with the given ID, one sphere sensor of
    // radius 1 (ID `sensorID`), and an AI controller running Guard unless `ai` is false.
    Object *Sensing(u32 id, const Vector3 &position, bool ai = true, u8 sensorID = 0)
    {
        Object *object = MakeAt(Object::kAttributeSensor, position, id);
        EXPECT_TRUE(scene->AddObjectKeepID(object));
        // Drops the creating reference; the scene keeps the object alive and the returned pointer
        // is borrowed.
        object->Release();
        s32 index = -1;
        // AddSensor writes the new sensor's index, which the next line needs to address it.
        Sensors(object).AddSensor(index);
        Sensors(object).SetSensorID(u32(index), sensorID);
        if (ai)
        {
            EXPECT_TRUE(object->CreateAIController());
            AIController::Of(object)->AddInstance(model);
        }
        object->UpdateTransforms(true);
        return object;
    }
    static ObjectSensorAttributes &Sensors(Object *object)
    {
        // The object must have been made with the sensor attribute, as those from Sensing are.
        return *static_cast<ObjectSensorAttributes *>(object->GetAttribute(Object::kKindSensor));
    }

    // One pass over the given candidates; the events it queued as "target: handler own other
    // otherSensor", the queue emptied.
    std::vector<std::string> Pass(std::initializer_list<Object *> candidates)
    {
        // The scene exposes its list as const; the cast lets a test choose exactly which objects
        // the pass sees, and in which order.
        Array<Object *, kMemObjects> &list =
            const_cast<Array<Object *, kMemObjects> &>(scene->GetSensorObjects());
        list.Clear(false);
        for (Object *object : candidates)
        {
            // A test may have moved the object since the last pass, and the sensors are compared
            // at their updated positions.
            object->UpdateTransforms(true);
            list.Add(object);
        }
        scene->UpdateSensors();
        return Events();
    }
    // Turns each queued record into a line such as "5: onSensorCollisionBegin 7 #9 2": target ID,
    // handler, own sensor ID, other object, other sensor ID.
    std::vector<std::string> Events()
    {
        std::vector<std::string> events;
        Buffer &records = queue->GetRecords();
        for (u32 at = 0; at < records.GetSize();)
        {
            // A size of zero would leave `at` where it is and loop forever, so the walk stops
            // there.
            const u32 size = MessageRecord::RecordSize(records, at);
            if (!size)
                break;
            // The fields start two bytes into the record and have to be read in exactly the order
            // below.
            MessageRecord::Reader in(records.GetData(), at + 2, at + size);
            u8 kind = 0, count = 0;
            u32 sceneID = 0, objectID = 0;
            const char *modelName = nullptr;
            u32 characters = 0;
            in.U8(kind);
            in.U32(sceneID);
            in.U32(objectID);
            in.Name(modelName, characters);
            in.U8(count);
            std::string line = std::to_string(objectID) + ":";
            for (u8 i = 0; i < count; ++i)
            {
                u8 tag = 0;
                MessageRecord::Value value{};
                in.U8(tag);
                // How many bytes a value takes depends on its tag, so the tag is read first.
                MessageRecord::DecodeValue(in, tag, value);
                if (tag == MessageQueue::kTagString)
                    line += " " + std::string(value.text, value.characters);
                else if (tag == MessageQueue::kTagObject)
                {
                    // The token is resolved now, not when the event was queued, so an object gone
                    // in the meantime reads as nil.
                    const Object *other = queue->FindTokenObject(value.token);
                    line += other ? " #" + std::to_string(other->GetID()) : " nil";
                }
                else
                    line += " " + std::to_string(int(value.number));
            }
            EXPECT_EQ(kind, MessageQueue::kKindObjectEvent);
            EXPECT_EQ(std::string(modelName, characters), "Guard");
            events.push_back(line);
            at += size;
        }
        // Without this the next pass would report these events again.
        records.Empty(false);
        return events;
    }

    Game *game = nullptr;
    MessageQueue *queue = nullptr;
    AIModel *model = nullptr;
};

using EventList = std::vector<std::string>;
} // namespace

TEST_F(SceneSensorTest, AContactBeginsGoesOnAndEndsWithEventsToBothObjects)
{
    // Two radii of 1 meet below a distance of 2, so 1.5 overlaps and the later move to 5 separates
    // them.
    Object *nine = Sensing(9, {0, 0, 0}, true, 2);
    Object *five = Sensing(5, {1.5f, 0, 0}, true, 7);
    EXPECT_EQ(Pass({nine, five}),
              (EventList{"5: onSensorCollisionBegin 7 #9 2", "9: onSensorCollisionBegin 2 #5 7"}))
        << "the smaller ID hears first";
    // The candidates are swapped, yet 5 still comes first: the order follows the IDs, not the
    // list.
    EXPECT_EQ(Pass({five, nine}), (EventList{"5: onSensorCollision 7 #9 2", "9: onSensorCollision 2 #5 7"}));
    MoveTo(five, {5, 0, 0});
    EXPECT_EQ(Pass({nine, five}),
              (EventList{"5: onSensorCollisionEnd 7 #9 2", "9: onSensorCollisionEnd 2 #5 7"}));
    EXPECT_EQ(scene->GetSensorContactCount(), 0u);
    // The End events come once; the ended contact leaves nothing behind to report.
    EXPECT_TRUE(Pass({nine, five}).empty());

    // Found in one pass only: Begin, then End in the next, never both in one pass.
    MoveTo(five, {1.5f, 0, 0});
    EXPECT_EQ(Pass({nine, five}).size(), 2u);
    EXPECT_EQ(Pass({}), (EventList{"5: onSensorCollisionEnd 7 #9 2", "9: onSensorCollisionEnd 2 #5 7"}))
        << "an empty candidate list ends every contact";
}

TEST_F(SceneSensorTest, PairsThatNeverFormContacts)
{
    // Neither has AI.
    Object *a = Sensing(1, {0, 0, 0}, false);
    Object *b = Sensing(2, {0.5f, 0, 0}, false);
    EXPECT_TRUE(Pass({a, b}).empty());
    EXPECT_EQ(scene->GetSensorContactCount(), 0u);
    // One with AI, the other without: both are told, the one without AI hears nothing.
    Object *c = Sensing(3, {0.5f, 0.5f, 0}, true);
    EXPECT_EQ(Pass({a, c}), (EventList{"3: onSensorCollisionBegin 0 #1 0"}));
    // Ends the contact of a and c here, so that its End event does not show up in the next check.
    Pass({});

    // Two sensors of one object, one of them overlapping the other.
    s32 index = -1;
    Sensors(c).AddSensor(index);
    EXPECT_TRUE(Pass({c}).empty());

    // Category and mask bits must match both ways.
    Object *d = Sensing(4, {20, 0, 0});
    // Half a unit from d, so only the filters, the kind or the active switch can keep the two
    // apart.
    Object *e = Sensing(5, {20.5f, 0, 0});
    Sensors(e).SetSensorActive(0, true);
    ObjectSensor &sensorD = const_cast<ObjectSensor &>(Sensors(d).GetSensor(0));
    sensorD.categoryBits = 0x2;
    EXPECT_TRUE(Pass({d, e}).empty());
    sensorD.categoryBits = 0x1;
    // The category is back to 0x1, so now it is d's own mask that turns e away.
    sensorD.maskBits = 0x4;
    EXPECT_TRUE(Pass({d, e}).empty());
    sensorD.maskBits = 0x1;
    sensorD.kind = 3;
    EXPECT_TRUE(Pass({d, e}).empty()) << "only kind 2 takes part";
    sensorD.kind = 2;
    Sensors(d).SetSensorActive(0, false);
    EXPECT_TRUE(Pass({d, e}).empty());
}

TEST_F(SceneSensorTest, TouchingShapes)
{
    struct Case
    {
        const char *what;
        u8 shapeA;
        u8 shapeB;
        f32 gap;
        // Exact touch counts as overlap once a box is involved, but not between two spheres.
        bool overlap;
    };
    // Spheres of radius 1 and unit-half-size boxes, centres `gap` apart along x.
    const Case cases[] = {
        {"spheres apart", 1, 1, 2.1f, false},      {"spheres touching", 1, 1, 2.0f, false},
        {"spheres overlapping", 1, 1, 1.9f, true}, {"sphere touching a box", 1, 2, 2.0f, true},
        {"sphere off a box", 1, 2, 2.01f, false},  {"box touching a sphere", 2, 1, 2.0f, true},
        {"boxes touching", 2, 2, 2.0f, true},      {"boxes apart", 2, 2, 2.01f, false},
    };
    u32 id = 10;
    for (const Case &c : cases)
    {
        Object *a = Sensing(id++, {100.0f * f32(id), 0, 0});
        // Taking 1 off `id` gives back the number a was placed with, so the centres lie `gap`
        // apart. IDs rise by two per case, which puts the cases 200 units from each other.
        Object *b = Sensing(id++, {100.0f * f32(id - 1) + c.gap, 0, 0});
        for (Object *o : {a, b})
        {
            // Sensing already made a sphere, so only box entries need changing.
            if ((o == a ? c.shapeA : c.shapeB) != ObjectSensor::kShapeBox)
                continue;
            Sensors(o).SetSensorShapeType(0, ObjectSensor::kShapeBox);
            Sensors(o).SetSensorBox(0, {{-1, -1, -1}, {1, 1, 1}});
        }
        EXPECT_EQ(!Pass({a, b}).empty(), c.overlap) << c.what;
        // Ends the contact of this case; otherwise its End events would make the next case look
        // like an overlap.
        Pass({});
    }

    // Unit boxes 2.3 apart: turned by 45 degrees one reaches sqrt(2) along x and meets the other.
    Object *turned = Sensing(50, {500, 0, 0});
    Object *plain = Sensing(51, {502.3f, 0, 0});
    for (Object *o : {turned, plain})
    {
        Sensors(o).SetSensorShapeType(0, ObjectSensor::kShapeBox);
        Sensors(o).SetSensorBox(0, {{-1, -1, -1}, {1, 1, 1}});
    }
    // Unturned, the half sizes reach 1 + 1 = 2, short of 2.3; turned, 1.414 + 1 = 2.414 is enough.
    EXPECT_TRUE(Pass({turned, plain}).empty());
    // A quaternion takes half the angle: 0.3926991 is pi / 8, half of 45 degrees, about z.
    turned->transform.SetRotation({0, 0, std::sin(0.3926991f), std::cos(0.3926991f)},
                                  Transform::kParentSpace);
    EXPECT_FALSE(Pass({turned, plain}).empty());
}

TEST_F(SceneSensorTest, SensorsSharingAnIDMakeOneContactAndBigIDsStayApart)
{
    Object *a = Sensing(3, {0, 0, 0});
    s32 index = -1;
    Sensors(a).AddSensor(index);
    Object *b = Sensing(4, {0.5f, 0, 0});
    // Both sensors of a overlap b's, but contacts are told apart by object and sensor ID, so the
    // two pairs fall together.
    EXPECT_EQ(Pass({a, b}).size(), 2u) << "one contact, one event each";
    Pass({});

    // IDs that differ only above bit 22 are two objects, each told of its own contact.
    Object *low = Sensing(0x10, {50, 0, 0});
    Object *high = Sensing(0x800010, {50.5f, 0, 0});
    Object *third = Sensing(0x1000010, {51, 0, 0});
    // The three lie within 1 unit of each other, giving three pairs with two events each.
    EXPECT_EQ(Pass({low, high, third}).size(), 6u);
    (void)high;
    (void)third;
}

TEST_F(SceneSensorTest, WithoutAGameNothingAgesOrEnds)
{
    Object *a = Sensing(1, {0, 0, 0});
    Object *b = Sensing(2, {0.5f, 0, 0});
    Pass({a, b});
    GameContext::Get().SetCurrentGame(nullptr);
    EXPECT_TRUE(Pass({}).empty());
    // The contact outlives the pass that no longer found it, and ends only once a game is current
    // again.
    EXPECT_EQ(scene->GetSensorContactCount(), 1u);
    GameContext::Get().SetCurrentGame(game);
    EXPECT_EQ(Pass({}).size(), 2u);
    EXPECT_EQ(scene->GetSensorContactCount(), 0u);
}

TEST_F(SceneSensorTest, AnObjectThatLeftTheSceneIsNilToTheOther)
{
    Object *stay = Sensing(1, {0, 0, 0});
    Object *leave = Sensing(2, {0.5f, 0, 0});
    Pass({stay, leave});
    // The scene held the only lasting reference, so `leave` must not be used after this.
    scene->RemoveObject(leave, true);
    // Only the object that stayed is told; the contact still knows the other sensor's ID, though
    // not its object.
    EXPECT_EQ(Pass({}), (EventList{"1: onSensorCollisionEnd 0 nil 0"}));
}

TEST_F(SceneSensorTest, RayCastsFindTheNearestActiveTriggerSensor)
{
    Object *far = Sensing(1, {10, 0, 0}, false, 4);
    Object *near = Sensing(2, {5, 0, 0}, false, 9);
    Object *box = Sensing(3, {20, 0, 0}, false, 6);
    Sensors(box).SetSensorShapeType(0, ObjectSensor::kShapeBox);
    Sensors(box).SetSensorBox(0, {{-1, -2, -2}, {1, 2, 2}});
    for (Object *o : {far, near, box})
        o->UpdateTransforms(true);
    const Segment ray{{0, 0, 0}, {30, 0, 0}};
    Object *hit = nullptr;
    f32 distance = 0;
    u8 id = 0;
    ASSERT_TRUE(scene->GetFirstHitSensor(ray, hit, distance, id));
    EXPECT_EQ(hit, near);
    // Distances are squared: the sphere at 5 is entered at x = 4, giving 16.
    EXPECT_NEAR(distance, 16.0f, 1e-4f);
    EXPECT_EQ(id, 9);
    ASSERT_TRUE(scene->GetFirstHitSensorWithID(ray, hit, distance, 4));
    EXPECT_EQ(hit, far);
    // Of the IDs 4, 9 and 6 only 6 lies in 5 to 8, so the nearer spheres are passed over.
    ASSERT_TRUE(scene->GetFirstHitSensorWithIDInRange(ray, hit, distance, id, 5, 8));
    EXPECT_EQ(hit, box);
    EXPECT_EQ(id, 6);
    // The box spans x from 19 to 21 and is entered at 19.
    EXPECT_NEAR(distance, 19.0f * 19.0f, 1e-3f);

    Sensors(near).SetSensorActive(0, false);
    ASSERT_TRUE(scene->GetFirstHitSensor(ray, hit, distance, id));
    EXPECT_EQ(hit, far) << "inactive sensors are not seen";
    far->state &= ~Object::kStateActive;
    ASSERT_TRUE(scene->GetFirstHitSensor(ray, hit, distance, id));
    EXPECT_EQ(hit, box) << "nor inactive objects";

    const Segment inside{{20, 0, 0}, {30, 0, 0}};
    ASSERT_TRUE(scene->GetFirstHitSensor(inside, hit, distance, id));
    EXPECT_EQ(distance, 0.0f) << "a start inside hits at distance 0";
    // No sensor has ID 200; a miss also resets the outputs, so no earlier hit is left in them.
    EXPECT_FALSE(scene->GetFirstHitSensorWithID(ray, hit, distance, 200));
    EXPECT_EQ(hit, nullptr);
    EXPECT_EQ(distance, FLT_MAX);
}
