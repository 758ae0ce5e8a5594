// The camera attribute: its record block by version, the render map it holds, the copy, and
// the projection, view and frustum it derives from its object.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Frustum.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// Clip-space x and y of a view-space point, divided by w.
Vector3 Project(const Matrix44 &m, const Vector3 &point)
{
    return m.TransformCoord(point);
}
} // namespace

// SetUp makes one object with a camera attribute; the tests change fields of the camera or the
// transform of the object and then call UpdateProjection or UpdateView. Matrices are mostly judged
// by where they send chosen points. The record tests write a block to a new file, rewind it and
// load it under a chosen version. The camera counts a reference on the maps it holds, so the tests
// empty the slot before they give up their own.
class ObjectCameraAttributesTest : public ObjectFixture
{
  protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        object = Make(Object::kAttributeCamera, 1);
        camera = static_cast<ObjectCameraAttributes *>(object->GetAttribute(Object::kKindCamera));
        ASSERT_NE(camera, nullptr);
    }
    void TearDown() override
    {
        object->Release();
        ObjectFixture::TearDown();
    }
    void Open(File &file)
    {
        // The serial number gives each call its own file, so the cases of one test do not share
        // one.
        ASSERT_TRUE(file.OpenForWrite(Data("camera" + std::to_string(++serial)).c_str(), true, 128));
    }
    // A camera block with every field of the newest form; `version` decides what is read.
    void WriteBlock(File &file, const char *renderMap, f32 focusMax)
    {
        file.BeginWriteChunk();
        // Field of view 0.5, near distance 0.25 and far distance 500, then the render map's name
        // and nine more floats. The tests rely on the fourth of these, the upper focus range, the
        // eighth, distortion tiling, and the last, velocity blur.
        for (f32 v : {0.5f, 0.25f, 500.0f})
            file.WriteFloat(v);
        file.WriteString(String(renderMap));
        for (f32 v : {0.1f, 0.2f, 3.0f, focusMax, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f})
            file.WriteFloat(v);
        file.EndWriteChunk();
    }

    Object *object = nullptr;
    ObjectCameraAttributes *camera = nullptr;
    int serial = 0;
};

TEST_F(ObjectCameraAttributesTest, BlockVersionsReadTheirFields)
{
    struct Case
    {
        u32 version;
        f32 fieldOfView;
        f32 focusMax;
        f32 distortionTiling;
        f32 velocityBlur;
    };
    // Version 18 takes none of the three leading view values and keeps the defaults, 19 reads the
    // field of view, 36 also gets the tiling of 0.6 and 39 the velocity blur of 0.7. The default
    // of 0.38397 is 22 degrees in radians.
    const Case cases[] = {
        {18, 0.38397244f, 9999.0f, 1.0f, 0.0f},
        {19, 0.5f, 9999.0f, 1.0f, 0.0f},
        {36, 0.5f, 9999.0f, 0.6f, 0.0f},
        {39, 0.5f, 9999.0f, 0.6f, 0.7f},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.version);
        // A new camera for each version, as fields that a version does not read must show their
        // defaults rather than the values of the last case.
        Object *fresh = Make(Object::kAttributeCamera, 2);
        auto *cam = static_cast<ObjectCameraAttributes *>(fresh->GetAttribute(Object::kKindCamera));
        File file;
        Open(file);
        WriteBlock(file, "", 20000.0f);
        const u32 end = file.GetSize();
        // A value after the block: Load must stop at the block's end even when an older version
        // leaves fields unread, and must not run into this.
        file.WriteUInt32(0xDEADBEEF);
        file.SetCursor(0);
        EXPECT_TRUE(cam->Load(file, c.version));
        EXPECT_EQ(file.GetCursor(), end);
        EXPECT_FLOAT_EQ(cam->fieldOfView, c.fieldOfView);
        EXPECT_FLOAT_EQ(cam->depthBlurFocusRangeMax, c.focusMax) << "20000 loads as 9999";
        EXPECT_FLOAT_EQ(cam->distortionTiling, c.distortionTiling);
        EXPECT_FLOAT_EQ(cam->velocityBlurFactor, c.velocityBlur);
        if (c.version == 18)
        {
            EXPECT_FLOAT_EQ(cam->minViewDistance, 0.1f);
            EXPECT_FLOAT_EQ(cam->maxViewDistance, 1000.0f);
            EXPECT_FLOAT_EQ(cam->distortionAmplitude, 0.01f);
        }
        fresh->Release();
    }
}

