// The renderer's editor helper block: its construction by client flag, its meshes and
// materials, their release, the draw callbacks, the headlight and the shared routines.
#include "EngineCore/HighLevel/Rendering/OperationSignature.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpersFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Checks the helper block that an editing renderer owns, reading its meshes, materials and
// callback list directly and following its effect on the device through the fixture's recorder.
// The fixture builds a new editor renderer for each test, so a test may clear the block's scene
// pointer or even delete the editor. Reference counts serve as the evidence of ownership: a
// resource held by the block alone counts 1, and binding or holding it elsewhere raises that. The
// signature list at the end does its work at compile time and adds no test.
class RendererHelpersTest : public RendererHelpersFixture
{
};

// What a subset draws: its primitive kind and the vertices the draw walks (its indices when
// it has them).
struct HelperSubsetRow
{
    u32 primitive;
    u32 vertices;
};

// The index count wins because an indexed subset may share vertices: a cube walks 36 indices
// however few vertices it stores. A subset with neither buffer gives 0, which matches no row of
// the table and so fails.
u32 DrawnVertices(const GFXMeshSubset *subset)
{
    if (subset->GetIndexBuffer())
        return subset->GetIndexBuffer()->GetIndexCount();
    return subset->GetVertexBuffer() ? subset->GetVertexBuffer()->GetVertexCount() : 0;
}

// The bodies stay empty because the callback test only adds and removes them. What matters is that
// the two have different addresses.
void HelperCallbackA(RendererHelpers *, void *) {}
void HelperCallbackB(RendererHelpers *, void *) {}
} // namespace

TEST_F(RendererHelpersTest, RecordingDeviceKeepsCallsInOrderWithTheirStateAndArguments)
{
    GFXMaterial *material = NewMaterial(0x336699FFu);
    // Set apart from the diffuse colour, whose last byte is 0xFF, so that a record taking its
    // opacity from the colour would show 255 and not 77.
    material->opacity = 77;
    Matrix44 model;
    model.SetIdentity();
    model.m[12] = 4.0f;
    device->SetMaterial(material);
    device->SetModelMatrix(model, nullptr);
    device->SetDepthState(true, false);
    ASSERT_TRUE(device->Begin2D(false, 1.0f));
    std::string text = "abc";
    const Vector2 lo = {-0.5f, -0.25f}, hi = {0.5f, 0.25f};
    device->Draw2DText(&lo, &hi, 0.0f, text.c_str(), false, false, nullptr, 0x11223344u, 0, 0.5f, 0, false,
                       false, 0.0f, 0.0f, 0xFFFF, 0, 0, 0xFFFF, 0, 0, 0, 0, 0.0f, 0.0f, false);
    // Overwritten after the call on purpose: the record must hold its own copy of the text, since
    // one that kept the pointer would now read "zzz".
    text = "zzz";
    device->End2D();
    const u32 minor = 0x4C4C4C4Cu, major = 0xB2B2B2B2u;
    device->DrawGrid(2.0f, 10, &minor, &major, true);

    std::vector<u32> kinds;
    // Light clears are left out, so the expected order holds whether or not one of the calls above
    // clears the lights as well.
    for (const RecordedCall &call : recorder->calls)
        if (call.kind != kGFXCallClearLights)
            kinds.push_back(call.kind);
    const std::vector<u32> expected = {kGFXCallSetMaterial, kGFXCallSetModelMatrix, kGFXCallSetDepthState,
                                       kGFXCallBegin2D,     kGFXCallDraw2DText,     kGFXCallEnd2D,
                                       kGFXCallDrawGrid};
    ASSERT_EQ(kinds, expected);
    const RecordedCall bind = recorder->Of(kGFXCallSetMaterial)[0];
    EXPECT_EQ(bind.material, material);
    EXPECT_EQ(bind.diffuse, 0x336699FFu);
    EXPECT_EQ(bind.opacity, 77);
    EXPECT_EQ(recorder->Of(kGFXCallSetModelMatrix)[0].model.m[12], 4.0f);
    const RecordedCall depth = recorder->Of(kGFXCallSetDepthState)[0];
    EXPECT_TRUE(depth.depthTest);
    EXPECT_FALSE(depth.depthWrite);
    const RecordedCall drawn = recorder->Of(kGFXCallDraw2DText)[0];
    EXPECT_EQ(drawn.text, "abc");
    EXPECT_EQ(drawn.colors[0], 0x11223344u);
    // The first four values are the two corners, lo.x first and hi.y last; values[5] is the 0.5
    // passed after the colour.
    EXPECT_EQ(drawn.values[0], -0.5f);
    EXPECT_EQ(drawn.values[3], 0.25f);
    EXPECT_EQ(drawn.values[5], 0.5f);
    const RecordedCall grid = recorder->Of(kGFXCallDrawGrid)[0];
    EXPECT_EQ(grid.values[0], 2.0f);
    EXPECT_EQ(grid.values[1], 10.0f);
    // The closing true of DrawGrid, recorded as a number beside the spacing and the count.
    EXPECT_EQ(grid.values[2], 1.0f);
    EXPECT_EQ(grid.colors[0], minor);
    EXPECT_EQ(grid.colors[1], major);
    // The text and the grid count as draws; the state calls and the Begin2D and End2D pair do not.
    EXPECT_EQ(recorder->DrawCount(), 2u);
}

