// Particle system files: every version's fields, the defaults older versions keep, texture
// names, and the setters' unit bytes.
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/TextureTestSupport.h"

namespace
{
// Copies n bytes as they lie in memory, zero bytes included, because the length is passed and not
// searched for. Numbers come out in the host's byte order, so the helpers match the little-endian
// files on a little-endian host.
std::string RawBytes(const void *data, size_t n)
{
    return std::string(static_cast<const char *>(data), n);
}
// Used for the flags, the colours and the length in front of a name: 5 becomes 05 00 00 00 on a
// little-endian host.
std::string WordBytes(u32 v)
{
    return RawBytes(&v, 4);
}
std::string Float(f32 v)
{
    return RawBytes(&v, 4);
}

// A particle system file of a version, with the given flags, shape and texture name; every
// byte field holds 10 + its position, so that misplaced reads show.
std::string SystemFile(const std::string &header, u8 version, u32 flags, u8 shape, const std::string &texture)
{
    std::string b = header + WordBytes(flags) + std::string(1, (char)shape);
    // Versions 1 and 2 go straight from the shape byte to the particle count. Writing these twelve
    // bytes for them would shift every later field.
    if (version >= 3)
        b += Float(0.25f) + Float(2.5f) + Float(7.0f);
    // The length 2 has to be given because the second byte is zero: built from the literal alone,
    // the string would stop after one byte and the rest of the file would move up by one.
    b += std::string("\x40\x00", 2); // max particles 64
    // Eleven bytes with the values 10 to 20. The version test expects 10 in initialFill, 15 in
    // lifeRandomness, 16 in gravity, 18 in drag and 20 in colorKey2, so a field read one byte off
    // gets its neighbour's number.
    for (u8 i = 0; i < 11; ++i)
        b += (char)(10 + i);
    for (u32 c : {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u})
        b += WordBytes(c);
    for (f32 s : {0.2f, 0.4f, 0.6f, 0.8f})
        b += Float(s);
    // A name is a four-byte length and then its characters without a terminator; an empty name is
    // just four zero bytes.
    b += WordBytes((u32)texture.size()) + texture;
    // From here on each block is appended after the older ones, so a version 8 file passes through
    // all of them, while a version 4 file ends after this size scale.
    if (version >= 4)
        b += Float(3.0f);
    // Three bytes arrive together; the middle one, 0x22, is the value the version test expects in
    // rotationSpeed.
    if (version >= 5)
        b += std::string("\x21\x22\x23", 3);
    if (version >= 6)
        b += '\x24';
    if (version >= 7)
        b += '\x25';
    if (version >= 8)
        b += Float(4.5f);
    return b;
}

class GFXParticleSystemTest : public TextureFixture
{
  protected:
    // A refused file gives null, so callers check the result before using it. A system that was
    // found carries a reference which the test has to release.
    GFXParticleSystem *Load(const char *name)
    {
        return static_cast<GFXParticleSystem *>(
            factory()->GetResource(kResourceParticleSystem, String(name)));
    }
    ResourceFactory *factory() { return kernel->GetResourceFactory(); }
    void WriteTexture(const char *name)
    {
        // The smallest useful TGA: an 18-byte header with type 2 (uncompressed true colour), width
        // 1, height 1 and 24 bits, followed by "abc" as the three bytes of its single pixel.
        std::string tga(18, '\0');
        tga[2] = 2, tga[12] = 1, tga[14] = 1, tga[16] = 24;
        ASSERT_TRUE(WriteData(std::string("Resources/Textures/") + name + ".tga", tga + "abc"));
    }
};
} // namespace

TEST_F(GFXParticleSystemTest, DefaultsOfANewSystem)
{
    GFXParticleSystem *s =
        static_cast<GFXParticleSystem *>(factory()->CreateTemporaryResource(kResourceParticleSystem));
    // These values matter beyond new systems, since a file of an older version leaves the fields
    // it lacks as they are here: spareA stays 127 in the rows below version 7.
    EXPECT_EQ(s->systemFlags, 4u);
    EXPECT_EQ(s->maxParticles, 128);
    EXPECT_EQ(s->initialFill, 128);
    EXPECT_EQ(s->colors[0], 0xFFFF22FFu);
    EXPECT_EQ(s->colors[3], 0u);
    EXPECT_FLOAT_EQ(s->sizes[1], 1.0f);
    EXPECT_EQ(s->spareA, 127);
    EXPECT_EQ(s->colorKey2, 170);
    EXPECT_TRUE(s->HasFlag(Resource::kFlagSavable));
    s->Release();
}

