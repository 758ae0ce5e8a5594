// The editing host of the editor state's tests: a kernel started in mode 0, a scene with an
// editor state attached, and helpers that place visible objects and groups in it.
#pragma once

#include <gtest/gtest.h>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/SceneFixture.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

class SceneEditorStateFixture : public SceneFixture
{
  protected:
    u32 ClientFlag() const override { return 0; }
    void SetUp() override
    {
        SceneFixture::SetUp();
        ASSERT_EQ(kernel->GetClientFlag(), 0u);
        state = QEL_NEW(SceneEditorState, kMemGeneral);
        ASSERT_NE(state, nullptr);
        state->SetScene(scene);
        scene->SetEditorState(state);
    }
    void TearDown() override
    {
        if (scene)
            scene->SetEditorState(nullptr);
        QEL_DELETE(state);
        SceneFixture::TearDown();
    }

    // A visible object of the mask in the scene.
    Object *Visible(u32 mask, const Vector3 &position = {0.0f, 0.0f, 0.0f})
    {
        Object *object = Place(mask, position);
        object->flags |= Object::kFlagVisible;
        return object;
    }
    // A visible member of the group, in the scene with it.
    Object *Member(Object *group, u32 mask)
    {
        Object *member = Child(group, mask, 0);
        member->flags |= Object::kFlagVisible;
        return member;
    }
    u32 Flags(const Object *object) const { return state->GetObjectEditorFlags(object); }

    // A mesh of one subset of `vertexCount` vertices of format 1 (position, normal, one
    // texture pair) whose vertex i sits at (i, 2i, 3i) with texture pair (i, -i); with
    // `indices` the subset draws through an index buffer holding them.
    GFXMesh *NewMesh(u32 vertexCount, const std::vector<u32> &indices = {})
    {
        GFXMesh *mesh =
            static_cast<GFXMesh *>(ResourceContext::Get().factory->CreateTemporaryResource(kResourceMesh));
        EXPECT_NE(mesh, nullptr);
        GFXMeshSubset *subset = mesh->AddSubset();
        GFXVertexBuffer *vertices = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTex, kGFXBufferStatic, 0,
                                            vertexCount, &vertices));
        EXPECT_TRUE(vertices->Lock(kGFXLockWrite, 0, 0, 0));
        for (u32 i = 0; i < vertexCount; ++i)
        {
            u8 *vertex = vertices->GetLockPointer() + i * vertices->GetStride();
            const f32 position[3] = {(f32)i, 2.0f * i, 3.0f * i};
            const f32 uv[2] = {(f32)i, -(f32)i};
            std::memcpy(vertex + vertices->GetComponentOffset(kGFXVertexPosition), position,
                        sizeof(position));
            std::memcpy(vertex + vertices->GetComponentOffset(kGFXVertexTexCoord0), uv, sizeof(uv));
        }
        vertices->Unlock();
        subset->SetVertexBuffer(vertices);
        vertices->Release();
        if (!indices.empty())
        {
            GFXIndexBuffer *buffer = nullptr;
            EXPECT_TRUE(GFXIndexBuffer::Create(4, kGFXBufferStatic, 0, (u32)indices.size(), &buffer));
            EXPECT_TRUE(buffer->Lock(kGFXLockWrite, 0, 0, 0));
            for (u32 i = 0; i < indices.size(); ++i)
                EXPECT_TRUE(buffer->WriteLockedIndex(i, indices[i]));
            buffer->Unlock();
            subset->SetIndexBuffer(buffer);
            buffer->Release();
        }
        mesh->UpdateBoundingVolumes();
        return mesh;
    }
    // A visible shape in the scene showing the mesh (which it then holds alone).
    Object *ShapeWith(GFXMesh *mesh)
    {
        Object *object = Visible(Object::kAttributeShape);
        ObjectShapeAttributes *shape =
            static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape));
        EXPECT_TRUE(shape->SetMesh(mesh));
        mesh->Release();
        object->UpdateTransforms(true);
        return object;
    }

    SceneEditorState *state = nullptr;
};
