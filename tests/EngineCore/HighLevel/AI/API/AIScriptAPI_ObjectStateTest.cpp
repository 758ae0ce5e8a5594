// The script package "object", its identity, hierarchy and state functions run from Lua:
// hash codes, comparisons and kinds, re-parenting, the flags the scene and renderer read,
// visibility, distances and bounds, sound and animation banks; and every function of the
// package given a handle of another kind where it takes an object.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPITestHelpers.h"
#include "EngineCore/HighLevel/AI/API/ScriptCaseFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/ResourceFactory.h"

namespace
{
// Drives the object package by running short Lua snippets on a set of tagged objects and checking
// both sides: the lines the script traces and the C++ state it leaves behind. SetUp installs the
// script environment and creates the objects. A snippet then reaches one with tagged ( 'A' ) while
// the test reaches the same one with Tagged("A"). Nothing is reset between snippets of one test,
// so the rows of a case table build on each other and their order matters. Tests that use a scene
// add the objects themselves, and clear and release it at the end.
class AIScriptAPI_ObjectStateTest : public ScriptCaseFixture
{
  protected:
    // The base SetUp has to run first, because the steps after it use the Lua state and the object
    // it provides. The model's local reference is dropped once it is installed.
    void SetUp() override
    {
        ScriptCaseFixture::SetUp();
        InstallTestPackage();
        AIModel *api = NewApiModel({});
        Install(api);
        api->Release();
        RegisterPackages({AIScriptAPI::GetObjectPackage()});
        tags = std::make_unique<ScriptTaggedObjects>(L);
        tags->Tag("Self", object);
        // Self is listed here as well as in the tags, so the fixture's own object is found by the
        // same name from Lua and from C++.
        objects["Self"] = object;
        for (const char *tag : {"A", "B", "C", "D"})
        {
            objects[tag] = NewObject();
            tags->Tag(tag, objects[tag]);
        }
    }
    // The prefix and the code form one chunk, so h is an ordinary local of the snippet. Code
    // passed in may open with further local declarations of its own, as the handle test does with
    // bad.
    Lines Lua(const std::string &code)
    {
        return ScriptCaseFixture::Lua(std::string(kTraceAsText) + "local h = this.getObject ( ) " + code);
    }
    // The object listed under the tag.
    Object *Tagged(const std::string &tag) { return objects.at(tag); }

    std::unique_ptr<ScriptTaggedObjects> tags;
    // The C++ view of the tags. Tagged reads it with at, which throws for a tag that was never
    // listed, where operator[] would quietly add a null pointer.
    std::map<std::string, Object *> objects;
};
} // namespace

