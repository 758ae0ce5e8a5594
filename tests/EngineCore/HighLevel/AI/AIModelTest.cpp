// AI models: naming, chunk names, the source templates, the chunk walks, the script API
// names the chunks use, referenced resources and the editing operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AITestSupport.h"
#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/AIScriptPackageRegistry.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"

namespace
{
// Eighty dashes and a newline. Two dashes start a comment in Lua, so a rule line has no effect
// when the source is compiled.
const std::string kRule = std::string(80, '-') + "\n";

// Takes the length from the string's own count, so a comparison covers the whole text and does not
// stop at a zero inside it.
std::string StdText(const String &text)
{
    return std::string(text.GetBuffer(), text.GetCharCount());
}

// The source a new chunk gets: title, author, header and body between the rule lines.
std::string ExpectedSource(const std::string &title, const std::string &name, const std::string &author,
                           const std::string &header, const std::string &body)
{
    // The body goes in as it is, between two lines that hold a single tab. Nothing is added after
    // it, so a body has to bring its own newline if the closing tab is to stand on a separate
    // line.
    return kRule + title + name + "\n" + "--  Author........... : " + author + "\n" +
           "--  Description...... : \n" + kRule + "\n" + kRule + header + kRule + "\t\n" + body + "\t\n" +
           kRule + "end\n" + kRule;
}

// Keeps the list's order, so comparing with an expected vector checks the order of the walk as
// well as its contents.
std::vector<std::string> Names(const AIModel::ScriptList &list)
{
    std::vector<std::string> names;
    for (u32 i = 0; i < list.count; ++i)
        names.push_back(StdText(list.items[i]->GetName()));
    return names;
}

// Reads the keys in table order, which is by length first, not in the order they were added.
std::vector<std::string> Keys(const Array<String, kMemAI> &keys)
{
    std::vector<std::string> names;
    for (u32 i = 0; i < keys.count; ++i)
        names.push_back(StdText(keys.items[i]));
    return names;
}

// Puts the type number before the name, as in "5 Hero_Function_run", so one comparison covers
// type, name and order.
std::vector<std::string> Names(const ResourceReferenceList &list)
{
    std::vector<std::string> names;
    for (u32 i = 0; i < list.count; ++i)
        names.push_back(std::to_string(list.items[i].type) + " " + StdText(list.items[i].name));
    return names;
}

} // namespace

// Works with the kernel and its resource factory alone, without a game: the tests inspect models
// and chunk sources and run no script.
class AIModelTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        // The kernel is there only after the base SetUp, so the factory cannot be fetched earlier.
        factory = kernel->GetResourceFactory();
    }

    // The caller owns the returned reference and ends the test with Release.
    AIModel *NewModel(const char *name)
    {
        return static_cast<AIModel *>(factory->CreateResource(kResourceAIModel, String(name)));
    }
    // Gives null when no script has that name. The result is borrowed: looking a script up leaves
    // its reference count as it was, which the count checks below rely on.
    Script *FindScript(const std::string &name) const
    {
        return static_cast<Script *>(factory->FindResource(kResourceScript, String(name.c_str())));
    }
    // Saving a chunk needs the scripts folder below the data path.
    void MakeScriptsFolder() { ASSERT_TRUE(WriteData("Resources/Scripts/.keep", "")); }

    // Borrowed from the kernel, so it is not released here.
    ResourceFactory *factory = nullptr;
};

TEST_F(AIModelTest, TheFactoryCreatesModelsForTypeEight)
{
    // Instantiating takes a type and no name, which is why the short name and the folder are
    // expected to be empty below.
    Resource *resource = factory->InstantiateResource(kResourceAIModel);
    ASSERT_NE(resource, nullptr);
    AIModel *model = static_cast<AIModel *>(resource);
    EXPECT_EQ(model->GetType(), 8u);
    EXPECT_TRUE(model->HasFlag(Resource::kFlagSavable));
    EXPECT_EQ(model->modelFlags, 0u);
    EXPECT_EQ(model->runtimeFlags, 0u);
    EXPECT_EQ(model->instanceHook, nullptr);
    EXPECT_TRUE(model->shortName.IsEmpty());
    EXPECT_EQ(model->folder.count, 0u);
    model->Release();
}

