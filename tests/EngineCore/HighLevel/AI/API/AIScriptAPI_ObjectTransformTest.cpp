// The script package "object", its record table and its transform functions run from Lua:
// spaces, rotations built from script angles (checked against ODE's own quaternion
// arithmetic), axes, steps towards targets, orientation, conversions between spaces, the
// inheritance options, scales, the binding to a joint of a skinned parent, and bad handles.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptCaseFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ShapeTestSupport.h"
#include "EngineCore/LowLevel/Core/CRC32.h"

namespace
{
// Numbers runs a piece of Lua in which h names the fixture's object and record stores numbers, and
// the tests compare what comes back. Scripts reach further objects through tagged, once Tagged has
// made and listed them. One object serves a whole test, so what one script sets is still there for
// the next unless that script resets it.
class AIScriptAPI_ObjectTransformTest : public ScriptCaseFixture
{
  protected:
    void SetUp() override
    {
        ScriptCaseFixture::SetUp();
        InstallTestPackage();
        InstallApiModel();
        RegisterPackages({AIScriptAPI::GetObjectPackage()});
        // The tag list works on the Lua state L, so it is made after the base SetUp and the
        // package registration.
        tags = std::make_unique<ScriptTaggedObjects>(L);
        tags->Tag("Self", object);
    }
    void TearDown() override
    {
        // The meshes are made with the kernel's resource factory, so they are given back while the
        // base fixture still stands.
        meshes.Release();
        ScriptCaseFixture::TearDown();
    }
    // Runs the code with h naming the fixture's object; what it recorded.
    std::vector<float> Numbers(const std::string &code)
    {
        // Emptied before the run, so the result holds this script's numbers alone, in the order of
        // its record calls. The return is a copy, which the next call does not disturb.
        Recorded().clear();
        Lua("local h = this.getObject ( ) " + code);
        return Recorded();
    }
    // A new object listed under the tag, with its transform clean.
    Object *Tagged(const char *tag)
    {
        Object *made = NewObject();
        tags->Tag(tag, made);
        return made;
    }
    // Lists the child under the parent, giving the parent group attributes the first time. The
    // ASSERT macros need a function that returns void, and a failure leaves this helper only: the
    // calling test runs on.
    static void AttachTo(Object *parent, Object *child)
    {
        if (!parent->GetGroupAttributes())
        {
            ASSERT_TRUE(parent->CreateAttributes(Object::kAttributeGroup, false));
        }
        ASSERT_TRUE(parent->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend));
    }

    std::unique_ptr<ScriptTaggedObjects> tags;
    ShapeMeshes meshes;
};

// Compares number by number within the tolerance. The sizes are asserted first because the loop
// indexes both vectors by the length of got; the text and the index in the message tell which row
// of a table failed.
void ExpectNumbersNear(const std::vector<float> &got, const std::vector<float> &expected, float tolerance,
                       const std::string &what)
{
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], tolerance) << what << " [" << i << "]";
}

// The quaternion ODE builds from the three turns about the axes, multiplied in the order
// given (the left factor acts first), as x, y, z, w.
std::vector<float> TransformOdeProduct(const std::vector<std::vector<double>> &turns)
{
    // ODE keeps w first, so 1, 0, 0, 0 is the identity, and an empty list of turns would give no
    // rotation.
    dQuaternion result = {1, 0, 0, 0};
    for (const std::vector<double> &turn : turns)
    {
        // For turns A, B, C the loop builds ((1 * A) * B) * C. The product goes to its own array
        // so that no input is overwritten while the multiplication still reads it.
        dQuaternion factor, product;
        dQFromAxisAndAngle(factor, turn[0], turn[1], turn[2], turn[3]);
        dQMultiply0(product, result, factor);
        for (int i = 0; i < 4; ++i)
            result[i] = product[i];
    }
    // Moves w from the front to the back, to match the order TransformStored returns.
    return {float(result[1]), float(result[2]), float(result[3]), float(result[0])};
}

// Reads the quaternion straight from the transform, so a comparison with ODE does not pass through
// the script getters and their conversion back to angles.
std::vector<float> TransformStored(const Object *o)
{
    const Quaternion &q = o->transform.rotation;
    return {q.x, q.y, q.z, q.w};
}
} // namespace

