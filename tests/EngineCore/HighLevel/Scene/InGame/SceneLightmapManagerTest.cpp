// Lightmaps: which objects get one, the size limit of their textures, the 5:6:5 expansion,
// the stored block in its versions (and the entries it refuses), purging, resizing and the
// TGA round trip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Object/ShapeTestSupport.h"
#include "EngineCore/HighLevel/Scene/SceneFixture.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Graphics/TextureTestSupport.h"

namespace
{
// Tests the scene's lightmap manager on a device whose texture back end only records, so sizes and
// bytes sent to it can be compared. Pixels enter through SetLightmap, a stored block, a TGA file
// or a scene copy. They become an entry with a texture, which the object's mesh instance then
// draws with if the game's option allows it. The client flag decides whether entries also keep
// their pixels, which saving and exporting depend on, so tests set it before creating entries. The
// helpers build blocks byte by byte, which lets a test store entries that the manager would not
// write itself.
class SceneLightmapManagerTest : public SceneFixture
{
  protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        // Has to be set before the platform and the device are initialised, so that both start
        // without a display.
        PlatformSettings::Get().headless = true;
        ASSERT_TRUE(PlatformEvents::Init());
        device = DeviceContext::Get().graphicsDevice;
        ASSERT_TRUE(device->Init(0, 0, 64, 64, false, 1, 0, true, nullptr, false, false));
        // Fixed after Init, so that the expected sizes follow from these values and not from the
        // machine running the test.
        device->caps.maxTextureSize = 2048;
        device->caps.hasNonPowerOfTwoTextures = 1;
        device->SetTextureBackEnd(&recorder);
        manager = scene->GetLightmapManager();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override
    {
        // The order matters: the manager gives up its textures while the recorder is still
        // installed, and the recorder, a member of this fixture, is unhooked before it is
        // destroyed.
        manager->Clear();
        if (game)
        {
            GameContext::Get().SetCurrentGame(nullptr);
            game->Release();
        }
        device->SetTextureBackEnd(nullptr);
        meshes.Release();
        SceneFixture::TearDown();
        PlatformEvents::Shutdown();
    }

    void SetOption(u32 value)
    {
        // The game is created on first use, so a test that never calls this runs without a current
        // game. Later calls change the option on the same game.
        if (!game)
        {
            game = Game::Create();
            ASSERT_NE(game, nullptr);
            GameContext::Get().SetCurrentGame(game);
        }
        game->SetOption(kOptionMaxLightmapSize, value, false);
    }
    // A shape object with lightmap coordinates on its only subset, in the scene unless the
    // caller takes it (with the creation reference).
    Object *Lit(u32 id, bool add = true)
    {
        // The name contains the ID, so each object gets a mesh resource of its own.
        GFXMesh *mesh = meshes.Walls(kernel->GetResourceFactory(), "Lit" + std::to_string(id), {0.0f});
        Object *object = Make(Object::kAttributeShape, id);
        EXPECT_TRUE(Shape(object)->SetMesh(mesh));
        GFXVertexBuffer *uvs = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(7, 0, 0, 4, &uvs));
        Shape(object)->GetMeshInstance()->SetLightmapUVs(0, uvs);
        // Drops the creation reference; from here the mesh instance is what keeps the coordinates.
        uvs->Release();
        // The caller now owns the creation reference and has to release it.
        if (!add)
            return object;
        // Adding with the ID kept lets a test address the manager with the number it passed in.
        // The scene's reference keeps the returned pointer valid after the Release.
        EXPECT_TRUE(scene->AddObjectKeepID(object));
        object->Release();
        return object;
    }
    // Gives the texture the instance draws with, which can be null while the manager's entry has
    // one.
    static GFXTexture *LightmapOf(Object *object) { return Shape(object)->GetMeshInstance()->GetLightmap(); }

