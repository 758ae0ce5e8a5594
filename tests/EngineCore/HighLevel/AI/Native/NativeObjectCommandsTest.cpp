// The native callbacks that change one object: its animation controller's object channel,
// the binding of its transform to a joint of its parent's skinned mesh, its translation
// matched to another object's and the distortion map of its camera, as a plug-in calls them
// through its table, and the map of its projector.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ShapeTestSupport.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "NativeTwinCases.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

// Calls engine callbacks with lists of plug-in values and then reads the touched object directly,
// so a command is judged by the fields, reference counts and log it leaves as well as by its
// answer. On and Adopt prepare the targets: handles of the object kind and the parent links that
// binding and translation matching depend on. Refused calls run against a known earlier state,
// which must survive them. The last test sends the same argument text through qeltest.call and
// through the script function, from one reset state, and compares both outcomes.
class NativeObjectCommandsTest : public QelTestPluginFixture
{
  protected:
    // The meshes came from the resource factory of the fixture's kernel, so they are given up
    // before the base class takes its own state down.
    void TearDown() override
    {
        meshes.Release();
        QelTestPluginFixture::TearDown();
    }
    QelX::AIVariable On(Object *target)
    {
        return NativeHandle(engine->CreateHandle(kAIHandleObject, target, false));
    }
    // Gives the parent a group attribute on first use, since children hang on the group, then
    // appends the child. It returns void because gtest's ASSERT macros return from the function
    // they stand in: a failure ends Adopt and marks the test failed, but the caller goes on.
    static void Adopt(Object *parent, Object *child)
    {
        if (!parent->GetGroupAttributes())
        {
            ASSERT_TRUE(parent->CreateAttributes(Object::kAttributeGroup, false));
        }
        ASSERT_TRUE(parent->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend));
    }
    ShapeMeshes meshes;
};

// The name and, beside it, zlib's CRC-32 of its characters; no text is the empty name with 0.
TEST_F(NativeObjectCommandsTest, TheObjectChannelKeepsTheNameAndItsCRC)
{
    Object *animated = NewObject();
    ASSERT_TRUE(animated->CreateAnimController());
    const AnimController *controller = animated->GetAnimController();
    Call(kNativeAPI_animation_setObjectChannel, {On(animated), NativeText("walk")});
    EXPECT_STREQ(controller->objectChannelName.GetBuffer(), "walk");
    // The length 4 leaves out the terminating zero, so the key covers exactly the letters w, a, l
    // and k, starting from zlib's initial value 0.
    EXPECT_EQ(controller->objectChannelKey, u32(crc32(0L, reinterpret_cast<const Bytef *>("walk"), 4)));
    // Nil is carried out, not refused: the name and the key that walk left behind are both
    // replaced, so the two cannot disagree.
    Call(kNativeAPI_animation_setObjectChannel, {On(animated), NativeNil()});
    EXPECT_STREQ(controller->objectChannelName.GetBuffer(), "");
    EXPECT_EQ(controller->objectChannelKey, 0u);
    // Objects without a controller, and handles of another kind, change nothing.
    Call(kNativeAPI_animation_setObjectChannel, {On(object), NativeText("run")});
    // The scene handle carries the address of animated itself. Were the kind not checked, run
    // would land in the controller read by the last line, which still expects the cleared name.
    Call(kNativeAPI_animation_setObjectChannel,
         {NativeHandle(engine->CreateHandle(kAIHandleScene, animated, false)), NativeText("run")});
    EXPECT_STREQ(controller->objectChannelName.GetBuffer(), "");
}

