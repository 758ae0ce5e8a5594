// The shape callbacks' test fixture: objects given shapes of meshes with subsets, a skinned
// mesh over a small skeleton, handles on objects and the callbacks' numeric results.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Shape.h"
#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeCurve.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeletonInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

// Objects the test gives shapes: a mesh of subsets of the given vertex counts, a three-joint
// skeleton "Hips", "Spine", "Head" (and a joint named "7"), skinned meshes over it.
class NativeShapeTest : public QelTestPluginFixture
{
  protected:
    void SetUp() override
    {
        // The base has to come first: registering the package and building the tag table both use
        // what it sets up, L among them.
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetShapePackage()});
        tags = std::make_unique<ScriptTaggedObjects>(L);
    }
    void TearDown() override
    {
        // Teardown order matters: the shapes go while the meshes they show still have the
        // fixture's reference, then those references are dropped, then the tags go before the base
        // takes down the L they were built on.
        for (Object *o : shaped)
            o->DestroyAttributes(Object::kAttributeShape, false);
        for (Resource *r : resources)
            r->Release();
        tags.reset();
        QelTestPluginFixture::TearDown();
    }
    Resource *Make(u32 type, const char *name)
    {
        Resource *resource = kernel->GetResourceFactory()->CreateResource(type, String(name));
        EXPECT_NE(resource, nullptr) << name;
        // The reference from creation is kept here and released in TearDown, so callers only
        // borrow the returned pointer.
        resources.push_back(resource);
        return resource;
    }
    // A mesh with one subset per count, each a vertex buffer of that many vertices (0: none).
    GFXMesh *NewMesh(const char *name, const std::vector<u32> &counts)
    {
        GFXMesh *mesh = static_cast<GFXMesh *>(Make(kResourceMesh, name));
        for (const u32 count : counts)
        {
            GFXMeshSubset *subset = mesh->AddSubset();
            GFXVertexBuffer *vertices = nullptr;
            // A count of 0 short-circuits before Create, which leaves a subset that exists but has
            // no vertex buffer.
            if (count && GFXVertexBuffer::Create(1, 0, 0, count, &vertices))
            {
                subset->SetVertexBuffer(vertices);
                // Gives up the reference Create handed out, leaving the subset as the buffer's
                // holder.
                vertices->Release();
            }
        }
        return mesh;
    }
    GFXMesh *NewSkinnedMesh(const char *name)
    {
        // Built on first use and then shared, so two skinned meshes in one test stand over the
        // same joints.
        if (!skeleton)
        {
            skeleton = static_cast<GFXSkeleton *>(Make(kResourceSkeleton, "Bones"));
            const char *const joints[][2] = {
                {"Hips", ""}, {"Spine", "Hips"}, {"Head", "Spine"}, {"7", "Hips"}};
            for (const auto &joint : joints)
                EXPECT_TRUE(skeleton->AddJoint(String(joint[0])));
            // A second pass, run once the joints are all added: the index is looked up by the CRC
            // of the name instead of being taken from the adding order.
            for (const auto &joint : joints)
            {
                u32 index = 0;
                EXPECT_TRUE(skeleton->FindJoint(CRC32::ComputeString(joint[0]), index));
                skeleton->GetJoint(index).translation = {0.0f, 1.0f, 0.0f};
                // Parents are linked by name key, so "Spine" stores the CRC of "Hips", while the
                // empty parent of "Hips" becomes kNoParent.
                skeleton->GetJoint(index).parentKey =
                    *joint[1] ? CRC32::ComputeString(joint[1]) : GFXSkeleton::kNoParent;
            }
            // Comes after the loop because the pose is computed from the translations and parents
            // set there.
            skeleton->ComputeBindPose();
        }
        GFXMesh *mesh = NewMesh(name, {3});
        // Or-ing keeps whatever flags the mesh already has.
        mesh->SetMeshFlags(mesh->GetMeshFlags() | GFXMesh::kFlagSkinned);
        mesh->SetSkeleton(skeleton);
        return mesh;
    }
    GFXMeshInstance *Show(Object *target, GFXMesh *mesh)
    {
        EXPECT_TRUE(target->CreateAttributes(Object::kAttributeShape, false));
        // Listed before the mesh is set, so TearDown removes the attribute even if SetMesh fails.
        shaped.push_back(target);
        ObjectShapeAttributes *shape = AIScriptAPI::Shape::GetShape(target);
        EXPECT_TRUE(shape && shape->SetMesh(mesh));
        return shape ? shape->GetMeshInstance() : nullptr;
    }
    // Gives the live joint state by reference, so a test can write a pose through it. The target
    // must already show a skinned mesh, since the skeleton instance is used unchecked.
    static GFXSkeletonJointState &Pose(Object *target, const char *joint)
    {
        GFXSkeletonInstance *bones = AIScriptAPI::Shape::GetSkinnedSkeleton(target);
        u32 index = 0;
        EXPECT_TRUE(bones->GetSkeleton()->FindJoint(CRC32::ComputeString(joint), index)) << joint;
        return bones->GetJoint(index);
    }
    QelX::AIVariable HandleOn(Object *target)
    {
        return NativeHandle(engine->CreateHandle(kAIHandleObject, target, false));
    }
    static std::string Slot(NativeAPIIdentifier identifier)
    {
        // The slot number as text, ready to be pasted into script source for qeltest.call.
        return std::to_string(PluginEngineAPITable::FindSlot(identifier));
    }
    // A colour byte as the callbacks give it.
    static f32 Byte(u32 byte) { return f32(byte) * 0.003921569f; }
    // The results as numbers.
    std::vector<f32> Numbers(NativeAPIIdentifier identifier, const std::vector<QelX::AIVariable> &arguments)
    {
        // Room for four results, so only callbacks that write at most four may be called through
        // here.
        QelX::AIVariable results[4];
        const int count = PluginTable().GetSlot(PluginEngineAPITable::FindSlot(identifier))(
            int(arguments.size()), arguments.data(), results);
        std::vector<f32> numbers;
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ(results[i].type, QelX::AIVariable::kTypeNumber);
            numbers.push_back(results[i].numberValue);
        }
        return numbers;
    }

    std::unique_ptr<ScriptTaggedObjects> tags;
    // Null until the first NewSkinnedMesh; the reference belongs to the resources list.
    GFXSkeleton *skeleton = nullptr;
    // Objects whose shape attribute TearDown destroys; a test that creates the attribute without
    // Show must add the object itself.
    std::vector<Object *> shaped;
    std::vector<Resource *> resources;
};