TEST_F(RendererHelpersTest, OnlyARendererOfAnEditingKernelHasTheBlock)
{
    // The kernel's renderer was made with client flag 1, as the player's is.
    EXPECT_EQ(renderer->editorHelpers, nullptr);
    EXPECT_EQ(helpers->renderer, editor);
    // The counts are unsigned, so one sum of 0 shows that all three lists start empty.
    EXPECT_EQ(helpers->primitives.count + helpers->overlayPrimitives.count + helpers->drawCallbacks.count,
              0u);
    // A frame of the player's renderer draws as before: its helper pass does nothing.
    EXPECT_FALSE(renderer->RenderEditorHelpers(camera));
}

TEST_F(RendererHelpersTest, MeshesHaveTheSubsetsOfTheirTable)
{
    const u32 tri = kGFXPrimitiveTriangles;
    // Rows follow the order of the helper mesh numbers, with an inner entry for each subset.
    // Counts are walked vertices: 36 is 12 triangles, 2400 is 800, the 33 points of the line strip
    // give 32 segments, and 48 points of separate lines give 24.
    const std::vector<std::vector<HelperSubsetRow>> table = {
        {{tri, 36}},                    // cube
        {{tri, 1110}},                  // camera model
        {{tri, 36}},                    // cube 2
        {{tri, 144}, {tri, 36}},        // arrow
        {{tri, 36}},                    // down cone
        {{tri, 2400}},                  // sphere
        {{tri, 144}, {tri, 36}},        // plate axis
        {{tri, 144}, {tri, 2400}},      // ball axis
        {{kGFXPrimitiveLineStrip, 33}}, // circle
        {{kGFXPrimitiveLines, 2}},      // diagonal
        {{tri, 144}},                   // cylinder
        {{tri, 96}},                    // disc
        {{tri, 36}},                    // cone
        {{tri, 36}},                    // cube 3
        {{kGFXPrimitiveLines, 48}},     // box corners
        {{tri, 12}},                    // pyramid
    };
    // Has to stop the test on a mismatch, because the loop indexes the table by mesh number and a
    // mesh added without a row would read past its end.
    ASSERT_EQ(table.size(), size_t(kHelperMeshCount));
    for (u32 i = 0; i < kHelperMeshCount; ++i)
    {
        SCOPED_TRACE(i);
        GFXMesh *mesh = helpers->meshes[i];
        ASSERT_NE(mesh, nullptr);
        // Also fatal, as the inner loop uses the mesh's own subset count to index the row.
        ASSERT_EQ(mesh->GetSubsetCount(), table[i].size());
        for (u32 s = 0; s < mesh->GetSubsetCount(); ++s)
        {
            EXPECT_EQ(mesh->GetSubset(s)->GetPrimitiveType(), table[i][s].primitive);
            EXPECT_EQ(DrawnVertices(mesh->GetSubset(s)), table[i][s].vertices);
        }
        // Held by the block alone.
        EXPECT_EQ(mesh->GetRefCount(), 1u);
    }
}

