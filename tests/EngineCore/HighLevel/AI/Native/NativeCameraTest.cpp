// The native callbacks of the camera package: the settings and their clamps, the distortion
// mesh, projection against a computation of its own in double precision, the screen
// rotation, the projection kept when the output has no size, the frustum, and each callback
// beside its script twin from Lua on the same cameras.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/HeadlessDeviceFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

// The tests reach each callback in one of three ways: through Call, which gives the results as
// text, through the slot of the plug-in table when exact values or handles matter, or from Lua
// with qeltest.call beside the script function of the same name. All of them work on the one
// camera made in SetUp and on the main render target, whose size enters the projection.
class NativeCameraTest : public HeadlessDevice<QelTestPluginFixture>
{
  protected:
    void SetUp() override
    {
        HeadlessDevice<QelTestPluginFixture>::SetUp();
        // The camera functions are needed for the script twins, and the mesh functions to show
        // that a mesh handle made by a camera callback is accepted there.
        RegisterPackages({AIScriptAPI::GetCameraPackage(), AIScriptAPI::GetMeshPackage()});
        tags = std::make_unique<ScriptTaggedObjects>(L);
        cameraObject = NewObject();
        // Asserted because the cast below relies on it: without the camera attribute there would
        // be no ObjectCameraAttributes to point to.
        ASSERT_TRUE(cameraObject->CreateAttributes(Object::kAttributeCamera, false));
        camera = static_cast<ObjectCameraAttributes *>(cameraObject->GetAttribute(Object::kKindCamera));
        target = device->GetMainRenderTarget();
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(target->GetWidth(), kWidth);
    }
    // The rotation is set back while the device still exists, and the tags go before the base
    // class takes down the script state they were made with.
    void TearDown() override
    {
        device->screenRotation = 0;
        tags.reset();
        HeadlessDevice<QelTestPluginFixture>::TearDown();
    }
    // Each call adds a new entry to the handle table, so two handles on one object have different
    // numbers but resolve to the same object.
    QelX::AIVariable HandleOn(Object *object)
    {
        return NativeHandle(engine->CreateHandle(kAIHandleObject, object, false));
    }
    // The three numbers a query wrote.
    Vector3 Query(NativeAPIIdentifier identifier, const Vector3 &p)
    {
        const std::vector<QelX::AIVariable> arguments = {HandleOn(cameraObject), NativeNumber(p.x),
                                                         NativeNumber(p.y), NativeNumber(p.z)};
        QelX::AIVariable results[3];
        const NativeAPICallback callback = PluginTable().GetSlot(PluginEngineAPITable::FindSlot(identifier));
        // EXPECT is used because an ASSERT contains a plain return, which does not compile in a
        // function that returns a value.
        EXPECT_EQ(callback(4, arguments.data(), results), 3);
        return {results[0].numberValue, results[1].numberValue, results[2].numberValue};
    }
    // The slot number as text, ready to be put into Lua source as the first argument of
    // qeltest.call, and also used to name the failing callback in messages.
    static std::string Slot(NativeAPIIdentifier identifier)
    {
        return std::to_string(PluginEngineAPITable::FindSlot(identifier));
    }

    // Gives objects names that Lua code can look up, as in tagged ( 'Cam' ).
    std::unique_ptr<ScriptTaggedObjects> tags;
    Object *cameraObject = nullptr;
    ObjectCameraAttributes *camera = nullptr;
    GFXRenderTarget *target = nullptr;
};