TEST_F(AIScriptAPI_ObjectStateTest, IdentityKindAndControllers)
{
    Object *a = Tagged("A");
    // The top bit is set to show that the code is printed as unsigned: 0x8000002A becomes eight
    // lower-case hex digits, 8000002a, and a nil or foreign handle gives eight zeros.
    a->SetID(0x8000002Au);
    // A stays without attributes, which is what makes it a dummy. B is a shape, and C is both
    // light and camera, so masks can be tried against one, several or no matching bits.
    ASSERT_TRUE(Tagged("B")->CreateAttributes(Object::kAttributeShape, false));
    ASSERT_TRUE(Tagged("C")->CreateAttributes(Object::kAttributeLight | Object::kAttributeCamera, false));
    ASSERT_TRUE(Tagged("C")->CreateAnimController());
    // A kind mask matches when one of its bits does: C is a light but no shape, and still answers
    // true to shape plus light. A handle of another kind compares equal to nil, since both resolve
    // to no object.
    const std::vector<Case> cases = {
        {"trace ( object.getHashCode ( tagged ( 'A' ) ), object.getHashCode ( nil ), "
         "object.getHashCode ( testPackage.handle ( 3 ) ) )",
         {"8000002a 00000000 00000000"}},
        {"trace ( object.isEqualTo ( nil, nil ), object.isEqualTo ( h, nil ), "
         "object.isEqualTo ( tagged ( 'A' ), tagged ( 'A' ) ), object.isEqualTo ( tagged ( 'A' ), tagged ( "
         "'B' ) ), "
         "object.isEqualTo ( testPackage.handle ( 3 ), nil ) )",
         {"true false true false true"}},
        {"local k = object.kTypeShape + object.kTypeLight trace ( object.isKindOf ( tagged ( 'A' ), "
         "object.kTypeDummy ), "
         "object.isKindOf ( tagged ( 'B' ), object.kTypeDummy ), object.isKindOf ( tagged ( 'B' ), k ), "
         "object.isKindOf ( tagged ( 'C' ), k ), object.isKindOf ( tagged ( 'A' ), k ), "
         "object.isKindOf ( tagged ( 'C' ), object.kTypeCamera ), object.isKindOf ( nil, object.kTypeDummy ) "
         ")",
         {"true false true true false true false"}},
        {"local c = tagged ( 'C' ) trace ( object.hasController ( c, object.kControllerTypeAny ), "
         "object.hasController ( c, object.kControllerTypeAnimation ), object.hasController ( c, "
         "object.kControllerTypeAI ), "
         "object.hasController ( c, 6 ), object.hasController ( h, object.kControllerTypeAI ), "
         "object.hasController ( tagged ( 'A' ), object.kControllerTypeAny ) )",
         {"true true false false true false"}},
        {"trace ( '[' .. object.getModelName ( h ) .. ']', '[' .. object.getModelName ( nil ) .. ']' )",
         {"[] []"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Lua(c.code), c.expected) << c.code;
    // A runtime object's code starts with 8.
    const Lines own = Lua("trace ( object.getHashCode ( h ) )");
    // The size is asserted, not just expected, because the lines below index own[0], which is
    // undefined on an empty vector.
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].size(), 8u);
    EXPECT_EQ(own[0][0], '8');
}

