// The program keys: packing of the two descriptors, the capability switch, the bytes outside
// the keys, spilling of wide values and the order of linked keys.
#include <gtest/gtest.h>

#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
// Checks how GFXDevice packs a vertex and a fragment program descriptor into 64-bit keys, and how
// GFXProgramKeyLayout turns keys back into descriptors. A test fills the zeroed descriptors by
// field name or by raw byte offset, then compares the computed key with a literal or with the key
// of an altered copy. GoogleTest builds a new fixture for each test, so changed capabilities and
// fields do not carry over.
class GFXProgramKeysTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // With a flag at 0 the matching key is always 0, so the packing tests need both flags on.
        device.caps.vertexPrograms = 1;
        device.caps.fragmentPrograms = 1;
    }
    GFXDevice device;
    GFXVertexProgramDesc vertex = {};
    GFXFragmentProgramDesc fragment = {};
};

// The pointer aliases the descriptor, so writing through it changes the descriptor itself. An
// index is an offset in the struct's memory layout, so reordering fields changes what the byte
// loops below touch.
u8 *Bytes(GFXVertexProgramDesc &desc)
{
    return reinterpret_cast<u8 *>(&desc);
}

u8 *Bytes(GFXFragmentProgramDesc &desc)
{
    return reinterpret_cast<u8 *>(&desc);
}
} // namespace

TEST_F(GFXProgramKeysTest, WorkedExamplesPackExactly)
{
    // One directional light lands at bit 3 (1 << 3 = 0x8) and texGen[0] at bit 9 (2 << 9 = 0x400),
    // together 0x408.
    vertex.dirLights = 1;
    vertex.texGen[0] = 2;
    EXPECT_EQ(0x408u, device.ComputeVertexProgramKey(vertex));
    vertex = {};
    vertex.flatPointLights = 3;
    EXPECT_EQ(u64(3) << 32, device.ComputeVertexProgramKey(vertex));

    fragment.effectMode = 1;
    fragment.litByVertexColor = 1;
    EXPECT_EQ(0x101u, device.ComputeFragmentProgramKey(fragment));
    fragment = {};
    fragment.ppDirLights = 1;
    EXPECT_EQ(u64(1) << 32, device.ComputeFragmentProgramKey(fragment));
    EXPECT_EQ(0u, device.ComputeVertexProgramKey(GFXVertexProgramDesc{}));
}

TEST_F(GFXProgramKeysTest, WithoutTheCapabilityEveryKeyIsZero)
{
    memset(&vertex, 0xFF, sizeof(vertex));
    memset(&fragment, 0xFF, sizeof(fragment));
    // The two switches are independent: clearing the vertex flag zeroes the vertex key while the
    // fragment key stays nonzero.
    device.caps.vertexPrograms = 0;
    EXPECT_EQ(0u, device.ComputeVertexProgramKey(vertex));
    EXPECT_NE(0u, device.ComputeFragmentProgramKey(fragment));
    device.caps.fragmentPrograms = 0;
    EXPECT_EQ(0u, device.ComputeFragmentProgramKey(fragment));
}

TEST_F(GFXProgramKeysTest, BytesOutsideTheKeysChangeNothing)
{
    vertex.dirLights = 2;
    fragment.effectMode = 3;
    const u64 vertexKey = device.ComputeVertexProgramKey(vertex);
    const u64 fragmentKey = device.ComputeFragmentProgramKey(fragment);
    for (u32 byte : {22u, 23u, 24u, 25u, 30u, 31u, 32u, 33u})
    {
        // A fresh copy per pass means a single byte differs from the base, so a failure points at
        // that byte.
        GFXVertexProgramDesc changed = vertex;
        Bytes(changed)[byte] = 0xFF;
        EXPECT_EQ(vertexKey, device.ComputeVertexProgramKey(changed)) << "vertex byte " << byte;
    }
    for (u32 byte = 25; byte <= 35; ++byte)
    {
        GFXFragmentProgramDesc changed = fragment;
        Bytes(changed)[byte] = 0xFF;
        EXPECT_EQ(fragmentKey, device.ComputeFragmentProgramKey(changed)) << "fragment byte " << byte;
    }
}

