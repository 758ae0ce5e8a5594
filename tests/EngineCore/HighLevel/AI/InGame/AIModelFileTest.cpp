// The AI model file: version 10 written and read back, the older versions read from files
// built byte by byte, damaged counts, and the registration of a loaded model.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/TestFileBytes.h"

namespace
{
// Tests here get a model in two ways: built in memory with NewModel and saved, or written as raw
// bytes with WriteModel. Either way it is read back with LoadModel. Both model helpers hand out a
// pointer that the test gives back with Release when it is done.
class AIModelFileTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        // Saving writes into the folder; it does not create it.
        mkdir(Data("Resources").c_str(), 0755);
        // mkdir makes one level per call, so Resources has to come before Resources/AIModels. The
        // results are not looked at, since a folder that exists already is no problem.
        mkdir(Data("Resources/AIModels").c_str(), 0755);
    }
    AIModel *NewModel(const char *name)
    {
        return static_cast<AIModel *>(
            kernel->GetResourceFactory()->CreateResource(kResourceAIModel, String(name)));
    }
    // The model of that name read from its file, null when it does not load.
    AIModel *LoadModel(const char *name)
    {
        // The cast is unchecked and relies on kResourceAIModel standing for AIModel. A null result
        // stays null through static_cast, so callers can compare it with nullptr.
        return static_cast<AIModel *>(
            kernel->GetResourceFactory()->GetResource(kResourceAIModel, String(name)));
    }
    // ASSERT_TRUE needs a void function and leaves just this helper when it fails. The calling
    // test is marked as failed but runs on, and its own null check after LoadModel then stops it.
    void WriteModel(const char *name, const FileBytes &file)
    {
        ASSERT_TRUE(WriteData(std::string("Resources/AIModels/") + name + ".aim", file.bytes));
    }
    // Copies the keys in stored order, so comparing the result with a vector checks the order and
    // the count as well as the names.
    static std::vector<std::string> Keys(const Array<String, kMemAI> &keys)
    {
        std::vector<std::string> out;
        for (u32 i = 0; i < keys.count; ++i)
            out.push_back(keys.items[i].GetBuffer());
        return out;
    }
    // A missing script becomes the text "(null)", so a name comparison fails with a readable
    // message instead of a null access.
    static std::string ChunkName(Script *script) { return script ? script->GetName().GetBuffer() : "(null)"; }
    // Gives a reference so that checks can be written in one line. The function returns a value,
    // so it cannot use ASSERT_NE; it records the failure with EXPECT_NE and lets the test go on.
    AIModelVariable &Variable(AIModel *model, const char *name)
    {
        AIModelVariable *variable = model->variables.FindValue(String(name));
        EXPECT_NE(variable, nullptr) << name;
        // Stands in for a variable that was not found. It is shared by all calls and lives until
        // the program ends, so the returned reference stays valid, but nothing should be written
        // through it.
        static AIModelVariable none;
        return variable ? *variable : none;
    }
};

// The blocks after the variables of a current-layout file with no entries.
FileBytes &EmptyTail(FileBytes &f)
{
    // In order: no functions, no states, an empty initial state name, no handlers. The same object
    // comes back, so calls can be chained.
    return f.U32(0).U32(0).Text("").U32(0);
}
} // namespace

