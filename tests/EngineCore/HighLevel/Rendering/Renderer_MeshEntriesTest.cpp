// Mesh entries: fog decisions, the screen-size fades, billboard matrices, the depth
// pre-pass of transparent meshes, the outline pass and the skinning list.
#include <cmath>

#include "EngineCore/HighLevel/Rendering/RendererFixture.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeletonInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// The cases render into the fixture's scene, mostly as whole frames, and then read what the
// renderer left behind: the device's draw counter and matrices, the entry lists, or a value
// sampled in mid-frame. For such samples a pass observer is installed that receives the test
// object as its context. It writes fog settings into the renderer or copies device state into the
// fields here, which the test body compares once the frame has returned. Settings made by one case
// row stay in place until the next row overwrites them.
class RendererMeshEntriesTest : public RendererFixture
{
  protected:
    // Draw calls of one frame.
    u32 CountDraws()
    {
        // Zeroed first so that the result covers this frame alone, whatever the test drew before.
        device->frameStatistics.drawCalls = 0;
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and cannot stand
        // in a function that returns a count.
        EXPECT_TRUE(renderer->RenderFrame(scene, true));
        return device->frameStatistics.drawCalls;
    }

  public:
    // Public, because the observer lambdas run inside the test class derived from this one and
    // reach the fields through a pointer to this base, which protected access would refuse.
    u8 seen = 0;
    f32 fogLevel = 0.0f;
    bool distanceFog = false;
};

TEST_F(RendererMeshEntriesTest, FadesByScreenSize)
{
    // The fade is 1 up to the lower bound, 0 from the upper bound on, and linear between them: for
    // 0.2 it is (0.3 - 0.2) / (0.3 - 0.1) = 0.5. Both bounds appear as rows of their own to pin
    // the edges.
    const struct
    {
        f32 size;
        f32 fade;
    } normalRows[] = {{0.05f, 1.0f}, {0.1f, 1.0f}, {0.2f, 0.5f}, {0.3f, 0.0f}, {0.9f, 0.0f}};
    for (const auto &row : normalRows)
        EXPECT_NEAR(Renderer::ComputeNormalMapFade(row.size, 0.1f, 0.3f), row.fade, 1e-5f) << row.size;
    // Without an override the small object's specular word is black at the fade amount.
    EXPECT_EQ(Renderer::ComputeSpecularFade(0xFFFFFFFFu, 0, 0.05f, 0.1f, 0.3f), 0x000000FFu);
    // 0.2 lies halfway between the bounds, so the amount is 0.5 and 255 * 0.5 = 127.5 is expected
    // as 0x7F in the low byte.
    EXPECT_EQ(Renderer::ComputeSpecularFade(0xFFFFFFFFu, 0, 0.2f, 0.1f, 0.3f), 0x0000007Fu);
    EXPECT_EQ(Renderer::ComputeSpecularFade(0xFFFFFFFFu, 0, 0.5f, 0.1f, 0.3f), 0u) << "large: unchanged";
    // With an override factor the blended colour fades to black and the factor is forced.
    EXPECT_EQ(Renderer::ComputeSpecularFade(0x000000FFu, 0xFF0000FFu, 0.2f, 0.1f, 0.3f), 0x800000FFu);
}

TEST_F(RendererMeshEntriesTest, HeightFogOnlyReachesSubsetsBelowItsLevel)
{
    GFXMaterial *material = NewMaterial();
    // The flag stays set for all three rows, so differing results come from the fog level and the
    // distance switch alone.
    material->SetMaterialFlag(0x400, true);
    PlaceShape({0.0f, 0.0f, 0.0f}, material);
    // The box reaches from -1 to 1 in its own space.
    const struct
    {
        // Level -2 lies under the whole box and gives no fog, while level 0 cuts through it. With
        // distance fog on, the box is fogged even at level -2, and the height bit is then expected
        // as well.
        f32 level;
        bool distance;
        u8 expected;
    } rows[] = {{-2.0f, false, 0}, {0.0f, false, 3}, {-2.0f, true, 3}};
    for (const auto &row : rows)
    {
        // The lambda captures nothing; the test object travels as the context argument and is cast
        // back inside.
        renderer->SetPassObserver(
            [](void *context, u32 pass)
            {
                RendererMeshEntriesTest *test = static_cast<RendererMeshEntriesTest *>(context);
                if (pass == Renderer::kPassOpaque)
                {
                    // Written at the opaque pass rather than before RenderFrame, so the values
                    // hold when the box is drawn even if the frame sets up its own fog earlier.
                    test->renderer->heightFogOn = 1;
                    test->renderer->distanceFogOn = test->distanceFog;
                    test->renderer->heightFogLevel = test->fogLevel;
                }
                // The capture pass is where the state left by the opaque draw is sampled. The
                // shift binds tighter than the OR, so bit 0 is fogEnabled and bit 1 is heightFog:
                // both on give 1 | 2 = 3.
                if (pass == Renderer::kPassCaptureScreen)
                    test->seen = u8(test->device->fogEnabled | test->device->heightFog << 1);
            },
            this);
        fogLevel = row.level;
        distanceFog = row.distance;
        // No row expects 0xFF, so an observer that never reached the capture pass fails the row
        // instead of passing on the value of the row before.
        seen = 0xFF;
        renderer->RenderFrame(scene, true);
        EXPECT_EQ(seen, row.expected) << row.level << " " << row.distance;
    }
}

