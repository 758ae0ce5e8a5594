// The script package "mesh" on drawn frames: a mesh built from Lua shows the triangle it
// describes, writes under a read lock stay off the device until a write lock sends them, a
// subset holding an index that names no vertex is not drawn, and mesh.updateBoundingVolumes
// flags the objects that show the mesh in the users' scenes; the same triangle built through
// the native callbacks draws as the one the engine's writers make.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/AI/API/ShapeScriptFixture.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/TestFrame.h"

namespace
{
// The fixture's user in the scene "Level": a camera at (0, 0, 10) looking at the origin, a
// white directional light from the camera, and at the origin an object (child of a group)
// whose shape shows the mesh "Looks/Tri" of one empty subset in a lit grey material. A
// second object of the scene shows another mesh; an object of a scene no user is in shows
// the same mesh.
class AIScriptAPI_MeshFrameTest : public ShapeScriptFixture
{
  protected:
    static constexpr u32 kSize = 64;

    void SetUp() override
    {
        ShapeScriptFixture::SetUp();
        if (HasFatalFailure())
            return;
        RegisterPackages({AIScriptAPI::GetMeshPackage()});
        device = TestFrame::Open(kSize, kSize);
        ASSERT_NE(device, nullptr);
        DeviceContext::Get().graphicsDevice->SetMainRenderTarget(DeviceContext::Get().GetMainRenderTarget());
        scene = WorldContext::Get().sceneFactory->GetScene(String("Level"));
        elsewhere = WorldContext::Get().sceneFactory->GetScene(String("Elsewhere"));
        ASSERT_NE(scene, nullptr);
        ASSERT_NE(elsewhere, nullptr);
        scene->backgroundColor = 0x102030FFu;
        scene->ambientColor = 0x000000FFu;

        Object *camera = Place(scene, Object::kAttributeCamera, {0.0f, 0.0f, 10.0f});
        scene->SetActiveCamera(camera);
        group = Place(scene, Object::kAttributeGroup, {0.0f, 0.0f, 0.0f});
        holder = Place(scene, Object::kAttributeShape, {0.0f, 0.0f, 0.0f});
        ObjectGroupAttributes *children =
            static_cast<ObjectGroupAttributes *>(group->GetAttribute(Object::kKindGroup));
        ASSERT_TRUE(children->AddChild(holder, false, u32(-1)));
        GFXMesh *triangle = static_cast<GFXMesh *>(Make(kResourceMesh, "Looks/Tri"));
        ASSERT_NE(triangle->AddSubset(), nullptr);
        GFXMaterial *grey = static_cast<GFXMaterial *>(Make(kResourceMaterial, "Looks/Grey"));
        grey->diffuse = 0x404040FFu;
        grey->emissive = grey->ambient = grey->specular = 0x000000FFu;
        grey->SetLightingEnabled(true);
        grey->SetMaterialFlag(0x1000, true);
        ASSERT_TRUE(Shape(holder)->SetMesh(triangle));
        Shape(holder)->GetMeshInstance()->SetSubsetMaterial(0, grey);
        other = Place(scene, Object::kAttributeShape, {5.0f, 0.0f, 0.0f});
        ASSERT_TRUE(Shape(other)->SetMesh(MakeMesh("Looks/Other", 1)));
        away = Place(elsewhere, Object::kAttributeShape, {0.0f, 0.0f, 0.0f});
        ASSERT_TRUE(Shape(away)->SetMesh(triangle));
        Object *light = Place(scene, Object::kAttributeLight, {0.0f, 0.0f, 5.0f});
        ObjectLightAttributes *lamp =
            static_cast<ObjectLightAttributes *>(light->GetAttribute(Object::kKindLight));
        lamp->type = ObjectLightAttributes::kTypeDirectional;
        lamp->flags = 0x1 | 0x4;
        lamp->color = 0xFFFFFFFFu;
        lamp->range = 5.0f;
        for (Object *placed : {camera, group, holder, other, away, light})
        {
            placed->flags |= Object::kFlagVisible;
            placed->UpdateTransforms(true);
            placed->UpdateBoundingVolumes();
        }
        user->SetScene(scene);
    }
    void TearDown() override
    {
        if (user)
            user->SetScene(nullptr);
        if (scene)
            scene->Release();
        if (elsewhere)
            elsewhere->Release();
        ShapeScriptFixture::TearDown();
        TestFrame::Close();
    }
    // A new object at `position` in the scene, which holds its only reference.
    Object *Place(Scene *into, u32 mask, const Vector3 &position)
    {
        Object *placed = WorldContext::Get().objectFactory->CreateObject(mask, 0);
        EXPECT_NE(placed, nullptr);
        placed->transform.SetTranslation(position, Transform::kParentSpace);
        EXPECT_TRUE(into->AddObject(placed));
        placed->Release();
        return placed;
    }
    // Runs the code after `local h = mesh.getResourceHandle ( 'Looks/Tri' )`.
    void RunOnTriangle(const std::string &code)
    {
        EXPECT_EQ(RunOne("local h = mesh.getResourceHandle ( 'Looks/Tri' )\n" + code), "") << code;
    }
    // What the scene's update does for objects whose bounds are flagged.
    void RefreshBounds()
    {
        holder->UpdateBoundingVolumes();
        group->UpdateBoundingVolumes();
    }
    // Red, green and blue of the frame's pixel at (x, y), row 0 at the bottom.
    std::vector<int> Pixel(u32 x, u32 y)
    {
        u8 rgba[4] = {0, 0, 0, 0};
        device->GetMainRenderTarget()->ReadPixelsInto(rgba, 4, 2, x, y, 1, 1);
        return {rgba[0], rgba[1], rgba[2]};
    }
    // Whether the triangle covers the centre of a new frame; the frame's top corners always
    // show the background.
    bool CentreShowsTriangle()
    {
        EXPECT_TRUE(RenderingContext::Get().GetRenderer()->RenderFrame(scene, true));
        const std::vector<int> background = {0x10, 0x20, 0x30};
        EXPECT_EQ(Pixel(1, kSize - 2), background);
        EXPECT_EQ(Pixel(kSize - 2, kSize - 2), background);
        const std::vector<int> centre = Pixel(kSize / 2, kSize / 2);
        if (centre == background)
            return false;
        // N.L 1 x white x diffuse, doubled by the programs.
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(centre[c], 2 * 0x40, 2) << c;
        return true;
    }