TEST_F(GFXParticleSystemTest, VersionsReadTheirFields)
{
    // The columns after shape are what the loaded system must show. The letters a, b and c are
    // compared with shapeParameters[0] to [2], and the flags differ from the file's in the version
    // 1 row, where 0x20 becomes 0x24.
    const struct
    {
        u8 version;
        u32 flags;
        u8 shape;
        f32 a, b, c;
        u32 expectedFlags;
        f32 sizeScale;
        u8 rotationSpeed, spareA, sizeRandomness;
        f32 billboard;
    } cases[] = {
        // Versions 1 and 2 hold no shape parameters: the shape's own; version 1 autostarts.
        {1, 0x20, 2, -1.5707964f, 50.0f, 0.0f, 0x24, 1.0f, 0, 127, 128, 0.5f},
        {2, 0x20, 2, -1.5707964f, 50.0f, 0.0f, 0x20, 1.0f, 0, 127, 128, 0.5f},
        {2, 0x00, 1, 0.39269909f, 0.0f, 0.0f, 0x00, 1.0f, 0, 127, 128, 0.5f},
        {2, 0x00, 3, -1.5707964f, 7.0f, 0.0f, 0x00, 1.0f, 0, 127, 128, 0.5f},
        {2, 0x00, 4, -1.0f, 10.0f, 0.0f, 0x00, 1.0f, 0, 127, 128, 0.5f},
        {3, 0x20, 2, 0.25f, 2.5f, 7.0f, 0x20, 1.0f, 0, 127, 128, 0.5f},
        // Version 4 leaves the later fields at their defaults.
        {4, 0x01, 0, 0.25f, 2.5f, 7.0f, 0x01, 3.0f, 0, 127, 128, 0.5f},
        {5, 0x01, 0, 0.25f, 2.5f, 7.0f, 0x01, 3.0f, 0x22, 127, 128, 0.5f},
        {7, 0x01, 0, 0.25f, 2.5f, 7.0f, 0x01, 3.0f, 0x22, 0x24, 0x25, 0.5f},
        {8, 0x01, 0, 0.25f, 2.5f, 7.0f, 0x01, 3.0f, 0x22, 0x24, 0x25, 4.5f},
    };
    u32 serial = 0;
    for (const auto &c : cases)
    {
        // Version 2 has four rows, so the version could not serve as a file name; the running
        // number gives each row its own file and marks it in the failure messages.
        const std::string name = "V" + std::to_string(++serial);
        ASSERT_TRUE(WriteData("Resources/Particles/" + name + ".par",
                              SystemFile(Header("NcX", c.version), c.version, c.flags, c.shape, "")));
        GFXParticleSystem *s = Load(name.c_str());
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->systemFlags, c.expectedFlags) << name;
        EXPECT_FLOAT_EQ(s->shapeParameters[0], c.a) << name;
        EXPECT_FLOAT_EQ(s->shapeParameters[1], c.b) << name;
        EXPECT_FLOAT_EQ(s->shapeParameters[2], c.c) << name;
        EXPECT_EQ(s->maxParticles, 64) << name;
        EXPECT_EQ(s->initialFill, 10);
        EXPECT_EQ(s->lifeRandomness, 15);
        EXPECT_EQ(s->gravity, 16);
        EXPECT_EQ(s->drag, 18);
        EXPECT_EQ(s->colorKey2, 20);
        EXPECT_EQ(s->colors[2], 0x99AABBCCu);
        EXPECT_FLOAT_EQ(s->sizes[3], 0.8f);
        EXPECT_FLOAT_EQ(s->sizeScale, c.sizeScale) << name;
        EXPECT_EQ(s->rotationSpeed, c.rotationSpeed) << name;
        EXPECT_EQ(s->spareA, c.spareA) << name;
        EXPECT_EQ(s->sizeRandomness, c.sizeRandomness) << name;
        EXPECT_FLOAT_EQ(s->billboardParameter, c.billboard) << name;
        // Filling the fields from a file must not count as a change to the system.
        EXPECT_FALSE(s->IsModified());
        s->Release();
    }
}