TEST_F(RendererMeshEntriesTest, BillboardsFaceTheCamera)
{
    Object *object = PlaceShape({3.0f, 1.0f, 0.0f});
    GFXMeshInstance *instance = ShapeOf(object)->GetMeshInstance();
    Quaternion turn;
    // Turning about two axes tilts the camera's up axis away from the world's, which lets the
    // checks tell a billboard aligned to the camera from an upright one.
    turn.SetFromEulerAngles(0.3f, 0.0f, 0.2f);
    camera->transform.SetRotation(turn, Transform::kGlobalSpace);
    camera->UpdateTransforms(true);
    const Vector3 toCamera =
        camera->transform.GetGlobalTranslation() - object->transform.GetGlobalTranslation();
    // The direction is left unnormalised, so the dot products below are divided by this length; a
    // quotient of 1 then means that the two vectors are parallel.
    const f32 length = std::sqrt(toCamera.x * toCamera.x + toCamera.y * toCamera.y + toCamera.z * toCamera.z);
    for (u32 option : {0x2u, 0x10u})
    {
        // Assigned, not ORed in, so that each round runs with one billboard option alone.
        instance->options = option;
        renderer->SetupObjectMatrix(camera, object, instance);
        const Matrix44 &m = device->modelMatrix;
        // Each axis takes four consecutive floats: X starts at 0, Y at 4, Z at 8, and the
        // translation at 12. Facing the camera must change the axes but keep the object's place,
        // hence the 3 expected in m[12].
        const Vector3 x = {m.m[0], m.m[1], m.m[2]}, y = {m.m[4], m.m[5], m.m[6]},
                      z = {m.m[8], m.m[9], m.m[10]};
        EXPECT_FLOAT_EQ(m.m[12], 3.0f);
        EXPECT_NEAR(x.x * y.x + x.y * y.y + x.z * y.z, 0.0f, 1e-5f);
        EXPECT_NEAR(x.x * z.x + x.y * z.y + x.z * z.z, 0.0f, 1e-5f);
        if (option == 0x2)
        {
            // Z towards the camera, X across the camera's up axis.
            EXPECT_NEAR((z.x * toCamera.x + z.y * toCamera.y + z.z * toCamera.z) / length, 1.0f, 1e-5f);
            const Vector3 up = camera->transform.GetGlobalYAxis();
            EXPECT_NEAR(x.x * up.x + x.y * up.y + x.z * up.z, 0.0f, 1e-5f);
        }
        else
        {
            // Upright about the object's Y axis, Z towards the camera in the horizontal plane.
            EXPECT_NEAR(y.y, 1.0f, 1e-5f);
            // The length leaves out the height difference. Dividing by the full length would give
            // less than 1 as soon as the camera is higher or lower than the object, although the
            // billboard faces it correctly in the plane.
            const f32 flat = std::sqrt(toCamera.x * toCamera.x + toCamera.z * toCamera.z);
            EXPECT_NEAR((z.x * toCamera.x + z.z * toCamera.z) / flat, 1.0f, 1e-5f);
        }
    }
}

