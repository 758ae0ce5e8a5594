// The script package "camera": a new camera's values, the setters' clamps, the distortion map
// found by name beside the running model, the distortion mesh and the handles on it, the
// projection of points for the current viewport in every rotation, the frustum tests, and
// the neutral answers for objects that are not cameras and bad handles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/HeadlessDeviceFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// Splits the traced line at white space. std::stof throws on a word that doesn't start as a
// number, so a traced "nil" or the "<0 lines>" text of RunOne ends the test there instead of
// passing as a value. An empty line gives an empty vector, which is why several callers assert the
// size before indexing.
std::vector<f32> Numbers(const std::string &line)
{
    std::istringstream in(line);
    std::vector<f32> numbers;
    std::string word;
    while (in >> word)
        numbers.push_back(std::stof(word));
    return numbers;
}

// A number as a script text that reads back as the same f32.
std::string Text(f32 value)
{
    char text[32];
    // Nine significant digits tell any two floats apart. The frustum test depends on this: with
    // fewer digits its point would reach the script slightly off the plane. The longest texts,
    // such as -1.17549435e-38, take 15 characters and fit the buffer.
    std::snprintf(text, sizeof(text), "%.9g", double(value));
    return text;
}

// Runs the camera package on a headless device. Scripts name their objects through tags, "Cam" for
// the one camera and "Plain" for an object without camera attributes, while the tests read the
// same camera's C++ fields directly, so a setter and its getter can't hide each other's errors.
class AIScriptAPI_CameraTest : public HeadlessDevice<ScriptAPIFixture>
{
  protected:
    void SetUp() override
    {
        HeadlessDevice<ScriptAPIFixture>::SetUp();
        RegisterPackages({AIScriptAPI::GetCameraPackage()});
        InstallTestPackage();
        // A model in the folder Effects: names it gives are found in that folder.
        AIModel *model = NewModel("Effects/Lens");
        // The handler compiles whatever text it gets as its argument and runs it at once. The
        // assert turns a text that does not compile into a script error with the compiler's
        // message.
        AddHandler(model, "onRun", "assert ( loadstring ( code ) ) ( )", 0, "code");
        Install(model);
        model->Release();
        tags = std::make_unique<ScriptTaggedObjects>(L);
        Object *object = NewObject();
        // Must succeed before the next line, which casts the attribute without checking its type.
        ASSERT_TRUE(object->CreateAttributes(Object::kAttributeCamera, false));
        camera = static_cast<ObjectCameraAttributes *>(object->GetAttribute(Object::kKindCamera));
        tags->Tag("Cam", object);
        tags->Tag("Plain", NewObject());
        target = device->GetMainRenderTarget();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use the target
        // without checking it again.
        ASSERT_NE(target, nullptr);
    }
    void TearDown() override
    {
        // Tests turn the screen and may leave early through a failed ASSERT. The rotation is put
        // back while the device is still up, before the base class takes it down.
        device->screenRotation = 0;
        HeadlessDevice<ScriptAPIFixture>::TearDown();
    }
    // Runs the text with `c` naming the camera; the one line it traced.
    std::string RunOne(const std::string &code)
    {
        // The prefix comes first because the test's text uses what it defines; `c` is a local of
        // this one run, so nothing a script names this way lasts until the next call.
        const std::vector<std::string> lines =
            Run(objectInstance,
                std::string(ScriptTaggedObjects::kTraceAsText) + "local c = tagged ( 'Cam' )\n" + code);
        // Any count other than one gives a text such as "<2 lines>", which fails a comparison and
        // shows the count. Callers that only run setters trace nothing and ignore the "<0 lines>"
        // they get.
        return lines.size() == 1 ? lines[0] : "<" + std::to_string(lines.size()) + " lines>";
    }
    // Works for both projectPoint and unprojectPoint: each takes the camera and three coordinates
    // and traces three numbers, returned here in the same order.
    std::vector<f32> Project(const char *function, f32 x, f32 y, f32 z)
    {
        return Numbers(RunOne(std::string("trace ( camera.") + function + " ( c, " + Text(x) + ", " +
                              Text(y) + ", " + Text(z) + " ) )"));
    }
    ResourceFactory *Factory() const { return kernel->GetResourceFactory(); }