TEST_F(AIModelTest, TheNameSplitsIntoFolderAndShortName)
{
    // The last slash is the one that splits. "A/B/Hero" gives the single folder entry "A/B", not
    // one entry for each part, and "Hero/" leaves an empty short name behind the folder "Hero".
    struct Case
    {
        const char *name;
        const char *shortName;
        const char *folder; // null: no folder entry
    };
    const Case cases[] = {
        {"Hero", "Hero", nullptr},
        {"A/B/Hero", "Hero", "A/B"},
        {"Hero/", "", "Hero"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        AIModel *model = NewModel(c.name);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(StdText(model->shortName), c.shortName);
        EXPECT_EQ(StdText(model->GetModelName()), c.shortName);
        // The array serves as an optional value with no entry or one. The check is fatal because
        // the next step reads entry 0.
        ASSERT_EQ(model->folder.count, c.folder ? 1u : 0u);
        if (c.folder)
        {
            EXPECT_EQ(StdText(model->folder.items[0]), c.folder);
        }
        model->Release();
    }

    // Renaming splits again: the old folder entry goes.
    AIModel *model = NewModel("A/B/Hero");
    // The model starts with one folder entry, "A/B", and the new name has no slash, so the count
    // has to fall from 1 to 0.
    model->SetName(String("Villain"));
    EXPECT_EQ(StdText(model->shortName), "Villain");
    EXPECT_EQ(model->folder.count, 0u);
    model->Release();
}

TEST_F(AIModelTest, AllocationFailureGivesNoModel)
{
    // The callback is a plain function pointer made from a lambda without captures, so it can
    // write only to variables with static storage. The start value differs from 0, so a channel of
    // 0 at the end proves that the callback ran.
    static u32 channel = 0xFFFFFFFFu;
    static std::string text;
    Log::SetErrorCallback(
        [](u32 c, const char *t)
        {
            channel = c;
            text = t;
        });
    // A pointer that is not null and is never followed: finding null afterwards shows that Create
    // wrote the result even though it failed.
    Resource *model = reinterpret_cast<Resource *>(1);
    // Armed directly before the call, so that the one failure hits the allocation inside Create
    // and not an earlier one.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(AIModel::Create(&model));
    // Removed before the checks, so that later messages no longer reach this test's statics.
    Log::SetErrorCallback(nullptr);
    EXPECT_EQ(model, nullptr);
    EXPECT_EQ(text, "Not enough memory to allocate AIModel");
    EXPECT_EQ(channel, 0u);
}

TEST_F(AIModelTest, ChunkNamesStartWithTheFullResourceName)
{
    // The name has a folder on purpose: script names keep "Monsters/Orc" whole, while the function
    // headers checked further down use "Orc".
    AIModel *model = NewModel("Monsters/Orc");
    ASSERT_TRUE(model->AddFunction(String("run"), String(""), String("")));
    ASSERT_TRUE(model->AddHandler(String("onHit"), String("nDamage"), true, String(""), String("")));
    ASSERT_TRUE(model->AddState(String("Idle"), String(""), String(""), String(""), String("")));
    EXPECT_EQ(StdText(model->functions.values.items[0]->GetName()), "Monsters/Orc_Function_run");
    EXPECT_EQ(StdText(model->handlers.values.items[0].chunk->GetName()), "Monsters/Orc_Handler_onHit");
    // A reference into the table's storage. It stays usable because no state is added to the model
    // after this line.
    const AIModelState &state = model->states.values.items[0];
    EXPECT_EQ(StdText(state.onEnter->GetName()), "Monsters/Orc_State_Idle_onEnter");
    EXPECT_EQ(StdText(state.onLoop->GetName()), "Monsters/Orc_State_Idle_onLoop");
    EXPECT_EQ(StdText(state.onLeave->GetName()), "Monsters/Orc_State_Idle_onLeave");

    // The chunks run with the folder's table as their globals, so the functions they define
    // are named on the short name: a slash is no part of a Lua name.
    const std::pair<Script *, const char *> headers[] = {
        {model->functions.values.items[0], "\nfunction Orc.run ( )\n"},
        {model->handlers.values.items[0].chunk, "\nfunction Orc.onHit ( nDamage )\n"},
        {state.onEnter, "\nfunction Orc.Idle_onEnter ( )\n"},
        {state.onLeave, "\nfunction Orc.Idle_onLeave ( )\n"},
    };
    // The newlines at both ends of the searched text make it match a whole line, so a header with
    // extra characters before or after it would not be found.
    for (const auto &header : headers)
        EXPECT_NE(StdText(header.first->GetSource()).find(header.second), std::string::npos)
            << header.second << StdText(header.first->GetSource());
    model->Release();
}

TEST_F(AIModelTest, NewEntriesGetTheTemplatesAndAreSaved)
{
    // Has to come before the first Add call, since each one saves its chunks right away.
    MakeScriptsFolder();
    AIModel *model = NewModel("Hero");
    // Cleared so that the flag seen after the next call can only come from AddFunction.
    model->SetModified(false);

    ASSERT_TRUE(model->AddFunction(String("run"), String("Ann"), String("\tlocal x = 1\n")));
    EXPECT_TRUE(model->HasFlag(Resource::kFlagModified));
    Script *function = FindScript("Hero_Function_run");
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(model->functions.values.items[0], function);
    const std::string functionText = ExpectedSource("--  Function......... : ", "run", "Ann",
                                                    "function Hero.run ( )\n", "\tlocal x = 1\n");
    EXPECT_EQ(StdText(function->GetSource()), functionText);
    // The file is compared with the same text as the script in memory, so saving must neither
    // convert line ends nor add anything.
    EXPECT_EQ(ReadData("Resources/Scripts/Hero_Function_run.lua"), functionText);
    EXPECT_FALSE(function->IsModified()) << "saved";
    EXPECT_EQ(function->GetRefCount(), 1u) << "the entry holds the only reference";

    ASSERT_TRUE(
        model->AddHandler(String("onHit"), String("nDamage, hOther"), true, String("Bob"), String("")));
    // The third argument decides the custom flag: true for onHit sets kFlagCustom, false here
    // leaves the flags at 0.
    ASSERT_TRUE(model->AddHandler(String("onInit"), String(""), false, String("Bob"), String("init ( )\n")));
    // Looked up after both handlers are in, since a pointer into the table taken earlier might not
    // survive another insertion.
    const AIModelHandler *hit = model->handlers.FindValue(String("onHit"));
    const AIModelHandler *init = model->handlers.FindValue(String("onInit"));
    ASSERT_TRUE(hit && init);
    EXPECT_EQ(hit->flags, AIModelHandler::kFlagCustom);
    EXPECT_EQ(init->flags, 0u);
    EXPECT_EQ(StdText(hit->chunk->GetSource()),
              ExpectedSource("--  Handler.......... : ", "onHit", "Bob",
                             "function Hero.onHit ( nDamage, hOther )\n", ""));
    // The parameter text is placed between "( " and " )", so an empty list leaves two spaces in a
    // handler header. Functions and states take no parameters and get "( )" with one.
    EXPECT_EQ(StdText(init->chunk->GetSource()), ExpectedSource("--  Handler.......... : ", "onInit", "Bob",
                                                                "function Hero.onInit (  )\n", "init ( )\n"));
    EXPECT_EQ(ReadData("Resources/Scripts/Hero_Handler_onHit.lua"), StdText(hit->chunk->GetSource()));

    ASSERT_TRUE(model->AddState(String("Idle"), String("Cy"), String("enter ( )\n"), String("loop ( )\n"),
                                String("leave ( )\n")));
    const AIModelState *idle = model->states.FindValue(String("Idle"));
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->emptyFlags, 0u);
    const char *const parts[3] = {"onEnter", "onLoop", "onLeave"};
    const char *const bodies[3] = {"enter ( )\n", "loop ( )\n", "leave ( )\n"};
    // The index runs through enter, loop and leave, the same order in which AddState takes the
    // bodies and GetChunk numbers the chunks.
    for (u32 which = 0; which < 3; ++which)
    {
        SCOPED_TRACE(parts[which]);
        Script *chunk = idle->GetChunk(which);
        // The title line names the state, "Idle", in all three chunks; just the function header
        // tells them apart, as in "Hero.Idle_onLoop".
        const std::string text =
            ExpectedSource("--  State............ : ", "Idle", "Cy",
                           std::string("function Hero.Idle_") + parts[which] + " ( )\n", bodies[which]);
        EXPECT_EQ(StdText(chunk->GetSource()), text);
        EXPECT_EQ(ReadData(std::string("Resources/Scripts/Hero_State_Idle_") + parts[which] + ".lua"), text);
        // The creating reference has been given up by now, so the state alone keeps the chunk
        // alive.
        EXPECT_EQ(chunk->GetRefCount(), 1u);
    }
    model->Release();
}

