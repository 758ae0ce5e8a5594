// The script package "application", called from Lua by a running user AI: the package object,
// the game (options, frame times, users, plug-ins, residency, overlay movie), the current
// user's scene, cameras, view and AI models, and its environment. The game holds the
// scenes "Arena" (a camera and a tagged crate, added once loaded) and "Land" (a terrain),
// a texture "Wood", a second local user and a remote one; the user runs the model "Hero".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptUserScenes.h"
#include "EngineCore/HighLevel/AI/API/StaticNativePluginRegistry.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/NativePlugin.h"
#include "EngineCore/Kernel/TestNativePlugin.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/HeadlessDeviceFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace
{
// What the host's environment services were handed, and what they answer.
struct EnvironmentServices
{
    // `self` is the pointer given along with the callback, which is how a static function reaches
    // the test's own record. Each call becomes one text line, such as "save 7 Profile", and the
    // answer goes back to the game.
    static bool Save(GamePlayer *player, const String *name, void *self)
    {
        auto *services = static_cast<EnvironmentServices *>(self);
        services->calls.push_back("save " + std::to_string(player->GetUserID()) + " " + name->GetBuffer());
        return services->answer;
    }
    static bool Load(GamePlayer *player, const String *name, void *self)
    {
        auto *services = static_cast<EnvironmentServices *>(self);
        services->calls.push_back("load " + std::to_string(player->GetUserID()) + " " + name->GetBuffer());
        return services->answer;
    }
    // The environment's name comes before the variable's in the recorded line, as in "saveVariable
    // 7 Other v".
    static bool SaveVariable(GamePlayer *player, const String *name, const String *variable, void *self)
    {
        auto *services = static_cast<EnvironmentServices *>(self);
        services->calls.push_back("saveVariable " + std::to_string(player->GetUserID()) + " " +
                                  name->GetBuffer() + " " + variable->GetBuffer());
        return services->answer;
    }
    static bool LoadVariable(GamePlayer *player, const String *name, const String *variable, void *self)
    {
        auto *services = static_cast<EnvironmentServices *>(self);
        services->calls.push_back("loadVariable " + std::to_string(player->GetUserID()) + " " +
                                  name->GetBuffer() + " " + variable->GetBuffer());
        return services->answer;
    }
    std::vector<std::string> calls;
    // Shared by all four services; a test changes it between calls to play a host that refuses.
    bool answer = true;
};

// The screenshots the host was handed: their names and the TGA sizes.
struct Screenshots
{
    // Reads the image size from the TGA header, where the width is in bytes 12 and 13 and the
    // height in 14 and 15, low byte first. A width of 256 is stored as 0, 1 and read as 0 | 1 <<
    // 8.
    static bool Receive(GamePlayer *, const String &name, Buffer &image, void *self)
    {
        const u8 *bytes = image.GetData();
        std::string size = "?";
        // A TGA header is 18 bytes; a shorter image keeps "?" so that nothing is read past its
        // end.
        if (image.GetSize() >= 18)
            size =
                std::to_string(bytes[12] | bytes[13] << 8) + "x" + std::to_string(bytes[14] | bytes[15] << 8);
        static_cast<Screenshots *>(self)->received.push_back(std::string(name.GetBuffer()) + " " + size);
        return true;
    }
    std::vector<std::string> received;
};

// userID ( hUser ): the ID of the user a handle names, nil for anything else.
int UserID(lua_State *L)
{
    // The handle is resolved for one kind, so the cast holds for whatever comes back; a handle of
    // another kind gives null and the script sees nil. The push helper's return value is passed on
    // as the count of results that Lua expects.
    auto *user = static_cast<GamePlayer *>(AIScriptAPI::ResolveHandle(L, 1, kAIHandleUser));
    return user ? AIScriptAPI::PushNumber(L, f32(user->GetUserID())) : AIScriptAPI::PushNil(L);
}

// itemCount ( hTable ): the item count of the table a handle names, nil for anything else.
int ItemCount(lua_State *L)
{
    // An empty table gives 0 and a bad handle nil, so a script can tell the two apart.
    auto *table = static_cast<AIVariable::Table *>(AIScriptAPI::ResolveHandle(L, 1, kAIHandleTable));
    return table ? AIScriptAPI::PushNumber(L, f32(table->count)) : AIScriptAPI::PushNil(L);
}

// objectID ( hObject ): the ID of the object a handle names; sceneName ( hScene ): the name
// of the scene; nil for anything else.
int ObjectID(lua_State *L)
{
    // Just the low 24 bits are pushed, because an f32 holds whole numbers exactly up to 2^24.
    // Tests that compare IDs must apply the same mask on their side.
    auto *object = static_cast<Object *>(AIScriptAPI::ResolveHandle(L, 1, kAIHandleObject));
    return object ? AIScriptAPI::PushNumber(L, f32(object->GetID() & 0xFFFFFF)) : AIScriptAPI::PushNil(L);
}

// Lets a test check which scene a handle names by plain text, without looking inside the handle.
int SceneName(lua_State *L)
{
    auto *scene = static_cast<Scene *>(AIScriptAPI::ResolveHandle(L, 1, kAIHandleScene));
    return scene ? AIScriptAPI::PushString(L, scene->name) : AIScriptAPI::PushNil(L);
}

// Runs code as the AI of user 7 inside a game with two more users, 8 (local) and 9 (remote). The
// script fixture is wrapped in the headless device, which gives the tests `device` and `state` for
// the viewport and screenshots. Lua and Eval turn script results into text, and the registered
// helpers turn handles into IDs, names and counts, so most checks are a string comparison followed
// by a look at the engine's own state.
class AIScriptAPI_ApplicationTest : public HeadlessDevice<ScriptAPIFixture>
{
  protected:
    void SetUp() override
    {
        HeadlessDevice<ScriptAPIFixture>::SetUp();
        // An ASSERT that fails inside the base set-up returns from that method alone, so it has to
        // be asked for here before the device is used.
        ASSERT_FALSE(HasFatalFailure());
        // The viewport and screenshot functions work on the main render target, so the device's
        // default one is put in place first.
        DeviceContext::Get().SetMainRenderTarget(device->GetDefaultRenderTarget());
        // This is the 7 that the user tests and the recorded environment calls expect.
        ASSERT_TRUE(game->SetDefaultUserID(7));
        InstallTestPackage();
        RegisterPackages({AIScriptAPI::GetApplicationPackage(), AIScriptAPI::GetAIPackage()});
        // The helpers become Lua globals, which lets them wrap a package call within a single
        // expression passed to Eval.
        lua_register(L, "userID", UserID);
        lua_register(L, "itemCount", ItemCount);
        lua_register(L, "objectID", ObjectID);
        lua_register(L, "sceneName", SceneName);
        AIModel *model = NewApiModel({});
        // The event test sends this handler's event to itself and looks for its trace.
        AddHandler(model, "onPing", "trace ( 'onPing' )");
        Install(model);
        // The installed instance goes on using the model; just the creating reference goes.
        model->Release();

        // The user's model "Hero": a variable of each type and two states.
        AIModel *hero = NewModel("Hero");
        // One variable of each type lets the write test try a value that fits and one that does
        // not against each.
        AIVariable number, text, flag, table, other, object;
        number.SetType(AIVariable::kTypeNumber);
        number.number = 12.0f;
        text.SetString(String("hi"));
        flag.SetType(AIVariable::kTypeBoolean);
        table.SetType(AIVariable::kTypeTable);
        other.SetType(AIVariable::kTypeTable);
        // "loot" holds two items while "bag" starts empty, so a later copy from one to the other
        // shows as a count of 2.
        other.table->Add(number);
        other.table->Add(text);
        object.SetType(AIVariable::kTypeObject);
        AddVariable(hero, "score", number);
        AddVariable(hero, "name", text);
        AddVariable(hero, "alive", flag);
        AddVariable(hero, "bag", table);
        AddVariable(hero, "loot", other);
        AddVariable(hero, "target", object);
        AIVariable names, tree, rock;
        names.SetType(AIVariable::kTypeTable);
        tree.SetString(String("Tree"));
        rock.SetString(String("Rock"));
        // The list mixes in a number and a second "Tree" on purpose: preloading must make just
        // "Tree" and "Rock" out of these four items.
        names.table->Add(tree);
        names.table->Add(number);
        names.table->Add(rock);
        names.table->Add(tree);
        AddVariable(hero, "names", names);
        AddState(hero, "Idle");
        AddState(hero, "Run");
        // The instance sits in the user's own AI controller, where the getCurrentUserAI functions
        // find it by the model's name.
        heroInstance = user->GetAIController()->AddInstance(hero);
        hero->Release();
        ASSERT_NE(heroInstance, nullptr);

        second = game->CreatePlayer(8, 0x80000000u, 0x80000000u);
        remote = game->CreatePlayer(9, 0x80000000u, 0x80000000u);
        ASSERT_NE(second, nullptr);
        ASSERT_NE(remote, nullptr);
        // Makes user 9 a remote one, which destroyUser must then refuse.
        remote->SetLocal(false);

        // The scenes the game references: "Arena" empty on file, "Land" with a terrain.
        ASSERT_TRUE(WriteData("Scenes/keep", ""));
        AddArenaAndLandScenes(game);
        // The helper's own ASSERTs return to this point, so a failure there is picked up here.
        ASSERT_FALSE(HasFatalFailure());
    }

    // Runs the text as the user's AI; what it traced.
    std::vector<std::string> Lua(const std::string &code) { return Run(userInstance, code); }
    // The text of one expression's value, as tostring gives it.
    std::string Eval(const std::string &expression)
    {
        // tostring makes nil and booleans traceable and takes the first value of an expression
        // that gives several. The "(nothing)" result keeps a script that traced no line apart from
        // one that traced an empty string.
        const std::vector<std::string> lines = Lua("trace ( tostring ( " + expression + " ) )");
        return lines.empty() ? "(nothing)" : lines[0];
    }
    // Enters "Arena" and gives it a camera object and an object tagged "Crate".
    void EnterArena()
    {
        // The scene is entered through the script function, so this helper relies on the same path
        // as the scene test. Its ASSERTs end the helper alone; callers check HasFatalFailure
        // before they use camera or crate.
        ASSERT_EQ(Eval("application.setCurrentUserScene ( 'Arena' )"), "true");
        Scene *arena = user->GetScene();
        ASSERT_NE(arena, nullptr);
        camera = NewObject();
        // The camera attribute is what setCurrentUserActiveCamera asks for; the crate goes without
        // it and serves as the object to refuse.
        ASSERT_TRUE(camera->CreateAttributes(Object::kAttributeCamera, false));
        ASSERT_TRUE(arena->AddObject(camera));
        crate = NewObject();
        ASSERT_TRUE(arena->AddObject(crate));
        // The tag is tied to the object's ID and is set once the object is in the scene.
        ASSERT_TRUE(arena->SetObjectTag(String("Crate"), crate->GetID()));
    }
    // Gives the instance's live variable, so a check sees what a script wrote and not the model's
    // initial value.
    AIVariable &HeroVariable(const char *name) { return Variable(heroInstance, name); }

    AIModelInstance *heroInstance = nullptr;
    GamePlayer *second = nullptr;
    GamePlayer *remote = nullptr;
    // Null until EnterArena has run, as is the crate.
    Object *camera = nullptr;
    Object *crate = nullptr;
};
} // namespace

