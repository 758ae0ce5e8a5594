// Binary files in memory for the terrain records: opened for writing in a private folder
// (below the data path while a kernel runs, where the engine lets files be written) and
// never closed before the test ends, so the records are written and read in place.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/TestFileBytes.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"

class TerrainRecordFile : public File
{
  public:
    TerrainRecordFile()
    {
        static TestTempDir dir;
        static int serial = 0;
        const String &dataPath = FileContext::Get().dataPath;
        const std::string folder = dataPath.IsEmpty() ? dir.Path() : std::string(dataPath.GetBuffer());
        const std::string name = "/record" + std::to_string(++serial);
        EXPECT_TRUE(OpenForWrite((folder + name).c_str(), true, 256));
    }
    // A file holding `bytes`, its cursor at the start.
    explicit TerrainRecordFile(const std::string &bytes) : TerrainRecordFile()
    {
        Append((u32)bytes.size(), bytes.data());
        SetCursor(0);
    }
    explicit TerrainRecordFile(const FileBytes &bytes) : TerrainRecordFile(bytes.bytes) {}

    std::string Bytes() const { return std::string((const char *)GetData(), GetSize()); }
    // Back to the start, to read what was written.
    TerrainRecordFile &Rewind()
    {
        SetCursor(0);
        return *this;
    }
};