TEST_F(NativeCameraTest, SettingsClampAndReadBack)
{
    // The second object has no camera attributes. Its getters must return fallback values, such as
    // 1 for the aspect ratio scale and 0 for the field of view, instead of failing.
    const QelX::AIVariable c = HandleOn(cameraObject), plain = HandleOn(NewObject());
    struct Case
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
        std::string results;
    };
    // The order matters: a getter reads what the setter above it stored on the same camera. Motion
    // blur is held to 0..1, the focus range has a floor of 0 but lets 500 through, map offsets are
    // held to -64..64 and map scales to 0..64. The frequency keeps its sign. The addressing mode
    // is cut to a byte without a clamp, so 258 reads back as 258 - 256 = 2.
    const Case cases[] = {
        {kNativeAPI_camera_setFieldOfView, {c, NativeNumber(45)}, ""},
        {kNativeAPI_camera_getFieldOfView, {c}, "n45"},
        {kNativeAPI_camera_getAspectRatioScale, {plain}, "n1"},
        {kNativeAPI_camera_getFieldOfView, {plain}, "n0"},
        {kNativeAPI_camera_setMotionBlurFactor, {c, NativeNumber(2)}, ""},
        {kNativeAPI_camera_getMotionBlurFactor, {c}, "n1"},
        {kNativeAPI_camera_setMotionBlurFactor, {c, NativeNumber(-1)}, ""},
        {kNativeAPI_camera_getMotionBlurFactor, {c}, "n0"},
        {kNativeAPI_camera_setDepthBlurFocusRangeMax, {c, NativeNumber(-5)}, ""},
        {kNativeAPI_camera_getDepthBlurFocusRangeMax, {c}, "n0"},
        {kNativeAPI_camera_setDepthBlurFocusRangeMax, {c, NativeNumber(500)}, ""},
        {kNativeAPI_camera_getDepthBlurFocusRangeMax, {c}, "n500"},
        {kNativeAPI_camera_setDistortionMapUVOffset, {c, NativeNumber(100), NativeNumber(-100)}, ""},
        {kNativeAPI_camera_getDistortionMapUVOffset, {c}, "n64 n-64"},
        {kNativeAPI_camera_setDistortionMapUVScale, {c, NativeNumber(-1), NativeNumber(100)}, ""},
        {kNativeAPI_camera_getDistortionMapUVScale, {c}, "n0 n64"},
        {kNativeAPI_camera_setDistortionMapAmplitude, {c, NativeNumber(0.3f)}, ""},
        {kNativeAPI_camera_setDistortionMapFactor, {c, NativeNumber(0.7f)}, ""},
        {kNativeAPI_camera_getDistortionMapAmplitude, {c}, "n0.3"},
        {kNativeAPI_camera_getDistortionMapFactor, {c}, "n0.7"},
        {kNativeAPI_camera_setDistortionFrequency, {c, NativeNumber(-7)}, ""},
        {kNativeAPI_camera_getDistortionFrequency, {c}, "n-7"},
        {kNativeAPI_camera_setDistortionMapAddressingMode, {c, NativeNumber(1), NativeNumber(258)}, ""},
        {kNativeAPI_camera_getDistortionMapAddressingMode, {c}, "n1 n2"},
        {kNativeAPI_camera_getDistortionMesh, {c}, "nil"},
        {kNativeAPI_camera_projectPoint,
         {plain, NativeNumber(1), NativeNumber(2), NativeNumber(3)},
         "n0 n0 n0"},
    };
    for (const Case &t : cases)
        EXPECT_EQ(Call(t.identifier, t.arguments), t.results) << Slot(t.identifier);

    // Each channel is clamped to 0..1, scaled to 255 and cut to a byte: 0.5 gives 127.5 and so
    // 127, 1.2 gives 255 and -1 gives 0.
    Call(kNativeAPI_camera_setDistortionMeshClearColor,
         {c, NativeNumber(0.5f), NativeNumber(1.2f), NativeNumber(-1)});
    EXPECT_EQ(camera->distortionMeshClearColor[0], 127);
    EXPECT_EQ(camera->distortionMeshClearColor[1], 255);
    EXPECT_EQ(camera->distortionMeshClearColor[2], 0);
    // Nil reads as false, so the mesh is switched off, while the number 0 on the next call
    // switches its flag on. A plug-in that wants false must pass a boolean or nil.
    Call(kNativeAPI_camera_enableDistortionMesh, {c, NativeNil()});
    Call(kNativeAPI_camera_setDistortionMeshClearFlag, {c, NativeNumber(0)});
    EXPECT_EQ(camera->distortionMeshEnabled, 0);
    EXPECT_EQ(camera->distortionMeshClearFlag, 1) << "a number reads as true";
}

