// A stand-in test binary whose listing of its tests hangs when QEL_STANDIN_LIST is "hang"
// and fails when it is "fail", as a binary on a busy machine or a broken one would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
bool AskedToList()
{
    FILE *file = std::fopen("/proc/self/cmdline", "rb");
    if (!file)
        return false;
    char arguments[4096];
    const size_t size = std::fread(arguments, 1, sizeof(arguments) - 1, file);
    std::fclose(file);
    arguments[size] = '\0';
    for (size_t at = 0; at < size; at += std::strlen(arguments + at) + 1)
    {
        if (std::strcmp(arguments + at, "--gtest_list_tests") == 0)
            return true;
    }
    return false;
}

// Runs before main, so the listing itself hangs or fails.
const bool kListingBehaviour = []
{
    const char *mode = std::getenv("QEL_STANDIN_LIST");
    if (mode && AskedToList())
    {
        if (std::strcmp(mode, "hang") == 0)
            sleep(600);
        if (std::strcmp(mode, "fail") == 0)
            std::exit(3);
    }
    return true;
}();
} // namespace

TEST(StandInListed, Passes) {}
