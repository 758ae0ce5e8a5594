// Helpers of the image codec tests: fixture files, temporary paths and outside tools.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "EngineCore/LowLevel/Core/Types.h"

namespace ImageTestData
{
// A file of tests/EngineCore/LowLevel/Core/data/images (empty when missing).
inline std::vector<u8> Read(const std::string &name)
{
    const char *root = std::getenv("QEL_SOURCE_ROOT");
    const std::string path =
        std::string(root ? root : ".") + "/tests/EngineCore/LowLevel/Core/data/images/" + name;
    std::vector<u8> bytes;
    if (std::FILE *file = std::fopen(path.c_str(), "rb"))
    {
        u8 chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(file);
    }
    return bytes;
}

inline std::vector<u8> ReadPath(const std::string &path)
{
    std::vector<u8> bytes;
    if (std::FILE *file = std::fopen(path.c_str(), "rb"))
    {
        u8 chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(file);
    }
    return bytes;
}

// A path in the temporary directory unique to this process.
inline std::string TempPath(const std::string &name)
{
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/qel_image_test_" + std::to_string(getpid()) + "_" + name;
}

// Standard output of a shell command.
inline std::vector<u8> Run(const std::string &command)
{
    std::vector<u8> bytes;
    if (std::FILE *pipe = popen(command.c_str(), "r"))
    {
        u8 chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        pclose(pipe);
    }
    return bytes;
}

// Rows in the opposite order (bottom-first images against top-first references).
inline std::vector<u8> FlipRows(const std::vector<u8> &pixels, u32 width, u32 height, u32 bytesPerPixel)
{
    std::vector<u8> flipped(pixels.size());
    const size_t row = (size_t)width * bytesPerPixel;
    for (u32 y = 0; y < height; ++y)
        std::copy(pixels.begin() + y * row, pixels.begin() + (y + 1) * row,
                  flipped.begin() + (height - 1 - y) * row);
    return flipped;
}
} // namespace ImageTestData