    std::unique_ptr<ScriptTaggedObjects> tags;
    // This pointer and the next are borrowed: the camera belongs to its object and the target to
    // the device, so the tests release neither.
    ObjectCameraAttributes *camera = nullptr;
    GFXRenderTarget *target = nullptr;
};
} // namespace

// All steps work on the same camera, so a value set by one step is still there in the next ones.
TEST_F(AIScriptAPI_CameraTest, ANewCameraAndTheSettersRules)
{
    const std::vector<f32> fresh =
        Numbers(RunOne("trace ( camera.getFieldOfView ( c ), camera.getMinViewDistance ( c ), "
                       "camera.getMaxViewDistance ( c ) )"));
    ASSERT_EQ(fresh.size(), 3u);
    // Scripts give and get the angle in degrees while the field holds radians: 90 is stored as
    // 1.5707964, half of pi. The conversion rounds, hence a tolerance rather than an exact
    // comparison.
    EXPECT_NEAR(fresh[0], 22.0f, 1e-4f);
    EXPECT_FLOAT_EQ(fresh[1], 0.1f);
    EXPECT_FLOAT_EQ(fresh[2], 1000.0f);
    EXPECT_EQ(camera->distortionMeshEnabled, 1);
    EXPECT_NEAR(Numbers(RunOne("camera.setFieldOfView ( c, 90 ) trace ( camera.getFieldOfView ( c ) )"))[0],
                90.0f, 1e-4f);
    EXPECT_NEAR(camera->fieldOfView, 1.5707964f, 1e-6f);

    // Each setter, then its getter.
    const struct
    {
        const char *setter;
        const char *getter;
        // The field is read through this member pointer, apart from the getter. The rows show
        // which setters clamp: the blur factors and the distortion factor stay in 0 to 1 (2
        // becomes 1, -1 becomes 0), the focus range only has the lower bound 0 (-5 becomes 0,
        // 20000 stays), and frequency, tiling, view distances and aspect scale are stored as
        // given. 0/0 is NaN in Lua and is stored as 0.
        f32 ObjectCameraAttributes::*field;
        f32 stored;
    } cases[] = {
        {"setMotionBlurFactor ( c, 2 )", "getMotionBlurFactor", &ObjectCameraAttributes::motionBlurFactor,
         1.0f},
        {"setMotionBlurFactor ( c, -1 )", "getMotionBlurFactor", &ObjectCameraAttributes::motionBlurFactor,
         0.0f},
        {"setMotionBlurFactor ( c, 0.5 )", "getMotionBlurFactor", &ObjectCameraAttributes::motionBlurFactor,
         0.5f},
        {"setMotionBlurFactor ( c, 0/0 )", "getMotionBlurFactor", &ObjectCameraAttributes::motionBlurFactor,
         0.0f},
        {"setVelocityBlurFactor ( c, 3 )", "getVelocityBlurFactor",
         &ObjectCameraAttributes::velocityBlurFactor, 1.0f},
        {"setDepthBlurFactor ( c, -2 )", "getDepthBlurFactor", &ObjectCameraAttributes::depthBlurFactor,
         0.0f},
        {"setDepthBlurFocusRangeMin ( c, -5 )", "getDepthBlurFocusRangeMin",
         &ObjectCameraAttributes::depthBlurFocusRangeMin, 0.0f},
        {"setDepthBlurFocusRangeMax ( c, 20000 )", "getDepthBlurFocusRangeMax",
         &ObjectCameraAttributes::depthBlurFocusRangeMax, 20000.0f},
        {"setDepthBlurFocusRangeMax ( c, 0/0 )", "getDepthBlurFocusRangeMax",
         &ObjectCameraAttributes::depthBlurFocusRangeMax, 0.0f},
        {"setDistortionFactor ( c, 1.5 )", "getDistortionFactor", &ObjectCameraAttributes::distortionFactor,
         1.0f},
        {"setDistortionAmplitude ( c, 0.25 )", "getDistortionAmplitude",
         &ObjectCameraAttributes::distortionAmplitude, 0.25f},
        {"setDistortionFrequency ( c, -3 )", "getDistortionFrequency",
         &ObjectCameraAttributes::distortionFrequency, -3.0f},
        {"setDistortionTiling ( c, 40 )", "getDistortionTiling", &ObjectCameraAttributes::distortionTiling,
         40.0f},
        {"setDistortionMapFactor ( c, 0 )", "getDistortionMapFactor",
         &ObjectCameraAttributes::distortionMapFactor, 0.0f},
        {"setDistortionMapAmplitude ( c, 0.3 )", "getDistortionMapAmplitude",
         &ObjectCameraAttributes::distortionMapAmplitude, 0.3f},
        {"setMinViewDistance ( c, -1 )", "getMinViewDistance", &ObjectCameraAttributes::minViewDistance,
         -1.0f},
        {"setMaxViewDistance ( c, 50 )", "getMaxViewDistance", &ObjectCameraAttributes::maxViewDistance,
         50.0f},
        {"setAspectRatioScale ( c, 2.5 )", "getAspectRatioScale", &ObjectCameraAttributes::aspectRatioScale,
         2.5f},
    };
    // The order of the rows matters to what follows: the map amplitude 0.3 set here is what the
    // check after the loop reads back under another map factor.
    for (const auto &t : cases)
    {
        const std::vector<f32> read =
            Numbers(RunOne(std::string("camera.") + t.setter + " trace ( camera." + t.getter + " ( c ) )"));
        // The field must match exactly. The getter's value is compared more loosely below because
        // it went through text.
        EXPECT_EQ(camera->*t.field, t.stored) << t.setter;
        ASSERT_EQ(read.size(), 1u) << t.setter;
        EXPECT_FLOAT_EQ(read[0], t.stored) << t.setter;
    }
    // The map amplitude reads back whatever the map factor.
    EXPECT_NEAR(
        Numbers(RunOne(
            "camera.setDistortionMapFactor ( c, 0.7 ) trace ( camera.getDistortionMapAmplitude ( c ) )"))[0],
        0.3f, 1e-6f);

    // Offsets are clamped to -64 to 64 and scales to 0 to 64. The offset goes through two locals
    // because Lua cuts a call in the middle of an argument list to its first result; the scale
    // comes last, so both its values are traced.
    EXPECT_EQ(
        RunOne(
            "camera.setDistortionMapUVOffset ( c, 100, -100 ) camera.setDistortionMapUVScale ( c, -1, 100 )\n"
            "local a, b = camera.getDistortionMapUVOffset ( c )\n"
            "trace ( a, b, camera.getDistortionMapUVScale ( c ) )"),
        "64 -64 0 64");
    EXPECT_EQ(camera->distortionMapUVOffset.x, 64.0f);
    EXPECT_EQ(camera->distortionMapUVScale.y, 64.0f);
    // Only the low byte of the mode counts: 257 is 256 + 1 and reads back as 1, the value of
    // kAddressingModeClamp.
    EXPECT_EQ(RunOne("camera.setDistortionMapAddressingMode ( c, 257, camera.kAddressingModeClamp )\n"
                     "trace ( camera.getDistortionMapAddressingMode ( c ) )"),
              "1 1");
    EXPECT_EQ(
        RunOne(
            "camera.setDistortionMeshClearColor ( c, 0.5, 2, -1 ) camera.enableDistortionMesh ( c, false )\n"
            "camera.setDistortionMeshClearFlag ( c, 0 ) trace ( camera.kMapTypeUnknown, "
            "camera.kMapTypeTexture, camera.kMapTypePixelMap, camera.kAddressingModeClamp, "
            "camera.kAddressingModeRepeat )"),
        "0 1 5 1 0");
    // Colour parts are clamped to 0 to 1 and scaled to a byte with the fraction cut off: 0.5 * 255
    // = 127.5 gives 127, 2 gives 255 and -1 gives 0.
    EXPECT_EQ(camera->distortionMeshClearColor[0], 127);
    EXPECT_EQ(camera->distortionMeshClearColor[1], 255);
    EXPECT_EQ(camera->distortionMeshClearColor[2], 0);
    EXPECT_EQ(camera->distortionMeshEnabled, 0);
    EXPECT_EQ(camera->distortionMeshClearFlag, 1) << "a boolean 0 is true";
    // The first part still holds 127 from the step before, so reading 0 afterwards proves that NaN
    // was stored as 0 and not just ignored.
    RunOne("camera.setDistortionMeshClearColor ( c, 0/0, 1, 1 )");
    EXPECT_EQ(camera->distortionMeshClearColor[0], 0) << "NaN";
}

