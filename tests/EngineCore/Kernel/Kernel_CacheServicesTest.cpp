// Kernel cache services: the neutral answers of the operations while no cache is installed,
// the calls with one, its status warnings and the file properties it reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/ImageTestData.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"

namespace
{
// Adds nothing to the fixture; it gives these tests their own suite name. Each test starts with a
// fresh data path and a log emptied after the kernel's start, so the warning counts below are the
// test's own.
class KernelCacheServicesTest : public KernelFixture
{
};

struct AddedFile
{
    std::string name;
    std::string uri;
    bool stream = false;
    int calls = 0;
};

// Installed as the cache's add function, with an AddedFile as its user pointer. Name, uri and
// stream are overwritten by each call, so they show the latest one, while calls adds up and
// reveals a request that never arrived.
void RecordAdd(const String &name, const String &uri, const String &, bool stream, void *user)
{
    AddedFile *added = static_cast<AddedFile *>(user);
    added->name = name.GetBuffer();
    added->uri = uri.GetBuffer();
    added->stream = stream;
    ++added->calls;
}
} // namespace

TEST_F(KernelCacheServicesTest, NeutralAnswersWithoutACacheAndCallsWithOne)
{
    Buffer data;
    EXPECT_FLOAT_EQ(kernel->GetCacheFileStatus(String("rock.tga")), -1.0f);
    EXPECT_FLOAT_EQ(kernel->GetCacheFileSendStatus(String("rock.tga")), -1.0f);
    // One line for each of the two status calls.
    EXPECT_EQ(LogCapture::Count(log.warnings, "Cache system not available..."), 2u);
    EXPECT_FALSE(kernel->StoreCacheFile(String("rock.tga"), data));
    EXPECT_FALSE(kernel->RemoveCacheFile(String("rock.tga")));
    EXPECT_FALSE(kernel->SendCacheFile(String("rock.tga"), String("http://h/")));
    EXPECT_FALSE(kernel->IsPackInstalled(String("http://h/p.qmk")));
    EXPECT_FLOAT_EQ(kernel->GetPackInstallationStatus(String("http://h/p.qmk")), 0.0f);
    kernel->InstallPack(String("http://h/p.qmk"));
    // Three lines for the three pack calls: the installed query, the installation status and the
    // installation itself.
    EXPECT_EQ(LogCapture::Count(log.warnings, "Pack install system not available..."), 3u);

    AddedFile added;
    kernel->GetServices().cacheAddFile.Set(RecordAdd, &added);
    kernel->AddCacheFile(String("intro.ogg"), String("http://h/intro.ogg"), String(), true);
    // The cache receives the resource path, not the bare name: the extension picks the folder.
    EXPECT_EQ(added.name, "Resources/Movies/intro.ogg");
    EXPECT_TRUE(added.stream);
    kernel->AddCacheFile(String("rock.tga"), String("http://h/rock.tga"), String(), true);
    EXPECT_FALSE(added.stream) << "only movies stream";
    kernel->AddCacheFile(String("../x.tga"), String("http://h/x.tga"), String(), false);
    // Still 2, from intro.ogg and rock.tga: the name that climbs out of its folder is refused
    // before the cache is called.
    EXPECT_EQ(added.calls, 2);
    // A pack goes through the same add slot, with an empty name and the pack's address as the uri.
    kernel->InstallPack(String("http://h/p.qmk"));
    EXPECT_EQ(added.name, "");
    EXPECT_EQ(added.uri, "http://h/p.qmk");
    // The slot points at a local of this test, so it is emptied before that local goes.
    kernel->GetServices().cacheAddFile.Set(nullptr, nullptr);
}

namespace
{
// A cache whose status is what the test sets and which records removals.
struct FakeCache
{
    // 1 means complete; a fraction such as 0.5 means still being received.
    f32 status = 1.0f;
    std::vector<std::string> removed;
};
} // namespace

TEST_F(KernelCacheServicesTest, OneWarningPerStatusCallAndCancelKeepsCompleteFiles)
{
    // Repeating the same call shows that the warning is not held back after its first time: three
    // calls, three lines.
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(kernel->GetCacheFileStatus(String("rock.tga")), -1.0f);
    EXPECT_EQ(LogCapture::Count(log.warnings, "Cache system not available..."), 3u);
    EXPECT_TRUE(log.Logged(kLogNone, "Cache system not available..."));
    log.Clear();
    EXPECT_FALSE(kernel->RemoveCacheFile(String("rock.tga")));
    EXPECT_TRUE(log.warnings.empty()) << "removing warns of nothing";
    // Without a cache the status is -1, so cancelling tries a removal, which fails quietly.
    kernel->CancelCacheFileReceiving(String("rock.tga"));
    // The one line comes from the status query inside the cancel; the removal that follows adds
    // none.
    EXPECT_EQ(log.warnings.size(), 1u);

    FakeCache cache;
    KernelServices &services = kernel->GetServices();
    // The function reads the status through the pointer at each call, so changing cache.status
    // later takes effect without installing the slot again.
    services.cacheStatus.Set(
        [](const String &, void *user) { return static_cast<FakeCache *>(user)->status; }, &cache);
    services.cacheRemove.Set(
        [](const String &name, void *user)
        {
            static_cast<FakeCache *>(user)->removed.push_back(name.GetBuffer());
            return true;
        },
        &cache);
    kernel->CancelCacheFileReceiving(String("rock.tga"));
    EXPECT_TRUE(cache.removed.empty()) << "a complete file is kept";
    cache.status = 0.5f;
    kernel->CancelCacheFileReceiving(String("rock.tga"));
    // Comparing the whole list checks both that one removal was made and that it used the resource
    // path.
    EXPECT_EQ(cache.removed, std::vector<std::string>{"Resources/Textures/rock.tga"});
    // Empties every slot at once, since two of them hold the address of the local cache.
    services = KernelServices();
}