TEST_F(AIScriptAPI_ObjectTransformTest, TheRecordTableAndTheConstants)
{
    const AIScriptPackage *package = AIScriptAPI::GetObjectPackage();
    // The position in this list is the index of the record in the package. The checks below
    // address records by number (53 is rotateAroundTo, 80 and 81 the two interpolations), so an
    // entry put in the middle shifts them all.
    const char *names[] = {"getHashCode",
                           "isEqualTo",
                           "isKindOf",
                           "hasController",
                           "getScene",
                           "getParent",
                           "setParent",
                           "getModelName",
                           "getChildCount",
                           "getChildAt",
                           "enableDistanceClipping",
                           "setDistanceClippingThresholds",
                           "setDistanceClippingFadeTime",
                           "enableDistanceActivation",
                           "setDistanceActivationThresholds",
                           "enableFrustumActivation",
                           "setCanBeReflected",
                           "setCanBeRefracted",
                           "setCanBeOccluded",
                           "canBeReflected",
                           "canBeRefracted",
                           "canBeOccluded",
                           "sendEvent",
                           "sendEventImmediate",
                           "postEvent",
                           "setTransformOption",
                           "getTransformOption",
                           "bindTransformToParentSkeletonJoint",
                           "unbindTransformFromParentSkeletonJoint",
                           "getTranslation",
                           "getRotation",
                           "getScale",
                           "getDirection",
                           "getXAxis",
                           "getYAxis",
                           "getZAxis",
                           "resetTranslation",
                           "matchTranslation",
                           "setTranslation",
                           "translate",
                           "translateTo",
                           "resetRotation",
                           "matchRotation",
                           "setRotation",
                           "setRotationYPR",
                           "setRotationAxisAngle",
                           "rotate",
                           "rotateYPR",
                           "rotateAxisAngle",
                           "rotateTo",
                           "rotateToYPR",
                           "rotateToAxisAngle",
                           "rotateAround",
                           "rotateAroundTo",
                           "lookAt",
                           "lookAtWithUp",
                           "setUniformScale",
                           "setScale",
                           "setVisible",
                           "isVisible",
                           "isActive",
                           "forceInactive",
                           "getDistanceToObject",
                           "getBoundingSphereRadius",
                           "getBoundingSphereCenter",
                           "getBoundingBoxMin",
                           "getBoundingBoxMax",
                           "addAIModel",
                           "removeAIModel",
                           "getAIModelCount",
                           "getAIModelNameAt",
                           "hasAIModel",
                           "hasAIEventHandler",
                           "getAIVariable",
                           "setAIVariable",
                           "getAIState",
                           "setSoundBank",
                           "setAnimBank",
                           "transformVector",
                           "transformPoint",
                           "interpolateTranslation",
                           "interpolateRotation"};
    const u32 count = sizeof(names) / sizeof(names[0]);
    // The literal pins the list above, and the next line pins the package to the list. Both are
    // fatal, so the loop never asks for a record that does not exist.
    ASSERT_EQ(count, 82u);
    ASSERT_EQ(package->GetFunctionCount(), count);
    for (u32 i = 0; i < count; ++i)
    {
        const AIFunctionRecord *record = package->GetFunction(i);
        EXPECT_STREQ(record->name, names[i]) << i;
        EXPECT_NE(record->function, nullptr) << names[i];
        // The last two records, 80 and 81, are the deprecated ones. Record 53 is hidden too but
        // carries an empty note. The prefix test below uses rfind from position 0, which can match
        // only at the very start of the text.
        const bool deprecated = i >= 80;
        EXPECT_EQ(record->hidden != 0, deprecated || i == 53) << names[i];
        EXPECT_STREQ(record->note, deprecated ? "Deprecated : do not use" : "") << names[i];
        // Every other record names the object first; the deprecated ones carry no texts.
        EXPECT_EQ(std::string(record->arguments).rfind("hObject", 0) == 0, !deprecated) << names[i];
        if (deprecated)
        {
            EXPECT_STREQ(record->results, "") << names[i];
        }
    }
    // The texts of a record of each shape.
    const struct
    {
        // An index into names and into the package alike, which lets a failure print the
        // function's name.
        u32 index;
        const char *results, *arguments;
    } texts[] = {
        {0, "sHashCode", "hObject"},
        {6, "", "hObject, hParent, bKeepGlobalTransform"},
        {23, "...", "hObject, sAIModelName, sEventName, ..."},
        {24, "", "hObject, nDelay, sAIModelName, sEventName, ..."},
        {29, "x, y, z", "hObject, kSpace"},
        {38, "", "hObject, nTx, nTy, nTz, kSpace"},
        {39, "", "hObject, nTx, nTy, nTz, kSpace"},
        {51, "", "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace, nFactor"},
        {53, "", "hObject, nPx, nPy, nPz, nRx, nRy, nRz, kSpace, nFactor"},
        {74, "bOK", "hObject, sAIModel, sVariable, vValue"},
        {79, "x, y, z", "hObject, nPx, nPy, nPz, kSrcSpace, kDstSpace"},
    };
    for (const auto &t : texts)
    {
        EXPECT_STREQ(package->GetFunction(t.index)->results, t.results) << names[t.index];
        EXPECT_STREQ(package->GetFunction(t.index)->arguments, t.arguments) << names[t.index];
    }

    // In package order, as the loop compares by index. Apart from kTypeDummy, which is 0, the
    // object kinds are distinct powers of two, while the controller kinds and the transform
    // options simply count up from 0.
    const struct
    {
        const char *name;
        float value;
    } constants[] = {
        {"kGlobalSpace", 0},
        {"kParentSpace", 1},
        {"kLocalSpace", 2},
        {"kTypeDummy", 0},
        {"kTypeCamera", 1},
        {"kTypeGroup", 2},
        {"kTypeLight", 4},
        {"kTypeSfx", 8},
        {"kTypeShape", 16},
        {"kTypeSensor", 32},
        {"kTypeOccluder", 64},
        {"kTypeCollider", 128},
        {"kTypeReflector", 256},
        {"kTypeProjector", 512},
        {"kControllerTypeAny", 0},
        {"kControllerTypeAI", 1},
        {"kControllerTypeAnimation", 2},
        {"kControllerTypeDynamics", 3},
        {"kControllerTypeNavigation", 4},
        {"kControllerTypeSound", 5},
        {"kTransformOptionInheritsParentTranslation", 0},
        {"kTransformOptionInheritsParentRotation", 1},
        {"kTransformOptionInheritsParentScale", 2},
        {"kTransformOptionTranslationAffectedByParentRotation", 3},
        {"kTransformOptionTranslationAffectedByParentScale", 4},
    };
    // Fatal on a mismatch, since the loop below runs to the package's count and indexes this table
    // with it.
    ASSERT_EQ(package->GetConstantCount(), sizeof(constants) / sizeof(constants[0]));
    for (u32 i = 0; i < package->GetConstantCount(); ++i)
    {
        const AIConstantRecord *record = package->GetConstant(i);
        EXPECT_STREQ(record->name, constants[i].name) << i;
        EXPECT_EQ(record->type, u32(AIConstantRecord::kTypeNumber)) << constants[i].name;
        EXPECT_EQ(record->value.number, constants[i].value) << constants[i].name;
        // Hidden does not mean absent: kTypeOccluder is the one hidden constant, and the script
        // below still reads its value 64.
        EXPECT_EQ(record->hidden != 0, std::string(record->name) == "kTypeOccluder") << constants[i].name;
        // Scripts read them by name.
        EXPECT_EQ(Numbers(std::string("record ( object.") + record->name + " )"),
                  std::vector<float>{constants[i].value})
            << constants[i].name;
    }
}