TEST_F(GFXProgramKeysTest, WideValuesSpillIntoTheNextField)
{
    // dirLights owns two bits from bit 3. The value 4 needs a third: 4 << 3 = 32 = 1 << 5, the
    // lowest bit of pointLights.
    vertex.dirLights = 4;
    EXPECT_EQ(u64(1) << 5, device.ComputeVertexProgramKey(vertex));
    // Read back, the spilled bit is the first point light.
    const GFXVertexProgramDesc back = GFXProgramKeyLayout::UnpackVertex(u64(1) << 5);
    EXPECT_EQ(0, back.dirLights);
    EXPECT_EQ(1, back.pointLights);
}

// Every field at the top of its range: the fields own disjoint bits, the unread bits stay
// clear, and each field reads back as written.
TEST_F(GFXProgramKeysTest, FieldsAtTheirLimitsFillExactlyTheirBitsAndReadBack)
{
    vertex.skinWeights = 4;
    vertex.dirLights = vertex.pointLights = vertex.flatPointLights = 3;
    vertex.pointLightsSquaredFalloff = vertex.flatPointLightsSquaredFalloff = 3;
    for (u32 byte = 6; byte <= 17; ++byte)
        Bytes(vertex)[byte] = 1;
    for (u32 i = 0; i < 4; ++i)
    {
        vertex.texGen[i] = 3;
        vertex.texMatrix[i] = 1;
    }
    // 7 sets all three skinWeights bits for the mask check; 4 alone would leave bits 0 and 1
    // clear. The round trip below goes back to 4.
    vertex.skinWeights = 7;
    EXPECT_EQ(0x0000003F7FFFFFFFull, device.ComputeVertexProgramKey(vertex));
    vertex.skinWeights = 4;
    const GFXVertexProgramDesc vertexBack =
        GFXProgramKeyLayout::UnpackVertex(device.ComputeVertexProgramKey(vertex));
    // memcmp also covers the bytes outside the key, so unpacking must leave those at zero, as they
    // are in the source.
    EXPECT_EQ(0, memcmp(&vertex, &vertexBack, sizeof(vertex)));

    fragment.ppDirLights = 7;
    fragment.ppPointLights = fragment.ppFlatPointLights = 15;
    fragment.ppPointLightsSquaredFalloff = fragment.ppFlatPointLightsSquaredFalloff = 15;
    fragment.effectMode = 63;
    for (u32 byte = 6; byte <= 24; ++byte)
        Bytes(fragment)[byte] = 1;
    for (u32 byte = 36; byte <= 39; ++byte)
        Bytes(fragment)[byte] = 1;
    EXPECT_EQ(0x0007FFFFFFFFC7FFull, device.ComputeFragmentProgramKey(fragment));
    const GFXFragmentProgramDesc fragmentBack =
        GFXProgramKeyLayout::UnpackFragment(device.ComputeFragmentProgramKey(fragment));
    EXPECT_EQ(0, memcmp(&fragment, &fragmentBack, sizeof(fragment)));
}

TEST_F(GFXProgramKeysTest, LinkedKeysOrderByTheFragmentKeyFirst)
{
    // The initialisers give the vertex key, then the fragment key. a sorts before b because 1 < 2
    // in the fragment key, despite 5 > 1 in the vertex key; b and c tie there, so their vertex
    // keys decide.
    const LinkedProgramKey a = {5, 1}, b = {1, 2}, c = {2, 2};
    EXPECT_LT(HashTableKey<LinkedProgramKey>::Compare(a, b), 0);
    EXPECT_GT(HashTableKey<LinkedProgramKey>::Compare(b, a), 0);
    EXPECT_LT(HashTableKey<LinkedProgramKey>::Compare(b, c), 0);
    EXPECT_EQ(0, HashTableKey<LinkedProgramKey>::Compare(c, c));
    // Unsigned order: the top bit makes a key larger, not negative.
    const LinkedProgramKey high = {0, u64(1) << 63};
    EXPECT_LT(HashTableKey<LinkedProgramKey>::Compare(c, high), 0);
    // The vertex key comes first in memory.
    const u64 words[2] = {7, 9};
    LinkedProgramKey stored;
    // Copies sizeof(stored) bytes out of two u64 words, so the struct must not grow past 16 bytes.
    memcpy(&stored, words, sizeof(stored));
    EXPECT_EQ(7u, stored.vertexKey);
    EXPECT_EQ(9u, stored.fragmentKey);
}