// The new mesh is the camera's, named by a kind 16 handle that the mesh functions accept;
// getDistortionMesh names the same mesh.
TEST_F(NativeCameraTest, TheDistortionMeshIsAMeshHandle)
{
    const QelX::AIVariable c = HandleOn(cameraObject);
    QelX::AIVariable made, got;
    // The callbacks are fetched and called directly because the test needs the handle values
    // themselves, which the text from Call would not give.
    const NativeAPICallback create =
        PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_camera_createDistortionMesh));
    const NativeAPICallback get =
        PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_camera_getDistortionMesh));
    ASSERT_EQ(create(1, &c, &made), 1);
    ASSERT_EQ(made.type, QelX::AIVariable::kTypeHandle);
    const AIHandleEntry *entry = engine->GetHandles().GetEntry(made.handleValue);
    ASSERT_NE(entry, nullptr);
    // Only the low byte of the entry's field is the kind; the bits above it can carry flags such
    // as ownership, so they are masked off before comparing.
    EXPECT_EQ(entry->kind & 0xFFu, u32(kAIHandleMesh));
    ASSERT_NE(camera->GetDistortionMesh(), nullptr);
    EXPECT_EQ(engine->ResolveHandle(made, kAIHandleMesh), camera->GetDistortionMesh());
    ASSERT_EQ(get(1, &c, &got), 1);
    // Asking again gives a second handle number for the same mesh, so meshes must be compared by
    // what they resolve to, as on the next line.
    EXPECT_NE(got.handleValue, made.handleValue);
    EXPECT_EQ(engine->ResolveHandle(got, kAIHandleMesh), camera->GetDistortionMesh());
    tags->Tag("Cam", cameraObject);
    // The same creation from Lua: the result arrives in the script as a handle of kind 16, and
    // mesh.getSubsetCount takes it. The new mesh has no subsets yet, hence the 0.
    EXPECT_EQ(
        Run(objectInstance, std::string(ScriptTaggedObjects::kTraceAsText) + "local m = qeltest.call ( " +
                                Slot(kNativeAPI_camera_createDistortionMesh) +
                                ", tagged ( 'Cam' ) ) trace ( handleKind ( m ), mesh.getSubsetCount ( m ) )"),
        (std::vector<std::string>{"16 0"}));
}

// Random points through projectPoint against the view and perspective computed here in
// double precision from the camera's settings, the output's aspect and the object's pose,
// with the homogeneous divide.
TEST_F(NativeCameraTest, ProjectionMatchesAnIndependentComputation)
{
    // The fixed seed gives the same sequence of random numbers on each run, so a failure reported
    // with its index can be repeated.
    std::mt19937 random(116);
    std::uniform_real_distribution<f32> unit(-1.0f, 1.0f);
    Quaternion turn;
    turn.SetFromAxisAngle({0.3f, 0.8f, 0.52f}, 0.7f);
    // The unturned pass has to come first, because a rotation once set stays on the object and is
    // not cleared at the start of a pass.
    for (const bool turned : {false, true})
    {
        cameraObject->transform.SetTranslation({1.0f, 2.0f, 3.0f}, Transform::kParentSpace);
        if (turned)
            cameraObject->transform.SetRotation(turn, Transform::kParentSpace);
        // The pose was changed just above; the transforms are brought up to date before both the
        // conversion to world space and the projection depend on them.
        cameraObject->UpdateTransforms(true);
        // The fields are written directly, so the expected values start from exactly these numbers
        // and the setters' clamps play no part.
        camera->fieldOfView = 0.6f;
        camera->aspectRatioScale = 1.25f;
        camera->minViewDistance = 0.5f;
        camera->maxViewDistance = 200.0f;
        // The 64 x 32 output: height over width is 0.5.
        const double t = std::tan(double(camera->fieldOfView));
        const double sx = double(camera->aspectRatioScale) * 0.5 / t, sy = 1.0 / t;
        const double n = camera->minViewDistance, f = camera->maxViewDistance;
        for (int i = 0; i < 50; ++i)
        {
            // A point in the camera's space in front of it, carried into the world by the
            // object's own transform.
            const Vector3 local = {unit(random) * 4.0f, unit(random) * 4.0f,
                                   -2.0f - 40.0f * (unit(random) + 1.0f)};
            Vector3 world = local;
            cameraObject->transform.LocalToGlobal(world, true, true, false, false);
            // The camera looks along its negative z axis, so the distance in front of it, by which
            // the result is divided, is -z.
            const double w = -double(local.z);
            // Depth comes out as -1 on the near plane and 1 on the far plane. For a local point of
            // 1, 1, -10 the result is about 0.091, 0.146 and (10.050 - 1.003) / 10 = 0.905.
            const Vector3 expected = {f32(sx * local.x / w), f32(sy * local.y / w),
                                      f32((-(f + n) / (f - n) * local.z - 2.0 * f * n / (f - n)) / w)};
            const Vector3 projected = Query(kNativeAPI_camera_projectPoint, world);
            EXPECT_NEAR(projected.x, expected.x, 2e-4f) << i << (turned ? " turned" : "");
            EXPECT_NEAR(projected.y, expected.y, 2e-4f) << i << (turned ? " turned" : "");
            EXPECT_NEAR(projected.z, expected.z, 2e-4f) << i << (turned ? " turned" : "");
        }
    }
}

