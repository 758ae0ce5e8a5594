// The kernel's device on a headless 64 x 64 frame with its render-state cache, for the tests
// of the immediate draw paths.
#pragma once

#include <gtest/gtest.h>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/TestFrame.h"

class ImmediateDeviceFixture : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = TestFrame::Open(64, 64);
        ASSERT_NE(device, nullptr);
        state = GFXDeviceState::GetCurrent();
        ASSERT_NE(state, nullptr);
    }
    void TearDown() override
    {
        KernelFixture::TearDown();
        TestFrame::Close();
    }

    GFXDevice *device = nullptr;
    GFXDeviceState *state = nullptr;
};
