// Every committed fuzz input, seeds and former findings alike, run through its target's
// harness on every test run: each must be read without a crash, a sanitizer report or a
// trap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzTargets.h"

namespace
{
// Runs every file of tests/fuzz/<kind>/<target>/ through the target; the count run.
int ReplayFolder(const char *kind, const fuzz::Target &target)
{
    const char *root = std::getenv("QEL_SOURCE_ROOT");
    if (!root)
        return -1;
    const std::filesystem::path folder = std::filesystem::path(root) / "tests" / "fuzz" / kind / target.name;
    if (!std::filesystem::is_directory(folder))
        return 0;
    int replayed = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
    {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().string());
        target.run(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        ++replayed;
    }
    return replayed;
}
} // namespace

TEST(FuzzReplay, TheProgramListNamesEveryTarget)
{
    // scripts/fuzz.sh and the fuzz build make one program per line of targets.txt.
    const char *root = std::getenv("QEL_SOURCE_ROOT");
    ASSERT_NE(root, nullptr);
    std::ifstream list(std::filesystem::path(root) / "tests" / "fuzz" / "targets.txt");
    std::vector<std::string> listed;
    for (std::string line; std::getline(list, line);)
        listed.push_back(line);
    std::vector<std::string> targets;
    for (const fuzz::Target *target = fuzz::kTargets; target->name; ++target)
        targets.push_back(target->name);
    EXPECT_EQ(listed, targets);
}

TEST(FuzzReplay, FormerFindingsRunCleanly)
{
    int replayed = 0;
    for (const fuzz::Target *target = fuzz::kTargets; target->name; ++target)
        replayed += ReplayFolder("regressions", *target);
    EXPECT_GE(replayed, 6);
}

TEST(FuzzReplay, EveryTargetHasSeedsThatRunCleanly)
{
    for (const fuzz::Target *target = fuzz::kTargets; target->name; ++target)
    {
        // Chunk seeds are compiled from the source seeds by scripts/fuzz.sh.
        if (std::string(target->name) == "LuaChunk")
            continue;
        EXPECT_GT(ReplayFolder("seeds", *target), 0) << target->name;
    }
}
