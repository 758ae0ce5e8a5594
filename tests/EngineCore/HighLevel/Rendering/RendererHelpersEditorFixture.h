// The helper block of an editing kernel's renderer over a scene that has an editor state. The
// renderer's view is set up from a viewer camera behind the scene's current camera, so that
// the current camera itself lies in the view.
#pragma once

#include <cmath>
#include <vector>

#include "EngineCore/HighLevel/Rendering/RendererHelpersFixture.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"

class RendererHelpersEditorFixture : public RendererHelpersFixture
{
  public:
    void SetUp() override
    {
        RendererHelpersFixture::SetUp();
        state = QEL_NEW(SceneEditorState, kMemGeneral);
        ASSERT_NE(state, nullptr);
        state->SetScene(scene);
        scene->SetEditorState(state);
        viewer = Place(Object::kAttributeCamera, {0.0f, 0.0f, 20.0f});
        scene->UpdateObjectTransforms();
        editor->scene = scene;
        ASSERT_TRUE(editor->SetupView(viewer, nullptr, nullptr));
        // The current camera is seen through the viewer.
        camera->flags |= Object::kFlagVisible;
        recorder->Clear();
    }
    void TearDown() override
    {
        scene->SetEditorState(nullptr);
        QEL_DELETE(state);
        RendererHelpersFixture::TearDown();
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
        object->transform.InvalidateHierarchy();
        Refresh(object);
        return object;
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
    // Transforms and bounds brought up to date after a change.
    static void Refresh(Object *object)
    {
        object->UpdateTransforms(true);
        object->UpdateBoundingVolumes();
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
    // Whether a draw drew subset 0 of the helper mesh.
    bool Drew(const RecordedCall &draw, u32 mesh) const
    {
        return draw.vertexBuffer == helpers->meshes[mesh]->GetSubset(0)->GetVertexBuffer();
    }
    static Vector3 Column(const Matrix44 &m, u32 c) { return {m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]}; }
    // Whether the operation exists with the type its pointer is cast to: a table of them
    // compiles only while each does.
    template <typename Pointer> static bool Present(Pointer pointer) { return pointer != nullptr; }
    static bool Near(const Vector3 &a, const Vector3 &b, f32 tolerance = 1e-4f)
    {
        return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance &&
               std::fabs(a.z - b.z) < tolerance;
    }
    // A quarter turn about Y.
    static Quaternion QuarterTurnY()
    {
        Quaternion q;
        q.SetFromAxisAngle({0.0f, 1.0f, 0.0f}, 1.5707963f);
        return q;
    }

    SceneEditorState *state = nullptr;
    Object *viewer = nullptr;
};