// Runs getters, conversions and setters with spaces outside 0 to 2. The getters and setters take a
// negative space as global and a large one as local, whereas the conversions give the value back
// as it came.
TEST_F(AIScriptAPI_ObjectTransformTest, SpaceValuesOutsideTheThreeActAsGlobalOrLocal)
{
    // Rotation and position are both away from neutral, so an answer in local space (all zeros)
    // cannot be mistaken for one in global space.
    Numbers("object.setRotation ( h, 0, 30, 0, object.kParentSpace ) "
            "object.setTranslation ( h, 1, 2, 3, object.kParentSpace )");
    // The rows share one object and must stay in this order. The setter in space 7 adds 10 to the
    // 30 degrees set above and reads 40; the one in space -1 then replaces that with 10. The final
    // translate moves one unit along the X axis turned by those 10 degrees: 1 + cos 10 = 1.9848
    // and 3 - sin 10 = 2.8264. In the row from space 3 to global, a real conversion from local
    // would have turned the point and moved it by 1, 2, 3.
    const struct
    {
        const char *code;
        std::vector<float> expected;
    } cases[] = {
        {"record ( object.getRotation ( h, -1 ) )", {0, 30, 0}},
        {"record ( object.getRotation ( h, 7 ) )", {0, 0, 0}},
        {"record ( object.getRotation ( h, object.kLocalSpace ) )", {0, 0, 0}},
        {"record ( object.getTranslation ( h, -1 ) )", {1, 2, 3}},
        {"record ( object.getTranslation ( h, 7 ) )", {0, 0, 0}},
        {"record ( object.getDirection ( h, 7 ) )", {0, 0, -1}},
        {"record ( object.transformPoint ( h, 4, 5, 6, object.kLocalSpace, 3 ) )", {4, 5, 6}},
        {"record ( object.transformPoint ( h, 4, 5, 6, 3, object.kGlobalSpace ) )", {4, 5, 6}},
        {"record ( object.transformVector ( h, 4, 5, 6, object.kParentSpace, 9 ) )", {4, 5, 6}},
        // Space 7 in a setter composes in local space, -1 sets in global space.
        {"object.setRotation ( h, 0, 10, 0, 7 ) record ( object.getRotation ( h, 0 ) )", {0, 40, 0}},
        {"object.setRotation ( h, 0, 10, 0, -1 ) record ( object.getRotation ( h, 0 ) )", {0, 10, 0}},
        {"object.translate ( h, 1, 0, 0, 7 ) record ( object.getTranslation ( h, 1 ) )",
         {1.9848078f, 2, 2.8263518f}},
    };
    for (const auto &c : cases)
        ExpectNumbersNear(Numbers(c.code), c.expected, 2e-5f, c.code);
}

// Sets angles and reads them back, then checks where the axes point, first straight after the
// setter and then after an update of the transforms.
TEST_F(AIScriptAPI_ObjectTransformTest, RotationsReadBackAndTurnTheAxesRightHandedly)
{
    ExpectNumbersNear(Numbers("object.setRotation ( h, 30, 0, 0, object.kParentSpace ) "
                              "record ( object.getRotation ( h, object.kParentSpace ) )"),
                      {30, 0, 0}, 1e-4f, "read back");
    // With three angles at once the order of the turns matters, so this fails if the getter takes
    // them apart in another order than the setter put them together.
    ExpectNumbersNear(Numbers("object.setRotation ( h, 12, -40, 65, object.kGlobalSpace ) "
                              "record ( object.getRotation ( h, object.kGlobalSpace ) )"),
                      {12, -40, 65}, 1e-3f, "read back, three angles");

    // A right-handed quarter turn about Y carries X to -Z and Z to X, so the direction, which is
    // -Z, ends at -X.
    const std::string turnY = "object.setRotation ( h, 0, 90, 0, object.kGlobalSpace ) ";
    const struct
    {
        std::string code;
        std::vector<float> expected;
    } cases[] = {
        {turnY + "record ( object.getXAxis ( h, object.kGlobalSpace ) )", {0, 0, -1}},
        {turnY + "record ( object.getXAxis ( h, object.kParentSpace ) )", {0, 0, -1}},
        {turnY + "record ( object.getDirection ( h, object.kGlobalSpace ) )", {-1, 0, 0}},
        {turnY + "record ( object.getZAxis ( h, object.kGlobalSpace ) )", {1, 0, 0}},
        {"object.setRotation ( h, 90, 0, 0, object.kGlobalSpace ) record ( object.getYAxis ( h, 0 ) )",
         {0, 0, 1}},
        {"object.setRotation ( h, 90, 0, 0, object.kGlobalSpace ) record ( object.getYAxis ( h, 1 ) )",
         {0, 0, 1}},
    };
    // Each row sets an absolute rotation before it reads, so the rows do not depend on one
    // another.
    for (const auto &c : cases)
        ExpectNumbersNear(Numbers(c.code), c.expected, 1e-5f, c.code);
    // Once the scene rebuilt the cache the clean path answers the same.
    Numbers(turnY);
    // Brings the transform up to date, so that the next read does not follow directly on a setter
    // as the rows above did.
    object->UpdateTransforms(true);
    ExpectNumbersNear(Numbers("record ( object.getXAxis ( h, object.kGlobalSpace ) )"), {0, 0, -1}, 1e-5f,
                      "clean");

    // In local space the direction is the unit -Z, its zeros negative.
    const std::vector<float> local = Numbers("record ( object.getDirection ( h, object.kLocalSpace ) )");
    // Fatal, because the checks below index three elements.
    ASSERT_EQ(local.size(), 3u);
    EXPECT_EQ(local[2], -1.0f);
    // -0 compares equal to 0, so the comparison alone, or a tolerance, cannot see the sign;
    // signbit does.
    EXPECT_TRUE(local[0] == 0.0f && std::signbit(local[0]));
    EXPECT_TRUE(local[1] == 0.0f && std::signbit(local[1]));
}

