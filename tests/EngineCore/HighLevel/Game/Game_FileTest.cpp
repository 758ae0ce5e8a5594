// Game file: the current version written and read back, every older layout read from bytes
// built here, the warnings of bad entries, refusals, and damaged counts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFileBytes.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"

namespace
{
// Options of the file, in file order.
const u32 kFileOptions[15] = {1, 4, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 23, 24};

// A scene reference as the file stores it. The flags word is written from version 10 on; an older
// fixture loses it and the scene is expected to load with flags 0.
struct SceneEntry
{
    std::string name;
    u32 flags;
};

// What a fixture holds; each version writes the part its layout has.
struct GameContent
{
    u32 identifier = 0x00C0FFEE;
    // Written from version 13 on, together with storedFlag. The values differ from the empty text
    // and 0 of a new game, so a loss would show when the file is written back.
    std::string storedText = "kept";
    u8 storedFlag = 7;
    // Versions up to 7 store just the first name and no count, so this list must hold at least one
    // name for them.
    std::vector<std::string> aiModels = {"Brain", "Extra"};
    // Empty by default, because naming a model here makes the load warn about a deprecated
    // feature.
    std::string mainObjectModel;
    std::string mainCameraModel = "Eye";
    std::vector<SceneEntry> scenes = {{"Level1", 0}, {"Level2", 1}};
    // The same name under two types: a reference is found by type and name together, so neither
    // entry counts as a repeat of the other.
    std::vector<std::pair<u8, std::string>> resources = {{1, "Wall"}, {3, "Wall"}};
    std::vector<std::string> models = {"Tree"};
    // Name, then the value in its stream form.
    std::vector<std::pair<std::string, std::string>> environment = {
        {"on", FileBytes().Byte(3).Byte(1).bytes},
        {"name", FileBytes().Byte(2).Text("Ann").bytes},
        {"score", FileBytes().Byte(1).F32(12.5f).bytes},
    };
    // Values in the order of kFileOptions. The last word holds the bits of the float 1.0. Versions
    // 12 and 13 write the first 13 words, later ones all 15.
    u32 options[15] = {2, 1, 3, 0, 1, 1, 1, 3, 512, 0, 4, 1, 0, 8, 0x3f800000};
    std::vector<std::string> plugins = {"Physics"};
};

// A game file of `version` laid out as that version has it.
FileBytes BuildGameFile(u8 version, const GameContent &c, const char *signature = "NcX")
{
    FileBytes f;
    f.Header(signature, version);
    // The identity fields moved within the file: from version 16 they follow the header, before
    // that they come after the sections and the empty chunk. One lambda serves both places, and
    // exactly one of the two calls below runs.
    auto identity = [&]
    {
        // Versions up to 10 have no identifier, and 11 and 12 have it without the text and flag,
        // so for versions 1 to 10 this lambda writes nothing.
        if (version > 10)
            f.U32(c.identifier);
        if (version > 12)
            f.Text(c.storedText).Byte(c.storedFlag);
    };
    if (version >= 16)
        identity();
    if (version > 7)
        f.U32((u32)c.aiModels.size());
    // Without a count, versions up to 7 hold exactly one name, so the loop runs once for them
    // however many names the content has.
    for (size_t i = 0; i < (version > 7 ? c.aiModels.size() : 1); ++i)
        f.Text(c.aiModels[i]);
    // Versions 1 to 3 carry one more name here. The reader has to step over it, or each later
    // field would be read from the wrong place.
    if (version <= 3)
        f.Text("Obsolete");
    if (version > 2)
        f.Text(c.mainObjectModel).Text(c.mainCameraModel);
    f.U32((u32)c.scenes.size());
    for (const SceneEntry &scene : c.scenes)
    {
        f.Text(scene.name);
        if (version > 9)
            f.U32(scene.flags);
    }
    if (version > 4)
    {
        f.U32((u32)c.resources.size());
        for (const auto &resource : c.resources)
            f.Byte(resource.first).Text(resource.second);
    }
    if (version > 6)
    {
        f.U32((u32)c.models.size());
        for (const std::string &model : c.models)
            f.Text(model);
    }
    if (version > 8)
    {
        // This section is wrapped in a chunk, which starts with a four-byte size, so a reader can
        // find its end without understanding each entry.
        f.BeginChunk().U32((u32)c.environment.size());
        for (const auto &variable : c.environment)
            f.Text(variable.first).Raw(variable.second);
        f.EndChunk();
    }
    if (version > 11)
    {
        f.BeginChunk();
        for (u32 i = 0; i < (version > 13 ? 15u : 13u); ++i)
            f.U32(c.options[i]);
        f.EndChunk();
    }
    // An empty chunk in the layout from version 6 on. It holds no data but still takes up its size
    // word, which has to be consumed to reach what follows.
    if (version > 5)
        f.BeginChunk().EndChunk();
    if (version < 16)
        identity();
    if (version > 14)
    {
        // Added in version 15 and written last, which lets a test cut it off the end and put a
        // damaged one in its place.
        f.BeginChunk().U32((u32)c.plugins.size());
        for (const std::string &plugin : c.plugins)
            f.Text(plugin);
        f.EndChunk();
    }
    return f;
}

std::string Name(const String &text)
{
    return text.GetBuffer();
}
} // namespace