// With the view turned 90 degrees, projected points are turned and unproject back; an output
// without size keeps the projection computed last.
TEST_F(NativeCameraTest, RotationRoundTripAndAnOutputWithoutSize)
{
    device->screenRotation = 90;
    const Vector3 points[] = {{0.5f, -0.3f, -5.0f}, {2.0f, 1.0f, -20.0f}, {-0.1f, 0.2f, -0.5f}};
    for (const Vector3 &p : points)
    {
        const Vector3 back =
            Query(kNativeAPI_camera_unprojectPoint, Query(kNativeAPI_camera_projectPoint, p));
        // The tolerance grows with the distance because the same rounding error in projected space
        // means a larger one further away: 0.002 is allowed at z = -20, but only 0.00005 at z =
        // -0.5.
        EXPECT_NEAR(back.x, p.x, 1e-4f * std::fabs(p.z));
        EXPECT_NEAR(back.y, p.y, 1e-4f * std::fabs(p.z));
        EXPECT_NEAR(back.z, p.z, 1e-4f * std::fabs(p.z));
    }
    // The turn built into the projection is undone: points are given in the unturned view.
    const Vector3 right = Query(kNativeAPI_camera_projectPoint, {1.0f, 0.0f, -5.0f});
    EXPECT_GT(right.x, 0.0f);
    EXPECT_NEAR(right.y, 0.0f, 1e-6f);

    device->screenRotation = 0;
    const Vector3 p = {1.0f, 0.5f, -8.0f};
    const Vector3 before = Query(kNativeAPI_camera_projectPoint, p);
    // The scale is changed while the width is 0, so there is a new setting but no aspect ratio to
    // build a projection from. The query must then give the old result exactly, not one divided by
    // zero.
    ASSERT_TRUE(target->Resize(0, kHeight));
    camera->aspectRatioScale = 3.0f;
    const Vector3 kept = Query(kNativeAPI_camera_projectPoint, p);
    ASSERT_TRUE(target->Resize(kWidth, kHeight));
    const Vector3 rebuilt = Query(kNativeAPI_camera_projectPoint, p);
    EXPECT_EQ(kept.x, before.x) << "no output size: the last projection stays";
    // The horizontal factor is proportional to the aspect ratio scale, which went from its initial
    // 1 to 3, so x is three times as large for the same point.
    EXPECT_NEAR(rebuilt.x, 3.0f * before.x, 1e-5f) << "with a size again the new scale applies";
}