TEST_F(GFXParticleSystemTest, SaveThenLoadGivesTheSameSystem)
{
    WriteTexture("Spark");
    // Once this empty file is written, the folder exists for Save to put Fire.par into.
    ASSERT_TRUE(WriteData("Resources/Particles/folder", ""));
    GFXParticleSystem *s =
        static_cast<GFXParticleSystem *>(factory()->CreateResource(kResourceParticleSystem, String("Fire")));
    GFXTexture *texture =
        static_cast<GFXTexture *>(factory()->GetResource(kResourceTexture, String("Spark")));
    ASSERT_NE(texture, nullptr);
    s->SetTexture(texture);
    // The test gives up its reference here, yet Save must still find the texture's name, so the
    // system has to hold a reference of its own.
    texture->Release();
    s->systemFlags = 0x7FF;
    s->shape = 5;
    s->shapeParameters[0] = 1.5f;
    s->shapeParameters[2] = -3.0f;
    // Negative values show that the byte is read back as signed: -100 is stored as 0x9C, which
    // would be 156 if read unsigned.
    s->drag = -100;
    s->gravity = -7;
    // 999 is 0x03E7, so losing either byte of the count would show.
    s->maxParticles = 999;
    s->spareA = 1;
    s->spareB = 2;
    s->rotationSpeed = 3;
    s->sizeRandomness = 4;
    s->colors[1] = 0x01020304u;
    s->sizes[2] = 9.0f;
    s->billboardParameter = 6.0f;
    s->SetSizeScale(2.0f);
    ASSERT_TRUE(s->Save());
    const std::string saved = ReadData("Resources/Particles/Fire.par");
    // The filled system is let go before its name is asked for again, so that the values checked
    // below come from the file.
    s->Release();
    GFXParticleSystem *loaded = Load("Fire");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->systemFlags, 0x7FFu);
    EXPECT_EQ(loaded->shape, 5);
    EXPECT_FLOAT_EQ(loaded->shapeParameters[0], 1.5f);
    EXPECT_FLOAT_EQ(loaded->shapeParameters[2], -3.0f);
    EXPECT_EQ(loaded->drag, -100);
    EXPECT_EQ(loaded->gravity, -7);
    EXPECT_EQ(loaded->maxParticles, 999);
    EXPECT_EQ(loaded->spareA, 1);
    EXPECT_EQ(loaded->spareB, 2);
    EXPECT_EQ(loaded->rotationSpeed, 3);
    EXPECT_EQ(loaded->sizeRandomness, 4);
    EXPECT_EQ(loaded->colors[1], 0x01020304u);
    EXPECT_FLOAT_EQ(loaded->sizes[2], 9.0f);
    EXPECT_FLOAT_EQ(loaded->billboardParameter, 6.0f);
    EXPECT_FLOAT_EQ(loaded->sizeScale, 2.0f);
    ASSERT_NE(loaded->GetTexture(), nullptr);
    EXPECT_STREQ(loaded->GetTexture()->GetName().GetBuffer(), "Spark");
    // The same bytes again.
    ASSERT_TRUE(loaded->Save());
    // Comparing whole files also covers fields not checked one by one, such as shapeParameters[1].
    EXPECT_EQ(ReadData("Resources/Particles/Fire.par"), saved);

    // One list serves all three calls. The first adds the texture and returns true; asking for
    // textures again adds nothing new and returns false, so the count stays 1.
    ResourceReferenceList references;
    EXPECT_TRUE(loaded->GetReferencedResources(Resource::kAllTypes, references, false));
    EXPECT_FALSE(loaded->GetReferencedResources(kResourceTexture, references, false));
    EXPECT_FALSE(loaded->GetReferencedResources(kResourceMesh, references, false));
    EXPECT_EQ(references.count, 1u);
    loaded->Release();
}

TEST_F(GFXParticleSystemTest, TextureNames)
{
    WriteTexture("Spark");
    ASSERT_TRUE(WriteData("Resources/Particles/folder", ""));
    // Saving drops the import prefix.
    GFXParticleSystem *s =
        static_cast<GFXParticleSystem *>(factory()->CreateResource(kResourceParticleSystem, String("Smoke")));
    GFXTexture *texture =
        static_cast<GFXTexture *>(factory()->CreateResource(kResourceTexture, String("@@ImPOrT@@Spark")));
    s->SetTexture(texture);
    texture->Release();
    ASSERT_TRUE(s->Save());
    const std::string saved = ReadData("Resources/Particles/Smoke.par");
    // The stored length must match the shortened name: 5 for "Spark", not 15 with the prefix still
    // in front.
    EXPECT_NE(saved.find(WordBytes(5) + "Spark"), std::string::npos);
    EXPECT_EQ(saved.find("@@ImPOrT@@"), std::string::npos);

    // An empty name at load keeps the texture held; a name that does not resolve drops it.
    ASSERT_TRUE(WriteData("Resources/Particles/Empty.par", SystemFile(Header("NcX", 8), 8, 0, 0, "")));
    ASSERT_TRUE(
        WriteData("Resources/Particles/Missing.par", SystemFile(Header("NcX", 8), 8, 0, 0, "Nowhere")));
    // CreateResource does not read the file, which leaves room to set a texture before Load is
    // called by hand.
    GFXParticleSystem *empty =
        static_cast<GFXParticleSystem *>(factory()->CreateResource(kResourceParticleSystem, String("Empty")));
    empty->SetTexture(s->GetTexture());
    ASSERT_TRUE(empty->Load());
    EXPECT_EQ(empty->GetTexture(), s->GetTexture());
    // Reload drops it first.
    ASSERT_TRUE(empty->Reload());
    EXPECT_EQ(empty->GetTexture(), nullptr);
    GFXParticleSystem *missing = static_cast<GFXParticleSystem *>(
        factory()->CreateResource(kResourceParticleSystem, String("Missing")));
    missing->SetTexture(s->GetTexture());
    // A texture that cannot be found does not fail the load; the system just ends up without one.
    ASSERT_TRUE(missing->Load());
    EXPECT_EQ(missing->GetTexture(), nullptr);
    missing->Release();
    empty->Release();
    s->Release();
}

