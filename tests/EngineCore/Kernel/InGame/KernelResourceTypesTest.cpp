// Every resource type once each layer has given the factory its classes and folders: the
// cache names of script file names of every type and the resources each class creates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
class KernelCacheServicesTest : public KernelFixture
{
};

class ResourceFactoryTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        factory = kernel->GetResourceFactory();
        ASSERT_NE(factory, nullptr);
    }
    ResourceFactory *factory = nullptr;
};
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
        // Folders below the cache are fine, and so are dots that are no ".." component.
        {"walls/rock.tga", "Resources/Textures/walls/rock.tga"},
        {"..x.tga", "Resources/Textures/..x.tga"},
        {"a..b/c.tga", "Resources/Textures/a..b/c.tga"},
        // Forms that are refused: too short, no three-letter extension, and names that
        // carry a scheme, a leading '/', a backslash or a ".." component.
        {"ab.c", ""},
        {"rock", ""},
        {"file:///etc/x.qmk", ""},
        {"http://h/x.tga", ""},
        {"a\\b.tga", ""},
        {"/abs.tga", ""},
        {"../x.tga", ""},
        {"a/../../x.tga", ""},
        {"a/..", ""},
        {"Corvina@@Cache@@Temp/../x", ""},
        {"Corvina@@Cache@@Temp/../../etc/passwd", ""},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(kernel->MakeCacheFileName(String(c.name)).GetBuffer(), c.cacheName) << c.name;
    EXPECT_EQ(LogCapture::Count(log.warnings,
                                "Cache : invalid file name ( 'ab.c' ) : format must be 'filename.ext'"),
              1u);
    EXPECT_TRUE(
        log.Logged(kLogDebug, "Cache : invalid file name ( 'ab.c' ) : format must be 'filename.ext'"));
}

TEST_F(ResourceFactoryTest, EveryTypeWithAClassIsCreatedWithItsSavableFlag)
{
    for (u32 type = 0; type <= 25; ++type)
    {
        log.Clear();
        Resource *resource = factory->InstantiateResource(type);
        if (type == 0 || type == 7 || type == 25)
        {
            EXPECT_EQ(resource, nullptr);
            EXPECT_EQ(log.warnings, std::vector<std::string>{"Cannot allocate memory for a resource"});
            continue;
        }
        ASSERT_NE(resource, nullptr) << type;
        EXPECT_EQ(resource->GetType(), type);
        EXPECT_EQ(resource->GetRefCount(), 1u);
        const bool savable = type != 1 && type != 12 && type != 13 && type != 15 && type != 16;
        EXPECT_EQ(resource->HasFlag(Resource::kFlagSavable), savable) << type;
        resource->Release();
    }
    Memory::FailNextAllocations(1);
    log.Clear();
    EXPECT_EQ(factory->InstantiateResource(kResourceMesh), nullptr);
    EXPECT_EQ(log.errors, std::vector<std::string>{"Not enough memory to allocate mesh."});
    EXPECT_EQ(log.warnings, std::vector<std::string>{"Cannot allocate memory for a resource"});
}