// A point just outside the near plane is outside the frustum, and a sphere about it whose
// radius is larger than its distance to the plane is inside.
TEST_F(NativeCameraTest, PointsJustOutsideAPlaneAndSpheresReachingIn)
{
    // Puts the near plane at z = -1 for a camera looking along negative z. The points below lie on
    // the view axis, so the side planes do not affect the answers.
    camera->minViewDistance = 1.0f;
    const QelX::AIVariable c = HandleOn(cameraObject);
    const auto point = [&](f32 z) {
        return Call(kNativeAPI_camera_isPointInFrustum,
                    {c, NativeNumber(0), NativeNumber(0), NativeNumber(z)});
    };
    const auto sphere = [&](f32 z, f32 radius)
    {
        return Call(kNativeAPI_camera_isSphereInFrustum,
                    {c, NativeNumber(0), NativeNumber(0), NativeNumber(z), NativeNumber(radius)});
    };
    EXPECT_EQ(point(-1.01f), "b1");
    EXPECT_EQ(point(-0.99f), "b0");
    // The centre is 0.01 outside the near plane: a radius of 0.02 reaches across it, 0.005 does
    // not. In the last case the centre is 0.5 outside and the radius 0.6.
    EXPECT_EQ(sphere(-0.99f, 0.02f), "b1");
    EXPECT_EQ(sphere(-0.99f, 0.005f), "b0");
    EXPECT_EQ(sphere(-0.5f, 0.6f), "b1");
}