// The resources are created under their full names, but the scripts give only "Ripples" or
// "Waves": the folder comes from the model whose handler runs the text. Reference counts show who
// holds each map after every change.
TEST_F(AIScriptAPI_CameraTest, TheDistortionMapIsFoundBesideTheModel)
{
    // The test keeps the reference it gets here until the end, so it can still read the count
    // after the camera has dropped the map.
    GFXTexture *texture =
        static_cast<GFXTexture *>(Factory()->CreateResource(kResourceTexture, String("Effects/Ripples")));
    GFXPixelMap *pixelMap =
        static_cast<GFXPixelMap *>(Factory()->CreateResource(kResourcePixelMap, String("Effects/Waves")));
    ASSERT_TRUE(texture && pixelMap);

    RunOne("camera.setDistortionMap ( c, 'Ripples', camera.kMapTypeTexture )");
    EXPECT_EQ(camera->GetDistortionMap(), texture);
    EXPECT_EQ(camera->distortionMapType, ObjectCameraAttributes::kMapTypeTexture);
    EXPECT_EQ(texture->GetRefCount(), 2u)
        << "the camera's reference beside the test's; the package keeps none";

    // A type of 2, a name not found and a texture's name given as a pixel map change nothing.
    for (const char *call :
         {"camera.setDistortionMap ( c, 'Waves', 2 )", "camera.setDistortionMap ( c, 'Missing', 1 )",
          "camera.setDistortionMap ( c, 'Missing', 5 )", "camera.setDistortionMap ( nil, '', 5 )",
          "camera.setDistortionMap ( tagged ( 'Plain' ), '', 5 )"})
    {
        // The texture set above must survive every call. "Waves" does exist, so in that call only
        // the type 2 can be the reason for refusal; the calls with an empty name, which clears the
        // map of a real camera, name no camera.
        RunOne(call);
        EXPECT_EQ(camera->GetDistortionMap(), texture) << call;
        EXPECT_EQ(camera->distortionMapType, ObjectCameraAttributes::kMapTypeTexture) << call;
    }

    // The type is cut to its low byte as well: 5 + 256 = 261 is taken as 5, the pixel map type.
    RunOne("camera.setDistortionMap ( c, 'Waves', camera.kMapTypePixelMap + 256 )");
    EXPECT_EQ(camera->GetDistortionMap(), pixelMap);
    EXPECT_EQ(camera->distortionMapType, ObjectCameraAttributes::kMapTypePixelMap);
    EXPECT_EQ(pixelMap->GetRefCount(), 2u);
    EXPECT_EQ(texture->GetRefCount(), 1u) << "the texture was dropped";

    // An empty name removes the map. The type then becomes unknown although the call asked for a
    // texture, so map and type stay in step.
    RunOne("camera.setDistortionMap ( c, '', camera.kMapTypeTexture )");
    EXPECT_EQ(camera->GetDistortionMap(), nullptr);
    EXPECT_EQ(camera->distortionMapType, ObjectCameraAttributes::kMapTypeUnknown);
    EXPECT_EQ(pixelMap->GetRefCount(), 1u);
    texture->Release();
    pixelMap->Release();
}

