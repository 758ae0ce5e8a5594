// The compiler's output, byte for byte: scripts full of conditional jumps (long `or' and
// `and' chains, elseif ladders, loops with breaks) compile to the chunks committed beside
// them, which jumps/make_chunks.sh wrote with luarun.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"
#include "LuaTestHelper.h"

namespace
{
std::string ReadAll(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Append(lua_State *, const void *p, size_t size, void *out)
{
    static_cast<std::string *>(out)->append(static_cast<const char *>(p), size);
    return 1;
}
} // namespace

TEST(CompiledChunk, JumpListsCompileToTheCommittedBytes)
{
    const char *root = std::getenv("QEL_SOURCE_ROOT");
    ASSERT_NE(root, nullptr);
    const std::filesystem::path folder =
        std::filesystem::path(root) / "tests" / "EngineCore" / "External" / "Lua" / "jumps";
    int compared = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
    {
        if (entry.path().extension() != ".lua")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string source = ReadAll(entry.path());
        std::filesystem::path expectedPath = entry.path();
        expectedPath.replace_extension(".lub");
        const std::string expected = ReadAll(expectedPath);
        ASSERT_FALSE(expected.empty());
        // luarun names a chunk after its file, without folder and extension.
        const std::string name = entry.path().stem().string();
        LuaTestState state;
        ASSERT_EQ(luaL_loadbuffer(state.L(), source.data(), source.size(), name.c_str()), 0)
            << lua_tostring(state.L(), -1);
        std::string chunk;
        ASSERT_EQ(lua_dump(state.L(), Append, &chunk), 1);
        EXPECT_TRUE(chunk == expected) << "the compiled chunk changed";
        ++compared;
    }
    EXPECT_GE(compared, 13);
}
