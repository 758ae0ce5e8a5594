// The native callbacks of the object and group packages: their edge cases as a plug-in calls
// them through its table, and each beside its script twin from Lua on the same objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPITestHelpers.h"
#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "NativeValues.h"
#include "ObjectTransformReferenceData.h"
#include "QelTestPluginFixture.h"

// Drives the callbacks that read and change objects and groups from three sides: with hand-made
// plug-in values, whose results come back as short texts such as n1 or b0; with Lua scripts that
// run a callback and its script function on the same arguments; and against placements computed
// elsewhere. Many setters are compared on two children, N and S, which PlaceTwins makes alike
// under a parent P, because one object could not take both changes from the same start. SetUp
// registers the packages and makes the tags before a script names an object. Results that must be
// resolved as handles are taken from the raw slot.
class NativeObjectTest : public QelTestPluginFixture
{
  protected:
    // The base SetUp comes first because registering the packages and making the tags need the Lua
    // state it prepares.
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetObjectPackage(), AIScriptAPI::GetGroupPackage()});
        tags = std::make_unique<ScriptTaggedObjects>(L);
    }
    // A new object handle on the object, as a plug-in receives it.
    QelX::AIVariable HandleOn(Object *target)
    {
        return NativeHandle(engine->CreateHandle(kAIHandleObject, target, false));
    }
    // Gives the table position of a callback as text, ready to be pasted into Lua source as the
    // first argument of qeltest.call.
    static std::string Slot(NativeAPIIdentifier identifier)
    {
        return std::to_string(PluginEngineAPITable::FindSlot(identifier));
    }
    // A new parent P placed by `parentPlacement` (Lua acting on p) and two new children N and
    // S placed alike under it, the parent's bounds then up to date.
    struct Twins
    {
        Object *parent, *native, *script;
    };
    // Both children end at (1, 1, 1) with the same 45 degree rotation in parent space, so a later
    // difference between them comes from the command under test. The placement text runs with p
    // bound to the parent, which lets a test pass plain Lua statements.
    Twins PlaceTwins(const std::string &parentPlacement)
    {
        const Twins twins = {NewObject(), NewObject(), NewObject()};
        // The same three names are used at every call, so afterwards they stand for the newest
        // objects.
        tags->Tag("P", twins.parent);
        tags->Tag("N", twins.native);
        tags->Tag("S", twins.script);
        // The parent is placed before the children are attached; their own place and rotation
        // follow in space 1, relative to it. The box is read last, after the final change, so that
        // the bounds take in everything done here.
        Run(objectInstance,
            "local p = tagged ( 'P' ) " + parentPlacement +
                "\nfor _, t in ipairs { 'N', 'S' } do local o = tagged ( t ) object.setParent ( o, p, false "
                ") "
                "object.setTranslation ( o, 1, 1, 1, 1 ) object.setRotation ( o, 45, 0, 0, 1 ) end\n"
                "object.getBoundingBoxMin ( p )");
        // The bit is cleared by hand as well, so that tests which look for it afterwards see a
        // mark made by their own command.
        twins.parent->state &= ~Object::kStateBoundsDirty;
        return twins;
    }

    // Held by pointer because it can be made only in SetUp, once L is there, and not when the
    // fixture itself is constructed.
    std::unique_ptr<ScriptTaggedObjects> tags;
};

TEST_F(NativeObjectTest, IdentityKindControllersAndNeutralResults)
{
    Object *plain = NewObject(), *shape = NewObject(), *group = NewObject(), *light = NewObject();
    Object *animated = NewObject(), *child = NewObject();
    // The two IDs show the format of the hash code: 0x80000008 gives its eight hexadecimal digits,
    // while 0 is padded to six zeros. Six zeros are also the answer when no object is named, so
    // the text alone does not tell these two apart.
    plain->SetID(0x80000008u);
    shape->SetID(0);
    ASSERT_TRUE(shape->CreateAttributes(Object::kAttributeShape, false));
    ASSERT_TRUE(light->CreateAttributes(Object::kAttributeLight, false));
    ASSERT_TRUE(group->CreateAttributes(Object::kAttributeGroup, false));
    group->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend);
    ASSERT_TRUE(animated->CreateAnimController());
    // The margin of 100 is larger than the number of handles the case table is about to create, so
    // those do not reach this number and it goes on naming nothing.
    const QelX::AIVariable bad = NativeHandle(engine->GetHandles().count + 100);
    const QelX::AIVariable sceneHandle = NativeHandle(engine->CreateHandle(kAIHandleScene, plain, false));
    // The expected text joins the results with spaces and puts a letter for the type in front: n
    // for numbers, b for booleans as 0 or 1, s for strings, and nil by itself.
    struct Case
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
        std::string results;
    };
    // The largest finite f32 as the describing helper prints it. It is the minimum of a box that
    // no point has lowered yet.
    const std::string fMax = "n3.40282e+38";
    // For isKindOf, 18 is 16 + 2, and an object with just a shape matches as well as one with just
    // a group, so one shared bit is enough. For hasController, 6 contains the bit of 2 and yet
    // answers b0 where 2 answers b1, so there a shared bit is not enough. For isEqualTo, a bad
    // handle equals nil because both name no object.
    const Case cases[] = {
        {kNativeAPI_object_getHashCode, {HandleOn(plain)}, "s80000008"},
        {kNativeAPI_object_getHashCode, {HandleOn(shape)}, "s000000"},
        {kNativeAPI_object_getHashCode, {bad}, "s000000"},
        // A handle of another kind names no object.
        {kNativeAPI_object_getHashCode, {sceneHandle}, "s000000"},
        {kNativeAPI_object_isEqualTo, {bad, NativeNil()}, "b1"},
        {kNativeAPI_object_isEqualTo, {bad, HandleOn(plain)}, "b0"},
        {kNativeAPI_object_isEqualTo, {HandleOn(plain), HandleOn(plain)}, "b1"},
        {kNativeAPI_object_isEqualTo, {HandleOn(plain), HandleOn(shape)}, "b0"},
        {kNativeAPI_object_isKindOf, {HandleOn(plain), NativeNumber(0)}, "b1"},
        {kNativeAPI_object_isKindOf, {HandleOn(shape), NativeNumber(0)}, "b0"},
        {kNativeAPI_object_isKindOf, {HandleOn(shape), NativeNumber(18)}, "b1"},
        {kNativeAPI_object_isKindOf, {HandleOn(group), NativeNumber(18)}, "b1"},
        {kNativeAPI_object_isKindOf, {HandleOn(light), NativeNumber(18)}, "b0"},
        {kNativeAPI_object_isKindOf, {HandleOn(plain), NativeNumber(-2)}, "b1"},
        {kNativeAPI_object_hasController, {HandleOn(plain), NativeNumber(0)}, "b0"},
        {kNativeAPI_object_hasController, {HandleOn(animated), NativeNumber(0)}, "b1"},
        {kNativeAPI_object_hasController, {HandleOn(animated), NativeNumber(2)}, "b1"},
        {kNativeAPI_object_hasController, {HandleOn(animated), NativeNumber(1)}, "b0"},
        {kNativeAPI_object_hasController, {HandleOn(object), NativeNumber(1)}, "b1"},
        {kNativeAPI_object_hasController, {HandleOn(animated), NativeNumber(6)}, "b0"},
        {kNativeAPI_object_getAIModelCount, {HandleOn(object)}, "n1"},
        {kNativeAPI_object_getAIModelCount, {HandleOn(plain)}, "n0"},
        {kNativeAPI_object_getChildCount, {HandleOn(group)}, "n1"},
        {kNativeAPI_group_getSubObjectCount, {HandleOn(group)}, "n1"},
        {kNativeAPI_group_getSubObjectCount, {HandleOn(plain)}, "n0"},
        {kNativeAPI_object_getParent, {HandleOn(plain)}, "nil"},
        {kNativeAPI_object_getModelName, {HandleOn(plain)}, "s"},
        {kNativeAPI_object_getScale, {bad}, "n1 n1 n1"},
        {kNativeAPI_object_getBoundingBoxMin, {bad}, fMax + " " + fMax + " " + fMax},
        {kNativeAPI_object_getTransformOption, {HandleOn(plain), NativeNumber(7)}, "b0"},
        {kNativeAPI_object_getTransformOption, {HandleOn(plain), NativeNumber(0)}, "b1"},
        {kNativeAPI_object_canBeOccluded, {HandleOn(plain)}, "b1"},
    };
    for (const Case &c : cases)
    {
        // The message adds the slot and the first argument, since the loop itself gives no hint of
        // which row failed.
        EXPECT_EQ(Call(c.identifier, c.arguments), c.results)
            << PluginEngineAPITable::FindSlot(c.identifier) << " ( " << NativeDescribe(c.arguments[0])
            << " )";
    }
}

// The scene handle of an object in no scene is made, and names no scene; the parent handle
// names the parent.
TEST_F(NativeObjectTest, SceneAndParentHandles)
{
    Object *parent = NewObject(), *child = NewObject();
    ASSERT_TRUE(parent->CreateAttributes(Object::kAttributeGroup, false));
    parent->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend);
    const std::vector<QelX::AIVariable> arguments = {HandleOn(child)};
    QelX::AIVariable result;
    // The callback is taken from the table and called directly, because Call turns results into
    // text and this test needs the raw value to resolve it.
    const NativeAPICallback getScene =
        PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_object_getScene));
    ASSERT_EQ(getScene(1, arguments.data(), &result), 1);
    ASSERT_EQ(result.type, QelX::AIVariable::kTypeHandle);
    // Resolving gives null although the handle table does have an entry, as the next line checks:
    // the handle exists and points at no scene, which is not the same as a nil result.
    EXPECT_EQ(engine->ResolveHandle(result, kAIHandleScene), nullptr);
    ASSERT_NE(engine->GetHandles().GetEntry(result.handleValue), nullptr);
    const NativeAPICallback getParent =
        PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_object_getParent));
    ASSERT_EQ(getParent(1, arguments.data(), &result), 1);
    EXPECT_EQ(engine->ResolveHandle(result, kAIHandleObject), parent);
}