TEST_F(ObjectCameraAttributesTest, SaveAndLoadRoundTripWithTheRenderMap)
{
    Resource *map =
        kernel->GetResourceFactory()->CreateResource(kResourceRenderMap, String("@@ImPOrT@@Mirror"));
    ASSERT_NE(map, nullptr);
    camera->SetRenderMap(static_cast<GFXRenderMap *>(map));
    camera->fieldOfView = 0.7f;
    camera->maxViewDistance = 300.0f;
    camera->depthBlurFocusRangeMin = 4.0f;
    camera->velocityBlurFactor = 0.25f;
    camera->distortionFrequency = 2.0f;
    File file;
    Open(file);
    ASSERT_TRUE(camera->Save(file));
    // The length is passed because the block contains zero bytes, at which a plain C string would
    // end.
    const std::string bytes((const char *)file.GetData(), file.GetSize());
    EXPECT_NE(bytes.find("@@ImPOrT@@Mirror"), std::string::npos) << "the render map name is written whole";

    Object *copy = Make(Object::kAttributeCamera, 2);
    auto *loaded = static_cast<ObjectCameraAttributes *>(copy->GetAttribute(Object::kKindCamera));
    file.SetCursor(0);
    ASSERT_TRUE(loaded->Load(file, Object::kRecordVersion));
    // The block stores a name; the load resolves it to the resource that already exists instead of
    // making a second.
    EXPECT_EQ(loaded->GetRenderMap(), map);
    EXPECT_FLOAT_EQ(loaded->fieldOfView, 0.7f);
    EXPECT_FLOAT_EQ(loaded->maxViewDistance, 300.0f);
    EXPECT_FLOAT_EQ(loaded->depthBlurFocusRangeMin, 4.0f);
    EXPECT_FLOAT_EQ(loaded->velocityBlurFactor, 0.25f);
    EXPECT_FLOAT_EQ(loaded->distortionFrequency, 2.0f);
    copy->Release();
    // copy has given up its reference by now and the camera does so here, so just the creator's
    // one is left.
    camera->SetRenderMap(nullptr);
    EXPECT_EQ(map->GetRefCount(), 1u);
    map->Release();
}

TEST_F(ObjectCameraAttributesTest, MissingRenderMapIsWarnedAndTheCameraDrawsToTheScreen)
{
    File file;
    Open(file);
    WriteBlock(file, "Missing", 100.0f);
    file.SetCursor(0);
    ASSERT_TRUE(camera->Load(file, Object::kRecordVersion));
    EXPECT_EQ(camera->GetRenderMap(), nullptr);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Could not load render map : 'Missing'"));
    EXPECT_FLOAT_EQ(camera->velocityBlurFactor, 0.7f) << "the fields after the name still read";
}

TEST_F(ObjectCameraAttributesTest, RenderMapIsListedOnce)
{
    Resource *map = kernel->GetResourceFactory()->CreateResource(kResourceRenderMap, String("Mirror"));
    camera->SetRenderMap(static_cast<GFXRenderMap *>(map));
    ResourceReferenceList list;
    // The result says whether the list grew: a texture query skips the render map, the first
    // matching query adds it and a repeat finds it there.
    EXPECT_FALSE(camera->ListReferencedResources(kResourceTexture, list, false, false));
    EXPECT_TRUE(camera->ListReferencedResources(kResourceRenderMap, list, false, false));
    EXPECT_FALSE(camera->ListReferencedResources(kResourceRenderMap, list, false, false));
    EXPECT_FALSE(camera->ListReferencedResources(Resource::kAllTypes, list, true, false)) << "not modified";
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.items[0].type, kResourceRenderMap);
    camera->SetRenderMap(nullptr);
    map->Release();
}

