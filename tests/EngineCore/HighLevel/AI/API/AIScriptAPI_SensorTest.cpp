// The script package "sensor": sensors added, shaped, switched and removed from Lua, the
// attribute made and dropped with them, their geometry set and read in each space, and the
// neutral results of handles that name no object, objects without sensors and indices past
// the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ObjectScriptFixture.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"

namespace
{
class AIScriptAPI_SensorTest : public ObjectScriptFixture
{
  protected:
    void SetUp() override
    {
        ObjectScriptFixture::SetUp();
        SetUpPackages({AIScriptAPI::GetSensorPackage(), AIScriptAPI::GetObjectPackage()});
    }
    ObjectSensorAttributes *Sensors() const
    {
        return static_cast<ObjectSensorAttributes *>(object->GetAttribute(Object::kKindSensor));
    }
};
} // namespace

TEST_F(AIScriptAPI_SensorTest, AddingAndRemovingMakesAndDropsTheAttribute)
{
    EXPECT_EQ(
        RunOne("trace ( sensor.getCount ( h ), type ( sensor.getCount ( h ) ), sensor.getIDAt ( h, 0 ), "
               "sensor.isActiveAt ( h, 0 ) )"),
        "0 number nil false");
    EXPECT_EQ(
        RunOne(
            "trace ( sensor.add ( h, sensor.kShapeTypeBox ), sensor.add ( h, 257 ), sensor.getCount ( h ) )"),
        "true true 2");
    ASSERT_NE(Sensors(), nullptr);
    EXPECT_TRUE(object->HasAttributes(Object::kAttributeSensor));
    // A new sensor: active, ID 0, category and mask bit 0, corners at the origin, radius 1;
    // the shape type is stored as given (low 8 bits).
    EXPECT_EQ(RunOne("trace ( sensor.getShapeTypeAt ( h, 0 ), sensor.getShapeTypeAt ( h, 1 ), "
                     "sensor.isActiveAt ( h, 0 ), sensor.getIDAt ( h, 0 ) ) "
                     "trace ( sensor.getBoxSizeAt ( h, 0 ) ) trace ( sensor.getSphereRadiusAt ( h, 0 ) ) "
                     "trace ( sensor.getCategoryBitAt ( h, 0, 0 ), sensor.getMaskBitAt ( h, 0, 0 ), "
                     "sensor.getCategoryBitAt ( h, 0, 1 ) )"),
              "2 1 true 0 | 0 0 0 | 1 | true true false");

    // Removing moves the later sensors down; the last removal drops the attribute.
    Run(objectInstance,
        "sensor.setIDAt ( this.getObject ( ), 1, 9 ) sensor.removeAt ( this.getObject ( ), 2 )");
    EXPECT_EQ(Sensors()->GetSensorCount(), 2u);
    EXPECT_EQ(RunOne("sensor.removeAt ( h, -1 ) trace ( sensor.getCount ( h ), sensor.getIDAt ( h, 0 ) )"),
              "1 9");
    EXPECT_EQ(RunOne("sensor.removeAt ( h, 0 ) trace ( sensor.getCount ( h ), sensor.isActiveAt ( h, 0 ) )"),
              "0 false");
    EXPECT_EQ(Sensors(), nullptr);
    EXPECT_FALSE(object->HasAttributes(Object::kAttributeSensor));
    EXPECT_EQ(RunOne("trace ( sensor.add ( h, 1 ), sensor.getCount ( h ) )"), "true 1");
    EXPECT_EQ(RunOne("sensor.add ( h, 1 ) sensor.removeAll ( h ) trace ( sensor.getCount ( h ) )"), "0");
    EXPECT_EQ(Sensors(), nullptr);
}