// Sets a rotation in three ways from the same numbers and compares the stored quaternion with one
// ODE builds. The components are compared directly, so the overall sign must agree as well,
// although q and -q are the same turn.
TEST_F(AIScriptAPI_ObjectTransformTest, QuaternionsFromScriptAnglesAgreeWithODE)
{
    // Degrees to radians: scripts give degrees, ODE takes radians, so 75 becomes about 1.309.
    const double k = 0.017453292;
    // The three numbers of a row are read first as angles about X, Y and Z, then as yaw, pitch and
    // roll, then as an axis. The first rows turn about a single axis, the others mix all three and
    // go past 90 and 180 degrees.
    const struct
    {
        double a, b, c, angle;
    } inputs[] = {{30, 0, 0, 0},    {0, 45, 0, 0},     {0, 0, 60, 0},
                  {12, -40, 65, 0}, {170, 95, -33, 0}, {-5, 1, 200, 0}};
    for (const auto &in : inputs)
    {
        // to_string writes six decimals, such as 12.000000, which loses nothing for these whole
        // numbers.
        const std::string angles =
            std::to_string(in.a) + ", " + std::to_string(in.b) + ", " + std::to_string(in.c);
        // Euler: the angles negated, the Y turn first, then Z, then X.
        Numbers("object.setRotation ( h, " + angles + ", object.kParentSpace )");
        // For 30, 0, 0 the Y and Z turns are the identity and the X turn is -30 degrees, so the
        // expected value is about -0.2588, 0, 0, 0.9659: the sine and cosine of the half angle, 15
        // degrees.
        ExpectNumbersNear(
            TransformStored(object),
            TransformOdeProduct({{0, 1, 0, -in.b * k}, {0, 0, 1, -in.c * k}, {1, 0, 0, -in.a * k}}), 1e-5f,
            "Euler " + angles);
        // Yaw, pitch and roll as given: roll first, then pitch, then yaw.
        Numbers("object.setRotationYPR ( h, " + angles + ", object.kParentSpace )");
        // Here the first number turns about Y and keeps its sign: 30, 0, 0 gives about 0, 0.2588,
        // 0, 0.9659. The same number thus turns another axis, and the other way, than in
        // setRotation.
        ExpectNumbersNear(
            TransformStored(object),
            TransformOdeProduct({{0, 0, 1, in.c * k}, {1, 0, 0, in.b * k}, {0, 1, 0, in.a * k}}), 1e-5f,
            "yaw, pitch, roll " + angles);
        // An axis (negated) and an angle.
        Numbers("object.setRotationAxisAngle ( h, " + angles + ", 75, object.kParentSpace )");
        // The axes are far from unit length, for instance 0, 45, 0. ODE divides by the length, so
        // agreement means the script function does so as well.
        ExpectNumbersNear(TransformStored(object), TransformOdeProduct({{-in.a, -in.b, -in.c, 75 * k}}),
                          1e-5f, "axis and angle " + angles);
    }
}

// Turns the object about the origin. rotateAround and rotateAroundTo must agree, with the factor
// of the latter having no effect: 0.25 and 0/0 both give the full 90 degrees.
TEST_F(AIScriptAPI_ObjectTransformTest, RotateAroundMovesThePositionAndKeepsTheOrientation)
{
    for (const char *call : {"object.rotateAround ( h, 0, 0, 0, 0, 90, 0, object.kParentSpace )",
                             "object.rotateAroundTo ( h, 0, 0, 0, 0, 90, 0, object.kParentSpace, 0.25 )",
                             "object.rotateAroundTo ( h, 0, 0, 0, 0, 90, 0, object.kParentSpace, 0/0 )"})
    {
        // Each round starts again from the rotation 0 and the position 1, 0, 0, since the previous
        // call has moved the object. The first three numbers are the new position 0, 0, 1, the
        // last three the unchanged angles.
        ExpectNumbersNear(
            Numbers(std::string("object.resetRotation ( h, 1 ) object.setTranslation ( h, 1, 0, 0, 1 ) ") +
                    call +
                    " record ( object.getTranslation ( h, 1 ) ) record ( object.getRotation ( h, 1 ) )"),
            {0, 0, 1, 0, 0, 0}, 1e-5f, call);
    }
    // The same angles under rotate turn the axes the other way.
    ExpectNumbersNear(
        Numbers("object.rotate ( h, 0, 90, 0, object.kParentSpace ) record ( object.getXAxis ( h, 1 ) )"),
        {0, 0, -1}, 1e-5f, "rotate");
}