TEST_F(AIScriptAPI_ObjectStateTest, ReparentingKeepsTheGroupsTrue)
{
    Object *a = Tagged("A");
    Object *b = Tagged("B");
    // The rows share one tree. A first holds B, C, D, and index 1.9 is cut to 1, giving C.
    // Attaching B again makes it C, D, B. The refused cycle leaves A without a parent but its
    // children in place, so once D has detached itself two remain, and the next row removes those.
    const std::vector<Case> cases = {
        {"local a = tagged ( 'A' ) object.setParent ( tagged ( 'B' ), a, true ) object.setParent ( tagged ( "
         "'C' ), a, true ) "
         "object.setParent ( tagged ( 'D' ), a, true ) "
         "trace ( object.getChildCount ( a ), tagOf ( object.getChildAt ( a, 1.9 ) ), tagOf ( "
         "object.getParent ( tagged ( 'C' ) ) ), "
         "object.getChildAt ( a, 3 ), object.isKindOf ( a, object.kTypeGroup ) )",
         {"3 C A nil true"}},
        // The current parent again: to the end of the list.
        {"local a = tagged ( 'A' ) object.setParent ( tagged ( 'B' ), a, false ) "
         "trace ( tagOf ( object.getChildAt ( a, 0 ) ), tagOf ( object.getChildAt ( a, 2 ) ) )",
         {"C B"}},
        // A cycle leaves the object detached.
        {"local a = tagged ( 'A' ) object.setParent ( a, tagged ( 'C' ), true ) "
         "trace ( object.getParent ( a ), object.getChildCount ( tagged ( 'C' ) ) )",
         {"nil 0"}},
        // Itself as parent only detaches.
        {"local d = tagged ( 'D' ) object.setParent ( d, d, true ) trace ( object.getParent ( d ), "
         "object.getChildCount ( tagged ( 'A' ) ) )",
         {"nil 2"}},
        // Taking the last child away takes the group away.
        {"local a = tagged ( 'A' ) object.setParent ( tagged ( 'B' ), nil, true ) object.setParent ( tagged "
         "( 'C' ), testPackage.handle ( 3 ), true ) "
         "trace ( object.getChildCount ( a ), object.isKindOf ( a, object.kTypeGroup ), object.getChildAt ( "
         "a, 0 ) )",
         {"0 false nil"}},
        {"object.setParent ( nil, tagged ( 'A' ), true ) trace ( object.getChildCount ( tagged ( 'A' ) ), "
         "object.getParent ( nil ), "
         "object.getChildCount ( nil ), object.getChildAt ( nil, 0 ) )",
         {"0 nil 0 nil"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Lua(c.code), c.expected) << c.code;
    // Looks behind the script's answer: the group attributes themselves are gone, not merely
    // empty, once the last child has left.
    EXPECT_EQ(a->GetGroupAttributes(), nullptr);
    EXPECT_EQ(b->GetParent(), nullptr);

    // Keeping the global placement, or not.
    Tagged("A")->transform.SetTranslation({10, 0, 0}, Transform::kParentSpace);
    b->transform.SetTranslation({1, 0, 0}, Transform::kParentSpace);
    // The third argument of setParent keeps the global placement. With A at 10 and B at 1, the
    // first attachment still reads 1. After the detachment B is at 1 again, and attaching it with
    // false keeps that 1 as an offset from A, so it reads 10 + 1 = 11.
    EXPECT_EQ(Lua("local b = tagged ( 'B' ) object.setParent ( b, tagged ( 'A' ), true ) "
                  "trace ( object.getTranslation ( b, 0 ) ) object.setParent ( b, nil, true ) "
                  "object.setParent ( b, tagged ( 'A' ), false ) trace ( object.getTranslation ( b, 0 ) )"),
              (Lines{"1 0 0", "11 0 0"}));
    // Re-parenting only marks the bounds as out of date, and reading the translation does not
    // refresh them, so the mark is still there after the script.
    EXPECT_NE(b->state & Object::kStateBoundsDirty, 0u);
}

TEST_F(AIScriptAPI_ObjectStateTest, FlagsDistancesAndVisibility)
{
    Object *a = Tagged("A");
    // The last column is the expected state of the flag bit, not the argument passed. Flags with a
    // negative meaning are set by false, as in setCanBeReflected ( a, false ). Arguments follow
    // Lua's truth rules: nil counts as false, and both 1 and 0 count as true.
    const struct
    {
        const char *call;
        u32 flag;
        bool set;
    } flags[] = {
        {"enableDistanceClipping ( a, true )", Object::kFlagDistanceClipping, true},
        {"enableDistanceClipping ( a, nil )", Object::kFlagDistanceClipping, false},
        {"enableDistanceActivation ( a, 1 )", Object::kFlagDistanceActivation, true},
        {"enableDistanceActivation ( a, false )", Object::kFlagDistanceActivation, false},
        {"enableFrustumActivation ( a, true )", Object::kFlagFrustumActivation, true},
        {"enableFrustumActivation ( a, false )", Object::kFlagFrustumActivation, false},
        {"setCanBeReflected ( a, false )", Object::kFlagNotReflected, true},
        {"setCanBeReflected ( a, true )", Object::kFlagNotReflected, false},
        {"setCanBeRefracted ( a, false )", Object::kFlagNotRefracted, true},
        {"setCanBeRefracted ( a, 0 )", Object::kFlagNotRefracted, false},
        {"setCanBeOccluded ( a, false )", Object::kFlagCannotBeOccluded, true},
        {"setCanBeOccluded ( a, true )", Object::kFlagCannotBeOccluded, false},
        {"setVisible ( a, false )", Object::kFlagVisible, false},
        {"setVisible ( a, true )", Object::kFlagVisible, true},
    };
    for (const auto &f : flags)
    {
        // The traced lines are ignored here; the flag read from the object decides.
        Lua(std::string("local a = tagged ( 'A' ) object.") + f.call);
        EXPECT_EQ((a->flags & f.flag) != 0, f.set) << f.call;
    }
    // The values are stored as given: negative numbers are not clamped, and an activation pair of
    // 200 and 100 is not swapped into order.
    Lua("local a = tagged ( 'A' ) object.setDistanceClippingThresholds ( a, 50, -3 ) "
        "object.setDistanceClippingFadeTime ( a, -1 ) object.setDistanceActivationThresholds ( a, 200, 100 "
        ")");
    EXPECT_EQ(a->clippingInDistance, 50.0f);
    EXPECT_EQ(a->clippingOutDistance, -3.0f);
    EXPECT_EQ(a->clippingFadeTime, -1.0f);
    EXPECT_EQ(a->activationInDistance, 200.0f);
    EXPECT_EQ(a->activationOutDistance, 100.0f);

    // Reflection, refraction and visibility follow the parent chain, occlusion does not.
    const std::vector<Case> cases = {
        {"local a, b = tagged ( 'A' ), tagged ( 'B' ) object.setParent ( b, a, true ) "
         "object.setCanBeReflected ( a, false ) object.setCanBeOccluded ( a, false ) object.setVisible ( a, "
         "false ) "
         "object.setVisible ( b, true ) "
         "trace ( object.canBeReflected ( b ), object.canBeRefracted ( b ), object.canBeOccluded ( b ), "
         "object.canBeOccluded ( a ), object.isVisible ( b ), object.isVisible ( a ) )",
         {"false true true false false false"}},
        {"local b = tagged ( 'B' ) object.setParent ( b, nil, true ) trace ( object.canBeReflected ( b ), "
         "object.isVisible ( b ) )",
         {"true true"}},
        {"trace ( object.canBeReflected ( nil ), object.canBeRefracted ( nil ), object.canBeOccluded ( nil "
         "), "
         "object.isVisible ( nil ), object.isActive ( nil ) )",
         {"false false false false false"}},
        {"trace ( object.isActive ( tagged ( 'C' ) ) )", {"true"}},
        // Distances between global positions; nil when either handle is bad.
        {"local a, b = tagged ( 'A' ), tagged ( 'B' ) object.setTranslation ( a, 1, 2, 3, 0 ) "
         "object.setTranslation ( b, 4, 6, 3, 0 ) "
         "trace ( object.getDistanceToObject ( a, b ), object.getDistanceToObject ( a, nil ), "
         "object.getDistanceToObject ( testPackage.handle ( 3 ), b ) )",
         {"5 nil nil"}},
    };
    // B is made visible itself but still reports false, because its parent A is hidden; after
    // detaching, its own flag is all that counts. The distance row relies on B being detached by
    // then: the offsets 3, 4 and 0 give 5.
    for (const Case &c : cases)
        EXPECT_EQ(Lua(c.code), c.expected) << c.code;

    // Forced inactive, with the children when recursive; the scene's update acts on it.
    Object *c = Tagged("C");
    Object *d = Tagged("D");
    // The last argument is the recursive one. It is false first, so C must change while its child
    // D does not, before the same call is repeated with true.
    Lua("object.setParent ( tagged ( 'D' ), tagged ( 'C' ), true ) object.forceInactive ( tagged ( 'C' ), "
        "true, false )");
    EXPECT_NE(c->flags & Object::kFlagForcedInactive, 0u);
    EXPECT_EQ(d->flags & Object::kFlagForcedInactive, 0u);
    Lua("object.forceInactive ( tagged ( 'C' ), true, true )");
    EXPECT_NE(d->flags & Object::kFlagForcedInactive, 0u);
    Lua("object.forceInactive ( tagged ( 'C' ), false, true )");
    // Joining both flag words with an or lets one check prove that neither C nor D still has the
    // bit.
    EXPECT_EQ((c->flags | d->flags) & Object::kFlagForcedInactive, 0u);
}

// Space 1 in setTranslation is relative to the parent. An object here has a box reaching half a
// unit each way, so A at 20 spans 19.5 to 20.5, and B, placed 10 from A, stands at 30 and extends
// the group's box to 30.5.
TEST_F(AIScriptAPI_ObjectStateTest, BoundsAreRefreshedBeforeTheyAreRead)
{
    Object *a = Tagged("A");
    a->transform.SetTranslation({5, 0, 0}, Transform::kParentSpace);
    // Brings the object up to date at 5 before the script moves it. A getter that returned stored
    // bounds without a refresh would then answer with values around 5 instead of 20.
    a->UpdateTransforms(true);
    EXPECT_EQ(Lua("local a = tagged ( 'A' ) object.setTranslation ( a, 20, 0, 0, 1 ) "
                  "trace ( object.getBoundingBoxMin ( a ) ) trace ( object.getBoundingBoxMax ( a ) ) "
                  "trace ( object.getBoundingSphereCenter ( a ) )"),
              (Lines{"19.5 -0.5 -0.5", "20.5 0.5 0.5", "20 0 0"}));
    // The refresh is kept in the object, not just in the returned values, so the mark is cleared
    // by the reads.
    EXPECT_EQ(a->state & Object::kStateBoundsDirty, 0u);
    // A group's box holds its moved child.
    EXPECT_EQ(Lua("local a, b = tagged ( 'A' ), tagged ( 'B' ) object.setParent ( b, a, false ) "
                  "object.setTranslation ( b, 10, 0, 0, 1 ) trace ( object.getBoundingBoxMax ( a ) )"),
              Lines{"30.5 0.5 0.5"});
    // From here the raw floats are recorded instead of traced as text, and whatever was recorded
    // earlier must not end up in the comparison.
    Recorded().clear();
    Lua("record ( object.getBoundingBoxMin ( nil ) ) record ( object.getBoundingBoxMax ( nil ) ) "
        "record ( object.getBoundingSphereCenter ( nil ) ) record ( object.getBoundingSphereRadius ( nil ) "
        ")");
    // The largest finite f32. Without an object the box comes back inverted, minimum at +m and
    // maximum at -m, the usual form of an empty box; the centre is at m and the radius is 0, ten
    // floats in all.
    const f32 m = 3.4028235e38f;
    EXPECT_EQ(Recorded(), (std::vector<float>{m, m, m, -m, -m, -m, m, m, m, 0}));
}

TEST_F(AIScriptAPI_ObjectStateTest, BanksReplaceOrRemoveTheControllers)
{
    ResourceFactory *factory = kernel->GetResourceFactory();
    Resource *animBank = factory->CreateResource(kResourceAnimBank, String("Walk"));
    Resource *soundBank = factory->CreateResource(kResourceSoundBank, String("Steps"));
    ASSERT_NE(animBank, nullptr);
    ASSERT_NE(soundBank, nullptr);
    Object *a = Tagged("A");
    const struct
    {
        const char *function;
        const char *bank;
        u32 flag;
    } kinds[] = {{"setAnimBank", "Walk", Object::kFlagHasAnimController},
                 {"setSoundBank", "Steps", Object::kFlagHasSoundController}};
    // Each pass starts and ends without the controller, so both functions go through the same
    // steps. An unknown bank name returns false yet still removes the controller that the step
    // before had created.
    for (const auto &k : kinds)
    {
        const std::string call = std::string("object.") + k.function + " ( tagged ( 'A' ), ";
        EXPECT_EQ(Lua("trace ( " + call + "'" + k.bank + "' ) )"), Lines{"true"}) << k.function;
        EXPECT_NE(a->flags & k.flag, 0u) << k.function;
        EXPECT_EQ(Lua("trace ( " + call + "'Missing' ) )"), Lines{"false"}) << k.function;
        EXPECT_EQ(a->flags & k.flag, 0u) << k.function;
        // Both calls sit in one trace and run in the order written, so the flag checked afterwards
        // shows the effect of the second one.
        EXPECT_EQ(Lua("trace ( " + call + "'" + k.bank + "' ), " + call + "'' ) )"), Lines{"true true"})
            << k.function;
        EXPECT_EQ(a->flags & k.flag, 0u) << k.function;
        // Passing nil as the bank is a valid request and returns true even with no controller left
        // to remove; only the missing object makes the call fail.
        EXPECT_EQ(Lua("trace ( " + call + "nil ), object." + k.function + " ( nil, '" + k.bank + "' ) )"),
                  Lines{"true false"})
            << k.function;
    }
    EXPECT_EQ(
        Lua("object.setAnimBank ( tagged ( 'A' ), 'Walk' ) object.setSoundBank ( tagged ( 'A' ), 'Steps' )"),
        Lines{});
    ASSERT_NE(a->GetAnimController(), nullptr);
    // Compared as Resource pointers, the type the factory returned, to show that the controller
    // uses that very bank.
    EXPECT_EQ(static_cast<Resource *>(a->GetAnimController()->GetAnimBank()), animBank);
    ASSERT_NE(a->GetSoundController(), nullptr);
    EXPECT_EQ(static_cast<Resource *>(a->GetSoundController()->GetSoundBank()), soundBank);
    // The controllers go while the test still holds its own references, so the banks outlive their
    // users.
    a->DestroyAnimController();
    a->DestroySoundController();
    animBank->Release();
    soundBank->Release();
}

TEST_F(AIScriptAPI_ObjectStateTest, TheSceneHandleNamesTheObjectsScene)
{
    Scene *scene = WorldContext::Get().sceneFactory->GetScene(String("Level"));
    ASSERT_NE(scene, nullptr);
    // Only A joins the scene. B stays outside to show the difference between an object without a
    // scene, which yields a userdata that names nothing, and no object at all, which yields plain
    // nil.
    ASSERT_TRUE(scene->AddObject(Tagged("A")));
    EXPECT_EQ(
        Lua("local s = object.getScene ( tagged ( 'A' ) ) trace ( handleKind ( s ) ) "
            "local none = object.getScene ( tagged ( 'B' ) ) trace ( type ( none ), handleKind ( none ) ) "
            "trace ( object.getScene ( nil ) )"),
        (Lines{"4", "userdata nil", "nil"}));
    scene->Clear();
    scene->Release();
}

// Every function, given a user, scene or HUD component handle wherever it takes an object,
// answers as for nil and changes nothing.
TEST_F(AIScriptAPI_ObjectStateTest, HandlesOfOtherKindsAreRefusedEverywhere)
{
    const AIScriptPackage *package = AIScriptAPI::GetObjectPackage();
    Scene *scene = WorldContext::Get().sceneFactory->GetScene(String("Level"));
    // Needed for the third bad handle below: object.getScene ( h ) names a scene only while the
    // object is in one.
    ASSERT_TRUE(scene->AddObject(object));
    // A placement away from the origin, so that a function which wrongly reset or moved the object
    // would be noticed.
    object->transform.SetTranslation({1, 2, 3}, Transform::kParentSpace);
    object->UpdateTransforms(true);
    const u32 flags = object->flags, transformFlags = object->transform.flags;
    const Vector3 translation = object->transform.translation;
    // Walks the package's own table, so a function added to it is tested without a change here.
    for (u32 i = 0; i < package->GetFunctionCount(); ++i)
    {
        const AIFunctionRecord *record = package->GetFunction(i);
        // The arguments by the letter their names start with.
        std::string arguments;
        // A function that declares no arguments gets a long generic list with the object first, so
        // that it too is called with the bad handle.
        std::string text = record->arguments;
        if (text.empty())
            text = "hObject, n, n, n, n, n, n, n, k, n";
        // Splits at comma and space: in "hObject, nIndex" the first name ends at 7 and the next
        // starts at 9. The last name has no separator after it and leaves through the break.
        for (size_t start = 0; start < text.size();)
        {
            size_t end = text.find(", ", start);
            const std::string name =
                text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            std::string value = "1";
            // The word bad is the name of a Lua local, not a value. The same call text can thus be
            // run again with a different handle behind it.
            if (name[0] == 'h')
                value = "bad";
            else if (name[0] == 's')
                value = "'Api'";
            else if (name[0] == 'b')
                value = "true";
            arguments += (arguments.empty() ? "" : ", ") + value;
            if (end == std::string::npos)
                break;
            start = end + 2;
        }
        const std::string call = std::string("trace ( object.") + record->name + " ( " + arguments + " ) )";
        // The answer for nil is the yardstick. It is taken anew for each function, so no table of
        // expected results has to be kept.
        const Lines neutral = Lua("local bad = nil " + call);
        for (const char *bad :
             {"testPackage.handle ( 3 )", "testPackage.handle ( 5 )", "object.getScene ( h )"})
        {
            EXPECT_EQ(Lua(std::string("local bad = ") + bad + " " + call), neutral)
                << call << " with " << bad;
            EXPECT_EQ(object->flags, flags) << record->name;
            // The dirty bits are masked on both sides, so a pending or finished refresh of the
            // transform does not count as a change.
            EXPECT_EQ(object->transform.flags & ~u32(Transform::kDirty),
                      transformFlags & ~u32(Transform::kDirty))
                << record->name;
            EXPECT_EQ(object->transform.translation.x, translation.x) << record->name;
            EXPECT_EQ(object->transform.translation.z, translation.z) << record->name;
            // The one instance is the model running these snippets; a function that attached or
            // removed a model on the object would change the count.
            EXPECT_EQ(AIController::Of(object)->GetInstanceCount(), 1u) << record->name;
        }
    }
    scene->Clear();
    scene->Release();
}