// Pins the package's tables by position. A function or constant that is added, moved or renamed
// must be changed here too, at the same index.
TEST_F(AIScriptAPI_ApplicationTest, PackageHoldsItsRecordsAndConstantsInOrder)
{
    AIScriptPackage *package = AIScriptAPI::GetApplicationPackage();
    EXPECT_STREQ(package->GetName(), "application");
    // Every record in table order: name, results, arguments, hidden flag.
    struct Record
    {
        // The results and arguments are the texts the package shows for a function, so a changed
        // default value such as nMaxFilesPerFrame = 1 counts as a difference.
        const char *name, *results, *arguments;
        u32 hidden;
    };
    const Record records[] = {
        {"getName", "sName", "", 0},
        {"getUniqueIdentifier", "sIdentifier", "", 0},
        {"getPackDirectory", "sDirectory", "", 0},
        {"flushAIEvents", "", "", 0},
        {"quit", "", "", 0},
        {"restart", "", "", 0},
        {"getOption", "nValue", "kOption", 0},
        {"setOption", "", "kOption, nValue", 0},
        {"getLastFrameTime", "nTime", "", 0},
        {"getAverageFrameTime", "nTime", "", 0},
        {"getTotalFrameTime", "nTime", "", 0},
        {"getFrameTimeFactor", "nFactor", "", 0},
        {"setMinFrameTime", "", "nTime", 0},
        {"setMaxFrameTime", "", "nTime", 0},
        {"resetTotalFrameTime", "", "nInitialTime", 0},
        {"resetAverageFrameTime", "", "nSampleCount", 0},
        {"setFrameTimeFactor", "", "nFactor", 0},
        {"getUserCount", "nCount", "", 0},
        {"getUserAt", "hUser", "nIndex", 0},
        {"getUser", "hUser", "nID", 0},
        {"createUser", "hUser", "", 0},
        {"destroyUser", "", "hUser", 0},
        {"getCurrentUser", "hUser", "", 0},
        {"isPluginRegistered", "bYes", "sPluginName", 0},
        {"registerNativePlugin", "bOK", "sFilePath", 1},
        {"getLoadedModelCount", "nCount", "", 0},
        {"isModelLoaded", "bLoaded", "sModelName", 0},
        {"isModelReferenced", "bReferenced", "sModelName", 0},
        {"forceModelToStayLoaded", "", "sModelName, bForce", 0},
        {"getLoadedResourceCount", "nCount", "kResourceType", 0},
        {"isResourceLoaded", "bLoaded", "sResourceName, kResourceType", 0},
        {"isResourceReferenced", "bReferenced", "sResourceName, kResourceType", 0},
        {"forceResourceToStayLoaded", "", "sResourceName, kResourceType, bForce", 0},
        {"getResourceProperty", "...", "sResourceName, kResourceType, kProperty", 0},
        {"playOverlayMovie", "bOK", "sName", 0},
        {"playOverlayExternalMovie", "bOK", "sPath", 0},
        {"stopOverlayMovie", "", "", 0},
        {"isOverlayMoviePlaying", "bYes", "", 0},
        {"getCurrentUserScene", "hScene", "", 0},
        {"getCurrentUserSceneName", "sName", "", 0},
        {"setCurrentUserScene", "bOK", "sName, sStreamingURL = \"\"", 0},
        {"getCurrentUserSceneTaggedObject", "hObject", "sObjectTag", 0},
        {"startCurrentUserScenePreloading", "bOK",
         "sName, tAdditionalModelsNames = nil, nMaxFilesPerFrame = 1", 0},
        {"getCurrentUserScenePreloadingStatus", "nStatus", "", 0},
        {"getCurrentUserMainCamera", "hObject", "", 0},
        {"getCurrentUserActiveCamera", "hObject", "", 0},
        {"setCurrentUserActiveCamera", "", "hCamera", 0},
        {"resetCurrentUserActiveCamera", "", "", 0},
        {"getCurrentUserMainObject", "hObject", "", 1},
        {"getCurrentUserViewportWidth", "nValue", "", 0},
        {"getCurrentUserViewportHeight", "nValue", "", 0},
        {"getCurrentUserViewportAspectRatio", "nValue", "", 0},
        {"saveCurrentUserViewportToTexture", "bOK", "sTextureName, nWidth, nHeight", 0},
        {"saveCurrentUserScreen", "", "sFileName, nWidth, nHeight", 1},
        {"getCurrentUserAIState", "sState", "sAIModel", 0},
        {"getCurrentUserAIVariable", "vValue", "sAIModel, sVariable", 0},
        {"setCurrentUserAIVariable", "bOK", "sAIModel, sVariable, vValue", 0},
        {"getCurrentUserEnvironmentVariableCount", "nCount", "", 0},
        {"getCurrentUserEnvironmentVariableNameAt", "sName", "nIndex", 0},
        {"setCurrentUserEnvironmentVariable", "", "sName, Value", 0},
        {"getCurrentUserEnvironmentVariable", "vValue", "sName", 0},
        {"unsetCurrentUserEnvironmentVariable", "", "sName", 0},
        {"removeCurrentUserEnvironmentVariable", "", "sName", 1},
        {"clearCurrentUserEnvironment", "", "", 0},
        {"setCurrentUserEnvironmentName", "", "sName", 0},
        {"getCurrentUserEnvironmentName", "sName", "", 0},
        {"setCurrentUserEnvironmentTitle", "", "sTitle", 0},
        {"setCurrentUserEnvironmentDescription", "", "sDescription", 0},
        {"saveCurrentUserEnvironment", "bOK", "", 0},
        {"loadCurrentUserEnvironment", "bOK", "sName", 0},
        {"getCurrentUserEnvironmentVariableStatus", "nStatus", "sName", 0},
        {"saveCurrentUserEnvironmentVariable", "", "sName", 0},
        {"loadCurrentUserEnvironmentVariable", "", "sName", 0},
        {"setCurrentUserEnvironmentURL", "", "sURL", 0},
        {"getCurrentUserEnvironmentURL", "sURL", "", 0},
        {"checkCurrentUserEnvironmentLocalStorageDevice", "bOK", "", 0},
        {"checkCurrentUserEnvironmentLocalStorageSpace", "bOK", "", 0},
        {"checkCurrentUserEnvironmentLocalStorageWriteAccess", "bOK", "", 0},
        {"checkCurrentUserEnvironmentLocalStorageExistence", "bOK", "", 0},
        {"checkCurrentUserEnvironmentLocalStorageValidity", "bOK", "", 0},
        {"closeCurrentUserEnvironmentLocalStorageDevice", "", "", 0},
    };
    // An ASSERT, as the loop below indexes the expected table with the package's count and would
    // run past its end if the two differed.
    ASSERT_EQ(package->GetFunctionCount(), sizeof(records) / sizeof(records[0]));
    // The plain number catches an entry dropped from the package and the table at the same time.
    ASSERT_EQ(package->GetFunctionCount(), 81u);
    for (u32 i = 0; i < package->GetFunctionCount(); ++i)
    {
        const AIFunctionRecord *built = package->GetFunction(i);
        EXPECT_STREQ(built->name, records[i].name);
        EXPECT_NE(built->function, nullptr) << records[i].name;
        EXPECT_STREQ(built->results, records[i].results) << records[i].name;
        EXPECT_STREQ(built->arguments, records[i].arguments) << records[i].name;
        EXPECT_STREQ(built->note, "") << records[i].name;
        EXPECT_EQ(built->hidden, records[i].hidden) << records[i].name;
    }
    // The hidden alias shares its function.
    EXPECT_EQ(package->GetFunction(61)->function, package->GetFunction(62)->function);

    // The 62 split into 4 statuses, 37 options at indexes 4 to 40, and 21 entries from index 41
    // on. The branches of the loop below use these borders, so a new option moves the second one.
    ASSERT_EQ(package->GetConstantCount(), 62u);
    // Statuses, options by id, resource types by name, properties, stereoscopic modes.
    const std::vector<std::pair<std::string, f32>> head = {
        {"kStatusSaving", 3}, {"kStatusLoading", 2}, {"kStatusReady", 0}, {"kStatusNone", 1}};
    const std::vector<std::pair<std::string, f32>> tail = {{"kResourceTypeAIModel", 8},
                                                           {"kResourceTypeAnimBank", 10},
                                                           {"kResourceTypeFont", 4},
                                                           {"kResourceTypeHUD", 19},
                                                           {"kResourceTypeXML", 6},
                                                           {"kResourceTypeMaterial", 3},
                                                           {"kResourceTypeMesh", 2},
                                                           {"kResourceTypeMovie", 16},
                                                           {"kResourceTypeParticle", 14},
                                                           {"kResourceTypePixelMap", 24},
                                                           {"kResourceTypeSoundBank", 18},
                                                           {"kResourceTypeTexture", 1},
                                                           {"kResourceTypeTextureClip", 17},
                                                           {"kResourceTypeTrail", 20},
                                                           {"kPropertyWidth", 1},
                                                           {"kPropertyHeight", 2},
                                                           {"kStereoscopic3DModeNone", 0},
                                                           {"kStereoscopic3DModeSideBySide", 1},
                                                           {"kStereoscopic3DModeOverUnder", 2},
                                                           {"kStereoscopic3DModeRowInterleaved", 3},
                                                           {"kStereoscopic3DModeColumnInterleaved", 4}};
    for (u32 i = 0; i < 62; ++i)
    {
        const AIConstantRecord *constant = package->GetConstant(i);
        EXPECT_EQ(constant->type, u32(AIConstantRecord::kTypeNumber));
        // A single constant is hidden, and the comparison gives the expected flag for that one and
        // for the rest alike.
        EXPECT_EQ(constant->hidden, std::strcmp(constant->name, "kOptionDumpShaders") == 0 ? 1u : 0u)
            << constant->name;
        if (i < 4)
        {
            EXPECT_EQ(constant->name, head[i].first);
            EXPECT_EQ(constant->value.number, head[i].second) << constant->name;
        }
        else if (i < 41)
        {
            // rfind from position 0 can match at the start alone, so this is a prefix test.
            EXPECT_EQ(std::string(constant->name).rfind("kOption", 0), 0u) << constant->name;
            // The first option follows a status, whose value says nothing about option ids. From
            // the next one on, strictly rising values also rule out two options with one id.
            if (i > 4)
            {
                EXPECT_GT(constant->value.number, package->GetConstant(i - 1)->value.number)
                    << constant->name;
            }
        }
        else
        {
            // The tail table starts again at 0, so index 41 maps to its first entry and 61 to its
            // last.
            EXPECT_EQ(constant->name, tail[i - 41].first);
            EXPECT_EQ(constant->value.number, tail[i - 41].second) << constant->name;
        }
    }
    // Reads one constant through Lua, which shows that the records also reach the script's table.
    EXPECT_EQ(Eval("application.kOptionUseSlopeScaleDepthBias"), "41");
}