TEST_F(RendererHelpersTest, CameraModelSpansItsBoxAndFacesItsNormals)
{
    GFXMeshSubset *subset = helpers->meshes[kHelperMeshCameraModel]->GetSubset(0);
    GFXVertexBuffer *vertices = subset->GetVertexBuffer();
    GFXIndexBuffer *indices = subset->GetIndexBuffer();
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indices, nullptr);
    // The index data is read as u16 below, so any other index size would make the triangles
    // meaningless.
    ASSERT_EQ(indices->GetIndexSize(), 2);
    const u8 *data = vertices->GetData();
    const u16 *index = reinterpret_cast<const u16 *>(indices->GetData());
    // A vertex takes 32 bytes, with the position at offset 0 and the normal at 12. Copying the
    // bytes out avoids reading the raw data through a Vector3 pointer.
    auto at = [&](u32 v, u32 offset)
    {
        Vector3 out;
        std::memcpy(&out, data + v * 32 + offset, sizeof(out));
        return out;
    };
    // The bounds start inside out, so the first point replaces both ends.
    Vector3 lo = {1e9f, 1e9f, 1e9f}, hi = {-1e9f, -1e9f, -1e9f};
    u32 facing = 0;
    // 370 triangles are the 1110 indices that the mesh table expects of this model, divided by
    // three.
    for (u32 t = 0; t < 370; ++t)
    {
        const Vector3 a = at(index[3 * t], 0), b = at(index[3 * t + 1], 0), c = at(index[3 * t + 2], 0);
        for (const Vector3 &p : {a, b, c})
        {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        const Vector3 e1 = b - a, e2 = c - a;
        // The cross product of two edges, left unnormalised because only its side matters. With e1
        // = (1, 0, 0) and e2 = (0, 1, 0) it is (0, 0, 1): counter-clockwise corners face the
        // viewer.
        const Vector3 face = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z,
                              e1.x * e2.y - e1.y * e2.x};
        // The sum points the same way as the average of the three normals, so the sign of the dot
        // product is the same without dividing. A triangle without area gives 0 and is not counted
        // as facing.
        const Vector3 n = at(index[3 * t], 12) + at(index[3 * t + 1], 12) + at(index[3 * t + 2], 12);
        facing += face.x * n.x + face.y * n.y + face.z * n.z > 0.0f ? 1 : 0;
    }
    // About 0.26 x 0.59 x 1 centred on the origin, doubled and raised by 0.3.
    EXPECT_NEAR(hi.x - lo.x, 0.52f, 1e-4f);
    EXPECT_NEAR(hi.y - lo.y, 1.18f, 1e-4f);
    EXPECT_NEAR(hi.z - lo.z, 2.0f, 1e-4f);
    // The height runs from about -0.29 to 0.89, whose middle is 0.3.
    EXPECT_NEAR((hi.y + lo.y) / 2.0f, 0.3f, 1e-4f);
    EXPECT_NEAR(hi.x + lo.x, 0.0f, 1e-4f);
    // Every triangle winds towards its normals, so culling keeps the outside.
    EXPECT_EQ(facing, 370u);
}

