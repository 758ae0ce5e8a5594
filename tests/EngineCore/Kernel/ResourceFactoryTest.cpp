// ResourceFactory: creation, loading, lookup, release, pending loads, type tables and the dump.
#include "EngineCore/Kernel/ResourceFactory.h"

#include <utility>
#include <vector>

#include "EngineCore/Kernel/Resource.h"
#include "KernelFixture.h"

namespace
{
// A resource whose background load finishes when the test says so, and which may hold
// another resource until it is destroyed.
class TestResource : public Resource
{
  public:
    explicit TestResource(u32 type) : Resource(type) {}
    // Destroying one resource can therefore destroy another from inside its own release, which the
    // ReleaseAllResources test depends on.
    ~TestResource() override
    {
        if (held)
            held->Release();
    }
    void Release() override { ReleaseReference(this); }
    bool Load() override { return true; }
    bool Reload() override { return true; }
    bool Save() override { return false; }
    bool FinishBackgroundLoad() override { return finished; }

    // True by default, so a pending load completes on the first poll unless the test clears this.
    bool finished = true;
    // An owned reference: whoever sets it must have a reference to give away, since the destructor
    // releases it.
    Resource *held = nullptr;
};

class ResourceFactoryTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the factory is fetched from the kernel it
        // provides.
        KernelFixture::SetUp();
        factory = kernel->GetResourceFactory();
        ASSERT_NE(factory, nullptr);
    }
    TestResource *NewTestResource(u32 type, const char *name)
    {
        // Made without the factory, so the caller registers it when the factory should know it. It
        // starts with one reference, which belongs to the caller.
        TestResource *resource = QEL_NEW(TestResource, kMemResources, type);
        resource->SetName(String(name));
        resource->SetFlag(Resource::kFlagNamed, true);
        return resource;
    }
    // Borrowed from the kernel, and not released by the tests.
    ResourceFactory *factory = nullptr;
};

TEST_F(ResourceFactoryTest, GetResourceLoadsOnceAndSharesTheObject)
{
    // A lambda that converts to a plain function pointer cannot capture, so the counter is static.
    // It is reset by hand because a static keeps its value when the test runs again in the same
    // process.
    static int loads;
    loads = 0;
    factory->SetResourceLoadedCallback([](u32, const String &, void *) { ++loads; }, nullptr);
    ASSERT_TRUE(WriteData("Resources/Meshes/Wall.msh", MeshFile()));
    // A version 1 material: the obsolete word, flags, four colours, shininess and opacity.
    ASSERT_TRUE(WriteData("Resources/Materials/Wall.mat", Header("NcX", 1) + std::string(32, '\0')));
    Resource *first = factory->GetResource(kResourceMesh, String("Wall"));
    ASSERT_NE(first, nullptr);
    Resource *second = factory->GetResource(kResourceMesh, String("Wall"));
    EXPECT_EQ(first, second);
    // One reference for each GetResource call, though both calls returned the same object.
    EXPECT_EQ(first->GetRefCount(), 2u);
    // The second request was answered from the index without a load. This is checked before the
    // material is requested, as that load would raise the counter too.
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(first->HasFlag(Resource::kFlagLoaded | Resource::kFlagNamed));
    Resource *material = factory->GetResource(kResourceMaterial, String("Wall"));
    ASSERT_NE(material, nullptr);
    EXPECT_NE(material, first) << "the same name under another type is another resource";
    EXPECT_EQ(factory->GetResourceCount(kResourceMesh), 1u);
    // Counts objects, not references: one mesh and one material, although three references are
    // held.
    EXPECT_EQ(factory->GetPersistentResourceCount(), 2u);
    // Three requests need three releases. The mesh leaves the index only when its second reference
    // goes.
    material->Release();
    second->Release();
    first->Release();
    EXPECT_EQ(factory->FindResource(kResourceMesh, String("Wall")), nullptr);
    EXPECT_EQ(factory->GetPersistentResourceCount(), 0u);
    EXPECT_TRUE(log.warnings.empty());
}