TEST_F(AIScriptAPI_ApplicationTest, GameNameIdentifierPackAndRequests)
{
    game->name = "Sample";
    // The pack's folder as the host names it: a '\\' is a character of a name.
    game->SetPackPath(String("/home/h\\o\\..\\x/Games/Sample.qmk"));
    EXPECT_EQ(Eval("application.getName ( )"), "Sample");
    // The directory is what stands before the last '/'. The backslashes stay, and the ".." between
    // them is part of a folder name and not a step up.
    EXPECT_EQ(Eval("application.getPackDirectory ( )"), "/home/h\\o\\..\\x/Games");
    EXPECT_EQ(Eval("application.getUniqueIdentifier ( )"), game->GetUniqueIdentifier().GetBuffer());

    // The event waits in a queue until flushAIEvents delivers it inside the call; that is why
    // "onPing" is traced before "after".
    EXPECT_EQ(Lua("this.sendEvent ( 'onPing' ) application.flushAIEvents ( ) trace ( 'after' )"),
              (std::vector<std::string>{"onPing", "after"}));

    // Both calls just raise a request on the game, so the script goes on and the test can look at
    // the flags.
    Lua("application.quit ( ) application.restart ( )");
    EXPECT_EQ(game->quitRequested, 1u);
    EXPECT_EQ(game->restartRequested, 1u);
}