    // A block as the file holds it, entry by entry.
    struct StoredEntry
    {
        u32 id;
        u8 format;
        u16 width, height;
        // The size of the unpacked pixels, written as given and not derived from data, so that a
        // test can make the two disagree.
        u32 size;
        std::string data;
    };
    static std::string Block(u8 version, const std::vector<StoredEntry> &list)
    {
        FileBytes bytes;
        // The block starts with five bytes, the version and a 32-bit count. Each entry then has 13
        // fixed bytes: ID 4, format 1, width 2, height 2 and size 4.
        bytes.Byte(version).U32((u32)list.size());
        for (const StoredEntry &e : list)
        {
            bytes.U32(e.id).Byte(e.format);
            bytes.Byte((u8)e.width).Byte((u8)(e.width >> 8)).Byte((u8)e.height).Byte((u8)(e.height >> 8));
            bytes.U32(e.size);
            // The packed length exists from version 2 on, and only for an entry with pixels. An
            // empty entry therefore ends after its 13 bytes.
            if (e.size && version >= 2)
                bytes.U32((u32)e.data.size());
            bytes.Raw(e.data);
        }
        return bytes.bytes;
    }
    static std::string Packed(const std::string &raw)
    {
        std::string out(Compression::GetZlibBound(raw.size()), '\0');
        // Goes in as the room available and comes back as the length used, to which the string is
        // then cut.
        u32 packed = (u32)out.size();
        EXPECT_TRUE(Compression::CompressZlib(raw.data(), (u32)raw.size(), &out[0], &packed));
        out.resize(packed);
        return out;
    }
    bool LoadBlock(const std::string &bytes)
    {
        File file;
        if (!file.OpenForWrite(Data("block" + std::to_string(++serial)).c_str(), true, 64))
            return false;
        file.WriteBytes(bytes.data(), 1, (u32)bytes.size());
        // Rewinds to the version byte, as writing left the cursor at the end.
        file.SetCursor(0);
        return manager->Load(file);
    }
    std::string SaveBlock()
    {
        File file;
        EXPECT_TRUE(file.OpenForWrite(Data("saved" + std::to_string(++serial)).c_str(), true, 64));
        EXPECT_TRUE(manager->Save(file));
        // Built from pointer and length, because the block contains zero bytes that would end a
        // plain C string.
        return std::string((const char *)file.GetData(), file.GetSize());
    }
    static std::string Pattern(u32 bytes)
    {
        std::string out(bytes, '\0');
        // Gives 0, 7, 14, 21, 28, 36 and so on, cut to a byte. Without the i / 5 term the bytes
        // would repeat every 256, and a shifted row could pass unnoticed.
        for (u32 i = 0; i < bytes; ++i)
            out[i] = (char)(i * 7 + i / 5);
        return out;
    }

    GFXDevice *device = nullptr;
    RecordingTextureBackEnd recorder;
    SceneLightmapManager *manager = nullptr;
    Game *game = nullptr;
    ShapeMeshes meshes;
    int serial = 0;
};

TEST_F(SceneLightmapManagerTest, PowersOfTwoAndTheExpansionOf565)
{
    // Rounding goes to the nearer power and a tie goes down: 384 lies midway between 256 and 512
    // and gives 256, 385 gives 512. Zero stays zero.
    const std::pair<u32, u32> cases[] = {{0, 0},     {1, 1},     {2, 2},     {3, 2},    {6, 4},
                                         {300, 256}, {384, 256}, {385, 512}, {512, 512}};
    for (const auto &c : cases)
        EXPECT_EQ(SceneLightmapManager::RoundToPowerOfTwo(c.first), c.second) << c.first;

    // Four texels, low byte first: 0xFFFF white, 0xF800 red, 0x07E0 green and 0x001F blue.
    const u8 texels[] = {0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00};
    u8 rgb[12] = {};
    SceneLightmapManager::ExpandRGB565(texels, 4, rgb);
    // The bits are shifted up and the low ones stay zero: full 5-bit red 31 becomes 248 (0xF8) and
    // full 6-bit green 63 becomes 252 (0xFC), so white does not reach 255.
    const u8 expected[12] = {0xF8, 0xFC, 0xF8, 0xF8, 0, 0, 0, 0xFC, 0, 0, 0, 0xF8};
    EXPECT_EQ(std::vector<u8>(rgb, rgb + 12), std::vector<u8>(expected, expected + 12));
}