TEST_F(AIScriptAPI_SensorTest, IdentifiersFlagsAndBits)
{
    Run(objectInstance, "local h = this.getObject ( ) sensor.add ( h, 1 ) sensor.add ( h, 1 )");
    EXPECT_EQ(RunOne("sensor.setIDAt ( h, 0, 300 ) sensor.setIDAt ( h, 1, -4 ) "
                     "trace ( sensor.getIDAt ( h, 0 ), sensor.getIDAt ( h, 1 ) )"),
              "44 0");
    EXPECT_EQ(RunOne("sensor.setActiveAt ( h, 1, false ) trace ( sensor.isActiveAt ( h, 0 ), "
                     "sensor.isActiveAt ( h, 1 ) )"),
              "true false");
    EXPECT_EQ(RunOne("sensor.setAllActive ( h, false ) trace ( sensor.isActiveAt ( h, 0 ), sensor.isActiveAt "
                     "( h, 1 ) )"),
              "false false");
    EXPECT_EQ(Sensors()->flags & ObjectSensorAttributes::kFlagAnyActive, 0u);
    EXPECT_EQ(RunOne("sensor.setAllActive ( h, true ) trace ( sensor.isActiveAt ( h, 0 ), sensor.isActiveAt "
                     "( h, 1 ) )"),
              "true true");
    EXPECT_NE(Sensors()->flags & ObjectSensorAttributes::kFlagAnyActive, 0u);

    // Bit numbers keep their low 8 bits; bits 16 to 255 change nothing and read false.
    const struct
    {
        const char *code;
        u16 category;
        u16 mask;
    } cases[] = {
        {"sensor.setCategoryBitAt ( h, 0, 16, true )", 0x0001, 0x0001},
        {"sensor.setCategoryBitAt ( h, 0, 256, false )", 0x0000, 0x0001},
        {"sensor.setCategoryBitAt ( h, 0, 15, true ) sensor.setMaskBitAt ( h, 0, 3.7, 1 )", 0x8000, 0x0009},
        {"sensor.setMaskBitAt ( h, 0, -2, nil ) sensor.setMaskBitAt ( h, 0, 255, true )", 0x8000, 0x0008},
        {"sensor.setCategoryBitAt ( h, 5, 1, true ) sensor.setMaskBitAt ( h, 2, 1, true )", 0x8000, 0x0008},
    };
    for (const auto &c : cases)
    {
        Run(objectInstance, std::string("local h = this.getObject ( ) ") + c.code);
        EXPECT_EQ(Sensors()->GetSensor(0).categoryBits, c.category) << c.code;
        EXPECT_EQ(Sensors()->GetSensor(0).maskBits, c.mask) << c.code;
    }
    EXPECT_EQ(RunOne("trace ( sensor.getCategoryBitAt ( h, 0, 15 ), sensor.getCategoryBitAt ( h, 0, 271 ), "
                     "sensor.getCategoryBitAt ( h, 0, 16 ), sensor.getMaskBitAt ( h, 0, 3 ), "
                     "sensor.getMaskBitAt ( h, 2, 3 ) )"),
              "true true false true false");
    EXPECT_EQ(Sensors()->GetSensor(1).categoryBits, 0x0001u);
}