TEST_F(AIModelTest, TheFirstTemplateLinesByteForByte)
{
    AIModel *model = NewModel("Hero");
    // The body has no newline at its end, so the template's tab follows it on the same line. This
    // shows that the body is inserted unchanged.
    ASSERT_TRUE(model->AddFunction(String("run"), String("Ann"), String("go ( )")));
    const std::string text = StdText(model->functions.values.items[0]->GetSource());
    // Spelled out in full instead of built with ExpectedSource, so a mistake in that helper cannot
    // hide one in the template.
    EXPECT_EQ(text, "--------------------------------------------------------------------------------\n"
                    "--  Function......... : run\n"
                    "--  Author........... : Ann\n"
                    "--  Description...... : \n"
                    "--------------------------------------------------------------------------------\n"
                    "\n"
                    "--------------------------------------------------------------------------------\n"
                    "function Hero.run ( )\n"
                    "--------------------------------------------------------------------------------\n"
                    "\t\n"
                    "go ( )"
                    "\t\n"
                    "--------------------------------------------------------------------------------\n"
                    "end\n"
                    "--------------------------------------------------------------------------------\n");
    model->Release();
}

TEST_F(AIModelTest, AChunkThatCannotBeSavedStaysModified)
{
    // No scripts folder: the save fails, the entry is added all the same.
    AIModel *model = NewModel("Hero");
    ASSERT_TRUE(model->AddFunction(String("run"), String(""), String("")));
    // Exactly one warning is expected, for the one chunk that was added; adding still reports
    // success.
    EXPECT_EQ(LogCapture::Count(log.warnings, "Could not save script 'Hero_Function_run'"), 1u);
    EXPECT_TRUE(model->functions.values.items[0]->IsModified());
    // Clears the model's own flag, but not the chunk's. The model still counts as modified,
    // because IsModified asks the chunks too.
    model->SetModified(false);
    EXPECT_TRUE(model->IsModified()) << "a modified chunk makes the model modified";
    model->Release();
}

TEST_F(AIModelTest, AnEmptyOrPresentNameAddsNothing)
{
    AIModel *model = NewModel("Hero");
    ASSERT_TRUE(model->AddFunction(String("run"), String(""), String("")));
    ASSERT_TRUE(model->AddHandler(String("onInit"), String(""), false, String(""), String("")));
    ASSERT_TRUE(model->AddState(String("Idle"), String(""), String(""), String(""), String("")));
    // Kept to show later that a refused call has not swapped the chunk of the existing entry for a
    // new one.
    Script *run = model->functions.values.items[0];
    Script *init = model->handlers.values.items[0].chunk;
    const u32 scripts = factory->GetResourceCount(kResourceScript);
    // One function, one handler and three chunks for the state make five.
    ASSERT_EQ(scripts, 5u);

    // Each refused call gets an author and a body that differ from the first, and must still leave
    // the entry alone.
    for (const char *name : {"", "run"})
        EXPECT_FALSE(model->AddFunction(String(name), String("x"), String("y"))) << name;
    for (const char *name : {"", "onInit"})
        EXPECT_FALSE(model->AddHandler(String(name), String(""), true, String("x"), String("y"))) << name;
    for (const char *name : {"", "Idle"})
        EXPECT_FALSE(model->AddState(String(name), String("x"), String(""), String(""), String(""))) << name;

    EXPECT_EQ(model->functions.keys.count, 1u);
    EXPECT_EQ(model->handlers.keys.count, 1u);
    EXPECT_EQ(model->states.keys.count, 1u);
    // Counting the keys is not enough: an entry could keep its key and get another chunk, so the
    // pointers are compared as well.
    EXPECT_EQ(model->functions.values.items[0], run);
    EXPECT_EQ(model->handlers.values.items[0].chunk, init);
    EXPECT_EQ(factory->GetResourceCount(kResourceScript), scripts) << "no created script is left behind";
    // A refused call must not leave an extra reference on the chunk that was already there.
    EXPECT_EQ(run->GetRefCount(), 1u);
    model->Release();
}