// The camera alone owns its distortion mesh. Script handles only name it: they add no reference
// and stop resolving once the mesh is gone.
TEST_F(AIScriptAPI_CameraTest, TheDistortionMeshAndItsHandles)
{
    EXPECT_EQ(RunOne("trace ( camera.getDistortionMesh ( c ) )"), "nil");
    // Counts are compared with this starting value, so temporary resources made by the fixture do
    // not matter.
    const u32 temporaries = Factory()->GetTemporaryResourceCount();
    // Every call gives a new handle, even for the same mesh. Scripts therefore can't compare
    // handles to find out whether they name the same mesh.
    EXPECT_EQ(RunOne("local m = camera.createDistortionMesh ( c )\n"
                     "trace ( handleKind ( m ), handleKind ( camera.getDistortionMesh ( c ) ), "
                     "tostring ( m ~= camera.getDistortionMesh ( c ) ) )"),
              "16 16 true");
    GFXMesh *mesh = camera->GetDistortionMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetRefCount(), 1u) << "the camera holds the only reference";
    EXPECT_EQ(Factory()->GetTemporaryResourceCount(), temporaries + 1);

    // Replacing the mesh frees the old one while a handle names it: the handle goes bad.
    EXPECT_EQ(
        RunOne("local m = camera.createDistortionMesh ( c )\n"
               "local n = camera.createDistortionMesh ( c )\n"
               "trace ( handleKind ( m ), handleKind ( n ), handleKind ( camera.getDistortionMesh ( c ) ) )"),
        "nil 16 16");
    // Three meshes have been created by now, one in the first script and two in the second, yet
    // only one more than at the start is alive.
    EXPECT_EQ(Factory()->GetTemporaryResourceCount(), temporaries + 1) << "the replaced meshes were freed";
    EXPECT_EQ(camera->GetDistortionMesh()->GetRefCount(), 1u);
}