// Every link must hold: a parent, its shape, a skinned mesh and the joint's name.
TEST_F(NativeObjectCommandsTest, BindingNeedsTheParentsSkinnedMeshAndTheJoint)
{
    Object *child = NewObject(), *rig = NewObject();
    // At this point child has no parent, so the first link is missing. The later calls come after
    // further links have been added and expect b0, a false boolean, until the chain is complete.
    EXPECT_EQ(Call(kNativeAPI_object_bindTransformToParentSkeletonJoint, {On(child), NativeText("Hand")}),
              "b0");
    Adopt(rig, child);
    ASSERT_EQ(child->GetParent(), rig);
    ASSERT_TRUE(rig->CreateAttributes(Object::kAttributeShape, false));
    auto *shape = static_cast<ObjectShapeAttributes *>(rig->GetAttribute(Object::kKindShape));
    EXPECT_EQ(Call(kNativeAPI_object_bindTransformToParentSkeletonJoint, {On(child), NativeText("Hand")}),
              "b0");
    ASSERT_TRUE(shape->SetMesh(meshes.Walls(kernel->GetResourceFactory(), "Flat", {0.0f})));
    EXPECT_EQ(Call(kNativeAPI_object_bindTransformToParentSkeletonJoint, {On(child), NativeText("Hand")}),
              "b0");
    EXPECT_EQ(child->GetSkeletonJoint(), -1);

    // Replacing the flat mesh completes the chain. The new one has the joint Hand but not Foot, so
    // the same chain refuses one name and accepts the other: the name is looked up in the mesh
    // before anything is stored.
    ASSERT_TRUE(shape->SetMesh(meshes.SkinnedWalls(kernel->GetResourceFactory(), "Body", {"Hand", ""})));
    EXPECT_EQ(Call(kNativeAPI_object_bindTransformToParentSkeletonJoint, {On(child), NativeText("Foot")}),
              "b0");
    EXPECT_EQ(child->GetSkeletonJoint(), -1);
    EXPECT_EQ(Call(kNativeAPI_object_bindTransformToParentSkeletonJoint, {On(child), NativeText("Hand")}),
              "b1");
    // What is stored is the CRC of the joint's name, reinterpreted as a signed number, and not the
    // joint's position in the mesh. The value -1 checked above stands for no binding.
    EXPECT_EQ(child->GetSkeletonJoint(), s32(CRC32::ComputeString("Hand")));
    EXPECT_EQ(Call(kNativeAPI_object_bindTransformToParentSkeletonJoint, {On(child), NativeNil()}), "b1");
    EXPECT_EQ(child->GetSkeletonJoint(), s32(CRC32::Compute(0, "")));
    // Child, parent, mesh and joint would bind, as they did just above; the answer b0 comes from
    // the handle's kind alone.
    EXPECT_EQ(Call(kNativeAPI_object_bindTransformToParentSkeletonJoint,
                   {NativeHandle(engine->CreateHandle(kAIHandleScene, child, false)), NativeText("Hand")}),
              "b0");
}

// Space 0 copies the global translation, 1 the local one, any other hands (0, 0, 0) to the
// transform in that space; each marks the object, its ancestors and its descendants.
TEST_F(NativeObjectCommandsTest, MatchingTheTranslationOfAnotherObject)
{
    Object *parent = NewObject(), *mover = NewObject(), *below = NewObject();
    Object *otherParent = NewObject(), *other = NewObject();
    Adopt(parent, mover);
    Adopt(mover, below);
    Adopt(otherParent, other);
    // With these placements other stands globally at (1, 2, 3) + (0, 100, 0) = (1, 102, 3). Space
    // 0 must bring mover there, and under a parent at (10, 0, 0) that is the local place (-9, 102,
    // 3) of the first case.
    parent->transform.SetTranslation({10.0f, 0.0f, 0.0f}, Transform::kGlobalSpace);
    otherParent->transform.SetTranslation({0.0f, 100.0f, 0.0f}, Transform::kGlobalSpace);
    SetObjectTransformDirty(otherParent, false, true);
    other->transform.SetTranslation({1.0f, 2.0f, 3.0f}, Transform::kParentSpace);
    const struct
    {
        u32 space;
        Vector3 local;
    } cases[] = {
        {0, {-9.0f, 102.0f, 3.0f}},
        {1, {1.0f, 2.0f, 3.0f}},
        {7, {4.0f, 4.0f, 4.0f}}, // (0, 0, 0) in the local space moves nothing
    };
    for (const auto &c : cases)
    {
        // The start is set before the dirty bits are cleared, so a bit found set afterwards is the
        // command's doing. Repeating this for each case also keeps one case's move out of the
        // next.
        mover->transform.SetTranslation({4.0f, 4.0f, 4.0f}, Transform::kParentSpace);
        for (Object *o : {parent, mover, below})
            o->state &= ~u32(Object::kStateBoundsDirty);
        Call(kNativeAPI_object_matchTranslation, {On(mover), On(other), NativeNumber(f32(c.space))});
        const Vector3 local = mover->transform.GetTranslation(Transform::kParentSpace);
        EXPECT_NEAR(local.x, c.local.x, 1e-4f) << c.space;
        EXPECT_NEAR(local.y, c.local.y, 1e-4f) << c.space;
        EXPECT_NEAR(local.z, c.local.z, 1e-4f) << c.space;
        // The bit is expected for space 7 as well, where the place stays (4, 4, 4): marking does
        // not depend on whether the object really moved.
        for (const Object *o : {parent, mover, below})
            EXPECT_TRUE(o->state & Object::kStateBoundsDirty) << c.space;
    }
    // Either handle naming no object changes nothing.
    mover->transform.SetTranslation({4.0f, 4.0f, 4.0f}, Transform::kParentSpace);
    Call(kNativeAPI_object_matchTranslation, {On(mover), NativeNil(), NativeNumber(1)});
    Call(kNativeAPI_object_matchTranslation, {NativeNil(), On(other), NativeNumber(1)});
    EXPECT_EQ(mover->transform.GetTranslation(1), (Vector3{4.0f, 4.0f, 4.0f}));
}