    GFXDevice *device = nullptr;
    Scene *scene = nullptr;
    Scene *elsewhere = nullptr;
    Object *group = nullptr;
    Object *holder = nullptr;
    Object *other = nullptr;
    Object *away = nullptr;
};

// Lua that fills subset 0 of h with a triangle around the origin facing the camera.
const char *const kBuildTriangle =
    "mesh.createSubsetVertexBuffer ( h, 0, 3 ) mesh.createSubsetIndexBuffer ( h, 0, 0, 3 )\n"
    "mesh.lockSubsetVertexBuffer ( h, 0, mesh.kLockModeWrite )\n"
    "for v, p in { { -1, -1 }, { 1, -1 }, { 0, 1 } } do\n"
    "  mesh.setSubsetVertexPosition ( h, 0, v - 1, p[1], p[2], 0 )\n"
    "  mesh.setSubsetVertexNormal ( h, 0, v - 1, 0, 0, 1 )\n"
    "end\n"
    "mesh.unlockSubsetVertexBuffer ( h, 0 )\n"
    "mesh.lockSubsetIndexBuffer ( h, 0, 0, mesh.kLockModeWrite )\n"
    "for i = 0, 2 do mesh.setSubsetIndexValue ( h, 0, 0, i, i ) end\n"
    "mesh.unlockSubsetIndexBuffer ( h, 0, 0 )\n"
    "mesh.updateBoundingVolumes ( h )";

// Lua that moves the triangle 100 units to the side under a lock of the mode `mode`.
std::string MoveTriangle(const char *mode, int x)
{
    const std::string at = std::to_string(x);
    return std::string("mesh.lockSubsetVertexBuffer ( h, 0, ") + mode + " )\n" +
           "for v, p in { { -1, -1 }, { 1, -1 }, { 0, 1 } } do\n"
           "  mesh.setSubsetVertexPosition ( h, 0, v - 1, p[1] + " +
           at + ", p[2], 0 )\nend\nmesh.unlockSubsetVertexBuffer ( h, 0 )";
}
} // namespace

