// The native callbacks of the object and group packages: their edge cases as a plug-in calls
// them through its table, and each beside its script twin from Lua on the same objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

class NativeObjectTest : public QelTestPluginFixture
{
  protected:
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
    static std::string Slot(NativeAPIIdentifier identifier)
    {
        return std::to_string(PluginEngineAPITable::FindSlot(identifier));
    }

    std::unique_ptr<ScriptTaggedObjects> tags;
};

TEST_F(NativeObjectTest, IdentityKindControllersAndNeutralResults)
{
    Object *plain = NewObject(), *shape = NewObject(), *group = NewObject(), *light = NewObject();
    Object *animated = NewObject(), *child = NewObject();
    plain->SetID(0x80000008u);
    shape->SetID(0);
    ASSERT_TRUE(shape->CreateAttributes(Object::kAttributeShape, false));
    ASSERT_TRUE(light->CreateAttributes(Object::kAttributeLight, false));
    ASSERT_TRUE(group->CreateAttributes(Object::kAttributeGroup, false));
    group->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend);
    ASSERT_TRUE(animated->CreateAnimController());
    const QelX::AIVariable bad = NativeHandle(engine->GetHandles().count + 100);
    const QelX::AIVariable sceneHandle = NativeHandle(engine->CreateHandle(kAIHandleScene, plain, false));
    struct Case
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
        std::string results;
    };
    const std::string fMax = "n3.40282e+38";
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
    const NativeAPICallback getScene =
        PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_object_getScene));
    ASSERT_EQ(getScene(1, arguments.data(), &result), 1);
    ASSERT_EQ(result.type, QelX::AIVariable::kTypeHandle);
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
        for (const bool value : {true, false})
        {
            const u32 before = target->flags;
            Call(c.identifier, {h, NativeBoolean(value)});
            EXPECT_EQ((target->flags & c.flag) != 0, value == c.setWhenTrue) << Slot(c.identifier) << value;
            EXPECT_EQ(target->flags & ~c.flag, before & ~c.flag) << Slot(c.identifier);
        }
    }
    // Numbers are stored unchecked.
    Call(kNativeAPI_object_setDistanceClippingThresholds, {h, NativeNumber(-5), NativeNumber(-10)});
    Call(kNativeAPI_object_setDistanceClippingFadeTime, {h, NativeNumber(-1.5f)});
    Call(kNativeAPI_object_setDistanceActivationThresholds, {h, NativeNumber(30), NativeNumber(20)});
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
        const std::vector<std::string> traced =
            Run(objectInstance, std::string(ScriptTaggedObjects::kTraceAsText) + "trace ( qeltest.call ( " +
                                    Slot(t.identifier) + ", " + t.arguments + " ) )\ntrace ( " + t.package +
                                    "." + t.function + " ( " + t.arguments + " ) )");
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
        Object *native = NewObject(), *script = NewObject();
        tags->Tag("N", native);
        tags->Tag("S", script);
        const std::string more = *s.arguments ? std::string(", ") + s.arguments : "";
        Run(objectInstance, "qeltest.call ( " + Slot(s.identifier) + ", tagged ( 'N' )" + more +
                                " )\nobject." + s.function + " ( tagged ( 'S' )" + more + " )");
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
    const u32 before = kept->GetRefCount(), otherBefore = other->GetRefCount();
    const auto callback = [this](NativeAPIIdentifier identifier)
    { return PluginTable().GetSlot(PluginEngineAPITable::FindSlot(identifier)); };
    const NativeAPICallback retain = callback(kNativeAPI_object_retainPointer);
    const NativeAPICallback fromPointer = callback(kNativeAPI_object_getHandleFromPointer);
    const NativeAPICallback release = callback(kNativeAPI_object_releasePointer);
    ASSERT_TRUE(retain && fromPointer && release);
    QelX::AIVariable pointer = NativeNil();
    const QelX::AIVariable bad = NativeHandle(engine->GetHandles().count + 50);
    EXPECT_EQ(retain(1, &bad, &pointer), 0);
    EXPECT_EQ(pointer.type, QelX::AIVariable::kTypeNil);

    const QelX::AIVariable h = HandleOn(kept);
    ASSERT_EQ(retain(1, &h, &pointer), 1);
    ASSERT_EQ(pointer.type, QelX::AIVariable::kTypeHandle);
    EXPECT_EQ(pointer.pointerValue, kept);
    ASSERT_EQ(retain(1, &h, &pointer), 1);
    EXPECT_EQ(kept->GetRefCount(), before + 2);
    QelX::AIVariable handle;
    ASSERT_EQ(fromPointer(1, &pointer, &handle), 1);
    EXPECT_EQ(engine->ResolveHandle(handle, kAIHandleObject), kept);

    // Values the engine did not hand out: another object's address, a stray number, a
    // number value.
    QelX::AIVariable forged = NativeNil(), stray = NativeHandle(12345);
    forged.type = QelX::AIVariable::kTypeHandle;
    forged.pointerValue = other;
    for (const QelX::AIVariable &value : {forged, stray, NativeNumber(1)})
    {
        EXPECT_EQ(Describe(fromPointer, {value}), "nil") << NativeDescribe(value);
        EXPECT_EQ(Describe(release, {value}), "") << NativeDescribe(value);
    }
    EXPECT_EQ(other->GetRefCount(), otherBefore);
    EXPECT_EQ(kept->GetRefCount(), before + 2);

    EXPECT_EQ(Describe(release, {pointer}), "");
    EXPECT_EQ(kept->GetRefCount(), before + 1);
    EXPECT_EQ(Describe(release, {pointer}), "");
    EXPECT_EQ(kept->GetRefCount(), before);
    // Given back whole: the pointer is no longer one the engine holds.
    EXPECT_EQ(Describe(release, {pointer}), "");
    EXPECT_EQ(kept->GetRefCount(), before);
    EXPECT_EQ(Describe(fromPointer, {pointer}), "nil");

    ASSERT_EQ(retain(1, &h, &pointer), 1);
    ASSERT_EQ(retain(1, &h, &pointer), 1);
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
    EXPECT_EQ(Call(kNativeAPI_object_getTranslation, {k, local}), "n0 n0 n0");
    EXPECT_EQ(Call(kNativeAPI_object_getDirection, {k, local}), "n-0 n-0 n-1");
    EXPECT_EQ(Call(kNativeAPI_object_getYAxis, {k, local}), "n0 n1 n0");
    // (0, 90, 0) reads back in parent space, and in global space without a parent.
    Object *lone = NewObject();
    tags->Tag("L", lone);
    Run(objectInstance, "object.setRotation ( tagged ( 'L' ), 0, 90, 0, 1 )");
    for (const f32 space : {0.0f, 1.0f})
        EXPECT_EQ(Call(kNativeAPI_object_getRotation, {HandleOn(lone), NativeNumber(space)}), "n-0 n90 n0")
            << space;
    // The distance needs both objects.
    EXPECT_EQ(Call(kNativeAPI_object_getDistanceToObject, {HandleOn(lone), NativeNil()}), "nil");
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
        Object *parent = NewObject(), *native = NewObject(), *script = NewObject();
        tags->Tag("P", parent);
        tags->Tag("N", native);
        tags->Tag("S", script);
        Run(objectInstance,
            "local p = tagged ( 'P' ) object.setRotation ( p, 0, 90, 30, 0 )\n"
            "object.setUniformScale ( p, 2 ) object.setTranslation ( p, 5, 0, 0, 0 )\n"
            "for _, t in ipairs { 'N', 'S' } do local o = tagged ( t ) object.setParent ( o, p, false ) "
            "object.setTranslation ( o, 1, 1, 1, 1 ) object.setRotation ( o, 45, 0, 0, 1 ) end\n"
            "object.getBoundingBoxMin ( p )");
        parent->state &= ~Object::kStateBoundsDirty;
        const std::vector<std::string> traced =
            Run(objectInstance,
                trace + "qeltest.call ( " + Slot(c.identifier) + ", tagged ( 'N' ), " + c.arguments +
                    " ) object." + c.function + " ( tagged ( 'S' ), " + c.arguments +
                    " )\nfor _, t in ipairs { 'N', 'S' } do trace ( object.getTranslation ( tagged "
                    "( t ), 0 ) ) end");
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << c.arguments << " )";
        EXPECT_NE(parent->state & Object::kStateBoundsDirty, 0u) << c.function;
    }
}