TEST_F(SceneLightmapManagerTest, TextureSizeFollowsTheOptionAndTheDevice)
{
    Object *object = Lit(1);
    const std::string pixels = Pattern(512 * 128 * 3);
    struct Case
    {
        u32 option;
        u32 deviceMax;
        u32 width;
        u32 height;
    };
    // The limit is the rounded option or the device's maximum, whichever is smaller, applied to
    // each side. With option 300 the limit is 256, so 512x128 becomes 256x128. With a device
    // maximum of 128 it becomes 128x128. Option 4096 leaves 512x128 as it is, since nothing is
    // enlarged.
    const Case cases[] = {
        {300, 2048, 256, 128}, {384, 2048, 256, 128},  {385, 2048, 512, 128},
        {300, 128, 128, 128},  {4096, 2048, 512, 128},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.option);
        SetOption(c.option);
        device->caps.maxTextureSize = c.deviceMax;
        // Cleared in each round, so that entry 0 is the texture of this case.
        recorder.creations.clear();
        ASSERT_TRUE(manager->SetLightmap(1, 0, 512, 128, (const u8 *)pixels.data()));
        ASSERT_EQ(recorder.creations.size(), 1u);
        EXPECT_EQ(recorder.creations[0].width, c.width);
        EXPECT_EQ(recorder.creations[0].height, c.height);
        ASSERT_NE(LightmapOf(object), nullptr);
        // The instance draws with the manager's own texture, not with a copy.
        EXPECT_EQ(LightmapOf(object), manager->GetLightmap(1)->texture);
        EXPECT_EQ(LightmapOf(object)->GetWidth(), c.width);
    }

    // Option 0: the entry and its texture exist, the instance draws without lightmap.
    SetOption(0);
    recorder.creations.clear();
    ASSERT_TRUE(manager->SetLightmap(1, 0, 512, 128, (const u8 *)pixels.data()));
    EXPECT_NE(manager->GetLightmap(1)->texture, nullptr);
    // The texture object exists, but nothing was created for it in the back end.
    EXPECT_TRUE(recorder.creations.empty());
    EXPECT_EQ(LightmapOf(object), nullptr);

    // A 5:6:5 lightmap reaches the texture as R, G, B bytes.
    SetOption(4096);
    recorder.creations.clear();
    // Format 1 takes two bytes a texel, so 2x2 texels need these eight bytes.
    const u8 white[2 * 2 * 2] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(manager->SetLightmap(1, 1, 2, 2, white));
    ASSERT_EQ(recorder.creations.size(), 1u);
    ASSERT_GE(recorder.creations[0].data.size(), 3u);
    EXPECT_EQ(recorder.creations[0].data[0], 0xF8);
    EXPECT_EQ(recorder.creations[0].data[1], 0xFC);
    EXPECT_EQ(recorder.creations[0].data[2], 0xF8);
}