// Each setter's flag or fields, and what the boolean rule reads: nil is false, any other
// value but false is true.
TEST_F(NativeObjectTest, SettersChangeTheirFlagsAndFields)
{
    Object *target = NewObject();
    const QelX::AIVariable h = HandleOn(target);
    // The flag is stored the other way round, as cannot be occluded, so a false argument sets it.
    // The number 0 passed further down clears it again, because 0 counts as true here, as it does
    // in Lua.
    EXPECT_EQ(Call(kNativeAPI_object_setCanBeOccluded, {h, NativeNil()}), "");
    EXPECT_NE(target->flags & Object::kFlagCannotBeOccluded, 0u);
    EXPECT_EQ(Call(kNativeAPI_object_canBeOccluded, {h}), "b0");
    Call(kNativeAPI_object_setCanBeOccluded, {h, NativeNumber(0)});
    EXPECT_EQ(target->flags & Object::kFlagCannotBeOccluded, 0u);
    struct FlagCase
    {
        NativeAPIIdentifier identifier;
        u32 flag;
        // Whether a true argument sets the flag.
        bool setWhenTrue;
    };
    // Four flags follow their argument. Reflection and refraction are kept as not-flags, so for
    // them a false argument sets the bit.
    const FlagCase flags[] = {
        {kNativeAPI_object_setVisible, Object::kFlagVisible, true},
        {kNativeAPI_object_enableDistanceClipping, Object::kFlagDistanceClipping, true},
        {kNativeAPI_object_enableDistanceActivation, Object::kFlagDistanceActivation, true},
        {kNativeAPI_object_enableFrustumActivation, Object::kFlagFrustumActivation, true},
        {kNativeAPI_object_setCanBeReflected, Object::kFlagNotReflected, false},
        {kNativeAPI_object_setCanBeRefracted, Object::kFlagNotRefracted, false},
    };
    for (const FlagCase &c : flags)
    {
        // True comes before false, so the second pass has to undo what the first did; a setter
        // that could switch its flag in one direction alone would fail.
        for (const bool value : {true, false})
        {
            const u32 before = target->flags;
            Call(c.identifier, {h, NativeBoolean(value)});
            // One comparison covers both senses: for setCanBeReflected with false, value equals
            // setWhenTrue and the bit must be set; with true they differ and it must be clear.
            EXPECT_EQ((target->flags & c.flag) != 0, value == c.setWhenTrue) << Slot(c.identifier) << value;
            // The tested flag is masked out of both sides, so a setter that disturbs another bit
            // of the word is caught.
            EXPECT_EQ(target->flags & ~c.flag, before & ~c.flag) << Slot(c.identifier);
        }
    }
    // Numbers are stored unchecked.
    Call(kNativeAPI_object_setDistanceClippingThresholds, {h, NativeNumber(-5), NativeNumber(-10)});
    Call(kNativeAPI_object_setDistanceClippingFadeTime, {h, NativeNumber(-1.5f)});
    Call(kNativeAPI_object_setDistanceActivationThresholds, {h, NativeNumber(30), NativeNumber(20)});
    // The values break the order or sign one might expect, with a negative fade time and an
    // activation range of 30 in and 20 out, and still read back as given. A caller gets neither
    // clamping nor swapping.
    EXPECT_EQ(target->clippingInDistance, -5.0f);
    EXPECT_EQ(target->clippingOutDistance, -10.0f);
    EXPECT_EQ(target->clippingFadeTime, -1.5f);
    EXPECT_EQ(target->activationInDistance, 30.0f);
    EXPECT_EQ(target->activationOutDistance, 20.0f);
}

// Each getter through qeltest.call against its script function on the same objects: the
// same values, traced as text. Setters run natively on one object and from Lua on its twin,
// and leave both alike.
TEST_F(NativeObjectTest, TwinsGiveTheSameResults)
{
    // Object a stays bare, b gets a shape and c both a light and a camera, so the kind queries
    // meet objects with no attribute, with one and with two.
    Object *a = NewObject(), *b = NewObject(), *c = NewObject();
    a->SetID(0x8000002Au);
    ASSERT_TRUE(b->CreateAttributes(Object::kAttributeShape, false));
    ASSERT_TRUE(c->CreateAttributes(Object::kAttributeLight | Object::kAttributeCamera, false));
    ASSERT_TRUE(c->CreateAnimController());
    tags->Tag("A", a);
    tags->Tag("B", b);
    tags->Tag("C", c);
    struct Case
    {
        const char *package, *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    };
    // The argument text goes unchanged into both calls, so constants such as object.kTypeDummy are
    // worked out by Lua for the native side as well.
    const Case cases[] = {
        {"object", "getHashCode", kNativeAPI_object_getHashCode, "tagged ( 'A' )"},
        {"object", "isEqualTo", kNativeAPI_object_isEqualTo, "tagged ( 'A' ), tagged ( 'A' )"},
        {"object", "isEqualTo", kNativeAPI_object_isEqualTo, "tagged ( 'A' ), nil"},
        {"object", "isEqualTo", kNativeAPI_object_isEqualTo, "nil, nil"},
        {"object", "isKindOf", kNativeAPI_object_isKindOf, "tagged ( 'A' ), object.kTypeDummy"},
        {"object", "isKindOf", kNativeAPI_object_isKindOf, "tagged ( 'B' ), object.kTypeDummy"},
        {"object", "isKindOf", kNativeAPI_object_isKindOf, "tagged ( 'C' ), 18"},
        {"object", "isKindOf", kNativeAPI_object_isKindOf, "tagged ( 'C' ), object.kTypeCamera"},
        {"object", "hasController", kNativeAPI_object_hasController,
         "tagged ( 'C' ), object.kControllerTypeAny"},
        {"object", "hasController", kNativeAPI_object_hasController,
         "this.getObject ( ), object.kControllerTypeAI"},
        {"object", "hasController", kNativeAPI_object_hasController,
         "tagged ( 'A' ), object.kControllerTypeAny"},
        {"object", "getAIModelCount", kNativeAPI_object_getAIModelCount, "this.getObject ( )"},
        {"object", "getAIModelCount", kNativeAPI_object_getAIModelCount, "tagged ( 'A' )"},
        {"object", "getModelName", kNativeAPI_object_getModelName, "tagged ( 'A' )"},
        {"object", "getChildCount", kNativeAPI_object_getChildCount, "tagged ( 'A' )"},
        {"group", "getSubObjectCount", kNativeAPI_group_getSubObjectCount, "tagged ( 'A' )"},
        {"object", "getScale", kNativeAPI_object_getScale, "tagged ( 'A' )"},
        {"object", "getScale", kNativeAPI_object_getScale, "nil"},
        {"object", "getBoundingBoxMin", kNativeAPI_object_getBoundingBoxMin, "tagged ( 'A' )"},
        {"object", "getBoundingBoxMin", kNativeAPI_object_getBoundingBoxMin, "nil"},
        {"object", "isActive", kNativeAPI_object_isActive, "this.getObject ( )"},
        {"object", "isActive", kNativeAPI_object_isActive, "tagged ( 'A' )"},
        {"object", "canBeOccluded", kNativeAPI_object_canBeOccluded, "tagged ( 'A' )"},
        {"object", "getTransformOption", kNativeAPI_object_getTransformOption,
         "tagged ( 'A' ), object.kTransformOptionInheritsParentScale"},
        {"object", "getTransformOption", kNativeAPI_object_getTransformOption, "tagged ( 'A' ), 7"},
    };
    for (const Case &t : cases)
    {
        // Both calls stand in one script, so no other step comes between them. The first trace is
        // the native answer, the second that of the script function.
        const std::vector<std::string> traced =
            Run(objectInstance, std::string(ScriptTaggedObjects::kTraceAsText) + "trace ( qeltest.call ( " +
                                    Slot(t.identifier) + ", " + t.arguments + " ) )\ntrace ( " + t.package +
                                    "." + t.function + " ( " + t.arguments + " ) )");
        // An ASSERT, because a script that stopped part way would leave fewer than the two entries
        // that the next line reads.
        ASSERT_EQ(traced.size(), 2u) << t.function;
        EXPECT_EQ(traced[0], traced[1]) << t.function << " ( " << t.arguments << " )";
    }
    // The group's box is its child's, wherever the child has just moved.
    EXPECT_EQ(Run(objectInstance,
                  std::string(ScriptTaggedObjects::kTraceAsText) +
                      "local a, b = tagged ( 'A' ), tagged ( 'B' ) object.setParent ( b, a, false ) "
                      "object.setTranslation ( b, 10, 0, 0, 1 ) trace ( qeltest.call ( " +
                      Slot(kNativeAPI_object_getBoundingBoxMin) +
                      ", a ) ) object.setTranslation ( b, -10, 0, 0, 1 ) "
                      "trace ( object.getBoundingBoxMin ( a ) )"),
              (std::vector<std::string>{"9.5 -0.5 -0.5", "-10.5 -0.5 -0.5"}));

    struct SetterCase
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    };
    // The rows mix real booleans with 1, nil and 0, which go through the boolean rule, and give
    // thresholds in both orders. The last row has no arguments beyond the object.
    const SetterCase setters[] = {
        {"setVisible", kNativeAPI_object_setVisible, "false"},
        {"enableDistanceClipping", kNativeAPI_object_enableDistanceClipping, "true"},
        {"setDistanceClippingThresholds", kNativeAPI_object_setDistanceClippingThresholds, "4, 2"},
        {"setDistanceClippingFadeTime", kNativeAPI_object_setDistanceClippingFadeTime, "-3"},
        {"enableDistanceActivation", kNativeAPI_object_enableDistanceActivation, "1"},
        {"setDistanceActivationThresholds", kNativeAPI_object_setDistanceActivationThresholds, "7, 9"},
        {"enableFrustumActivation", kNativeAPI_object_enableFrustumActivation, "nil"},
        {"setCanBeReflected", kNativeAPI_object_setCanBeReflected, "false"},
        {"setCanBeRefracted", kNativeAPI_object_setCanBeRefracted, "false"},
        {"setCanBeOccluded", kNativeAPI_object_setCanBeOccluded, "0"},
        {"forceInactive", kNativeAPI_object_forceInactive, "true, false"},
        {"unbindTransformFromParentSkeletonJoint", kNativeAPI_object_unbindTransformFromParentSkeletonJoint,
         ""},
    };
    for (const SetterCase &s : setters)
    {
        // A fresh pair for each row, so both objects start from the same defaults and no earlier
        // setter shows in the comparison.
        Object *native = NewObject(), *script = NewObject();
        tags->Tag("N", native);
        tags->Tag("S", script);
        // The comma belongs to the extra arguments. Without this choice the last row would end in
        // a comma before the closing bracket, which Lua does not compile.
        const std::string more = *s.arguments ? std::string(", ") + s.arguments : "";
        Run(objectInstance, "qeltest.call ( " + Slot(s.identifier) + ", tagged ( 'N' )" + more +
                                " )\nobject." + s.function + " ( tagged ( 'S' )" + more + " )");
        // Flags and state are compared as whole words, so a bit changed on one side alone is
        // caught, whichever bit it is.
        EXPECT_EQ(native->flags, script->flags) << s.function;
        EXPECT_EQ(native->state, script->state) << s.function;
        EXPECT_EQ(native->clippingInDistance, script->clippingInDistance) << s.function;
        EXPECT_EQ(native->clippingOutDistance, script->clippingOutDistance) << s.function;
        EXPECT_EQ(native->clippingFadeTime, script->clippingFadeTime) << s.function;
        EXPECT_EQ(native->activationInDistance, script->activationInDistance) << s.function;
        EXPECT_EQ(native->activationOutDistance, script->activationOutDistance) << s.function;
    }
}