TEST_F(NativeCameraTest, TwinsGiveTheSameResults)
{
    tags->Tag("Cam", cameraObject);
    tags->Tag("Plain", NewObject());
    // Set before either side runs, so the callback and the script function both have to deal with
    // a turned view.
    device->screenRotation = -90;
    struct Case
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    };
    const Case getters[] = {
        {"getFieldOfView", kNativeAPI_camera_getFieldOfView, "tagged ( 'Cam' )"},
        {"getMinViewDistance", kNativeAPI_camera_getMinViewDistance, "tagged ( 'Cam' )"},
        {"getMaxViewDistance", kNativeAPI_camera_getMaxViewDistance, "tagged ( 'Cam' )"},
        {"getAspectRatioScale", kNativeAPI_camera_getAspectRatioScale, "tagged ( 'Cam' )"},
        {"getDistortionTiling", kNativeAPI_camera_getDistortionTiling, "tagged ( 'Cam' )"},
        {"getDistortionMapUVScale", kNativeAPI_camera_getDistortionMapUVScale, "tagged ( 'Cam' )"},
        {"getDistortionMapAddressingMode", kNativeAPI_camera_getDistortionMapAddressingMode,
         "tagged ( 'Cam' )"},
        {"getDistortionMesh", kNativeAPI_camera_getDistortionMesh, "tagged ( 'Plain' )"},
        {"projectPoint", kNativeAPI_camera_projectPoint, "tagged ( 'Cam' ), 0.5, -0.25, -4"},
        {"projectPoint", kNativeAPI_camera_projectPoint, "tagged ( 'Plain' ), 0.5, -0.25, -4"},
        {"unprojectPoint", kNativeAPI_camera_unprojectPoint, "tagged ( 'Cam' ), 0.5, -0.25, 0.5"},
        {"isPointInFrustum", kNativeAPI_camera_isPointInFrustum, "tagged ( 'Cam' ), 0, 0, -4"},
        {"isPointInFrustum", kNativeAPI_camera_isPointInFrustum, "tagged ( 'Cam' ), 0, 0, 4"},
        {"isSphereInFrustum", kNativeAPI_camera_isSphereInFrustum, "tagged ( 'Cam' ), 0, 0, 4, 5"},
    };
    for (const Case &t : getters)
    {
        // One script traces the callback first and the script function second, with the same
        // argument text, so the two lines can be compared directly. Both run on the same camera,
        // which works because these functions only read.
        const std::vector<std::string> traced =
            Run(objectInstance, std::string(ScriptTaggedObjects::kTraceAsText) + "trace ( qeltest.call ( " +
                                    Slot(t.identifier) + ", " + t.arguments + " ) )\ntrace ( camera." +
                                    t.function + " ( " + t.arguments + " ) )");
        // Asserted before the lines are indexed: a script error in either call would leave fewer
        // than two.
        ASSERT_EQ(traced.size(), 2u) << t.function;
        EXPECT_EQ(traced[0], traced[1]) << t.function << " ( " << t.arguments << " )";
    }
    // Several arguments lie outside the accepted range, such as -70 or a colour of 2, so that both
    // sides must clamp alike. The colour 0.999 falls between two byte values and would show one
    // side rounding where the other cuts off.
    const Case setters[] = {
        {"setFieldOfView", kNativeAPI_camera_setFieldOfView, "30"},
        {"setMinViewDistance", kNativeAPI_camera_setMinViewDistance, "-2"},
        {"setAspectRatioScale", kNativeAPI_camera_setAspectRatioScale, "2"},
        {"setVelocityBlurFactor", kNativeAPI_camera_setVelocityBlurFactor, "7"},
        {"setDepthBlurFocusRangeMin", kNativeAPI_camera_setDepthBlurFocusRangeMin, "-1"},
        {"setDistortionAmplitude", kNativeAPI_camera_setDistortionAmplitude, "0.5"},
        {"setDistortionMapUVOffset", kNativeAPI_camera_setDistortionMapUVOffset, "-70, 3"},
        {"setDistortionMapAddressingMode", kNativeAPI_camera_setDistortionMapAddressingMode, "1, 0"},
        {"enableDistortionMesh", kNativeAPI_camera_enableDistortionMesh, "false"},
        {"setDistortionMeshClearColor", kNativeAPI_camera_setDistortionMeshClearColor, "0.2, 2, 0.999"},
    };
    for (const Case &s : setters)
    {
        // A new pair of objects for each setter, so both start from the same defaults and nothing
        // set in an earlier round can hide a difference.
        Object *native = NewObject(), *script = NewObject();
        ASSERT_TRUE(native->CreateAttributes(Object::kAttributeCamera, false));
        ASSERT_TRUE(script->CreateAttributes(Object::kAttributeCamera, false));
        tags->Tag("N", native);
        tags->Tag("S", script);
        Run(objectInstance, "qeltest.call ( " + Slot(s.identifier) + ", tagged ( 'N' ), " + s.arguments +
                                " )\ncamera." + s.function + " ( tagged ( 'S' ), " + s.arguments + " )");
        const auto &n = *static_cast<ObjectCameraAttributes *>(native->GetAttribute(Object::kKindCamera));
        const auto &c = *static_cast<ObjectCameraAttributes *>(script->GetAttribute(Object::kKindCamera));
        // All of these fields are compared after every setter, not just the one it names, so a
        // callback that also changes one of the others is caught.
        EXPECT_EQ(n.fieldOfView, c.fieldOfView) << s.function;
        EXPECT_EQ(n.minViewDistance, c.minViewDistance) << s.function;
        EXPECT_EQ(n.aspectRatioScale, c.aspectRatioScale) << s.function;
        EXPECT_EQ(n.velocityBlurFactor, c.velocityBlurFactor) << s.function;
        EXPECT_EQ(n.depthBlurFocusRangeMin, c.depthBlurFocusRangeMin) << s.function;
        EXPECT_EQ(n.distortionAmplitude, c.distortionAmplitude) << s.function;
        EXPECT_EQ(n.distortionMapUVOffset.x, c.distortionMapUVOffset.x) << s.function;
        EXPECT_EQ(n.distortionMapUVOffset.y, c.distortionMapUVOffset.y) << s.function;
        EXPECT_EQ(n.distortionMapAddressingModeU, c.distortionMapAddressingModeU) << s.function;
        EXPECT_EQ(n.distortionMeshEnabled, c.distortionMeshEnabled) << s.function;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(n.distortionMeshClearColor[i], c.distortionMeshClearColor[i]) << s.function;
    }
}