TEST_F(AIScriptAPI_SensorTest, GeometryInEachSpace)
{
    Run(objectInstance, "local h = this.getObject ( ) sensor.add ( h, sensor.kShapeTypeBox )");
    // A box centred at (1, 1, 1) given its size: the corners around that centre.
    EXPECT_EQ(RunOne("sensor.setBoxCenterAt ( h, 0, 1, 1, 1, object.kLocalSpace ) "
                     "sensor.setBoxSizeAt ( h, 0, 2, 4, 6 ) trace ( sensor.getBoxCenterAt ( h, 0, 2 ) ) "
                     "trace ( sensor.getBoxSizeAt ( h, 0 ) )"),
              "1 1 1 | 2 4 6");
    EXPECT_EQ(Sensors()->GetSensor(0).minimum, (Vector3{0.0f, -1.0f, -2.0f}));
    EXPECT_EQ(Sensors()->GetSensor(0).maximum, (Vector3{2.0f, 3.0f, 4.0f}));
    // The sphere centre and the box minimum are one value; moving the centre keeps the size.
    EXPECT_EQ(
        RunOne("trace ( sensor.getSphereCenterAt ( h, 0, 2 ) ) sensor.setBoxCenterAt ( h, 0, 0, 0, 0, 2 ) "
               "trace ( sensor.getBoxSizeAt ( h, 0 ) ) trace ( sensor.getSphereCenterAt ( h, 0, 7 ) )"),
        "0 -1 -2 | 2 4 6 | -1 -2 -3");
    // A negative size is stored as given and read back positive; a radius likewise unchecked.
    EXPECT_EQ(RunOne("sensor.setBoxSizeAt ( h, 0, -2, 0, 0 ) trace ( sensor.getBoxSizeAt ( h, 0 ) ) "
                     "sensor.setSphereRadiusAt ( h, 0, -3 ) trace ( sensor.getSphereRadiusAt ( h, 0 ) )"),
              "2 0 0 | -3");
    EXPECT_GT(Sensors()->GetSensor(0).minimum.x, Sensors()->GetSensor(0).maximum.x);

    // The object at (10, 0, 0) under a parent scaled by 2 at (0, 5, 0): the global space goes
    // through both, the parent space through the object's own transform only.
    Object *parent = NewObject();
    ASSERT_TRUE(parent->CreateAttributes(Object::kAttributeGroup, false));
    parent->transform.SetTranslation({0.0f, 5.0f, 0.0f}, Transform::kParentSpace);
    parent->transform.scale = {2.0f, 2.0f, 2.0f};
    parent->transform.flags |= Transform::kHasScale;
    ASSERT_TRUE(parent->GetGroupAttributes()->AddChild(object, false, ~0u));
    object->transform.SetTranslation({10.0f, 0.0f, 0.0f}, Transform::kParentSpace);
    object->UpdateTransforms(true);
    const struct
    {
        const char *space;
        const char *read;
    } spaces[] = {
        {"object.kGlobalSpace", "22 7 0"}, {"-1", "22 7 0"}, {"object.kParentSpace", "11 1 0"},
        {"object.kLocalSpace", "1 1 0"},   {"3", "1 1 0"},
    };
    for (const auto &c : spaces)
    {
        const std::string space = c.space;
        EXPECT_EQ(
            RunOne("sensor.setSphereCenterAt ( h, 0, 1, 1, 0, 2 ) trace ( sensor.getSphereCenterAt ( h, 0, " +
                   space + " ) )"),
            c.read)
            << c.space;
        // Setting the point read in a space puts the centre back where it was.
        EXPECT_EQ(RunOne("local x, y, z = sensor.getSphereCenterAt ( h, 0, " + space +
                         " ) sensor.setSphereCenterAt ( h, 0, 0, 0, 0, 2 ) "
                         "sensor.setBoxCenterAt ( h, 0, x, y, z, " +
                         space + " ) trace ( sensor.getBoxCenterAt ( h, 0, 2 ) )"),
                  "1 1 0")
            << c.space;
    }
    EXPECT_TRUE(parent->GetGroupAttributes()->RemoveChild(object));
}

