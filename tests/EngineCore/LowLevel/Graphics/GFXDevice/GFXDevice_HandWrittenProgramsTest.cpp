// The lookup of the hand-written programs: exact 64-bit matches give their text, shared texts
// are one pointer, every other key (a single bit away, the high word alone) gives "".
#include <gtest/gtest.h>

#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/HandWrittenProgramKeys.h"

namespace
{
bool IsFragmentKey(u64 key)
{
    for (const HandWrittenFragmentKey &entry : kHandWrittenFragmentKeys)
        if (entry.key == key)
            return true;
    return false;
}

bool IsVertexKey(u64 key)
{
    for (u64 entry : kHandWrittenVertexKeys)
        if (entry == key)
            return true;
    return false;
}

TEST(GFXDeviceHandWrittenProgramsTest, EveryFragmentKeyHasItsTextAndSharedTextsAreOnePointer)
{
    ASSERT_EQ(sizeof(kHandWrittenFragmentKeys) / sizeof(kHandWrittenFragmentKeys[0]), 108u);
    u32 shared = 0, distinct = 0, differing = 0;
    for (const HandWrittenFragmentKey &entry : kHandWrittenFragmentKeys)
    {
        const char *text = GFXDevice::GetHandWrittenFragmentProgram(entry.key);
        ASSERT_NE(text, nullptr);
        ASSERT_NE(text[0], '\0') << std::hex << entry.key;
        EXPECT_EQ(text, GFXDevice::GetHandWrittenFragmentProgram(entry.textOf)) << std::hex << entry.key;
        // Four texts of the plainest keys run at low precision, every other at medium.
        const bool low = entry.textOf == 0x100 || entry.textOf == 0x100108 || entry.textOf == 0x100109 ||
                         entry.textOf == 0x100309;
        EXPECT_EQ(
            std::strncmp(text, low ? "precision lowp float;\n" : "precision mediump float;\n", low ? 22 : 25),
            0)
            << std::hex << entry.key;
        EXPECT_NE(std::strstr(text, "void main()\n{\n"), nullptr);
        EXPECT_EQ(text[std::strlen(text) - 1], '\n');
        shared += entry.textOf != entry.key;
        distinct += entry.textOf == entry.key;
        differing += entry.differs;
    }
    EXPECT_EQ(shared, 14u);
    EXPECT_EQ(distinct, 94u);
    EXPECT_EQ(differing, 8u);
    // Texts of different owners are different texts.
    for (const HandWrittenFragmentKey &a : kHandWrittenFragmentKeys)
        for (const HandWrittenFragmentKey &b : kHandWrittenFragmentKeys)
        {
            if (a.textOf != b.textOf)
            {
                EXPECT_STRNE(GFXDevice::GetHandWrittenFragmentProgram(a.key),
                             GFXDevice::GetHandWrittenFragmentProgram(b.key));
            }
        }
}

TEST(GFXDeviceHandWrittenProgramsTest, EveryVertexKeyHasItsOwnText)
{
    for (u64 key : kHandWrittenVertexKeys)
    {
        const char *text = GFXDevice::GetHandWrittenVertexProgram(key);
        ASSERT_NE(text[0], '\0') << std::hex << key;
        EXPECT_NE(std::strstr(text, "gl_Position.w = dot(uVPModelViewProjRow3, aPosition);\n"), nullptr);
        // No precision statement: vertex shaders default to high precision.
        EXPECT_EQ(std::strstr(text, "precision"), nullptr);
        // The fogged keys write the clip-space w as the fog coordinate.
        const bool fog = (key & 0x01000000u) != 0;
        EXPECT_EQ(std::strstr(text, "vFogCoord") != nullptr, fog) << std::hex << key;
        EXPECT_EQ(std::strstr(text, "uVPHeightFogParams"), nullptr);
        for (u64 other : kHandWrittenVertexKeys)
        {
            if (other != key)
            {
                EXPECT_NE(text, GFXDevice::GetHandWrittenVertexProgram(other));
            }
        }
    }
    // The lightmap key feeds the first coordinate set from the lightmap coordinates.
    EXPECT_NE(std::strstr(GFXDevice::GetHandWrittenVertexProgram(0x1400000), "vTexCoord0    = aLmpCoord;"),
              nullptr);
}

// Every key one bit away from a table key, and the plain misses, give "" (never null).
TEST(GFXDeviceHandWrittenProgramsTest, EveryOtherKeyGivesTheEmptyText)
{
    const struct
    {
        u64 key;
        bool fragment;
        bool found;
    } cases[] = {
        {0x0000000000000000ull, true, false},  {0x0000000100000000ull, true, false},
        {0x0000000100000100ull, true, true},   {0x0000000000000100ull, true, true},
        {0xffffffffffffffffull, true, false},  {0x0000000000000000ull, false, true},
        {0x0000000100000000ull, false, false}, {0x0000000100000008ull, false, false},
        {0xffffffffffffffffull, false, false}, {0x0000000000000001ull, false, false},
    };
    for (const auto &c : cases)
    {
        const char *text = c.fragment ? GFXDevice::GetHandWrittenFragmentProgram(c.key)
                                      : GFXDevice::GetHandWrittenVertexProgram(c.key);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text[0] != '\0', c.found) << std::hex << c.key << (c.fragment ? " fragment" : " vertex");
    }
    for (const HandWrittenFragmentKey &entry : kHandWrittenFragmentKeys)
        for (u32 bit = 0; bit < 64; ++bit)
        {
            const u64 key = entry.key ^ (u64(1) << bit);
            if (!IsFragmentKey(key))
            {
                EXPECT_STREQ(GFXDevice::GetHandWrittenFragmentProgram(key), "") << std::hex << key;
            }
        }
    for (u64 entry : kHandWrittenVertexKeys)
        for (u32 bit = 0; bit < 64; ++bit)
        {
            const u64 key = entry ^ (u64(1) << bit);
            if (!IsVertexKey(key))
            {
                EXPECT_STREQ(GFXDevice::GetHandWrittenVertexProgram(key), "") << std::hex << key;
            }
        }
    // The two tables answer independently: a vertex-only key has no fragment text.
    EXPECT_STREQ(GFXDevice::GetHandWrittenFragmentProgram(0x0000000005000008ull), "");
}
} // namespace
