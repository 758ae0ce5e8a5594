// The script package "scene" on a drawn frame: the background colour a script sets fills the
// corners of the next headless frame.
#include <gtest/gtest.h>

#include "EngineCore/HighLevel/AI/API/SceneScriptFixture.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/TestFrame.h"

namespace
{
class AIScriptAPI_SceneFrameTest : public SceneScriptFixture
{
  protected:
    static constexpr u32 kSize = 64;

    void SetUp() override
    {
        SceneScriptFixture::SetUp();
        if (HasFatalFailure())
            return;
        device = TestFrame::Open(kSize, kSize);
        ASSERT_NE(device, nullptr);
        DeviceContext::Get().graphicsDevice->SetMainRenderTarget(DeviceContext::Get().GetMainRenderTarget());
        ASSERT_NE(AddActiveCamera({0.0f, 0.0f, 10.0f}), nullptr);
    }
    void TearDown() override
    {
        SceneScriptFixture::TearDown();
        TestFrame::Close();
    }

    GFXDevice *device = nullptr;
};
} // namespace

TEST_F(AIScriptAPI_SceneFrameTest, TheBackgroundColourSetFromLuaFillsTheFrame)
{
    // The frame starts as four quadrants of other colours.
    EXPECT_EQ(RunScene("scene.setBackgroundColor ( s, 0, 0.5, 1 ) trace ( scene.getBackgroundColor ( s ) )"),
              "0 0.498039 1");
    ASSERT_TRUE(RenderingContext::Get().GetRenderer()->RenderFrame(scene, true));
    // 0.5 is the byte 127; the device may round it to its own step, one of 8-bit colour.
    const u32 corners[][2] = {{0, 0}, {kSize - 1, 0}, {0, kSize - 1}, {kSize - 1, kSize - 1}};
    const int expected[3] = {0, 127, 255};
    for (const auto &corner : corners)
    {
        u8 rgba[4] = {0, 0, 0, 0};
        device->GetMainRenderTarget()->ReadPixelsInto(rgba, 4, 2, corner[0], corner[1], 1, 1);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(rgba[c], expected[c], 1)
                << "corner " << corner[0] << ", " << corner[1] << " channel " << c;
    }
}