// Fills a model with variables of all the types used here plus a function, two states and two
// handlers, saves it, lets it go, and compares what a fresh load gives. Values differ from their
// defaults where the file should keep them, and also in two places where it should not or where
// order matters, so a dropped or swapped field shows up.
TEST_F(AIModelFileTest, Version10RoundTripKeepsEveryDeclaration)
{
    // The template file must be on disk before "Menus/Main" is requested further down; that name
    // leads to Menus/Resources/XML/Main.xml.
    ASSERT_TRUE(WriteData("Menus/Resources/XML/Main.xml", "<menu><item/></menu>"));
    AIModel *model = NewModel("Hero");
    model->modelFlags = 0x1234;
    // Adds a key and returns its entry with the type set. The reference points into the model's
    // table, so finish with it before the next add, as the code below does; a later key may sort
    // in front of it.
    auto add = [&](const char *name, u8 type) -> AIModelVariable &
    {
        model->variables.AddKey(String(name));
        AIModelVariable &variable = *model->variables.FindValue(String(name));
        variable.value.SetType(type);
        return variable;
    };
    AIModelVariable &speed = add("speed", AIVariable::kTypeNumber);
    speed.value.number = 2.5f;
    speed.editorText = "units per second";
    speed.editorByte = 7;
    speed.editorFlags = 1;
    speed.editorNote = "a note";
    add("title", AIVariable::kTypeString).value.SetString(String("Sir Hero"));
    add("alive", AIVariable::kTypeBoolean).value.boolean = 1;
    AIModelVariable &bag = add("bag", AIVariable::kTypeTable);
    // SetType has already made the table, so items can be added at once. Items are added empty and
    // then reached by index. One string and one number check that an item's type is stored with
    // it.
    bag.value.table->AddEmpty(true);
    bag.value.table->items[0].SetString(String("sword"));
    bag.value.table->AddEmpty(true);
    bag.value.table->items[1].SetType(AIVariable::kTypeNumber);
    bag.value.table->items[1].number = 3.0f;
    AIModelVariable &map = add("map", AIVariable::kTypeHashtable);
    AIVariable one;
    one.SetType(AIVariable::kTypeNumber);
    // This entry is there to be lost: without it, the empty hash table found after loading would
    // prove nothing.
    map.value.hashtable->Add(String("a"), one);
    ASSERT_TRUE(add("page", AIVariable::kTypeXML).value.xml->Parse("<page>text</page>"));
    Resource *menu = kernel->GetResourceFactory()->GetResource(kResourceXMLTemplate, String("Menus/Main"));
    ASSERT_NE(menu, nullptr);
    // "page" holds parsed text while "menu" refers to a template, so the two forms an xml variable
    // can take in the file are both written.
    add("menu", AIVariable::kTypeXML).value.xml->SetTemplate(menu);
    menu->Release();
    add("target", AIVariable::kTypeObject);
    add("nothing", AIVariable::kTypeNil);
    model->functions.AddKey(String("run"));
    for (const char *state : {"Idle", "Walk"})
        model->states.AddKey(String(state));
    // Idle keeps its default of 0, so reading back 0 and 5 shows that the flags stay with their
    // own state.
    model->states.FindValue(String("Walk"))->emptyFlags = 5;
    model->initialState = "Walk";
    model->handlers.AddKey(String("onInit"));
    model->handlers.AddKey(String("onHit"));
    model->handlers.FindValue(String("onHit"))->flags =
        AIModelHandler::kFlagCustom | AIModelHandler::kFlagEmpty;
    ASSERT_TRUE(model->Save());
    EXPECT_FALSE(model->IsModified());
    // The test gives up its reference before loading the same name, so the checks below are meant
    // for a model filled from the file and not for the object built above.
    model->Release();

    const std::string bytes = ReadData("Resources/AIModels/Hero.aim");
    // The header is a 32-bit little-endian length of 3, the tag "NcX" and the version byte 0x0A,
    // which is 10. The explicit length of 8 is needed because the literal contains zero bytes, and
    // the string would otherwise end after the first byte.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x03\x00\x00\x00NcX\x0a", 8));

    AIModel *read = LoadModel("Hero");
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(read->IsModified());
    EXPECT_EQ(read->modelFlags, 0x1234u);
    // Keys are sorted by length first and then by characters, not by insertion: "bag" and "map"
    // have three letters, "menu" and "page" four, and "nothing" comes last with seven.
    EXPECT_EQ(Keys(read->variables.keys), (std::vector<std::string>{"bag", "map", "menu", "page", "alive",
                                                                    "speed", "title", "target", "nothing"}));
    const AIModelVariable &speedRead = Variable(read, "speed");
    EXPECT_EQ(speedRead.value.type, AIVariable::kTypeNumber);
    EXPECT_EQ(speedRead.value.number, 2.5f);
    EXPECT_STREQ(speedRead.editorText.GetBuffer(), "units per second");
    EXPECT_EQ(speedRead.editorByte, 7);
    EXPECT_EQ(speedRead.editorFlags, 1);
    EXPECT_STREQ(speedRead.editorNote.GetBuffer(), "a note");
    EXPECT_STREQ(Variable(read, "title").value.stringBuffer, "Sir Hero");
    EXPECT_EQ(Variable(read, "alive").value.boolean, 1);
    const AIVariable &bagRead = Variable(read, "bag").value;
    ASSERT_EQ(bagRead.type, AIVariable::kTypeTable);
    ASSERT_EQ(bagRead.table->count, 2u);
    EXPECT_STREQ(bagRead.table->items[0].stringBuffer, "sword");
    EXPECT_EQ(bagRead.table->items[1].number, 3.0f);
    ASSERT_EQ(Variable(read, "map").value.type, AIVariable::kTypeHashtable);
    EXPECT_EQ(Variable(read, "map").value.hashtable->keys.count, 0u) << "hash table contents are not stored";
    String text;
    ASSERT_TRUE(Variable(read, "page").value.xml->ToString(text));
    // Searches instead of comparing whole texts, so anything ToString puts around the page element
    // does not matter.
    EXPECT_NE(std::string(text.GetBuffer()).find("<page>text</page>"), std::string::npos) << text.GetBuffer();
    ASSERT_NE(Variable(read, "menu").value.xml->GetTemplate(), nullptr);
    EXPECT_STREQ(Variable(read, "menu").value.xml->GetTemplate()->GetName().GetBuffer(), "Menus/Main");
    EXPECT_EQ(Variable(read, "target").value.type, AIVariable::kTypeObject);
    EXPECT_EQ(Variable(read, "target").value.objectId, 0u) << "object targets are not stored";
    EXPECT_EQ(Variable(read, "nothing").value.type, AIVariable::kTypeNil);

    EXPECT_EQ(Keys(read->functions.keys), std::vector<std::string>{"run"});
    // A chunk's name is built from the model name, the kind of block and the entry name, with the
    // event added for states. The values array runs parallel to the keys, so item 0 belongs to
    // "run".
    EXPECT_EQ(ChunkName(read->functions.values.items[0]), "Hero_Function_run");
    EXPECT_EQ(Keys(read->states.keys), (std::vector<std::string>{"Idle", "Walk"}));
    EXPECT_EQ(read->states.FindValue(String("Idle"))->emptyFlags, 0);
    const AIModelState *walk = read->states.FindValue(String("Walk"));
    EXPECT_EQ(walk->emptyFlags, 5);
    EXPECT_EQ(ChunkName(walk->onEnter), "Hero_State_Walk_onEnter");
    EXPECT_EQ(ChunkName(walk->onLoop), "Hero_State_Walk_onLoop");
    EXPECT_EQ(ChunkName(walk->onLeave), "Hero_State_Walk_onLeave");
    EXPECT_STREQ(read->initialState.GetBuffer(), "Walk");
    // "onHit" was added second but comes first, having five letters against the six of "onInit".
    EXPECT_EQ(Keys(read->handlers.keys), (std::vector<std::string>{"onHit", "onInit"}));
    EXPECT_EQ(read->handlers.FindValue(String("onInit"))->flags, 0);
    // The two flags set before saving combine to 6.
    EXPECT_EQ(read->handlers.FindValue(String("onHit"))->flags, 6);
    EXPECT_EQ(ChunkName(read->handlers.FindValue(String("onHit"))->chunk), "Hero_Handler_onHit");
    read->Release();
}