// Textures and pixel maps by name, the empty name clears whatever the type, type 0 and a
// missing resource keep the map; the camera holds one reference of its own.
TEST_F(NativeObjectCommandsTest, TheCameraDistortionMap)
{
    Object *cameraObject = NewObject();
    ASSERT_TRUE(cameraObject->CreateAttributes(Object::kAttributeCamera, false));
    auto *camera = static_cast<ObjectCameraAttributes *>(cameraObject->GetAttribute(Object::kKindCamera));
    ResourceFactory *factory = kernel->GetResourceFactory();
    // CreateResource hands back a reference that this test owns and gives up at the end. A count
    // of 2 therefore means the test and the camera, and 1 means that the camera has let go.
    auto *texture = static_cast<GFXTexture *>(factory->CreateResource(kResourceTexture, String("Ripples")));
    auto *pixelMap = static_cast<GFXPixelMap *>(factory->CreateResource(kResourcePixelMap, String("Waves")));
    ASSERT_TRUE(texture && pixelMap);
    const QelX::AIVariable c = On(cameraObject);

    Call(kNativeAPI_camera_setDistortionMap, {c, NativeText("Ripples"), NativeNumber(1)});
    EXPECT_EQ(camera->GetDistortionMap(), texture);
    EXPECT_EQ(texture->GetRefCount(), 2u);
    // Setting the map already in place must balance whatever references the lookup and the
    // exchange take; otherwise the count would climb with repeated calls.
    Call(kNativeAPI_camera_setDistortionMap, {c, NativeText("Ripples"), NativeNumber(1)});
    EXPECT_EQ(texture->GetRefCount(), 2u) << "the same texture again";
    // The rows differ in their reason for refusal: type 0 with a name that exists, a missing name
    // as texture and as pixel map, and an object with no camera. The texture set above has to
    // survive them, along with its type.
    for (const auto &keep : std::vector<std::vector<QelX::AIVariable>>{
             {c, NativeText("Waves"), NativeNumber(0)},
             {c, NativeText("Missing"), NativeNumber(1)},
             {c, NativeText("Missing"), NativeNumber(5)},
             {On(object), NativeText(""), NativeNumber(1)},
         })
    {
        Call(kNativeAPI_camera_setDistortionMap, keep);
        EXPECT_EQ(camera->GetDistortionMap(), texture);
        EXPECT_EQ(camera->distortionMapType, ObjectCameraAttributes::kMapTypeTexture);
    }
    EXPECT_GT(LogCapture::Count(log.errors, "Could not load resource 'Missing'") +
                  LogCapture::Count(log.warnings, "Could not load resource 'Missing'"),
              0u);

    // 5 + 256 is 261, whose low byte is 5, so the type is cut to one byte and picks a pixel map. A
    // comparison of the whole number with 5 would leave the texture in place.
    Call(kNativeAPI_camera_setDistortionMap, {c, NativeText("Waves"), NativeNumber(5 + 256)});
    EXPECT_EQ(camera->GetDistortionMap(), pixelMap);
    EXPECT_EQ(pixelMap->GetRefCount(), 2u);
    EXPECT_EQ(texture->GetRefCount(), 1u) << "a pixel map replaces the texture";
    Call(kNativeAPI_camera_setDistortionMap, {c, NativeText("Ripples"), NativeNumber(1)});
    EXPECT_EQ(camera->GetDistortionMap(), texture);
    EXPECT_EQ(pixelMap->GetRefCount(), 1u) << "a texture replaces the pixel map";

    for (const f32 type : {0.0f, 1.0f, 5.0f, 9.0f})
    {
        // The texture goes back on first, so that each type has something to clear. Type 0 shows
        // the order of the checks: with a name it keeps the map, as above, but without one it
        // clears it.
        Call(kNativeAPI_camera_setDistortionMap, {c, NativeText("Ripples"), NativeNumber(1)});
        Call(kNativeAPI_camera_setDistortionMap, {c, NativeNil(), NativeNumber(type)});
        EXPECT_EQ(camera->GetDistortionMap(), nullptr) << type;
        EXPECT_EQ(texture->GetRefCount(), 1u) << type;
    }
    // Gives back the references taken by CreateResource. Doing so earlier would upset the counts
    // of 2 and 1 checked above.
    texture->Release();
    pixelMap->Release();
}

