// GFXRenderTarget: the window target keeps its size in its render-state cache, which it owns.
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"

TEST(GFXRenderTarget, TheSizeLivesInTheCacheAndGoesWithIt)
{
    GFXRenderTarget *target = QEL_NEW(GFXRenderTarget, kMemTextures);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetWidth(), 0) << "no cache, no size";
    target->SetSize(640, 480);
    EXPECT_EQ(target->GetHeight(), 0);

    target->state = QEL_NEW(GFXDeviceState, kMemMisc);
    ASSERT_NE(target->state, nullptr);
    target->SetSize(640, 480);
    EXPECT_EQ(target->state->width, 640);
    EXPECT_EQ(target->GetWidth(), 640);
    EXPECT_EQ(target->GetHeight(), 480);

    // A cache without a window becomes current though EGL has nothing to make current; once
    // destroyed with its target, no cache is current.
    GFXDeviceState::SetDriverType(kGFXDriverGLES2);
    EXPECT_FALSE(GFXDeviceState::MakeCurrent(target->state));
    EXPECT_EQ(GFXDeviceState::GetCurrent(), target->state);
    target->Release();
    EXPECT_EQ(GFXDeviceState::GetCurrent(), nullptr);
    GFXDeviceState::SetDriverType(kGFXDriverNone);
}
