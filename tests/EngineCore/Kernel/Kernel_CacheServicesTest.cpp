// Kernel cache services: cache names of script file names and the neutral answers of the
// operations while no cache is installed.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Core/Buffer.h"

namespace
{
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

void RecordAdd(const String &name, const String &uri, const String &, bool stream, void *user)
{
    AddedFile *added = static_cast<AddedFile *>(user);
    added->name = name.GetBuffer();
    added->uri = uri.GetBuffer();
    added->stream = stream;
    ++added->calls;
}
} // namespace

TEST_F(KernelCacheServicesTest, CacheNamesOfScriptFileNames)
{
    const struct
    {
        const char *name;
        const char *cacheName;
    } cases[] = {
        {"rock.tga", "Resources/Textures/rock.tga"},
        {"Rock.TGA", "Resources/Textures/Rock.TGA"},
        {"level.scn", "Scenes/level.scn"},
        {"tree.mdo", "Models/tree.mdo"},
        {"Main.qmk", "Main.qmk"},
        {"notes.xyz", "notes.xyz"},
        {"Corvina@@Cache@@TempScores", "Corvina@@Cache@@TempScores"},
        // Forms that are refused: too short, no three-letter extension, and names that
        // carry a scheme, a folder or "..".
        {"ab.c", ""},
        {"rock", ""},
        {"file:///etc/x.qmk", ""},
        {"http://h/x.tga", ""},
        {"a/b.tga", ""},
        {"a\\b.tga", ""},
        {"..x.tga", ""},
        {"Corvina@@Cache@@Temp/../x", ""},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(kernel->MakeCacheFileName(String(c.name)).GetBuffer(), c.cacheName) << c.name;
    EXPECT_EQ(LogCapture::Count(log.warnings,
                                "Cache : invalid file name ( 'ab.c' ) : format must be 'filename.ext'"),
              1u);
}

TEST_F(KernelCacheServicesTest, NeutralAnswersWithoutACacheAndCallsWithOne)
{
    Buffer data;
    EXPECT_FLOAT_EQ(kernel->GetCacheFileStatus(String("rock.tga")), -1.0f);
    EXPECT_FLOAT_EQ(kernel->GetCacheFileSendStatus(String("rock.tga")), -1.0f);
    EXPECT_EQ(LogCapture::Count(log.warnings, "Cache system not available..."), 2u);
    EXPECT_FALSE(kernel->StoreCacheFile(String("rock.tga"), data));
    EXPECT_FALSE(kernel->RemoveCacheFile(String("rock.tga")));
    EXPECT_FALSE(kernel->SendCacheFile(String("rock.tga"), String("http://h/")));
    EXPECT_FALSE(kernel->IsPackInstalled(String("http://h/p.qmk")));
    EXPECT_FLOAT_EQ(kernel->GetPackInstallationStatus(String("http://h/p.qmk")), 0.0f);
    kernel->InstallPack(String("http://h/p.qmk"));
    EXPECT_EQ(LogCapture::Count(log.warnings, "Pack install system not available..."), 3u);

    AddedFile added;
    kernel->GetServices().cacheAddFile.Set(RecordAdd, &added);
    kernel->AddCacheFile(String("intro.ogg"), String("http://h/intro.ogg"), String(), true);
    EXPECT_EQ(added.name, "Resources/Movies/intro.ogg");
    EXPECT_TRUE(added.stream);
    kernel->AddCacheFile(String("rock.tga"), String("http://h/rock.tga"), String(), true);
    EXPECT_FALSE(added.stream) << "only movies stream";
    kernel->AddCacheFile(String("../x.tga"), String("http://h/x.tga"), String(), false);
    EXPECT_EQ(added.calls, 2);
    kernel->InstallPack(String("http://h/p.qmk"));
    EXPECT_EQ(added.name, "");
    EXPECT_EQ(added.uri, "http://h/p.qmk");
    kernel->GetServices().cacheAddFile.Set(nullptr, nullptr);
}