TEST_F(RendererHelpersTest, MaterialsHaveTheColoursOfTheirTable)
{
    // Emissive, diffuse; the specular colour is black throughout.
    const u32 table[19][2] = {
        {0x000000FFu, 0x800000FFu}, {0x800000FFu, 0x000000FFu}, {0x000000FFu, 0x008000FFu},
        {0x008000FFu, 0x000000FFu}, {0x000000FFu, 0x000080FFu}, {0x000080FFu, 0x000000FFu},
        {0x000000FFu, 0x808000FFu}, {0x808000FFu, 0x000000FFu}, {0x000000FFu, 0x008080FFu},
        {0x008080FFu, 0x000000FFu}, {0x000000FFu, 0x804000FFu}, {0x804000FFu, 0x000000FFu},
        {0x000000FFu, 0x800080FFu}, {0x800080FFu, 0x000000FFu}, {0x000000FFu, 0x808080FFu},
        {0x808080FFu, 0x000000FFu}, {0x000000FFu, 0x404040FFu}, {0x404040FFu, 0x000000FFu},
        {0x000000FFu, 0x000000FFu},
    };
    // A new material supplies the default colours, so the test needs no copy of them. The ambient
    // of every helper material is compared with it.
    GFXMaterial *fresh =
        static_cast<GFXMaterial *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMaterial));
    ASSERT_NE(fresh, nullptr);
    owned.push_back(fresh);
    for (u32 i = 0; i < kHelperMaterialCount; ++i)
    {
        SCOPED_TRACE(i);
        GFXMaterial *material = helpers->materials[i];
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->GetRefCount(), 1u);
        EXPECT_EQ(material->ambient, fresh->ambient);
        // The primitive material keeps all its defaults and has no row in the table. Rows are
        // looked up by material number, so this material must come after the 19 coloured ones or
        // the rows would shift.
        if (i == kHelperMaterialPrimitive)
        {
            EXPECT_EQ(material->emissive, fresh->emissive);
            EXPECT_EQ(material->diffuse, fresh->diffuse);
            EXPECT_EQ(material->specular, fresh->specular);
            continue;
        }
        EXPECT_EQ(material->emissive, table[i][0]);
        EXPECT_EQ(material->diffuse, table[i][1]);
        EXPECT_EQ(material->specular, 0x000000FFu);
    }
}

TEST_F(RendererHelpersTest, DestroyingTheBlockReleasesEachResourceOnce)
{
    std::vector<RefCounted *> held;
    for (GFXMesh *mesh : helpers->meshes)
        held.push_back(mesh);
    for (GFXMaterial *material : helpers->materials)
        held.push_back(material);
    // Two buffers go into the pool so that its release is covered too. The test never gives up the
    // reference from Create itself: the final count of 1 expects the block to release it.
    for (u32 i = 0; i < 2; ++i)
    {
        GFXVertexBuffer *colours = nullptr;
        ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTex, 0, 0, 4, &colours));
        ASSERT_NE(helpers->colourStreamPool.Add(colours), kNoIndex);
        held.push_back(colours);
    }
    // 16 meshes, 20 materials and the 2 pooled buffers.
    ASSERT_EQ(held.size(), 38u);
    // The extra reference keeps each resource alive past the block, so its count can still be
    // read. It goes from 1 to 2 here and must be back at 1 after the delete: 2 would mean a missed
    // release, while a second release would destroy the object.
    for (RefCounted *resource : held)
        resource->AddRef();
    QEL_DELETE(editor);
    // Keeps TearDown from deleting the renderer again. The helpers pointer is stale from here on,
    // so only the held resources are used.
    editor = nullptr;
    for (RefCounted *resource : held)
    {
        EXPECT_EQ(resource->GetRefCount(), 1u);
        resource->Release();
    }
}