// Checks the factor of the step functions: it is held between 0 and 1, and 0/0, which is not a
// number, acts as 0. Then it checks how repeated steps add up in local and in parent space.
TEST_F(AIScriptAPI_ObjectTransformTest, StepsTowardsATarget)
{
    // The step goes from 2, 0, 0 towards 4, -2, 8. With 0.25 that is 2 + 0.25 * 2 = 2.5, 0.25 * -2
    // = -0.5 and 0.25 * 8 = 2.
    const struct
    {
        // Kept as script text, so that 0/0 is worked out by Lua itself.
        const char *factor;
        std::vector<float> expected;
    } cases[] = {
        {"2", {4, -2, 8}}, {"1", {4, -2, 8}},  {"-1", {2, 0, 0}},
        {"0", {2, 0, 0}},  {"0/0", {2, 0, 0}}, {"0.25", {2.5f, -0.5f, 2}},
    };
    for (const auto &c : cases)
        ExpectNumbersNear(
            Numbers(
                std::string("object.setTranslation ( h, 2, 0, 0, 0 ) object.translateTo ( h, 4, -2, 8, 0, ") +
                c.factor + " ) record ( object.getTranslation ( h, 0 ) )"),
            c.expected, 1e-5f, c.factor);
    // Exactly on the target with a factor above 1.
    EXPECT_EQ(
        Numbers(
            "object.setTranslation ( h, 0.1, 0.2, 0.3, 0 ) object.translateTo ( h, 4.7, -2.3, 8.9, 0, 2 ) "
            "record ( object.getTranslation ( h, 0 ) )"),
        (std::vector<float>{4.7f, -2.3f, 8.9f}));

    // In local space each call turns by the fraction of the target rotation.
    Numbers("object.resetRotation ( h, 1 )");
    // Half of 90 is added to the current rotation on each call, so the steps stay equal and run
    // past 90: 45, 90, 135.
    for (float expected : {45.0f, 90.0f, 135.0f})
        ExpectNumbersNear(Numbers("object.rotateTo ( h, 0, 90, 0, object.kLocalSpace, 0.5 ) "
                                  "record ( object.getRotation ( h, 1 ) )"),
                          {0, expected, 0}, 1e-3f, "rotateTo local");
    // In parent space the rotation approaches the target itself.
    Numbers("object.resetRotation ( h, 1 )");
    // Each call covers half of what remains to 60: 0 to 30, then 30 to 45. The angle reads back
    // negative because yaw turns the opposite way to the Y angle that getRotation reports.
    for (float expected : {30.0f, 45.0f})
        ExpectNumbersNear(Numbers("object.rotateToYPR ( h, 60, 0, 0, object.kParentSpace, 0.5 ) "
                                  "record ( object.getRotation ( h, 1 ) )"),
                          {0, -expected, 0}, 1e-3f, "rotateToYPR parent");
    // The factor 2 counts as 1, so the whole 40 degrees are reached in one call. The sign stays
    // positive here, as the axis is negated just like the angles of setRotation.
    ExpectNumbersNear(
        Numbers("object.resetRotation ( h, 1 ) object.rotateToAxisAngle ( h, 0, 1, 0, 40, 1, 2 ) "
                "record ( object.getRotation ( h, 1 ) )"),
        {0, 40, 0}, 1e-3f, "rotateToAxisAngle, factor clamped");
}

// Runs lookAt from a known pose with targets ahead, behind, to the side and on the object itself,
// and then checks which way the Y axis ends up for a given up vector.
TEST_F(AIScriptAPI_ObjectTransformTest, LookAtTurnsTheMinusZAxisTowardsTheTarget)
{
    // Put before each call, so every row starts at 1, 2, 3 looking along -Z, whatever the row
    // before it did.
    const std::string start = "object.resetRotation ( h, 1 ) object.setTranslation ( h, 1, 2, 3, 1 ) ";
    // A factor of -1 or 0/0 turns nothing, and neither does a target at the object's own position,
    // which gives no direction to look in. The target 1, 2, 13 lies exactly behind, a half turn,
    // with the factor 5 held to 1. The factor 0.5 covers 45 of the 90 degrees to +X, hence 0.7071
    // on both axes.
    const struct
    {
        const char *call;
        std::vector<float> direction;
    } cases[] = {
        {"object.lookAt ( h, 1, 2, -7, 0, -1 )", {0, 0, -1}},
        {"object.lookAt ( h, 1, 2, 3, 0, 1 )", {0, 0, -1}},
        {"object.lookAt ( h, 11, 2, 3, 0, 0/0 )", {0, 0, -1}},
        {"object.lookAt ( h, 11, 2, 3, 0, 1 )", {1, 0, 0}},
        {"object.lookAt ( h, 1, 2, 13, 0, 5 )", {0, 0, 1}},
        {"object.lookAt ( h, 11, 2, 3, 0, 0.5 )", {0.70710677f, 0, -0.70710677f}},
        // In local space the target is taken from the object's own frame.
        {"object.lookAt ( h, 0, 5, 0, object.kLocalSpace, 1 )", {0, 1, 0}},
    };
    for (const auto &c : cases)
        ExpectNumbersNear(Numbers(start + c.call + " record ( object.getDirection ( h, 0 ) )"), c.direction,
                          1e-5f, c.call);
    // The Y axis stays on the side of the up vector.
    ExpectNumbersNear(Numbers(start +
                              "object.lookAtWithUp ( h, 11, 2, 3, 0, -1, 0, 0, 1 ) "
                              "record ( object.getDirection ( h, 0 ) ) record ( object.getYAxis ( h, 0 ) )"),
                      {1, 0, 0, 0, -1, 0}, 1e-5f, "up -Y");
    // This up vector is at right angles to the view along +X, so the Y axis can take it over
    // exactly.
    ExpectNumbersNear(Numbers(start + "object.lookAtWithUp ( h, 11, 2, 3, 0, 0, 1, 0, 1 ) "
                                      "record ( object.getYAxis ( h, 0 ) )"),
                      {0, 0, 1}, 1e-5f, "up +Z");
}

