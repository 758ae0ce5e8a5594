// A started kernel whose graphics device is initialised on a small headless window, with the
// render-state cache of its main target current, and the log lines of one channel. The base
// is the kernel fixture or one that grows it (a game, script packages).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

template <typename Base> class HeadlessDevice : public Base
{
  protected:
    static constexpr u16 kWidth = 64;
    static constexpr u16 kHeight = 32;

    void SetUp() override
    {
        Base::SetUp();
        PlatformSettings &settings = PlatformSettings::Get();
        settings.headless = true;
        savedWidth = settings.width;
        savedHeight = settings.height;
        settings.width = kWidth;
        settings.height = kHeight;
        ASSERT_TRUE(PlatformEvents::Init());
        device = this->kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kWidth, kHeight, 0, 1, 0, 0, nullptr, 0, 0));
        state = GFXDeviceState::GetCurrent();
        ASSERT_NE(state, nullptr);
    }
    void TearDown() override
    {
        Base::TearDown();
        PlatformEvents::Shutdown();
        PlatformSettings::Get().width = savedWidth;
        PlatformSettings::Get().height = savedHeight;
    }
    std::vector<std::string> Lines(u32 channel) const
    {
        std::vector<std::string> lines;
        for (const auto &entry : this->log.channels)
        {
            if (entry.first == channel)
                lines.push_back(entry.second);
        }
        return lines;
    }

    GFXDevice *device = nullptr;
    GFXDeviceState *state = nullptr;
    u16 savedWidth = 0, savedHeight = 0;
};

using HeadlessDeviceFixture = HeadlessDevice<KernelFixture>;
