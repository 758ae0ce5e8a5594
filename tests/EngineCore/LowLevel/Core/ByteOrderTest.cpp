/*
 * Checks that 16-bit and 32-bit loads and stores follow the named byte order and leave the byte
 * after their target untouched.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "EngineCore/LowLevel/Core/ByteOrder.h"

TEST(ByteOrder, WordsGoToBytesInTheirOrderAndBack)
{
    // Two bytes have the top bit set, so a load that sign-extended them would give a wrong word.
    const u8 bytes[] = {0x01, 0x82, 0x43, 0xF4};
    EXPECT_EQ(ByteOrder::LoadU16LE(bytes), 0x8201u);
    EXPECT_EQ(ByteOrder::LoadU32LE(bytes), 0xF4438201u);
    EXPECT_EQ(ByteOrder::LoadU32BE(bytes), 0x018243F4u);

    u8 out[5] = {0, 0, 0, 0, 0xAA};
    ByteOrder::StoreU32LE(out, 0xF4438201u);
    EXPECT_EQ(0, std::memcmp(out, bytes, 4));
    EXPECT_EQ(out[4], 0xAA) << "a store writes four bytes only";
    u8 pair[3] = {0, 0, 0xAA};
    // Only the low 16 bits of the value are stored.
    ByteOrder::StoreU16LE(pair, 0x12348201u);
    EXPECT_EQ(pair[0], 0x01);
    EXPECT_EQ(pair[1], 0x82);
    EXPECT_EQ(pair[2], 0xAA);
}
