// The script package "shape" on a drawn frame: a diffuse override set from Lua colours the
// lit face of a box on the next headless frame.
#include <gtest/gtest.h>

#include <vector>

#include "EngineCore/HighLevel/AI/API/ShapeScriptFixture.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/MeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/TestFrame.h"

namespace
{
// Builds a small scene with a camera, a light and a box, renders it headless and compares the
// centre pixel with a colour worked out by hand. SetUp opens the device before it fetches the
// scene and fills it; Centre then draws a new frame at each call, so it picks up whatever a script
// changed since the last one. Place leaves its objects owned by the scene, and TearDown releases
// the scene before the base fixture and the device go.
class AIScriptAPI_ShapeFrameTest : public ShapeScriptFixture
{
  protected:
    static constexpr u32 kSize = 64;

    void SetUp() override
    {
        ShapeScriptFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so the failure has
        // to be tested for here before its objects are used.
        if (HasFatalFailure())
            return;
        device = TestFrame::Open(kSize, kSize);
        ASSERT_NE(device, nullptr);
        DeviceContext::Get().graphicsDevice->SetMainRenderTarget(DeviceContext::Get().GetMainRenderTarget());
        scene = WorldContext::Get().sceneFactory->GetScene(String("Level"));
        ASSERT_NE(scene, nullptr);
        // Unlike any colour the test expects, so a frame in which the box is missing from the
        // centre fails.
        scene->backgroundColor = 0x102030FFu;
        scene->ambientColor = 0x000000FFu;

        Object *camera = Place(Object::kAttributeCamera, {0.0f, 0.0f, 10.0f});
        scene->SetActiveCamera(camera);
        // A box of side 2 whose front face looks at the camera, lit head-on by white.
        box = Place(Object::kAttributeShape, {0.0f, 0.0f, 0.0f});
        GFXMesh *mesh = static_cast<GFXMesh *>(Make(kResourceMesh, "Looks/Cube"));
        ASSERT_TRUE(
            MeshGenerator::Get()->BuildBox(mesh->AddSubset(), {2.0f, 2.0f, 2.0f}, {0.0f, 0.0f, 0.0f}));
        mesh->UpdateBoundingVolumes();
        GFXMaterial *grey = static_cast<GFXMaterial *>(Make(kResourceMaterial, "Looks/Grey"));
        grey->diffuse = 0x404040FFu;
        // With these terms and the scene's ambient black, the diffuse colour alone decides the
        // pixel.
        grey->emissive = grey->ambient = grey->specular = 0x000000FFu;
        grey->SetLightingEnabled(true);
        grey->SetMaterialFlag(0x1000, true);
        ObjectShapeAttributes *shape = Shape(box);
        ASSERT_TRUE(shape->SetMesh(mesh));
        shape->GetMeshInstance()->SetSubsetMaterial(0, grey);
        Object *light = Place(Object::kAttributeLight, {0.0f, 0.0f, 5.0f});
        ObjectLightAttributes *lamp =
            static_cast<ObjectLightAttributes *>(light->GetAttribute(Object::kKindLight));
        lamp->type = ObjectLightAttributes::kTypeDirectional;
        lamp->flags = 0x1 | 0x4;
        lamp->color = 0xFFFFFFFFu;
        lamp->range = 5.0f;
        // This comes after the mesh is set and the positions are given, since the world transforms
        // and bounds are computed from them.
        for (Object *placed : {camera, box, light})
        {
            placed->flags |= Object::kFlagVisible;
            placed->UpdateTransforms(true);
            placed->UpdateBoundingVolumes();
        }
        tagged->Tag("box", box);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stopped early, so the scene may still be null.
        if (scene)
            scene->Release();
        ShapeScriptFixture::TearDown();
        TestFrame::Close();
    }
    // A new object at `position` in the scene, which holds its only reference.
    Object *Place(u32 mask, const Vector3 &position)
    {
        Object *placed = WorldContext::Get().objectFactory->CreateObject(mask, 0);
        EXPECT_NE(placed, nullptr);
        placed->transform.SetTranslation(position, Transform::kParentSpace);
        EXPECT_TRUE(scene->AddObject(placed));
        // Gives up the reference from CreateObject. It must follow AddObject, or the object would
        // have no owner.
        placed->Release();
        return placed;
    }
    // The frame's centre pixel, red, green and blue.
    std::vector<int> Centre()
    {
        EXPECT_TRUE(RenderingContext::Get().GetRenderer()->RenderFrame(scene, true));
        u8 rgba[4] = {0, 0, 0, 0};
        // Reads one pixel at (32, 32), which the front face of the box covers.
        device->GetMainRenderTarget()->ReadPixelsInto(rgba, 4, 2, kSize / 2, kSize / 2, 1, 1);
        return {rgba[0], rgba[1], rgba[2]};
    }
    static void ExpectNear(const std::vector<int> &got, const std::vector<int> &want)
    {
        // The lit-geometry tests' tolerance.
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], want[c], 2) << c;
    }

    GFXDevice *device = nullptr;
    Scene *scene = nullptr;
    Object *box = nullptr;
};
} // namespace

TEST_F(AIScriptAPI_ShapeFrameTest, DiffuseOverrideColoursTheLitFace)
{
    // N.L 1 x white x diffuse, doubled by the programs.
    ExpectNear(Centre(), {2 * 0x40, 2 * 0x40, 2 * 0x40});
    // 0.5 and 0.25 become the bytes 127 and 63 (63.75 cut), so the doubled result is 254, 126, 0.
    // Red stays just below 255, so no channel saturates and hides an error.
    RunOne("shape.overrideMeshSubsetMaterialDiffuse ( tagged ( 'box' ), 0, 0.5, 0.25, 0, 1 )");
    ExpectNear(Centre(), {2 * 127, 2 * 63, 0});
    // Factor 0: the material's own colour again.
    RunOne("shape.overrideMeshSubsetMaterialDiffuse ( tagged ( 'box' ), 0, 0.5, 0.25, 0, 0 )");
    ExpectNear(Centre(), {2 * 0x40, 2 * 0x40, 2 * 0x40});
}