// Converts points and vectors between local (2), parent (1) and global (0) space for a child with
// a scale of its own under a moved, turned and scaled parent. Points take part in scale and
// position, vectors in the rotation only.
TEST_F(AIScriptAPI_ObjectTransformTest, PointsAndVectorsBetweenSpaces)
{
    Object *parent = Tagged("Parent");
    // Attached before the script runs, so that parent space for h means the space of this parent.
    AttachTo(parent, object);
    // The child's origin is 1, 0, 0 in the parent. The parent's scale makes it 2, 0, 0, its
    // quarter turn about Y makes that 0, 0, -2, and its position adds 10: 10, 0, -2 in global
    // space.
    Numbers("local p = tagged ( 'Parent' ) object.setTranslation ( p, 10, 0, 0, 1 ) "
            "object.setRotation ( p, 0, 90, 0, 1 ) object.setUniformScale ( p, 2 ) "
            "object.setTranslation ( h, 1, 0, 0, 1 ) object.setScale ( h, 3, 3, 3 )");
    const struct
    {
        // The last two numbers of a call are the source and the destination space. Local 1, 0, 0
        // as a point becomes 1 + 3 * 1 = 4 in the parent, while as a vector it keeps its length.
        const char *call;
        std::vector<float> expected;
    } cases[] = {
        // The object's origin.
        {"transformPoint ( h, 0, 0, 0, 2, 1 )", {1, 0, 0}},
        {"transformPoint ( h, 0, 0, 0, 2, 0 )", {10, 0, -2}},
        {"transformPoint ( h, 1, 0, 0, 1, 0 )", {10, 0, -2}},
        {"transformPoint ( h, 10, 0, -2, 0, 2 )", {0, 0, 0}},
        {"transformPoint ( h, 10, 0, -2, 0, 1 )", {1, 0, 0}},
        {"transformPoint ( h, 1, 0, 0, 1, 2 )", {0, 0, 0}},
        // One unit along the object's X: scaled by 3 as a point, not as a vector.
        {"transformPoint ( h, 1, 0, 0, 2, 1 )", {4, 0, 0}},
        {"transformVector ( h, 1, 0, 0, 2, 1 )", {1, 0, 0}},
        {"transformVector ( h, 1, 0, 0, 1, 0 )", {0, 0, -1}},
        {"transformVector ( h, 0, 0, -1, 0, 1 )", {1, 0, 0}},
        {"transformVector ( h, 0, 0, -1, 0, 2 )", {1, 0, 0}},
        {"transformVector ( h, 2, 0, 0, 1, 2 )", {2, 0, 0}},
        {"transformVector ( h, 2, 0, 0, 2, 0 )", {0, 0, -2}},
    };
    // The calls only read, so the order of the rows does not matter.
    for (const auto &c : cases)
        ExpectNumbersNear(Numbers(std::string("record ( object.") + c.call + " )"), c.expected, 1e-5f,
                          c.call);
}

