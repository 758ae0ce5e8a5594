// A started kernel with a headless 64 x 64 window, its renderer, a scene with a camera, and
// helpers that place lights and lit shapes in it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/HighLevel/Scene/SceneFixture.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/MeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/TestFrame.h"

// Sets up a small window, a renderer and a scene seen by one camera, so that a test can place lit
// shapes, collect a view or read back pixels. SetUp builds on the scene fixture, and TearDown
// undoes it in reverse. Materials and meshes made by the helpers go into a shared list that holds
// their references until TearDown, so tests must not release them. A test places its shapes and
// lights first, then calls Collect to inspect what the renderer gathers for the camera.
class RendererFixture : public SceneFixture
{
  public:
    static constexpr u32 kSize = 64;

    void SetUp() override
    {
        SceneFixture::SetUp();
        // FrameSize is virtual and called here, not in a constructor, so a derived fixture's
        // override takes effect.
        device = TestFrame::Open(FrameSize(), FrameSize());
        // A failure here ends SetUp and skips the test body, but googletest still runs TearDown,
        // which must cope with the members not yet set.
        ASSERT_NE(device, nullptr);
        DeviceContext::Get().graphicsDevice->SetMainRenderTarget(DeviceContext::Get().GetMainRenderTarget());
        renderer = RenderingContext::Get().GetRenderer();
        ASSERT_NE(renderer, nullptr);
        // Ten units along +Z: a default box of side 2 at the origin has its near face at z = 1,
        // nine units away.
        camera = Place(Object::kAttributeCamera, {0.0f, 0.0f, 10.0f});
        scene->SetActiveCamera(camera);
        cameraAttributes = static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera));
    }
    void TearDown() override
    {
        // The resources come from the kernel's factory, so they are given back before the base
        // fixture is torn down.
        for (Resource *resource : owned)
            resource->Release();
        owned.clear();
        SceneFixture::TearDown();
        TestFrame::Close();
    }

    // The side of the square window; a fixture that needs finer pixels takes more.
    virtual u32 FrameSize() const { return kSize; }

    GFXMaterial *NewMaterial(u32 diffuse = 0x808080FFu)
    {
        GFXMaterial *material = static_cast<GFXMaterial *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMaterial));
        EXPECT_NE(material, nullptr);
        material->diffuse = diffuse;
        // Emissive, ambient and specular are black, which leaves the diffuse colour as the only
        // one that can brighten a pixel.
        material->emissive = 0x000000FFu;
        material->ambient = 0x000000FFu;
        material->specular = 0x000000FFu;
        material->SetLightingEnabled(true);
        material->SetMaterialFlag(0x1000, true);
        // The creation reference passes to the list; callers only borrow the pointer.
        owned.push_back(material);
        return material;
    }
    // A box mesh of the generator, `size` on each side.
    GFXMesh *NewBox(f32 size)
    {
        GFXMesh *mesh =
            static_cast<GFXMesh *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMesh));
        EXPECT_NE(mesh, nullptr);
        EXPECT_TRUE(
            MeshGenerator::Get()->BuildBox(mesh->AddSubset(), {size, size, size}, {0.0f, 0.0f, 0.0f}));
        // Bounds come from the vertices, so they are updated after the box is built.
        mesh->UpdateBoundingVolumes();
        owned.push_back(mesh);
        return mesh;
    }
    // A shape of the mesh (a box of side 2 by default) with the material on every subset.
    Object *PlaceShape(const Vector3 &position, GFXMaterial *material = nullptr, GFXMesh *mesh = nullptr)
    {
        Object *object = Place(Object::kAttributeShape, position);
        object->flags |= Object::kFlagVisible;
        ObjectShapeAttributes *shape = ShapeOf(object);
        // The mesh is set first because the materials below go to the mesh instance.
        EXPECT_TRUE(shape->SetMesh(mesh ? mesh : NewBox(2.0f)));
        // Without a material given, NewMaterial runs once for each subset, so subsets do not share
        // one.
        for (u32 i = 0; i < shape->GetMeshInstance()->GetMesh()->GetSubsetCount(); ++i)
            shape->GetMeshInstance()->SetSubsetMaterial(i, material ? material : NewMaterial());
        // Place ran before the shape had its mesh, so transforms and then bounds are brought up to
        // date here.
        object->UpdateTransforms(true);
        object->UpdateBoundingVolumes();
        return object;
    }
    // The light's fields are filled in before the two updates at the end, so these see the final
    // values. The range is fixed at 5; other values have to be set through LightOf.
    Object *PlaceLight(u16 type, const Vector3 &position, u32 color = 0xFFFFFFFFu, u32 flags = 0x1 | 0x4)
    {
        Object *object = Place(Object::kAttributeLight, position);
        object->flags |= Object::kFlagVisible;
        ObjectLightAttributes *light = LightOf(object);
        light->type = type;
        light->flags = flags;
        light->color = color;
        light->range = 5.0f;
        object->UpdateTransforms(true);
        object->UpdateBoundingVolumes();
        return object;
    }
    // The cast is unchecked and relies on the kind asked for matching the class.
    static ObjectShapeAttributes *ShapeOf(Object *object)
    {
        return static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape));
    }
    static ObjectLightAttributes *LightOf(Object *object)
    {
        return static_cast<ObjectLightAttributes *>(object->GetAttribute(Object::kKindLight));
    }
    // One view's visibility and lists, as the frame collects them.
    void Collect(bool mainView = true)
    {
        // Transforms come first, so that objects moved since the last call are collected where
        // they now stand.
        scene->UpdateObjectTransforms();
        renderer->scene = scene;
        // A failed assertion returns from Collect only; the calling test goes on unless it checks
        // for the failure.
        ASSERT_TRUE(renderer->SetupView(camera, nullptr, nullptr));
        renderer->CollectVisibleObjects(camera, mainView);
    }
    // A pixel of the frame, RGBA; row 0 at the bottom.
    std::vector<u8> Pixel(u32 x, u32 y)
    {
        // Room for one pixel of four bytes. Both coordinates must be below FrameSize(), so 0 to 63
        // by default.
        std::vector<u8> rgba(4);
        device->GetMainRenderTarget()->ReadPixelsInto(rgba.data(), 4, 2, x, y, 1, 1);
        return rgba;
    }

    GFXDevice *device = nullptr;
    Renderer *renderer = nullptr;
    Object *camera = nullptr;
    ObjectCameraAttributes *cameraAttributes = nullptr;
    // Holds one reference for each entry, released once in TearDown.
    std::vector<Resource *> owned;
};
