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

// Makes the meshes of a test and releases them with Release (in the fixture's TearDown).
class ShapeMeshes
{
  public:
    void Release()
    {
        for (Resource *r : resources)
            r->Release();
        resources.clear();
    }

    // A registered mesh with one subset per depth: the square of half side `half` around
    // the origin at that z, two triangles facing +Z.
    GFXMesh *Walls(ResourceFactory *factory, const std::string &name, const std::vector<f32> &depths,
                   f32 half = 1.0f)
    {
        GFXMesh *mesh = static_cast<GFXMesh *>(factory->CreateResource(kResourceMesh, String(name.c_str())));
        EXPECT_NE(mesh, nullptr);
        for (f32 z : depths)
        {
            GFXMeshSubset *subset = mesh->AddSubset();
            GFXVertexBuffer *vertices =
                MakeVertices({{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}});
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
    GFXMesh *SkinnedWalls(ResourceFactory *factory, const std::string &name,
                          const std::vector<std::string> &joints)
    {
        GFXSkeleton *skeleton = static_cast<GFXSkeleton *>(
            factory->CreateResource(kResourceSkeleton, String((name + "Bones").c_str())));
        EXPECT_NE(skeleton, nullptr);
        for (const std::string &joint : joints)
            EXPECT_TRUE(skeleton->AddJoint(String(joint.c_str())));
        skeleton->ComputeBindPose();
        GFXMesh *mesh = Walls(factory, name, {0.0f});
        mesh->SetSkeleton(skeleton);
        skeleton->Release();
        return mesh;
    }

    std::vector<Resource *> resources;
};

inline ObjectShapeAttributes *Shape(const Object *object)
{
    return static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape));
}

class ShapeFixture : public ObjectFixture
{
  protected:
    void TearDown() override
    {
        meshes.Release();
        ObjectFixture::TearDown();
    }
    GFXMesh *Walls(const std::string &name, const std::vector<f32> &depths)
    {
        return meshes.Walls(kernel->GetResourceFactory(), name, depths);
    }
    GFXMesh *SkinnedWalls(const std::string &name, const std::vector<std::string> &joints)
    {
        return meshes.SkinnedWalls(kernel->GetResourceFactory(), name, joints);
    }

    // A new object with a shape showing the mesh.
    Object *ShapeObject(GFXMesh *mesh, u32 id, u32 extraMask = 0)
    {
        Object *object = Make(Object::kAttributeShape | extraMask, id);
        EXPECT_TRUE(Shape(object)->SetMesh(mesh));
        object->UpdateTransforms(true);
        return object;
    }

    ShapeMeshes meshes;
    std::vector<Resource *> &resources = meshes.resources;
};