TEST_F(AIModelTest, EngineHandlerAndReservedFunctionNames)
{
    const char *const engineHandlers[] = {"onInit",
                                          "onEnterFrame",
                                          "onMouseMove",
                                          "onMouseWheel",
                                          "onMouseButtonDown",
                                          "onMouseButtonUp",
                                          "onKeyboardKeyDown",
                                          "onKeyboardKeyUp",
                                          "onJoypadStickMove",
                                          "onJoypadButtonDown",
                                          "onJoypadButtonPressureChange",
                                          "onJoypadButtonUp",
                                          "onJoypadMove",
                                          "onJoypadIRMove",
                                          "onSensorCollision",
                                          "onSensorCollisionBegin",
                                          "onSensorCollisionEnd",
                                          "onActivate",
                                          "onDeactivate",
                                          "onUserEnterSession",
                                          "onUserLeaveSession",
                                          "onUserEnterScene",
                                          "onUserLeaveScene",
                                          "onTouchSequenceBegin",
                                          "onTouchSequenceChange",
                                          "onTouchSequenceEnd",
                                          "onApplicationWillQuit",
                                          "onApplicationWillPause",
                                          "onApplicationHasResumed"};
    // Fails the build when an entry is added or dropped without adjusting the number, so the loop
    // below cannot quietly cover fewer events.
    static_assert(sizeof(engineHandlers) / sizeof(engineHandlers[0]) == 29, "29 engine events");
    for (const char *name : engineHandlers)
        EXPECT_FALSE(AIModel::IsCustomHandlerName(String(name))) << name;
    // The comparison is exact: a different case, a trailing space or an extra letter already makes
    // a name custom, and so does an empty one. "onEnter" belongs to states and is no engine event.
    for (const char *name : {"onHit", "", "oninit", "onInit ", "onInitX", "onEnter"})
        EXPECT_TRUE(AIModel::IsCustomHandlerName(String(name))) << "'" << name << "'";

    const char *const reserved[] = {"setBaseVariable", "getLinkedObject", "getLinkedUser",
                                    "changeState",     "sendStateChange", "postStateChange",
                                    "sendEvent",       "postEvent",       "callNativePluginFunction"};
    for (const char *name : reserved)
        EXPECT_FALSE(AIModel::IsFunctionNameAllowed(String(name))) << name;
    // Names that merely contain or resemble a reserved one are allowed, such as "sendEvents"
    // beside "sendEvent". The empty name passes here too; it is AddFunction that turns it down.
    for (const char *name : {"setget", "run", "sendEvents", ""})
        EXPECT_TRUE(AIModel::IsFunctionNameAllowed(String(name))) << "'" << name << "'";
}

TEST_F(AIModelTest, HandlersThatAreCustomOrEmptyAreNotEnabled)
{
    AIModel *model = NewModel("Hero");
    // Keys added directly have no chunk and no flags. onInit still counts as enabled, so the
    // answer depends on the entry and its flags, not on a chunk being set.
    model->handlers.AddKey(String("onInit"));
    model->handlers.AddKey(String("onEnterFrame"));
    model->handlers.AddKey(String("onActivate"));
    model->handlers.FindValue(String("onEnterFrame"))->flags = AIModelHandler::kFlagCustom;
    model->handlers.FindValue(String("onActivate"))->flags = AIModelHandler::kFlagEmpty;
    EXPECT_TRUE(model->HasEnabledHandler("onInit"));
    EXPECT_FALSE(model->HasEnabledHandler("onEnterFrame"));
    EXPECT_FALSE(model->HasEnabledHandler("onActivate"));
    // A handler the model does not have is simply not enabled.
    EXPECT_FALSE(model->HasEnabledHandler("onDeactivate"));
    model->Release();
}

TEST_F(AIModelTest, ChunkScriptsAreListedStatesFunctionsHandlersInKeyOrder)
{
    AIModel *model = NewModel("M");
    AIModel::ScriptList list;
    // The list starts with a leftover entry, to show that collecting empties it first, even when
    // there is nothing to collect and the result is false.
    list.Add(nullptr);
    EXPECT_FALSE(model->CollectChunkScripts(list));
    EXPECT_EQ(list.count, 0u);
    EXPECT_NE(list.capacity, 0u) << "the storage is kept";

    // Keys order by length first: A before BB, g before ff, on before onZ.
    for (const char *state : {"BB", "A"})
        model->AddState(String(state), String(""), String(""), String(""), String(""));
    // Added longest first, against the table's order, so the expected list below cannot match by
    // following the order of insertion.
    for (const char *function : {"ff", "g"})
        model->AddFunction(String(function), String(""), String(""));
    for (const char *handler : {"onZ", "on"})
        model->AddHandler(String(handler), String(""), true, String(""), String(""));
    model->functions.AddKey(String("h")); // no chunk
    // Leaves out just this one chunk; onEnter and onLeave of the same state are still listed.
    model->states.FindValue(String("A"))->emptyFlags = AIModelState::kEmptyOnLoop;
    // The flag is added to the custom one already set, and being empty is enough to keep the chunk
    // off the list.
    model->handlers.FindValue(String("onZ"))->flags |= AIModelHandler::kFlagEmpty;

    EXPECT_TRUE(model->CollectChunkScripts(list));
    const std::vector<std::string> expected = {
        "M_State_A_onEnter",  "M_State_A_onLeave", "M_State_BB_onEnter", "M_State_BB_onLoop",
        "M_State_BB_onLeave", "M_Function_g",      "M_Function_ff",      "M_Handler_on"};
    // Of the twelve entries that could appear, counting h, three drop out: A's onLoop as empty, h
    // for lack of a chunk and onZ as empty. With h never having a script, eight of nine remaining
    // slots would be too many to guess, so the full list is compared.
    EXPECT_EQ(Names(list), expected);
    model->Release();
}