TEST_F(GFXParticleSystemTest, BadFilesAndAllocation)
{
    // The body is a complete version 8 file, so the header's different tag alone must cause the
    // refusal.
    ASSERT_TRUE(WriteData("Resources/Particles/Bad.par", SystemFile(Header("NcZ", 8), 8, 0, 0, "")));
    EXPECT_EQ(Load("Bad"), nullptr);
    // A newer version reads as version 8 after a warning.
    ASSERT_TRUE(WriteData("Resources/Particles/New.par", SystemFile(Header("NcX", 9), 8, 0, 0, "")));
    GFXParticleSystem *newer = Load("New");
    ASSERT_NE(newer, nullptr);
    EXPECT_FLOAT_EQ(newer->billboardParameter, 4.5f);
    newer->Release();
    Resource *none = nullptr;
    // Set directly before Create, so that the particle system's own allocation is the one that
    // fails.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(GFXParticleSystem::Create(&none));
    EXPECT_EQ(LogCapture::Count(log.errors, "Not enough memory to allocate particle system"), 1u);
}

TEST_F(GFXParticleSystemTest, SettersStoreUnitBytes)
{
    // Values are clamped, scaled by 255 or 127 and cut towards zero: 0.5 gives 127.5 and so 127,
    // and signed 63.5 gives 63; -0.5 gives -63, where rounding down would give -64. The lowest
    // signed result is -127, and not-a-number becomes 0.
    const struct
    {
        f32 x;
        u8 unit;
        s8 signedUnit;
    } cases[] = {{-2.0f, 0, -127}, {0.0f, 0, 0},     {0.5f, 127, 63},       {0.999f, 254, 126},
                 {1.0f, 255, 127}, {7.0f, 255, 127}, {std::nanf(""), 0, 0}, {-0.5f, 0, -63}};
    for (const auto &c : cases)
    {
        EXPECT_EQ(GFXParticleSystem::ToUnitByte(c.x), c.unit) << c.x;
        EXPECT_EQ(GFXParticleSystem::ToSignedUnitByte(c.x), c.signedUnit) << c.x;
    }
    GFXParticleSystem *s =
        static_cast<GFXParticleSystem *>(factory()->CreateTemporaryResource(kResourceParticleSystem));
    // Pairs of input and stored value: the size scale is kept between 1 and 32, while the
    // billboard parameter further down may go to 0.
    const f32 scales[][2] = {{0.5f, 1.0f}, {5.0f, 5.0f}, {40.0f, 32.0f}};
    for (const auto &c : scales)
    {
        s->SetSizeScale(c[0]);
        EXPECT_FLOAT_EQ(s->sizeScale, c[1]);
    }
    const f32 billboards[][2] = {{-1.0f, 0.0f}, {5.0f, 5.0f}, {40.0f, 32.0f}};
    for (const auto &c : billboards)
    {
        s->SetBillboardParameter(c[0]);
        EXPECT_FLOAT_EQ(s->billboardParameter, c[1]);
    }
    // A new system starts with flags 4. Clearing the first option leaves 0 and setting the second
    // leaves 0x200, so neither call may touch other bits.
    s->SetOption(GFXParticleSystem::kFlagAutoStart, false);
    s->SetOption(GFXParticleSystem::kFlagStretched, true);
    EXPECT_EQ(s->systemFlags, 0x200u);
    s->Release();
}