// Puts the AI and object models that the game files name on disk, and owns the games a test loads.
// Scenes, resources and referenced models such as "Level1", "Wall" and "Tree" have no files,
// because loading a game only records their names.
class GameFileTest : public GameFileFixture
{
  protected:
    void SetUp() override
    {
        GameFileFixture::SetUp();
        WriteAIModel("Brain");
        WriteAIModel("Extra");
        WriteObjectModel("Eye");
        WriteObjectModel("Body");
        // Saving writes into the folder; it does not create it.
        mkdir(Data("Games").c_str(), 0755);
    }
    void TearDown() override
    {
        // The games go before the base fixture is torn down, since they use its kernel.
        for (Game *game : games)
            game->Release();
        GameFileFixture::TearDown();
    }
    // A new game of that name read from its file; null when the load failed.
    Game *Load(const char *name)
    {
        Game *game = Game::Create();
        // The name decides the file: "Demo" is read from "Games/Demo.gam", so it has to be set
        // before Load.
        game->name = name;
        if (!game->Load())
        {
            game->Release();
            return nullptr;
        }
        // From here the fixture owns the game and TearDown releases it. A test that releases one
        // earlier must take it out of the list first.
        games.push_back(game);
        return game;
    }
    std::vector<std::string> SceneNames(Game *game) const
    {
        std::vector<std::string> names;
        // Gives "Level2:1" for a scene Level2 with flags 1, so one comparison covers names, flags
        // and order.
        for (u32 i = 0; i < game->GetSceneCount(); ++i)
            names.push_back(Name(*game->GetSceneNameAt(i)) + ":" + std::to_string(game->GetSceneFlagsAt(i)));
        return names;
    }
    std::vector<std::string> AIModelNames(Game *game) const
    {
        std::vector<std::string> names;
        for (u32 i = 0; i < game->GetUserAIModelCount(); ++i)
            names.push_back(Name(game->GetUserAIModelAt(i)->GetName()));
        return names;
    }

    std::vector<Game *> games;
};

