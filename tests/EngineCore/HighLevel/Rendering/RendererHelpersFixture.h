// A renderer of an editing kernel (client flag 0), so it builds its helper block, with the
// device's calls recorded. The kernel's own renderer (client flag 1) stays as it is.
#pragma once

#include <memory>

#include "EngineCore/HighLevel/Rendering/RendererFixture.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Graphics/RecordingDevice.h"

class RendererHelpersFixture : public RendererFixture
{
  public:
    void SetUp() override
    {
        RendererFixture::SetUp();
        savedClientFlag = FileContext::Get().clientFlag;
        FileContext::Get().clientFlag = 0;
        editor = QEL_NEW(Renderer, kMemMisc);
        ASSERT_NE(editor, nullptr);
        helpers = editor->editorHelpers;
        ASSERT_NE(helpers, nullptr);
        helpers->scene = scene;
        scene->UpdateObjectTransforms();
        recorder = std::make_unique<RecordingDevice>(device);
    }
    void TearDown() override
    {
        recorder.reset();
        QEL_DELETE(editor);
        FileContext::Get().clientFlag = savedClientFlag;
        RendererFixture::TearDown();
    }

    Renderer *editor = nullptr;
    RendererHelpers *helpers = nullptr;
    std::unique_ptr<RecordingDevice> recorder;
    u32 savedClientFlag = 1;
};

// The same over a scene in editing state: an editor state, with its default display flags, is
// attached to the scene.
class RendererHelpersStateFixture : public RendererHelpersFixture
{
  public:
    void SetUp() override
    {
        RendererHelpersFixture::SetUp();
        state = QEL_NEW(SceneEditorState, kMemGeneral);
        ASSERT_NE(state, nullptr);
        state->SetScene(scene);
        scene->SetEditorState(state);
    }
    void TearDown() override
    {
        scene->SetEditorState(nullptr);
        QEL_DELETE(state);
        RendererHelpersFixture::TearDown();
    }

    SceneEditorState *state = nullptr;
};