// A plug-in keeps an object through a retained pointer: each retain takes a reference and
// each release gives one back; only a pointer the engine still holds turns into a handle or
// is released, and unregistering the plug-ins gives back what they still hold.
TEST_F(NativeObjectTest, RetainedPointersAreCheckedAndGivenBack)
{
    Object *kept = NewObject(), *other = NewObject();
    // Later counts are compared with these starting values and not with fixed numbers, so the test
    // need not know who else holds the objects.
    const u32 before = kept->GetRefCount(), otherBefore = other->GetRefCount();
    // Fetches raw callbacks, since the pointer value given by one has to be passed to the next and
    // the text made by Call could not carry it.
    const auto callback = [this](NativeAPIIdentifier identifier)
    { return PluginTable().GetSlot(PluginEngineAPITable::FindSlot(identifier)); };
    const NativeAPICallback retain = callback(kNativeAPI_object_retainPointer);
    const NativeAPICallback fromPointer = callback(kNativeAPI_object_getHandleFromPointer);
    const NativeAPICallback release = callback(kNativeAPI_object_releasePointer);
    ASSERT_TRUE(retain && fromPointer && release);
    QelX::AIVariable pointer = NativeNil();
    const QelX::AIVariable bad = NativeHandle(engine->GetHandles().count + 50);
    // A bad handle gives no result at all, and pointer still reads as nil afterwards, so a plug-in
    // that ignores the returned count does not pick up an address.
    EXPECT_EQ(retain(1, &bad, &pointer), 0);
    EXPECT_EQ(pointer.type, QelX::AIVariable::kTypeNil);

    const QelX::AIVariable h = HandleOn(kept);
    ASSERT_EQ(retain(1, &h, &pointer), 1);
    ASSERT_EQ(pointer.type, QelX::AIVariable::kTypeHandle);
    // The value has the handle type but carries the object's address in pointerValue. It is not a
    // number in the handle table; getHandleFromPointer is what turns it into a real handle.
    EXPECT_EQ(pointer.pointerValue, kept);
    // A second retain of the same object counts again: two references are now held, and two
    // releases are needed to give them back.
    ASSERT_EQ(retain(1, &h, &pointer), 1);
    EXPECT_EQ(kept->GetRefCount(), before + 2);
    QelX::AIVariable handle;
    ASSERT_EQ(fromPointer(1, &pointer, &handle), 1);
    EXPECT_EQ(engine->ResolveHandle(handle, kAIHandleObject), kept);

    // Values the engine did not hand out: another object's address, a stray number, a
    // number value.
    QelX::AIVariable forged = NativeNil(), stray = NativeHandle(12345);
    // The forged value is shaped just like a retained one and holds the address of a live object,
    // but other was not retained. The engine's record of what it handed out is what tells the two
    // apart.
    forged.type = QelX::AIVariable::kTypeHandle;
    forged.pointerValue = other;
    for (const QelX::AIVariable &value : {forged, stray, NativeNumber(1)})
    {
        EXPECT_EQ(Describe(fromPointer, {value}), "nil") << NativeDescribe(value);
        EXPECT_EQ(Describe(release, {value}), "") << NativeDescribe(value);
    }
    // Refused releases must leave the counts alone. Carrying out the release of the forged value
    // would have dropped a reference that belongs to someone else.
    EXPECT_EQ(other->GetRefCount(), otherBefore);
    EXPECT_EQ(kept->GetRefCount(), before + 2);

    EXPECT_EQ(Describe(release, {pointer}), "");
    EXPECT_EQ(kept->GetRefCount(), before + 1);
    EXPECT_EQ(Describe(release, {pointer}), "");
    EXPECT_EQ(kept->GetRefCount(), before);
    // Given back whole: the pointer is no longer one the engine holds.
    EXPECT_EQ(Describe(release, {pointer}), "");
    // The third release finds no retain left to match. The count stays at its starting value, so
    // one release too many does not take away a reference held elsewhere.
    EXPECT_EQ(kept->GetRefCount(), before);
    EXPECT_EQ(Describe(fromPointer, {pointer}), "nil");

    ASSERT_EQ(retain(1, &h, &pointer), 1);
    ASSERT_EQ(retain(1, &h, &pointer), 1);
    // Two retains are open at this point, and clearing the plug-ins returns both, not just one.
    // The callbacks fetched at the start can still be called, and the pointer is then refused as
    // after a full release.
    engine->ClearNativePlugins();
    EXPECT_EQ(kept->GetRefCount(), before);
    EXPECT_EQ(Describe(fromPointer, {pointer}), "nil");
}

// The transform getters against their script twins on a child of a turned, scaled and moved
// parent, in the three spaces; local space reads the identity.
TEST_F(NativeObjectTest, TransformGettersMatchTheirTwins)
{
    Object *parent = NewObject(), *child = NewObject();
    tags->Tag("P", parent);
    tags->Tag("K", child);
    // The parent is turned, scaled by 2 and moved, and the child has a rotation and an offset of
    // its own. Global, parent and local space therefore give different numbers, and a space mixed
    // up on one side shows as a difference.
    Run(objectInstance, "local p, k = tagged ( 'P' ), tagged ( 'K' ) object.setParent ( k, p, false )\n"
                        "object.setRotation ( p, 10, 90, -30, 0 ) object.setTranslation ( p, 1, 2, 3, 0 )\n"
                        "object.setUniformScale ( p, 2 )\n"
                        "object.setRotationYPR ( k, 20, 5, 0, 1 ) object.setTranslation ( k, -4, 0, 6, 1 )");
    const std::string trace = std::string(ScriptTaggedObjects::kTraceAsText);
    struct Case
    {
        const char *function;
        NativeAPIIdentifier identifier;
    };
    const Case cases[] = {
        {"getTranslation", kNativeAPI_object_getTranslation},
        {"getRotation", kNativeAPI_object_getRotation},
        {"getDirection", kNativeAPI_object_getDirection},
        {"getXAxis", kNativeAPI_object_getXAxis},
        {"getYAxis", kNativeAPI_object_getYAxis},
        {"getZAxis", kNativeAPI_object_getZAxis},
    };
    for (const Case &c : cases)
    {
        // The child is read in the three spaces, then an object without a parent, then no object
        // at all, where both sides must agree on the neutral answer too.
        for (const char *arguments :
             {"tagged ( 'K' ), 0", "tagged ( 'K' ), 1", "tagged ( 'K' ), 2", "tagged ( 'P' ), 0", "nil, 0"})
        {
            const std::vector<std::string> traced = Run(
                objectInstance, trace + "trace ( qeltest.call ( " + Slot(c.identifier) + ", " + arguments +
                                    " ) )\ntrace ( object." + c.function + " ( " + arguments + " ) )");
            ASSERT_EQ(traced.size(), 2u) << c.function;
            EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << arguments << " )";
        }
    }
    const QelX::AIVariable k = HandleOn(child), local = NativeNumber(2);
    // Negative zeros, as the script twin gives them.
    EXPECT_EQ(Call(kNativeAPI_object_getRotation, {k, local}), "n-0 n-0 n-0");
    // Local space looks at the object from itself, so the child's offset of (-4, 0, 6) does not
    // appear.
    EXPECT_EQ(Call(kNativeAPI_object_getTranslation, {k, local}), "n0 n0 n0");
    // The direction is the negated z axis: (0, 0, 1) turns into (-0, -0, -1), and the signs of the
    // zeros are part of the expected text.
    EXPECT_EQ(Call(kNativeAPI_object_getDirection, {k, local}), "n-0 n-0 n-1");
    EXPECT_EQ(Call(kNativeAPI_object_getYAxis, {k, local}), "n0 n1 n0");
    // (0, 90, 0) reads back in parent space, and in global space without a parent.
    Object *lone = NewObject();
    tags->Tag("L", lone);
    Run(objectInstance, "object.setRotation ( tagged ( 'L' ), 0, 90, 0, 1 )");
    // Without a parent, global and parent space coincide, so both reads have to return the angles
    // that were set, up to the sign of a zero.
    for (const f32 space : {0.0f, 1.0f})
        EXPECT_EQ(Call(kNativeAPI_object_getRotation, {HandleOn(lone), NativeNumber(space)}), "n-0 n90 n0")
            << space;
    // The distance needs both objects.
    EXPECT_EQ(Call(kNativeAPI_object_getDistanceToObject, {HandleOn(lone), NativeNil()}), "nil");
    // The parent stands at (1, 2, 3) and lone at the origin, so the distance is the square root of
    // 1 + 4 + 9 = 14, about 3.74166. With one object missing the answer above is nil and not 0,
    // which could be taken for two objects in the same place.
    EXPECT_EQ(Call(kNativeAPI_object_getDistanceToObject, {HandleOn(parent), HandleOn(lone)}), "n3.74166");
    const std::vector<std::string> distances =
        Run(objectInstance, trace + "trace ( qeltest.call ( " + Slot(kNativeAPI_object_getDistanceToObject) +
                                ", tagged ( 'K' ), tagged ( 'P' ) ) ) "
                                "trace ( object.getDistanceToObject ( tagged ( 'K' ), tagged ( 'P' ) ) )");
    ASSERT_EQ(distances.size(), 2u);
    EXPECT_EQ(distances[0], distances[1]);
}