// Builds small files for versions 5, 6, 8, 9 and 10 by hand. A field that a version does not have
// must be left at its default and must not shift the fields after it.
TEST_F(AIModelFileTest, CurrentVersionsReadTheirOwnFields)
{
    // Version 5: a table variable stores nothing and the next variable reads from its own chunk.
    FileBytes v5;
    // After the header come the model flags, 9, and the number of variables, 2.
    v5.Header("NcX", 5).U32(9).U32(2);
    // The 3 and "junk" must stay unread. If the reader went on from where it stopped instead of
    // from the end of the chunk, "n" would not come out as 4.0.
    v5.BeginChunk().Text("list").U32(AIVariable::kTypeTable).Text("").U32(3).Raw("junk").EndChunk();
    v5.BeginChunk().Text("n").U32(AIVariable::kTypeNumber).Text("").F32(4.0f).EndChunk();
    EmptyTail(v5);
    WriteModel("V5", v5);
    AIModel *model = LoadModel("V5");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->modelFlags, 9u);
    EXPECT_EQ(Variable(model, "list").value.type, AIVariable::kTypeTable);
    EXPECT_EQ(Variable(model, "list").value.table->count, 0u);
    EXPECT_EQ(Variable(model, "n").value.number, 4.0f);
    model->Release();

    // Version 6: table items, no editor fields.
    FileBytes v6;
    v6.Header("NcX", 6).U32(0).U32(1);
    v6.BeginChunk().Text("list").U32(AIVariable::kTypeTable).Text("shown").U32(1);
    // A table item has a chunk of its own and gives its type as one byte, whereas a variable gives
    // it as 32 bits.
    v6.BeginChunk().Byte(AIVariable::kTypeNumber).F32(8.0f).EndChunk();
    // These bytes sit where later versions keep the editor fields. Version 6 must skip them, which
    // the zero and empty checks below confirm.
    v6.Raw("ignored").EndChunk();
    EmptyTail(v6);
    WriteModel("V6", v6);
    model = LoadModel("V6");
    ASSERT_NE(model, nullptr);
    const AIModelVariable &list = Variable(model, "list");
    ASSERT_EQ(list.value.table->count, 1u);
    EXPECT_EQ(list.value.table->items[0].number, 8.0f);
    EXPECT_STREQ(list.editorText.GetBuffer(), "shown");
    EXPECT_EQ(list.editorByte, 0);
    EXPECT_EQ(list.editorFlags, 0);
    EXPECT_TRUE(list.editorNote.IsEmpty());
    model->Release();

    // Versions 8 and 9 parse an xml text, version 10 takes a text without '<' as a template's
    // name; an empty text keeps an empty document. A version-8 state has no empty flags.
    ASSERT_TRUE(WriteData("Menus/Resources/XML/Main.xml", "<menu/>"));
    struct XMLCase
    {
        // The two booleans are expected results: parsed means the text itself becomes the
        // document, fromTemplate means the text is looked up as a resource. Both false means the
        // document stays empty.
        u8 version;
        const char *text;
        bool parsed;
        bool fromTemplate;
    };
    // "Menus/Main" appears under versions 9 and 10 to show the change: version 9 takes it as xml,
    // which it is not, and ends with an empty document, while version 10 finds the template.
    const XMLCase cases[] = {
        {8, "<a/>", true, false},        {9, "<a/>", true, false},        {8, "", false, false},
        {9, "Menus/Main", false, false}, {10, "Menus/Main", false, true}, {10, "<a/>", true, false},
        {10, "", false, false},
    };
    int n = 0;
    for (const XMLCase &c : cases)
    {
        // to_string turns the u8 into an int, so the trace shows "8" and not a control character.
        SCOPED_TRACE(std::to_string(c.version) + " '" + c.text + "'");
        // A separate name for each case, X0 to X6, keeps the files and the loaded resources apart.
        const std::string name = "X" + std::to_string(n++);
        FileBytes f;
        f.Header("NcX", c.version).U32(0).U32(1);
        f.BeginChunk().Text("doc").U32(AIVariable::kTypeXML).Text("").Text(c.text).Byte(0).Byte(0).Text("");
        f.EndChunk();
        // No functions, then one state "S". Its flags byte exists from version 9 on; writing it
        // for version 8 would describe a layout that version does not have.
        f.U32(0).U32(1).BeginChunk().Text("S");
        if (c.version >= 9)
            f.Byte(3);
        // The initial state is "S", and the handler count is 0.
        f.EndChunk().Text("S").U32(0);
        WriteModel(name.c_str(), f);
        model = LoadModel(name.c_str());
        ASSERT_NE(model, nullptr);
        const AIVariable &doc = Variable(model, "doc").value;
        ASSERT_EQ(doc.type, AIVariable::kTypeXML);
        EXPECT_EQ(!doc.xml->IsEmpty(), c.parsed || c.fromTemplate);
        EXPECT_EQ(doc.xml->GetTemplate() != nullptr, c.fromTemplate);
        EXPECT_EQ(model->states.FindValue(String("S"))->emptyFlags, c.version >= 9 ? 3 : 0);
        model->Release();
    }
}