// Shows that an option's kind decides how a script number is stored and read: some keep the
// fraction, some drop it, and some turn a negative into 0.
TEST_F(AIScriptAPI_ApplicationTest, OptionsConvertByTheirKind)
{
    EXPECT_EQ(Eval("application.getOption ( application.kOptionStereoscopic3DSeparation )"), "0.045");
    struct Case
    {
        const char *option;
        const char *value;
        const char *readBack;
    };
    // The mipmap bias keeps -0.5, and the lightmap size drops the fraction of 2048.7. A -1 stays
    // for the network streams but becomes 0 for the terrain quality.
    const Case cases[] = {
        {"kOptionTexturesMipmapBias", "-0.5", "-0.5"},  {"kOptionNetworkStreams", "-1", "-1"},
        {"kOptionTerrainsQuality", "-1", "0"},          {"kOptionMaxLightmapSize", "2048.7", "2048"},
        {"kOptionDynamicShadowsBufferCount", "5", "5"},
    };
    for (const Case &c : cases)
    {
        const std::string option = std::string("application.") + c.option;
        Lua("application.setOption ( " + option + ", " + c.value + " )");
        EXPECT_EQ(Eval("application.getOption ( " + option + " )"), c.readBack) << c.option;
    }
    // The value 5 is reported as invalid and yet was read back as 5 above: the message does not
    // stop the write.
    EXPECT_TRUE(log.Logged(0, "kOptionDynamicShadowsBufferCount : invalid parameter (use 0, 1, 2, 3 or 4)"));

    // The script gives the volume in percent and the sound device takes a fraction, so 50 arrives
    // as 0.5.
    Lua("application.setOption ( application.kOptionAudioMasterVolume, 50 )");
    ASSERT_NE(DeviceContext::Get().soundDevice, nullptr);
    EXPECT_FLOAT_EQ(DeviceContext::Get().soundDevice->GetMasterVolume(), 0.5f);

    // Ids outside the option words write nothing and read 0.
    Lua("application.setOption ( 64, 3 ) application.setOption ( 1e10, 3 )");
    // Reading the same id after the write shows that 3 went nowhere.
    EXPECT_EQ(Eval("application.getOption ( 64 )"), "0");
}

TEST_F(AIScriptAPI_ApplicationTest, FrameTimesAreClamped)
{
    // Each argument lies outside its range, so what the checks read are the limits themselves:
    // 0.0001 and 1 second for the frame times, and 0 for the total and the factor.
    Lua("application.setMinFrameTime ( 0 ) application.setMaxFrameTime ( 5 )"
        "application.resetTotalFrameTime ( -3 ) application.setFrameTimeFactor ( -1 )");
    EXPECT_FLOAT_EQ(game->GetMinFrameTime(), 1e-4f);
    EXPECT_FLOAT_EQ(game->GetMaxFrameTime(), 1.0f);
    EXPECT_EQ(game->GetTotalFrameTime(), 0.0);
    EXPECT_EQ(game->GetFrameTimeFactor(), 0.0f);
    EXPECT_EQ(Eval("application.getFrameTimeFactor ( )"), "0");
    // The sample count is held between 3 and 64, so 100 gives 64 and 1 gives 3.
    Lua("application.resetAverageFrameTime ( 100 )");
    EXPECT_EQ(game->GetFrameTimeSampleCapacity(), 64u);
    Lua("application.resetAverageFrameTime ( 1 )");
    EXPECT_EQ(game->GetFrameTimeSampleCapacity(), 3u);
    // The factor is still 0 from the first script and is put back to 1 before a frame is recorded.
    // The 0.25 lies inside the frame limits and is exact in binary, so its text is exact as well.
    game->SetFrameTimeFactor(1.0f);
    game->RecordFrameTime(0.25f);
    EXPECT_EQ(Eval("application.getLastFrameTime ( )"), "0.25");
}

TEST_F(AIScriptAPI_ApplicationTest, UsersAreListedCreatedAndDestroyed)
{
    // Users 7, 8 and 9 from the set-up.
    EXPECT_EQ(Eval("application.getUserCount ( )"), "3");
    // Indexes run from 0, so the count itself is one past the last user and must give nil.
    EXPECT_EQ(Eval("application.getUserAt ( application.getUserCount ( ) )"), "nil");
    EXPECT_EQ(Eval("userID ( application.getUserAt ( 0 ) )"), "7");
    EXPECT_EQ(Eval("application.getUser ( 42 )"), "nil");
    EXPECT_EQ(Eval("userID ( application.getUser ( 8 ) )"), "8");
    EXPECT_EQ(Eval("userID ( application.getCurrentUser ( ) )"), "7");

    const std::string created = Eval("userID ( application.createUser ( ) )");
    // Has to stop the test here: std::stoul throws on the text "nil".
    ASSERT_NE(created, "nil");
    EXPECT_NE(game->GetPlayer(u32(std::stoul(created))), nullptr);
    EXPECT_EQ(game->GetUserCount(), 4u);
    // This creates one more user, which makes five. The comparison is done in Lua, with the first
    // ID pasted into the expression.
    EXPECT_EQ(Eval("userID ( application.createUser ( ) ) ~= " + created), "true") << "a free ID each time";

    // Neither the current user nor a remote one goes; the second local user does.
    Lua("application.destroyUser ( application.getCurrentUser ( ) )"
        "application.destroyUser ( application.getUser ( 9 ) )"
        "application.destroyUser ( application.getUser ( 8 ) )");
    // The three calls take away user 8 alone and leave four users; the create and destroy pair
    // after this ends at four again, hence "nil 4".
    EXPECT_NE(game->GetPlayer(7), nullptr);
    EXPECT_NE(game->GetPlayer(9), nullptr);
    EXPECT_EQ(game->GetPlayer(8), nullptr);

    // A handle on a destroyed user names nothing: the user is never reached again.
    EXPECT_EQ(Lua("local u = application.createUser ( ) application.destroyUser ( u )\n"
                  "application.destroyUser ( u ) trace ( tostring ( userID ( u ) ), application.getUserCount "
                  "( ) )"),
              std::vector<std::string>{"nil 4"});
    // The destroy call must check the handle's kind before it treats what the handle names as a
    // user.
    Lua("application.destroyUser ( testPackage.handle ( 2 ) )");
    EXPECT_EQ(game->GetUserCount(), 4u) << "a handle of another kind destroys nothing";
}

TEST_F(AIScriptAPI_ApplicationTest, PluginsAreLinkedNeverLoaded)
{
    EXPECT_EQ(Eval("application.isPluginRegistered ( 'none' )"), "false");
    // Plug-ins are linked into the player: a manifest found names a library that never opens.
    ASSERT_TRUE(WriteData("Plugins/Present/Manifest.xml",
                          "<manifest><plugin name=\"Present\"><files><platform type=\"BlackBerry\">"
                          "<arch type=\"armle-v7\">libpresent.so</arch></platform></files>"
                          "<certificate></certificate></plugin></manifest>"));
    // Emptied so that the next check can compare the whole list of warnings and prove that there
    // was exactly one.
    log.Clear();
    EXPECT_EQ(Eval("application.registerNativePlugin ( 'Present' )"), "false");
    // The expected path is the plug-ins folder, the plug-in's name, "Contents", the platform and
    // the library the manifest gives. The folder text has to end in its own separator, because the
    // name is added straight after it.
    EXPECT_EQ(log.warnings, std::vector<std::string>{"Could not open native plugin file : " +
                                                     std::string(game->GetPluginsFolder().GetBuffer()) +
                                                     "Present/Contents/BlackBerry/libpresent.so"});
    EXPECT_EQ(Eval("application.isPluginRegistered ( 'Present' )"), "false");
    // An unknown name, a step up, an empty name and a name with a '/' are all refused.
    for (const char *name : {"none", "../Present", "", "a/b"})
        EXPECT_EQ(Eval(std::string("application.registerNativePlugin ( '") + name + "' )"), "false") << name;

    TestNativePlugin plugin;
    // Empties the registry first so that "Linked" gets index 0, the index the game is asked for
    // below.
    StaticNativePluginRegistry::Clear();
    ASSERT_TRUE(StaticNativePluginRegistry::Register(&plugin, "Linked"));
    // Being in the registry is not enough: the plug-in counts as registered once the game has
    // taken it from there.
    EXPECT_EQ(Eval("application.isPluginRegistered ( 'Linked' )"), "false");
    ASSERT_TRUE(game->RegisterStaticNativePlugin(0));
    EXPECT_EQ(Eval("application.isPluginRegistered ( 'Linked' )"), "true");
    EXPECT_EQ(Eval("application.registerNativePlugin ( 'Linked' )"), "true") << "registered already";
    // The game lets go before the registry is emptied, and both happen while the local `plugin`
    // object still exists, since they were given its address.
    game->UnregisterNativePlugins();
    StaticNativePluginRegistry::Clear();
}

