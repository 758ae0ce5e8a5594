// Texture clips (frames at a time, the clip file, referenced textures) and cube texture files.
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"

#include <cmath>
#include <limits>

#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureCube.h"
#include "EngineCore/LowLevel/Graphics/TextureTestSupport.h"

namespace
{
// With the headless device, so that frame textures load.
class GFXTextureClipTest : public TextureFixture
{
  protected:
    GFXTextureClip *NewClip(const char *name)
    {
        return static_cast<GFXTextureClip *>(factory()->CreateResource(kResourceTextureClip, String(name)));
    }
    // No file is needed for this: the texture is only created under its name. The caller holds the
    // one reference it starts with, which the reference counts checked below build on.
    GFXTexture *NamedTexture(const char *name)
    {
        return static_cast<GFXTexture *>(factory()->CreateResource(kResourceTexture, String(name)));
    }
    ResourceFactory *factory() { return kernel->GetResourceFactory(); }
};
} // namespace

TEST_F(GFXTextureClipTest, FrameAtATime)
{
    GFXTextureClip *clip = NewClip("Fire");
    // A clip without frames has nothing to show and answers null, so callers have to be ready for
    // that. A new clip starts with a cycle of 1.
    EXPECT_EQ(clip->GetFrameAt(0.0f), nullptr);
    EXPECT_FLOAT_EQ(clip->GetCycleDuration(), 1.0f);
    GFXTexture *frames[4];
    for (int i = 0; i < 4; ++i)
    {
        frames[i] = NamedTexture(("F" + std::to_string(i)).c_str());
        ASSERT_TRUE(clip->AddFrame(frames[i]));
        // One reference belongs to the test and one to the clip: AddFrame takes its own, so a
        // frame stays alive while it is listed.
        EXPECT_EQ(frames[i]->GetRefCount(), 2u);
    }
    EXPECT_FALSE(clip->AddFrame(nullptr));
    clip->SetCycleDuration(2.0f);
    const f32 inf = std::numeric_limits<f32>::infinity();
    // Four frames share a cycle of 2, so each lasts 0.5. For 4.6, two whole cycles drop out and
    // 0.6 is left, which falls in frame 1; -0.1 wraps to 1.9, in frame 3. Infinite times and NaN
    // have no place in the cycle and show frame 0, and 3.0e38 is a whole multiple of 2.
    const struct
    {
        f32 time;
        int frame;
    } cases[] = {{0.0f, 0},  {0.49f, 0}, {0.5f, 1},          {0.99f, 1}, {1.0f, 2}, {1.9f, 3},   {2.0f, 0},
                 {-0.1f, 3}, {4.6f, 1},  {std::nanf(""), 0}, {inf, 0},   {-inf, 0}, {3.0e38f, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(clip->GetFrameAt(c.time), frames[c.frame]) << c.time;
    // A cycle of 0 (or one that gives no phase) always shows the first frame.
    for (f32 duration : {0.0f, 1e-7f, std::nanf("")})
    {
        clip->SetCycleDuration(duration);
        for (f32 time : {0.0f, 0.7f, 13.0f})
            EXPECT_EQ(clip->GetFrameAt(time), frames[0]) << duration << " " << time;
    }

    // Removal: by index, by texture (every entry), all.
    clip->AddFrame(frames[1]);
    // The texture is listed twice at this point, at 1 and at 4. Five entries become three, and
    // both of the clip's references to it are given back.
    clip->RemoveFrame(frames[1]);
    EXPECT_EQ(clip->GetFrameCount(), 3u);
    EXPECT_EQ(frames[1]->GetRefCount(), 1u);
    clip->RemoveFrameAt(0);
    // F0, F2 and F3 were left, so taking out index 0 moves F2 to the front: later frames close the
    // gap.
    EXPECT_EQ(clip->GetFrame(0), frames[2]);
    // An index beyond the two remaining frames is ignored.
    clip->RemoveFrameAt(7);
    clip->RemoveAllFrames();
    EXPECT_EQ(clip->GetFrameCount(), 0u);
    for (GFXTexture *frame : frames)
    {
        // Whichever way a frame was taken out, only the test's own reference is left, so the clip
        // neither kept one nor released one too many.
        EXPECT_EQ(frame->GetRefCount(), 1u);
        frame->Release();
    }
    clip->Release();
}

TEST_F(GFXTextureClipTest, ReferencedTexturesAreListedOnce)
{
    GFXTextureClip *clip = NewClip("Fire");
    ResourceReferenceList list;
    // The result says whether the call added something to the list, not whether the clip has
    // references at all. The checks below rely on that.
    EXPECT_FALSE(clip->GetReferencedResources(kResourceTexture, list, false)) << "no frames";
    GFXTexture *a = NamedTexture("Flame");
    clip->AddFrame(a);
    clip->AddFrame(a);
    EXPECT_FALSE(clip->GetReferencedResources(kResourceMaterial, list, false));
    ASSERT_TRUE(clip->GetReferencedResources(kResourceTexture, list, false));
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.items[0].type, kResourceTexture);
    EXPECT_STREQ(list.items[0].name.GetBuffer(), "Flame");
    // The list is passed in again with Flame already in it, so there is nothing to add and the
    // answer is false even though the type matches.
    EXPECT_FALSE(clip->GetReferencedResources(Resource::kAllTypes, list, false)) << "already listed";
    ResourceReferenceList modified;
    // A fresh list is used so that the answer can only come from the last argument, which asks for
    // modified resources alone. The same call succeeds once the texture is marked.
    EXPECT_FALSE(clip->GetReferencedResources(Resource::kAllTypes, modified, true));
    a->SetModified(true);
    EXPECT_TRUE(clip->GetReferencedResources(Resource::kAllTypes, modified, true));
    a->Release();
    clip->Release();
}

TEST_F(GFXTextureClipTest, ClipFilesSaveAndLoad)
{
    // Frames that load and one that does not.
    for (const char *name : {"Sets/Resources/Textures/A.tga", "Sets/Resources/Textures/B.tga"})
    {
        std::string tga(18, '\0');
        // The smallest usable TGA header: type 2 is uncompressed true colour, bytes 12 and 14 are
        // the low bytes of width and height, 1 each, and 16 is the depth of 24 bits. The three
        // letters appended below are the single pixel.
        tga[2] = 2, tga[12] = 1, tga[14] = 1, tga[16] = 24;
        ASSERT_TRUE(WriteData(name, tga + "abc"));
    }
    GFXTextureClip *clip = NewClip("Fire");
    // The marker in front of the name belongs to the resource in memory only; the saved clip is
    // expected to hold plain A.
    GFXTexture *a = NamedTexture("@@ImPOrT@@A");
    GFXTexture *b = NamedTexture("B");
    clip->AddFrame(a);
    clip->AddFrame(b);
    clip->AddFrame(a);
    clip->SetCycleDuration(3.5f);
    ASSERT_TRUE(WriteData("Resources/TextureClips/folder", ""));
    ASSERT_TRUE(clip->Save());
    EXPECT_FALSE(clip->IsModified());
    // The length is passed along because the text contains zero bytes, at which a string made from
    // a plain literal would end. The count is stored with its lowest byte first.
    std::string expected = Header("NcX", 2) + std::string("\x03\0\0\0", 4);
    // Each frame is a four-byte length and the name without a terminator. The repeated A is
    // written out again, so order and repetition survive in the file.
    for (const char *name : {"A", "B", "A"})
        expected += std::string("\x01\0\0\0", 4) + name;
    const f32 duration = 3.5f;
    expected.append(reinterpret_cast<const char *>(&duration), 4);
    EXPECT_EQ(ReadData("Resources/TextureClips/Fire.txc"), expected);
    a->Release();
    b->Release();
    clip->Release();

    // Loaded from a folder, the names are looked up below it; a missing frame is skipped.
    std::string file = Header("NcX", 2) + std::string("\x03\0\0\0", 4) + std::string("\x01\0\0\0A", 5) +
                       std::string("\x04\0\0\0Gone", 8) + std::string("\x01\0\0\0B", 5);
    const f32 seconds = 0.25f;
    file.append(reinterpret_cast<const char *>(&seconds), 4);
    ASSERT_TRUE(WriteData("Sets/Resources/TextureClips/Fire.txc", file));
    log.Clear();
    // The folder comes first in the path: Sets/Fire is found at
    // Sets/Resources/TextureClips/Fire.txc, and its frames A and B at Sets/Resources/Textures.
    GFXTextureClip *loaded =
        static_cast<GFXTextureClip *>(factory()->GetResource(kResourceTextureClip, String("Sets/Fire")));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetFrameCount(), 2u);
    EXPECT_STREQ(loaded->GetFrame(0)->GetName().GetBuffer(), "Sets/A");
    EXPECT_STREQ(loaded->GetFrame(1)->GetName().GetBuffer(), "Sets/B");
    EXPECT_FLOAT_EQ(loaded->GetCycleDuration(), 0.25f);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Could not load texture"));
    // Reload empties and refills.
    ASSERT_TRUE(loaded->Reload());
    // Still two and not four: the old frames go before the file is read again.
    EXPECT_EQ(loaded->GetFrameCount(), 2u);
    loaded->Release();

    // A version 1 clip keeps the duration it had.
    std::string old = Header("NcX", 1) + std::string("\x01\0\0\0", 4) + std::string("\x01\0\0\0A", 5);
    ASSERT_TRUE(WriteData("Sets/Resources/TextureClips/Old.txc", old));
    GFXTextureClip *versionOne =
        static_cast<GFXTextureClip *>(factory()->GetResource(kResourceTextureClip, String("Sets/Old")));
    ASSERT_NE(versionOne, nullptr);
    EXPECT_EQ(versionOne->GetFrameCount(), 1u);
    // A version 1 file ends after the last name, so there is no duration to read and the initial 1
    // stays.
    EXPECT_FLOAT_EQ(versionOne->GetCycleDuration(), 1.0f);
    versionOne->Release();

    // A frame count the file cannot hold is refused before any name is read.
    std::string corrupt =
        Header("NcX", 2) + std::string("\xFF\xFF\xFF\x7F", 4) + std::string("\x01\0\0\0A", 5);
    // The count is 0x7FFFFFFF, while five bytes follow it. Every frame needs at least the four
    // bytes of its length, so the file size alone rules the count out.
    ASSERT_TRUE(WriteData("Resources/TextureClips/Bad.txc", corrupt));
    log.Clear();
    EXPECT_EQ(factory()->GetResource(kResourceTextureClip, String("Bad")), nullptr);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Trying to load corrupted resource file 'Bad'"));
}