TEST_F(AIModelFileTest, NamesInitialStatesAndNewerVersions)
{
    // A duplicate keeps its first entry in every block; an initial state naming no state is
    // dropped.
    FileBytes f;
    f.Header("NcX", 10).U32(0).U32(2);
    f.BeginChunk()
        .Text("v")
        .U32(AIVariable::kTypeNumber)
        .Text("")
        .F32(1.0f)
        .Byte(0)
        .Byte(0)
        .Text("")
        .EndChunk();
    // The second "v" differs in type as well as value, so reading 1.0 back shows that the first
    // entry was kept whole and not partly overwritten.
    f.BeginChunk().Text("v").U32(AIVariable::kTypeString).Text("").Text("second").Byte(0).Byte(0).Text("");
    f.EndChunk();
    f.U32(2).BeginChunk().Text("go").EndChunk().BeginChunk().Text("go").EndChunk();
    // The two "S" entries carry flags 1 and 2, so the 1 checked below identifies the first.
    // "Nowhere" matches neither and has to end as an empty initial state.
    f.U32(2).BeginChunk().Text("S").Byte(1).EndChunk().BeginChunk().Text("S").Byte(2).EndChunk().Text(
        "Nowhere");
    f.U32(2).BeginChunk().Text("onHit").Byte(2).EndChunk().BeginChunk().Text("onHit").Byte(4).EndChunk();
    WriteModel("Dup", f);
    AIModel *model = LoadModel("Dup");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->variables.keys.count, 1u);
    EXPECT_EQ(Variable(model, "v").value.number, 1.0f);
    EXPECT_EQ(model->functions.keys.count, 1u);
    EXPECT_EQ(model->states.keys.count, 1u);
    EXPECT_EQ(model->states.FindValue(String("S"))->emptyFlags, 1);
    EXPECT_TRUE(model->initialState.IsEmpty());
    EXPECT_EQ(model->handlers.FindValue(String("onHit"))->flags, 2);
    model->Release();

    // A newer version is read as version 10 after a warning.
    FileBytes v11;
    // Apart from the version byte, the content follows the version 10 layout, editor fields
    // included.
    v11.Header("NcX", 11).U32(0).U32(1);
    v11.BeginChunk()
        .Text("v")
        .U32(AIVariable::kTypeBoolean)
        .Text("")
        .Byte(1)
        .Byte(3)
        .Byte(1)
        .Text("n")
        .EndChunk();
    EmptyTail(v11);
    WriteModel("Newer", v11);
    // Emptied so that the comparison below sees the warnings of this load alone; it accepts
    // exactly one.
    log.Clear();
    model = LoadModel("Newer");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(log.warnings,
              std::vector<std::string>{
                  "Trying to load resource file 'Newer' which has been saved in a more recent format"});
    EXPECT_EQ(Variable(model, "v").value.boolean, 1);
    EXPECT_EQ(Variable(model, "v").editorByte, 3);
    model->Release();

    // No file, and a file that is not a resource file, do not load.
    EXPECT_EQ(LoadModel("Missing"), nullptr);
    // Read as a header, "not " would be a length of 0x20746F6E with just seven bytes left in the
    // file.
    ASSERT_TRUE(WriteData("Resources/AIModels/Junk.aim", "not a model"));
    EXPECT_EQ(LoadModel("Junk"), nullptr);
}