TEST_F(ResourceFactoryTest, FolderOfTheNameIsCurrentWhileItLoads)
{
    static std::string folderDuringLoad;
    // The callback runs while the folder of the name is still in force, so it can record what the
    // loading code sees.
    factory->SetResourceLoadedCallback(
        [](u32, const String &, void *)
        { folderDuringLoad = Kernel::GetInstance()->GetResourceFolder().GetBuffer(); },
        nullptr);
    ASSERT_TRUE(WriteData("Sub/Resources/Meshes/Wall.msh", MeshFile()));
    Resource *mesh = factory->GetResource(kResourceMesh, String("Sub/Wall"));
    ASSERT_NE(mesh, nullptr);
    // "Sub/Wall" is split into the folder "Sub/" and the stem "Wall", and the file is looked for
    // in Sub/Resources/Meshes.
    EXPECT_EQ(folderDuringLoad, "Sub/");
    // The previous folder is back once the load ends. If it stayed "Sub/", later names without a
    // folder would be resolved in the wrong place.
    EXPECT_STREQ(kernel->GetResourceFolder().GetBuffer(), "");
    mesh->Release();
}

TEST_F(ResourceFactoryTest, RefusedRequests)
{
    struct Case
    {
        u32 type;
        const char *name;
        std::vector<std::string> warnings;
    };
    // Each request gives up at a different step: the empty name at once with a single warning,
    // type 0 at the extension, types 7 and 30 at creating the object, and the missing mesh at
    // opening its file. The warnings are compared in order, from the cause to the general message.
    const Case cases[] = {
        {kResourceMesh, "", {"Bad resource file name"}},
        {0, "Wall", {"Could not load resource : unknown file extension", "Could not load resource 'Wall'"}},
        {7, "Wall", {"Cannot allocate memory for a resource", "Could not load resource 'Wall'"}},
        {30, "Wall", {"Cannot allocate memory for a resource", "Could not load resource 'Wall'"}},
        {kResourceMesh,
         "Missing",
         {"Cannot open resource file '" + Data("Resources/Meshes/Missing.msh") + "' for load",
          "Could not load resource 'Missing'"}},
    };
    for (const Case &c : cases)
    {
        // The second attempt must fail with the same warnings. A half-made resource left in the
        // index by the first would be returned instead.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            log.Clear();
            EXPECT_EQ(factory->GetResource(c.type, String(c.name)), nullptr) << c.name;
            EXPECT_EQ(log.warnings, c.warnings) << c.type << c.name << " attempt " << attempt;
        }
        EXPECT_EQ(factory->FindResource(c.type, String(c.name)), nullptr);
    }
    EXPECT_EQ(factory->GetPersistentResourceCount(), 0u);
    // Type numbers with no resources, even the largest u32, count as 0 and must not index outside
    // a table.
    EXPECT_EQ(factory->GetResourceCount(30), 0u);
    EXPECT_EQ(factory->GetResourceCount(0xFFFFFFFFu), 0u);
}

TEST_F(ResourceFactoryTest, LoadsAreRefusedWhileShuttingDown)
{
    // The file exists and is valid, so only the shutdown request can be what stops the load.
    ASSERT_TRUE(WriteData("Resources/Meshes/Wall.msh", MeshFile()));
    kernel->RequestShutdown();
    EXPECT_EQ(factory->GetResource(kResourceMesh, String("Wall")), nullptr);
    EXPECT_EQ(log.warnings,
              (std::vector<std::string>{"Cancelled resource loading because engine will shutdown",
                                        "Could not load resource 'Wall'"}));
}

TEST_F(ResourceFactoryTest, DestroyingANamesakeLeavesTheIndexedResourceFound)
{
    ASSERT_TRUE(WriteData("Resources/Meshes/Wall.msh", MeshFile()));
    Resource *loaded = factory->GetResource(kResourceMesh, String("Wall"));
    ASSERT_NE(loaded, nullptr);
    // CreateResource does not look for an existing entry, so two live meshes now share one type
    // and name. The index keeps the first.
    Resource *namesake = factory->CreateResource(kResourceMesh, String("Wall"));
    ASSERT_NE(namesake, nullptr);
    EXPECT_NE(namesake, loaded);
    EXPECT_EQ(factory->FindResource(kResourceMesh, String("Wall")), loaded);
    // Removal has to compare the object and not just its name. Going by name alone, this release
    // would drop the entry of the mesh that is still alive.
    namesake->Release();
    EXPECT_EQ(factory->FindResource(kResourceMesh, String("Wall")), loaded);

    // A failed load of the same name never touches the indexed entry either.
    ASSERT_TRUE(WriteData("Resources/Meshes/Wall.msh", Header("bad", 1)));
    // LoadResource goes to the file even though the name is indexed, unlike GetResource, which
    // would return the existing mesh. The bad signature makes it fail.
    EXPECT_EQ(factory->LoadResource(kResourceMesh, String("Wall")), nullptr);
    EXPECT_EQ(factory->FindResource(kResourceMesh, String("Wall")), loaded);
    loaded->Release();
}

