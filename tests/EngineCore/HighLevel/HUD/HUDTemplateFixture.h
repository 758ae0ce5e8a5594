// A new empty HUD template for a test to fill and instantiate, released after it, and the
// log lines logged meanwhile.
#pragma once

#include <gtest/gtest.h>

#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/Kernel/KernelFixture.h"

class HUDTemplateFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Resource *resource = nullptr;
        ASSERT_TRUE(HUDTemplate::Create(&resource));
        hudTemplate = static_cast<HUDTemplate *>(resource);
    }
    void TearDown() override
    {
        if (hudTemplate)
            hudTemplate->Release();
    }

    HUDTemplate *hudTemplate = nullptr;
    LogCapture log;
};