// Checks through the matrix which aspect each function used. The results the scripts trace are
// ignored; what counts is that each of the four functions rebuilds the projection from the
// viewport, pixel aspect and render map of the moment.
TEST_F(AIScriptAPI_CameraTest, TheProjectionFollowsTheCurrentViewport)
{
    GFXRenderMap *map = static_cast<GFXRenderMap *>(Factory()->CreateTemporaryResource(kResourceRenderMap));
    ASSERT_NE(map, nullptr);
    // The target is changed by every case below, so its viewport is saved here and put back at the
    // end.
    const GFXViewport full = target->viewport;
    // The expected values rest on this size: a full viewport gives height over width, 32 / 64 =
    // 0.5.
    ASSERT_EQ(target->GetWidth(), 64);
    ASSERT_EQ(target->GetHeight(), 32);
    // {rotation, viewport width and height fractions, pixel aspect, render map} and the
    // inverse aspect the projection must have been built with; a negative one: none built.
    const struct
    {
        s16 rotation;
        f32 width, height, pixelAspect;
        bool renderMap;
        // Half the width gives 32 / 32 = 1. Half the height with a pixel aspect of 2 gives 16 / 64
        // / 2 = 0.125, while a pixel aspect of 0 counts as 1. With a render map set, the result is
        // 1 whatever the target's shape. A width of 0.0005 is 0.032 pixels, and no projection is
        // built.
        f32 inverseAspect;
    } cases[] = {
        {0, 1.0f, 1.0f, 1.0f, false, 0.5f},   {90, 1.0f, 1.0f, 1.0f, false, 0.5f},
        {-90, 1.0f, 1.0f, 1.0f, false, 0.5f}, {180, 0.5f, 1.0f, 1.0f, false, 1.0f},
        {0, 1.0f, 0.5f, 2.0f, false, 0.125f}, {0, 1.0f, 1.0f, 0.0f, false, 0.5f},
        {90, 1.0f, 1.0f, 1.0f, true, 1.0f},   {0, 0.0005f, 1.0f, 1.0f, false, -1.0f},
    };
    for (const auto &t : cases)
    {
        device->screenRotation = t.rotation;
        target->viewport.width = t.width;
        target->viewport.height = t.height;
        device->pixelAspectRatio = t.pixelAspect;
        camera->SetRenderMap(t.renderMap ? map : nullptr);
        // A second, untouched set of camera attributes supplies the matrix to compare with. Both
        // must keep the same field of view and view distances, so this test must not change the
        // camera's. In the case without a projection it is compared as constructed, with the
        // identity set on the camera.
        ObjectCameraAttributes expected;
        if (t.inverseAspect >= 0.0f)
            expected.UpdateProjection(t.inverseAspect, t.rotation);
        for (const char *call : {"projectPoint ( c, 0, 0, -1 )", "unprojectPoint ( c, 0, 0, 0 )",
                                 "isPointInFrustum ( c, 0, 0, -1 )", "isSphereInFrustum ( c, 0, 0, -1, 1 )"})
        {
            // Built for another view first, so each call must build its own; where none is
            // built the matrix must stay as it was.
            if (t.inverseAspect >= 0.0f)
                camera->UpdateProjection(7.0f, 0);
            else
                camera->projectionMatrix.SetIdentity();
            RunOne(std::string("trace ( camera.") + call + " )");
            for (u32 i = 0; i < 16; ++i)
                EXPECT_NEAR(camera->projectionMatrix.m[i], expected.projectionMatrix.m[i], 1e-5f)
                    << call << " rotation " << t.rotation << " width " << t.width << " element " << i;
        }
    }
    // The camera lets go of the render map before the test gives back its own reference.
    camera->SetRenderMap(nullptr);
    map->Release();
    target->viewport = full;
    device->pixelAspectRatio = 1.0f;
}