TEST_F(ResourceFactoryTest, RenamedResourceLeavesItsOldEntry)
{
    Resource *mesh = factory->CreateResource(kResourceMesh, String("Old"));
    // The index keeps the name used at creation and SetName does not move the entry, so the mesh
    // is still found as "Old".
    mesh->SetName(String("New"));
    EXPECT_EQ(factory->FindResource(kResourceMesh, String("Old")), mesh);
    mesh->Release();
    // The release must find the entry by what it was filed under. A search for the current name
    // "New" would miss it and leave "Old" pointing at a destroyed mesh.
    EXPECT_EQ(factory->FindResource(kResourceMesh, String("Old")), nullptr);
    EXPECT_EQ(factory->GetResourceCount(kResourceMesh), 0u);
}

TEST_F(ResourceFactoryTest, TemporaryResources)
{
    Resource *a = factory->CreateTemporaryResource(kResourceTexture);
    Resource *b = factory->CreateTemporaryResource(kResourceTexture);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_STREQ(a->GetName().GetBuffer(), "Temporary resource");
    EXPECT_FALSE(a->HasFlag(Resource::kFlagNamed));
    EXPECT_EQ(factory->GetTemporaryResourceCount(), 2u);
    // Both temporaries carry the same name, and the lookup returns the one created first. The type
    // is part of the match, so asking for a mesh of that name finds nothing.
    EXPECT_EQ(factory->FindResource(kResourceTexture, String("Temporary resource")), a);
    EXPECT_EQ(factory->FindResource(kResourceMesh, String("Temporary resource")), nullptr);
    a->Release();
    EXPECT_EQ(factory->GetTemporaryResourceCount(), 1u);
    b->Release();
    EXPECT_EQ(factory->GetTemporaryResourceCount(), 0u);
}

TEST_F(ResourceFactoryTest, TheFreedHookHearsEachResourceAsItGoes)
{
    // What the hook heard: each resource's address and type, and the user pointer.
    static std::vector<std::pair<const Resource *, u32>> freed;
    freed.clear();
    int user = 0;
    // The hook is called while the object can still be read, as it asks for the type. The user
    // pointer comes back as the context, here the counter on the stack.
    factory->SetResourceFreedHook(
        [](const Resource *resource, void *context)
        {
            freed.emplace_back(resource, resource->GetType());
            ++*static_cast<int *>(context);
        },
        &user);
    Resource *temporary = factory->CreateTemporaryResource(kResourceMesh);
    Resource *named = factory->CreateResource(kResourceTexture, String("Hooked"));
    ASSERT_TRUE(temporary && named);
    // Raises the count to 2, so the next release only brings it back to 1 and the hook must stay
    // silent.
    named->AddRef();
    named->Release();
    EXPECT_TRUE(freed.empty()) << "a release that leaves a reference frees nothing";
    temporary->Release();
    named->Release();
    // Both objects are gone by now. Their addresses are only compared, not followed.
    const std::vector<std::pair<const Resource *, u32>> expected = {{temporary, kResourceMesh},
                                                                    {named, kResourceTexture}};
    EXPECT_EQ(freed, expected);
    EXPECT_EQ(user, 2);
    EXPECT_EQ(factory->FindResource(kResourceTexture, String("Hooked")), nullptr);
    // The hook writes to a local of this test, so it is removed before that local goes out of
    // scope. A resource freed later would otherwise write to dead stack memory.
    factory->SetResourceFreedHook(nullptr, nullptr);
}