// setTranslation, translate and resetTranslation natively on one child and from Lua on its
// twin, in each space under a turned and scaled parent: the same places, and bounds out of
// date up the chain.
TEST_F(NativeObjectTest, TranslationSettersMatchTheirTwins)
{
    struct Case
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    };
    // Spaces 0, 1 and 2 are global, parent and local. Under the parent used here the same three
    // numbers mean different places in each, so a wrong space on one side cannot go unnoticed.
    const Case cases[] = {
        {"setTranslation", kNativeAPI_object_setTranslation, "3, -1, 2, 0"},
        {"setTranslation", kNativeAPI_object_setTranslation, "3, -1, 2, 1"},
        {"setTranslation", kNativeAPI_object_setTranslation, "3, -1, 2, 2"},
        {"translate", kNativeAPI_object_translate, "1, 2, 3, 0"},
        {"translate", kNativeAPI_object_translate, "1, 2, 3, 2"},
        {"resetTranslation", kNativeAPI_object_resetTranslation, "0"},
        {"resetTranslation", kNativeAPI_object_resetTranslation, "1"},
    };
    const std::string trace = std::string(ScriptTaggedObjects::kTraceAsText);
    for (const Case &c : cases)
    {
        // New twins for every row, because translate adds to the present place and a leftover move
        // would carry over into the next case.
        Object *parent = PlaceTwins("object.setRotation ( p, 0, 90, 30, 0 )\n"
                                    "object.setUniformScale ( p, 2 ) object.setTranslation ( p, 5, 0, 0, 0 )")
                             .parent;
        // N is changed natively and S from Lua in one script. The loop then traces both global
        // places, and these are the two lines compared below.
        const std::vector<std::string> traced =
            Run(objectInstance,
                trace + "qeltest.call ( " + Slot(c.identifier) + ", tagged ( 'N' ), " + c.arguments +
                    " ) object." + c.function + " ( tagged ( 'S' ), " + c.arguments +
                    " )\nfor _, t in ipairs { 'N', 'S' } do trace ( object.getTranslation ( tagged "
                    "( t ), 0 ) ) end");
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << c.arguments << " )";
        // PlaceTwins left this bit clear, so finding it set shows that moving a child reached the
        // parent.
        EXPECT_NE(parent->state & Object::kStateBoundsDirty, 0u) << c.function;
    }
}

namespace
{
// The numbers a callback wrote; what is not a number reads as NaN.
std::vector<f32> NativeObjectNumbers(const std::string &described)
{
    // Cuts the text at the spaces and converts what follows the letter n: n2.5 n0 n0 gives 2.5, 0
    // and 0. An empty text gives an empty list, which NativeObjectNear turns down by its size when
    // numbers are expected.
    std::vector<f32> numbers;
    size_t at = 0;
    while (at < described.size())
    {
        size_t end = described.find(' ', at);
        // The last item has no space after it, so its end becomes the length of the text; at then
        // moves past that length and the loop stops.
        if (end == std::string::npos)
            end = described.size();
        const std::string item = described.substr(at, end - at);
        numbers.push_back(item[0] == 'n' ? std::strtof(item.c_str() + 1, nullptr) : std::nanf(""));
        at = end + 1;
    }
    return numbers;
}

::testing::AssertionResult NativeObjectNear(const std::vector<f32> &actual, const std::vector<f32> &expected,
                                            f32 tolerance)
{
    // The sizes are compared first because the loop reads both lists with an index bounded by the
    // size of actual.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure()
               << actual.size() << " numbers, " << expected.size() << " expected";
    for (size_t i = 0; i < actual.size(); ++i)
    {
        // The allowance grows with the expected number: a tolerance of 1e-3 permits 0.001 around 0
        // and 0.091 around 90. The condition is a negated <= so that a NaN, for which the
        // comparison is false, counts as a failure and not as a match.
        if (!(std::fabs(actual[i] - expected[i]) <= tolerance * (1.0f + std::fabs(expected[i]))))
            return ::testing::AssertionFailure()
                   << "number " << i << ": " << actual[i] << ", expected " << expected[i];
    }
    return ::testing::AssertionSuccess();
}
} // namespace

// The rotation setters, rotate, rotate-to, look-at, match, scale, translate-to and option
// callbacks natively on one child and from Lua on its twin, in each space under a turned,
// scaled and moved parent: the same answers, places, rotations, scales and options.
TEST_F(NativeObjectTest, TransformSettersMatchTheirTwins)
{
    struct Case
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    };
    // Besides ordinary values the rows hold a zero axis, factors of 2 for rotateToAxisAngle and
    // translateTo, a negative scale, a scale with a zero in it and the option number 9. For these
    // the test asks that the two sides agree, without fixing what the outcome is.
    const Case cases[] = {
        {"setRotation", kNativeAPI_object_setRotation, "10, 20, 30, 0"},
        {"setRotation", kNativeAPI_object_setRotation, "10, 20, 30, 1"},
        {"setRotation", kNativeAPI_object_setRotation, "10, 20, 30, 2"},
        {"setRotationYPR", kNativeAPI_object_setRotationYPR, "40, -10, 5, 0"},
        {"setRotationYPR", kNativeAPI_object_setRotationYPR, "40, -10, 5, 2"},
        {"setRotationAxisAngle", kNativeAPI_object_setRotationAxisAngle, "0.3, 1, -0.2, 40, 0"},
        {"setRotationAxisAngle", kNativeAPI_object_setRotationAxisAngle, "0, 0, 0, 40, 1"},
        {"resetRotation", kNativeAPI_object_resetRotation, "0"},
        {"resetRotation", kNativeAPI_object_resetRotation, "2"},
        {"rotate", kNativeAPI_object_rotate, "5, 15, -25, 0"},
        {"rotate", kNativeAPI_object_rotate, "5, 15, -25, 1"},
        {"rotate", kNativeAPI_object_rotate, "5, 15, -25, 2"},
        {"rotateYPR", kNativeAPI_object_rotateYPR, "30, 20, 10, 0"},
        {"rotateAxisAngle", kNativeAPI_object_rotateAxisAngle, "1, 1, 0, -70, 2"},
        {"rotateTo", kNativeAPI_object_rotateTo, "0, 170, 0, 0, 0.5"},
        {"rotateTo", kNativeAPI_object_rotateTo, "0, 170, 0, 2, 0.5"},
        {"rotateToYPR", kNativeAPI_object_rotateToYPR, "-60, 0, 20, 1, 0.3"},
        {"rotateToAxisAngle", kNativeAPI_object_rotateToAxisAngle, "0, 0, 1, 90, 0, 2"},
        {"rotateAround", kNativeAPI_object_rotateAround, "1, 2, 3, 10, 20, 30, 0"},
        {"rotateAround", kNativeAPI_object_rotateAround, "1, 2, 3, 10, 20, 30, 2"},
        {"lookAt", kNativeAPI_object_lookAt, "4, 5, 6, 0, 1"},
        {"lookAt", kNativeAPI_object_lookAt, "4, 5, 6, 1, 0.5"},
        {"lookAtWithUp", kNativeAPI_object_lookAtWithUp, "4, 5, 6, 1, 0, 0, 0, 1"},
        {"matchRotation", kNativeAPI_object_matchRotation, "tagged ( 'P' ), 0"},
        {"matchRotation", kNativeAPI_object_matchRotation, "tagged ( 'P' ), 1"},
        {"setUniformScale", kNativeAPI_object_setUniformScale, "-3"},
        {"setScale", kNativeAPI_object_setScale, "1, 2, 0"},
        {"translateTo", kNativeAPI_object_translateTo, "5, 6, 7, 0, 0.25"},
        {"translateTo", kNativeAPI_object_translateTo, "5, 6, 7, 2, 2"},
        {"setTransformOption", kNativeAPI_object_setTransformOption, "1, false"},
        {"setTransformOption", kNativeAPI_object_setTransformOption, "3, nil"},
        {"setTransformOption", kNativeAPI_object_setTransformOption, "9, true"},
    };
    const std::string trace = std::string(ScriptTaggedObjects::kTraceAsText);
    for (const Case &c : cases)
    {
        // The uneven scale 2, 1, 0.5 together with a rotation makes the way from global to parent
        // space depend on the direction, which a uniform scale would not do.
        const Twins twins =
            PlaceTwins("object.setRotation ( p, 20, 70, 30, 0 )\n"
                       "object.setScale ( p, 2, 1, 0.5 ) object.setTranslation ( p, 5, 0, 0, 0 )");
        // The traces come in a fixed order: entries 0 and 1 are the answers of the native and the
        // script call, 2 to 4 are the translation, rotation and scale of N, and 5 to 7 the same
        // for S. A call that answers nothing still has its entry.
        const std::vector<std::string> traced =
            Run(objectInstance,
                trace + "trace ( qeltest.call ( " + Slot(c.identifier) + ", tagged ( 'N' ), " + c.arguments +
                    " ) ) trace ( object." + c.function + " ( tagged ( 'S' ), " + c.arguments +
                    " ) )\nfor _, t in ipairs { 'N', 'S' } do local o = tagged ( t ) "
                    "trace ( object.getTranslation ( o, 0 ) ) trace ( object.getRotation ( o, 1 ) ) "
                    "trace ( object.getScale ( o ) ) end");
        ASSERT_EQ(traced.size(), 8u) << c.function;
        const std::string where = std::string(c.function) + " ( " + c.arguments + " )";
        EXPECT_EQ(traced[0], traced[1]) << where;
        // Pairs entry 2 with 5, 3 with 6 and 4 with 7. The texts are compared without a tolerance,
        // so both sides have to reach the same printed digits.
        for (size_t i = 2; i < 5; ++i)
            EXPECT_EQ(traced[i], traced[i + 3]) << where;
        // The options do not appear in the traced values, so the flag words of the two transforms
        // are compared directly.
        EXPECT_EQ(twins.native->transform.flags, twins.script->transform.flags) << where;
        EXPECT_NE(twins.parent->state & Object::kStateBoundsDirty, 0u) << where;
    }
}