TEST_F(ObjectCameraAttributesTest, CopyTakesTheViewAndEffectsButNotTheAspectRatioScale)
{
    Object *source = Make(Object::kAttributeCamera, 2);
    auto *from = static_cast<ObjectCameraAttributes *>(source->GetAttribute(Object::kKindCamera));
    from->fieldOfView = 0.9f;
    from->minViewDistance = 2.0f;
    from->maxViewDistance = 50.0f;
    from->aspectRatioScale = 3.0f;
    from->motionBlurFactor = 0.5f;
    from->distortionMapUVScale = {4.0f, 5.0f};
    from->distortionMapAddressingModeV = ObjectCameraAttributes::kAddressingModeClamp;
    // aspectRatioScale is 3 in the source and stays at the camera's own 1; the checked fields
    // among the others are taken over.
    ASSERT_TRUE(camera->CopyFrom(*source));
    EXPECT_FLOAT_EQ(camera->fieldOfView, 0.9f);
    EXPECT_FLOAT_EQ(camera->minViewDistance, 2.0f);
    EXPECT_FLOAT_EQ(camera->maxViewDistance, 50.0f);
    EXPECT_FLOAT_EQ(camera->aspectRatioScale, 1.0f);
    EXPECT_FLOAT_EQ(camera->motionBlurFactor, 0.5f);
    EXPECT_FLOAT_EQ(camera->distortionMapUVScale.y, 5.0f);
    EXPECT_EQ(camera->distortionMapAddressingModeV, ObjectCameraAttributes::kAddressingModeClamp);
    // An object without a camera is not an error: CopyFrom returns true and leaves the fields as
    // they are.
    Object *plain = Make(0, 3);
    EXPECT_TRUE(camera->CopyFrom(*plain));
    EXPECT_FLOAT_EQ(camera->fieldOfView, 0.9f) << "nothing to copy from an object without camera";
    plain->Release();
    source->Release();
}

TEST_F(ObjectCameraAttributesTest, EnteringASceneEmptiesTheOcclusionQueries)
{
    // Fills one list, one table, the counter and a state by hand, so that an OnEnterScene that
    // skipped one of them would show.
    camera->occlusionQueryLists[1].Add(7);
    camera->occlusionQueryTables[0].Add(1, 2);
    camera->occlusionQueryCount = 3;
    camera->occlusionQueryState[0] = 1;
    camera->OnEnterScene();
    EXPECT_EQ(camera->occlusionQueryLists[1].count, 0u);
    EXPECT_EQ(camera->occlusionQueryTables[0].keys.count, 0u);
    EXPECT_EQ(camera->GetOcclusionQueryCount(), 0u);
    EXPECT_EQ(camera->occlusionQueryState[0], 0);
}