TEST_F(AIScriptAPI_MeshFrameTest, TheTriangleBuiltFromLuaReachesTheDeviceOnlyThroughWriteLocks)
{
    EXPECT_FALSE(CentreShowsTriangle());
    RunOnTriangle(kBuildTriangle);
    RefreshBounds();
    EXPECT_TRUE(CentreShowsTriangle());
    // Moved away under a read lock: memory changes, the device keeps the triangle.
    RunOnTriangle(MoveTriangle("mesh.kLockModeRead", 100));
    const GFXVertexBuffer *vertices =
        Shape(holder)->GetMeshInstance()->GetMesh()->GetSubset(0)->GetVertexBuffer();
    EXPECT_EQ(reinterpret_cast<const f32 *>(vertices->GetData())[0], 99.0f);
    EXPECT_TRUE(CentreShowsTriangle());
    // The same under a write lock leaves the centre empty; moved back it shows again.
    RunOnTriangle(MoveTriangle("mesh.kLockModeReadWrite", 100));
    EXPECT_FALSE(CentreShowsTriangle());
    RunOnTriangle(MoveTriangle("mesh.kLockModeWrite", 0));
    EXPECT_TRUE(CentreShowsTriangle());
}

TEST_F(AIScriptAPI_MeshFrameTest, ASubsetWithAnIndexPastItsVerticesIsNotDrawn)
{
    RunOnTriangle(kBuildTriangle);
    RefreshBounds();
    ASSERT_TRUE(CentreShowsTriangle());
    const struct
    {
        const char *breaks;
        const char *mends;
    } cases[] = {
        {"mesh.lockSubsetIndexBuffer ( h, 0, 0, 2 ) mesh.setSubsetIndexValue ( h, 0, 0, 2, 40000 ) "
         "mesh.unlockSubsetIndexBuffer ( h, 0, 0 )",
         "mesh.lockSubsetIndexBuffer ( h, 0, 0, 2 ) mesh.setSubsetIndexValue ( h, 0, 0, 2, 2 ) "
         "mesh.unlockSubsetIndexBuffer ( h, 0, 0 )"},
        // Written under a read lock: the device keeps the good indices, yet the memory that
        // other readers follow holds the bad one.
        {"mesh.lockSubsetIndexBuffer ( h, 0, 0, 1 ) mesh.setSubsetIndexValue ( h, 0, 0, 1, 3 ) "
         "mesh.unlockSubsetIndexBuffer ( h, 0, 0 )",
         "mesh.lockSubsetIndexBuffer ( h, 0, 0, 1 ) mesh.setSubsetIndexValue ( h, 0, 0, 1, 1 ) "
         "mesh.unlockSubsetIndexBuffer ( h, 0, 0 )"},
        {"mesh.createSubsetVertexBuffer ( h, 0, 2 )", kBuildTriangle},
    };
    for (const auto &c : cases)
    {
        RunOnTriangle(c.breaks);
        EXPECT_FALSE(CentreShowsTriangle()) << c.breaks;
        RunOnTriangle(c.mends);
        RefreshBounds();
        EXPECT_TRUE(CentreShowsTriangle()) << c.mends;
    }
}

TEST_F(AIScriptAPI_MeshFrameTest, UpdateBoundingVolumesFlagsTheObjectsShowingTheMeshInUsersScenes)
{
    const GFXMesh *triangle = Shape(holder)->GetMeshInstance()->GetMesh();
    for (Object *o : {group, holder, other, away})
        o->state &= ~u32(Object::kStateBoundsDirty);
    RunOnTriangle(kBuildTriangle);
    // The mesh's own bounds hold the triangle.
    EXPECT_EQ(triangle->GetBoundingBox().min.x, -1.0f);
    EXPECT_EQ(triangle->GetBoundingBox().max.y, 1.0f);
    EXPECT_TRUE(holder->state & Object::kStateBoundsDirty);
    EXPECT_TRUE(group->state & Object::kStateBoundsDirty) << "the parent chain follows";
    EXPECT_FALSE(other->state & Object::kStateBoundsDirty) << "another mesh";
    EXPECT_FALSE(away->state & Object::kStateBoundsDirty) << "a scene no user is in";
    // The bounds follow at the next update.
    holder->UpdateBoundingVolumes();
    EXPECT_NEAR(holder->worldBox.max.x, 1.0f, 1e-5f);
    EXPECT_NEAR(holder->worldBox.min.y, -1.0f, 1e-5f);
}