TEST_F(AIScriptAPI_CameraTest, UnprojectingAProjectedPointGivesItBackInEveryRotation)
{
    // All points have a negative z, which is in front of the camera, at near, middle and far
    // depths.
    const f32 points[][3] = {{0.5f, -0.3f, -5.0f}, {2.0f, 1.0f, -20.0f}, {-0.1f, 0.2f, -0.5f}};
    // Holds nine numbers for each of the rotations 0 and 90: three points of three coordinates.
    // The third coordinate of the second point at 90, for example, is at 9 + 3 * 1 + 2 = 14.
    std::vector<f32> unturned;
    // The order matters: 0 and 90 fill the reference values that 180 and -90 are then compared
    // with.
    for (const s16 rotation : {0, 90, 180, -90})
    {
        device->screenRotation = rotation;
        // Taken by reference because the index of the point is computed from its address within
        // the array; a copy would break that.
        for (const auto &p : points)
        {
            const std::vector<f32> projected = Project("projectPoint", p[0], p[1], p[2]);
            ASSERT_EQ(projected.size(), 3u);
            const std::vector<f32> back = Project("unprojectPoint", projected[0], projected[1], projected[2]);
            ASSERT_EQ(back.size(), 3u);
            // The allowed error grows with depth: 0.002 for the point at -20, but 0.00005 for the
            // one at -0.5.
            for (u32 i = 0; i < 3; ++i)
                EXPECT_NEAR(back[i], p[i], 1e-4f * std::fabs(p[2]))
                    << "rotation " << rotation << " axis " << i;
            // Projected points are given in the unturned view: 180 as 0, -90 as 90 (whose
            // aspect is the turned display's).
            if (rotation == 0 || rotation == 90)
                unturned.insert(unturned.end(), projected.begin(), projected.end());
            else
                for (u32 i = 0; i < 3; ++i)
                    EXPECT_NEAR(projected[i], unturned[(rotation == 180 ? 0 : 9) + 3 * (&p - points) + i],
                                1e-5f)
                        << "rotation " << rotation;
        }
    }
    // In front of the camera, the centre of the view projects to the centre.
    device->screenRotation = 0;
    const std::vector<f32> centre = Project("projectPoint", 0.0f, 0.0f, -10.0f);
    EXPECT_NEAR(centre[0], 0.0f, 1e-6f);
    EXPECT_NEAR(centre[1], 0.0f, 1e-6f);
}

TEST_F(AIScriptAPI_CameraTest, PointsOnAPlaneAndSpheresCrossingOneAreInside)
{
    // Run for its effect only: the call brings the camera's frustum up to date, and its planes are
    // read directly below.
    RunOne("trace ( camera.isPointInFrustum ( c, 0, 0, -1 ) )");
    // A point exactly on the right plane, in front of the camera, as the test computes it.
    const Plane &plane = camera->frustum.planes[Frustum::kRight];
    // The signed distance to the plane, positive on the inner side. It is computed in f32 because
    // the test needs a result of exactly 0, not merely a small one.
    const auto distance = [&](f32 x, f32 y, f32 z)
    { return plane.a * x + plane.b * y + plane.c * z + plane.d; };
    // (-c, a) is at right angles to the plane's normal (a, c) in the x-z plane: a * -10c + c * 10a
    // = 0. This gives a point on the plane, up to rounding, when b and d add nothing.
    f32 x = -plane.c * 10.0f, z = plane.a * 10.0f;
    if (z > 0.0f)
    {
        // Negating both coordinates keeps the direction along the plane but moves the point to
        // negative z, in front of the camera.
        x = -x;
        z = -z;
    }
    // z moves the distance by plane.c per unit: step it one float at a time towards 0.
    for (int step = 0; step < 64 && distance(x, 0.0f, z) != 0.0f; ++step)
        z = std::nextafter(z, (distance(x, 0.0f, z) > 0.0f) == (plane.c > 0.0f) ? -INFINITY : INFINITY);
    // The search gives up after 64 steps, so an exact hit is checked here. Without it the boundary
    // checks below would prove nothing.
    ASSERT_EQ(distance(x, 0.0f, z), 0.0f);
    const std::string onPlane = Text(x) + ", 0, " + Text(z);
    // A distance of exactly 0 counts as inside for a point.
    EXPECT_EQ(RunOne("trace ( camera.isPointInFrustum ( c, " + onPlane + " ) )"), "true");
    // Moved out along the plane's normal it is outside.
    const std::string outside = Text(x - plane.a) + ", " + Text(-plane.b) + ", " + Text(z - plane.c);
    EXPECT_EQ(RunOne("trace ( camera.isPointInFrustum ( c, " + outside + " ) )"), "false");

    // A sphere there whose radius is exactly its centre's distance behind the plane touches
    // it from outside; twice that radius crosses it.
    const f32 behind = -distance(x - plane.a, -plane.b, z - plane.c);
    ASSERT_GT(behind, 0.0f);
    // Spheres treat the boundary the other way from points: one that only touches the plane is
    // outside, and it must reach past it to count.
    EXPECT_EQ(RunOne("trace ( camera.isSphereInFrustum ( c, " + outside + ", " + Text(behind) +
                     " ), "
                     "camera.isSphereInFrustum ( c, " +
                     outside + ", " + Text(2.0f * behind) + " ) )"),
              "false true");
    // The point at -1001 lies beyond the far distance of 1000 and the one at z = 1 is behind the
    // camera. A sphere at z = 1 with radius 2 reaches to -1, past the near distance of 0.1, and so
    // is inside; with radius -2 it is not.
    EXPECT_EQ(
        RunOne("trace ( camera.isPointInFrustum ( c, 0, 0, -1001 ), camera.isPointInFrustum ( c, 0, 0, 1 ), "
               "camera.isSphereInFrustum ( c, 0, 0, 1, 2 ), camera.isSphereInFrustum ( c, 0, 0, 1, -2 ) )"),
        "false false true false");
}

