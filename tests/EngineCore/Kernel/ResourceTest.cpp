// Resource and ResourceFactory: the base's defaults, the modified notification, the saved
// file's path, the type table and the name index.
#include "EngineCore/Kernel/Resource.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/TestLayers.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"

namespace
{
// The callback SetUp installs captures nothing, so what it hears is kept at file scope. SetUp
// resets both variables, so a test sees no warnings from the test before it.
std::string lastWarning;
u32 warningCount;

// The least that makes Resource concrete: fixed answers for the loading and saving methods, so
// that what the tests read comes from the base class.
class PlainResource : public Resource
{
  public:
    explicit PlainResource(u32 type) : Resource(type) {}
    void Release() override { ReleaseReference(this); }
    bool Load() override { return true; }
    bool Reload() override { return true; }
    bool Save() override { return false; }
};

class ResourceTest : public ::testing::Test
{
  protected:
    // The layers go in before Init, because Init is what starts them. If Init fails, the assertion
    // leaves SetUp and gtest skips the test body, but TearDown still runs.
    void SetUp() override
    {
        InstallTestLayers(*Kernel::GetInstance());
        ASSERT_TRUE(Kernel::GetInstance()->Init(1));
        // Cleared and hooked up after Init, so warnings given while the kernel starts are not
        // counted against a test.
        lastWarning.clear();
        warningCount = 0;
        Log::SetWarningCallback(
            [](u32, const char *text)
            {
                lastWarning = text;
                ++warningCount;
            });
    }
    void TearDown() override
    {
        Log::SetWarningCallback(nullptr);
        // The modified callback may still carry a pointer to a local of the finished test, such as
        // `seen`, so it is removed before Shutdown. The factory is reached through the kernel,
        // which also puts this step ahead of Shutdown.
        Kernel::GetInstance()->GetResourceFactory()->SetResourceModifiedCallback(nullptr, nullptr);
        // The kernel is one instance shared by the tests, so a path set by one of them would carry
        // over into the next.
        Kernel::GetInstance()->SetDataPath(String());
        Kernel::GetInstance()->Shutdown();
    }
};
} // namespace

TEST_F(ResourceTest, BaseDefaults)
{
    PlainResource *resource = QEL_NEW(PlainResource, kMemResources, 3);
    EXPECT_EQ(resource->GetRefCount(), 1u);
    EXPECT_EQ(resource->GetType(), 3u);
    EXPECT_EQ(resource->GetFlags(), 0u);
    EXPECT_EQ(resource->GetHeaderKind(), 3u);
    EXPECT_TRUE(resource->GetName().IsEmpty());
    EXPECT_FALSE(resource->IsModified());
    EXPECT_EQ(resource->GetDeviceMemorySize(), 0u);
    EXPECT_GE(resource->GetMemorySize(), (u32)sizeof(Resource));
    EXPECT_FALSE(resource->IsBackgroundLoading());
    EXPECT_TRUE(resource->FinishBackgroundLoad());
    EXPECT_TRUE(resource->IsValid());
    EXPECT_FALSE(resource->CopyAs(String("other")));
    resource->SetName(String("Sub/Name"));
    EXPECT_STREQ(resource->GetName().GetBuffer(), "Sub/Name");
    resource->Release();
}

TEST_F(ResourceTest, ModifiedFlagNotifiesOnlyWhenSet)
{
    // The callback is a plain function without captures, so it finds its record through the user
    // pointer given at registration.
    struct Seen
    {
        u32 calls = 0;
        u32 type = 0;
        std::string name;
    } seen;
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    factory->SetResourceModifiedCallback(
        [](u32 type, const String &name, void *user)
        {
            Seen *record = static_cast<Seen *>(user);
            ++record->calls;
            record->type = type;
            record->name = name.GetBuffer();
        },
        &seen);
    PlainResource *resource = QEL_NEW(PlainResource, kMemResources, 4);
    // Named before it is marked, since the callback receives the name the resource has at that
    // moment.
    resource->SetName(String("font"));
    resource->SetModified(true);
    EXPECT_TRUE(resource->IsModified());
    EXPECT_EQ(seen.calls, 1u);
    EXPECT_EQ(seen.type, 4u);
    EXPECT_EQ(seen.name, "font");
    resource->SetModified(false);
    EXPECT_FALSE(resource->IsModified());
    EXPECT_EQ(seen.calls, 1u);
    resource->Release();
}