TEST_F(GameFileTest, CurrentVersionReadsAndWritesBackByteForByte)
{
    const FileBytes file = BuildGameFile(16, GameContent());
    WriteGame("Demo", file);
    Game *game = Load("Demo");
    ASSERT_NE(game, nullptr);
    // The game's AI engine starts, and the kernel's first game fills the kernel's engine API
    // table, before it loads.
    ASSERT_GE(log.messages.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(log.messages.begin(), log.messages.begin() + 3),
              (std::vector<std::string>{"Unregistered all AIModels", "Reinitialized Lua",
                                        "Registered scripting packages"}));
    // The number of functions is left open: rfind at position 0 checks how the line starts, and
    // the find below checks its ending words.
    EXPECT_EQ(log.messages[3].rfind("Registered ", 0), 0u) << log.messages[3];
    EXPECT_NE(log.messages[3].find(" native API functions"), std::string::npos) << log.messages[3];
    EXPECT_EQ(log.messages[4], "Loading game 'Demo'");
    // The line goes on with the time taken, which varies, so only its start is compared.
    EXPECT_EQ(log.messages.back().rfind("Loaded game 'Demo' in ", 0), 0u) << log.messages.back();
    EXPECT_FALSE(game->IsModified());

    EXPECT_EQ(game->GetIdentifier(), 0x00C0FFEEu);
    EXPECT_EQ(AIModelNames(game), (std::vector<std::string>{"Brain", "Extra"}));
    ASSERT_NE(game->GetUserMainCameraModel(), nullptr);
    EXPECT_EQ(Name(game->GetUserMainCameraModel()->GetName()), "Eye");
    // An empty name in the file means no model, not a failed load.
    EXPECT_EQ(game->GetUserMainObjectModel(), nullptr);
    EXPECT_EQ(SceneNames(game), (std::vector<std::string>{"Level1:0", "Level2:1"}));
    EXPECT_TRUE(game->IsResourceReferenced(1, String("Wall")));
    EXPECT_TRUE(game->IsResourceReferenced(3, String("Wall")));
    EXPECT_TRUE(game->IsModelReferenced(String("Tree")));
    ASSERT_EQ(game->GetEnvironmentVariableCount(), 3u);
    EXPECT_EQ(game->FindEnvironmentVariable(String("score"))->number, 12.5f);
    EXPECT_STREQ(game->FindEnvironmentVariable(String("name"))->stringBuffer, "Ann");
    EXPECT_EQ(game->FindEnvironmentVariable(String("on"))->boolean, 1);
    for (u32 i = 0; i < 15; ++i)
        EXPECT_EQ(game->GetOption(kFileOptions[i]), GameContent().options[i]) << kFileOptions[i];
    ASSERT_EQ(game->GetReferencedNativePlugins().count, 1u);
    EXPECT_EQ(Name(game->GetReferencedNativePlugins().items[0]), "Physics");

    ASSERT_TRUE(game->Save());
    // Comparing whole files also covers what has no check above, such as the stored text "kept"
    // and its flag 7, which must survive the round trip.
    EXPECT_EQ(ReadData("Games/Demo.gam"), file.bytes);
}