TEST_F(AIModelTest, APIUsageComesFromTheIdentifiersOfTheCompiledChunks)
{
    // The packages are declared before the registry and so are destroyed after it, which keeps the
    // pointers it holds valid.
    TestPackage object("object", {Function("translate"), Function("getName")}, {Constant("kGlobalSpace")});
    TestPackage hud("hud", {Function("setComponentVisible")}, {Constant("kAlignCenter")});
    TestPackage sound("sound", {Function("play")}, {});
    AIScriptPackageRegistry registry;
    // Emptied first, so that the three packages added below are all that a name can match.
    registry.Clear(false);
    AIScriptPackage *const packages[] = {&object, &hud, &sound};
    for (AIScriptPackage *package : packages)
        registry.AddUnique(package);

    AIModel *model = NewModel("Hero");
    model->AddFunction(String("run"), String(""), String(""));
    model->AddHandler(String("onSound"), String(""), true, String(""), String(""));
    model->AddState(String("Idle"), String(""), String(""), String(""), String(""));
    // "getName" has no terminating zero and "play" names a function of a package the
    // chunks never name: neither counts. "sound" lives only in a chunk flagged empty.
    static const char bytes[] = "\x1bLua\0object\0trans_late\0hud\0kAlignCenter\0play\0getName";
    // The length leaves out the zero that the compiler puts after the literal, so "getName" ends
    // the data unterminated. Passing a length also keeps the zeros in between, where a plain C
    // string would stop at the first.
    SetCompiled(model->functions.values.items[0], std::string(bytes, sizeof(bytes) - 1));
    // The length of 6 takes in the zero after the five letters of "sound"; the scan needs it to
    // accept the name.
    SetCompiled(model->handlers.values.items[0].chunk, std::string("sound\0", 6));
    model->handlers.values.items[0].flags |= AIModelHandler::kFlagEmpty;
    model->states.values.items[0].onLoop->SetSource(String("x")); // a source alone is not scanned

    // The result joins package and member names: "object" and "translate" together give
    // "object.translate", while "play" has no partner as long as "sound" is not scanned.
    ASSERT_TRUE(model->CollectAPIUsage(&registry));
    // The bytes hold "trans_late", yet the expected name is "translate", so the match has to pass
    // over the underscore.
    EXPECT_EQ(Keys(model->apiFunctions.keys), std::vector<std::string>({"object.translate"}));
    EXPECT_EQ(Keys(model->apiConstants.keys), std::vector<std::string>({"hud.kAlignCenter"}));
    EXPECT_EQ(model->apiFunctions.values.items[0].package, &object);
    // The tables point at the packages' own records and do not copy them, so a package must live
    // as long as these results are used.
    EXPECT_EQ(model->apiFunctions.values.items[0].record, object.GetFunction(0));
    EXPECT_EQ(model->apiConstants.values.items[0].package, &hud);
    EXPECT_EQ(model->apiConstants.values.items[0].record, hud.GetConstant(0));

    // Collecting again starts afresh; the handler's chunk now counts.
    model->handlers.values.items[0].flags = AIModelHandler::kFlagCustom;
    ASSERT_TRUE(model->CollectAPIUsage(&registry));
    // "sound" comes from the handler's chunk and "play" from the function's, so names are combined
    // across chunks. The shorter key, "sound.play", stands first.
    EXPECT_EQ(Keys(model->apiFunctions.keys), std::vector<std::string>({"sound.play", "object.translate"}));
    // Still one: a second pass neither repeats the constant nor adds to the old results.
    EXPECT_EQ(model->apiConstants.keys.count, 1u);

    // Without a registry the tables are emptied.
    EXPECT_TRUE(model->CollectAPIUsage(nullptr));
    EXPECT_EQ(model->apiFunctions.keys.count, 0u);
    EXPECT_EQ(model->apiConstants.keys.count, 0u);

    // Of the built-in packages' records, sound's play and object's translate are named here.
    EXPECT_TRUE(model->CollectAPIUsage(AIContext::Get().scriptPackageRegistry));
    // The same names are now matched against the engine's own registry. Constants are not checked
    // here.
    EXPECT_EQ(Keys(model->apiFunctions.keys), std::vector<std::string>({"sound.play", "object.translate"}));
    model->Release();
}

