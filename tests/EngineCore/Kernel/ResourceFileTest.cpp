// Resource files: paths, the 8-byte file header, edition data and reference lists.
#include "EngineCore/Kernel/Resource.h"

#include "EngineCore/HighLevel/Rendering/EditionData.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "KernelFixture.h"

namespace
{
class ResourceFileTest : public KernelFixture
{
  protected:
    Resource *NewMesh(const char *name)
    {
        // The mesh is only named, and its file need not exist. The caller owns the reference and
        // has to release it.
        return kernel->GetResourceFactory()->CreateNamedResource(kResourceMesh, String(name), false);
    }
    // Writes the header of the mesh's current kind into its save path and returns the bytes.
    std::string WriteHeaderOf(Resource *mesh, const char *file, u8 version)
    {
        File out;
        EXPECT_TRUE(mesh->WriteHeader(out, version));
        // Closed before the file is read back, so that the bytes written are in it. The file name
        // is a separate parameter because a save can go to another name than the resource has, as
        // with the import prefix.
        out.Close();
        return ReadData(std::string("Resources/Meshes/") + file);
    }
};

TEST_F(ResourceFileTest, HeaderIsWrittenWithTheKindItWasReadWith)
{
    struct Case
    {
        const char *signature;
        u8 kind;
    };
    const Case cases[] = {{"NcP", 1}, {"NcI", 2}, {"NcX", 3}};
    for (const Case &c : cases)
    {
        ASSERT_TRUE(WriteData("Resources/Meshes/Wall.msh", Header(c.signature, 4) + "body"));
        Resource *mesh = NewMesh("Wall");
        // Checked before reading, so the kinds 1 and 2 expected below can only come from the file.
        EXPECT_EQ(mesh->GetHeaderKind(), 3) << "new resources take the kernel's default kind";
        File in;
        u8 version = 0;
        // 9 is the newest version this caller accepts. The file holds 4, and that is what comes
        // back in the version argument.
        ASSERT_TRUE(mesh->ReadHeader(in, version, 9)) << c.signature;
        in.Close();
        EXPECT_EQ(version, 4);
        EXPECT_EQ(mesh->GetHeaderKind(), c.kind);
        // The signature is the one that was read, while the version is the one passed to the
        // write. The result is the header alone, so the old version 4 header and its "body" have
        // been replaced.
        EXPECT_EQ(WriteHeaderOf(mesh, "Wall.msh", 9), Header(c.signature, 9));
        mesh->Release();
    }
    EXPECT_TRUE(log.warnings.empty());
}

TEST_F(ResourceFileTest, SignaturesOtherThanTheThreeExactOnesAreCorrupted)
{
    // Wrong case, one letter too many, one too few and no signature at all: the comparison has to
    // be exact in both case and length.
    const char *bad[] = {"ncx", "NCX", "NcXX", "Nc", ""};
    for (const char *signature : bad)
    {
        // A good file is read first to set kind 2, which differs from the default 3. A failed read
        // that reset the kind to its default would then show.
        ASSERT_TRUE(WriteData("Resources/Meshes/Good.msh", Header("NcI", 1)));
        ASSERT_TRUE(WriteData("Resources/Meshes/Bad.msh", Header(signature, 1)));
        Resource *mesh = NewMesh("Good");
        File good;
        u8 version = 0;
        ASSERT_TRUE(mesh->ReadHeader(good, version, 1));
        good.Close();
        // The path is built from the current name at each open, so renaming sends the next read to
        // Bad.msh.
        mesh->SetName(String("Bad"));
        log.Clear();
        File in;
        EXPECT_FALSE(mesh->ReadHeader(in, version, 1)) << signature;
        EXPECT_EQ(log.warnings, std::vector<std::string>{"Trying to load corrupted resource file 'Bad'"});
        EXPECT_EQ(mesh->GetHeaderKind(), 2) << "a bad signature keeps the previous kind";
        mesh->Release();
    }
}

TEST_F(ResourceFileTest, NewerVersionWarnsAndReadsOn)
{
    ASSERT_TRUE(WriteData("Resources/Meshes/Wall.msh", Header("NcX", 255) + "x"));
    Resource *mesh = NewMesh("Wall");
    File in;
    u8 version = 0;
    // Version 255 is far above the accepted 2, yet the read succeeds and hands the true version to
    // the caller. Only the warning marks the difference.
    EXPECT_TRUE(mesh->ReadHeader(in, version, 2));
    EXPECT_EQ(version, 255);
    EXPECT_EQ(log.warnings,
              std::vector<std::string>{
                  "Trying to load resource file 'Wall' which has been saved in a more recent format"});
    mesh->Release();
}

TEST_F(ResourceFileTest, NewResourcesWriteTheDefaultKind)
{
    // Puts a file in the mesh folder so that the folder exists when the header is written.
    ASSERT_TRUE(WriteData("Resources/Meshes/keep", ""));
    Resource *mesh = NewMesh("Fresh");
    // Four bytes of little-endian length, 3, then the three letters and the version, 16 as 0x10.
    // The length of 8 must be given, because the literal would otherwise end at its first zero
    // byte.
    EXPECT_EQ(WriteHeaderOf(mesh, "Fresh.msh", 16), std::string("\x03\0\0\0NcX\x10", 8));
    mesh->Release();
}

TEST_F(ResourceFileTest, EmptyFileFailsSilentlyAndMissingFileWarns)
{
    ASSERT_TRUE(WriteData("Resources/Meshes/Empty.msh", ""));
    Resource *mesh = NewMesh("Empty");
    File in;
    u8 version;
    EXPECT_FALSE(mesh->ReadHeader(in, version, 1));
    // An empty file opens but holds no header, which counts as a failure without a message. The
    // log is not cleared afterwards, so the single warning below belongs to the missing file.
    EXPECT_TRUE(log.warnings.empty());
    mesh->SetName(String("Missing"));
    EXPECT_FALSE(mesh->ReadHeader(in, version, 1));
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_EQ(log.warnings[0],
              "Cannot open resource file '" + Data("Resources/Meshes/Missing.msh") + "' for load");
    mesh->Release();
}

TEST_F(ResourceFileTest, FolderPartsSelectTheLoadRootAndTheSavePath)
{
    ASSERT_TRUE(WriteData("Sub/Resources/Meshes/Wall.msh", Header("NcP", 1)));
    Resource *mesh = NewMesh("Sub/Wall");
    File in;
    u8 version;
    // Reading also sets the kind to that of "NcP". The header written later can then be told from
    // one with the default "NcX".
    ASSERT_TRUE(mesh->ReadHeader(in, version, 1));
    in.Close();
    // Written where it is read, so that what is saved loads again.
    ASSERT_TRUE(WriteData("Sub/Resources/Meshes/Wall.msh", ""));
    File out;
    EXPECT_TRUE(mesh->WriteHeader(out, 1));
    out.Close();
    EXPECT_EQ(ReadData("Sub/Resources/Meshes/Wall.msh"), Header("NcP", 1));
    mesh->Release();
}

TEST_F(ResourceFileTest, ImportPrefixIsDroppedOnlyWhenWriting)
{
    ASSERT_TRUE(WriteData("Resources/Meshes/@@ImPOrT@@Wall.msh", Header("NcI", 1)));
    Resource *mesh = NewMesh("@@ImPOrT@@Wall");
    File in;
    u8 version;
    // Loading uses the full name with its prefix. Were it dropped here as well, the read would
    // look for Wall.msh, which does not exist yet.
    ASSERT_TRUE(mesh->ReadHeader(in, version, 1));
    in.Close();
    EXPECT_EQ(WriteHeaderOf(mesh, "Wall.msh", 1), Header("NcI", 1));

    // Edition data: an empty table removes the file of the stem without the prefix.
    ASSERT_TRUE(WriteData("Resources/Meshes/Wall.edf", "old"));
    EXPECT_FALSE(mesh->SaveEditionData()) << "no edition data attached";
    mesh->SetEditionData(QEL_NEW(EditionData, kMemResources));
    // An empty table is saved by removing the old file, so the call reports success although no
    // edition file is left.
    EXPECT_TRUE(mesh->SaveEditionData());
    EXPECT_FALSE(FileUtils::FileExists(String(Data("Resources/Meshes/Wall.edf").c_str())));
    mesh->Release();
}

TEST_F(ResourceFileTest, NamesThatLeaveTheResourceFoldersNeverReachTheFileSystem)
{
    // A real file at the place "../../outside" leads to from Resources/Meshes. The refusal must
    // come from the name and not from a missing file.
    ASSERT_TRUE(WriteData("outside.msh", Header("NcX", 1)));
    ASSERT_TRUE(WriteData("Resources/Meshes/x/keep", ""));
    // Covers leading parent steps, an absolute path, parent steps after a folder, and backslashes
    // used as separators.
    const char *names[] = {"../../outside", "/etc/passwd", "Sub/../../x", "..\\outside"};
    for (const char *name : names)
    {
        Resource *mesh = NewMesh(name);
        File file;
        u8 version;
        log.Clear();
        EXPECT_FALSE(mesh->ReadHeader(file, version, 1)) << name;
        EXPECT_FALSE(mesh->OpenFileForSave(file, true)) << name;
        // One warning for the refused load and one for the refused save.
        EXPECT_EQ(log.warnings.size(), 2u) << name;
        mesh->Release();
    }
}

TEST_F(ResourceFileTest, SaveRefusals)
{
    ResourceFactory *factory = kernel->GetResourceFactory();
    // The texture has a usable name, so it is its type that prevents saving.
    Resource *texture = factory->CreateNamedResource(kResourceTexture, String("Wall"), false);
    File file;
    EXPECT_FALSE(texture->OpenFileForSave(file, true));
    texture->Release();
    // InstantiateResource leaves the name empty, so neither a save nor a load has a path to work
    // with.
    Resource *unnamed = factory->InstantiateResource(kResourceMesh);
    EXPECT_FALSE(unnamed->OpenFileForSave(file, true));
    EXPECT_FALSE(unnamed->OpenFileForLoad(file, true, nullptr, false));
    unnamed->Release();
    // One message for each refusal, in the order of the calls above.
    EXPECT_EQ(log.warnings, (std::vector<std::string>{"Trying to save a resource that cannot be saved",
                                                      "Trying to save a resource with no file name",
                                                      "Trying to load a resource file with an empty name"}));
}

TEST_F(ResourceFileTest, SetModifiedNotifiesOnlyWhenSetting)
{
    static std::vector<std::string> notified;
    notified.clear();
    ResourceFactory *factory = kernel->GetResourceFactory();
    factory->SetResourceModifiedCallback([](u32 type, const String &name, void *)
                                         { notified.push_back(std::to_string(type) + name.GetBuffer()); },
                                         nullptr);
    Resource *mesh = NewMesh("Wall");
    mesh->SetModified(true);
    EXPECT_TRUE(mesh->IsModified());
    mesh->SetModified(false);
    EXPECT_FALSE(mesh->IsModified());
    // The type number 2 followed by the name. There is one entry for two SetModified calls,
    // because clearing the mark does not notify.
    EXPECT_EQ(notified, std::vector<std::string>{"2Wall"});
    mesh->Release();
}

TEST(ResourceReferenceList, AddUniqueByTypeAndName)
{
    ResourceReferenceList list;
    ResourceReference wall;
    wall.type = 1;
    wall.name = "Wall";
    EXPECT_TRUE(list.AddUnique(wall));
    EXPECT_FALSE(list.AddUnique(wall));
    // The same object is changed and added again. The list must have stored a copy, since an entry
    // that followed this variable would now also have type 2 and the add would be refused.
    wall.type = 2;
    EXPECT_TRUE(list.AddUnique(wall));
    ResourceReference empty;
    empty.type = 2;
    EXPECT_TRUE(list.AddUnique(empty));
    EXPECT_FALSE(list.AddUnique(empty)) << "two empty names are equal";
    ResourceReference longer;
    longer.type = 2;
    // "Wall" of type 2 is already listed, so names must be compared to their end and not just over
    // the shorter length.
    longer.name = "Wall2";
    EXPECT_TRUE(list.AddUnique(longer));
    // The four entries are Wall of type 1, then Wall, the empty name and Wall2, all of type 2.
    EXPECT_EQ(list.count, 4u);
}
} // namespace

