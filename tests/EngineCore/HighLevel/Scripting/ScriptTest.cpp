// Script resource: where the compiled file is read from (host files and packs), names that
// would leave the data folders, saving the source, reloading and allocation failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/PakFile.h"

namespace
{
// Runs script resources against real files in the test's folder and compares the bytes they hold.
// The fixture either asks the resource factory for a loaded script or creates a named one that is
// still unloaded, and keeps what it gets in a list that teardown releases before the kernel goes.
// A script whose compiled file is missing still loads, just with no bytes, so the tests look at
// contents and not only at return values. Refused and failed saves are recognised by their log
// lines.
std::string Compiled(const Script &script)
{
    const Buffer &bytes = script.GetCompiled();
    return std::string((const char *)bytes.GetData(), bytes.GetSize());
}
} // namespace

class ScriptTest : public KernelFixture
{
  protected:
    void TearDown() override
    {
        // One release for each reference handed out. A name asked for twice is in the list twice
        // and is released twice.
        for (Resource *script : scripts)
            script->Release();
        KernelFixture::TearDown();
    }
    // A script named `name`, loaded through the resource factory.
    Script *Get(const std::string &name)
    {
        Resource *resource = kernel->GetResourceFactory()->GetResource(kResourceScript, String(name.c_str()));
        // A null result is not listed, because teardown releases each entry without a check.
        if (resource)
            scripts.push_back(resource);
        return static_cast<Script *>(resource);
    }
    // A named script that was not loaded.
    Script *Create(const std::string &name)
    {
        Resource *resource =
            kernel->GetResourceFactory()->CreateResource(kResourceScript, String(name.c_str()));
        if (resource)
            scripts.push_back(resource);
        return static_cast<Script *>(resource);
    }

    std::vector<Resource *> scripts;
};

TEST_F(ScriptTest, CompiledFilesSitBelowTheFolderPartOfTheName)
{
    struct Case
    {
        const char *name;
        const char *file; // below the data path; null for none
    };
    // The name is split at its last slash: "A/B/Hero_State_Idle_onLoop" is looked up in A/B, then
    // Resources/Scripts, then the rest with the extension .lub.
    const Case cases[] = {
        {"Hero_Function_run", "Resources/Scripts/Hero_Function_run.lub"},
        {"Monsters/Orc_Handler_onInit", "Monsters/Resources/Scripts/Orc_Handler_onInit.lub"},
        {"A/B/Hero_State_Idle_onLoop", "A/B/Resources/Scripts/Hero_State_Idle_onLoop.lub"},
        {"Missing_Function_f", nullptr},
    };
    for (const Case &c : cases)
    {
        // The length 6 is given because the literal holds a zero byte. Adding the name makes each
        // file's content different, so reading the wrong file would be noticed.
        const std::string bytes = std::string("\x1bLua\x50\x00", 6) + c.name;
        if (c.file)
        {
            ASSERT_TRUE(WriteData(c.file, bytes));
            // The source beside it and the file without the folder part are not read.
            ASSERT_TRUE(
                WriteData(std::string(c.file).replace(std::string(c.file).size() - 1, 1, "a"), "src"));
        }
        Script *script = Get(c.name);
        ASSERT_NE(script, nullptr) << c.name << ": a missing file still loads";
        EXPECT_TRUE(script->HasFlag(Resource::kFlagLoaded));
        EXPECT_TRUE(script->HasFlag(Resource::kFlagSavable));
        // For the missing file the expected content is empty, although the load itself succeeded.
        EXPECT_EQ(Compiled(*script), c.file ? bytes : std::string()) << c.name;
        EXPECT_TRUE(script->GetSource().IsEmpty());
    }
    EXPECT_TRUE(log.warnings.empty()) << "a missing compiled file is not worth a warning";

    // Reloading empties the source and reads the file again.
    Script *script = Get("Hero_Function_run");
    // Put in memory only, so that the reload has something to discard.
    script->SetSource(String("function Hero.run ( )\nend\n"));
    ASSERT_TRUE(WriteData("Resources/Scripts/Hero_Function_run.lub", "new bytes"));
    EXPECT_TRUE(script->Reload());
    EXPECT_EQ(Compiled(*script), "new bytes");
    EXPECT_TRUE(script->GetSource().IsEmpty());

    // LoadCompiled takes a path as it is and fails for a missing file.
    EXPECT_FALSE(script->LoadCompiled(String(Data("nothing.lub").c_str())));
    // The bytes of the earlier load are gone even though this one failed.
    EXPECT_EQ(script->GetCompiled().GetSize(), 0u);
    EXPECT_TRUE(script->LoadCompiled(String(Data("Resources/Scripts/Hero_Function_run.lub").c_str())));
    EXPECT_EQ(Compiled(*script), "new bytes");
}