// Points and vectors between each pair of spaces, the tests that consult the ancestors, the
// bounding volumes and the AI getters, against their script twins.
TEST_F(NativeObjectTest, SpaceAndQueryGettersMatchTheirTwins)
{
    Object *parent = NewObject(), *child = NewObject();
    tags->Tag("P", parent);
    tags->Tag("K", child);
    // Refraction is switched off on the parent and not on k, so k's answer in the queries below
    // depends on its ancestor being asked.
    Run(objectInstance, "local p, k = tagged ( 'P' ), tagged ( 'K' ) object.setParent ( k, p, false )\n"
                        "object.setRotation ( p, 10, 90, -30, 0 ) object.setTranslation ( p, 1, 2, 3, 0 )\n"
                        "object.setScale ( p, 2, 3, 0.5 )\n"
                        "object.setRotationYPR ( k, 20, 5, 0, 1 ) object.setTranslation ( k, -4, 0, 6, 1 )\n"
                        "object.setUniformScale ( k, 1.5 ) object.setCanBeRefracted ( p, false )");
    // Each text holds a function name, an opening bracket and the arguments, without the closing
    // bracket. The last loop takes it apart for the native call and adds the bracket itself.
    std::vector<std::pair<std::string, NativeAPIIdentifier>> calls;
    // The nine pairs of the known spaces and one that starts from an unknown space 7, each tried
    // on the child, on the parent and on nil.
    for (const char *spaces :
         {"0, 0", "0, 1", "0, 2", "1, 0", "1, 1", "1, 2", "2, 0", "2, 1", "2, 2", "7, 0"})
    {
        for (const char *target : {"tagged ( 'K' )", "tagged ( 'P' )", "nil"})
        {
            const std::string arguments = std::string(target) + ", 1.5, -2, 4, " + spaces;
            calls.push_back({"transformPoint ( " + arguments, kNativeAPI_object_transformPoint});
            calls.push_back({"transformVector ( " + arguments, kNativeAPI_object_transformVector});
        }
    }
    const std::pair<const char *, NativeAPIIdentifier> queries[] = {
        {"isVisible", kNativeAPI_object_isVisible},
        {"canBeReflected", kNativeAPI_object_canBeReflected},
        {"canBeRefracted", kNativeAPI_object_canBeRefracted},
        {"getBoundingSphereCenter", kNativeAPI_object_getBoundingSphereCenter},
        {"getBoundingSphereRadius", kNativeAPI_object_getBoundingSphereRadius},
        {"getBoundingBoxMax", kNativeAPI_object_getBoundingBoxMax},
    };
    for (const auto &query : queries)
    {
        for (const char *target : {"tagged ( 'K' )", "tagged ( 'P' )", "nil"})
            calls.push_back({std::string(query.first) + " ( " + target, query.second});
    }
    // The rows ask the object that runs the script for the model Api and for another name, then an
    // object given no AI model, then no object at all. The lookup is thus tried with a model to
    // find, with a wrong name and with nothing to search.
    for (const char *arguments :
         {"this.getObject ( ), 'Api'", "this.getObject ( ), 'Other'", "tagged ( 'K' ), 'Api'", "nil, 'Api'"})
    {
        calls.push_back({std::string("hasAIModel ( ") + arguments, kNativeAPI_object_hasAIModel});
        calls.push_back({std::string("getAIState ( ") + arguments, kNativeAPI_object_getAIState});
        calls.push_back({std::string("hasAIEventHandler ( ") + arguments + ", 'onHit'",
                         kNativeAPI_object_hasAIEventHandler});
        calls.push_back({std::string("hasAIEventHandler ( ") + arguments + ", 'onMiss'",
                         kNativeAPI_object_hasAIEventHandler});
    }
    const std::string trace = std::string(ScriptTaggedObjects::kTraceAsText);
    for (const auto &call : calls)
    {
        // Splits at the first space and the first bracket: from isVisible ( nil come isVisible and
        // nil. Brackets inside the arguments, as in tagged ( 'K' ), lie further on and stay in the
        // text.
        const std::string function = call.first.substr(0, call.first.find(' '));
        const std::string arguments = call.first.substr(call.first.find('(') + 2);
        const std::vector<std::string> traced =
            Run(objectInstance, trace + "trace ( qeltest.call ( " + Slot(call.second) + ", " + arguments +
                                    " ) )\ntrace ( object." + function + " ( " + arguments + " ) )");
        ASSERT_EQ(traced.size(), 2u) << call.first;
        EXPECT_EQ(traced[0], traced[1]) << call.first << " )";
    }
}

// Placements made through the callbacks, checked against the same placements computed
// independently with the sign rules (ObjectTransformReference.py): every rotation form and
// space, set and composed, under parents with rotation, scale and translation; the getters
// of rotation and translation and every transformPoint between two spaces.
TEST_F(NativeObjectTest, TransformsMatchAnIndependentComputation)
{
    // Indexed by the use and the form of a reference case. The first row replaces the rotation and
    // the second composes onto it; the columns are Euler angles, yaw-pitch-roll, and axis with
    // angle.
    const NativeAPIIdentifier setters[2][3] = {
        {kNativeAPI_object_setRotation, kNativeAPI_object_setRotationYPR,
         kNativeAPI_object_setRotationAxisAngle},
        {kNativeAPI_object_rotate, kNativeAPI_object_rotateYPR, kNativeAPI_object_rotateAxisAngle},
    };
    // The from and to space of every pair of different spaces. The order has to match the points
    // array of the reference data, which is read with the same index.
    const u32 pairs[6][2] = {{1, 0}, {1, 2}, {0, 1}, {0, 2}, {2, 0}, {2, 1}};
    const auto numbers = [](const f32 *values, u32 count)
    {
        std::vector<QelX::AIVariable> list;
        for (u32 i = 0; i < count; ++i)
            list.push_back(NativeNumber(values[i]));
        return list;
    };
    // Builds the argument order the callbacks expect: the handle, the numbers, then the spaces.
    // The list rest is taken by value, so it can grow without touching the caller's.
    const auto join =
        [](QelX::AIVariable first, std::vector<QelX::AIVariable> rest, std::vector<QelX::AIVariable> tail)
    {
        rest.insert(rest.begin(), first);
        rest.insert(rest.end(), tail.begin(), tail.end());
        return rest;
    };
    u32 index = 0;
    for (const ObjectTransformReferenceCase &c : kObjectTransformReferenceCases)
    {
        Object *parent = NewObject(), *child = NewObject();
        const QelX::AIVariable p = HandleOn(parent), k = HandleOn(child);
        const QelX::AIVariable global = NativeNumber(0), parentSpace = NativeNumber(1);
        // The parent is placed while it has neither parent nor child. The child is attached next
        // and gets its start rotation and scale, and the rotation and translation under test come
        // last.
        Call(kNativeAPI_object_setRotation, join(p, numbers(c.parentRotation, 3), {global}));
        Call(kNativeAPI_object_setScale, join(p, numbers(c.parentScale, 3), {}));
        Call(kNativeAPI_object_setTranslation, join(p, numbers(c.parentTranslation, 3), {global}));
        Call(kNativeAPI_object_setParent, {k, p, NativeBoolean(false)});
        Call(kNativeAPI_object_setRotation, join(k, numbers(c.childStartRotation, 3), {parentSpace}));
        Call(kNativeAPI_object_setScale, join(k, numbers(c.childScale, 3), {}));
        // The start rotation set above matters to the composing callbacks, which build on it,
        // while the setting ones replace it. Form 2 takes four numbers, an axis and an angle; the
        // others take three.
        Call(setters[c.use][c.form],
             join(k, numbers(c.rotation, c.form == 2 ? 4 : 3), {NativeNumber(f32(c.rotationSpace))}));
        // The translation follows the rotation because in local space it is read relative to the
        // child as it is turned by then; the other order could end in another place.
        Call(kNativeAPI_object_setTranslation,
             join(k, numbers(c.translation, 3), {NativeNumber(f32(c.translationSpace))}));

        const std::string where = "case " + std::to_string(index++);
        const auto read = [&](NativeAPIIdentifier identifier, u32 space) {
            return NativeObjectNumbers(Call(identifier, {k, NativeNumber(f32(space))}));
        };
        const auto vector = [](const f32 *v) { return std::vector<f32>(v, v + 3); };
        // Angles get ten times the allowance of positions, 1e-3 against 1e-4, since they are
        // worked back from the stored rotation.
        EXPECT_TRUE(NativeObjectNear(read(kNativeAPI_object_getRotation, 0), vector(c.rotationGlobal), 1e-3f))
            << where << " global rotation";
        EXPECT_TRUE(NativeObjectNear(read(kNativeAPI_object_getRotation, 1), vector(c.rotationParent), 1e-3f))
            << where << " parent rotation";
        EXPECT_TRUE(
            NativeObjectNear(read(kNativeAPI_object_getTranslation, 0), vector(c.translationGlobal), 1e-4f))
            << where << " global translation";
        EXPECT_TRUE(
            NativeObjectNear(read(kNativeAPI_object_getTranslation, 1), vector(c.translationParent), 1e-4f))
            << where << " parent translation";
        // Converts the same point through the six pairs, so a sign or an order that is wrong in
        // one direction fails by itself, and the message names the two spaces.
        for (u32 pair = 0; pair < 6; ++pair)
        {
            const std::vector<f32> moved = NativeObjectNumbers(
                Call(kNativeAPI_object_transformPoint,
                     join(k, numbers(c.point, 3),
                          {NativeNumber(f32(pairs[pair][0])), NativeNumber(f32(pairs[pair][1]))})));
            EXPECT_TRUE(NativeObjectNear(moved, vector(c.points[pair]), 1e-4f))
                << where << " from space " << pairs[pair][0] << " to " << pairs[pair][1];
        }
    }
}