namespace
{
// Every indexed function of the package on sensor N of h: the getters trace, the setters
// would change every field of it.
std::string IndexedCalls(const char *n)
{
    std::string code =
        "trace ( sensor.isActiveAt ( h, N ), sensor.getIDAt ( h, N ), sensor.getShapeTypeAt ( h, N ), "
        "sensor.getSphereRadiusAt ( h, N ), sensor.getCategoryBitAt ( h, N, 0 ), "
        "sensor.getMaskBitAt ( h, N, 0 ) ) "
        "trace ( sensor.getSphereCenterAt ( h, N, 0 ) ) trace ( sensor.getBoxCenterAt ( h, N, 0 ) ) "
        "trace ( sensor.getBoxSizeAt ( h, N ) ) "
        "sensor.setActiveAt ( h, N, false ) sensor.setIDAt ( h, N, 5 ) "
        "sensor.setSphereCenterAt ( h, N, 1, 1, 1, 2 ) sensor.setSphereRadiusAt ( h, N, 5 ) "
        "sensor.setBoxCenterAt ( h, N, 3, 3, 3, 2 ) sensor.setBoxSizeAt ( h, N, 1, 1, 1 ) "
        "sensor.setCategoryBitAt ( h, N, 0, false ) sensor.setMaskBitAt ( h, N, 0, false ) "
        "sensor.removeAt ( h, N )";
    for (size_t at = code.find('N'); at != std::string::npos; at = code.find('N', at + 1))
        code.replace(at, 1, n);
    return code;
}
const std::vector<std::string> kNeutral = {"false nil nil nil false false", "nil nil nil", "nil nil nil",
                                           "nil nil nil"};
} // namespace

