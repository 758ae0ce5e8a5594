// The script-test fixture of the "shape" package: the fixture's object shows a mesh of three
// subsets of 7 vertices with materials of the model's folder "Looks" (the first with a movie
// on effect map 0), two more objects show skinned meshes over one three-joint skeleton (the
// second for clone links), one object has a shape without mesh instance and one no shape;
// scripts reach them as tagged ( "plain" ), "skinned", "twin", "empty" and "bare".
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ObjectScriptFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeletonInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

// Builds the resources and objects that the scripts of a test work on, and lets them go again in a
// fixed order. Every resource comes from Make, which records it in one list, so TearDown can
// release them all without knowing their types. MakeMesh, MakeSkinnedMesh and MakeSkeleton shape
// what Make returns, and GiveShape puts a mesh on an object. A test then reaches the same objects
// from C++ through the fields and from scripts through the tags, and uses Shape and Pose to read
// or change their state.
class ShapeScriptFixture : public ObjectScriptFixture
{
  protected:
    void SetUp() override
    {
        ObjectScriptFixture::SetUp();
        SetUpPackages({AIScriptAPI::GetShapePackage()}, "Looks/Api");
        // L has to be valid by now, because the constructor registers its functions in that state.
        tagged = new ScriptTaggedObjects(L);

        mesh = MakeMesh("Looks/Box", 3);
        film = static_cast<MOVMovie *>(Make(kResourceMovie, "Looks/Film"));
        for (const char *name : {"Looks/Red", "Looks/Green", "Looks/Blue"})
            materials.push_back(static_cast<GFXMaterial *>(Make(kResourceMaterial, name)));
        materials[0]->SetEffectMap0Movie(film);
        instance = GiveShape(object, mesh);
        // Subset i takes material i, so subset 0 shows Red, the one with the film, and subset 2
        // shows Blue.
        for (u32 i = 0; i < 3; ++i)
            instance->SetSubsetMaterial(i, materials[i]);

        // An empty parent makes Hips the root. With one unit per joint the bind heights are 1 for
        // Hips, 2 for Spine and 3 for Head.
        skeleton = MakeSkeleton("Looks/Bones", {{"Hips", ""}, {"Spine", "Hips"}, {"Head", "Spine"}});
        skinned = NewObject();
        twin = NewObject();
        empty = NewObject();
        bare = NewObject();
        GiveShape(skinned, MakeSkinnedMesh("Looks/Body", skeleton));
        GiveShape(twin, MakeSkinnedMesh("Looks/Twin", skeleton));
        ASSERT_TRUE(empty->CreateAttributes(Object::kAttributeShape, false));
        tagged->Tag("plain", object);
        tagged->Tag("skinned", skinned);
        tagged->Tag("twin", twin);
        tagged->Tag("empty", empty);
        tagged->Tag("bare", bare);
    }
    void TearDown() override
    {
        // The tag map is static and outlives the fixture, so it is emptied here before the objects
        // it points to go.
        delete tagged;
        // Shapes are destroyed before the meshes they show are released. The null check covers
        // objects never made because SetUp stopped at a failed assertion.
        for (Object *o : {object, skinned, twin, empty, bare})
        {
            if (o)
                o->DestroyAttributes(Object::kAttributeShape, false);
        }
        for (Resource *r : resources)
            r->Release();
        ObjectScriptFixture::TearDown();
    }

    // The reference stays with the list and TearDown releases it, so a test must not release the
    // returned resource itself.
    Resource *Make(u32 type, const char *name)
    {
        Resource *resource = kernel->GetResourceFactory()->CreateResource(type, String(name));
        EXPECT_NE(resource, nullptr) << name;
        resources.push_back(resource);
        return resource;
    }
    // A mesh of `subsets` subsets, each a vertex buffer of 7 vertices without indices.
    GFXMesh *MakeMesh(const char *name, u32 subsets)
    {
        GFXMesh *made = static_cast<GFXMesh *>(Make(kResourceMesh, name));
        for (u32 s = 0; s < subsets; ++s)
        {
            GFXVertexBuffer *vertices = nullptr;
            EXPECT_TRUE(GFXVertexBuffer::Create(1, 0, 0, 7, &vertices));
            made->AddSubset()->SetVertexBuffer(vertices);
            // Drops the reference that Create handed out, now that the subset has the buffer.
            vertices->Release();
        }
        return made;
    }
    struct Joint
    {
        const char *name;
        const char *parent;
    };
    // Each joint one unit above its parent, the roots at (0, 1, 0).
    GFXSkeleton *MakeSkeleton(const char *name, const std::vector<Joint> &joints)
    {
        GFXSkeleton *made = static_cast<GFXSkeleton *>(Make(kResourceSkeleton, name));
        for (const Joint &joint : joints)
            EXPECT_TRUE(made->AddJoint(String(joint.name)));
        // Records are filled in a second pass, and each joint is found by the CRC of its name, so
        // nothing depends on the order in which AddJoint stores them.
        for (const Joint &joint : joints)
        {
            u32 index = 0;
            EXPECT_TRUE(made->FindJoint(CRC32::ComputeString(joint.name), index));
            GFXSkeletonJoint &record = made->GetJoint(index);
            record.translation = {0.0f, 1.0f, 0.0f};
            // Only the first character is tested: "" gives kNoParent, while "Hips" gives the CRC
            // of that name.
            record.parentKey = *joint.parent ? CRC32::ComputeString(joint.parent) : GFXSkeleton::kNoParent;
        }
        // Comes last because the bind pose depends on the translations and parents set above.
        made->ComputeBindPose();
        return made;
    }
    GFXMesh *MakeSkinnedMesh(const char *name, GFXSkeleton *bones)
    {
        GFXMesh *made = MakeMesh(name, 1);
        made->SetMeshFlags(made->GetMeshFlags() | GFXMesh::kFlagSkinned);
        made->SetSkeleton(bones);
        return made;
    }
    // The expectations do not stop the test, so a missing shape is checked for again and gives
    // null.
    GFXMeshInstance *GiveShape(Object *target, GFXMesh *shown)
    {
        EXPECT_TRUE(target->CreateAttributes(Object::kAttributeShape, false));
        ObjectShapeAttributes *shape = Shape(target);
        EXPECT_TRUE(shape && shape->SetMesh(shown));
        return shape ? shape->GetMeshInstance() : nullptr;
    }
    static ObjectShapeAttributes *Shape(Object *target)
    {
        return static_cast<ObjectShapeAttributes *>(target->GetAttribute(Object::kKindShape));
    }
    // The pose of a joint of an object's skeleton.
    static GFXSkeletonJointState &Pose(Object *target, const char *joint)
    {
        // Nothing is checked for null here, so the target must show a skinned mesh, as skinned and
        // twin do. The result refers to the live joint state, so writing to it poses the object.
        GFXSkeletonInstance *bones = Shape(target)->GetMeshInstance()->GetSkeletonInstance();
        u32 index = 0;
        EXPECT_TRUE(bones->GetSkeleton()->FindJoint(CRC32::ComputeString(joint), index)) << joint;
        return bones->GetJoint(index);
    }

    ScriptTaggedObjects *tagged = nullptr;
    GFXMesh *mesh = nullptr;
    MOVMovie *film = nullptr;
    std::vector<GFXMaterial *> materials;
    GFXMeshInstance *instance = nullptr;
    GFXSkeleton *skeleton = nullptr;
    Object *skinned = nullptr;
    Object *twin = nullptr;
    Object *empty = nullptr;
    Object *bare = nullptr;
    std::vector<Resource *> resources;
};