// The rules the rotation forms, the blends, the conversions and the options follow.
TEST_F(NativeObjectTest, RotationFormsBlendsAndOptions)
{
    const QelX::AIVariable parentSpace = NativeNumber(1), localSpace = NativeNumber(2);
    const auto rotation = [this](Object *target) {
        return NativeObjectNumbers(Call(kNativeAPI_object_getRotation, {HandleOn(target), NativeNumber(1)}));
    };
    // Makes a new object, puts its handle in front of the numbers and applies one callback, so the
    // rules below do not inherit a rotation from one another.
    const auto turned = [&](NativeAPIIdentifier identifier, std::vector<QelX::AIVariable> numbers)
    {
        Object *target = NewObject();
        numbers.insert(numbers.begin(), HandleOn(target));
        Call(identifier, numbers);
        return target;
    };
    // Yaw 90 is Euler (0, -90, 0); the axis (0, 1, 0) with 90 degrees is Euler (0, 90, 0).
    const QelX::AIVariable n0 = NativeNumber(0), n90 = NativeNumber(90);
    EXPECT_TRUE(NativeObjectNear(
        rotation(turned(kNativeAPI_object_setRotationYPR, {n90, n0, n0, parentSpace})), {0, -90, 0}, 1e-4f));
    EXPECT_TRUE(NativeObjectNear(
        rotation(turned(kNativeAPI_object_setRotationAxisAngle, {n0, NativeNumber(1), n0, n90, parentSpace})),
        {0, 90, 0}, 1e-4f));

    // rotateTo from (0, 30, 0) towards (0, 90, 0) in parent space, by each factor.
    const struct
    {
        // The factor is held between 0 and 1: -1 stays at the start of 30, and 5 ends at 90 just
        // as 1 does. Halfway is 30 + 0.5 * (90 - 30) = 60.
        f32 factor;
        f32 y;
    } blends[] = {{0, 30}, {-1, 30}, {1, 90}, {5, 90}, {0.5f, 60}};
    for (const auto &blend : blends)
    {
        // The start is rebuilt for each factor, since rotateTo changes its object and the next
        // blend would otherwise begin where the last one ended.
        Object *target = turned(kNativeAPI_object_setRotation, {n0, NativeNumber(30), n0, parentSpace});
        Call(kNativeAPI_object_rotateTo,
             {HandleOn(target), n0, n90, n0, parentSpace, NativeNumber(blend.factor)});
        EXPECT_TRUE(NativeObjectNear(rotation(target), {0, blend.y, 0}, 1e-4f)) << blend.factor;
    }
    // Halfway from 170 to -170 is 180, along the shorter arc.
    Object *across = turned(kNativeAPI_object_setRotation, {n0, NativeNumber(170), n0, parentSpace});
    // The arc across 180 is 20 degrees long, the other way round 340. The result is checked on the
    // quaternion, whose y for a half turn about y is the sine of 90 degrees, 1. The absolute value
    // accepts q and -q alike, as both are the same rotation.
    Call(kNativeAPI_object_rotateTo,
         {HandleOn(across), n0, NativeNumber(-170), n0, parentSpace, NativeNumber(0.5f)});
    EXPECT_NEAR(std::fabs(across->transform.rotation.y), 1.0f, 1e-5f);
    // In local space the blend starts from the identity: half of the target is composed on.
    Object *local = turned(kNativeAPI_object_setRotation, {n0, NativeNumber(30), n0, parentSpace});
    // Half of 40 is 20, and 20 composed onto the start of 30 gives 50. A blend in parent space
    // would end at 35 instead.
    Call(kNativeAPI_object_rotateTo,
         {HandleOn(local), n0, NativeNumber(40), n0, localSpace, NativeNumber(0.5f)});
    EXPECT_TRUE(NativeObjectNear(rotation(local), {0, 50, 0}, 1e-4f));
    // A negative look-at factor changes nothing.
    Object *looking =
        turned(kNativeAPI_object_setRotation, {NativeNumber(10), NativeNumber(20), n0, parentSpace});
    // Kept for a comparison without tolerance: a blend that merely ended near the starting
    // rotation would fail.
    const Quaternion before = looking->transform.rotation;
    Call(kNativeAPI_object_lookAt,
         {HandleOn(looking), NativeNumber(5), n0, NativeNumber(5), NativeNumber(0), NativeNumber(-0.5f)});
    EXPECT_EQ(looking->transform.rotation.x, before.x);
    EXPECT_EQ(looking->transform.rotation.y, before.y);
    EXPECT_EQ(looking->transform.rotation.w, before.w);

    // A quarter of the way from the origin towards (10, 0, 0).
    Object *mover = NewObject();
    Call(kNativeAPI_object_translateTo,
         {HandleOn(mover), NativeNumber(10), n0, n0, NativeNumber(0), NativeNumber(0.25f)});
    EXPECT_EQ(Call(kNativeAPI_object_getTranslation, {HandleOn(mover), NativeNumber(0)}), "n2.5 n0 n0");

    // Points come back unchanged for a bad handle and between equal spaces; a vector from
    // local to global space turns but is neither scaled nor moved.
    Object *placed = turned(kNativeAPI_object_setRotation, {n0, n90, n0, parentSpace});
    // The scale of 2 and the offset of 5 are there to be noticed. A vector that was scaled would
    // come out with length 2, and one that was moved would gain 5 in x.
    Call(kNativeAPI_object_setUniformScale, {HandleOn(placed), NativeNumber(2)});
    Call(kNativeAPI_object_setTranslation, {HandleOn(placed), NativeNumber(5), n0, n0, parentSpace});
    const QelX::AIVariable x = NativeNumber(1.5f), y = NativeNumber(-2), z = NativeNumber(4);
    // The two spaces differ in this call, so a conversion would be due; the point comes back as
    // given because handle 0 names no object.
    EXPECT_EQ(Call(kNativeAPI_object_transformPoint, {NativeHandle(0), x, y, z, n0, localSpace}),
              "n1.5 n-2 n4");
    EXPECT_EQ(Call(kNativeAPI_object_transformPoint, {HandleOn(placed), x, y, z, localSpace, localSpace}),
              "n1.5 n-2 n4");
    // The expected vector comes from getXAxis, so the two callbacks confirm each other. The last
    // check then pins down the direction they share: after 90 degrees about y the x axis lies
    // along z, in one sense or the other.
    const std::vector<f32> axis =
        NativeObjectNumbers(Call(kNativeAPI_object_getXAxis, {HandleOn(placed), NativeNumber(0)}));
    EXPECT_TRUE(NativeObjectNear(
        NativeObjectNumbers(Call(kNativeAPI_object_transformVector,
                                 {HandleOn(placed), NativeNumber(1), n0, n0, localSpace, NativeNumber(0)})),
        axis, 1e-5f));
    EXPECT_NEAR(std::fabs(axis[2]), 1.0f, 1e-5f);

    // Rotation inheritance cannot go while scale inheritance stays; scale inheritance cannot
    // come without rotation inheritance.
    Object *options = NewObject();
    const QelX::AIVariable o = HandleOn(options), on = NativeBoolean(true), off = NativeBoolean(false);
    // Options 1 and 2 are the inheritance of rotation and of scale, and both are on for this new
    // object. The request is refused with b0, and the two reads confirm that neither option
    // changed.
    EXPECT_EQ(Call(kNativeAPI_object_setTransformOption, {o, NativeNumber(1), off}), "b0");
    EXPECT_EQ(Call(kNativeAPI_object_getTransformOption, {o, NativeNumber(1)}), "b1");
    EXPECT_EQ(Call(kNativeAPI_object_getTransformOption, {o, NativeNumber(2)}), "b1");
    // The order that works: scale goes first and rotation after it. With rotation gone, asking for
    // scale again is refused, so scale without rotation is reached from neither side.
    EXPECT_EQ(Call(kNativeAPI_object_setTransformOption, {o, NativeNumber(2), off}), "b1");
    EXPECT_EQ(Call(kNativeAPI_object_setTransformOption, {o, NativeNumber(1), off}), "b1");
    EXPECT_EQ(Call(kNativeAPI_object_setTransformOption, {o, NativeNumber(2), on}), "b0");
    EXPECT_EQ(Call(kNativeAPI_object_getTransformOption, {o, NativeNumber(2)}), "b0");
    EXPECT_EQ(Call(kNativeAPI_object_setTransformOption, {NativeHandle(0), NativeNumber(3), on}), "b0");
}

// Every transform change marks the bounds out of date on the object, each ancestor and each
// descendant of its group, at any depth.
TEST_F(NativeObjectTest, EveryChangeMarksTheBoundsUpAndDown)
{
    const QelX::AIVariable n1 = NativeNumber(1), n0 = NativeNumber(0);
    // The arguments leave out the object, whose handle the loop puts in front. They are plain ones
    // and zeros, since the marks and not the resulting places are checked.
    const struct
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
    } changes[] = {
        {kNativeAPI_object_setTranslation, {n1, n1, n1, n0}},
        {kNativeAPI_object_translate, {n1, n1, n1, n0}},
        {kNativeAPI_object_translateTo, {n1, n1, n1, n0, n1}},
        {kNativeAPI_object_resetTranslation, {n0}},
        {kNativeAPI_object_setRotation, {n1, n1, n1, n0}},
        {kNativeAPI_object_setRotationYPR, {n1, n1, n1, n0}},
        {kNativeAPI_object_setRotationAxisAngle, {n1, n1, n1, n1, n0}},
        {kNativeAPI_object_resetRotation, {n0}},
        {kNativeAPI_object_rotate, {n1, n1, n1, n0}},
        {kNativeAPI_object_rotateYPR, {n1, n1, n1, n0}},
        {kNativeAPI_object_rotateAxisAngle, {n1, n1, n1, n1, n0}},
        {kNativeAPI_object_rotateTo, {n1, n1, n1, n0, n1}},
        {kNativeAPI_object_rotateToYPR, {n1, n1, n1, n0, n1}},
        {kNativeAPI_object_rotateToAxisAngle, {n1, n1, n1, n1, n0, n1}},
        {kNativeAPI_object_rotateAround, {n1, n1, n1, n1, n1, n1, n0}},
        {kNativeAPI_object_lookAt, {n1, n0, n0, n0, n1}},
        {kNativeAPI_object_lookAtWithUp, {n1, n0, n0, n0, n1, n0, n0, n1}},
        {kNativeAPI_object_setUniformScale, {n1}},
        {kNativeAPI_object_setScale, {n1, n1, n1}},
        // A refused option too.
        {kNativeAPI_object_setTransformOption, {n1, NativeBoolean(false)}},
    };
    // The changes go to middle: top is above it, bottom and deepest are below it at two depths,
    // and other is outside the family.
    Object *top = NewObject(), *middle = NewObject(), *bottom = NewObject(), *deepest = NewObject(),
           *other = NewObject();
    Call(kNativeAPI_object_setParent, {HandleOn(middle), HandleOn(top), NativeBoolean(true)});
    Call(kNativeAPI_object_setParent, {HandleOn(bottom), HandleOn(middle), NativeBoolean(true)});
    Call(kNativeAPI_object_setParent, {HandleOn(deepest), HandleOn(bottom), NativeBoolean(true)});
    for (const auto &change : changes)
    {
        // Cleared before every change, as a mark left by the previous callback would hide one that
        // marks nothing.
        for (Object *o : {top, middle, bottom, deepest, other})
            o->state &= ~Object::kStateBoundsDirty;
        std::vector<QelX::AIVariable> arguments = change.arguments;
        arguments.insert(arguments.begin(), HandleOn(middle));
        Call(change.identifier, arguments);
        for (Object *o : {top, middle, bottom, deepest})
            EXPECT_NE(o->state & Object::kStateBoundsDirty, 0u) << Slot(change.identifier);
        // The counterpart of the loop above: without it a callback that marked unrelated objects
        // as well would pass.
        EXPECT_EQ(other->state & Object::kStateBoundsDirty, 0u) << Slot(change.identifier);
    }
}