// Versions 1 to 4 split the content into base blocks (variables, functions, states) followed by
// meta blocks (variables, functions, handlers). Loading merges them into one table per kind, with
// the base entry winning, but the chunk names still say which block an entry came from.
TEST_F(AIModelFileTest, OlderVersionsLoadChunksUnderTheirOldNames)
{
    struct Case
    {
        // storedFlags is written to the file from version 3 on; the rows for versions 1 and 2
        // leave it at 0 and it has no effect there.
        u8 version;
        u8 storedFlags;
        u32 expectedModelFlags;
        u8 expectedInitFlags;
        u8 expectedHitFlags;
    };
    // Versions 1 and 2 derive the handler flags from the name, version 3 takes the stored
    // byte; only version 4 stores model flags.
    const Case cases[] = {
        {1, 0, 0, 0, 2},
        {2, 0, 0, 0, 2},
        {3, 4, 0, 4, 4},
        {4, 4, 0x55, 4, 4},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE("version " + std::to_string(c.version));
        const std::string name = "Old" + std::to_string(c.version);
        // Version 1 carries additional texts after the names: one for a function or handler, four
        // for a state.
        const bool extraTexts = c.version == 1;
        FileBytes f;
        f.Header("NcX", c.version);
        if (c.version == 4)
            f.U32(0x55);
        // First variables block: a number, a string, a boolean, then containers with no value.
        f.U32(6);
        // Here one byte stands between the text and the value, while the current layout puts its
        // editor bytes after the value. If the 9 were not read first, the number would not be 2.0.
        f.BeginChunk().Text("n").U32(AIVariable::kTypeNumber).Text("t").Byte(9).F32(2.0f).EndChunk();
        f.BeginChunk().Text("s").U32(AIVariable::kTypeString).Text("").Byte(0).Text("old").EndChunk();
        // The stored 5 is read back as 1: a boolean that is not zero becomes exactly 1.
        f.BeginChunk().Text("b").U32(AIVariable::kTypeBoolean).Text("").Byte(0).Byte(5).EndChunk();
        // The three containers do have bytes in the file, such as "<a/>" for "x", yet they must
        // load empty with their type kept.
        f.BeginChunk().Text("t").U32(AIVariable::kTypeTable).Text("").Byte(0).U32(1).EndChunk();
        f.BeginChunk().Text("h").U32(AIVariable::kTypeHashtable).Text("").Byte(0).U32(0).EndChunk();
        f.BeginChunk().Text("x").U32(AIVariable::kTypeXML).Text("").Byte(0).Text("<a/>").EndChunk();
        // Base functions.
        f.U32(1).BeginChunk().Text("run").Byte(1);
        if (extraTexts)
            f.Text("extra");
        f.EndChunk();
        // Base states and the initial state.
        f.U32(1).BeginChunk().Text("Idle");
        if (extraTexts)
            f.Text("1").Text("2").Text("3").Text("4");
        f.EndChunk().Text("Idle");
        // Second variables block: the first block's name wins.
        f.U32(2).BeginChunk().Text("n").U32(AIVariable::kTypeNumber).Text("").Byte(0).F32(9.0f).EndChunk();
        f.BeginChunk().Text("m").U32(AIVariable::kTypeNumber).Text("").Byte(0).F32(3.0f).EndChunk();
        // Meta functions: "run" is a base function already.
        f.U32(2);
        for (const char *function : {"run", "jump"})
        {
            f.BeginChunk().Text(function);
            if (extraTexts)
                f.Text("extra");
            f.EndChunk();
        }
        // Meta handlers.
        f.U32(2);
        for (const char *handler : {"onInit", "onHit"})
        {
            f.BeginChunk().Text(handler);
            if (extraTexts)
                f.Text("extra");
            // Written for versions 3 and 4, where both handlers get the same stored 4. That
            // replaces the 0 and 2 that versions 1 and 2 derive from the names "onInit" and
            // "onHit".
            if (c.version >= 3)
                f.Byte(c.storedFlags);
            f.EndChunk();
        }
        WriteModel(name.c_str(), f);

        AIModel *model = LoadModel(name.c_str());
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->modelFlags, c.expectedModelFlags);
        EXPECT_EQ(Variable(model, "n").value.number, 2.0f);
        EXPECT_STREQ(Variable(model, "n").editorText.GetBuffer(), "t");
        EXPECT_STREQ(Variable(model, "s").value.stringBuffer, "old");
        EXPECT_EQ(Variable(model, "b").value.boolean, 1);
        EXPECT_EQ(Variable(model, "t").value.table->count, 0u);
        EXPECT_EQ(Variable(model, "h").value.hashtable->keys.count, 0u);
        EXPECT_TRUE(Variable(model, "x").value.xml->IsEmpty());
        EXPECT_EQ(Variable(model, "m").value.number, 3.0f);
        EXPECT_EQ(Keys(model->functions.keys), (std::vector<std::string>{"run", "jump"}));
        EXPECT_EQ(ChunkName(model->functions.values.items[0]), name + "_BaseFunction_run");
        // "run" is in both blocks and keeps its base chunk; "jump" is in the meta block alone and
        // so gets the meta name.
        EXPECT_EQ(ChunkName(model->functions.values.items[1]), name + "_MetaFunction_jump");
        const AIModelState *idle = model->states.FindValue(String("Idle"));
        ASSERT_NE(idle, nullptr);
        EXPECT_EQ(ChunkName(idle->onEnter), name + "_BaseState_Idle_onEnter");
        EXPECT_EQ(ChunkName(idle->onLeave), name + "_BaseState_Idle_onLeave");
        EXPECT_EQ(idle->emptyFlags, 0);
        EXPECT_STREQ(model->initialState.GetBuffer(), "Idle");
        EXPECT_EQ(model->handlers.FindValue(String("onInit"))->flags, c.expectedInitFlags);
        EXPECT_EQ(model->handlers.FindValue(String("onHit"))->flags, c.expectedHitFlags);
        EXPECT_EQ(ChunkName(model->handlers.FindValue(String("onHit"))->chunk), name + "_MetaHandler_onHit");
        model->Release();
    }
    // The player copies no chunk file under the current names.
    EXPECT_EQ(ReadData("Resources/Scripts/Old4_Function_run.lub"), "");
    EXPECT_EQ(kernel->GetResourceFactory()->FindResource(kResourceScript, String("Old4_Function_run")),
              nullptr);
}

