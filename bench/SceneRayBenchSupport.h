// What the ray benchmarks of the scene package share: a grid of 10 x 10 x 10 box colliders
// 4 units apart in a scene, the same boxes in an ODE hash space, and the nearest hit of a ray
// among them by dSpaceCollide2.
#pragma once

#include <ode/ode.h>

#include <cstring>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace SceneRayBench
{
constexpr int kBoxesPerSide = 10;
constexpr f32 kSpacing = 4.0f;
constexpr f32 kHalf = 1.0f;

// The mesh of the box [-kHalf, kHalf] on every axis, twelve triangles facing out.
inline GFXMesh *MakeBoxMesh()
{
    GFXMesh *mesh = static_cast<GFXMesh *>(
        Kernel::GetInstance()->GetResourceFactory()->CreateResource(kResourceMesh, String("BenchBox")));
    GFXVertexBuffer *vertices = nullptr;
    GFXIndexBuffer *indices = nullptr;
    static const u32 kIndices[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                   2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    if (!mesh || !GFXVertexBuffer::Create(1, 0, 0, 8, &vertices) ||
        !GFXIndexBuffer::Create(2, 0, 0, 36, &indices))
        return nullptr;
    const s8 offset = vertices->GetComponentOffset(kGFXVertexPosition);
    for (int i = 0; i < 8; ++i)
    {
        const Vector3 corner = {(i & 1) ? kHalf : -kHalf, (i & 2) ? kHalf : -kHalf, (i & 4) ? kHalf : -kHalf};
        std::memcpy(vertices->GetData() + i * vertices->GetStride() + offset, &corner, sizeof(corner));
    }
    for (int i = 0; i < 36; ++i)
    {
        const u16 index = u16(kIndices[i]);
        std::memcpy(indices->GetData() + i * 2, &index, 2);
    }
    GFXMeshSubset *subset = mesh->AddSubset();
    subset->SetVertexBuffer(vertices);
    subset->SetIndexBuffer(indices);
    subset->SetPrimitiveType(GFXMeshSubset::kTriangleList);
    vertices->Release();
    indices->Release();
    mesh->UpdateBoundingVolumes();
    return mesh;
}

inline Vector3 BoxCentre(int x, int y, int z)
{
    return {x * kSpacing + 2.0f, y * kSpacing + 2.0f, z * kSpacing + 2.0f};
}

// The grid's boxes as runtime objects of the current game in the scene, each a collider of
// the mesh.
inline void AddBoxColliders(Scene *scene, GFXMesh *mesh)
{
    Game *game = GameContext::Get().GetCurrentGame();
    for (int x = 0; x < kBoxesPerSide && mesh; ++x)
        for (int y = 0; y < kBoxesPerSide; ++y)
            for (int z = 0; z < kBoxesPerSide; ++z)
            {
                Object *box = game->CreateRuntimeObject(nullptr, Object::kRuntimeIDFlag);
                box->CreateAttributes(Object::kAttributeShape | Object::kAttributeCollider, false);
                static_cast<ObjectShapeAttributes *>(box->GetAttribute(Object::kKindShape))->SetMesh(mesh);
                box->transform.SetTranslation(BoxCentre(x, y, z), Transform::kParentSpace);
                box->UpdateTransforms(true);
                scene->AddObject(box);
            }
}

// The grid's boxes in an ODE hash space.
inline dSpaceID MakeODEBoxSpace()
{
    dSpaceID space = dHashSpaceCreate(nullptr);
    for (int x = 0; x < kBoxesPerSide; ++x)
        for (int y = 0; y < kBoxesPerSide; ++y)
            for (int z = 0; z < kBoxesPerSide; ++z)
            {
                dGeomID box = dCreateBox(space, 2 * kHalf, 2 * kHalf, 2 * kHalf);
                const Vector3 c = BoxCentre(x, y, z);
                dGeomSetPosition(box, c.x, c.y, c.z);
            }
    return space;
}

struct NearestContact
{
    dContactGeom contact;
    bool hit;
};

inline void KeepNearest(void *data, dGeomID ray, dGeomID box)
{
    dContactGeom contact;
    if (dCollide(ray, box, 1, &contact, sizeof(contact)) > 0)
    {
        NearestContact *nearest = static_cast<NearestContact *>(data);
        if (!nearest->hit || contact.depth < nearest->contact.depth)
            *nearest = {contact, true};
    }
}

// The nearest contact of the ray geom among the space's boxes.
inline NearestContact CollideNearest(dGeomID ray, dSpaceID space)
{
    NearestContact nearest = {};
    dSpaceCollide2(ray, reinterpret_cast<dGeomID>(space), &nearest, KeepNearest);
    return nearest;
}
} // namespace SceneRayBench