// The callbacks in no slot, called directly: the two deprecated blends between given values
// (the fifth argument not read) and rotateAroundTo, which turns at once whatever its factor.
TEST_F(NativeObjectTest, UnregisteredCallbacksByDirectCall)
{
    Object *moved = NewObject(), *turned = NewObject(), *around = NewObject(), *twin = NewObject();
    // A text is passed in the fifth place, among numbers, to show that the results do not depend
    // on what stands there.
    const QelX::AIVariable n0 = NativeNumber(0), parentSpace = NativeNumber(1), unused = NativeText("x");
    // Blends from (2, 0, 0) to (10, 4, 0) by 0.25: x is 2 + 0.25 * 8 = 4 and y is 0.25 * 4 = 1.
    // Both ends come from the arguments, so the object's own place does not enter; starting from
    // its origin, x would be 2.5.
    EXPECT_EQ(Describe(NativeCallback::ObjectInterpolateTranslation,
                       {HandleOn(moved), NativeNumber(2), n0, n0, unused, NativeNumber(10), NativeNumber(4),
                        n0, parentSpace, NativeNumber(0.25f)}),
              "");
    EXPECT_EQ(Call(kNativeAPI_object_getTranslation, {HandleOn(moved), parentSpace}), "n4 n1 n0");
    // Halfway between 20 and 80 degrees is 50, although the object itself has not been turned
    // before.
    Describe(NativeCallback::ObjectInterpolateRotation,
             {HandleOn(turned), n0, NativeNumber(20), n0, unused, n0, NativeNumber(80), n0, parentSpace,
              NativeNumber(0.5f)});
    EXPECT_TRUE(NativeObjectNear(
        NativeObjectNumbers(Call(kNativeAPI_object_getRotation, {HandleOn(turned), parentSpace})), {0, 50, 0},
        1e-4f));
    // A factor above 1 clamps, and a bad handle changes nothing.
    Describe(NativeCallback::ObjectInterpolateTranslation,
             {HandleOn(moved), n0, n0, n0, unused, NativeNumber(6), n0, n0, parentSpace, NativeNumber(3)});
    // The factor 3 counts as 1 and the move ends at the target (6, 0, 0); without the limit it
    // would run on to (18, 0, 0).
    EXPECT_EQ(Call(kNativeAPI_object_getTranslation, {HandleOn(moved), parentSpace}), "n6 n0 n0");
    Describe(NativeCallback::ObjectInterpolateTranslation,
             {NativeHandle(0), n0, n0, n0, unused, n0, n0, n0, parentSpace, NativeNumber(1)});

    // Both objects start at (3, 0, 0), so rotateAround on twin can serve as the expected result
    // for around.
    for (Object *o : {around, twin})
        Call(kNativeAPI_object_setTranslation, {HandleOn(o), NativeNumber(3), n0, n0, parentSpace});
    const QelX::AIVariable pivot = NativeNumber(1), angle = NativeNumber(90);
    // The factor passed is 0, which in a blend would mean no change; the comparison with twin
    // shows the whole quarter turn about the pivot (1, 0, 0) all the same.
    EXPECT_EQ(Describe(NativeCallback::ObjectRotateAroundTo,
                       {HandleOn(around), pivot, n0, n0, n0, angle, n0, parentSpace, NativeNumber(0)}),
              "");
    Call(kNativeAPI_object_rotateAround, {HandleOn(twin), pivot, n0, n0, n0, angle, n0, parentSpace});
    EXPECT_EQ(Call(kNativeAPI_object_getTranslation, {HandleOn(around), parentSpace}),
              Call(kNativeAPI_object_getTranslation, {HandleOn(twin), parentSpace}));
    // Equality alone would also hold if neither object had moved. From two units beside the pivot,
    // a quarter turn about y leads to x = 1 and two units away in z.
    EXPECT_NE(Call(kNativeAPI_object_getTranslation, {HandleOn(around), parentSpace}), "n3 n0 n0");
}

// The ancestors count for visibility, reflection and refraction; re-parenting detaches in
// place and drops a group left empty; bad handles give empty bounds.
TEST_F(NativeObjectTest, ParentsVisibilityAndBounds)
{
    Object *top = NewObject(), *middle = NewObject(), *bottom = NewObject();
    const QelX::AIVariable t = HandleOn(top), m = HandleOn(middle), b = HandleOn(bottom);
    const QelX::AIVariable keep = NativeBoolean(true), move = NativeBoolean(false);
    const QelX::AIVariable n0 = NativeNumber(0), globalSpace = NativeNumber(0), parentSpace = NativeNumber(1);
    // middle is moved to 3 before it gets a parent and keeps that place, and bottom is then set 2
    // away from it in parent space. Globally bottom stands at 3 + 2 = 5, the place expected once
    // it has been detached.
    Call(kNativeAPI_object_setTranslation, {m, NativeNumber(3), n0, n0, globalSpace});
    Call(kNativeAPI_object_setParent, {m, t, keep});
    Call(kNativeAPI_object_setParent, {b, m, move});
    Call(kNativeAPI_object_setTranslation, {b, NativeNumber(2), n0, n0, parentSpace});
    EXPECT_EQ(bottom->GetParent(), middle);
    EXPECT_EQ(middle->GetParent(), top);

    // Set on the whole chain first, so that taking the flag from top alone decides the answer two
    // levels below.
    for (Object *o : {top, middle, bottom})
        o->flags |= Object::kFlagVisible;
    EXPECT_EQ(Call(kNativeAPI_object_isVisible, {b}), "b1");
    top->flags &= ~Object::kFlagVisible;
    EXPECT_EQ(Call(kNativeAPI_object_isVisible, {b}), "b0");
    top->flags |= Object::kFlagVisible;
    EXPECT_EQ(Call(kNativeAPI_object_isVisible, {b}), "b1");
    // The flag goes on middle alone. bottom answers no because its ancestors are asked at the time
    // of the query, and its own flag stays clear: nothing is copied down that would have to be
    // undone later.
    middle->flags |= Object::kFlagNotReflected;
    EXPECT_EQ(Call(kNativeAPI_object_canBeReflected, {b}), "b0");
    EXPECT_EQ(bottom->flags & Object::kFlagNotReflected, 0u);
    EXPECT_EQ(Call(kNativeAPI_object_canBeRefracted, {b}), "b1");
    const std::string fMax = "n3.40282e+38";
    EXPECT_EQ(Call(kNativeAPI_object_getBoundingSphereCenter, {NativeNil()}), fMax + " " + fMax + " " + fMax);
    // With the minimum at the largest positive number and the maximum at the largest negative one,
    // the box is reversed, so it contains nothing and can be told from a box around a single
    // point.
    EXPECT_EQ(Call(kNativeAPI_object_getBoundingBoxMax, {NativeNil()}),
              "n-3.40282e+38 n-3.40282e+38 n-3.40282e+38");
    EXPECT_EQ(Call(kNativeAPI_object_getBoundingSphereRadius, {NativeNil()}), "n0");

    // No parent detaches where the object stands, even when it is not asked to keep its place;
    // the old parent had no other child and loses its group.
    Call(kNativeAPI_object_setParent, {b, NativeNil(), move});
    EXPECT_EQ(bottom->GetParent(), nullptr);
    EXPECT_TRUE(NativeObjectNear(
        NativeObjectNumbers(Call(kNativeAPI_object_getTranslation, {b, globalSpace})), {5, 0, 0}, 1e-5f));
    // The group attribute and its bit in the mask must go together; code that tests the mask
    // before it uses the group would otherwise reach for a null pointer.
    EXPECT_EQ(middle->GetGroupAttributes(), nullptr);
    EXPECT_EQ(middle->attributeMask & Object::kAttributeGroup, 0u);
    // Itself as parent only detaches.
    Call(kNativeAPI_object_setParent, {b, m, keep});
    // An ASSERT, since the next step shows nothing unless bottom really has a parent to lose.
    ASSERT_EQ(bottom->GetParent(), middle);
    Call(kNativeAPI_object_setParent, {b, b, keep});
    EXPECT_EQ(bottom->GetParent(), nullptr);
    // A descendant as parent detaches and attaches nowhere.
    Call(kNativeAPI_object_setParent, {b, m, keep});
    Call(kNativeAPI_object_setParent, {m, b, keep});
    // middle has left top before the new parent is turned down, so it ends with no parent at all.
    // Attaching it would have closed a loop in which middle and bottom are each other's ancestor.
    // top has lost its one child and with it the group.
    EXPECT_EQ(middle->GetParent(), nullptr);
    EXPECT_EQ(bottom->GetParent(), middle);
    EXPECT_EQ(top->GetGroupAttributes(), nullptr);
}