TEST_F(GameFileTest, SavedGameLoadsAgainWithTheSameContent)
{
    Game *written = Game::Create();
    games.push_back(written);
    written->name = "Built";
    ResourceFactory *resources = kernel->GetResourceFactory();
    // Added out of alphabetical order, so the check after loading shows that the file keeps the
    // order of adding.
    for (const char *model : {"Extra", "Brain"})
    {
        Resource *resource = resources->GetResource(kResourceAIModel, String(model));
        ASSERT_NE(resource, nullptr);
        EXPECT_TRUE(written->AddUserAIModel(static_cast<AIModel *>(resource)));
        resource->Release();
    }
    ObjectModel *eye = WorldContext::Get().objectModelFactory->LoadModel(String("Eye"));
    ASSERT_NE(eye, nullptr);
    written->SetUserMainCameraModel(eye);
    // The pointer is used once more below, just to compare addresses. The first game is still
    // alive then and has this model as its main camera model.
    eye->Release();
    written->AddSceneReference(String("Hall"), 1);
    written->AddSceneReference(String("Yard"), 0);
    // The run-time flag keeps this scene out of the saved file, even though the optional flag is
    // set as well.
    written->AddSceneReference(String("Visited"),
                               Game::kSceneReferenceRuntime | Game::kSceneReferenceOptional);
    written->AddResourceReference(3, String("Stone"));
    written->AddModelReference(String("Lamp"));
    AIVariable value;
    value.SetType(AIVariable::kTypeTable);
    AIVariable item;
    item.SetString(String("x"));
    value.table->Add(item);
    written->SetEnvironmentVariable(String("bag"), value);
    // The same variable is reused for the second entry. The "bag" checks after loading would fail
    // if the stored table changed along with it.
    value.SetType(AIVariable::kTypeNumber);
    value.number = -3.0f;
    written->SetEnvironmentVariable(String("level"), value);
    written->SetOption(kOptionTexturesQuality, 0, true);
    written->SetOption(kOptionHardwareOcclusion, 0, true);
    written->AddReferencedNativePlugin(String("Net"));
    written->SetIdentifier(42);
    ASSERT_TRUE(written->IsModified());
    ASSERT_TRUE(written->Save());
    EXPECT_FALSE(written->IsModified());

    Game *read = Load("Built");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetIdentifier(), 42u);
    EXPECT_EQ(AIModelNames(read), (std::vector<std::string>{"Extra", "Brain"}));
    ASSERT_NE(read->GetUserMainCameraModel(), nullptr);
    // Both games are alive at once, so the second load finds the model already loaded and yields
    // the same object.
    EXPECT_EQ(read->GetUserMainCameraModel(), eye) << "the loaded model is shared";
    EXPECT_EQ(SceneNames(read), (std::vector<std::string>{"Hall:1", "Yard:0"}))
        << "run-time scenes are not saved";
    EXPECT_EQ(read->GetReferencedResourceList().count, 1u);
    EXPECT_TRUE(read->IsResourceReferenced(3, String("Stone")));
    EXPECT_TRUE(read->IsModelReferenced(String("Lamp")));
    ASSERT_EQ(read->GetEnvironmentVariableCount(), 2u);
    const AIVariable *bag = read->FindEnvironmentVariable(String("bag"));
    ASSERT_EQ(bag->type, AIVariable::kTypeTable);
    ASSERT_EQ(bag->table->count, 1u);
    EXPECT_STREQ(bag->table->items[0].stringBuffer, "x");
    EXPECT_EQ(read->FindEnvironmentVariable(String("level"))->number, -3.0f);
    EXPECT_EQ(read->GetOption(kOptionTexturesQuality), 0u);
    EXPECT_EQ(read->GetOption(kOptionHardwareOcclusion), 0u);
    // This option was not set here, so it is compared with the writer's value instead of a fixed
    // number.
    EXPECT_EQ(read->GetOption(kOptionShadersQuality), written->GetOption(kOptionShadersQuality));
    ASSERT_EQ(read->GetReferencedNativePlugins().count, 1u);
    EXPECT_EQ(Name(read->GetReferencedNativePlugins().items[0]), "Net");
}

TEST_F(GameFileTest, HeaderBytesFollowTheKindTheGameWasReadWith)
{
    Game *fresh = Game::Create();
    games.push_back(fresh);
    fresh->name = "Fresh";
    ASSERT_TRUE(fresh->Save());
    const std::string bytes = ReadData("Games/Fresh.gam");
    // The length is given because the text contains zero bytes, which would otherwise end it
    // early. It adds up as 4 for the signature's length, 3 letters, 1 version byte, 4 for the
    // identifier, 4 for the empty text's length and 1 flag: 17.
    const std::string head("\x03\x00\x00\x00NcX\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00", 17);
    EXPECT_EQ(bytes.substr(0, 17), head) << "signature, version 16, identifier 0, empty text, flag 0";

    WriteGame("Old", BuildGameFile(16, GameContent(), "NcI"));
    Game *old = Load("Old");
    ASSERT_NE(old, nullptr);
    // The game remembers which signature it was read with, and Save writes that one back instead
    // of the "NcX" of a new game.
    EXPECT_EQ(old->GetHeaderKind(), 2);
    ASSERT_TRUE(old->Save());
    // Offset 4 skips the length word, leaving the three letters and the version byte, 16.
    EXPECT_EQ(ReadData("Games/Old.gam").substr(4, 4), "NcI\x10");
}

