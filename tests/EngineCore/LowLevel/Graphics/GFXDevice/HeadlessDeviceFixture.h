// A started kernel whose graphics device sits on a small headless window, opened or not, with
// the render-state cache of its main target current once opened, and the log lines of one
// channel. The base is the kernel fixture or one that grows it (a game, script packages).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

// The kernel's graphics device beside a headless 64 x 32 window, not opened yet (tests of Init
// open it themselves), and the log lines of one channel.
template <typename Base> class HeadlessWindow : public Base
{
  protected:
    static constexpr u16 kWidth = 64;
    static constexpr u16 kHeight = 32;

    void SetUp() override
    {
        Base::SetUp();
        PlatformSettings &settings = PlatformSettings::Get();
        settings.headless = true;
        // The window takes the display's size, which is the launcher's.
        savedWidth = settings.width;
        savedHeight = settings.height;
        settings.width = kWidth;
        settings.height = kHeight;
        ASSERT_TRUE(PlatformEvents::Init());
        device = DeviceContext::Get().graphicsDevice;
    }
    void TearDown() override
    {
        Base::TearDown();
        PlatformEvents::Shutdown();
        PlatformSettings::Get().width = savedWidth;
        PlatformSettings::Get().height = savedHeight;
    }
    // The lines of one channel, in order.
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
    u16 savedWidth = 0, savedHeight = 0;
};

// The same window with the device opened on it and its render-state cache current.
template <typename Base> class HeadlessDevice : public HeadlessWindow<Base>
{
  protected:
    void SetUp() override
    {
        HeadlessWindow<Base>::SetUp();
        if (this->HasFatalFailure())
            return;
        ASSERT_TRUE(this->device->Init(0, 0, this->kWidth, this->kHeight, 0, 1, 0, 0, nullptr, 0, 0));
        state = GFXDeviceState::GetCurrent();
        ASSERT_NE(state, nullptr);
    }

    GFXDeviceState *state = nullptr;
};

using HeadlessDeviceFixture = HeadlessDevice<KernelFixture>;