TEST_F(SceneLightmapManagerTest, OnlyEligibleObjectsAndSavePurges)
{
    const u8 pixels[3 * 4] = {};
    // Not in the scene; no shape; a shape without mesh.
    EXPECT_FALSE(manager->SetLightmap(9, 0, 2, 2, pixels));
    Object *plain = Place(0, {0, 0, 0});
    EXPECT_FALSE(manager->SetLightmap(plain->GetID(), 0, 2, 2, pixels));
    Object *bare = Place(Object::kAttributeShape, {0, 0, 0});
    EXPECT_FALSE(manager->SetLightmap(bare->GetID(), 0, 2, 2, pixels));
    Shape(bare)->SetMesh(nullptr);
    EXPECT_FALSE(manager->SetLightmap(bare->GetID(), 0, 2, 2, pixels));
    EXPECT_EQ(manager->GetLightmapCount(), 0u);

    Lit(21);
    Object *leaving = Lit(22);
    Object *losing = Lit(23);
    // With the flag at 0 the entries keep their pixels beside the texture. It has to be set before
    // the lightmaps are.
    kernel->SetClientFlag(0);
    for (u32 id = 21; id <= 23; ++id)
        ASSERT_TRUE(manager->SetLightmap(id, 0, 2, 2, pixels));
    EXPECT_EQ(manager->GetLightmapCount(), 3u);
    ASSERT_NE(manager->GetLightmap(21)->pixels, nullptr);
    // Objects 22 and 23 lose what made them eligible only after their entries exist: one leaves
    // the scene, the other loses its lightmap coordinates. After saving, only 21 is left in the
    // manager as well as in the block.
    scene->RemoveObject(leaving, true);
    Shape(losing)->GetMeshInstance()->ClearLightmapUVs();
    const std::string block = SaveBlock();
    EXPECT_EQ(manager->GetLightmapCount(), 1u);
    EXPECT_NE(manager->GetLightmap(21), nullptr);
    // Version, count 1, then entry 21 with its 12 bytes compressed.
    ASSERT_GE(block.size(), 5u + 13u + 4u);
    EXPECT_EQ(block[0], 2);
    EXPECT_EQ(block[1], 1);
    EXPECT_EQ(block[5], 21);
    // The size follows ID, format, width and height, 9 bytes into the entry. It holds the unpacked
    // 2 * 2 * 3 = 12 bytes, not the packed length.
    EXPECT_EQ((u8)block[5 + 9], 12);
}

TEST_F(SceneLightmapManagerTest, ThePlayerKeepsNoPixelsSoItSavesEmptyEntries)
{
    Lit(1);
    Lit(2);
    const std::string pixels = Pattern(4 * 4 * 3);
    // This is the state the test depends on: with the flag at 1 an entry drops its pixels once the
    // texture is made.
    ASSERT_EQ(kernel->GetClientFlag(), 1u);
    ASSERT_TRUE(LoadBlock(Block(2, {{1, 0, 4, 4, 48, Packed(pixels)}, {2, 0, 4, 4, 48, Packed(pixels)}})));
    EXPECT_EQ(manager->GetLightmapCount(), 2u);
    EXPECT_EQ(manager->GetLightmap(1)->pixels, nullptr);
    const std::string saved = SaveBlock();
    // ID, format and dimensions survive, but the size is 0 and no packed length follows.
    EXPECT_EQ(saved, Block(2, {{1, 0, 4, 4, 0, ""}, {2, 0, 4, 4, 0, ""}}));
    manager->Clear();
    ASSERT_TRUE(LoadBlock(saved));
    // Entries without pixels are accepted and passed over, so the load succeeds and creates
    // nothing.
    EXPECT_EQ(manager->GetLightmapCount(), 0u);
}

