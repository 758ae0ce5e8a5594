// The helper block of an editing renderer over a scene in editing state: the scene carries an
// editor state that shows every kind of object, and the renderer looks through the scene's
// camera as a frame does before its helper passes.
#pragma once

#include <cmath>
#include <vector>

#include "EngineCore/HighLevel/Rendering/RendererHelpersFixture.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"

class RendererHelpersEditedSceneFixture : public RendererHelpersFixture
{
  public:
    // kEditorShowDummies to kEditorShowProjectors.
    static constexpr u32 kEveryKind = 0x7FFu;

    void SetUp() override
    {
        RendererHelpersFixture::SetUp();
        state = QEL_NEW(SceneEditorState, kMemGeneral);
        ASSERT_NE(state, nullptr);
        state->SetScene(scene);
        scene->SetEditorState(state);
        state->SetDisplayFlags(kEveryKind);
    }
    void TearDown() override
    {
        scene->SetEditorState(nullptr);
        QEL_DELETE(state);
        RendererHelpersFixture::TearDown();
    }

    // The editing renderer's view through the scene's camera; nothing recorded yet.
    void View()
    {
        scene->UpdateObjectTransforms();
        editor->scene = scene;
        ASSERT_TRUE(editor->SetupView(camera, nullptr, nullptr));
        recorder->Clear();
    }
    // A visible object of the mask in the scene, with its bounds up to date.
    Object *Visible(u32 mask, const Vector3 &position)
    {
        Object *object = Place(mask, position);
        object->flags |= Object::kFlagVisible;
        Refresh(object);
        return object;
    }
    static void Refresh(Object *object)
    {
        object->transform.InvalidateHierarchy();
        object->UpdateTransforms(true);
        object->UpdateBoundingVolumes();
    }
    std::vector<RecordedCall> Draws() const { return recorder->Of(kGFXCallDrawGeometry); }
    // The vertex buffer a draw of that helper mesh's subset binds.
    GFXVertexBuffer *MeshBuffer(u32 mesh, u32 subset = 0) const
    {
        return helpers->meshes[mesh]->GetSubset(subset)->GetVertexBuffer();
    }
    static Vector3 Column(const Matrix44 &m, u32 c) { return {m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]}; }
    static Vector3 Origin(const Matrix44 &m) { return Column(m, 3); }
    // Every component within the tolerance.
    static testing::AssertionResult Near(const Vector3 &actual, const Vector3 &expected, f32 tolerance)
    {
        if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
            std::fabs(actual.z - expected.z) <= tolerance)
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not (" << expected.x
               << ", " << expected.y << ", " << expected.z << ")";
    }

    SceneEditorState *state = nullptr;
};