// AI models found by model name and removed by resource name, the running instance kept,
// names made relative to the running model (and taken as given outside AI code), and
// variables stored by their declared type.
TEST_F(NativeObjectTest, AIModelsAndVariables)
{
    // The resource is called Folder/Enemy, while on an object the model goes by Enemy. Adding and
    // removing use the first name; the queries, the state and the variables use the second.
    AIModel *enemy = NewModel("Folder/Enemy");
    AddVariable(enemy, "n", Number(0.0f));
    AddVariable(enemy, "s", Text(""));
    AddVariable(enemy, "b", Typed(AIVariable::kTypeBoolean));
    AddVariable(enemy, "o", Typed(AIVariable::kTypeObject));
    AddVariable(enemy, "t", Typed(AIVariable::kTypeTable));
    AddHandler(enemy, "onHit", "", 0, "");
    AddState(enemy, "Idle");
    Object *target = NewObject(), *other = NewObject();
    const QelX::AIVariable h = HandleOn(target);
    const QelX::AIVariable model = NativeText("Enemy");

    // Outside AI code the name is taken as given.
    EXPECT_EQ(Call(kNativeAPI_object_addAIModel, {h, NativeText("Folder/Enemy")}), "b1");
    // Adding a model that is already there answers true but adds no second instance, as the count
    // of 1 below shows.
    EXPECT_EQ(Call(kNativeAPI_object_addAIModel, {h, NativeText("Folder/Enemy")}), "b1");
    EXPECT_EQ(Call(kNativeAPI_object_addAIModel, {h, NativeText("Enemy")}), "b0");
    ASSERT_EQ(Call(kNativeAPI_object_getAIModelCount, {h}), "n1");
    EXPECT_EQ(Call(kNativeAPI_object_hasAIModel, {h, model}), "b1");
    EXPECT_EQ(Call(kNativeAPI_object_hasAIModel, {h, NativeText("Folder/Enemy")}), "b0");
    EXPECT_EQ(Call(kNativeAPI_object_hasAIEventHandler, {h, model, NativeText("onHit")}), "b1");
    EXPECT_EQ(Call(kNativeAPI_object_hasAIEventHandler, {h, model, NativeText("onMiss")}), "b0");
    EXPECT_EQ(Call(kNativeAPI_object_getAIState, {h, model}), "s");
    // Index 0 is the first state added to the model, Idle. It is written into the instance
    // directly, so the next read tests the way from index to name.
    AIController::Of(target)->GetInstance(0)->state = 0;
    EXPECT_EQ(Call(kNativeAPI_object_getAIState, {h, model}), "sIdle");

    // The table belongs to the test and the handle points straight at it. Further down the test
    // adds to it after storing, to tell a copy from a shared table.
    AIVariable::Table items;
    items.Add(Number(7.0f));
    const QelX::AIVariable table = NativeHandle(engine->CreateHandle(kAIHandleTable, &items, false));
    const QelX::AIVariable objectValue = HandleOn(other);
    // The member stored is the setter's answer and after is what the getter reads next. It is null
    // in rows on object and table variables, where the value read can be a handle with no fixed
    // text to compare.
    const struct
    {
        const char *variable;
        QelX::AIVariable value;
        const char *stored;
        const char *after;
    } stores[] = {
        {"n", NativeText("12"), "b1", "n12"},     {"n", NativeText("12x"), "b0", "n12"},
        {"n", NativeBoolean(false), "b0", "n12"}, {"n", NativeNumber(-3), "b1", "n-3"},
        {"s", NativeNumber(1.5f), "b1", "s1.5"},  {"s", NativeBoolean(true), "b0", "s1.5"},
        {"b", NativeBoolean(true), "b1", "b1"},   {"b", NativeNumber(0), "b0", "b1"},
        {"o", objectValue, "b1", nullptr},        {"o", table, "b0", nullptr},
        {"o", NativeNil(), "b1", "nil"},          {"t", NativeNumber(1), "b0", nullptr},
        {"t", objectValue, "b0", nullptr},        {"none", NativeNumber(1), "b0", "nil"},
    };
    // The rows run in order on the same variables, so after a refusal the earlier value is
    // expected: n stays 12 when 12x is turned down, because the whole text has to be a number. The
    // boolean variable refuses the number 0, although the boolean arguments of other callbacks
    // accept it as true.
    for (const auto &store : stores)
    {
        const QelX::AIVariable name = NativeText(store.variable);
        EXPECT_EQ(Call(kNativeAPI_object_setAIVariable, {h, model, name, store.value}), store.stored)
            << store.variable << " " << NativeDescribe(store.value);
        if (store.after)
        {
            EXPECT_EQ(Call(kNativeAPI_object_getAIVariable, {h, model, name}), store.after) << store.variable;
        }
    }
    // The table above last set this variable to nil, so finding other in it afterwards is the work
    // of the next call.
    AIVariable *stored = AIScriptAPI::ObjectPackage::FindObjectAIVariable(*target, "Enemy", "o");
    ASSERT_NE(stored, nullptr);
    Call(kNativeAPI_object_setAIVariable, {h, model, NativeText("o"), objectValue});
    EXPECT_EQ(stored->GetObject(), other);

    // A table is stored as a copy; the getter's handle names the variable's own table.
    EXPECT_EQ(Call(kNativeAPI_object_setAIVariable, {h, model, NativeText("t"), table}), "b1");
    // The source grows to two entries after it was stored. The stored table still counts one, so
    // the two do not share their items.
    items.Add(Number(8.0f));
    AIVariable *storedTable = AIScriptAPI::ObjectPackage::FindObjectAIVariable(*target, "Enemy", "t");
    ASSERT_NE(storedTable, nullptr);
    ASSERT_NE(storedTable->table, nullptr);
    EXPECT_EQ(storedTable->table->count, 1u);
    QelX::AIVariable result;
    const std::vector<QelX::AIVariable> get = {h, model, NativeText("t")};
    const NativeAPICallback getter =
        PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_object_getAIVariable));
    // The result is resolved to an address, which a text could not show. It is the variable's
    // table itself, so the entry added through the handle raises the stored count from 1 to 2.
    // Storing copies, reading does not.
    ASSERT_EQ(getter(3, get.data(), &result), 1);
    auto *through = static_cast<AIVariable::Table *>(engine->ResolveHandle(result, kAIHandleTable));
    ASSERT_EQ(through, storedTable->table);
    through->Add(Number(9.0f));
    EXPECT_EQ(storedTable->table->count, 2u);

    // Removed by the whole resource name only.
    Call(kNativeAPI_object_removeAIModel, {h, model});
    // The short name, which the queries accept, has removed nothing.
    EXPECT_EQ(Call(kNativeAPI_object_getAIModelCount, {h}), "n1");
    Call(kNativeAPI_object_removeAIModel, {h, NativeText("Folder/Enemy")});
    EXPECT_EQ(Call(kNativeAPI_object_getAIModelCount, {h}), "n0");

    // From a handler of the instance it names, the instance stays.
    EXPECT_TRUE(Run(objectInstance, "qeltest.call ( " + Slot(kNativeAPI_object_removeAIModel) +
                                        ", this.getObject ( ), 'Api' )")
                    .empty());
    // The script runs inside the very instance it asks to remove, which is still needed until the
    // handler returns. The request is passed over without a result, and the count stays as it was.
    EXPECT_EQ(AIController::Of(object)->GetInstanceCount(), 1u);
    // Inside a model of the folder, a name is taken in that folder.
    AIModel *runner = NewModel("Folder/Runner");
    // The handler compiles the text it receives as code and runs it at once, which gives Run a way
    // to execute script inside this second model.
    AddHandler(runner, "onRun", "assert ( loadstring ( code ) ) ( )", 0, "code");
    AIModelInstance *running = AIController::Of(object)->AddInstance(runner);
    // The test gives up its own reference as soon as the instance has been made; from here on the
    // model is used through the instance.
    runner->Release();
    ASSERT_NE(running, nullptr);
    tags->Tag("T", target);
    // The bare name Enemy failed from outside, but asked from a model in Folder it is taken as
    // Folder/Enemy and found. target had lost the model above, so the answer true goes with a new
    // instance, which the next check looks for.
    EXPECT_EQ(Run(running, "trace ( tostring ( qeltest.call ( " + Slot(kNativeAPI_object_addAIModel) +
                               ", tagged ( 'T' ), 'Enemy' ) ) )"),
              std::vector<std::string>{"true"});
    // The handles made before the handler ran went with its call.
    EXPECT_EQ(Call(kNativeAPI_object_hasAIModel, {HandleOn(target), model}), "b1");
    enemy->Release();
}

// No bank name takes the controller away and answers true; a bank that cannot be found
// takes it away too (made first when missing) and answers false.
TEST_F(NativeObjectTest, BanksRemoveTheirControllers)
{
    const struct
    {
        NativeAPIIdentifier identifier;
        u32 flag;
        // A pointer to the member function that makes the controller, so animation and sound can
        // share one loop.
        bool (Object::*create)();
    } banks[] = {
        {kNativeAPI_object_setAnimBank, Object::kFlagHasAnimController, &Object::CreateAnimController},
        {kNativeAPI_object_setSoundBank, Object::kFlagHasSoundController, &Object::CreateSoundController},
    };
    for (const auto &bank : banks)
    {
        Object *target = NewObject();
        const QelX::AIVariable h = HandleOn(target);
        ASSERT_TRUE((target->*bank.create)());
        EXPECT_EQ(Call(bank.identifier, {h, NativeText("")}), "b1") << Slot(bank.identifier);
        EXPECT_EQ(target->flags & bank.flag, 0u);
        // Made again because the call above has just removed it. Otherwise the missing bank would
        // be tried on an object without a controller, which is the case that follows.
        ASSERT_TRUE((target->*bank.create)());
        EXPECT_EQ(Call(bank.identifier, {h, NativeText("MissingBank")}), "b0");
        EXPECT_EQ(target->flags & bank.flag, 0u);
        EXPECT_EQ(Call(bank.identifier, {h, NativeText("MissingBank")}), "b0");
        EXPECT_EQ(target->flags & bank.flag, 0u);
        // Nil is taken like no name and answers true even though no controller is left to remove,
        // so a caller may clear a bank twice.
        EXPECT_EQ(Call(bank.identifier, {h, NativeNil()}), "b1");
        // With no object named there is nothing to clear, and the answer is false even for a
        // removal.
        EXPECT_EQ(Call(bank.identifier, {NativeNil(), NativeText("")}), "b0");
    }
}