TEST_F(SceneLightmapManagerTest, RawAndCompressedBlocksLoadAlikeAndBadEntriesAreSkipped)
{
    Object *object = Lit(1);
    Lit(2);
    SetOption(4096);
    const std::string pixels = Pattern(4 * 2 * 3);
    ASSERT_TRUE(LoadBlock(Block(1, {{1, 0, 4, 2, 24, pixels}})));
    ASSERT_EQ(recorder.creations.size(), 1u);
    // Copied out, because the recorder is cleared before the second load.
    const Bytes fromRaw = recorder.creations[0].data;
    ASSERT_NE(LightmapOf(object), nullptr);
    manager->Clear();
    recorder.creations.clear();
    ASSERT_TRUE(LoadBlock(Block(2, {{1, 0, 4, 2, 24, Packed(pixels)}})));
    ASSERT_EQ(recorder.creations.size(), 1u);
    EXPECT_EQ(recorder.creations[0].data, fromRaw);
    // Only the first 24 bytes are compared, the 4 * 2 * 3 of the full-size image.
    EXPECT_EQ(Bytes(fromRaw.begin(), fromRaw.begin() + 24), Bytes(pixels.begin(), pixels.end()));

    // Entries that do not hold together are stepped over with their data; the good entry
    // after them still loads.
    struct Case
    {
        const char *name;
        u8 version;
        StoredEntry bad;
    };
    // Format 0 needs 3 bytes a texel and format 1 needs 2, so 4x2 texels require 24 and 16 bytes.
    // Each row breaks one rule: a format other than these two, a size that does not fit its
    // format, or data that unpacks to 20 bytes where 24 are declared.
    const Case cases[] = {
        {"unknown format", 2, {1, 2, 4, 2, 8, Packed(std::string(8, 'x'))}},
        {"format 0 at 2 bytes a texel", 2, {1, 0, 4, 2, 16, Packed(std::string(16, 'x'))}},
        {"size below the texels", 1, {1, 0, 4, 2, 12, std::string(12, 'x')}},
        {"inflates to less", 2, {1, 0, 4, 2, 24, Packed(std::string(20, 'x'))}},
        {"5:6:5 at 3 bytes a texel", 1, {1, 1, 4, 2, 24, std::string(24, 'x')}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        manager->Clear();
        const std::string good = c.version >= 2 ? Packed(pixels) : pixels;
        // The bad entry comes first, so object 2 gets its lightmap only if the reader stepped over
        // exactly the bad entry's bytes.
        ASSERT_TRUE(LoadBlock(Block(c.version, {c.bad, {2, 0, 4, 2, 24, good}})));
        EXPECT_EQ(manager->GetLightmap(1), nullptr);
        EXPECT_NE(manager->GetLightmap(2), nullptr);
    }
    // A block cut short: what was whole is kept, nothing more.
    manager->Clear();
    std::string cut = Block(1, {{2, 0, 4, 2, 24, pixels}, {1, 0, 4, 2, 24, pixels}});
    // The second entry keeps its 13 fixed bytes but only 19 of its 24 pixel bytes. The load still
    // returns true, although the header counts two entries.
    cut.resize(cut.size() - 5);
    ASSERT_TRUE(LoadBlock(cut));
    EXPECT_NE(manager->GetLightmap(2), nullptr);
    EXPECT_EQ(manager->GetLightmap(1), nullptr);
}

TEST_F(SceneLightmapManagerTest, ResizeAndTheTGARoundTrip)
{
    Object *object = Lit(1);
    // Exporting needs the pixels, so the flag must be 0 before the lightmap is set.
    kernel->SetClientFlag(0);
    SetOption(4096);
    const std::string pixels = Pattern(64 * 16 * 3);
    ASSERT_TRUE(manager->SetLightmap(1, 0, 64, 16, (const u8 *)pixels.data()));
    const std::string path = Data("lightmap.tga");
    ASSERT_TRUE(manager->ExportLightmapToTGA(1, String(path.c_str())));
    // Object 7 has no entry, so there is nothing to write.
    EXPECT_FALSE(manager->ExportLightmapToTGA(7, String(path.c_str())));
    // With the entry gone, the pixels compared below can only come from the file.
    manager->RemoveLightmap(1);
    EXPECT_EQ(manager->GetLightmap(1), nullptr);
    ASSERT_TRUE(manager->ImportLightmapFromTGA(1, String(path.c_str())));
    const LightmapEntry *entry = manager->GetLightmap(1);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->pixels, nullptr);
    EXPECT_EQ(entry->width, 64);
    EXPECT_EQ(entry->height, 16);
    // Equal bytes mean that channel order and row order both survive the round trip.
    EXPECT_EQ(std::string((const char *)entry->pixels, 64 * 16 * 3), pixels);
    EXPECT_FALSE(manager->ImportLightmapFromTGA(1, String(Data("missing.tga").c_str())));

    log.Clear();
    ASSERT_TRUE(manager->ResizeLightmaps(32));
    EXPECT_TRUE(log.Logged(kLogNone, "Resized light map from 64x16 to 32x16 for object Unknown"));
    // Fetched again, as the pointer from before the resize may no longer be valid. The width is
    // cut to 32, and the height of 16 is within the limit and stays.
    entry = manager->GetLightmap(1);
    EXPECT_EQ(entry->width, 32);
    EXPECT_EQ(entry->height, 16);
    ASSERT_NE(LightmapOf(object), nullptr);
    EXPECT_EQ(LightmapOf(object)->GetWidth(), 32);
    log.Clear();
    ASSERT_TRUE(manager->ResizeLightmaps(32));
    // No side exceeds 32 any more, so the second call succeeds without resizing or logging.
    EXPECT_TRUE(log.messages.empty());
}
} // namespace