TEST_F(AIModelTest, CompiledCodeIsReleasedOnce)
{
    AIModel *model = NewModel("Hero");
    model->AddFunction(String("run"), String(""), String(""));
    model->AddHandler(String("onInit"), String(""), false, String(""), String(""));
    model->AddState(String("Idle"), String(""), String(""), String(""), String(""));
    // An empty flag keeps a chunk out of the collected lists, but its compiled code has to be
    // freed all the same.
    model->states.values.items[0].emptyFlags = AIModelState::kEmptyOnEnter; // released too
    // Filled by hand, since CollectChunkScripts would skip the chunk flagged empty. Entries 0 to 2
    // are the state's, 3 is the function's and 4 the handler's.
    AIModel::ScriptList chunks;
    for (u32 which = 0; which < 3; ++which)
        chunks.Add(model->states.values.items[0].GetChunk(which));
    chunks.Add(model->functions.values.items[0]);
    chunks.Add(model->handlers.values.items[0].chunk);
    for (u32 i = 0; i < chunks.count; ++i)
        SetCompiled(chunks.items[i], "code");

    model->ReleaseChunkCode();
    // Masked, so that other runtime flags do not matter here.
    EXPECT_EQ(model->runtimeFlags & AIModel::kRuntimeCodeReleased, AIModel::kRuntimeCodeReleased);
    for (u32 i = 0; i < chunks.count; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(chunks.items[i]->GetCompiled().GetSize(), 0u);
        EXPECT_EQ(chunks.items[i]->GetCompiled().GetData(), nullptr) << "the storage is freed";
        EXPECT_FALSE(chunks.items[i]->GetSource().IsEmpty()) << "the source stays";
    }

    // Gives the function's chunk new code after the release. The second call finds the released
    // flag set and leaves it alone, so the 8 bytes of "reloaded" remain.
    SetCompiled(chunks.items[3], "reloaded");
    model->ReleaseChunkCode();
    EXPECT_EQ(chunks.items[3]->GetCompiled().GetSize(), 8u);
    model->Release();
}

TEST_F(AIModelTest, EmptyFlagsFollowTheChunksBodies)
{
    AIModel *model = NewModel("Hero");
    // Enter has no body and leave has just a comment, so both count as empty; the assignment in
    // loop does not.
    model->AddState(String("Idle"), String(""), String(""), String("x = 1\n"), String("-- nothing yet\n"));
    // The dashes stand inside a string literal, so they start no comment and the leave chunk is
    // not empty.
    model->AddState(String("Walk"), String(""), String("go ( )\n"), String(""), String("s = \"--\"\n"));
    // A block comment that runs over two lines, with blanks around it, is still an empty body.
    model->AddHandler(String("onInit"), String(""), false, String(""), String("  --[[ later\n ]]\n"));
    model->AddHandler(String("onHit"), String("n"), true, String(""), String("hit ( n )\n"));
    AIModelState *walk = model->states.FindValue(String("Walk"));
    // With no chunk at all the loop counts as empty, unlike a chunk that exists but has no source.
    walk->SetOnLoop(nullptr);
    // A chunk without source cannot be judged: its bit is cleared.
    Script *loose = static_cast<Script *>(factory->CreateResource(kResourceScript, String("Loose")));
    walk->SetOnEnter(loose);
    loose->Release();
    // The bit is set beforehand, because otherwise its being cleared could not be seen.
    walk->emptyFlags = AIModelState::kEmptyOnEnter;
    // With every low bit set, the result of 0xFE shows that the refresh clears the lowest bit and
    // keeps the other seven.
    model->modelFlags = 0xFF;
    model->SetModified(false);

    model->RefreshEmptyChunkFlags();
    EXPECT_EQ(model->states.FindValue(String("Idle"))->emptyFlags,
              AIModelState::kEmptyOnEnter | AIModelState::kEmptyOnLeave);
    EXPECT_EQ(walk->emptyFlags, AIModelState::kEmptyOnLoop);
    EXPECT_EQ(model->handlers.FindValue(String("onInit"))->flags, AIModelHandler::kFlagEmpty);
    // The handler is not empty, and its custom flag survives the refresh.
    EXPECT_EQ(model->handlers.FindValue(String("onHit"))->flags, AIModelHandler::kFlagCustom);
    EXPECT_EQ(model->modelFlags, 0xFEu);
    EXPECT_TRUE(model->HasFlag(Resource::kFlagModified));

    // Nothing changes the second time: the model stays unmodified.
    model->SetModified(false);
    model->RefreshEmptyChunkFlags();
    EXPECT_FALSE(model->HasFlag(Resource::kFlagModified));
    model->Release();
}

TEST_F(AIModelTest, ReferencedChunksAndTemplates)
{
    // The chunks must be saved and so unmodified, or the query for modified resources near the end
    // would list all of them.
    MakeScriptsFolder();
    AIModel *model = NewModel("Hero");
    model->AddHandler(String("onInit"), String(""), false, String(""), String(""));
    model->AddFunction(String("run"), String(""), String(""));
    model->AddState(String("Idle"), String(""), String(""), String(""), String(""));
    model->states.values.items[0].emptyFlags = 7; // does not matter here

    XMLTemplate *menu =
        static_cast<XMLTemplate *>(factory->CreateResource(kResourceXMLTemplate, String("Menus/Main")));
    ASSERT_NE(menu, nullptr);
    menu->SetText(String("<menu/>"));
    XMLObject fromTemplate, parsed;
    // Both objects hold the same markup, but just this one is tied to a template. The parsed one
    // has no resource behind it and must add no reference.
    ASSERT_TRUE(fromTemplate.SetTemplate(menu));
    ASSERT_TRUE(parsed.Parse("<menu/>"));
    model->variables.AddKey(String("menu"));
    model->variables.AddKey(String("text"));
    model->SetVariableXML(0, fromTemplate);
    model->SetVariableXML(1, parsed);

    // States come first, then functions, then handlers, the same order as in the chunk list; 5 is
    // the type number of scripts.
    const std::vector<std::string> chunks = {"5 Hero_State_Idle_onEnter", "5 Hero_State_Idle_onLoop",
                                             "5 Hero_State_Idle_onLeave", "5 Hero_Function_run",
                                             "5 Hero_Handler_onInit"};
    ResourceReferenceList list;
    EXPECT_TRUE(model->GetReferencedResources(kResourceScript, list, false));
    EXPECT_EQ(Names(list), chunks);

    list.Clear(true);
    EXPECT_TRUE(model->GetReferencedResources(kResourceXMLTemplate, list, false));
    EXPECT_EQ(Names(list), std::vector<std::string>({"6 Menus/Main"}));

    list.Clear(true);
    // No reference of type 7 exists, so the call reports false and the list stays empty.
    EXPECT_FALSE(model->GetReferencedResources(7, list, false));
    EXPECT_EQ(list.count, 0u);

    list.Clear(true);
    EXPECT_TRUE(model->GetReferencedResources(Resource::kAllTypes, list, false));
    // With all types asked for, the scripts come before the templates.
    std::vector<std::string> all = chunks;
    all.push_back("6 Menus/Main");
    EXPECT_EQ(Names(list), all);

    // Only what is modified: nothing, then one chunk and the template.
    list.Clear(true);
    // The template has been modified by SetText, so its flag is cleared to reach a state where
    // nothing is reported.
    menu->SetModified(false);
    EXPECT_FALSE(model->GetReferencedResources(Resource::kAllTypes, list, true));
    EXPECT_EQ(list.count, 0u);
    model->functions.values.items[0]->SetModified(true);
    menu->SetModified(true);
    EXPECT_TRUE(model->GetReferencedResources(Resource::kAllTypes, list, true));
    EXPECT_EQ(Names(list), std::vector<std::string>({"5 Hero_Function_run", "6 Menus/Main"}));

    model->Release();
    // The test still holds the reference it got on creating the template, apart from any the
    // model's variable held.
    menu->Release();
}