TEST_F(RendererMeshEntriesTest, DepthPrePassAndOutlineDraws)
{
    GFXMaterial *material = NewMaterial();
    PlaceShape({0.0f, 0.0f, 0.0f}, material);
    // The baseline for the other counts. Comparing against 2 * plain works while all counted draws
    // belong to the shape, since a fixed extra draw would not double with it.
    const u32 plain = CountDraws();
    ASSERT_GE(plain, 1u);
    // Transparent, writing depth, asking for the pre-pass: a box has 8 vertices or more.
    material->opacity = 128;
    material->SetMaterialFlag(GFXMaterial::kFlagDepthWrite, true);
    material->SetMaterialFlag2(0x1, true);
    EXPECT_EQ(CountDraws(), 2 * plain);
    // The depth draw comes from the same list entry as the colour draw: two draws, one entry.
    EXPECT_EQ(renderer->transparentList.count, 1u);
    // A triangle of 3 vertices never gets it.
    GFXMesh *triangle =
        static_cast<GFXMesh *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMesh));
    owned.push_back(triangle);
    GFXMeshSubset *subset = triangle->AddSubset();
    GFXVertexBuffer *vertices = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTex, 0, 0, 3, &vertices));
    const f32 corners[3][3] = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
    for (u32 v = 0; v < 3; ++v)
    {
        // The stride steps over the normal and texture coordinates of each vertex. Just the three
        // position floats are written, as the test counts draws and does not look at the shading.
        f32 *at = reinterpret_cast<f32 *>(vertices->GetData() + v * vertices->GetStride());
        at[0] = corners[v][0];
        at[1] = corners[v][1];
        at[2] = corners[v][2];
    }
    subset->SetVertexBuffer(vertices);
    // Drops the creator's reference. The subset has to hold its own, because the triangle is drawn
    // after this.
    vertices->Release();
    triangle->UpdateBoundingVolumes();
    // The box is the one shape in the scene, so the first item of the visible list left by the
    // last frame is that box.
    scene->RemoveObject(renderer->visibleShapes.items[0], false);
    PlaceShape({0.0f, 0.0f, 0.0f}, material, triangle);
    // The material still asks for the pre-pass, so the return to the plain count is due to the
    // three vertices.
    EXPECT_EQ(CountDraws(), plain);
    // The outline draws once more with the second-pass material.
    material->opacity = 255;
    material->SetMaterialFlag(0x400000, true);
    EXPECT_EQ(CountDraws(), 2 * plain);
    // As with the pre-pass, the extra draw is made from the single entry and does not add a second
    // one.
    EXPECT_EQ(renderer->opaqueList.count, 1u);
}

TEST_F(RendererMeshEntriesTest, SkinningListFollowsTheBoneMapSkippingUnknownJoints)
{
    GFXSkeleton *skeleton =
        static_cast<GFXSkeleton *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceSkeleton));
    ASSERT_NE(skeleton, nullptr);
    for (const char *name : {"A", "B", "C"})
        ASSERT_TRUE(skeleton->AddJoint(String(name)));
    skeleton->ComputeBindPose();
    GFXMesh *mesh = NewBox(2.0f);
    GFXMeshSubset *subset = mesh->GetSubset(0);
    // The bone map: C, a joint the skeleton lacks (255), A, B.
    for (const char *name : {"C", "Missing", "A", "B"})
        ASSERT_TRUE(subset->AddJointReferenceByName(String(name)));
    // The names were added before the mesh had a skeleton; once it is set, each reference carries
    // a joint index, or kUnresolvedJoint where no joint has that name.
    mesh->SetSkeleton(skeleton);
    // The test gives up its reference but goes on using the pointer below, which relies on the
    // mesh keeping the skeleton alive.
    skeleton->Release();
    ASSERT_EQ(subset->GetJointReference(1).jointIndex, GFXMeshSubset::kUnresolvedJoint);
    Object *object = PlaceShape({0.0f, 0.0f, 0.0f}, nullptr, mesh);
    GFXMeshInstance *instance = ShapeOf(object)->GetMeshInstance();
    GFXSkeletonInstance *pose = instance->GetSkeletonInstance();
    ASSERT_NE(pose, nullptr);
    renderer->SetupSkinning(mesh, instance, subset);
    // Four references less the unresolved one leave three. The list closes up, so A moves to slot
    // 1 and no hole is left for the missing joint.
    ASSERT_EQ(device->skinMatrices.count, 3u);
    // The skeleton keeps its joints in its own order: look each one up by name.
    const char *expected[3] = {"C", "A", "B"};
    for (u32 i = 0; i < 3; ++i)
    {
        u32 joint = 0;
        ASSERT_TRUE(skeleton->FindJoint(CRC32::Compute(1, expected[i]), joint));
        // Addresses are compared, not values: the device list points into the pose's joints, so
        // the pose must stay alive for as long as the list is used.
        EXPECT_EQ(device->skinMatrices.items[i], &pose->GetJoint(joint).skinMatrix) << expected[i];
    }
    // A mesh that is not skinned empties the list.
    renderer->SetupSkinning(NewBox(1.0f), instance, subset);
    // The instance and subset are still those of the skinned mesh, so the mesh argument alone
    // decides, and the three pointers from before must not linger.
    EXPECT_EQ(device->skinMatrices.count, 0u);
}