TEST_F(ScriptTest, CompiledFilesAreFoundInPacks)
{
    // The pack writer works in a folder below HOME.
    const char *home = std::getenv("HOME");
    // Copied at once, because the setenv call below may invalidate the pointer that getenv
    // returned.
    const std::string oldHome = home ? home : "";
    setenv("HOME", dir.Path().c_str(), 1);
    PakFile writer;
    writer.SetPath(String("scripts"));
    Buffer bytes;
    // Nine bytes, without the terminator, so the result can be compared exactly.
    bytes.Append(9, "from pack");
    ASSERT_TRUE(
        writer.AddSourceData(String("Monsters/Resources/Scripts/Orc_Handler_onInit.lub"), bytes, false));
    String folder(dir.Path().c_str());
    const bool built = writer.Build(String(), folder, false, true);
    // Restored before the result of the build is asserted, since a failing ASSERT leaves the test
    // at once.
    setenv("HOME", oldHome.c_str(), 1);
    ASSERT_TRUE(built);

    PakFile *pack = QEL_NEW(PakFile, kMemGeneral);
    // The writer was given the path "scripts" and this folder, so the pack is expected here under
    // that name.
    ASSERT_TRUE(
        pack->Open(String(Data("scripts.qmk").c_str()), false, nullptr, String("gam"), 0, nullptr, false));
    pack->SetEnabled(true);
    kernel->GetFileManager()->AddPack(pack);
    Script *script = Get("Monsters/Orc_Handler_onInit");
    // A missing script would also give a non-null pointer. The proof is the content below, as this
    // test writes no loose .lub file.
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(Compiled(*script), "from pack");
    QEL_DELETE(pack);
}

TEST_F(ScriptTest, NamesThatWouldLeaveTheDataFoldersAreRefused)
{
    // The data path is a folder inside the test's folder, with files planted around it.
    kernel->SetDataPath(String(Data("data").c_str()));
    // This is where "../Evil" would lead from the data folder. The planted file makes a wrong read
    // visible as "outside" instead of looking like a missing file.
    ASSERT_TRUE(WriteData("Resources/Scripts/Evil.lub", "outside"));
    // On systems where a backslash is an ordinary file name character, this file exists under
    // exactly the refused name.
    ASSERT_TRUE(WriteData("data/Resources/Scripts/a\\b.lub", "backslash"));
    ASSERT_TRUE(WriteData("data/Resources/Scripts/Fine.lub", "inside"));
    ASSERT_TRUE(WriteData("data/Resources/Scripts/.keep", ""));
    // Followed as it stands, this absolute name would lead to the planted Fine.lub, so empty bytes
    // mean that the name was refused.
    const std::string absolute = Data("data/Fine");
    for (const std::string &name : {std::string("../Evil"), std::string("a\\b"), absolute})
    {
        Script *script = Create(name);
        ASSERT_NE(script, nullptr) << name;
        // Loading a refused name succeeds with no bytes, just as for a missing file; only saving
        // reports a failure.
        EXPECT_TRUE(script->Load()) << name;
        EXPECT_EQ(script->GetCompiled().GetSize(), 0u) << name;

        script->SetSource(String("x = 1\n"));
        EXPECT_FALSE(script->Save()) << name;
        EXPECT_TRUE(log.Logged(kLogLoadSave, "Could not save script '" + name + "'")) << name;
    }
    EXPECT_EQ(ReadData("Resources/Scripts/Evil.lua"), "") << "nothing written outside";
    // The plain name still loads, so the data folder itself works and the refusals above come from
    // the names.
    EXPECT_EQ(Compiled(*Get("Fine")), "inside");
}

