// Object model factory: models loaded once and shared, their files and the dump.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Core/TestFileBytes.h"

// Checks that object models are loaded once, shared by reference count and dropped after the last
// release, that names leading out of the data root are refused, and what the dump prints.
// ModelFile builds the bytes of a file, WriteData stores them and the factory loads them by name.
// The captured log then shows the warnings and the dump's lines.
class ObjectModelFactoryTest : public KernelFixture
{
  protected:
    // A model file of `version` with an empty default object.
    static std::string ModelFile(const std::string &signature, u8 version)
    {
        FileBytes file;
        // The count constructor puts in two zero bytes, where a string literal would end at its
        // first zero.
        file.Text(signature).U32(0).Byte(version).Byte(0).Raw(std::string(2, '\0'));
        // From version 6 the default object's data sits in a chunk of its own, while older files
        // hold it inline. The 0x55 after it is read back as the model's flags.
        if (version >= 6)
            file.BeginChunk().U32(0).EndChunk().U32(0x55);
        else
            file.U32(0).U32(0x55);
        return file.BeginChunk().EndChunk().bytes;
    }
};

TEST_F(ObjectModelFactoryTest, ModelsAreLoadedOnceAndShared)
{
    ObjectModelFactory *factory = WorldContext::Get().objectModelFactory;
    // The factory looks in a Models folder beside the last part of the name: Parts/Wheel is read
    // from Parts/Models/Wheel.mdo, and Odd from Models/Odd.mdo.
    ASSERT_TRUE(WriteData("Parts/Models/Wheel.mdo", ModelFile("NcP", 6)));
    ObjectModel *wheel = factory->LoadModel(String("Parts/Wheel"));
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->flags, 0x55u);
    EXPECT_EQ(wheel->GetSignatureKind(), 1);
    ASSERT_NE(wheel->GetDefaultObject(), nullptr);
    EXPECT_EQ(wheel->GetDefaultObject()->GetModel(), wheel);
    EXPECT_EQ(factory->LoadModel(String("Parts/Wheel")), wheel);
    // Both LoadModel calls gave out a reference. FindModel below adds none, as the dump still
    // shows 2, and two releases empty the factory.
    EXPECT_EQ(wheel->GetRefCount(), 2u);
    EXPECT_EQ(factory->FindModel(String("Parts/Wheel")), wheel);

    log.Clear();
    factory->Dump();
    // Entries 0 to 2 are the dump's heading, so the first model is at 3.
    EXPECT_EQ(log.messages[3], "    [000] 'Parts/Wheel' (ref:2)");
    wheel->Release();
    wheel->Release();
    EXPECT_EQ(factory->GetModelCount(), 0u);

    log.Clear();
    EXPECT_EQ(factory->LoadModel(String("Missing")), nullptr);
    EXPECT_EQ(log.warnings, std::vector<std::string>{"Cannot load object model 'Missing'"});
    EXPECT_EQ(factory->LoadModel(String("")), nullptr);

    // A damaged file still gives a model with what was read.
    ASSERT_TRUE(WriteData("Models/Odd.mdo", ModelFile("ncp", 6)));
    log.Clear();
    ObjectModel *odd = factory->LoadModel(String("Odd"));
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(log.warnings, std::vector<std::string>{"Trying to load a model file with a bad magic number"});
    odd->Release();
    ASSERT_TRUE(WriteData("Models/Old.mdo", ModelFile("NcX", 5)));
    ObjectModel *old = factory->LoadModel(String("Old"));
    EXPECT_EQ(old->flags, 0x55u);
    old->Release();
}

TEST_F(ObjectModelFactoryTest, NamesOutsideTheDataRootAreRefusedAsMissing)
{
    ObjectModelFactory *factory = WorldContext::Get().objectModelFactory;
    // A file outside the data path that the climbing names would reach.
    ASSERT_TRUE(WriteData("Models/Inside.mdo", ModelFile("NcP", 6)));
    // The last name begins inside the root: a/.. cancels out and the second .. climbs above it, so
    // checking the start of a name would not be enough.
    for (const char *name : {"../Models/Inside", "/etc/Models/passwd", "a/../../Inside"})
    {
        SCOPED_TRACE(name);
        log.Clear();
        EXPECT_EQ(factory->LoadModel(String(name)), nullptr);
        EXPECT_EQ(log.warnings,
                  std::vector<std::string>{"Cannot load object model '" + std::string(name) + "'"});
        EXPECT_EQ(factory->GetModelCount(), 0u) << "not registered";
        String path;
        EXPECT_FALSE(factory->BuildModelFilePath(String(name), path));
        EXPECT_TRUE(path.IsEmpty());
    }
}

TEST_F(ObjectModelFactoryTest, DumpNamesUnnamedModelsUnknown)
{
    ObjectModelFactory *factory = WorldContext::Get().objectModelFactory;
    ObjectModel *first = factory->NewModel(0);
    ObjectModel *second = factory->NewModel(Object::kAttributeCamera);
    second->SetName(String("Cam"));
    log.Clear();
    factory->Dump();
    const std::string line(60, '=');
    EXPECT_EQ(log.messages,
              (std::vector<std::string>{line, "Dumping Object Model Factory :", line,
                                        "    [000] 'Unknown' (ref:1)", "    [001] 'Cam' (ref:1)", line}));
    for (const auto &entry : log.channels)
        EXPECT_EQ(entry.first, u32(kLogNone)) << entry.second;
    first->Release();
    second->Release();
}