// Switches single inheritance options from given starting flags and checks the answer, the flags
// left behind and what was marked dirty.
TEST_F(AIScriptAPI_ObjectTransformTest, TransformOptionsFollowTheirDependencies)
{
    const u32 translation = Transform::kInheritsParentTranslation,
              rotation = Transform::kInheritsParentRotation, scale = Transform::kInheritsParentScale;
    // The five bits the options control; the loop changes and compares these and leaves the other
    // transform flags alone.
    const u32 all = translation | rotation | scale | Transform::kTranslationAffectedByParentRotation |
                    Transform::kTranslationAffectedByParentScale;
    // Inheriting rotation can be switched on only with translation inherited, and scale is refused
    // with translation alone. With all five bits set neither translation nor rotation can be
    // dropped, yet with just those two set either can. The two options for the translation's
    // dependence on the parent change without such conditions in these rows, and option 5 is
    // refused both ways.
    const struct
    {
        u32 before;
        const char *call;
        bool made;
        u32 after;
    } cases[] = {
        {all, "object.kTransformOptionInheritsParentTranslation, false", false, all},
        {translation | rotation, "object.kTransformOptionInheritsParentTranslation, false", true, rotation},
        {0, "object.kTransformOptionInheritsParentTranslation, true", true, translation},
        {0, "object.kTransformOptionInheritsParentRotation, true", false, 0},
        {translation, "object.kTransformOptionInheritsParentRotation, true", true, translation | rotation},
        {all, "object.kTransformOptionInheritsParentRotation, false", false, all},
        {translation | rotation, "object.kTransformOptionInheritsParentRotation, false", true, translation},
        {translation, "object.kTransformOptionInheritsParentScale, true", false, translation},
        {translation | rotation, "object.kTransformOptionInheritsParentScale, true", true,
         translation | rotation | scale},
        {scale, "object.kTransformOptionInheritsParentScale, false", true, 0},
        {0, "object.kTransformOptionTranslationAffectedByParentRotation, true", true,
         Transform::kTranslationAffectedByParentRotation},
        {all, "object.kTransformOptionTranslationAffectedByParentScale, false", true,
         all & ~u32(Transform::kTranslationAffectedByParentScale)},
        {all, "5, true", false, all},
        {all, "5, false", false, all},
    };
    for (const auto &c : cases)
    {
        // Replaces the five bits with the row's start and keeps the rest, so no row inherits the
        // outcome of the one before.
        object->transform.flags = (object->transform.flags & ~all) | c.before;
        // Leaves the transform clean; otherwise the kDirty check at the end of the loop could find
        // a mark from an earlier row.
        object->UpdateTransforms(true);
        object->state &= ~Object::kStateBoundsDirty;
        // record takes numbers, so the boolean answer is turned into 1 or 0 in Lua.
        const std::vector<float> got =
            Numbers(std::string("record ( object.setTransformOption ( h, ") + c.call + " ) and 1 or 0 )");
        EXPECT_EQ(got, std::vector<float>{c.made ? 1.0f : 0.0f}) << c.call;
        EXPECT_EQ(object->transform.flags & all, c.after) << c.call;
        // Made or refused, the object is flagged; only a change invalidates the hierarchy.
        EXPECT_NE(object->state & Object::kStateBoundsDirty, 0u) << c.call;
        // Each accepted row really alters a flag, so being accepted and being dirty must go
        // together.
        EXPECT_EQ((object->transform.flags & Transform::kDirty) != 0, c.made) << c.call;
    }
    // With all bits set, option 4 reads true, so the two zeros come from the unknown option 5 and
    // the nil handle and not from cleared flags.
    object->transform.flags |= all;
    EXPECT_EQ(Numbers("record ( object.getTransformOption ( h, 4 ) and 1 or 0, object.getTransformOption ( "
                      "h, 5 ) and 1 or 0, "
                      "object.getTransformOption ( nil, 0 ) and 1 or 0 )"),
              (std::vector<float>{1, 0, 0}));
}

// Tries the same bind after each missing piece is added, from no parent up to a skinned mesh with
// the named joint, and expects 0 until the last piece is there.
TEST_F(AIScriptAPI_ObjectTransformTest, BindingToAJointNeedsEveryLinkOfTheChain)
{
    Object *rig = Tagged("Rig");
    ASSERT_TRUE(rig->CreateAttributes(Object::kAttributeShape, false));
    Object *plain = Tagged("Plain");
    const std::string bind = "record ( object.bindTransformToParentSkeletonJoint ( h, 'Hand' ) and 1 or 0 ) ";
    // No parent, a parent without a shape, a shape without a mesh.
    EXPECT_EQ(Numbers(bind), std::vector<float>{0});
    // Gives the object a parent, but one without shape attributes.
    AttachTo(plain, object);
    EXPECT_EQ(Numbers(bind), std::vector<float>{0});
    // Moves the object from Plain to Rig, which has a shape but no mesh yet.
    Numbers("object.setParent ( h, tagged ( 'Rig' ), true )");
    // Fatal, since the zeros that follow would mean nothing if the object were still under Plain.
    ASSERT_EQ(object->GetParent(), rig);
    EXPECT_EQ(Numbers(bind), std::vector<float>{0});
    // A mesh that is not skinned.
    ASSERT_TRUE(Shape(rig)->SetMesh(meshes.Walls(kernel->GetResourceFactory(), "Flat", {0.0f})));
    EXPECT_EQ(Numbers(bind), std::vector<float>{0});
    // -1 means bound to no joint; the refused binds must not have left anything else behind.
    EXPECT_EQ(object->GetSkeletonJoint(), -1);

    ASSERT_TRUE(Shape(rig)->SetMesh(meshes.SkinnedWalls(kernel->GetResourceFactory(), "Body", {"Hand", ""})));
    // The mesh is skinned now, but it has no joint of this name, so the bind is still refused and
    // the next line finds the object unbound.
    EXPECT_EQ(Numbers("record ( object.bindTransformToParentSkeletonJoint ( h, 'Foot' ) and 1 or 0 ) "),
              std::vector<float>{0});
    EXPECT_EQ(object->GetSkeletonJoint(), -1);
    EXPECT_EQ(Numbers(bind), std::vector<float>{1});
    // The object keeps the CRC32 of the joint's name as a signed number, not an index into the
    // joints.
    EXPECT_EQ(object->GetSkeletonJoint(), s32(CRC32::ComputeString("Hand")));
    // A nil name is the empty name.
    EXPECT_EQ(Numbers("record ( object.bindTransformToParentSkeletonJoint ( h, nil ) and 1 or 0 ) "),
              std::vector<float>{1});
    EXPECT_EQ(object->GetSkeletonJoint(), s32(CRC32::Compute(0, "")));
    Numbers("object.unbindTransformFromParentSkeletonJoint ( h )");
    EXPECT_EQ(object->GetSkeletonJoint(), -1);
}