TEST_F(AIScriptAPI_SensorTest, BadHandlesMissingSensorsAndIndicesPastTheEndChangeNothing)
{
    const std::string calls = IndexedCalls("0") +
                              " trace ( sensor.getCount ( h ) ) sensor.setAllActive ( h, false ) "
                              "sensor.removeAll ( h )";
    std::vector<std::string> neutral = kNeutral;
    neutral.push_back("0");
    // A handle to the object alone, without sensors, then other handles.
    const char *const handles[] = {
        "this.getObject ( )",      "nil", "12345", "this.getUser ( )", "testPackage.handle ( 11 )",
        "testPackage.handle ( 5 )"};
    for (const char *handle : handles)
    {
        EXPECT_EQ(Run(objectInstance, std::string("local h = ") + handle + " " + calls), neutral) << handle;
        if (handle != handles[0])
        {
            EXPECT_EQ(RunOne(std::string("trace ( sensor.add ( ") + handle + ", 1 ) )"), "false") << handle;
        }
    }
    EXPECT_EQ(Sensors(), nullptr);

    // Indices past the end of an object that has two sensors, one switched off.
    Run(objectInstance, "local h = this.getObject ( ) sensor.add ( h, 2 ) sensor.add ( h, 1 ) "
                        "sensor.setActiveAt ( h, 1, false )");
    ASSERT_NE(Sensors(), nullptr);
    EXPECT_EQ(Run(objectInstance, "local h = this.getObject ( ) " + IndexedCalls("2")), kNeutral);
    EXPECT_EQ(Run(objectInstance, "local h = this.getObject ( ) " + IndexedCalls("1e10")), kNeutral);
    ASSERT_EQ(Sensors()->GetSensorCount(), 2u);
    const ObjectSensor sensor = Sensors()->GetSensor(0);
    EXPECT_TRUE(sensor.IsActive());
    EXPECT_EQ(sensor.id, 0u);
    EXPECT_EQ(sensor.shape, 2u);
    EXPECT_EQ(sensor.radius, 1.0f);
    EXPECT_EQ(sensor.minimum, (Vector3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(sensor.maximum, (Vector3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(sensor.categoryBits, 0x0001u);
    EXPECT_EQ(sensor.maskBits, 0x0001u);
    EXPECT_FALSE(Sensors()->GetSensor(1).IsActive());
}

namespace
{
// Two objects of a loaded scene, each running the script model and a receiver that traces
// the sensor events it hears.
class AIScriptAPI_SensorSceneTest : public AIScriptAPI_SensorTest
{
  protected:
    void SetUp() override
    {
        AIScriptAPI_SensorTest::SetUp();
        scene = WorldContext::Get().sceneFactory->GetScene(String("Level"));
        ASSERT_NE(scene, nullptr);
        // The game finds the objects that event arguments name in its loaded scenes.
        game->AddSceneReference(String("Level"), 0);
        scene->flags |= Scene::kSceneLoaded;
        other = NewObject();
        ASSERT_TRUE(other->CreateAIController());
        AIModel *script = NewModel("OtherApi");
        AddHandler(script, "onRun", "assert ( loadstring ( code ) ) ( )", 0, "code");
        otherInstance = AIController::Of(other)->AddInstance(script);
        script->Release();
        ASSERT_NE(otherInstance, nullptr);
        AIModel *receiver = NewModel("Receiver");
        for (const char *event : {"onSensorCollisionBegin", "onSensorCollision", "onSensorCollisionEnd"})
            AddHandler(receiver, event,
                       std::string("trace ( '") + event +
                           "', nSensorID, tostring ( hTargetObject ~= nil ), nTargetSensorID )",
                       0, "nSensorID, hTargetObject, nTargetSensorID");
        ASSERT_NE(AIController::Of(object)->AddInstance(receiver), nullptr);
        ASSERT_NE(AIController::Of(other)->AddInstance(receiver), nullptr);
        receiver->Release();
        ASSERT_TRUE(scene->AddObject(object));
        ASSERT_TRUE(scene->AddObject(other));
    }
    void TearDown() override
    {
        if (scene)
        {
            scene->Clear();
            scene->Release();
        }
        AIScriptAPI_SensorTest::TearDown();
    }
    // One frame of the scene with the other object at x; the events heard, sorted.
    std::vector<std::string> Frame(f32 x)
    {
        other->transform.SetTranslation({x, 0.0f, 0.0f}, Transform::kParentSpace);
        other->UpdateTransforms(true);
        Traced().clear();
        scene->Update(0.05f, Scene::kAlwaysUpdate);
        game->GetMessageQueue()->Flush();
        std::vector<std::string> heard = Traced();
        std::sort(heard.begin(), heard.end());
        return heard;
    }

    Scene *scene = nullptr;
    Object *other = nullptr;
    AIModelInstance *otherInstance = nullptr;
};
} // namespace

TEST_F(AIScriptAPI_SensorSceneTest, SensorsSetUpFromLuaMeetAndTheirModelsHearIt)
{
    // Sphere sensors of radius 1 with IDs 3 and 8; category 2 meets mask 2 both ways.
    const std::string setup =
        "local h = this.getObject ( ) sensor.add ( h, sensor.kShapeTypeSphere ) "
        "sensor.setSphereRadiusAt ( h, 0, 1 ) sensor.setCategoryBitAt ( h, 0, 0, false ) "
        "sensor.setCategoryBitAt ( h, 0, 2, true ) sensor.setMaskBitAt ( h, 0, 2, true ) "
        "sensor.setIDAt ( h, 0, ID )";
    Run(objectInstance, std::string(setup).replace(setup.find("ID )"), 2, "3"));
    Run(otherInstance, std::string(setup).replace(setup.find("ID )"), 2, "8"));

    EXPECT_TRUE(Frame(5.0f).empty());
    EXPECT_EQ(Frame(1.5f), (std::vector<std::string>{"onSensorCollisionBegin 3 true 8",
                                                     "onSensorCollisionBegin 8 true 3"}));
    EXPECT_EQ(Frame(1.4f),
              (std::vector<std::string>{"onSensorCollision 3 true 8", "onSensorCollision 8 true 3"}));
    EXPECT_EQ(Frame(5.0f),
              (std::vector<std::string>{"onSensorCollisionEnd 3 true 8", "onSensorCollisionEnd 8 true 3"}));

    // Switched off from Lua, or with the mask bit cleared, they no longer meet.
    Run(otherInstance, "sensor.setActiveAt ( this.getObject ( ), 0, false )");
    EXPECT_TRUE(Frame(1.0f).empty());
    Run(otherInstance, "local h = this.getObject ( ) sensor.setActiveAt ( h, 0, true ) sensor.setMaskBitAt ( "
                       "h, 0, 2, false )");
    EXPECT_TRUE(Frame(1.0f).empty());
}