TEST_F(GFXTextureClipTest, CubeTexturesAndRenderMaps)
{
    // A cube texture's file is its signature and the version byte 1, nothing else.
    Resource *cube = factory()->CreateResource(kResourceTextureCube, String("Sky"));
    ASSERT_TRUE(WriteData("Resources/TextureCubes/folder", ""));
    ASSERT_TRUE(cube->Save());
    EXPECT_EQ(ReadData("Resources/TextureCubes/Sky.tcm"), Header("NcX", 1));
    cube->Release();
    cube = factory()->GetResource(kResourceTextureCube, String("Sky"));
    ASSERT_NE(cube, nullptr);
    EXPECT_FALSE(cube->IsModified());
    ResourceReferenceList list;
    EXPECT_FALSE(cube->GetReferencedResources(Resource::kAllTypes, list, false));
    cube->Release();
    ASSERT_TRUE(WriteData("Resources/TextureCubes/Later.tcm", Header("NcX", 3)));
    cube = factory()->GetResource(kResourceTextureCube, String("Later"));
    ASSERT_NE(cube, nullptr);
    // A version above the known 1 is only reported; the cube texture still loads, unlike a clip
    // with an impossible count.
    EXPECT_TRUE(log.Logged(
        kLogLoadSave, "Trying to load resource file 'Later' which has been saved in a more recent format"));
    cube->Release();

    // The render map's size setters store the size and nothing else.
    GFXRenderMap *map =
        static_cast<GFXRenderMap *>(factory()->CreateResource(kResourceRenderMap, String("Mirror")));
    EXPECT_EQ(map->GetWidth(), 256);
    map->SetWidth(512);
    map->SetHeight(128);
    EXPECT_EQ(map->GetWidth(), 512);
    EXPECT_EQ(map->GetHeight(), 128);
    // Unlike edits that have to be saved, a new size leaves the render map unmodified.
    EXPECT_FALSE(map->IsModified());
    EXPECT_FALSE(map->GetReferencedResources(Resource::kAllTypes, list, false));
    EXPECT_FALSE(map->Reload()) << "no file";
    map->Release();
}
