// The helper block of an editing kernel drawing a scene that has an editor state, seen by
// the fixture's camera at (0, 0, 10) looking along -Z with its view built.
#pragma once

#include "EngineCore/HighLevel/Rendering/RendererHelpersFixture.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"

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
        cameraAttributes->UpdateProjection(1.0f, 0);
    }
    void TearDown() override
    {
        scene->SetEditorState(nullptr);
        QEL_DELETE(state);
        RendererHelpersFixture::TearDown();
    }

    SceneEditorState *state = nullptr;
};
