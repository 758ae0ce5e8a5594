// A kernel fixture that writes the files a game reads (game, model, scene and AI model
// files), built byte by byte, below its data path.
#pragma once

#include <string>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Core/TestFileBytes.h"

class GameFileFixture : public KernelFixture
{
  protected:
    // An AI model file the resource factory loads by name.
    void WriteAIModel(const std::string &name)
    {
        ASSERT_TRUE(WriteData("Resources/AIModels/" + name + ".aim", FileBytes().Header("NcX", 1).bytes));
    }
    // An object model file of version 6 with an empty default object.
    void WriteObjectModel(const std::string &name)
    {
        FileBytes model;
        model.Text("NcX").U32(0).Byte(6).Byte(0).Raw(std::string(2, '\0'));
        model.BeginChunk().U32(0).EndChunk().U32(0).BeginChunk().EndChunk();
        ASSERT_TRUE(WriteData("Models/" + name + ".mdo", model.bytes));
    }
    // A scene file holding the header only.
    void WriteScene(const std::string &name)
    {
        ASSERT_TRUE(WriteData("Scenes/" + name + ".scn", FileBytes().Header("NcX", 40).bytes));
    }
    void WriteGame(const std::string &name, const FileBytes &file)
    {
        ASSERT_TRUE(WriteData("Games/" + name + ".gam", file.bytes));
    }
    size_t Warned(const std::string &line) const { return LogCapture::Count(log.warnings, line); }
};