TEST_F(RendererHelpersTest, DrawCallbacksStayUniqueAndOrderedByPriority)
{
    int first = 0, second = 0, third = 0;
    helpers->AddDrawCallback(HelperCallbackA, &first, 5);
    // Function and argument together identify an entry. Adding the same pair again is ignored, and
    // the entry keeps priority 5 and does not take 7.
    helpers->AddDrawCallback(HelperCallbackA, &first, 7);
    helpers->AddDrawCallback(HelperCallbackB, &second, 9);
    helpers->AddDrawCallback(HelperCallbackA, &third, 5);
    const Array<HelperDrawCallback> &list = helpers->drawCallbacks;
    ASSERT_EQ(list.count, 3u);
    // Higher priorities come first, and equal ones keep the order in which they were added: 9,
    // then the two 5s with first before third.
    const void *order[3] = {&second, &first, &third};
    const u8 priorities[3] = {9, 5, 5};
    for (u32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(list.items[i].argument, order[i]);
        EXPECT_EQ(list.items[i].priority, priorities[i]);
    }
    // Both the function and the argument are registered, but not with each other, so nothing is
    // removed.
    helpers->RemoveDrawCallback(HelperCallbackB, &first);
    EXPECT_EQ(list.count, 3u);
    helpers->RemoveDrawCallback(HelperCallbackA, &first);
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.items[0].argument, &second);
    EXPECT_EQ(list.items[1].argument, &third);
}

TEST_F(RendererHelpersTest, HeadlightFollowsTheCameraAndBlackensTheAmbient)
{
    // The sine and cosine of 45 degrees, which make a quarter turn about Y. A headlight built from
    // the world axes instead of the camera's would then miss the expected direction.
    const f32 half = 0.70710678f;
    camera->transform.SetRotation({0.0f, half, 0.0f, half}, Transform::kParentSpace);
    camera->UpdateTransforms(true);
    device->ambientColor = 0x123456FFu;
    helpers->SetupHeadlight();
    ASSERT_EQ(recorder->Count(kGFXCallClearLights), 1u);
    const std::vector<RecordedCall> lights = recorder->Of(kGFXCallAddLight);
    ASSERT_EQ(lights.size(), 1u);
    // The device gets the address of the block's own light, not of a temporary.
    EXPECT_EQ(lights[0].object, &helpers->headlight);
    EXPECT_EQ(helpers->headlight.type, kGFXLightDirectional);
    EXPECT_EQ(helpers->headlight.color, 0xFFFFFFFFu);
    const Vector3 x = camera->transform.GetGlobalXAxis(), y = camera->transform.GetGlobalYAxis(),
                  z = camera->transform.GetGlobalZAxis();
    // Ahead of the camera, tilted towards its left and down. For an unrotated camera this is
    // (-0.5, -0.5, -1) divided by its length of about 1.225, or roughly (-0.41, -0.41, -0.82).
    const Vector3 expected = (z * -1.0f - x * 0.5f - y * 0.5f).GetNormalized();
    EXPECT_NEAR(helpers->headlight.vector.x, expected.x, 1e-6f);
    EXPECT_NEAR(helpers->headlight.vector.y, expected.y, 1e-6f);
    EXPECT_NEAR(helpers->headlight.vector.z, expected.z, 1e-6f);
    EXPECT_NEAR(helpers->headlight.vector.GetLength(), 1.0f, 1e-6f);
    EXPECT_EQ(device->ambientColor, 0x000000FFu);

    // Without a scene nothing happens.
    recorder->Clear();
    helpers->scene = nullptr;
    // Set again because the call above blackened it; otherwise an unwanted second blackening would
    // go unnoticed.
    device->ambientColor = 0x123456FFu;
    helpers->SetupHeadlight();
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_EQ(device->ambientColor, 0x123456FFu);
}