TEST_F(AIScriptAPI_ApplicationTest, ResidencyFollowsTheFactoriesAndTheGame)
{
    ResourceFactory *factory = kernel->GetResourceFactory();
    // Taken first, because the device and kernel may already hold textures; the test then expects
    // one more and not a fixed number.
    const u32 textures = factory->GetResourceCount(kResourceTexture);
    Resource *wood = factory->CreateResource(kResourceTexture, String("Wood"));
    ASSERT_NE(wood, nullptr);
    EXPECT_EQ(Eval("application.getLoadedResourceCount ( application.kResourceTypeTexture )"),
              std::to_string(textures + 1));
    // An unknown resource type counts as holding nothing.
    EXPECT_EQ(Eval("application.getLoadedResourceCount ( 25 )"), "0");
    EXPECT_EQ(Eval("application.getLoadedModelCount ( )"),
              std::to_string(WorldContext::Get().objectModelFactory->GetModelCount()));
    EXPECT_EQ(Eval("application.isResourceLoaded ( 'Wood', application.kResourceTypeTexture )"), "true");
    // A resource is found by name and type together, so the texture's name finds no mesh.
    EXPECT_EQ(Eval("application.isResourceLoaded ( 'Wood', application.kResourceTypeMesh )"), "false");
    // Loaded and referenced are separate facts. "Wood" is loaded before the game lists it, and
    // further down "Box" is listed without being loaded.
    EXPECT_EQ(Eval("application.isResourceReferenced ( 'Wood', application.kResourceTypeTexture )"), "false");
    game->AddResourceReference(kResourceTexture, String("Wood"));
    EXPECT_EQ(Eval("application.isResourceReferenced ( 'Wood', application.kResourceTypeTexture )"), "true");
    EXPECT_EQ(Eval("application.isModelReferenced ( 'Box' )"), "false");
    game->AddModelReference(String("Box"));
    EXPECT_EQ(Eval("application.isModelReferenced ( 'Box' )"), "true");
    EXPECT_EQ(Eval("application.isModelLoaded ( 'Box' )"), "false");

    // Kept loaded after its last other user lets it go, until the script lets it go too.
    Lua("application.forceResourceToStayLoaded ( 'Wood', application.kResourceTypeTexture, true )");
    // Gives up the test's own reference; from here on the forced hold is what keeps the texture in
    // the factory.
    wood->Release();
    EXPECT_NE(factory->FindResource(kResourceTexture, String("Wood")), nullptr);
    Lua("application.forceResourceToStayLoaded ( 'Wood', application.kResourceTypeTexture, false )");
    // The texture goes as soon as the force is lifted. This also relies on FindResource adding no
    // reference, or the lookup above would have kept it alive.
    EXPECT_EQ(factory->FindResource(kResourceTexture, String("Wood")), nullptr);

    // "Wood" is gone by now, so complete arguments end in nil like missing, unknown and wrongly
    // typed ones.
    for (const char *arguments :
         {"", "'Wood', 1, 1", "'Wood', 1, 2", "'Absent', 1, 1", "'Wood', 2, 1", "{ }, 1"})
        EXPECT_EQ(Eval(std::string("application.getResourceProperty ( ") + arguments + " )"), "nil")
            << arguments;
}

TEST_F(AIScriptAPI_ApplicationTest, OverlayMoviePlaysWhileTheGameHoldsAName)
{
    EXPECT_EQ(Eval("application.isOverlayMoviePlaying ( )"), "false");
    // The name is set on the game directly: a movie counts as playing while this text is not
    // empty, so no movie has to be opened.
    game->overlayMovieName = "Intro";
    EXPECT_EQ(Eval("application.isOverlayMoviePlaying ( )"), "true");
    Lua("application.stopOverlayMovie ( )");
    // Stopping clears the name, which is the same state the play check reads.
    EXPECT_TRUE(game->overlayMovieName.IsEmpty());
    EXPECT_EQ(Eval("application.isOverlayMoviePlaying ( )"), "false");
}

TEST_F(AIScriptAPI_ApplicationTest, CurrentUserSceneChangesByName)
{
    // Without a scene the handle is nil, but the name is an empty string.
    EXPECT_EQ(Eval("application.getCurrentUserScene ( )"), "nil");
    EXPECT_EQ(Eval("application.getCurrentUserSceneName ( )"), "");
    log.Clear();
    EXPECT_EQ(Eval("application.setCurrentUserScene ( 'Arena' )"), "true");
    EXPECT_TRUE(log.Logged(kLogScripting, "Changing current user scene to : 'Arena'"));
    ASSERT_NE(user->GetScene(), nullptr);
    // The load is done within the script call, so the scene can be used on the next line.
    EXPECT_TRUE(user->GetScene()->IsLoaded());
    EXPECT_EQ(Eval("application.getCurrentUserSceneName ( )"), "Arena");
    EXPECT_EQ(Eval("sceneName ( application.getCurrentUserScene ( ) )"), "Arena");

    // Naming the scene the user is already in succeeds at once and does none of the steps of a
    // change, the log line included.
    log.Clear();
    EXPECT_EQ(Eval("application.setCurrentUserScene ( 'Arena', 'Data/Arena' )"), "true");
    EXPECT_TRUE(log.channels.empty()) << "the scene the user is in: nothing logged";

    EXPECT_EQ(Eval("application.setCurrentUserScene ( 'Unknown' )"), "false");
    // A failed change does not fall back to the old scene: the user was in "Arena" and is now in
    // none.
    EXPECT_EQ(user->GetScene(), nullptr) << "a name the game does not reference";

    // A name with a '/' is added to the game's scenes before it is loaded. The call still gives
    // false, but the entry stays, so the count grows by one.
    const u32 before = game->GetSceneCount();
    EXPECT_EQ(Eval("application.setCurrentUserScene ( 'Sub/Missing' )"), "false");
    EXPECT_EQ(game->GetSceneCount(), before + 1) << "added although its load failed";
    EXPECT_EQ(Eval("application.setCurrentUserScene ( '../Arena' )"), "false")
        << "a name that climbs out of the data root";

    // Two arguments name the terrain's data folder; one leaves it as it is.
    EXPECT_EQ(Eval("application.setCurrentUserScene ( 'Land', 'Data/Land' )"), "true");
    ASSERT_NE(user->GetScene(), nullptr);
    ASSERT_NE(user->GetScene()->GetTerrain(), nullptr);
    // The folder is stored with a closing '/', whether or not the script gave one.
    EXPECT_STREQ(user->GetScene()->GetTerrain()->GetDataFolder().GetBuffer(), "Data/Land/");
    EXPECT_EQ(Eval("application.setCurrentUserScene ( 'Arena', 'Data/Arena' )"), "true");
    // The way through "Arena" matters: it makes this a real change back to "Land", which without a
    // second argument must keep the folder set before.
    EXPECT_EQ(Eval("application.setCurrentUserScene ( 'Land' )"), "true");
    EXPECT_STREQ(user->GetScene()->GetTerrain()->GetDataFolder().GetBuffer(), "Data/Land/");
    // A folder that climbs out of the data root, or an absolute one, is not taken.
    for (const char *unsafe : {"'../Outside'", "'/etc'"})
    {
        // Leaves "Land" first, because a call that names the current scene ends early and would
        // not reach the folder check.
        EXPECT_EQ(Eval("application.setCurrentUserScene ( 'Arena' )"), "true");
        // A refused folder does not fail the change: the call gives true and the terrain keeps its
        // former folder.
        EXPECT_EQ(Eval(std::string("application.setCurrentUserScene ( 'Land', ") + unsafe + " )"), "true");
        EXPECT_STREQ(user->GetScene()->GetTerrain()->GetDataFolder().GetBuffer(), "Data/Land/") << unsafe;
    }
}

