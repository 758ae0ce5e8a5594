// Objects with real shape attributes: meshes of square walls built in the test, skinned
// meshes over a small skeleton, and the resources released at the end.
#pragma once

#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/MeshTestSupport.h"

class ShapeFixture : public ObjectFixture
{
  protected:
    void TearDown() override
    {
        for (Resource *r : resources)
            r->Release();
        resources.clear();
        ObjectFixture::TearDown();
    }

    // A registered mesh with one subset per depth: the square [-1, 1] x [-1, 1] at that z,
    // two triangles facing +Z.
    GFXMesh *Walls(const std::string &name, const std::vector<f32> &depths)
    {
        GFXMesh *mesh = static_cast<GFXMesh *>(
            kernel->GetResourceFactory()->CreateResource(kResourceMesh, String(name.c_str())));
        EXPECT_NE(mesh, nullptr);
        for (f32 z : depths)
        {
            GFXMeshSubset *subset = mesh->AddSubset();
            GFXVertexBuffer *vertices = MakeVertices({{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}});
            subset->SetVertexBuffer(vertices);
            vertices->Release();
            GFXIndexBuffer *indices = MakeIndices({0, 1, 2, 0, 2, 3});
            subset->SetIndexBuffer(indices);
            indices->Release();
        }
        mesh->UpdateBoundingVolumes();
        resources.push_back(mesh);
        return mesh;
    }

    // A wall mesh bound to a skeleton of the joints named.
    GFXMesh *SkinnedWalls(const std::string &name, const std::vector<std::string> &joints)
    {
        GFXSkeleton *skeleton = static_cast<GFXSkeleton *>(kernel->GetResourceFactory()->CreateResource(
            kResourceSkeleton, String((name + "Bones").c_str())));
        EXPECT_NE(skeleton, nullptr);
        for (const std::string &joint : joints)
            EXPECT_TRUE(skeleton->AddJoint(String(joint.c_str())));
        skeleton->ComputeBindPose();
        GFXMesh *mesh = Walls(name, {0.0f});
        mesh->SetSkeleton(skeleton);
        skeleton->Release();
        return mesh;
    }

    static ObjectShapeAttributes *Shape(Object *object)
    {
        return static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape));
    }

    // A new object with a shape showing the mesh.
    Object *ShapeObject(GFXMesh *mesh, u32 id, u32 extraMask = 0)
    {
        Object *object = Make(Object::kAttributeShape | extraMask, id);
        EXPECT_TRUE(Shape(object)->SetMesh(mesh));
        object->UpdateTransforms(true);
        return object;
    }

    std::vector<Resource *> resources;
};