TEST_F(ResourceFactoryTest, PendingLoadsCompleteInOrder)
{
    TestResource *items[3];
    for (TestResource *&item : items)
    {
        item = QEL_NEW(TestResource, kMemResources, kResourceTexture);
        // Listing takes a reference of its own, so the count goes from 1 to 2. Adding the same
        // item again also reports success but takes no further reference, or the count below would
        // be 3.
        ASSERT_TRUE(factory->AddPendingResource(item));
        EXPECT_TRUE(factory->AddPendingResource(item)) << "already listed";
        EXPECT_EQ(item->GetRefCount(), 2u);
    }
    items[1]->finished = false;
    // The result is the number of loads still pending. Items 0 and 2 are finished and lose the
    // list's reference, so the unfinished item between them does not hold up the one behind it.
    EXPECT_EQ(factory->ReleasePendingResources(), 1u);
    EXPECT_EQ(items[0]->GetRefCount(), 1u);
    EXPECT_EQ(items[2]->GetRefCount(), 1u);
    EXPECT_EQ(items[1]->GetRefCount(), 2u);
    items[1]->finished = true;
    EXPECT_EQ(factory->ReleasePendingResources(), 0u);
    // Gives back the reference each item was created with; the list's own are already gone.
    for (TestResource *item : items)
        item->Release();
}

TEST_F(ResourceFactoryTest, PendingLoadThatCannotBeRecordedIsRefused)
{
    TestResource *texture = QEL_NEW(TestResource, kMemResources, kResourceTexture);
    // Armed after the texture exists, so the allocation that fails is the one for recording it.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(factory->AddPendingResource(texture));
    // A refused item must not keep the reference the list would have held, since nothing would
    // release it later.
    EXPECT_EQ(texture->GetRefCount(), 1u);
    EXPECT_EQ(factory->GetPendingResourceCount(), 0u);
    texture->Release();
}

TEST_F(ResourceFactoryTest, ReleaseAllResourcesReleasesEachOnceEvenWhenOneFreesAnother)
{
    // "A" holds the only reference to "B"; "D" is held by its creator, by "C" and by the
    // test, and loses the first two.
    TestResource *a = NewTestResource(kResourceMesh, "A");
    TestResource *b = NewTestResource(kResourceMesh, "B");
    TestResource *c = NewTestResource(kResourceMaterial, "C");
    TestResource *d = NewTestResource(kResourceMaterial, "D");
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (Resource *r : {(Resource *)a, (Resource *)b, (Resource *)c, (Resource *)d})
        ASSERT_TRUE(factory->RegisterNamedResource(r));
    // No AddRef here: A takes over the only reference to B. Releasing A therefore destroys B while
    // the factory is still working through its resources, and B must not be touched or released
    // again afterwards.
    a->held = b;
    // D goes from 1 to 3 references: its creator's, this one for C and the next for the test. The
    // factory's release and the destruction of C take two, which leaves the 1 checked below.
    d->AddRef();
    c->held = d;
    d->AddRef();
    Resource *temporary = factory->CreateTemporaryResource(kResourceTexture);
    // Raises the temporary to 2, so it too outlives the factory's single release.
    temporary->AddRef();
    factory->ReleaseAllResources();
    // The factory lists nothing any more, although D and the temporary are still alive through the
    // test's references.
    EXPECT_EQ(factory->GetPersistentResourceCount(), 0u);
    EXPECT_EQ(factory->GetTemporaryResourceCount(), 0u);
    EXPECT_EQ(d->GetRefCount(), 1u);
    EXPECT_EQ(temporary->GetRefCount(), 1u);
    // Releasing a resource the factory has already dropped must still work and destroy it.
    d->Release();
    temporary->Release();
}