TEST_F(AIScriptAPI_CameraTest, ObjectsThatAreNotCamerasAndBadHandlesGiveNeutralResults)
{
    // Four traces give four lines. The first has seven zeros from six calls, since the UV scale
    // comes last and gives two values.
    const char *const getters =
        "trace ( camera.getFieldOfView ( h ), camera.getMinViewDistance ( h ), camera.getAspectRatioScale ( "
        "h ), "
        "camera.getDistortionTiling ( h ), camera.getDepthBlurFocusRangeMax ( h ), "
        "camera.getDistortionMapUVScale ( h ) )\n"
        "trace ( camera.getDistortionMapAddressingMode ( h ) )\n"
        "trace ( camera.projectPoint ( h, 1, 2, 3 ) )\n"
        "trace ( camera.unprojectPoint ( h, 1, 2, 3 ) )\n"
        "trace ( camera.isPointInFrustum ( h, 0, 0, -1 ), camera.isSphereInFrustum ( h, 0, 0, -1, 5 ), "
        "camera.getDistortionMesh ( h ), camera.createDistortionMesh ( h ) )";
    const u32 temporaries = Factory()->GetTemporaryResourceCount();
    // These values differ from a new camera's, such as tiling 3 against 1 and the mesh switched
    // off against on. A setter that reached the real camera by mistake would show in the checks
    // after the loop.
    const char *const setters =
        "camera.setFieldOfView ( h, 10 ) camera.setDistortionTiling ( h, 3 ) "
        "camera.setDistortionMapUVScale ( h, 2, 2 ) camera.enableDistortionMesh ( h, false ) "
        "camera.setDistortionMeshClearColor ( h, 1, 1, 1 )\n";
    const std::vector<std::string> expected = {"0 0 0 0 0 0 0", "0 0", "0 0 0", "0 0 0",
                                               "false false nil nil"};
    // Covers a live object without camera attributes, values that are no handles at all (nil, a
    // number, a table) and handles from the test package. Run is used directly because RunOne
    // accepts only a single traced line.
    for (const char *handle : {"tagged ( 'Plain' )", "nil", "7", "testPackage.handle ( 3 )",
                               "testPackage.handle ( 5 )", "testPackage.handle ( 8 )", "{ }"})
        EXPECT_EQ(Run(objectInstance, std::string(ScriptTaggedObjects::kTraceAsText) + "local h = " + handle +
                                          "\n" + setters + getters),
                  expected)
            << handle;
    EXPECT_EQ(camera->distortionTiling, 1.0f);
    EXPECT_EQ(camera->distortionMeshEnabled, 1);
    EXPECT_EQ(Factory()->GetTemporaryResourceCount(), temporaries) << "no mesh was made";
}