TEST_F(GameFileTest, OlderVersionsReadTheirOwnLayout)
{
    const GameContent content;
    // Goes through each version. The version limits in the checks repeat those in BuildGameFile,
    // so a change to the layout has to be made in both places.
    for (u8 version = 1; version <= 16; ++version)
    {
        SCOPED_TRACE("version " + std::to_string(version));
        log.Clear();
        const std::string name = "V" + std::to_string(version);
        WriteGame(name, BuildGameFile(version, content));
        Game *game = Load(name.c_str());
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(game->GetIdentifier(), version > 10 ? content.identifier : 0u);
        EXPECT_EQ(AIModelNames(game).size(), version > 7 ? 2u : 1u);
        EXPECT_EQ(game->GetUserMainCameraModel() != nullptr, version > 2);
        EXPECT_EQ(SceneNames(game),
                  (std::vector<std::string>{"Level1:0", version > 9 ? "Level2:1" : "Level2:0"}));
        EXPECT_EQ(game->GetReferencedResourceList().count, version > 4 ? 2u : 0u);
        EXPECT_EQ(game->GetReferencedModelList().count, version > 6 ? 1u : 0u);
        EXPECT_EQ(game->GetEnvironmentVariableCount(), version > 8 ? 3u : 0u);
        // The fixture stores 2. Versions up to 11 have no options chunk, so they show 1, the value
        // a new game starts with.
        EXPECT_EQ(game->GetOption(kOptionTexturesQuality), version > 11 ? 2u : 1u);
        // The textures quality sets the anisotropy level as it is applied.
        EXPECT_EQ(game->GetOption(kOptionTexturesAnisotropyLevel), version > 13   ? 8u
                                                                   : version > 11 ? 4u
                                                                                  : 1u);
        EXPECT_EQ(game->GetReferencedNativePlugins().count, version > 14 ? 1u : 0u);
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(log.warnings.empty()) << log.warnings.front();

        // What an old file lacks keeps the value a new game starts with: saving writes the
        // current layout, which reads back the same.
        ASSERT_TRUE(game->Save());
        // Save has replaced the old file under the same name, so this load reads the version 16
        // layout.
        Game *again = Load(name.c_str());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(SceneNames(again), SceneNames(game));
        EXPECT_EQ(again->GetIdentifier(), game->GetIdentifier());
    }
}

TEST_F(GameFileTest, LongerOptionsChunkOfANewerWriterIsSkipped)
{
    GameContent content;
    FileBytes file = BuildGameFile(16, content);
    // Splice two unknown option words into the options chunk.
    FileBytes options;
    // Builds the options chunk exactly as BuildGameFile does, so its bytes can be searched for in
    // the finished file.
    options.BeginChunk();
    for (u32 value : content.options)
        options.U32(value);
    const std::string known = options.EndChunk().bytes;
    options = FileBytes();
    options.BeginChunk();
    for (u32 value : content.options)
        options.U32(value);
    // The same 15 words and two more: 68 bytes of content instead of 60, with the chunk's own size
    // word grown to match.
    const std::string longer = options.U32(0xAAAAAAAA).U32(0xBBBBBBBB).EndChunk().bytes;
    const size_t at = file.bytes.find(known);
    ASSERT_NE(at, std::string::npos);
    file.bytes.replace(at, known.size(), longer);
    // Byte 7 is the version, after the 4 length bytes and 3 letters of the signature. With 17 the
    // file is newer than the current 16, which brings a warning but not a refusal.
    file.bytes[7] = 17;
    WriteGame("Newer", file);
    Game *game = Load("Newer");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(log.warnings, std::vector<std::string>{"Trying to load file '" + Data("Games/Newer.gam") +
                                                     "' which has been saved in a more recent format..."});
    EXPECT_EQ(game->GetOption(kOptionTexturesMipmapBias), 0x3f800000u);
    // The plug-in section lies behind the longer chunk and is read correctly only if the two extra
    // words were skipped.
    EXPECT_EQ(game->GetReferencedNativePlugins().count, 1u) << "the sections after it stay aligned";
}