TEST_F(ObjectCameraAttributesTest, PlainProjectionAndDisplayRotation)
{
    const f32 v = camera->fieldOfView;
    camera->UpdateProjection(1.0f, 0);
    const Matrix44 plain = camera->projectionMatrix;
    // The field of view is used as the half angle: with 22 degrees the scale is 1 / tan(22°),
    // about 2.475, and an inverse aspect of 1 makes both axes equal.
    EXPECT_FLOAT_EQ(plain.m[0], 1.0f / std::tan(v));
    EXPECT_FLOAT_EQ(plain.m[5], 1.0f / std::tan(v));
    camera->aspectRatioScale = 2.0f;
    camera->UpdateProjection(0.75f, 0);
    EXPECT_FLOAT_EQ(camera->projectionMatrix.m[0], 1.5f / std::tan(v)) << "h = v · scale · x";
    camera->aspectRatioScale = 1.0f;

    // A point to the right of the view axis goes up or down on a display turned by 90.
    const Vector3 right = {1.0f, 0.0f, -5.0f};
    const Vector3 unturned = Project(plain, right);
    camera->UpdateProjection(1.0f, 90);
    const Vector3 turned = Project(camera->projectionMatrix, right);
    // unturned.x is 2.475 / 5, about 0.495; after the quarter turn that amount appears on y, with
    // x at 0 and the depth unchanged. The sign is left open by fabs.
    EXPECT_NEAR(turned.x, 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(turned.y), unturned.x, 1e-5f);
    EXPECT_NEAR(turned.z, unturned.z, 1e-5f);
    camera->UpdateProjection(1.0f, 180);
    EXPECT_NEAR(Project(camera->projectionMatrix, right).x, -unturned.x, 1e-5f);
    // At 90 degrees the inverse aspect is inverted: 2 gives the horizontal scale of 0.5.
    camera->UpdateProjection(2.0f, 90);
    EXPECT_NEAR(std::fabs(Project(camera->projectionMatrix, right).y), 0.5f * unturned.x, 1e-5f);
    // 45 is not a quarter turn, so it is treated like 0 and the matrix equals the unturned one.
    camera->UpdateProjection(1.0f, 45);
    for (u32 i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(camera->projectionMatrix.m[i], plain.m[i]) << i;
}

TEST_F(ObjectCameraAttributesTest, SubViewWindowAndStereoOffsetShiftTheFrustum)
{
    camera->UpdateProjection(1.0f, 0);
    const Matrix44 full = camera->projectionMatrix;
    const f32 n = camera->minViewDistance;
    // Half the extent of the view on the near plane: 0.1 · tan(22°), about 0.0404.
    const f32 t = n * std::tan(camera->fieldOfView);
    // The left edge of the full view and its centre are the edges of the left half.
    const Vector3 leftEdge = {-t, 0.0f, -n};
    const Vector3 centre = {0.0f, 0.0f, -n};
    EXPECT_NEAR(Project(full, leftEdge).x, -1.0f, 1e-4f);
    // Element 2 is the width of the window: 0.5 keeps the left half, so the old centre becomes the
    // right edge at 1. It goes back to 1 before the stereo part.
    camera->subViewWindow[2] = 0.5f;
    camera->UpdateProjection(1.0f, 0);
    EXPECT_NEAR(Project(camera->projectionMatrix, leftEdge).x, -1.0f, 1e-4f);
    EXPECT_NEAR(Project(camera->projectionMatrix, centre).x, 1.0f, 1e-4f);
    camera->subViewWindow[2] = 1.0f;

    // The eye offset moves the frustum's centre sideways by s = n·offset·n/(n + convergence).
    camera->stereoEyeOffset = 0.5f;
    camera->stereoConvergence = 10.0f;
    camera->UpdateProjection(1.0f, 0);
    // With n = 0.1 this is 0.05 · 0.1 / 10.1, about 0.0005. Both the centre and the right edge
    // move by it, so the frustum is shifted and not widened.
    const f32 s = (n * 0.5f) * n / (n + 10.0f);
    EXPECT_NEAR(Project(camera->projectionMatrix, {s, 0.0f, -n}).x, 0.0f, 1e-4f);
    EXPECT_NEAR(Project(camera->projectionMatrix, {s + t, 0.0f, -n}).x, 1.0f, 1e-4f);
}

TEST_F(ObjectCameraAttributesTest, ViewFollowsTheObjectAndItsScale)
{
    object->transform.SetTranslation({0.0f, 0.0f, 10.0f}, Transform::kParentSpace);
    camera->UpdateProjection(1.0f, 0);
    EXPECT_FLOAT_EQ(camera->viewPlaneScale, 2.0f * std::tan(camera->fieldOfView));
    EXPECT_FLOAT_EQ(camera->inverseViewPlaneScale, 1.0f / camera->viewPlaneScale);
    // The camera is at z = 10 looking down -z, so a point at z = 5 lies 5 ahead, at -5 in view
    // space.
    const Vector3 inView = camera->viewMatrix.TransformPoint({1.0f, 0.0f, 5.0f});
    EXPECT_NEAR(inView.x, 1.0f, 1e-5f);
    EXPECT_NEAR(inView.z, -5.0f, 1e-5f);

    // Scaled by 2 on x, a world unit covers twice the view: the view spans half as far.
    object->transform.scale = {2.0f, 1.0f, 1.0f};
    // The scale was written straight into the transform, so the view has to be brought up to date
    // by hand.
    camera->UpdateView();
    EXPECT_NEAR(camera->viewMatrix.TransformPoint({1.0f, 0.0f, 5.0f}).x, 2.0f, 1e-5f);

    // The frustum keeps exactly the points the view-projection matrix maps into clip space.
    object->transform.scale = {1.0f, 1.0f, 1.0f};
    Quaternion turn;
    turn.SetFromEulerAngles(0.0f, 0.6f, 0.0f);
    object->transform.SetRotation(turn, Transform::kParentSpace);
    // viewMatrix is read next without UpdateView or UpdateProjection, so this call has to carry
    // the new rotation through to the camera.
    object->UpdateTransforms(true);
    // The camera looks down its object's -z axis.
    const Vector3 axis = object->transform.GetGlobalZAxis();
    const Vector3 ahead =
        camera->viewMatrix.TransformPoint({-5.0f * axis.x, -5.0f * axis.y, 10.0f - 5.0f * axis.z});
    EXPECT_NEAR(ahead.x, 0.0f, 1e-4f);
    EXPECT_NEAR(ahead.y, 0.0f, 1e-4f);
    EXPECT_NEAR(ahead.z, -5.0f, 1e-4f);
    u32 inside = 0;
    for (int x = -40; x <= 40; x += 7)
    {
        for (int z = -40; z <= 40; z += 7)
        {
            const Vector3 p = {(f32)x, 1.0f, (f32)z};
            const Vector4 clip = camera->viewProjectionMatrix.TransformVector4({p.x, p.y, p.z, 1.0f});
            // A point is in view when x, y and z each lie strictly between -w and w; w > 0 drops
            // points behind the camera.
            const bool clipped = clip.w > 0.0f && std::fabs(clip.x) < clip.w && std::fabs(clip.y) < clip.w &&
                                 std::fabs(clip.z) < clip.w;
            // A box whose corners coincide lets the box test answer for a single point.
            const BoundingBox point = {p, p};
            const bool kept = camera->frustum.ClassifyBox(point) != Frustum::kOutside;
            EXPECT_EQ(kept, clipped) << x << " " << z;
            inside += kept;
        }
    }
    // Guards against an empty comparison: were every point outside, the loop would agree without
    // proving anything.
    EXPECT_GT(inside, 3u);
}

TEST_F(ObjectCameraAttributesTest, EveryInputOfTheMatricesRebuildsThemAndNothingElseDoes)
{
    Object *parent = Make(0, 2);
    object->SetParent(parent, false);
    camera->UpdateProjection(1.0f, 0);
    // The reference result. The original values in the table belong to it, so each input must be
    // restored before the next one is tried.
    const Matrix44 built = camera->viewProjectionMatrix;
    // Each change is made behind the attribute's back (no transform notification, only the
    // transform's own dirty mark), then undone.
    const struct
    {
        const char *name;
        std::function<void(f32)> set;
        f32 changed, original;
    } inputs[] = {
        {"field of view", [&](f32 v) { camera->fieldOfView = v; }, 0.5f, camera->fieldOfView},
        {"aspect scale", [&](f32 v) { camera->aspectRatioScale = v; }, 2.0f, 1.0f},
        {"near", [&](f32 v) { camera->minViewDistance = v; }, 0.5f, camera->minViewDistance},
        {"far", [&](f32 v) { camera->maxViewDistance = v; }, 50.0f, camera->maxViewDistance},
        {"sub-view", [&](f32 v) { camera->subViewWindow[2] = v; }, 0.5f, 1.0f},
        {"eye offset", [&](f32 v) { camera->stereoEyeOffset = v; }, 0.5f, 0.0f},
        {"translation",
         [&](f32 v)
         {
             object->transform.translation.x = v;
             object->transform.flags |= Transform::kDirty;
         },
         3.0f, 0.0f},
        {"scale", [&](f32 v) { object->transform.scale.y = v; }, 2.0f, 1.0f},
        {"parent's place",
         [&](f32 v)
         {
             // The object does not move within its parent; its global place changes, and the
             // camera must notice that too.
             parent->transform.SetTranslation({0.0f, v, 0.0f}, Transform::kParentSpace);
             object->transform.flags |= Transform::kDirty;
         },
         4.0f, 0.0f},
    };
    for (const auto &input : inputs)
    {
        input.set(input.changed);
        // The arguments stay 1 and 0, so a different matrix can come just from the changed input.
        camera->UpdateProjection(1.0f, 0);
        bool differs = false;
        for (u32 i = 0; i < 16; ++i)
            differs = differs || camera->viewProjectionMatrix.m[i] != built.m[i];
        EXPECT_TRUE(differs) << input.name;
        input.set(input.original);
        camera->UpdateProjection(1.0f, 0);
        for (u32 i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(camera->viewProjectionMatrix.m[i], built.m[i]) << input.name << " " << i;
    }
    // Here the inputs are the arguments themselves: inverse aspect 0.5, and a display turned by
    // 90.
    for (const auto &view : {std::make_pair(0.5f, 0), std::make_pair(1.0f, 90)})
    {
        camera->UpdateProjection(view.first, view.second);
        EXPECT_NE(camera->viewProjectionMatrix.m[0] + camera->viewProjectionMatrix.m[1],
                  built.m[0] + built.m[1])
            << view.first << " " << view.second;
    }
    object->SetParent(nullptr, false);
    parent->Release();
}

TEST_F(ObjectCameraAttributesTest, BoxIsAPointAtTheOrigin)
{
    // Starts out non-zero, so a GetBoundingBox that wrote nothing would be caught.
    BoundingBox box = {{1, 2, 3}, {4, 5, 6}};
    EXPECT_TRUE(camera->GetBoundingBox(box));
    EXPECT_TRUE(box.IsZero());
}

TEST_F(ObjectCameraAttributesTest, DistortionMapSlotHoldsOneKindAtATime)
{
    ResourceFactory *factory = kernel->GetResourceFactory();
    Resource *texture = factory->CreateResource(kResourceTexture, String("Ripple"));
    Resource *pixels = factory->CreateResource(kResourcePixelMap, String("Drawn"));
    camera->SetDistortionMapTexture(static_cast<GFXTexture *>(texture));
    EXPECT_EQ(camera->GetDistortionMap(), texture);
    EXPECT_EQ(camera->distortionMapType, ObjectCameraAttributes::kMapTypeTexture);
    camera->SetDistortionMapTexture(static_cast<GFXTexture *>(texture));
    EXPECT_EQ(texture->GetRefCount(), 2u) << "the same map again holds it once";
    camera->SetDistortionMapPixelMap(static_cast<GFXPixelMap *>(pixels));
    EXPECT_EQ(camera->GetDistortionMap(), pixels);
    EXPECT_EQ(camera->distortionMapType, ObjectCameraAttributes::kMapTypePixelMap);
    EXPECT_EQ(texture->GetRefCount(), 1u);
    // The texture setter with null empties the slot even though a pixel map is in it, and releases
    // that map.
    camera->SetDistortionMapTexture(nullptr);
    EXPECT_EQ(camera->GetDistortionMap(), nullptr);
    EXPECT_EQ(camera->distortionMapType, ObjectCameraAttributes::kMapTypeUnknown);
    EXPECT_EQ(pixels->GetRefCount(), 1u);
    texture->Release();
    pixels->Release();
}