TEST_F(AIScriptAPI_ApplicationTest, TaggedObjectsAndCameras)
{
    EnterArena();
    ASSERT_FALSE(HasFatalFailure());
    // The same 24-bit mask as in the objectID helper, so that the two texts can be equal.
    const std::string crateID = std::to_string(crate->GetID() & 0xFFFFFF);
    const std::string cameraID = std::to_string(camera->GetID() & 0xFFFFFF);
    EXPECT_EQ(Eval("objectID ( application.getCurrentUserSceneTaggedObject ( 'Crate' ) )"), crateID);
    EXPECT_EQ(Eval("application.getCurrentUserSceneTaggedObject ( 'Nothing' )"), "nil");

    // The user's own camera and main object.
    Object *own = NewObject();
    // This camera belongs to the user and is not put into the scene, which keeps it apart from the
    // scene's camera in the checks.
    ASSERT_TRUE(own->CreateAttributes(Object::kAttributeCamera, false));
    user->SetMainCamera(own);
    user->SetMainObject(crate);
    const std::string ownID = std::to_string(own->GetID() & 0xFFFFFF);
    EXPECT_EQ(Eval("objectID ( application.getCurrentUserMainCamera ( ) )"), ownID);
    // No active camera is set yet, so the script function answers with the main camera. The
    // engine's own GetActiveCamera gives null in that state, which the checks below use.
    EXPECT_EQ(Eval("objectID ( application.getCurrentUserActiveCamera ( ) )"), ownID);
    EXPECT_EQ(Eval("objectID ( application.getCurrentUserMainObject ( ) )"), crateID);

    // Only an object handle on a camera changes the active camera.
    Lua("application.setCurrentUserActiveCamera ( application.getCurrentUserSceneTaggedObject ( 'Crate' ) )");
    EXPECT_EQ(user->GetActiveCamera(), nullptr) << "an object without the camera attribute";
    Lua("application.setCurrentUserActiveCamera ( testPackage.handle ( 3 ) )");
    EXPECT_EQ(user->GetActiveCamera(), nullptr) << "a handle of another kind";
    // Scripts get at scene objects by tag, so the scene's camera needs one before a script can
    // hold a handle on it.
    ASSERT_TRUE(user->GetScene()->SetObjectTag(String("Eye"), camera->GetID()));
    Lua("application.setCurrentUserActiveCamera ( application.getCurrentUserSceneTaggedObject ( 'Eye' ) )");
    EXPECT_EQ(user->GetActiveCamera(), camera);
    EXPECT_EQ(Eval("objectID ( application.getCurrentUserActiveCamera ( ) )"), cameraID);
    // Clears the choice, after which the script function falls back to the main camera again.
    Lua("application.resetCurrentUserActiveCamera ( )");
    EXPECT_EQ(user->GetActiveCamera(), nullptr);
    EXPECT_EQ(Eval("objectID ( application.getCurrentUserActiveCamera ( ) )"), ownID);
}

TEST_F(AIScriptAPI_ApplicationTest, PreloadingStartsForOtherScenes)
{
    // The status is -1 while no scene is being preloaded.
    EXPECT_EQ(Eval("application.getCurrentUserScenePreloadingStatus ( )"), "-1");
    EnterArena();
    ASSERT_FALSE(HasFatalFailure());
    log.Clear();
    // Success here means that nothing is left to do: the user's own scene is already there, so
    // neither a preloading nor a log line follows.
    EXPECT_EQ(Eval("application.startCurrentUserScenePreloading ( 'Arena' )"), "true");
    EXPECT_EQ(user->GetPreloadingScene(), nullptr) << "the user's own scene: nothing starts";
    EXPECT_TRUE(log.channels.empty());

    const u32 before = game->GetSceneCount();
    Lua("application.startCurrentUserScenePreloading ( 'Far/Away' )");
    // The scene count shows the same rule as for a scene change: a '/' in the name is enough to
    // add an entry.
    EXPECT_EQ(game->GetSceneCount(), before + 1) << "a name with '/' joins the scene table first";

    // The files a frame: 1 up to a number above 1, then its whole part, at most 255. The
    // further models: the string items of a table handle, each once; other kinds give none.
    struct Case
    {
        // Pasted right after 'Land', so a row with further arguments starts with its own comma.
        std::string arguments;
        u32 filesPerFrame;
        std::vector<std::string> models;
    };
    const std::string names = "application.getCurrentUserAIVariable ( 'Hero', 'names' )";
    // 0.5 is raised to 1, 2.5 is cut to 2 and 1000 is held at 255. The names table gives "Tree"
    // and "Rock", as its number and its second "Tree" drop out. The two test package handles add
    // no models but do not stop the preloading.
    const Case cases[] = {
        {"", 1, {}},
        {", nil, 0.5", 1, {}},
        {", nil, 2.5", 2, {}},
        {", nil, 1000", 255, {}},
        {", " + names + ", 3", 3, {"Tree", "Rock"}},
        {", testPackage.handle ( 11 ), 3", 3, {}},
        {", testPackage.handle ( 8 )", 1, {}},
    };
    for (const Case &c : cases)
    {
        log.Clear();
        EXPECT_EQ(Eval("application.startCurrentUserScenePreloading ( 'Land'" + c.arguments + " )"), "true")
            << c.arguments;
        EXPECT_TRUE(log.Logged(kLogScripting, "Preloading current user scene : 'Land'")) << c.arguments;
        Scene *land = user->GetPreloadingScene();
        ASSERT_NE(land, nullptr) << c.arguments;
        EXPECT_STREQ(land->name.GetBuffer(), "Land");
        EXPECT_EQ(land->GetPreloadFilesPerFrame(), c.filesPerFrame) << c.arguments;
        std::vector<std::string> models;
        // The list is read from the scene being preloaded, so the order of the names is checked
        // along with the names.
        for (u32 i = 0; i < land->GetPreloadModels().count; ++i)
            models.push_back(land->GetPreloadModels().items[i].GetBuffer());
        EXPECT_EQ(models, c.models) << c.arguments;
        EXPECT_NE(Eval("application.getCurrentUserScenePreloadingStatus ( )"), "-1");
        // Ends this preloading so that the next row starts from none and logs its own line.
        user->StartScenePreloading(nullptr, Array<String>(), 1);
    }
}

// The further models of a preloading: the string items, each once, in the order each first
// appears, found by one sort rather than a search per name; a long list of names, most of
// them repeated far apart, gives each once.
TEST_F(AIScriptAPI_ApplicationTest, PreloadModelsAreTheStringItemsEachOnceInOrder)
{
    // Calls the collecting function directly, without a scene or a script, and turns its result
    // into standard strings that gtest can compare and print.
    const auto collect = [](const std::vector<AIVariable> &items)
    {
        Array<String> models;
        EXPECT_TRUE(AIScriptAPI::Application::CollectPreloadModels(items.data(), u32(items.size()), models));
        std::vector<std::string> names;
        for (u32 i = 0; i < models.count; ++i)
            names.push_back(models.items[i].GetBuffer());
        return names;
    };
    std::vector<AIVariable> items(8);
    // The null entry becomes a number item. The empty string is a name like others, and "Tre" is
    // the beginning of "Tree", so a comparison that ignored the length would merge the two.
    const char *texts[] = {"Rock", "Tree", "Rock", nullptr, "", "Tre", "", "Tree"};
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (texts[i])
            items[i].SetString(String(texts[i]));
        else
            items[i].SetType(AIVariable::kTypeNumber);
    }
    // Items 0, 1, 4 and 5 survive. The number at 3 is skipped, and 2, 6 and 7 repeat earlier
    // names; the result keeps the order of first appearance and not that of the sort.
    EXPECT_EQ(collect(items), (std::vector<std::string>{"Rock", "Tree", "", "Tre"}));
    // No items at all is a valid input and still reports success.
    EXPECT_EQ(collect({}), std::vector<std::string>{});

    std::vector<AIVariable> many(60000);
    std::vector<std::string> expected;
    for (u32 i = 0; i < many.size(); ++i)
    {
        // 7919 shares no factor with 20000, so the first 20000 values of i give each name once, in
        // a mixed order: 0, 7919, 15838, 3757 and so on. After that the sequence repeats, which
        // puts equal names 20000 items apart. The largest product, 59999 * 7919, still fits in 32
        // bits.
        const std::string name = "Model" + std::to_string((i * 7919u) % 20000u);
        many[i].SetString(String(name.c_str()));
        // The first round already holds each name, so it is the whole expected result.
        if (i < 20000)
            expected.push_back(name);
    }
    EXPECT_EQ(collect(many), expected);
}