TEST_F(RendererHelpersTest, ScreenConstantScaleAndApproximateEquality)
{
    // The expected scale is size times view plane scale times distance. From (0, 0, 10) to (0, 6,
    // 2) the distance is the root of 36 + 64, so 10, and the result is 3.75. Depth along the view
    // axis alone would be 8 and give 3.
    cameraAttributes->viewPlaneScale = 0.75f;
    // The camera stands at (0, 0, 10).
    EXPECT_FLOAT_EQ(RendererHelpers::GetScreenConstantScale(camera, {0.0f, 6.0f, 2.0f}, 0.5f),
                    0.5f * 0.75f * 10.0f);
    EXPECT_EQ(RendererHelpers::GetScreenConstantScale(nullptr, {0.0f, 0.0f, 0.0f}, 0.5f), 0.0f);
    // The tolerance applies to each component and lies between 0.009 and 0.011. One component out
    // of range is enough to fail, whether above or below.
    const struct
    {
        Vector3 b;
        bool equal;
    } cases[] = {{{1.0f, 2.0f, 3.0f}, true},
                 {{1.009f, 1.991f, 3.0f}, true},
                 {{1.011f, 2.0f, 3.0f}, false},
                 {{1.0f, 2.0f, 2.98f}, false}};
    for (const auto &c : cases)
        EXPECT_EQ(Vector3ApproxEqual({1.0f, 2.0f, 3.0f}, c.b), c.equal)
            << c.b.x << " " << c.b.y << " " << c.b.z;
}

TEST_F(RendererHelpersTest, BindSubsetSetsTheKindAndBuffersOfTheSubset)
{
    GFXMesh *arrow = helpers->meshes[kHelperMeshArrow];
    GFXMesh *circle = helpers->meshes[kHelperMeshCircle];
    ReplaceReference(device->colorStream, static_cast<GFXVertexBuffer *>(nullptr));
    ASSERT_TRUE(helpers->BindSubset(arrow, 1));
    EXPECT_EQ(device->vertexBuffer, arrow->GetSubset(1)->GetVertexBuffer());
    EXPECT_EQ(device->indexBuffer, arrow->GetSubset(1)->GetIndexBuffer());
    EXPECT_EQ(device->primitiveType, kGFXPrimitiveTriangles);
    // The subset's buffers gained the device's reference.
    EXPECT_EQ(arrow->GetSubset(1)->GetVertexBuffer()->GetRefCount(), 2u);
    // The circle has no index buffer, so binding it must also clear the one the arrow left, or its
    // points would be drawn through the arrow's indices.
    ASSERT_TRUE(helpers->BindSubset(circle, 0));
    EXPECT_EQ(device->primitiveType, kGFXPrimitiveLineStrip);
    EXPECT_EQ(device->indexBuffer, nullptr);
    // The device gave up its reference to the arrow's buffer when the circle's replaced it.
    EXPECT_EQ(arrow->GetSubset(1)->GetVertexBuffer()->GetRefCount(), 1u);
    // Nothing is bound for a missing mesh or subset.
    EXPECT_FALSE(helpers->BindSubset(nullptr, 0));
    EXPECT_FALSE(helpers->BindSubset(circle, 1));
    // The two refused calls left the earlier binding in place.
    EXPECT_EQ(device->vertexBuffer, circle->GetSubset(0)->GetVertexBuffer());
    // Drops the device's reference, which would otherwise keep the circle's buffer alive after the
    // block is destroyed.
    device->SetVertexBuffer(nullptr);
    device->SetIndexBuffer(nullptr);
}