TEST_F(ResourceTest, OpenFileForSaveBuildsThePathAndRefuses)
{
    TestTempDir dir;
    Kernel::GetInstance()->SetDataPath(String(dir.Path().c_str()));
    // Parents come before children, because mkdir makes one level and fails when the level above
    // is missing.
    for (const char *folder :
         {"Resources", "Resources/Meshes", "Sub", "Sub/Resources", "Sub/Resources/Meshes"})
        mkdir((dir / folder).c_str(), 0755);
    PlainResource *resource = QEL_NEW(PlainResource, kMemResources, kResourceMesh);
    File file;
    // At this point the resource has neither a name nor the savable flag, and the warning shows
    // that the name is checked first. The next attempt has a name and gets as far as the flag.
    EXPECT_FALSE(resource->OpenFileForSave(file, 1));
    EXPECT_EQ(lastWarning, "Trying to save a resource with no file name");
    resource->SetName(String("Sub/Wall"));
    EXPECT_FALSE(resource->OpenFileForSave(file, 1));
    EXPECT_EQ(lastWarning, "Trying to save a resource that cannot be saved");

    resource->SetFlag(Resource::kFlagSavable, true);
    // A name with a folder is written where it is read: below that folder.
    ASSERT_TRUE(resource->OpenFileForSave(file, 1));
    // The name is split at its folder: "Sub/" goes first, then "Resources/" and the type's
    // "Meshes/", then "Wall" with the extension "msh".
    EXPECT_STREQ(file.GetResolvedPath().GetBuffer(), (dir / "Sub/Resources/Meshes/Wall.msh").c_str());
    EXPECT_TRUE(file.Close());
    String loadPath;
    ASSERT_TRUE(resource->GetLoadPath(loadPath, nullptr, true));
    EXPECT_STREQ(loadPath.GetBuffer(), (dir / "Sub/Resources/Meshes/Wall.msh").c_str());

    // The import marker in front of a name is left out of the file's name.
    resource->SetName(String("@@ImPOrT@@Wall"));
    // Without a folder in the name the file goes directly below the data path's own "Resources/".
    ASSERT_TRUE(resource->OpenFileForSave(file, 0));
    EXPECT_STREQ(file.GetResolvedPath().GetBuffer(), (dir / "Resources/Meshes/Wall.msh").c_str());
    file.Close();
    resource->Release();
}

TEST_F(ResourceTest, FactoryTypeTable)
{
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    EXPECT_STREQ(factory->GetResourcesFolder().GetBuffer(), "Resources/");
    EXPECT_STREQ(factory->GetTypeFolder(kResourceXMLTemplate).GetBuffer(), "XML/");
    EXPECT_STREQ(factory->GetTypeExtension(kResourceXMLTemplate).GetBuffer(), "xml");
    EXPECT_STREQ(factory->GetTypeFolder(kResourcePixelMap).GetBuffer(), "PixelMaps/");
    EXPECT_STREQ(factory->GetTypeExtension(kResourceTexture).GetBuffer(), "tga");
    EXPECT_EQ(warningCount, 0u);
    // Types the table has no entry for still give usable text, and looking them up is silent.
    for (u32 type : {0u, 25u, 1000u})
    {
        EXPECT_STREQ(factory->GetTypeFolder(type).GetBuffer(), "Unknown/");
        EXPECT_STREQ(factory->GetTypeExtension(type).GetBuffer(), "xxx");
    }
    EXPECT_EQ(warningCount, 0u) << "the resource that builds a path warns, once";
}

TEST_F(ResourceTest, FactoryIndexAndInstantiation)
{
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    Resource *made = factory->InstantiateResource(kResourceXMLTemplate);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetType(), 6u);
    EXPECT_EQ(made->GetRefCount(), 1u);
    made->Release();
    EXPECT_EQ(factory->InstantiateResource(7), nullptr);

    EXPECT_EQ(factory->GetResource(kResourceXMLTemplate, String()), nullptr);
    EXPECT_EQ(lastWarning, "Bad resource file name");
    EXPECT_EQ(factory->GetResource(kResourceMesh, String("m")), nullptr);
    EXPECT_EQ(lastWarning, "Could not load resource 'm'");

    // Named resources leave the index when they go; a second of the same name is refused
    // and its going leaves the first indexed.
    PlainResource *first = QEL_NEW(PlainResource, kMemResources, kResourceMesh);
    PlainResource *second = QEL_NEW(PlainResource, kMemResources, kResourceMesh);
    // The name has to be set before registering, because the index is searched by type and name.
    for (PlainResource *resource : {first, second})
    {
        resource->SetName(String("same"));
        resource->SetFlag(Resource::kFlagNamed, true);
    }
    EXPECT_TRUE(factory->RegisterNamedResource(first));
    EXPECT_FALSE(factory->RegisterNamedResource(second));
    second->Release();
    // first is still found after second, with the same type and name, has gone: leaving the index
    // must depend on the object and not just on its name.
    EXPECT_EQ(factory->FindResource(kResourceMesh, String("same")), first);
    EXPECT_EQ(factory->GetResource(kResourceMesh, String("same")), first);
    // One reference from QEL_NEW and one added since, so it takes the two releases below to end
    // the object and clear its entry.
    EXPECT_EQ(first->GetRefCount(), 2u);
    first->Release();
    first->Release();
    EXPECT_EQ(factory->FindResource(kResourceMesh, String("same")), nullptr);

    PlainResource *temporary = QEL_NEW(PlainResource, kMemResources, kResourceMesh);
    EXPECT_TRUE(factory->RegisterTemporaryResource(temporary));
    temporary->Release();
    EXPECT_EQ(factory->FindResource(99, String("x")), nullptr);
}