TEST_F(GameFileTest, BadEntriesAreDiscardedWithTheirWarnings)
{
    GameContent content;
    content.mainObjectModel = "Body";
    // Of these four, one model is kept: the empty name, the second "Brain" and the name with no
    // model file are dropped.
    content.aiModels = {"", "Brain", "Brain", "Missing"};
    // The empty name brings the warning. The repeated "Level1" is dropped without one, and the
    // first entry's flags, 0, stay.
    content.scenes = {{"", 0}, {"Level1", 0}, {"Level1", 1}};
    content.resources = {{1, ""}, {1, "Wall"}, {1, "Wall"}};
    content.models = {"", "Tree"};
    content.plugins = {"", "Physics", "Physics"};
    WriteGame("Bad", BuildGameFile(16, content));
    Game *game = Load("Bad");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(
        Warned("Detected use of a user main object model : this is a deprecated feature, please recreate "
               "your game"),
        1u);
    ASSERT_NE(game->GetUserMainObjectModel(), nullptr);
    EXPECT_EQ(Warned("Invalid Scene reference, discarding it"), 1u);
    // One for the empty resource name and one for the empty model name, which share the same text.
    // The repeated "Wall" adds none.
    EXPECT_EQ(Warned("Invalid file reference, discarding it"), 2u);
    EXPECT_EQ(Warned("Invalid native plugin reference, discarding it"), 1u);
    EXPECT_EQ(AIModelNames(game), std::vector<std::string>{"Brain"}) << "empty, repeated and missing names";
    EXPECT_EQ(SceneNames(game), std::vector<std::string>{"Level1:0"});
    EXPECT_EQ(game->GetReferencedResourceList().count, 1u);
    EXPECT_EQ(game->GetReferencedModelList().count, 1u);
    EXPECT_EQ(game->GetReferencedNativePlugins().count, 1u);

    // The deprecated model still becomes the default user's main object.
    ASSERT_TRUE(game->Start());
    GamePlayer *user = game->GetCurrentPlayer();
    ASSERT_NE(user->GetMainObject(), nullptr);
    // The user's main object is created when the game starts and takes the first ID of the
    // run-time range.
    EXPECT_EQ(user->GetMainObject()->GetID(), Game::kFirstRuntimeObjectID);
    // The main camera model is still "Eye", which loads, but it was written without the camera
    // attribute, so no camera object comes of it.
    EXPECT_EQ(user->GetMainCamera(), nullptr) << "a model without the camera attribute is no camera";
    game->Stop();
}

TEST_F(GameFileTest, LoadRefusals)
{
    Game *game = Game::Create();
    games.push_back(game);
    // A new game has no name yet, so both Load and Save refuse with a warning of their own.
    EXPECT_FALSE(game->Load());
    EXPECT_EQ(log.warnings, std::vector<std::string>{"Trying to load a game file an empty file name"});
    EXPECT_FALSE(game->Save());
    EXPECT_EQ(log.warnings.back(), "Trying to save a Game file an empty file name");

    log.Clear();
    game->name = "Nowhere";
    EXPECT_FALSE(game->Load());
    EXPECT_EQ(log.warnings, std::vector<std::string>{"Cannot open " + Data("Games/Nowhere.gam")});

    // Wrong case, too short, wrong last letter, too long and empty. The rest of each file is a
    // valid version 16 layout, so the signature alone causes the refusal.
    for (const char *signature : {"ncx", "NCX", "Nc", "NcZ", "NcXX", ""})
    {
        log.Clear();
        WriteGame("Magic", BuildGameFile(16, GameContent(), signature));
        game->name = "Magic";
        EXPECT_FALSE(game->Load()) << signature;
        EXPECT_EQ(log.warnings,
                  std::vector<std::string>{"Trying to load game file '" + Data("Games/Magic.gam") +
                                           "' with a bad magic number"})
            << signature;
        // The game object is reused over the loop, so a scene read from any refused file would
        // still be here.
        EXPECT_EQ(game->GetSceneCount(), 0u);
    }
}

