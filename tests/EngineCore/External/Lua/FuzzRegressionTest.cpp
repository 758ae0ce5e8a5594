// Replays the inputs the chunk fuzzer once failed on (tests/fuzz/regressions) through the
// fuzzer's own harness: each must now load or fail cleanly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/LuaChunkHarness.h"

TEST(LuaFuzzRegression, FormerFailuresRunCleanly)
{
    const char *root = std::getenv("QEL_SOURCE_ROOT");
    ASSERT_NE(root, nullptr);
    std::filesystem::path folder = std::filesystem::path(root) / "tests" / "fuzz" / "regressions";
    int replayed = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
    {
        if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.')
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        fuzz::RunChunk(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        replayed++;
    }
    EXPECT_GT(replayed, 0);
}