// An oversized count must neither stop the load nor make the tables reserve room for it. The model
// still loads, with few bytes requested and, except for table items, one warning.
TEST_F(AIModelFileTest, DamagedCountsReserveNothing)
{
    struct Case
    {
        const char *what;
        // Held by value: the chained calls below work on a temporary, which is copied into the
        // case before it goes away.
        FileBytes file;
        // The value stream cuts its own counts without a word.
        bool warns = true;
    };
    std::vector<Case> cases;
    // Counts far beyond the bytes present, in each block and in a table variable.
    cases.push_back({"variables", FileBytes().Header("NcX", 10).U32(0).U32(0x7FFFFFFF)});
    cases.push_back({"functions", FileBytes().Header("NcX", 10).U32(0).U32(0).U32(0x7FFFFFFF)});
    cases.push_back({"states", FileBytes().Header("NcX", 10).U32(0).U32(0).U32(0).U32(0x7FFFFFFF)});
    cases.push_back(
        {"handlers", FileBytes().Header("NcX", 10).U32(0).U32(0).U32(0).U32(0).Text("").U32(0x7FFFFFFF)});
    FileBytes table;
    table.Header("NcX", 10).U32(0).U32(1);
    // The count lies inside the variable's chunk, and the file stops after that chunk, so the
    // later blocks are absent too.
    table.BeginChunk().Text("t").U32(AIVariable::kTypeTable).Text("").U32(0x7FFFFFFF).EndChunk();
    cases.push_back({"table items", table, false});
    // Version 2 has no model flags, so the variable count follows the header directly.
    cases.push_back({"old variables", FileBytes().Header("NcX", 2).U32(0x7FFFFFFF)});
    int n = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string name = "Damaged" + std::to_string(n++);
        WriteModel(name.c_str(), c.file);
        log.Clear();
        // Tracking covers just the load, and the total is read before it is switched off, so the
        // test's own strings and vectors are kept out of it.
        Memory::TrackRequestedBytes(true);
        AIModel *model = LoadModel(name.c_str());
        const u64 requested = Memory::GetRequestedBytes();
        Memory::TrackRequestedBytes(false);
        ASSERT_NE(model, nullptr);
        EXPECT_LT(requested, 1u << 20) << "nothing reserved for entries that are not there";
        if (c.warns)
        {
            EXPECT_EQ(log.warnings.size(), 1u);
            // EXPECT_EQ above does not stop the test, so an empty list is handled here before its
            // first element is used.
            EXPECT_NE(log.warnings.empty() ? std::string::npos : log.warnings[0].find("is damaged"),
                      std::string::npos);
        }
        model->Release();
    }
}

