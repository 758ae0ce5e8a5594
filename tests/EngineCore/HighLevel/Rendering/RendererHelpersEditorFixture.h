// The helper block of an editing kernel's renderer over a scene that has an editor state (its
// default display flags show every kind of object). The renderer's view is set up from a
// viewer camera behind the scene's current camera, so that the current camera itself lies in
// the view.
#pragma once

#include <cmath>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpersFixture.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"

class RendererHelpersEditorFixture : public RendererHelpersStateFixture
{
  public:
    // kEditorShowDummies to kEditorShowProjectors.
    static constexpr u32 kEveryKind = 0x7FFu;

    void SetUp() override
    {
        RendererHelpersStateFixture::SetUp();
        viewer = Place(Object::kAttributeCamera, {0.0f, 0.0f, 20.0f});
        View();
        // The current camera is seen through the viewer.
        camera->flags |= Object::kFlagVisible;
    }

    // The editing renderer's view through the viewer, set up again as a frame does before its
    // helper passes; nothing recorded yet.
    void View()
    {
        scene->UpdateObjectTransforms();
        editor->scene = scene;
        ASSERT_TRUE(editor->SetupView(viewer, nullptr, nullptr));
        recorder->Clear();
    }
    // A visible object of the mask in the scene, turned and scaled, its bounds up to date.
    Object *Visible(u32 mask, const Vector3 &position, const Quaternion &rotation = {0.0f, 0.0f, 0.0f, 1.0f},
                    const Vector3 &scale = {1.0f, 1.0f, 1.0f})
    {
        Object *object = Place(mask, position);
        object->flags |= Object::kFlagVisible;
        object->transform.SetRotation(rotation, Transform::kParentSpace);
        object->transform.scale = scale;
        object->transform.flags |= Transform::kHasScale;
        SetObjectTransformDirty(object, true, true);
        Refresh(object);
        return object;
    }
    // Transforms and bounds brought up to date after a change, the object's own fields
    // included.
    static void Refresh(Object *object)
    {
        object->transform.InvalidateHierarchy();
        object->UpdateTransforms(true);
        object->UpdateBoundingVolumes();
    }
    // Takes every top-level object but the two cameras out of the scene, with its subtree,
    // and empties the queue and the recording: the next row of a table starts afresh.
    void ClearScene()
    {
        std::vector<Object *> roots;
        for (u32 i = 0; i < scene->GetObjectCount(); ++i)
        {
            Object *object = scene->GetObjectAt(i);
            if (object != camera && object != viewer && !object->GetParent())
                roots.push_back(object);
        }
        for (Object *object : roots)
            EXPECT_TRUE(scene->RemoveObject(object, true));
        camera->DestroyAttributes(Object::kAttributeAll & ~Object::kAttributeCamera, true);
        helpers->primitives.Clear(false);
        recorder->Clear();
    }
    // A particle system of the shape, released with the fixture.
    GFXParticleSystem *NewParticleSystem(u8 shape)
    {
        GFXParticleSystem *system = static_cast<GFXParticleSystem *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourceParticleSystem));
        EXPECT_NE(system, nullptr);
        system->shape = shape;
        owned.push_back(system);
        return system;
    }
    static ObjectSfxAttributes *SfxOf(Object *object)
    {
        return static_cast<ObjectSfxAttributes *>(object->GetAttribute(Object::kKindSfx));
    }

    // The queued records of a kind, in order.
    std::vector<HelperPrimitive> Queued(u32 kind) const
    {
        const Array<HelperPrimitive> &queue =
            kind >= kHelperPrimitiveRect ? helpers->overlayPrimitives : helpers->primitives;
        std::vector<HelperPrimitive> records;
        for (u32 i = 0; i < queue.count; ++i)
            if (queue.items[i].kind == kind)
                records.push_back(queue.items[i]);
        return records;
    }
    std::vector<HelperPrimitive> Lines() const { return Queued(kHelperPrimitiveLine); }
    std::vector<RecordedCall> Draws() const { return recorder->Of(kGFXCallDrawGeometry); }
    // The vertex buffer a draw of that helper mesh's subset binds.
    GFXVertexBuffer *MeshBuffer(u32 mesh, u32 subset = 0) const
    {
        return helpers->meshes[mesh]->GetSubset(subset)->GetVertexBuffer();
    }
    static Vector3 Column(const Matrix44 &m, u32 c) { return {m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]}; }
    static Vector3 Origin(const Matrix44 &m) { return Column(m, 3); }
    // Every component within the tolerance; a tolerance of 0 asks for the same values.
    static testing::AssertionResult Near(const Vector3 &actual, const Vector3 &expected,
                                         f32 tolerance = 1e-4f)
    {
        if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
            std::fabs(actual.z - expected.z) <= tolerance)
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not (" << expected.x
               << ", " << expected.y << ", " << expected.z << ")";
    }
    // A quarter turn about Y.
    static Quaternion QuarterTurnY()
    {
        Quaternion q;
        q.SetFromAxisAngle({0.0f, 1.0f, 0.0f}, 1.5707963f);
        return q;
    }

    Object *viewer = nullptr;
};