TEST_F(RendererMeshEntriesTest, PerPixelLightingOnlyAboveTheMinimumScreenSize)
{
    // A dynamic occluder is drawn before the occlusion trigger, so the trigger sees its state.
    Object *object = PlaceShape({0.0f, 0.0f, 0.0f});
    ShapeOf(object)->GetMeshInstance()->options |= GFXMeshInstance::kOptionDynamicOccluder;
    renderer->SetPassObserver(
        [](void *context, u32 pass)
        {
            RendererMeshEntriesTest *test = static_cast<RendererMeshEntriesTest *>(context);
            if (pass == Renderer::kPassOcclusionQueries)
                test->seen = test->device->perPixelLightingAllowed;
        },
        this);
    // The box's screen size from the camera is about 0.35.
    const struct
    {
        f32 minimum;
        u8 supported;
        // At a size of about 0.35 the box passes the minimum 0.3 and fails 0.5. In the last row
        // the minimum 0 would let it pass, but the device lacks the capability.
        u8 allowed;
    } rows[] = {{0.0f, 1, 1}, {0.3f, 1, 1}, {0.5f, 1, 0}, {0.0f, 0, 0}};
    for (const auto &row : rows)
    {
        scene->perPixelLightingMinScreenSize = row.minimum;
        device->perPixelLightingSupported = row.supported;
        // A value no row expects, so a trigger that was never reached shows up as a failure.
        seen = 0xEE;
        ASSERT_TRUE(renderer->RenderFrame(scene, true));
        EXPECT_EQ(seen, row.allowed) << row.minimum << " " << int(row.supported);
        // The per-object decision must not outlast the frame: in the third row the trigger sees 0,
        // yet the device is back at 1 afterwards.
        EXPECT_EQ(device->perPixelLightingAllowed, row.supported) << "back to the capability";
    }
    device->perPixelLightingSupported = 1;
    renderer->SetPassObserver(nullptr, nullptr);
}

TEST_F(RendererMeshEntriesTest, ObjectOverlayDrawsWithTheHelperMaterial)
{
    scene->backgroundColor = 0x000000FFu;
    Object *object = PlaceShape({0.0f, 0.0f, 0.0f});
    // No RenderFrame runs in this test, so the transforms, the renderer's scene and the view are
    // prepared by hand before the overlay is drawn.
    scene->UpdateObjectTransforms();
    renderer->scene = scene;
    ASSERT_TRUE(renderer->SetupView(camera, nullptr, nullptr));
    GFXMaterial *helper = renderer->helperMaterial;
    const struct
    {
        bool asDiffuse;
        // The same red goes to one of the two colours and opaque black to the other, depending on
        // asDiffuse.
        u32 emissive, diffuse;
    } rows[] = {{false, 0xFF0000FFu, 0x000000FFu}, {true, 0x000000FFu, 0xFF0000FFu}};
    for (const auto &row : rows)
    {
        ASSERT_TRUE(device->BeginFrame(true, true, true));
        renderer->DrawObjectOverlay(camera, object, 0xFF0000FFu, false, false, row.asDiffuse, false, true,
                                    0.0f, nullptr);
        EXPECT_EQ(device->material, helper);
        device->EndFrame();
        EXPECT_EQ(helper->emissive, row.emissive);
        EXPECT_EQ(helper->diffuse, row.diffuse);
        EXPECT_EQ(helper->ambient, 0x808080FFu);
        EXPECT_EQ(helper->opacity, 0xFF);
        // Checked in both rows, so the lit variant must clear the flag again after its draw and
        // not pass it on to the next user of the shared helper material.
        EXPECT_EQ(helper->GetFlags1() & 0x800u, 0u) << "lighting off again";
        // The centre pixel lies on the box at the origin. In the lit row its colour would depend
        // on the lighting, so the pixel is read for the emissive row alone.
        if (!row.asDiffuse)
        {
            // Unlit, the emissive colour shows as it is.
            EXPECT_EQ(Pixel(kSize / 2, kSize / 2), (std::vector<u8>{0xFF, 0, 0, 0xFF}));
        }
    }
}
} // namespace