TEST_F(AIModelTest, ModifiedWhenAChunkIsModified)
{
    MakeScriptsFolder();
    AIModel *model = NewModel("Hero");
    model->AddState(String("Idle"), String(""), String(""), String(""), String(""));
    // AddState marks the model itself, so the flag has to be cleared before the chunk's effect can
    // be seen alone.
    model->SetModified(false);
    EXPECT_FALSE(model->IsModified());
    model->states.values.items[0].onLeave->SetModified(true);
    EXPECT_TRUE(model->IsModified());
    // IsModified is worked out from the chunk at the time of asking; the model's own flag stays
    // clear.
    EXPECT_FALSE(model->HasFlag(Resource::kFlagModified));
    model->Release();
}

TEST_F(AIModelTest, RemovingAndClearingReleaseTheChunks)
{
    AIModel *model = NewModel("Hero");
    model->AddFunction(String("run"), String(""), String(""));
    model->AddFunction(String("jump"), String(""), String(""));
    model->AddState(String("Idle"), String(""), String(""), String(""), String(""));
    model->AddHandler(String("onInit"), String(""), false, String(""), String(""));
    model->AddHandler(String("onHit"), String(""), true, String(""), String(""));
    model->variables.AddKey(String("speed"));

    // An absent name changes nothing but still marks the model modified.
    model->SetModified(false);
    model->RemoveFunction(String("walk"));
    EXPECT_TRUE(model->HasFlag(Resource::kFlagModified));
    EXPECT_EQ(model->functions.keys.count, 2u);

    // The entry holds one reference and the next line adds another. Removing the function drops
    // the entry's, so one is left and the script survives, while run goes with its last.
    Script *jump = FindScript("Hero_Function_jump");
    jump->AddRef(); // held elsewhere too
    model->RemoveFunction(String("jump"));
    model->RemoveFunction(String("run"));
    EXPECT_EQ(model->functions.keys.count, 0u);
    EXPECT_EQ(FindScript("Hero_Function_run"), nullptr) << "destroyed with its last reference";
    EXPECT_EQ(jump->GetRefCount(), 1u);
    jump->Release();

    // Removing by position takes the whole state away, and its chunks are released with it.
    model->RemoveStateAt(0);
    EXPECT_EQ(model->states.keys.count, 0u);
    EXPECT_EQ(FindScript("Hero_State_Idle_onLoop"), nullptr);

    model->SetModified(false);
    // A position outside the table is tolerated and leaves both handlers in place, but marks the
    // model modified just as an absent name does.
    model->RemoveHandlerAt(5); // past the end
    EXPECT_TRUE(model->HasFlag(Resource::kFlagModified));
    EXPECT_EQ(model->handlers.keys.count, 2u);
    model->RemoveHandler(String("onHit"));
    EXPECT_EQ(FindScript("Hero_Handler_onHit"), nullptr);
    model->ClearHandlers();
    EXPECT_EQ(model->handlers.keys.count, 0u);
    // Covers every chunk made in this test, including the enter and leave chunks that were not
    // looked up one by one.
    EXPECT_EQ(factory->GetResourceCount(kResourceScript), 0u);

    model->RemoveVariable(String("speed"));
    EXPECT_EQ(model->variables.keys.count, 0u);
    model->Release();
}

TEST_F(AIModelTest, ReleasingTheModelReleasesItsChunks)
{
    AIModel *model = NewModel("Hero");
    model->AddFunction(String("run"), String(""), String(""));
    model->AddState(String("Idle"), String(""), String(""), String(""), String(""));
    model->AddHandler(String("onInit"), String(""), false, String(""), String(""));
    // The lookup adds no reference, so the next line takes one to keep this chunk alive beyond the
    // model.
    Script *kept = FindScript("Hero_State_Idle_onLoop");
    kept->AddRef();
    ASSERT_EQ(factory->GetResourceCount(kResourceScript), 5u);

    model->Release();
    // The factory no longer finds the model once its last reference is gone.
    EXPECT_EQ(factory->FindResource(kResourceAIModel, String("Hero")), nullptr);
    EXPECT_EQ(factory->GetResourceCount(kResourceScript), 1u) << "only the script held elsewhere stays";
    EXPECT_EQ(FindScript("Hero_State_Idle_onLoop"), kept);
    EXPECT_EQ(kept->GetRefCount(), 1u);
    kept->Release();
    EXPECT_EQ(factory->GetResourceCount(kResourceScript), 0u);
}