// The projector's map: an empty name clears it whatever the kind, the low byte of the kind
// chooses the resource type, the map shown again keeps its count, and a new map releases
// the old one; the projector holds one reference of its own.
TEST_F(NativeObjectCommandsTest, TheProjectorMap)
{
    Object *lamp = NewObject();
    ASSERT_TRUE(lamp->CreateAttributes(Object::kAttributeProjector, false));
    auto *projector = static_cast<ObjectProjectorAttributes *>(lamp->GetAttribute(Object::kKindProjector));
    ResourceFactory *factory = kernel->GetResourceFactory();
    auto *texture = static_cast<GFXTexture *>(factory->CreateResource(kResourceTexture, String("Tex")));
    auto *renderMap =
        static_cast<GFXRenderMap *>(factory->CreateResource(kResourceRenderMap, String("Mirror")));
    ASSERT_TRUE(texture && renderMap);
    const QelX::AIVariable p = On(lamp);

    // 257 is 256 + 1; its low byte 1 selects a texture, and the type kept afterwards is the plain
    // texture value, not 257.
    Call(kNativeAPI_projector_setMap, {p, NativeText("Tex"), NativeNumber(257)});
    EXPECT_EQ(projector->GetMap(), texture);
    EXPECT_EQ(projector->mapType, ObjectProjectorAttributes::kMapTypeTexture);
    EXPECT_EQ(texture->GetRefCount(), 2u);
    Call(kNativeAPI_projector_setMap, {p, NativeText("Tex"), NativeNumber(1)});
    EXPECT_EQ(texture->GetRefCount(), 2u) << "the texture shown again";
    // A kind outside 1..5, a name that finds nothing, an object without a projector and a
    // handle of another kind keep the map.
    for (const auto &keep : std::vector<std::vector<QelX::AIVariable>>{
             {p, NativeText("Mirror"), NativeNumber(9)},
             {p, NativeText("Mirror"), NativeNumber(0)},
             {p, NativeText("Missing"), NativeNumber(3)},
             {On(object), NativeText(""), NativeNumber(1)},
             {NativeHandle(engine->CreateHandle(kAIHandleScene, lamp, false)), NativeText(""),
              NativeNumber(1)},
         })
    {
        // Mirror exists and is found later with kind 3, so the rows with 9 and 0 fail on their
        // kind and not on the name. The scene handle carries the lamp itself in a clearing call,
        // so its kind is what keeps the map.
        Call(kNativeAPI_projector_setMap, keep);
        EXPECT_EQ(projector->GetMap(), texture);
        EXPECT_EQ(projector->mapType, ObjectProjectorAttributes::kMapTypeTexture);
    }
    Call(kNativeAPI_projector_setMap, {p, NativeText("Mirror"), NativeNumber(3)});
    EXPECT_EQ(projector->GetMap(), renderMap);
    EXPECT_EQ(projector->mapType, ObjectProjectorAttributes::kMapTypeRenderMap);
    EXPECT_EQ(texture->GetRefCount(), 1u) << "the render map replaced the texture";
    EXPECT_EQ(renderMap->GetRefCount(), 2u);
    // Kind 9 kept the map when it came with the name Mirror; without a name it clears it, so the
    // name is examined before the kind.
    Call(kNativeAPI_projector_setMap, {p, NativeText(""), NativeNumber(9)});
    EXPECT_EQ(projector->GetMap(), nullptr);
    EXPECT_EQ(projector->mapType, ObjectProjectorAttributes::kMapTypeNone);
    EXPECT_EQ(renderMap->GetRefCount(), 1u);
    texture->Release();
    renderMap->Release();
}

