// What the renderer benchmarks share: the kernel started on a headless device, and the
// scene pieces they build their frames from (box meshes, lit materials, a camera, a
// directional light and shape objects).
#pragma once

#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/MeshGenerator.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

// Opens the started kernel's device on a headless width x height window and makes its main
// target the kernel's; the device, or null when there is no headless device.
inline GFXDevice *StartHeadlessDevice(u16 width, u16 height)
{
    PlatformSettings &settings = PlatformSettings::Get();
    settings.headless = true;
    settings.width = width;
    settings.height = height;
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    if (!PlatformEvents::Init() ||
        !device->Init(0, 0, width, height, false, 1, 0, true, nullptr, false, false))
        return nullptr;
    DeviceContext::Get().SetMainRenderTarget(device->GetMainRenderTarget());
    return device;
}

// Starts the kernel, then its headless device as StartHeadlessDevice does.
inline GFXDevice *StartHeadlessKernel(u16 width, u16 height)
{
    GameContext::Install(*Kernel::GetInstance());
    Kernel::GetInstance()->Init(1);
    return StartHeadlessDevice(width, height);
}

// Undoes StartHeadlessKernel.
inline void StopHeadlessKernel()
{
    Kernel::GetInstance()->Shutdown();
    PlatformEvents::Shutdown();
}

// A temporary resource of the kind from the kernel's factory, or null.
template <typename T> T *NewTemporary(u32 kind)
{
    return static_cast<T *>(Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(kind));
}

// A temporary mesh of one box subset of `size` about the origin, with its bounding volumes;
// null when it cannot be built.
inline GFXMesh *NewBoxMesh(const Vector3 &size)
{
    GFXMesh *mesh = NewTemporary<GFXMesh>(kResourceMesh);
    if (!mesh)
        return nullptr;
    if (!MeshGenerator::Get()->BuildBox(mesh->AddSubset(), size, {0.0f, 0.0f, 0.0f}))
    {
        mesh->Release();
        return nullptr;
    }
    mesh->UpdateBoundingVolumes();
    return mesh;
}

// A temporary lit material of the diffuse colour with the material flags on, or null.
inline GFXMaterial *NewLitMaterial(u32 diffuse, u32 flags)
{
    GFXMaterial *material = NewTemporary<GFXMaterial>(kResourceMaterial);
    if (!material)
        return nullptr;
    material->diffuse = diffuse;
    material->SetLightingEnabled(true);
    material->SetMaterialFlag(flags, true);
    return material;
}

// A visible camera at `position`, made the scene's active one.
inline Object *AddCamera(Scene *scene, const Vector3 &position)
{
    Object *camera = scene->CreateObject(Object::kAttributeCamera);
    camera->transform.SetTranslation(position, Transform::kGlobalSpace);
    camera->flags |= Object::kFlagVisible;
    scene->SetActiveCamera(camera);
    return camera;
}

// A visible white directional light with the light flags.
inline Object *AddDirectionalLight(Scene *scene, u32 flags)
{
    Object *light = scene->CreateObject(Object::kAttributeLight);
    ObjectLightAttributes *attributes =
        static_cast<ObjectLightAttributes *>(light->GetAttribute(Object::kKindLight));
    attributes->type = ObjectLightAttributes::kTypeDirectional;
    attributes->flags = flags;
    light->flags |= Object::kFlagVisible;
    return light;
}

// A visible shape object at `position` drawing the mesh with the material on its first subset.
inline Object *AddShape(Scene *scene, GFXMesh *mesh, GFXMaterial *material, const Vector3 &position)
{
    Object *object = scene->CreateObject(Object::kAttributeShape);
    ObjectShapeAttributes *shape =
        static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape));
    shape->SetMesh(mesh);
    shape->GetMeshInstance()->SetSubsetMaterial(0, material);
    object->transform.SetTranslation(position, Transform::kGlobalSpace);
    object->flags |= Object::kFlagVisible;
    return object;
}
