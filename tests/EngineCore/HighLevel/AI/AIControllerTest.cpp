// The AI block that a controller saves inside its owner's record: version 3 written and
// read back, versions 1 and 2 read from bytes, damaged entries, and counts beyond 8 bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/TestFileBytes.h"

namespace
{
// Load is the common path of the reading tests: it puts a hand-built block in a file, followed by
// marker bytes, and lets a controller read it. Describe then turns the result into strings, so
// that a whole controller is compared in one expectation.
class AIControllerTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        // Two models with a number and a string variable, known to the resource factory.
        for (const char *name : {"Guard", "Thief"})
        {
            AIModel *model = static_cast<AIModel *>(
                kernel->GetResourceFactory()->CreateResource(kResourceAIModel, String(name)));
            // The key order matters: hp becomes item 0 of a model's variables, which the round
            // trip reads by index.
            for (const char *variable : {"hp", "tag"})
                model->variables.AddKey(String(variable));
            model->variables.FindValue(String("tag"))->value.SetString(String("none"));
            models.push_back(model);
        }
    }
    void TearDown() override
    {
        for (AIModel *model : models)
            model->Release();
        KernelFixture::TearDown();
    }
    // Reads a block from bytes into a new controller; the bytes after it must be next.
    bool Load(AIController &controller, const FileBytes &bytes, const char *after = "next")
    {
        // The marker sits directly behind the block, so a load that stops short or reads too far
        // changes what is left over. The checks here are EXPECT because ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(WriteData("block", bytes.bytes + std::string(after)));
        File file;
        EXPECT_TRUE(file.OpenForRead(Data("block").c_str(), true, "", false, 0, false));
        const bool loaded = controller.Load(file);
        String rest;
        // What lies between the cursor and the end of the file must be exactly the marker, even
        // when Load reports failure.
        rest.AppendBytes(file.GetSize() - file.GetCursor(), file.GetData() + file.GetCursor());
        EXPECT_STREQ(rest.GetBuffer(), after) << "the block is read to its end";
        return loaded;
    }
    // The instances' model names and initial values as "Model hp=3 tag=x".
    static std::vector<std::string> Describe(const AIController &controller)
    {
        std::vector<std::string> out;
        for (u32 i = 0; i < controller.GetInstanceCount(); ++i)
        {
            const AIModelInstance *instance = controller.GetInstance(i);
            std::string line = instance->model->GetName().GetBuffer();
            for (u32 j = 0; j < instance->initialValues.keys.count; ++j)
            {
                const AIVariable &value = instance->initialValues.values.items[j];
                line += std::string(" ") + instance->initialValues.keys.items[j].GetBuffer() + "=";
                // Numbers lose their fraction through the int cast, so 12.0 prints as 12 and 12.5
                // would too. A string variable with no buffer prints as nothing after the equals
                // sign.
                line += value.type == AIVariable::kTypeNumber
                            ? std::to_string(int(value.number))
                            : std::string(value.stringBuffer ? value.stringBuffer : "");
            }
            out.push_back(line);
        }
        return out;
    }
    // One initial value in its stream form: the name, then the value.
    static FileBytes &NumberValue(FileBytes &f, const char *name, f32 number)
    {
        return f.Text(name).Byte(AIVariable::kTypeNumber).F32(number);
    }

    std::vector<AIModel *> models;
};
} // namespace

TEST_F(AIControllerTest, Version3RoundTrip)
{
    AIController saved;
    AIModelInstance *guard = saved.AddInstance(models[0]);
    AIVariable hp;
    hp.SetType(AIVariable::kTypeNumber);
    hp.number = 12.0f;
    guard->initialValues.Add(String("hp"), hp);
    AIVariable tag;
    tag.SetString(String("boss"));
    guard->initialValues.Add(String("tag"), tag);
    saved.AddInstance(models[1]);
    File out;
    ASSERT_TRUE(out.OpenForWrite(Data("saved").c_str(), true, 64));
    ASSERT_TRUE(saved.Save(out));
    ASSERT_TRUE(out.Close());

    const std::string bytes = ReadData("saved");
    FileBytes expected;
    // The outer chunk holds the version 3 and an instance count of 2. Each instance is a name and
    // a chunk of its own that starts with a value count, which is 0 for Thief because it has no
    // initial values.
    expected.BeginChunk().Byte(3).Byte(2).Text("Guard").BeginChunk().Byte(2);
    NumberValue(expected, "hp", 12.0f).Text("tag").Byte(AIVariable::kTypeString).Text("boss").EndChunk();
    expected.Text("Thief").BeginChunk().Byte(0).EndChunk().EndChunk();
    EXPECT_EQ(bytes, expected.bytes);

    AIController loaded;
    ASSERT_TRUE(Load(loaded, expected));
    EXPECT_EQ(Describe(loaded), (std::vector<std::string>{"Guard hp=12 tag=boss", "Thief"}));
    AIModelInstance *instance = loaded.GetInstance(0);
    EXPECT_EQ(instance->variables.items[0].number, 0.0f) << "loaded values wait for the next reset";
    // Load fills only initialValues; Reset carries them into the live variables, so hp goes from 0
    // to 12 here.
    instance->Reset();
    EXPECT_EQ(instance->variables.items[0].number, 12.0f);
}