TEST_F(ScriptTest, SaveWritesTheSourceAsPlainText)
{
    // Writing a placeholder makes the folder exist. Saving does not create it, as the nested
    // script below shows.
    ASSERT_TRUE(WriteData("Resources/Scripts/.keep", ""));
    // Mixed line breaks, CR LF and LF, show that the text is written without conversion.
    const std::string source = "--\n-- run\n--\nfunction Hero.run ( )\r\n\treturn 1\nend\n";
    Script *script = Create("Hero_Function_run");
    script->SetSource(String(source.c_str()));
    // Set so that the checks below can see a successful save clear it.
    script->SetModified(true);
    EXPECT_TRUE(script->Save());
    EXPECT_EQ(ReadData("Resources/Scripts/Hero_Function_run.lua"), source);
    EXPECT_FALSE(script->IsModified());
    EXPECT_FALSE(script->HasFlag(Resource::kFlagModified));

    // No folder to write into.
    Script *nested = Create("Monsters/Orc_Function_f");
    EXPECT_FALSE(nested->Save());
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Could not save script 'Monsters/Orc_Function_f'"));
    // A name with a folder part is written below that folder, where its files are read.
    ASSERT_TRUE(WriteData("Monsters/Resources/Scripts/.keep", ""));
    nested->SetSource(String("-- f\n"));
    EXPECT_TRUE(nested->Save());
    EXPECT_EQ(ReadData("Monsters/Resources/Scripts/Orc_Function_f.lua"), "-- f\n");
    // No name.
    Resource *unnamed = nullptr;
    // The static function makes a script without a name, so there is no file name to save under.
    ASSERT_TRUE(Script::Create(&unnamed));
    scripts.push_back(unnamed);
    EXPECT_FALSE(unnamed->Save());
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Could not save script ''"));
}

TEST_F(ScriptTest, CreateReportsAnAllocationFailure)
{
    // A non-null dummy that is never dereferenced: finding null afterwards proves that the failing
    // call wrote to it.
    Resource *script = reinterpret_cast<Resource *>(1);
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(Script::Create(&script));
    // Switches the forced failure off again, so that it cannot hit a later allocation.
    Memory::FailNextAllocations(0);
    EXPECT_EQ(script, nullptr);
    EXPECT_TRUE(log.Logged(kLogNone, "Not enough memory to allocate script"));
    ASSERT_TRUE(Script::Create(&script));
    EXPECT_EQ(script->GetType(), (u32)kResourceScript);
    script->Release();
}

TEST_F(ScriptTest, TheSourceCompilesUnderTheChunksName)
{
    Script *script = Create("Hero_Function_run");
    script->SetSource(String("function Hero.run ( )\n\treturn 1\nend\n"));
    String error;
    ASSERT_TRUE(script->CompileSource(error));
    EXPECT_TRUE(error.IsEmpty());
    ASSERT_GT(script->GetCompiled().GetSize(), 4u);
    EXPECT_EQ(Compiled(*script).substr(0, 4), "\x1bLua") << "a binary chunk of the VM";

    // The parameter list is never closed, which is a syntax error.
    script->SetSource(String("function Hero.run ( \nend\n"));
    EXPECT_FALSE(script->CompileSource(error));
    // The bytes of the successful compile must not remain beside a source that does not compile.
    EXPECT_EQ(script->GetCompiled().GetSize(), 0u);
    // The script's resource name serves as the chunk name, so the message tells which script is
    // wrong.
    EXPECT_NE(std::string(error.GetBuffer()).find("Hero_Function_run"), std::string::npos)
        << error.GetBuffer();
}