TEST_F(GameFileTest, SaveReportsAFailedWrite)
{
    Game *game = Game::Create();
    games.push_back(game);
    game->name = "Blocked";
    // A folder where the file should go: the write cannot replace it.
    ASSERT_TRUE(WriteData("Games/Blocked.gam/keep", "x"));
    // Set beforehand to show that a failed save leaves the flag on, so the changes still count as
    // unsaved.
    game->SetModified(true);
    EXPECT_FALSE(game->Save());
    EXPECT_TRUE(game->IsModified());
    EXPECT_EQ(log.warnings.back(), "Could not write file '" + Data("Games/Blocked.gam") + "'");

    // The name is taken below the games folder, giving "Games/Games/Missing/Deeper.gam". Save does
    // not create folders, so it fails.
    game->name = "Games/Missing/Deeper";
    EXPECT_FALSE(game->Save()) << "a folder that does not exist";
}

TEST_F(GameFileTest, NamesStayBelowTheGamesFolder)
{
    // Lies beside the games folder, where "Games/../Outside.gam" would lead. It is a valid game,
    // so a load that reached it would succeed and fail the test.
    ASSERT_TRUE(WriteData("Outside.gam", BuildGameFile(16, GameContent()).bytes));
    // One name climbs out directly, one is an absolute path, and one enters a subfolder before
    // climbing out, so looking at the start of a name is not enough.
    for (const char *name : {"../Outside", "/etc/passwd", "Sub/../../Outside"})
    {
        log.Clear();
        Game *game = Game::Create();
        game->name = name;
        EXPECT_FALSE(game->Load()) << name;
        EXPECT_FALSE(game->Save()) << name;
        // Two warnings for each name: one from Load and one from Save.
        EXPECT_EQ(LogCapture::Count(log.warnings, std::string("Invalid game file name '") + name + "'"), 2u);
        game->Release();
    }
    EXPECT_EQ(ReadData("Outside.gam"), BuildGameFile(16, GameContent()).bytes) << "left alone";
}