// Every operation of the block, the primitives and the shared routines, under its name and
// with its arguments, checked when the tests are built: a renamed or re-typed one fails the build.
namespace RendererHelpersOperations
{
using H = RendererHelpers;
using V3 = const Vector3 &;
using V2 = const Vector2 &;
using Q = const Quaternion &;
QEL_EXPECT_OPERATION(&H::CreateResources, void (H::*)());
QEL_EXPECT_OPERATION(&H::ReleaseResources, void (H::*)());
QEL_EXPECT_OPERATION(&H::AddDrawCallback, void (H::*)(HelperDrawFunction, void *, u8));
QEL_EXPECT_OPERATION(&H::RemoveDrawCallback, void (H::*)(HelperDrawFunction, void *));
QEL_EXPECT_OPERATION(&H::SetupHeadlight, void (H::*)());
// A plain function pointer type, because the routine is static and takes its camera as an
// argument; making it a member function would fail here.
QEL_EXPECT_OPERATION(&H::GetScreenConstantScale, f32 (*)(const Object *, V3, f32));
QEL_EXPECT_OPERATION(&H::BindSubset, bool (H::*)(GFXMesh *, u32));
QEL_EXPECT_OPERATION(&H::DrawHelper, void (H::*)());
QEL_EXPECT_OPERATION(&Vector3ApproxEqual, bool (*)(V3, V3));
QEL_EXPECT_OPERATION(&H::AddLine, void (H::*)(V3, V3, u32));
// The parameter order tells which end follows an object: the end point here, the start point in
// the From variant.
QEL_EXPECT_OPERATION(&H::AddLineToObject, void (H::*)(V3, Object *, u32));
QEL_EXPECT_OPERATION(&H::AddLineFromObject, void (H::*)(Object *, V3, u32));
QEL_EXPECT_OPERATION(&H::AddLineBetweenObjects, void (H::*)(Object *, Object *, u32));
QEL_EXPECT_OPERATION(&H::AddTriangle, void (H::*)(V3, V3, V3, u32));
QEL_EXPECT_OPERATION(&H::AddCircle, void (H::*)(V3, V3, f32, u32));
QEL_EXPECT_OPERATION(&H::AddCircleAtObject, void (H::*)(Object *, V3, f32, u32));
QEL_EXPECT_OPERATION(&H::AddSphere, void (H::*)(V3, f32, u32));
QEL_EXPECT_OPERATION(&H::AddSphereAtObject, void (H::*)(Object *, f32, u32));
QEL_EXPECT_OPERATION(&H::AddTube, void (H::*)(V3, V3, f32, u32));
QEL_EXPECT_OPERATION(&H::AddTubeToObject, void (H::*)(V3, Object *, f32, u32));
QEL_EXPECT_OPERATION(&H::AddTubeFromObject, void (H::*)(Object *, V3, f32, u32));
QEL_EXPECT_OPERATION(&H::AddTubeBetweenObjects, void (H::*)(Object *, Object *, f32, u32));
QEL_EXPECT_OPERATION(&H::AddBox, void (H::*)(V3, Q, V3, u32));
QEL_EXPECT_OPERATION(&H::AddBoxCorners, void (H::*)(V3, Q, V3, u32));
QEL_EXPECT_OPERATION(&H::AddAlignedBox, void (H::*)(V3, V3, u32));
QEL_EXPECT_OPERATION(&H::AddAlignedBoxCorners, void (H::*)(V3, V3, u32));
QEL_EXPECT_OPERATION(&H::AddRect, void (H::*)(V2, V2, u32));
QEL_EXPECT_OPERATION(&H::AddText, void (H::*)(const char *, V2, f32, u32));
QEL_EXPECT_OPERATION(&H::AddFloatLabel, void (H::*)(f32, V2, f32, u32));
QEL_EXPECT_OPERATION(&H::AddIntLabel, void (H::*)(s32, V2, f32, u32));
// Has the same type as AddIntLabel, so only the name keeps the two entries apart.
QEL_EXPECT_OPERATION(&H::AddIntLabel2, void (H::*)(s32, V2, f32, u32));
QEL_EXPECT_OPERATION(&H::AddVector2Label, void (H::*)(V2, V2, f32, u32));
QEL_EXPECT_OPERATION(&H::AddVector3Label, void (H::*)(V3, V2, f32, u32));
QEL_EXPECT_OPERATION(&H::DrawPrimitive, void (H::*)(const HelperPrimitive &));
QEL_EXPECT_OPERATION(&GFXDevice::SetMaterial, bool (GFXDevice::*)(GFXMaterial *));
QEL_EXPECT_OPERATION(&GFXDevice::SetVertexBuffer, bool (GFXDevice::*)(GFXVertexBuffer *));
QEL_EXPECT_OPERATION(&GFXDevice::SetIndexBuffer, bool (GFXDevice::*)(GFXIndexBuffer *));
QEL_EXPECT_OPERATION(&MeshGenerator::BuildHelperModel, bool (MeshGenerator::*)(GFXMeshSubset *));
} // namespace RendererHelpersOperations