// Covers matching another object, negative and zero scales, and finally the whole range of calls
// on handles that are nil, not handles at all, or of another kind.
TEST_F(AIScriptAPI_ObjectTransformTest, MatchesScalesAndBadHandles)
{
    Object *other = Tagged("Other");
    other->transform.SetTranslation({5, 6, 7}, Transform::kParentSpace);
    Quaternion turn;
    // The engine takes radians with the opposite sign to the script: -0.5 reads back as 0.5 *
    // 57.29578 = 28.64789 degrees.
    turn.SetFromEulerAngles(0.0f, -0.5f, 0.0f);
    other->transform.SetRotation(turn, Transform::kParentSpace);
    Numbers("object.setTranslation ( h, 1, 1, 1, 1 ) object.setRotation ( h, 10, 0, 0, 1 )");

    // Nothing moves unless both handles are good, and nothing turns in local space.
    const char *unchanged[] = {
        "object.matchTranslation ( h, nil, 0 ) object.matchRotation ( h, nil, 0 )",
        ("object.matchTranslation ( nil, tagged ( 'Other' ), 0 ) "
         "object.matchRotation ( nil, tagged ( 'Other' ), 0 )"),
        "object.matchRotation ( h, tagged ( 'Other' ), object.kLocalSpace )",
        "object.matchRotation ( h, testPackage.handle ( 3 ), 0 )",
    };
    // No row restores the pose, so each relies on the ones before having changed nothing.
    for (const char *code : unchanged)
        ExpectNumbersNear(Numbers(std::string(code) + " record ( object.getTranslation ( h, 1 ) ) "
                                                      "record ( object.getRotation ( h, 1 ) )"),
                          {1, 1, 1, 10, 0, 0}, 1e-4f, code);
    // Position is matched in global and rotation in parent space; the former 10 degrees about X
    // must be gone, not added to.
    ExpectNumbersNear(
        Numbers("object.matchTranslation ( h, tagged ( 'Other' ), 0 ) "
                "object.matchRotation ( h, tagged ( 'Other' ), 1 ) "
                "record ( object.getTranslation ( h, 0 ) ) record ( object.getRotation ( h, 0 ) )"),
        {5, 6, 7, 0, 28.64789f, 0}, 1e-3f, "matched");

    // Scales are stored as given.
    EXPECT_EQ(Numbers("object.setUniformScale ( h, -2 ) record ( object.getScale ( h ) ) "
                      "object.setScale ( h, 0, -1, 3 ) record ( object.getScale ( h ) )"),
              (std::vector<float>{-2, -2, -2, 0, -1, 3}));
    // The scale was set by script alone, so the flag shows that the setter also marks the
    // transform as scaled.
    EXPECT_TRUE((object->transform.flags & Transform::kHasScale));

    // A bad handle, or one of another kind: neutral answers, nothing changed.
    const std::string before = "object.setTranslation ( h, 1, 1, 1, 1 ) object.resetRotation ( h, 1 ) ";
    // Neither scale nor pose of h may depend on the bad handle; before puts the pose back to a
    // known state for each of them.
    for (const char *bad :
         {"nil", "0", "12345", "testPackage.handle ( 3 )", "testPackage.handle ( 5 )", "'x'"})
    {
        const std::string b = bad;
        // In order: a scale of 1, 1, 1, the point and the vector handed back as 7, 8, 9, zeros for
        // rotation, direction and X axis, 0 for the refused option, and then the position 1, 1, 1
        // and rotation 0, 0, 0 of h, untouched by the setters called on b.
        ExpectNumbersNear(
            Numbers(before + "local b = " + b +
                    " record ( object.getScale ( b ) ) record ( object.transformPoint ( b, 7, 8, 9, 0, 2 ) ) "
                    "record ( object.transformVector ( b, 7, 8, 9, 2, 0 ) ) record ( object.getRotation ( b, "
                    "0 ) ) "
                    "record ( object.getDirection ( b, 0 ) ) record ( object.getXAxis ( b, 2 ) ) "
                    "record ( object.setTransformOption ( b, 3, false ) and 1 or 0 ) "
                    "object.setRotation ( b, 1, 2, 3, 0 ) object.translateTo ( b, 9, 9, 9, 0, 1 ) "
                    "object.lookAt ( b, 9, 9, 9, 0, 1 ) object.setScale ( b, 2, 2, 2 ) "
                    "object.interpolateTranslation ( b, 0, 0, 0, 0, 1, 1, 1, 0, 1 ) "
                    "record ( object.getTranslation ( h, 1 ) ) record ( object.getRotation ( h, 1 ) )"),
            {1, 1, 1, 7, 8, 9, 7, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0}, 1e-6f, bad);
    }
}

// These calls take h, the start, an unused value, the end, the space and the factor. The result is
// computed from the two given ends, not from the object's present pose. A factor of 0.25 between
// 0, 0, 0 and 4, 8, -4 gives 1, 2, -1, and 3 is held to 1.
TEST_F(AIScriptAPI_ObjectTransformTest, TheDeprecatedInterpolationsReadTheirArgumentsByPosition)
{
    // The fifth argument is read and not used.
    ExpectNumbersNear(
        Numbers("object.interpolateTranslation ( h, 0, 0, 0, 99, 4, 8, -4, object.kParentSpace, 0.25 ) "
                "record ( object.getTranslation ( h, 1 ) ) "
                "object.interpolateTranslation ( h, 0, 0, 0, 'x', 4, 8, -4, 1, 3 ) "
                "record ( object.getTranslation ( h, 1 ) )"),
        {1, 2, -1, 4, 8, -4}, 1e-6f, "interpolateTranslation");
    // Halfway from 20 to 60 degrees is 40; the 99 between the two sets of angles has no effect.
    ExpectNumbersNear(
        Numbers("object.interpolateRotation ( h, 0, 20, 0, 99, 0, 60, 0, object.kParentSpace, 0.5 ) "
                "record ( object.getRotation ( h, 1 ) )"),
        {0, 40, 0}, 1e-3f, "interpolateRotation");
}