TEST_F(ResourceFactoryTest, TypesFromExtensionsAndFileNames)
{
    struct Case
    {
        const char *text;
        bool fileName;
        u32 type;
        const char *warning;
    };
    // Matching is case-sensitive for a bare extension, so "TGA" gives 0, yet "Wall.TGA" gives 1 as
    // a file name. An unknown extension of three letters gives 0 silently, while "jpeg" and the
    // empty text also warn. ".msh" fails as a file name because nothing stands before the dot.
    const Case cases[] = {
        {"tga", false, 1, nullptr},
        {"tpl", false, 1, nullptr},
        {"TGA", false, 0, nullptr},
        {"jpeg", false, 0, "Invalid file extension ( 'jpeg' )"},
        {"", false, 0, "Invalid file extension ( '' )"},
        {"ogg", false, 16, nullptr},
        {"lub", false, 5, nullptr},
        {"hud", false, 19, nullptr},
        {"zzz", false, 0, nullptr},
        {"Wall.TGA", true, 1, nullptr},
        {"a.msh", true, 2, nullptr},
        {".msh", true, 0, "Invalid file name ( '.msh' ) : format must be 'filename.ext'"},
        {"Wall.jpeg", true, 0, "Invalid file name ( 'Wall.jpeg' ) : format must be 'filename.ext'"},
    };
    for (const Case &c : cases)
    {
        log.Clear();
        const String text(c.text);
        const u32 type =
            c.fileName ? factory->GetTypeFromFileName(text) : factory->GetTypeFromExtension(text);
        EXPECT_EQ(type, c.type) << c.text;
        // A null warning in the table means that the log must stay empty, not that it goes
        // unchecked.
        EXPECT_EQ(log.warnings, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{})
            << c.text;
    }
    EXPECT_EQ(ResourceFactory::GetLoadRank(7), 255);
    EXPECT_EQ(ResourceFactory::GetLoadRank(19), 0);
    EXPECT_EQ(ResourceFactory::GetLoadRank(1), 22);
    EXPECT_EQ(ResourceFactory::GetLoadRank(25), 255);
    EXPECT_TRUE(ResourceFactory::IsStreamedType(16));
    EXPECT_FALSE(ResourceFactory::IsStreamedType(1));
    EXPECT_EQ(factory->GetTypeExtensionCount(1), 7u);
    // The index counts from 0, so 6 is the last of the seven extensions.
    EXPECT_STREQ(factory->GetTypeExtension(1, 6).GetBuffer(), "tpl");
    EXPECT_STREQ(factory->GetTypeFolder(17).GetBuffer(), "TextureClips/");
}

TEST_F(ResourceFactoryTest, DumpListsWhatIsAlive)
{
    factory->Dump();
    const std::string separator(56, '=');
    // With nothing alive the dump still prints its frame: a separator on each side of the title,
    // one after the empty list and one after the empty totals.
    EXPECT_EQ(log.messages, (std::vector<std::string>{separator, "Dumping Resource Factory :", separator,
                                                      separator, separator}));

    ASSERT_TRUE(WriteData("Resources/Meshes/Wall.msh", MeshFile()));
    Resource *temporary = factory->CreateTemporaryResource(kResourceTexture);
    Resource *wall = factory->GetResource(kResourceMesh, String("Wall"));
    // Adds a reference, not an entry, so the dump shows "Wall" once with a count of 2.
    Resource *again = factory->GetResource(kResourceMesh, String("Wall"));
    Resource *clip = factory->CreateResource(kResourceTextureClip, String("Fire"));
    // Drops the messages of the first dump, so that the comparison sees only the second.
    log.Clear();
    factory->Dump();
    // The number in brackets runs on across types instead of restarting for each one. Temporary
    // and named resources share the list, and types with nothing alive get no total line.
    EXPECT_EQ(log.messages, (std::vector<std::string>{
                                separator,
                                "Dumping Resource Factory :",
                                separator,
                                "    [000] Textures:       'Temporary resource' (ref:1)",
                                "    [001] Meshes:         'Wall' (ref:2)",
                                "    [002] TextureClips:   'Fire' (ref:1)",
                                separator,
                                "Total Textures:       1",
                                "Total Meshes:         1",
                                "Total TextureClips:   1",
                                separator,
                            }));
    // "wall" and "again" are the same mesh, released twice for its two references.
    for (Resource *r : {temporary, wall, again, clip})
        r->Release();
}

TEST_F(ResourceFactoryTest, CopyResourceFile)
{
    // Source and target are the same name, and no such file exists yet.
    EXPECT_EQ(factory->CopyResourceFile(kResourceMesh, String("A"), String("A")), nullptr);
    // From here on the source exists, so a missing file cannot explain the two failures below.
    ASSERT_TRUE(WriteData("Resources/Meshes/A.msh", MeshFile()));
    // The host offers no file copy, so only an AI model that copies itself could succeed.
    EXPECT_EQ(factory->CopyResourceFile(kResourceMesh, String("A"), String("B")), nullptr);
    EXPECT_EQ(factory->CopyResourceFile(kResourceMesh, String("A"), String("../B")), nullptr);
}
} // namespace