TEST_F(AIModelFileTest, LoadingRegistersWithTheCurrentGameAndReloadReadsAgain)
{
    AIModel *model = NewModel("Brain");
    model->variables.AddKey(String("x"));
    model->handlers.AddKey(String("onInit"));
    ASSERT_TRUE(model->Save());
    model->Release();

    // Without a current game nothing registers.
    AIModel *alone = LoadModel("Brain");
    ASSERT_NE(alone, nullptr);
    // A count of 1 is this test's own reference, which shows that nothing else took hold of the
    // model.
    EXPECT_EQ(alone->GetRefCount(), 1u);
    alone->Release();

    Game *game = Game::Create();
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(GameContext::Get().gameFactory->AddGame(game));
    // The game must be current before the load, because loading is what registers the model with
    // the current game's AI engine.
    GameContext::Get().SetCurrentGame(game);
    log.Clear();
    AIModel *loaded = LoadModel("Brain");
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(game->GetAIEngine()->IsAIModelRegistered(loaded));
    EXPECT_TRUE(log.Logged(kLogDebug, "Registered AIModel 'Brain'"));

    // Reload lets the engine go, empties the tables and reads the file again, which
    // registers the model anew.
    loaded->variables.AddKey(String("added"));
    // Without this, the "Registered" message of the first load would still satisfy the check after
    // Reload.
    log.Clear();
    ASSERT_TRUE(loaded->Reload());
    EXPECT_TRUE(log.Logged(kLogDebug, "Unregistered AIModel 'Brain'"));
    EXPECT_TRUE(log.Logged(kLogDebug, "Registered AIModel 'Brain'"));
    EXPECT_EQ(Keys(loaded->variables.keys), std::vector<std::string>{"x"});
    EXPECT_EQ(Keys(loaded->handlers.keys), std::vector<std::string>{"onInit"});
    EXPECT_TRUE(game->GetAIEngine()->IsAIModelRegistered(loaded));
    // Unset before the references are given back, so the context is not left set to a game this
    // test has finished with.
    GameContext::Get().SetCurrentGame(nullptr);
    loaded->Release();
    game->Release();
}