TEST_F(AIModelTest, VariableValuesAndEditorFields)
{
    AIModel *model = NewModel("Hero");
    model->variables.AddKey(String("v"));
    // Refers to the entry itself, so each change below is visible through it. No further variable
    // is added, so the storage it points into stays in place.
    const AIModelVariable &variable = model->variables.values.items[0];
    EXPECT_EQ(variable.value.type, AIVariable::kTypeNumber) << "a new variable is the number 0";
    EXPECT_EQ(variable.value.number, 0.0f);

    model->SetVariableNumber(0, 2.5f);
    EXPECT_EQ(variable.value.number, 2.5f);
    model->SetVariableBoolean(0, true);
    EXPECT_EQ(variable.value.type, AIVariable::kTypeBoolean);
    EXPECT_EQ(variable.value.boolean, 1u);
    model->SetVariableString(0, String("hello"));
    EXPECT_EQ(variable.value.type, AIVariable::kTypeString);
    EXPECT_STREQ(variable.value.stringBuffer, "hello");

    AIVariable::Table items;
    items.AddEmpty(true);
    items.items[0].SetString(String("first"));
    model->SetVariableTable(0, items);
    // Changes the source after it was handed over; the variable must go on showing "first".
    items.items[0].SetString(String("changed"));
    ASSERT_EQ(variable.value.type, AIVariable::kTypeTable);
    ASSERT_EQ(variable.value.table->count, 1u);
    EXPECT_STREQ(variable.value.table->items[0].stringBuffer, "first") << "a deep copy";

    AIVariable::Hashtable table;
    AIVariable entry;
    entry.SetString(String("x"));
    table.Add(String("key"), entry);
    model->SetVariableHashtable(0, table);
    ASSERT_EQ(variable.value.type, AIVariable::kTypeHashtable);
    ASSERT_EQ(variable.value.hashtable->keys.count, 1u);
    EXPECT_STREQ(variable.value.hashtable->values.items[0].stringBuffer, "x");

    XMLObject document;
    ASSERT_TRUE(document.Parse("<a b=\"1\"/>"));
    model->SetVariableXML(0, document);
    ASSERT_EQ(variable.value.type, AIVariable::kTypeXML);
    String written, expected;
    // Both documents are written out and the texts compared, so the way the original string was
    // formatted plays no part.
    ASSERT_TRUE(variable.value.xml->ToString(written));
    ASSERT_TRUE(document.ToString(expected));
    EXPECT_EQ(StdText(written), StdText(expected));

    // The variable held a table earlier in this test, then other types. Setting the type again
    // must not bring the old entry back.
    model->SetVariableType(0, AIVariable::kTypeTable);
    ASSERT_EQ(variable.value.type, AIVariable::kTypeTable);
    EXPECT_EQ(variable.value.table->count, 0u) << "a fresh payload";

    model->SetVariableEditorText(0, String("Speed"));
    model->SetVariableEditorNote(0, String("m/s"));
    model->SetVariableEditorByte(0, 9);
    EXPECT_EQ(StdText(variable.editorText), "Speed");
    EXPECT_EQ(StdText(variable.editorNote), "m/s");
    EXPECT_EQ(variable.editorByte, 9u);
    // The stored bit is the reverse of the argument: false sets it to 1 and true clears it to 0.
    model->SetVariableEditorFlag(0, false);
    EXPECT_EQ(variable.editorFlags, 1u);
    model->SetVariableEditorFlag(0, true);
    EXPECT_EQ(variable.editorFlags, 0u);

    model->AddState(String("Walk"), String(""), String(""), String(""), String(""));
    model->AddState(String("Idle"), String(""), String(""), String(""), String(""));
    model->SetModified(false);
    // Positions follow the key order, not the order of adding. Both names have four letters, so
    // "Idle" is at 0 and "Walk" at 1, although Walk was added first.
    model->SetInitialStateAt(1);
    EXPECT_EQ(StdText(model->initialState), "Walk");
    EXPECT_TRUE(model->HasFlag(Resource::kFlagModified));
    model->Release();
}

TEST_F(AIModelTest, CopyingFailsOnThisPlatformAndChangesNothing)
{
    // The chunk must be saved here, or it would stay modified and the last check on the model
    // could not hold.
    MakeScriptsFolder();
    AIModel *model = NewModel("Hero");
    model->AddFunction(String("run"), String(""), String(""));
    model->SetModified(false);
    const u32 scripts = factory->GetResourceCount(kResourceScript);

    EXPECT_FALSE(model->CopyAs(String("Copy")));
    // The same copy is tried through the factory, which reports the failure with null.
    EXPECT_EQ(factory->CopyResourceFile(kResourceAIModel, String("Hero"), String("Copy")), nullptr);
    EXPECT_EQ(factory->FindResource(kResourceAIModel, String("Copy")), nullptr);
    // The count and the lookups together show that no half-made copy, neither model nor script, is
    // left registered.
    EXPECT_EQ(factory->GetResourceCount(kResourceScript), scripts);
    EXPECT_EQ(FindScript("Copy_Function_run"), nullptr);
    EXPECT_EQ(ReadData("Resources/Scripts/Copy_Function_run.lua"), "");
    EXPECT_EQ(model->functions.keys.count, 1u);
    // The failed attempts must not mark the source model as modified either.
    EXPECT_FALSE(model->IsModified());
    model->Release();
}