TEST_F(AIControllerTest, OlderAndDamagedBlocks)
{
    struct Case
    {
        const char *what;
        FileBytes block;
        std::vector<std::string> instances;
    };
    std::vector<Case> cases;
    // Version 1: names only.
    {
        FileBytes f;
        f.BeginChunk().Byte(1).Byte(2).Text("Guard").Text("Thief").EndChunk();
        cases.push_back({"version 1", f, {"Guard", "Thief"}});
    }
    // Version 2: two lists per initial-values chunk.
    {
        FileBytes f;
        f.BeginChunk().Byte(2).Byte(1).Text("Guard").BeginChunk().Byte(1);
        // Each list has its own count, here one number and then one string, yet both entries still
        // carry their type byte.
        NumberValue(f, "hp", 3.0f).Byte(1).Text("tag").Byte(AIVariable::kTypeString).Text("x").EndChunk();
        f.EndChunk();
        cases.push_back({"version 2", f, {"Guard hp=3 tag=x"}});
    }
    // An unknown name ends its chunk; the next entry still loads in place.
    {
        FileBytes f;
        // The count says three values. hp is kept, unknown stops the reading, and tag=6 is lost
        // although the model has that name. Thief still loads because the reader continues at the
        // end of Guard's chunk and not where it stopped.
        f.BeginChunk().Byte(3).Byte(2).Text("Guard").BeginChunk().Byte(3);
        NumberValue(f, "hp", 4.0f);
        NumberValue(f, "unknown", 5.0f);
        NumberValue(f, "tag", 6.0f).EndChunk();
        f.Text("Thief").BeginChunk().Byte(1);
        NumberValue(f, "hp", 7.0f).EndChunk().EndChunk();
        cases.push_back({"unknown name", f, {"Guard hp=4", "Thief hp=7"}});
    }
    // A duplicate name ends its chunk too.
    {
        FileBytes f;
        // The first value stays: hp remains 1 and the later 2 is dropped.
        f.BeginChunk().Byte(3).Byte(1).Text("Guard").BeginChunk().Byte(2);
        NumberValue(f, "hp", 1.0f);
        NumberValue(f, "hp", 2.0f).EndChunk().EndChunk();
        cases.push_back({"duplicate name", f, {"Guard hp=1"}});
    }
    // An empty name and a missing model add nothing, and their chunks are stepped over.
    {
        FileBytes f;
        f.BeginChunk().Byte(3).Byte(3).Text("").BeginChunk().Byte(1);
        NumberValue(f, "hp", 1.0f).EndChunk();
        f.Text("Missing").BeginChunk().Byte(0).EndChunk();
        f.Text("Thief").BeginChunk().Byte(1);
        NumberValue(f, "hp", 8.0f).EndChunk().EndChunk();
        cases.push_back({"empty and missing names", f, {"Thief hp=8"}});
    }
    // A count beyond the bytes present reserves nothing for the absent entries.
    {
        FileBytes f;
        f.BeginChunk().Byte(3).Byte(255).Text("Guard").BeginChunk().Byte(0).EndChunk().EndChunk();
        cases.push_back({"count beyond the block", f, {"Guard"}});
    }
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        AIController controller;
        // Damage inside the outer chunk is not a failed load: each case expects true along with
        // the entries that could be read.
        EXPECT_TRUE(Load(controller, c.block));
        EXPECT_EQ(Describe(controller), c.instances);
    }

    // A block whose chunk does not open.
    AIController controller;
    // These four bytes are the whole file, as the marker is empty. Load returns false, yet the
    // cursor must stand at the end.
    EXPECT_FALSE(Load(controller, FileBytes().U32(1000), ""));
    EXPECT_EQ(controller.GetInstanceCount(), 0u);
}

// Counts are stored in one byte, so 255 is the most a block can state. The test goes one past that
// in both places, with 256 instances and 256 values in the first, and checks that the entries are
// cut to match the count.
TEST_F(AIControllerTest, MoreThan255InstancesAndValuesSaveWhatTheCountsSay)
{
    AIController saved;
    std::vector<AIModel *> many;
    for (int i = 0; i < 256; ++i)
    {
        AIModel *model = static_cast<AIModel *>(kernel->GetResourceFactory()->CreateResource(
            kResourceAIModel, String(("M" + std::to_string(i)).c_str())));
        ASSERT_NE(saved.AddInstance(model), nullptr);
        many.push_back(model);
    }
    AIModelInstance *first = saved.GetInstance(0);
    for (int i = 0; i < 256; ++i)
    {
        AIVariable value;
        value.SetType(AIVariable::kTypeNumber);
        value.number = f32(i);
        first->initialValues.Add(String(("v" + std::to_string(1000 + i)).c_str()), value);
        // The model has to know each name as well, since loading stops at the first name that is
        // unknown.
        first->model->variables.AddKey(String(("v" + std::to_string(1000 + i)).c_str()));
    }
    File out;
    ASSERT_TRUE(out.OpenForWrite(Data("many").c_str(), true, 64));
    // Cleared so that only warnings from the save are counted; two counts overflow, so two are
    // expected.
    log.Clear();
    ASSERT_TRUE(saved.Save(out));
    ASSERT_TRUE(out.Close());
    EXPECT_EQ(log.warnings.size(), 2u);

    FileBytes block;
    block.Raw(ReadData("many"));
    AIController loaded;
    ASSERT_TRUE(Load(loaded, block));
    ASSERT_EQ(loaded.GetInstanceCount(), 255u);
    // The first 255 are kept in order, so index 254 is the last and many[255] is missing.
    EXPECT_EQ(loaded.GetInstance(254)->model, many[254]);
    EXPECT_EQ(loaded.GetInstance(0)->initialValues.keys.count, 255u);
    for (AIModel *model : many)
        model->Release();
}