namespace
{
class OddResource : public Resource
{
  public:
    // Type 30 has no row in the type table and the factory cannot create it, so the test
    // constructs the object directly.
    OddResource() : Resource(30) {}
    void Release() override { ReleaseReference(this); }
    bool Load() override { return LoadHeaderOnly(1); }
    bool Reload() override { return Load(); }
    bool Save() override { return false; }
};

TEST_F(ResourceFileTest, TypesWithoutATableRowUseTheUnknownFolder)
{
    OddResource *odd = QEL_NEW(OddResource, kMemResources);
    odd->SetName(String("x"));
    EXPECT_FALSE(odd->Load());
    // The unknown type only warns. The load goes on with the folder "Unknown" and the extension
    // "xxx", and fails because no such file exists.
    EXPECT_EQ(log.warnings, (std::vector<std::string>{"Unknown resource type",
                                                      "Cannot open resource file '" +
                                                          Data("Resources/Unknown/x.xxx") + "' for load"}));
    odd->Release();
}

TEST_F(ResourceFileTest, ExtraSearchPathIsTriedFirstWhenItHoldsTheFile)
{
    TestTempDir extra;
    kernel->SetExtraSearchPath(String((extra.Path() + "/").c_str()));
    // Both copies of Wall are valid but carry different signatures, "NcP" here and "NcI" in the
    // extra folder, so the signature read back tells which one was opened.
    ASSERT_TRUE(WriteData("Resources/Meshes/Wall.msh", Header("NcP", 1)));
    ASSERT_TRUE(WriteData("Resources/Meshes/Floor.msh", Header("NcP", 1)));
    // mkdir makes one level at a time, so the parent folder has to come first.
    ASSERT_EQ(mkdir((extra / "Resources").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((extra / "Resources/Meshes").c_str(), 0755), 0);
    ASSERT_TRUE(TestTempDir::WriteFile(extra / "Resources/Meshes/Wall.msh", Header("NcI", 1)));
    struct Case
    {
        const char *name;
        bool dataPathOnly;
        u8 kind;
    };
    // Wall comes from the extra path unless the caller asks for the data path only. Floor exists
    // only in the data path, so the search falls back to it.
    const Case cases[] = {{"Wall", false, 2}, {"Wall", true, 1}, {"Floor", false, 1}};
    for (const Case &c : cases)
    {
        Resource *mesh = NewMesh(c.name);
        File file;
        ASSERT_TRUE(mesh->OpenFileForLoad(file, true, nullptr, c.dataPathOnly)) << c.name;
        String signature;
        // The signature is the first thing in the header, stored as a length and its letters, so
        // reading one string is enough to identify the file.
        file.ReadString(signature);
        EXPECT_STREQ(signature.GetBuffer(), c.kind == 2 ? "NcI" : "NcP") << c.name << c.dataPathOnly;
        mesh->Release();
    }
    // Cleared so that the kernel does not keep a path into the temporary folder of this test.
    kernel->SetExtraSearchPath(String());
}
} // namespace