namespace
{
TEST_F(SceneLightmapManagerTest, TheSceneSectionCarriesTheBlock)
{
    Object *object = Lit(1);
    kernel->SetClientFlag(0);
    const std::string pixels = Pattern(8 * 8 * 3);
    ASSERT_TRUE(manager->SetLightmap(1, 0, 8, 8, (const u8 *)pixels.data()));
    File file;
    ASSERT_TRUE(file.OpenForWrite(Data("section").c_str(), true, 64));
    ASSERT_TRUE(scene->WriteLightmaps(file));
    manager->Clear();
    // The instance is stripped by hand as well, so that a lightmap found on it later must have
    // come from reading the section.
    Shape(object)->GetMeshInstance()->SetLightmap(nullptr);

    // With lightmaps switched off by the game the entries and textures still come back,
    // but the instance draws without one.
    SetOption(0);
    file.SetCursor(0);
    ASSERT_TRUE(scene->ReadLightmaps(file));
    ASSERT_NE(manager->GetLightmap(1), nullptr);
    EXPECT_NE(manager->GetLightmap(1)->texture, nullptr);
    EXPECT_EQ(std::string((const char *)manager->GetLightmap(1)->pixels, pixels.size()), pixels);
    EXPECT_EQ(LightmapOf(object), nullptr);
    // Reading has to stop exactly where writing did, or whatever follows the section in a file
    // would be read from the wrong place.
    EXPECT_EQ(file.GetCursor(), file.GetSize());

    // A limit of 64 lies above the 8x8 image, so the lightmap is used at its full size.
    SetOption(64);
    manager->Clear();
    file.SetCursor(0);
    ASSERT_TRUE(scene->ReadLightmaps(file));
    EXPECT_NE(LightmapOf(object), nullptr);
}
} // namespace

namespace
{
TEST_F(SceneLightmapManagerTest, ACopiedSceneCarriesTheLightmaps)
{
    Object *group = MakeAt(Object::kAttributeGroup, {0, 0, 0});
    // Not added to the scene here: the child enters as a member of the group, and its ID is read
    // back after that instead of assumed to be 0.
    Object *child = Lit(0, false);
    ASSERT_TRUE(group->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend));
    child->Release();
    ASSERT_TRUE(scene->AddObject(group));
    group->Release();
    ASSERT_NE(scene->GetObjectByID(child->GetID()), nullptr);
    Lit(100);
    kernel->SetClientFlag(0);
    SetOption(4096);
    const std::string pixels = Pattern(4 * 4 * 3);
    ASSERT_TRUE(manager->SetLightmap(100, 0, 4, 4, (const u8 *)pixels.data()));
    // Format 1 needs 4 * 4 * 2 = 32 bytes, so only the first part of the 48-byte pattern is used.
    ASSERT_TRUE(manager->SetLightmap(child->GetID(), 1, 4, 4, (const u8 *)pixels.data()));

    Scene *copy = WorldContext::Get().sceneFactory->GetScene(String("Copy"));
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->CopyFrom(*scene));
    SceneLightmapManager *copied = copy->GetLightmapManager();
    EXPECT_EQ(copied->GetLightmapCount(), 2u);
    const LightmapEntry *top = copied->GetLightmap(100);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(std::string((const char *)top->pixels, pixels.size()), pixels);
    // The copy makes its own textures, so clearing one scene does not take them from the other.
    EXPECT_NE(top->texture, manager->GetLightmap(100)->texture);
    // The instance of the copied object has to draw with the copy's texture and not with the
    // source scene's.
    EXPECT_EQ(LightmapOf(copy->GetObjectByID(100)), top->texture);
    // The group member is found under the ID it has in the source scene, so entries of nested
    // objects are carried over too.
    const LightmapEntry *inner = copied->GetLightmap(child->GetID());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->format, 1u);
    copy->Clear();
    copy->Release();
}
} // namespace