TEST_F(AIScriptAPI_ApplicationTest, ViewportSizeAspectAndSnapshots)
{
    GFXRenderTarget *target = DeviceContext::Get().GetMainRenderTarget();
    ASSERT_NE(target, nullptr);
    // The device is 640 by 480 and the viewport takes half the width, which leaves a view of 320
    // by 480 pixels.
    state->width = 640;
    state->height = 480;
    target->viewport = {0.0f, 0.0f, 0.5f, 1.0f};
    device->pixelAspectRatio = 1.25f;
    struct Case
    {
        int rotation;
        const char *width;
        const char *height;
        // Width over height times the pixel aspect: 320 / 480 * 1.25 is about 0.833, and a quarter
        // turn inverts it to 1.2.
        f32 aspect;
    };
    // Rotations 1 and 3 swap width and height, while 0 and 2 leave them as they are.
    const Case cases[] = {
        {0, "320", "480", 320.0f / 480.0f * 1.25f},
        {1, "480", "320", 1.0f / (320.0f / 480.0f * 1.25f)},
        {2, "320", "480", 320.0f / 480.0f * 1.25f},
        {3, "480", "320", 1.0f / (320.0f / 480.0f * 1.25f)},
    };
    for (const Case &c : cases)
    {
        Lua("application.setOption ( application.kOptionViewportRotation, " + std::to_string(c.rotation) +
            " )");
        EXPECT_EQ(Eval("application.getCurrentUserViewportWidth ( )"), c.width) << c.rotation;
        EXPECT_EQ(Eval("application.getCurrentUserViewportHeight ( )"), c.height) << c.rotation;
        // The value has gone through Lua's number text, which has fewer digits than the f32, so an
        // exact comparison would be too strict.
        EXPECT_NEAR(std::stof(Eval("application.getCurrentUserViewportAspectRatio ( )")), c.aspect, 1e-4f)
            << c.rotation;
    }
    // The last row left rotation 3, which would turn the first screenshots as well.
    Lua("application.setOption ( application.kOptionViewportRotation, 0 )");

    // The sizes handed to the screenshot: their low 16 bits, in the view's terms (under a
    // quarter turn the capture is asked for the other way round, then turned).
    Screenshots shots;
    // The game is handed the address of the local `shots`, which collects the images of the three
    // calls below.
    game->SetScreenshotCallback(Screenshots::Receive, &shots);
    // 65792 is 65536 + 256, so its low 16 bits are 256 and both images come out at the same size.
    Lua("application.saveCurrentUserScreen ( 'Shot.tga', 256, 128 )"
        "application.saveCurrentUserScreen ( 'Cut.tga', 65792, 128 )");
    // The image must still be 256 by 128 under a quarter turn: the swap of the capture and the
    // turn of the picture cancel each other out in the size.
    Lua("application.setOption ( application.kOptionViewportRotation, 1 )"
        "application.saveCurrentUserScreen ( 'Turned.tga', 256, 128 )"
        "application.setOption ( application.kOptionViewportRotation, 0 )");
    EXPECT_EQ(shots.received,
              (std::vector<std::string>{"Shot.tga 256x128", "Cut.tga 256x128", "Turned.tga 256x128"}));
    EXPECT_EQ(Eval("application.saveCurrentUserViewportToTexture ( nil, 256, 128 )"), "false");
}

TEST_F(AIScriptAPI_ApplicationTest, UserAIStateAndVariables)
{
    ASSERT_TRUE(heroInstance->ChangeState("Run"));
    EXPECT_EQ(Eval("application.getCurrentUserAIState ( 'Hero' )"), "Run");
    // An unknown model gives an empty state name, whereas an unknown variable gives nil below.
    EXPECT_EQ(Eval("application.getCurrentUserAIState ( 'Villain' )"), "");
    EXPECT_EQ(Eval("application.getCurrentUserAIVariable ( 'Hero', 'score' )"), "12");
    EXPECT_EQ(Eval("application.getCurrentUserAIVariable ( 'Villain', 'score' )"), "nil");
    // Names compare by all their bytes.
    EXPECT_EQ(Eval("application.getCurrentUserAIVariable ( 'Hero', 'score\\0x' )"), "nil");
    // Lua turns the escape into a real zero byte. A comparison that stopped at it would take this
    // for "Hero" and give 12.
    EXPECT_EQ(Eval("application.getCurrentUserAIVariable ( 'Hero\\0', 'score' )"), "nil");
    // The beginning of a model's name is not enough either.
    EXPECT_EQ(Eval("application.getCurrentUserAIVariable ( 'Her', 'score' )"), "nil");
    EXPECT_EQ(Eval("application.setCurrentUserAIVariable ( 'Villain', 'score', 3 )"), "false");
    EXPECT_EQ(Eval("application.setCurrentUserAIVariable ( 'Hero', 'absent', 3 )"), "false");

    struct Case
    {
        const char *code;
        const char *result;
    };
    // The rows run in order on one instance. A string goes into a number variable if it reads as a
    // number, and a number goes into a string as text; a boolean takes just a boolean, and a table
    // variable just a table handle. For the object variable, nil is a valid value that clears it.
    const Case writes[] = {
        {"'score', 'many'", "false"},
        {"'score', '7'", "true"},
        {"'name', 5", "true"},
        {"'alive', 1", "false"},
        {"'alive', true", "true"},
        {"'target', testPackage.handle ( 2 )", "true"},
        {"'target', nil", "true"},
        {"'bag', testPackage.handle ( 2 )", "false"},
        {"'bag', application.getCurrentUserAIVariable ( 'Hero', 'loot' )", "true"},
    };
    for (const Case &write : writes)
        EXPECT_EQ(Eval(std::string("application.setCurrentUserAIVariable ( 'Hero', ") + write.code + " )"),
                  write.result)
            << write.code;
    // The 7 shows two things: '7' was converted, and 'many' before it was refused.
    EXPECT_EQ(HeroVariable("score").number, 7.0f);
    EXPECT_STREQ(HeroVariable("name").stringBuffer, "5");
    EXPECT_EQ(HeroVariable("alive").boolean, 1u);
    // The handle row before had set the object, so null here is the work of the nil row.
    EXPECT_EQ(HeroVariable("target").GetObject(), nullptr);
    // The refused handle left "bag" as it was, and the copy then brought over both items of
    // "loot".
    ASSERT_EQ(HeroVariable("bag").table->count, 2u);

    // A table variable is read as a handle on its own storage; writing it to itself keeps it.
    EXPECT_EQ(Lua("local h = application.getCurrentUserAIVariable ( 'Hero', 'bag' )\n"
                  "trace ( tostring ( application.setCurrentUserAIVariable ( 'Hero', 'bag', h ) ), itemCount "
                  "( h ) )"),
              std::vector<std::string>{"true 2"});
    // Source and target are the same storage here; a copy that emptied the target first would lose
    // both items.
    EXPECT_EQ(HeroVariable("bag").table->count, 2u);
}