// Each command called through qeltest.call and as its script function, with the same
// argument text from the same state, leaves the same state behind.
TEST_F(NativeObjectCommandsTest, TwinsChangeTheObjectAlike)
{
    RegisterPackages({AIScriptAPI::GetObjectPackage(), AIScriptAPI::GetAnimationPackage(),
                      AIScriptAPI::GetCameraPackage(), AIScriptAPI::GetProjectorPackage()});
    ScriptTaggedObjects tagged(L);
    Object *rig = NewObject(), *child = NewObject(), *other = NewObject(), *lens = NewObject();
    Object *lamp = NewObject();
    // The roles are chosen so that some commands must fail: other gets no parent to bind to, and
    // lens gets no animation controller.
    Adopt(rig, child);
    ASSERT_TRUE(rig->CreateAttributes(Object::kAttributeShape, false));
    ASSERT_TRUE(static_cast<ObjectShapeAttributes *>(rig->GetAttribute(Object::kKindShape))
                    ->SetMesh(meshes.SkinnedWalls(kernel->GetResourceFactory(), "Body", {"Hand", "Foot"})));
    ASSERT_TRUE(child->CreateAnimController());
    ASSERT_TRUE(lens->CreateAttributes(Object::kAttributeCamera, false));
    ASSERT_TRUE(lamp->CreateAttributes(Object::kAttributeProjector, false));
    // Matching child to other in global space must give (1, 2, 3) - (10, 0, 0) = (-9, 2, 3)
    // locally, while the local match gives (1, 2, 3), so the two cases leave different texts.
    rig->transform.SetTranslation({10.0f, 0.0f, 0.0f}, Transform::kGlobalSpace);
    other->transform.SetTranslation({1.0f, 2.0f, 3.0f}, Transform::kParentSpace);
    SetObjectTransformDirty(rig, false, true);
    for (const auto &t : std::vector<std::pair<const char *, Object *>>{
             {"child", child}, {"other", other}, {"lens", lens}, {"lamp", lamp}})
        tagged.Tag(t.first, t.second);
    ResourceFactory *factory = kernel->GetResourceFactory();
    auto *texture = static_cast<GFXTexture *>(factory->CreateResource(kResourceTexture, String("Tex")));
    auto *pixelMap = static_cast<GFXPixelMap *>(factory->CreateResource(kResourcePixelMap, String("Waves")));
    auto *renderMap =
        static_cast<GFXRenderMap *>(factory->CreateResource(kResourceRenderMap, String("Mirror")));
    ASSERT_TRUE(texture && pixelMap && renderMap);
    auto *camera = static_cast<ObjectCameraAttributes *>(lens->GetAttribute(Object::kKindCamera));
    auto *projector = static_cast<ObjectProjectorAttributes *>(lamp->GetAttribute(Object::kKindProjector));

    // The state the commands change, as text, and its starting point.
    const auto state = [&]()
    {
        // Everything is read from the objects themselves and not through other callbacks. Maps
        // appear as addresses, which can be compared because the three resources live for the
        // whole test.
        const Vector3 t = child->transform.GetTranslation(Transform::kParentSpace);
        char text[256];
        std::snprintf(text, sizeof(text), "%s %08x | %d | %g %g %g | %p %d | %p %d",
                      child->GetAnimController()->objectChannelName.GetBuffer(),
                      child->GetAnimController()->objectChannelKey, child->GetSkeletonJoint(), t.x, t.y, t.z,
                      static_cast<const void *>(camera->GetDistortionMap()), int(camera->distortionMapType),
                      static_cast<const void *>(projector->GetMap()), int(projector->mapType));
        return std::string(text);
    };
    const auto reset = [&]()
    {
        // The channel and the maps go back through the native commands, the joint and the place
        // directly. The starting values idle, -1, (4, 4, 4) and Tex differ from what the changing
        // cases set, so a command that works shows up in the text.
        Call(kNativeAPI_animation_setObjectChannel, {On(child), NativeText("idle")});
        child->BindToParentSkeletonJoint(-1);
        child->transform.SetTranslation({4.0f, 4.0f, 4.0f}, Transform::kParentSpace);
        Call(kNativeAPI_camera_setDistortionMap, {On(lens), NativeText("Tex"), NativeNumber(1)});
        Call(kNativeAPI_projector_setMap, {On(lamp), NativeText("Tex"), NativeNumber(1)});
    };
    const NativeTwinCase twins[] = {
        {"animation.setObjectChannel", kNativeAPI_animation_setObjectChannel, "tagged ( 'child' ), 'walk'"},
        {"animation.setObjectChannel", kNativeAPI_animation_setObjectChannel, "tagged ( 'child' ), nil"},
        {"animation.setObjectChannel", kNativeAPI_animation_setObjectChannel, "tagged ( 'lens' ), 'run'"},
        {"object.bindTransformToParentSkeletonJoint", kNativeAPI_object_bindTransformToParentSkeletonJoint,
         "tagged ( 'child' ), 'Foot'"},
        {"object.bindTransformToParentSkeletonJoint", kNativeAPI_object_bindTransformToParentSkeletonJoint,
         "tagged ( 'child' ), 'Tail'"},
        {"object.bindTransformToParentSkeletonJoint", kNativeAPI_object_bindTransformToParentSkeletonJoint,
         "tagged ( 'other' ), 'Hand'"},
        {"object.matchTranslation", kNativeAPI_object_matchTranslation,
         "tagged ( 'child' ), tagged ( 'other' ), 0"},
        {"object.matchTranslation", kNativeAPI_object_matchTranslation,
         "tagged ( 'child' ), tagged ( 'other' ), 1"},
        {"object.matchTranslation", kNativeAPI_object_matchTranslation,
         "tagged ( 'child' ), tagged ( 'other' ), 2"},
        {"object.matchTranslation", kNativeAPI_object_matchTranslation, "tagged ( 'child' ), nil, 1"},
        {"camera.setDistortionMap", kNativeAPI_camera_setDistortionMap, "tagged ( 'lens' ), 'Waves', 5"},
        {"camera.setDistortionMap", kNativeAPI_camera_setDistortionMap, "tagged ( 'lens' ), 'Waves', 0"},
        {"camera.setDistortionMap", kNativeAPI_camera_setDistortionMap, "tagged ( 'lens' ), '', 0"},
        {"camera.setDistortionMap", kNativeAPI_camera_setDistortionMap, "tagged ( 'lens' ), 'Missing', 1"},
        {"projector.setMap", kNativeAPI_projector_setMap, "tagged ( 'lamp' ), 'Mirror', 3"},
        {"projector.setMap", kNativeAPI_projector_setMap, "tagged ( 'lamp' ), 'Tex', 257"},
        {"projector.setMap", kNativeAPI_projector_setMap, "tagged ( 'lamp' ), '', 9"},
        {"projector.setMap", kNativeAPI_projector_setMap, "tagged ( 'lamp' ), 'Mirror', 9"},
    };
    reset();
    const std::string start = state();
    u32 changing = 0;
    for (const NativeTwinCase &c : twins)
    {
        std::string after[2];
        std::vector<std::string> traced[2];
        for (int script = 0; script < 2; ++script)
        {
            // Runs before the native half and again before the script half. Without it the second
            // half would start from what the first left, and a script function that does nothing
            // would pass.
            reset();
            // The native half becomes qeltest.call with the slot number in front of the arguments;
            // the script half puts the same arguments behind the function's name, as in
            // projector.setMap ( tagged ( 'lamp' ), 'Mirror', 9 ).
            const std::string call =
                script ? std::string(c.function) + " ( " + c.arguments + " )"
                       : "qeltest.call ( " + std::to_string(PluginEngineAPITable::FindSlot(c.identifier)) +
                             ", " + c.arguments + " )";
            traced[script] = Run(objectInstance,
                                 std::string(ScriptTaggedObjects::kTraceAsText) + "trace ( " + call + " )");
            after[script] = state();
        }
        EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << c.arguments << " )";
        EXPECT_EQ(after[0], after[1]) << c.function << " ( " << c.arguments << " )";
        changing += after[0] != start;
    }
    // The cases that change something: a channel twice, a joint, two translations, the
    // distortion map twice and the projector map twice (the texture again keeps it).
    EXPECT_EQ(changing, 9u);
    texture->Release();
    pixelMap->Release();
    renderMap->Release();
}