TEST_F(GameFileTest, CountsAreBoundedByTheBytesPresent)
{
    struct Case
    {
        const char *what;
        FileBytes file;
        // Marks the case built on a full file, where the total of the other lists says nothing and
        // the plug-in count is checked instead.
        bool plugins = false;
    };
    std::vector<Case> cases;
    {
        FileBytes f;
        // Version 9 suits these cases: it has the lists with counts but no scene flags, options or
        // identifier. The count claims far more names than the single one that follows, and the
        // file ends there.
        f.Header("NcX", 9).U32(0x7FFFFFFF).Text("Brain");
        cases.push_back({"user AI models", f});
    }
    {
        FileBytes f;
        // The zero and the two empty texts stand for no AI models, no main object model and no
        // main camera model, so the scene count is the first field with a false value. The next
        // cases add one more zero for each list they pass.
        f.Header("NcX", 9).U32(0).Text("").Text("").U32(0xFFFFFFFF).Text("Level1");
        cases.push_back({"scenes", f});
    }
    {
        FileBytes f;
        f.Header("NcX", 9).U32(0).Text("").Text("").U32(0).U32(0x40000000).Byte(1).Text("Wall");
        cases.push_back({"resources", f});
    }
    {
        FileBytes f;
        f.Header("NcX", 9).U32(0).Text("").Text("").U32(0).U32(0).U32(0x40000000).Text("Tree");
        cases.push_back({"models", f});
    }
    {
        FileBytes f;
        f.Header("NcX", 9).U32(0).Text("").Text("").U32(0).U32(0).U32(0);
        // The false count sits inside a chunk that closes correctly around one variable, named
        // "a", whose value is a single type byte.
        f.BeginChunk().U32(0xFFFFFFFF).Text("a").Byte(0).EndChunk();
        cases.push_back({"environment", f});
    }
    {
        FileBytes f = BuildGameFile(16, GameContent());
        // Cuts off the plug-in chunk written last: 4 bytes of chunk size, 4 of count, 4 of text
        // length and the 7 letters of "Physics", 19 in all. The chunk added next has the same name
        // under a false count.
        f.bytes.resize(f.bytes.size() - (4 + 4 + 4 + 7));
        f.BeginChunk().U32(0x3FFFFFFF).Text("Physics").EndChunk();
        cases.push_back({"native plug-ins", f, true});
    }
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        log.Clear();
        WriteGame("Damaged", c.file);
        Game *game = Load("Damaged");
        // A damaged count does not make the load fail: the game keeps what could be read and logs
        // one warning.
        ASSERT_NE(game, nullptr);
        ASSERT_EQ(log.warnings.size(), 1u);
        EXPECT_NE(log.warnings[0].find("is damaged"), std::string::npos) << log.warnings[0];
        // Each version 9 case holds one entry in one of these five lists, so the total must be 1
        // whichever list it is.
        const u32 entries = game->GetUserAIModelCount() + game->GetSceneCount() +
                            game->GetReferencedResourceList().count + game->GetReferencedModelList().count +
                            game->GetEnvironmentVariableCount();
        if (c.plugins)
            EXPECT_EQ(game->GetReferencedNativePlugins().count, 1u) << "the one name present is read";
        else
            EXPECT_EQ(entries, 1u) << "the one entry present is read";
        EXPECT_LT(game->GetReferencedResourceList().capacity, 16u) << "nothing reserved for absent entries";
        EXPECT_LT(game->GetReferencedModelList().capacity, 16u);
        // Load has just added this game at the end of the list. It is taken out before the
        // release, or TearDown would release it a second time.
        games.pop_back();
        game->Release();
    }
}

TEST_F(GameFileTest, ReloadEmptiesTheGameAndReadsItAgain)
{
    WriteGame("Again", BuildGameFile(16, GameContent()));
    Game *game = Load("Again");
    ASSERT_NE(game, nullptr);
    // Taken before Start, while the game's AI engine has not yet registered the model, as the base
    // for the comparison at the end.
    const u32 modelReferences = game->GetUserAIModelAt(0)->GetRefCount();
    // This and the next addition are not saved, so the reload has to drop both and bring back just
    // what the file holds.
    game->AddSceneReference(String("Extra"), 0);
    game->AddModelReference(String("Lamp"));
    // The game is started so that the reload also has a user to destroy, not only lists to empty.
    ASSERT_TRUE(game->Start());
    ASSERT_TRUE(game->Reload());
    EXPECT_EQ(game->GetCurrentPlayer(), nullptr) << "users destroyed";
    EXPECT_EQ(SceneNames(game), (std::vector<std::string>{"Level1:0", "Level2:1"}));
    EXPECT_FALSE(game->IsModelReferenced(String("Lamp")));
    EXPECT_EQ(AIModelNames(game), (std::vector<std::string>{"Brain", "Extra"}));
    // The reset reloads the user AI models, which registers them with the game's AI engine.
    EXPECT_EQ(game->GetUserAIModelAt(0)->GetRefCount(), modelReferences + 1)
        << "no reference gained or lost beyond the engine's";
}