TEST_F(AIScriptAPI_ApplicationTest, EnvironmentVariablesNamesAndRemoval)
{
    // The second write replaces the value and its type under the same name, so the count stays at
    // 1.
    EXPECT_EQ(Lua("application.setCurrentUserEnvironmentVariable ( 'v', 3 )\n"
                  "application.setCurrentUserEnvironmentVariable ( 'v', 'x' )\n"
                  "trace ( application.getCurrentUserEnvironmentVariable ( 'v' ),"
                  " application.getCurrentUserEnvironmentVariableCount ( ) )"),
              std::vector<std::string>{"x 1"});
    log.Clear();
    // A value of an unusable type still makes the variable, which then reads as nil. That brings
    // the count to 3: v, n and h.
    EXPECT_EQ(Lua("application.setCurrentUserEnvironmentVariable ( 'n', nil )\n"
                  "application.setCurrentUserEnvironmentVariable ( 'h', testPackage.handle ( 2 ) )\n"
                  "trace ( tostring ( application.getCurrentUserEnvironmentVariable ( 'n' ) ),"
                  " application.getCurrentUserEnvironmentVariableCount ( ) )"),
              std::vector<std::string>{"nil 3"});
    // One warning for the nil and one for the handle.
    EXPECT_EQ(log.warnings.size(), 2u);
    EXPECT_TRUE(
        log.Logged(kLogScripting, "application.setCurrentUserEnvironmentVariable : invalid variable type."));

    // The loop runs over the table itself without pairs, a form that Lua 5.0 accepts. It brings
    // the variables to seven.
    Lua("for _, n in { 'b', 'ab', 'ac', 'flag' } do application.setCurrentUserEnvironmentVariable ( n, true "
        ") end");
    // The user's order: by stored length, then bytes.
    EXPECT_EQ(Lua("for i = 0, application.getCurrentUserEnvironmentVariableCount ( ) do "
                  "trace ( '[' .. application.getCurrentUserEnvironmentVariableNameAt ( i ) .. ']' ) end"),
              (std::vector<std::string>{"[b]", "[h]", "[n]", "[v]", "[ab]", "[ac]", "[flag]", "[]"}));
    // The values are those of the package's constants: 1 is kStatusNone and 0 is kStatusReady.
    EXPECT_EQ(Eval("application.getCurrentUserEnvironmentVariableStatus ( 'absent' )"), "1");
    EXPECT_EQ(Eval("application.getCurrentUserEnvironmentVariableStatus ( 'b' )"), "0");

    // A closing '*' matches by beginning: "ab" and "ac" go, which leaves five of the seven.
    Lua("application.unsetCurrentUserEnvironmentVariable ( 'a*' )");
    EXPECT_EQ(user->GetEnvironmentVariableCount(), 5u);
    EXPECT_NE(user->FindEnvironmentVariable(String("b")), nullptr);
    // An unknown name removes nothing, and the hidden alias takes the '*' too: "flag" goes and
    // four are left.
    Lua("application.unsetCurrentUserEnvironmentVariable ( 'absent' )"
        "application.removeCurrentUserEnvironmentVariable ( 'fl*' )");
    EXPECT_EQ(user->GetEnvironmentVariableCount(), 4u);
    Lua("application.removeCurrentUserEnvironmentVariable ( 'v' )");
    EXPECT_EQ(user->FindEnvironmentVariable(String("v")), nullptr);
    // With nothing before the '*', the pattern matches the three variables still there.
    Lua("application.unsetCurrentUserEnvironmentVariable ( '*' )");
    EXPECT_EQ(user->GetEnvironmentVariableCount(), 0u);
    Lua("application.setCurrentUserEnvironmentVariable ( 'z', 1 ) application.clearCurrentUserEnvironment ( "
        ")");
    EXPECT_EQ(user->GetEnvironmentVariableCount(), 0u);
}

// An empty name names no variable: none is made, found or left behind, so "*" removes every
// variable there is.
TEST_F(AIScriptAPI_ApplicationTest, AnEmptyNameNamesNoEnvironmentVariable)
{
    // Three writes, but just 'a' makes a variable; nil as a name is treated like the empty one.
    Lua("application.setCurrentUserEnvironmentVariable ( 'a', 1 ) "
        "application.setCurrentUserEnvironmentVariable "
        "( '', 2 ) application.setCurrentUserEnvironmentVariable ( nil, 3 )");
    EXPECT_EQ(user->GetEnvironmentVariableCount(), 1u);
    EXPECT_EQ(Eval("application.getCurrentUserEnvironmentVariable ( '' )"), "nil");
    // The status is kStatusNone, the same answer as for a name that was never set.
    EXPECT_EQ(Eval("application.getCurrentUserEnvironmentVariableStatus ( '' )"), "1");
    Lua("application.unsetCurrentUserEnvironmentVariable ( '*' )");
    EXPECT_EQ(user->GetEnvironmentVariableCount(), 0u);
    // The rule sits in the user itself and not just in the script function, so engine code that
    // calls it directly gets null as well.
    EXPECT_EQ(user->SetEnvironmentVariable(String(), AIVariable()), nullptr);
    EXPECT_EQ(user->GetEnvironmentVariable(String()), nullptr);
    // Neither the write nor the lookup may leave an entry behind; the lookup must not create what
    // it fails to find.
    EXPECT_EQ(user->GetEnvironmentVariableCount(), 0u);
}

TEST_F(AIScriptAPI_ApplicationTest, EnvironmentServicesURLAndStorage)
{
    // Asked before a callback is set: saving then fails cleanly with false.
    EXPECT_EQ(Eval("application.saveCurrentUserEnvironment ( )"), "false") << "no service";
    Lua("application.setCurrentUserEnvironmentName ( 'Profile' )"
        "application.setCurrentUserEnvironmentTitle ( 'T' )"
        "application.setCurrentUserEnvironmentDescription ( 'D' )");
    EXPECT_STREQ(user->environmentName.GetBuffer(), "Profile");
    EXPECT_STREQ(user->environmentTitle.GetBuffer(), "T");
    EXPECT_STREQ(user->environmentDescription.GetBuffer(), "D");
    EXPECT_EQ(Eval("application.getCurrentUserEnvironmentName ( )"), "Profile");

    // One record serves all four callbacks, so `calls` also shows the order across them.
    EnvironmentServices services;
    game->SetSaveEnvironmentCallback(EnvironmentServices::Save, &services);
    game->SetLoadEnvironmentCallback(EnvironmentServices::Load, &services);
    game->SetSaveEnvironmentVariableCallback(EnvironmentServices::SaveVariable, &services);
    game->SetLoadEnvironmentVariableCallback(EnvironmentServices::LoadVariable, &services);
    // Gives the user a variable for the save calls that follow.
    Lua("application.setCurrentUserEnvironmentVariable ( 'v', 1 )");
    EXPECT_EQ(Eval("application.saveCurrentUserEnvironment ( )"), "true");
    // From here on the host refuses, and the script must get that answer and not a fixed true.
    services.answer = false;
    EXPECT_EQ(Eval("application.loadCurrentUserEnvironment ( 'Other' )"), "false");
    Lua("application.saveCurrentUserEnvironmentVariable ( 'v' ) "
        "application.loadCurrentUserEnvironmentVariable ( 'v' )");
    // An ASSERT, since the next checks index the list.
    ASSERT_EQ(services.calls.size(), 4u);
    EXPECT_EQ(services.calls[0], "save 7 Profile");
    EXPECT_EQ(services.calls[1], "load 7 Other");
    // The name is now "Other" and no longer "Profile": the load call changed the environment's
    // name although the host refused it.
    EXPECT_EQ(services.calls[2], "saveVariable 7 Other v");
    EXPECT_EQ(services.calls[3], "loadVariable 7 Other v");

    Lua("application.setCurrentUserEnvironmentURL ( 'http://127.0.0.1/env' )");
    EXPECT_STREQ(game->GetEnvironmentURL().GetBuffer(), "http://127.0.0.1/env");
    // The game keeps a separate mark that the URL was set, which the script's write must raise
    // along with the text.
    EXPECT_TRUE(game->IsEnvironmentURLSet());
    EXPECT_EQ(Eval("application.getCurrentUserEnvironmentURL ( )"), "http://127.0.0.1/env");

    // The five storage checks each answer true with no device prepared by the test. The closing
    // call comes after the trace and must add no line of its own.
    EXPECT_EQ(Lua("trace ( tostring ( application.checkCurrentUserEnvironmentLocalStorageDevice ( ) ),"
                  "tostring ( application.checkCurrentUserEnvironmentLocalStorageSpace ( ) ),"
                  "tostring ( application.checkCurrentUserEnvironmentLocalStorageWriteAccess ( ) ),"
                  "tostring ( application.checkCurrentUserEnvironmentLocalStorageExistence ( ) ),"
                  "tostring ( application.checkCurrentUserEnvironmentLocalStorageValidity ( ) ) )"
                  "application.closeCurrentUserEnvironmentLocalStorageDevice ( )"),
              std::vector<std::string>{"true true true true true"});
}