// The triangle built vertex by vertex through the native callbacks, as a plug-in calls them
// through its engine API table, draws the frame that the same triangle written by the
// engine's own buffer writers draws.
TEST_F(AIScriptAPI_MeshFrameTest, TheTriangleBuiltThroughTheNativeCallbacksDrawsAsTheWritersOne)
{
    PluginEngineAPITable table;
    ASSERT_TRUE(AIEngine::RegisterNativeAPIFunctions(&table));
    GFXMesh *triangle = Shape(holder)->GetMeshInstance()->GetMesh();
    QelX::AIVariable h;
    h.SetNil();
    h.type = QelX::AIVariable::kTypeHandle;
    h.handleValue = engine->CreateHandle(kAIHandleMesh, triangle, false);
    auto call = [&](NativeAPIIdentifier identifier, std::vector<f32> numbers)
    {
        std::vector<QelX::AIVariable> arguments(1, h);
        for (const f32 number : numbers)
        {
            arguments.emplace_back();
            arguments.back().SetNumberValue(number);
        }
        QelX::AIVariable results[3];
        table.GetSlot(PluginEngineAPITable::FindSlot(identifier))(int(arguments.size()), arguments.data(),
                                                                  results);
    };
    const f32 corners[3][2] = {{-1, -1}, {1, -1}, {0, 1}};
    call(kNativeAPI_mesh_createSubsetVertexBuffer, {0, 3});
    call(kNativeAPI_mesh_createSubsetIndexBuffer, {0, 0, 3});
    call(kNativeAPI_mesh_lockSubsetVertexBuffer, {0, 2});
    call(kNativeAPI_mesh_lockSubsetIndexBuffer, {0, 0, 2});
    for (u32 v = 0; v < 3; ++v)
    {
        call(kNativeAPI_mesh_setSubsetVertexPosition, {0, f32(v), corners[v][0], corners[v][1], 0});
        call(kNativeAPI_mesh_setSubsetVertexNormal, {0, f32(v), 0, 0, 1});
        call(kNativeAPI_mesh_setSubsetIndexValue, {0, 0, f32(v), f32(v)});
    }
    call(kNativeAPI_mesh_unlockSubsetVertexBuffer, {0});
    call(kNativeAPI_mesh_unlockSubsetIndexBuffer, {0, 0});
    call(kNativeAPI_mesh_updateBoundingVolumes, {});
    RefreshBounds();
    ASSERT_TRUE(CentreShowsTriangle());
    std::vector<u8> native(kSize * kSize * 4), writers(kSize * kSize * 4);
    ASSERT_TRUE(
        device->GetMainRenderTarget()->ReadPixelsInto(native.data(), native.size(), 2, 0, 0, kSize, kSize));

    // The same triangle written by the engine's own writers into new buffers.
    GFXMeshSubset *subset = triangle->GetSubset(0);
    GFXVertexBuffer *vertices = nullptr;
    GFXIndexBuffer *indices = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(1, 0, 0, 3, &vertices));
    ASSERT_TRUE(GFXIndexBuffer::Create(2, 0, 0, 3, &indices));
    ASSERT_TRUE(vertices->Lock(kGFXLockWrite, 0, 0, 0));
    for (u32 v = 0; v < 3; ++v)
    {
        u8 *vertex = vertices->GetLockPointer() + v * vertices->GetStride();
        const f32 position[3] = {corners[v][0], corners[v][1], 0}, normal[3] = {0, 0, 1};
        std::memcpy(vertex + vertices->GetComponentOffset(kGFXVertexPosition), position, sizeof(position));
        std::memcpy(vertex + vertices->GetComponentOffset(kGFXVertexNormal), normal, sizeof(normal));
    }
    vertices->Unlock();
    ASSERT_TRUE(indices->Lock(kGFXLockWrite, 0, 0, 0));
    for (u32 i = 0; i < 3; ++i)
        ASSERT_TRUE(indices->WriteLockedIndex(i, i));
    indices->Unlock();
    subset->SetVertexBuffer(vertices);
    subset->SetIndexBuffer(indices);
    vertices->Release();
    indices->Release();
    triangle->UpdateBoundingVolumes();
    ASSERT_TRUE(CentreShowsTriangle());
    ASSERT_TRUE(
        device->GetMainRenderTarget()->ReadPixelsInto(writers.data(), writers.size(), 2, 0, 0, kSize, kSize));
    EXPECT_EQ(native, writers);
}
