// An action of a HUD tree whose command stream a test writes byte by byte, with the kernel's
// layers of the binary installed.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/TestLayers.h"

inline std::vector<u8> StreamBytes(const HUDActionStream &buffer)
{
    return std::vector<u8>(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

inline void SetStream(HUDAction &action, const std::vector<u8> &bytes)
{
    action.commandStream.SetSize(0);
    ASSERT_TRUE(action.commandStream.Append(static_cast<u32>(bytes.size()), bytes.data()));
    action.readPosition = 0;
}

inline std::vector<u8> HandleBytes(const HUDHandle &handle)
{
    std::vector<u8> bytes = {handle.kind};
    for (u32 i = 0; i < 8; ++i)
        bytes.push_back(static_cast<u8>(handle.address >> (8 * i)));
    for (u32 i = 0; i < 8; ++i)
        bytes.push_back(static_cast<u8>(handle.check >> (8 * i)));
    return bytes;
}

class HUDActionStreamTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // User references resolve through the game layer's hooks, which installing the
        // binary's layers sets, whatever suite ran before in the process.
        InstallTestLayers(*Kernel::GetInstance());
        action = tree.CreateAction("a");
    }

    HUDTree tree;
    HUDAction *action = nullptr;
    LogCapture log;
};
