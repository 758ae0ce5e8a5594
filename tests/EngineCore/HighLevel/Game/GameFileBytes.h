// Byte-by-byte builders of the files a game reads (game, model, scene and AI model files)
// and a kernel fixture that writes them below its data path.
#pragma once

#include <cstring>
#include <string>

#include "EngineCore/Kernel/KernelFixture.h"

// Little-endian values, length-prefixed texts and chunks whose length is filled in at
// their end, as the engine's binary files hold them.
class FileBytes
{
  public:
    FileBytes &Byte(u8 value)
    {
        bytes.push_back((char)value);
        return *this;
    }
    FileBytes &U32(u32 value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back((char)(value >> (8 * i)));
        return *this;
    }
    FileBytes &F32(f32 value)
    {
        u32 word;
        std::memcpy(&word, &value, 4);
        return U32(word);
    }
    FileBytes &Text(const std::string &text)
    {
        U32((u32)text.size());
        bytes += text;
        return *this;
    }
    FileBytes &Raw(const std::string &raw)
    {
        bytes += raw;
        return *this;
    }
    // The resource header: the signature as a text and the version byte.
    FileBytes &Header(const std::string &signature, u8 version) { return Text(signature).Byte(version); }
    FileBytes &BeginChunk()
    {
        chunkStarts[depth++] = bytes.size();
        return U32(0);
    }
    FileBytes &EndChunk()
    {
        const size_t start = chunkStarts[--depth];
        const u32 length = (u32)(bytes.size() - start - 4);
        for (int i = 0; i < 4; ++i)
            bytes[start + i] = (char)(length >> (8 * i));
        return *this;
    }

    std::string bytes;

  private:
    size_t chunkStarts[8] = {};
    int depth = 0;
};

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