TEST_F(KernelCacheServicesTest, FilePropertiesFromTextureHeadersAndFileSizes)
{
    // A 7 x 3 TGA, a 5 x 4 JPEG, a DDS and a zlib-wrapped DDS header of 12 x 9.
    std::vector<u8> pixels(7 * 4 * 3, 200);
    // Written empty for the sake of its folders: WriteData creates Resources/Textures, and the
    // savers below then write into it. The pixel buffer's 84 bytes cover both images, 7 x 3 x 3 =
    // 63 and 5 x 4 x 3 = 60.
    ASSERT_TRUE(WriteData("Resources/Textures/a.tga", ""));
    ASSERT_TRUE(
        ImageUtils::SaveTGA(Data("Resources/Textures/a.tga").c_str(), 7, 3, 3, pixels.data(), false, false));
    // The upper-case extension checks that the header reader is chosen whatever the case.
    ASSERT_TRUE(
        ImageUtils::SaveJPG(Data("Resources/Textures/b.JPG").c_str(), 5, 4, 3, pixels.data(), 90, false));
    const std::vector<u8> dds = ImageTestData::Read("dds_rgb.dds");
    ASSERT_FALSE(dds.empty());
    ASSERT_TRUE(WriteData("Resources/Textures/c.dds", std::string(dds.begin(), dds.end())));
    std::string ddz("DDZ ");
    // The words follow the order of a DDS header: size, flags, height, width. Height 9 therefore
    // comes before width 12, and the 20 bytes written are enough for both to be read.
    for (u32 word : {124u, 0u, 9u, 12u})
        ddz.append(reinterpret_cast<const char *>(&word), 4);
    ASSERT_TRUE(WriteData("Resources/Textures/d.ddz", ddz));
    // An extension with no resource folder of its own is looked up directly below the data path.
    // The ten characters give the size of 10 expected below.
    ASSERT_TRUE(WriteData("notes.xyz", "0123456789"));
    u32 ddsWidth = 0, ddsHeight = 0, ddsBytes = 0;
    // The expected DDS size is read from the test image instead of being written here, so the
    // image can be replaced without touching the table.
    ASSERT_TRUE(ImageUtils::GetDDSInfo(dds.data(), (u32)dds.size(), &ddsWidth, &ddsHeight, &ddsBytes));

    // The value counts only where answered is true. The size of a.tga is 18 + 63 = 81 bytes: the
    // TGA header, then 7 x 3 uncompressed pixels of 3 bytes.
    const struct
    {
        const char *name;
        u32 property;
        bool answered;
        f32 value;
    } cases[] = {
        {"a.tga", kCachePropertyWidth, true, 7.0f},
        {"a.tga", kCachePropertyHeight, true, 3.0f},
        {"b.JPG", kCachePropertyWidth, true, 5.0f},
        {"b.JPG", kCachePropertyHeight, true, 4.0f},
        {"c.dds", kCachePropertyWidth, true, (f32)ddsWidth},
        {"c.dds", kCachePropertyHeight, true, (f32)ddsHeight},
        {"d.ddz", kCachePropertyWidth, true, 12.0f},
        {"d.ddz", kCachePropertyHeight, true, 9.0f},
        {"notes.xyz", kCachePropertySize, true, 10.0f},
        {"a.tga", kCachePropertySize, true, 18.0f + 7 * 3 * 3},
        // No header reader for the extension, a missing file, other properties.
        {"notes.xyz", kCachePropertyWidth, false, 0.0f},
        {"none.tga", kCachePropertyWidth, false, 0.0f},
        {"none.xyz", kCachePropertySize, false, 0.0f},
        {"a.tga", 3, false, 0.0f},
        {"a.tga", 5, false, 0.0f},
        {"a.tga", 99, false, 0.0f},
    };
    for (const auto &c : cases)
    {
        // No row expects -5, so a call that reports success without writing its result fails the
        // comparison.
        f32 out = -5.0f;
        EXPECT_EQ(kernel->GetCacheFileProperty(String(c.name), c.property, out), c.answered)
            << c.name << " " << c.property;
        if (c.answered)
        {
            // Exact comparison holds here: these small whole numbers have exact float values.
            EXPECT_EQ(out, c.value) << c.name << " " << c.property;
        }
    }

    // Names that are no plain "filename.ext" are refused with the warning; a URL's password
    // is not in it.
    log.Clear();
    f32 out = 0.0f;
    for (const char *name :
         {"ab.c", "../a.tga", "/a.tga", "Corvina@@Cache@@Temp1", "http://u:SECRET@h/a.tga"})
        EXPECT_FALSE(kernel->GetCacheFileProperty(String(name), kCachePropertySize, out)) << name;
    EXPECT_EQ(LogCapture::Count(log.warnings,
                                "Cache : invalid file name ( '../a.tga' ) : format must be 'filename.ext'"),
              1u);
    EXPECT_EQ(LogCapture::Count(log.warnings,
                                "Cache : invalid file name ( 'Corvina@@Cache@@Temp1' ) : format "
                                "must be 'filename.ext'"),
              1u);
    // The user name is masked together with the password: everything between the slashes and the @
    // becomes ***.
    EXPECT_EQ(LogCapture::Count(
                  log.warnings,
                  "Cache : invalid file name ( 'http://***@h/a.tga' ) : format must be 'filename.ext'"),
              1u);
    // Five names, five lines: no refused name logs a second line, which could have carried the
    // unmasked address.
    EXPECT_EQ(log.warnings.size(), 5u);
}
