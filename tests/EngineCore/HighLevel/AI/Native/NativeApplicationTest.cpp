// The native callbacks of the application package: their edge cases as a plug-in calls them
// through its table, and each beside its script twin from Lua in the same game. The current
// user, the one the game made when it started, runs "Hero" (a variable of each kind); the
// fixture's user 7 runs "Api" (onHit traces its arguments); the game references the scenes
// "Arena" and "Land".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/AI/API/ScriptUserScenes.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/HeadlessDeviceFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

namespace
{
// The TGA sizes of the cache files the kernel was asked to store, by name.
bool ApplicationNativeStoreCacheFile(const String &name, const Buffer &data, void *stored)
{
    // A TGA header is 18 bytes long, with the width in bytes 12 and 13 and the height in 14 and
    // 15, low byte first. A width of 320 is stored as 64 and 1, and 64 | 1 << 8 gives 320. Data
    // too short for a header is noted as "?", so it is still recorded but matches no expected
    // size.
    const u8 *bytes = data.GetData();
    std::string size = "?";
    if (data.GetSize() >= 18)
        size = std::to_string(bytes[12] | bytes[13] << 8) + "x" + std::to_string(bytes[14] | bytes[15] << 8);
    // The untyped pointer is the one given when the service was set, a vector that belongs to the
    // test and must outlive the service.
    static_cast<std::vector<std::string> *>(stored)->push_back(std::string(name.GetBuffer()) + " " + size);
    return true;
}

// A host that writes each screenshot to the file of its name under the folder it is given.
bool ApplicationNativeWriteScreenshot(GamePlayer *, const String &name, Buffer &image, void *folder)
{
    // The folder comes without a slash at its end, as one is added here.
    const std::string path = *static_cast<std::string *>(folder) + "/" + name.GetBuffer();
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(image.GetData(), 1, image.GetSize(), file) == image.GetSize();
    // The close stands first so that it runs even after a short write; the other way round, &&
    // would skip it and leave the file open. A failed close counts as a failed write, since
    // buffered bytes may only reach the disk then.
    return std::fclose(file) == 0 && written;
}
} // namespace

// Adds a headless graphics device to the plug-in fixture, because viewports, screenshots and
// textures need one. Most tests make a call through the plug-in table and then look at the game or
// the current user directly to see what it did.
class NativeApplicationTest : public HeadlessDevice<QelTestPluginFixture>
{
  protected:
    void SetUp() override
    {
        HeadlessDevice<QelTestPluginFixture>::SetUp();
        // A fatal failure in the base SetUp does not stop this one by itself.
        ASSERT_FALSE(HasFatalFailure());
        // The viewport and screenshot callbacks work on the main render target, so it must be set
        // before any of them is called.
        DeviceContext::Get().SetMainRenderTarget(device->GetDefaultRenderTarget());
        current = game->GetCurrentPlayer();
        ASSERT_NE(current, nullptr);
        // The user package is needed as well, since one test queues its event with user.sendEvent.
        RegisterPackages({AIScriptAPI::GetApplicationPackage(), AIScriptAPI::GetUserPackage()});

        AIModel *hero = NewModel("Hero");
        // SetType also makes the value behind a table or hashtable variable, so these start as
        // empty containers and the object variable starts with no object.
        AIVariable number, table, object, hashtable;
        number.SetType(AIVariable::kTypeNumber);
        number.number = 5.0f;
        table.SetType(AIVariable::kTypeTable);
        object.SetType(AIVariable::kTypeObject);
        hashtable.SetType(AIVariable::kTypeHashtable);
        AddVariable(hero, "score", number);
        AddVariable(hero, "bag", table);
        AddVariable(hero, "target", object);
        AddVariable(hero, "map", hashtable);
        // The state is only declared here; the instance is in no state until a test changes it to
        // "Idle".
        AddState(hero, "Idle");
        heroInstance = current->GetAIController()->AddInstance(hero);
        // Released before the assertion, so the reference is given back even when no instance was
        // made.
        hero->Release();
        ASSERT_NE(heroInstance, nullptr);
        // Brings the scene folder into being before the scenes are added.
        ASSERT_TRUE(WriteData("Scenes/keep", ""));
        AddArenaAndLandScenes(game);
    }
    // Unlike a helper for objects alone, this one takes the kind, as users, scenes, tables and
    // hashtables are passed as handles too.
    QelX::AIVariable HandleOn(u8 kind, void *target)
    {
        return NativeHandle(engine->CreateHandle(kind, target, false));
    }
    static std::string Slot(NativeAPIIdentifier identifier)
    {
        return std::to_string(PluginEngineAPITable::FindSlot(identifier));
    }
    // The object a callback's handle result names.
    void *Resolved(NativeAPIIdentifier identifier, u8 kind)
    {
        QelX::AIVariable result;
        // Calls through the slot itself, as Call gives back text and the handle is needed here.
        const NativeAPICallback callback = PluginTable().GetSlot(PluginEngineAPITable::FindSlot(identifier));
        // A callback returns how many results it wrote, so 1 means that the result is filled in.
        EXPECT_EQ(callback(0, nullptr, &result), 1);
        // The pointer comes back untyped; the kind given must be the one the callback's handle was
        // made for.
        return engine->ResolveHandle(result, kind);
    }
    // Sets the option on the game directly, so the tests of viewports and screenshots do not
    // depend on the setOption callback.
    void SetRotation(int code) { game->SetOption(kOptionViewportRotation, u32(code), true); }

    GamePlayer *current = nullptr;
    // The current user's instance of "Hero", for setting up or spoiling its variables without
    // going through a callback.
    AIModelInstance *heroInstance = nullptr;
};

TEST_F(NativeApplicationTest, WithoutAGameTheNeutralResults)
{
    // Set while the game is still current, so there is a known value that the setter below could
    // wrongly replace.
    game->SetEnvironmentURL(String("http://env/"));
    // Only the context forgets the game; the object lives on and is put back further down.
    GameContext::Get().SetCurrentGame(nullptr);
    struct Case
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
        const char *result;
    };
    // Neutral is not zero throughout: the frame time factor, the aspect ratio and the status of an
    // environment variable read 1. Texts come back empty, and users or variables as nil.
    const Case cases[] = {
        {kNativeAPI_application_getFrameTimeFactor, {}, "n1"},
        {kNativeAPI_application_getLastFrameTime, {}, "n0"},
        {kNativeAPI_application_getAverageFrameTime, {}, "n0"},
        {kNativeAPI_application_getTotalFrameTime, {}, "n0"},
        {kNativeAPI_application_getName, {}, "s"},
        {kNativeAPI_application_getUniqueIdentifier, {}, "s"},
        {kNativeAPI_application_getUserCount, {}, "n0"},
        {kNativeAPI_application_createUser, {}, "nil"},
        {kNativeAPI_application_getCurrentUser, {}, "nil"},
        {kNativeAPI_application_getOption, {NativeNumber(1)}, "n0"},
        {kNativeAPI_application_getCurrentUserEnvironmentURL, {}, "s"},
        {kNativeAPI_application_getCurrentUserEnvironmentVariableStatus, {NativeText("x")}, "n1"},
        {kNativeAPI_application_getCurrentUserViewportAspectRatio, {}, "n1"},
        {kNativeAPI_application_getCurrentUserAIVariable, {NativeText("Hero"), NativeText("score")}, "nil"},
        {kNativeAPI_application_getPackDirectory, {}, "s"},
        {kNativeAPI_application_isPluginRegistered, {NativeText(kQelTestPluginIdentifier)}, "b0"},
        {kNativeAPI_application_saveCurrentUserViewportToTexture,
         {NativeText("T"), NativeNumber(8), NativeNumber(8)},
         "b0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Call(c.identifier, c.arguments), c.result) << Slot(c.identifier);
    // A setter has no result to compare, so its effect is looked for once the game is back.
    Call(kNativeAPI_application_setCurrentUserEnvironmentURL, {NativeText("http://other/")});
    // The checks before this do not end the test when they fail, so the game is put back for the
    // fixture's teardown as well.
    GameContext::Get().SetCurrentGame(game);
    EXPECT_STREQ(Game::GetCurrentUserEnvironmentURL().GetBuffer(), "http://env/");
}

TEST_F(NativeApplicationTest, OptionsAndFrameTimeLimits)
{
    struct Case
    {
        u32 id;
        f32 value;
        // What the getter gives after the write, which is not always what was written.
        const char *read;
    };
    // The mipmap bias keeps its fraction and its sign, and the network option its -1, while the
    // swap interval turns -1 into 0 and the texture quality cuts 2.7 to 2. Ids 64 and 1000 name no
    // option: the write is dropped and the read gives 0.
    const Case cases[] = {
        {kOptionTexturesMipmapBias, -0.5f, "n-0.5"},
        {kOptionNetworkStreams, -1.0f, "n-1"},
        {kOptionSwapInterval, -1.0f, "n0"},
        {kOptionTexturesQuality, 2.7f, "n2"},
        {64, 5.0f, "n0"},
        {1000, 5.0f, "n0"},
    };
    for (const Case &c : cases)
    {
        // Ids travel as floats, like every number passed to these callbacks.
        Call(kNativeAPI_application_setOption, {NativeNumber(f32(c.id)), NativeNumber(c.value)});
        EXPECT_EQ(Call(kNativeAPI_application_getOption, {NativeNumber(f32(c.id))}), c.read) << c.id;
    }

    // The number of samples is held between 3 and 64: 100 comes down to 64 and 1 goes up to 3.
    Call(kNativeAPI_application_resetAverageFrameTime, {NativeNumber(100)});
    EXPECT_EQ(game->GetFrameTimeSampleCapacity(), 64u);
    Call(kNativeAPI_application_resetAverageFrameTime, {NativeNumber(1)});
    EXPECT_EQ(game->GetFrameTimeSampleCapacity(), 3u);
    // The shortest frame time cannot reach 0 and stops at 0.0001 s; the longest stops at 1 s, so 5
    // becomes 1.
    Call(kNativeAPI_application_setMinFrameTime, {NativeNumber(0)});
    Call(kNativeAPI_application_setMaxFrameTime, {NativeNumber(5)});
    EXPECT_FLOAT_EQ(game->GetMinFrameTime(), 0.0001f);
    EXPECT_FLOAT_EQ(game->GetMaxFrameTime(), 1.0f);
    // A negative factor would run time backwards; it becomes 0, which makes time stand still.
    Call(kNativeAPI_application_setFrameTimeFactor, {NativeNumber(-2)});
    EXPECT_EQ(Call(kNativeAPI_application_getFrameTimeFactor, {}), "n0");
}

TEST_F(NativeApplicationTest, ViewportSizeAndAspectUnderRotation)
{
    GFXRenderTarget *target = DeviceContext::Get().GetMainRenderTarget();
    ASSERT_NE(target, nullptr);
    // Width and height differ, so a swap shows. The viewport is given in fractions of the target,
    // and the whole of it is used here.
    state->width = 1024;
    state->height = 600;
    target->viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    // Square pixels, so the ratio depends on the two sizes alone.
    device->pixelAspectRatio = 1.0f;
    SetRotation(1);
    // A quarter turn swaps the sides: the 600 lines of the target become the width the user sees,
    // and its 1024 columns the height.
    EXPECT_EQ(Call(kNativeAPI_application_getCurrentUserViewportWidth, {}), "n600");
    EXPECT_EQ(Call(kNativeAPI_application_getCurrentUserViewportHeight, {}), "n1024");
    QelX::AIVariable ratio;
    // Called through its slot so that the ratio can be compared as a float, 600 / 1024 =
    // 0.5859375, and not as printed text.
    const NativeAPICallback aspect = PluginTable().GetSlot(
        PluginEngineAPITable::FindSlot(kNativeAPI_application_getCurrentUserViewportAspectRatio));
    ASSERT_EQ(aspect(0, nullptr, &ratio), 1);
    EXPECT_FLOAT_EQ(ratio.numberValue, 600.0f / 1024.0f);
    // Without the turn the same target reads 1024 wide again, so the swap comes from the option
    // and not from a change to the target.
    SetRotation(0);
    EXPECT_EQ(Call(kNativeAPI_application_getCurrentUserViewportWidth, {}), "n1024");
}

TEST_F(NativeApplicationTest, UsersRequestsEventsResourcesAndMovies)
{
    // Counted first, as the game already has users of its own before the test makes two more.
    const u32 users = game->GetUserCount();
    QelX::AIVariable first, second;
    const NativeAPICallback create =
        PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_application_createUser));
    // The raw results are kept because the second handle is passed on to destroyUser later.
    ASSERT_EQ(create(0, nullptr, &first), 1);
    ASSERT_EQ(create(0, nullptr, &second), 1);
    auto *a = static_cast<GamePlayer *>(engine->ResolveHandle(first, kAIHandleUser));
    auto *b = static_cast<GamePlayer *>(engine->ResolveHandle(second, kAIHandleUser));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Each new user needs an id of its own, since users are looked up by it.
    EXPECT_NE(a->GetUserID(), b->GetUserID());
    EXPECT_EQ(Call(kNativeAPI_application_getUserCount, {}), "n" + std::to_string(users + 2));
    // Read while the user exists; after destroyUser the pointer b must not be used.
    const u32 destroyed = b->GetUserID();
    // Tried on the current user first: the call has to leave that one in place, though it removes
    // any other.
    Call(kNativeAPI_application_destroyUser, {HandleOn(kAIHandleUser, current)});
    EXPECT_EQ(game->GetPlayer(current->GetUserID()), current) << "the current user stays";
    Call(kNativeAPI_application_destroyUser, {second});
    EXPECT_EQ(game->GetPlayer(destroyed), nullptr);
    EXPECT_EQ(Resolved(kNativeAPI_application_getCurrentUser, kAIHandleUser), current);

    Call(kNativeAPI_application_quit, {});
    Call(kNativeAPI_application_restart, {});
    // Both calls only leave a request on the game, which is why the test can go on after asking to
    // quit.
    EXPECT_EQ(game->quitRequested, 1);
    EXPECT_EQ(game->restartRequested, 1);

    // A queued event is delivered by the flush, not before.
    Run(userInstance, "user.sendEvent ( application.getUser ( 7 ), 'Api', 'onHit', 5 )");
    // Empty here, so the event has been queued and its handler has not run.
    EXPECT_TRUE(Traced().empty());
    Call(kNativeAPI_application_flushAIEvents, {});
    // The handler traces three arguments; the event carried one, so the other two read nil.
    EXPECT_EQ(Traced(), (std::vector<std::string>{"onHit 5 nil nil"}));

    ResourceFactory *factory = kernel->GetResourceFactory();
    const u32 textures = factory->GetResourceCount(kResourceTexture);
    // Made without a file; the test holds the reference and decides below when to let it go.
    Resource *wood = factory->CreateResource(kResourceTexture, String("Wood"));
    ASSERT_NE(wood, nullptr);
    EXPECT_EQ(Call(kNativeAPI_application_getLoadedResourceCount, {NativeNumber(kResourceTexture)}),
              "n" + std::to_string(textures + 1));
    // Types outside the known ones count as nothing and must not reach past the factory's tables.
    for (const f32 type : {0.0f, 25.0f, -1.0f})
        EXPECT_EQ(Call(kNativeAPI_application_getLoadedResourceCount, {NativeNumber(type)}), "n0") << type;
    EXPECT_EQ(Call(kNativeAPI_application_getLoadedModelCount, {}),
              "n" + std::to_string(WorldContext::Get().objectModelFactory->GetModelCount()));
    // Letting go of what was never kept changes nothing; kept, it outlives its last user.
    Call(kNativeAPI_application_forceResourceToStayLoaded,
         {NativeText("Wood"), NativeNumber(kResourceTexture), NativeBoolean(false)});
    // The request to let go must not take away the reference the test holds, so the same texture
    // is still there.
    EXPECT_EQ(factory->FindResource(kResourceTexture, String("Wood")), wood);
    Call(kNativeAPI_application_forceResourceToStayLoaded,
         {NativeText("Wood"), NativeNumber(kResourceTexture), NativeBoolean(true)});
    // The test's own reference ends here, so from now on the pointer is not used again; the checks
    // after this search by name.
    wood->Release();
    EXPECT_NE(factory->FindResource(kResourceTexture, String("Wood")), nullptr);
    Call(kNativeAPI_application_forceResourceToStayLoaded,
         {NativeText("Wood"), NativeNumber(kResourceTexture), NativeBoolean(false)});
    // The forced hold was the last one, so dropping it unloads the texture.
    EXPECT_EQ(factory->FindResource(kResourceTexture, String("Wood")), nullptr);

    // Whether a movie plays is read from its name, so setting the field stands in for playing one,
    // and stopping it clears the state.
    game->overlayMovieName = "Intro";
    EXPECT_EQ(Call(kNativeAPI_application_isOverlayMoviePlaying, {}), "b1");
    Call(kNativeAPI_application_stopOverlayMovie, {});
    EXPECT_EQ(Call(kNativeAPI_application_isOverlayMoviePlaying, {}), "b0");
}

TEST_F(NativeApplicationTest, CamerasAndScenePreloading)
{
    Object *mainCamera = NewObject(), *camera = NewObject(), *plain = NewObject();
    // The attribute is what makes an object a camera; the third object goes without it, to be
    // refused further down.
    ASSERT_TRUE(mainCamera->CreateAttributes(Object::kAttributeCamera, false));
    ASSERT_TRUE(camera->CreateAttributes(Object::kAttributeCamera, false));
    // A main camera different from the active one is needed to see where the reset goes.
    current->SetMainCamera(mainCamera);
    Call(kNativeAPI_application_setCurrentUserActiveCamera, {HandleOn(kAIHandleObject, camera)});
    EXPECT_EQ(Resolved(kNativeAPI_application_getCurrentUserActiveCamera, kAIHandleObject), camera);
    // An object that is no camera is turned down, and the active camera stays the one set before.
    Call(kNativeAPI_application_setCurrentUserActiveCamera, {HandleOn(kAIHandleObject, plain)});
    EXPECT_EQ(current->GetActiveCamera(), camera);
    Call(kNativeAPI_application_resetCurrentUserActiveCamera, {});
    // With the override gone, the main camera is the active one again.
    EXPECT_EQ(Resolved(kNativeAPI_application_getCurrentUserActiveCamera, kAIHandleObject), mainCamera);
    EXPECT_EQ(Resolved(kNativeAPI_application_getCurrentUserMainCamera, kAIHandleObject), mainCamera);
    Object *hero = NewObject();
    current->SetMainObject(hero);
    QelX::AIVariable result;
    // This one is called as a function and not through its slot, so it tests the callback itself
    // and not the table.
    ASSERT_EQ(NativeCallback::ApplicationGetCurrentUserMainObject(0, nullptr, &result), 1);
    EXPECT_EQ(engine->ResolveHandle(result, kAIHandleObject), hero);

    // The user needs a current scene first. It is set by the script function, and its result is
    // traced to be sure that the scene was found.
    ASSERT_EQ(Run(userInstance, "trace ( tostring ( application.setCurrentUserScene ( 'Arena' ) ) )"),
              (std::vector<std::string>{"true"}));
    EXPECT_EQ(Call(kNativeAPI_application_getCurrentUserSceneName, {}), "sArena");
    EXPECT_EQ(Resolved(kNativeAPI_application_getCurrentUserScene, kAIHandleScene), current->GetScene());
    log.Clear();
    // Answers true although nothing starts, because the scene asked for is already there. False is
    // kept for a scene that is not found, such as "Nowhere".
    EXPECT_EQ(Call(kNativeAPI_application_startCurrentUserScenePreloading, {NativeText("Arena")}), "b1");
    EXPECT_EQ(current->GetPreloadingScene(), nullptr) << "the user's own scene: nothing starts";
    EXPECT_EQ(Call(kNativeAPI_application_startCurrentUserScenePreloading, {NativeText("Nowhere")}), "b0");

    // The names of a table handle, each once; the files a frame from 1 to 255.
    AIVariable names, tree, rock;
    names.SetType(AIVariable::kTypeTable);
    tree.SetString(String("Tree"));
    rock.SetString(String("Rock"));
    // "Tree" goes in twice, so a list copied without a check would hold three names and not the
    // two expected.
    names.table->Add(tree);
    names.table->Add(rock);
    names.table->Add(tree);
    struct Case
    {
        // In order: the scene, a table of model names or nil, and the number of files per frame;
        // the last two may be left out.
        std::vector<QelX::AIVariable> arguments;
        u32 filesPerFrame;
        std::vector<std::string> models;
    };
    // Without a number it is 1 file a frame; 1000 is brought down to 255, and 0.5 up to 1. A nil
    // in the place of the table means no models.
    const Case cases[] = {
        {{NativeText("Land")}, 1, {}},
        {{NativeText("Land"), NativeNil(), NativeNumber(1000)}, 255, {}},
        {{NativeText("Land"), NativeNil(), NativeNumber(0.5f)}, 1, {}},
        {{NativeText("Land"), HandleOn(kAIHandleTable, names.table), NativeNumber(3)}, 3, {"Tree", "Rock"}},
    };
    for (const Case &c : cases)
    {
        // Cleared in each round, or the message of an earlier one would satisfy the check.
        log.Clear();
        EXPECT_EQ(Call(kNativeAPI_application_startCurrentUserScenePreloading, c.arguments), "b1");
        EXPECT_TRUE(log.Logged(kLogScripting, "Preloading current user scene : 'Land'"));
        // Fetched anew in each round, as the preloading is ended at the bottom of the loop.
        Scene *land = current->GetPreloadingScene();
        ASSERT_NE(land, nullptr);
        EXPECT_EQ(land->GetPreloadFilesPerFrame(), c.filesPerFrame);
        std::vector<std::string> models;
        for (u32 i = 0; i < land->GetPreloadModels().count; ++i)
            models.push_back(land->GetPreloadModels().items[i].GetBuffer());
        EXPECT_EQ(models, c.models);
        // A status of -1 would mean that no preloading is under way.
        EXPECT_NE(Call(kNativeAPI_application_getCurrentUserScenePreloadingStatus, {}), "n-1");
        // A null scene ends the preloading, so the next case starts from nothing and cannot pass
        // on the scene of this one.
        current->StartScenePreloading(nullptr, Array<String>(), 1);
    }
}

TEST_F(NativeApplicationTest, CurrentUserAIVariablesAndState)
{
    // The hashtable behind "map" is a real one, so when it is offered to "bag" the refusal can
    // only come from its kind.
    AIVariable::Hashtable *map = Variable(heroInstance, "map").hashtable;
    // Owns the table that is later given to "bag", so it is declared here and lives through all
    // the cases.
    AIVariable holder;
    holder.SetType(AIVariable::kTypeTable);
    struct Case
    {
        const char *variable;
        QelX::AIVariable value;
        const char *result;
        // The start of the text that the getter gives afterwards. For handles this is just "h",
        // since the rest differs from run to run.
        const char *after;
    };
    Object *someone = NewObject();
    // A handle 40 past the number in use, which resolves to nothing.
    const QelX::AIVariable nowhere = NativeHandle(engine->GetHandles().count + 40);
    // The order counts, as each row starts from what the last one left. "12" is read as a number,
    // then "12a" is refused and 12 stays. Nil clears the object, and the bad handle after it
    // leaves nil. "bag" turns down a hashtable and a handle to nothing, and then takes a real
    // table.
    const Case cases[] = {
        {"score", NativeText("12"), "b1", "n12"},
        {"score", NativeText("12a"), "b0", "n12"},
        {"target", HandleOn(kAIHandleObject, someone), "b1", "h"},
        {"target", NativeNil(), "b1", "nil"},
        {"target", nowhere, "b0", "nil"},
        {"bag", HandleOn(kAIHandleHashtable, map), "b0", "h"},
        {"bag", nowhere, "b0", "h"},
        {"map", nowhere, "b0", "h"},
        {"bag", HandleOn(kAIHandleTable, holder.table), "b1", "h"},
        {"absent", NativeNumber(1), "b0", "nil"},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(Call(kNativeAPI_application_setCurrentUserAIVariable,
                       {NativeText("Hero"), NativeText(c.variable), c.value}),
                  c.result)
            << c.variable << " " << NativeDescribe(c.value);
        const std::string read = Call(kNativeAPI_application_getCurrentUserAIVariable,
                                      {NativeText("Hero"), NativeText(c.variable)});
        // Only as many characters as the expected text has are compared, which lets "h" match any
        // handle.
        EXPECT_EQ(read.substr(0, std::string(c.after).size()), c.after) << c.variable;
    }
    // A table variable without a value gives nil.
    Variable(heroInstance, "bag").SetType(AIVariable::kTypeNil);
    // Setting the type through SetType would make a table again. Written by hand after the value
    // was dropped to nil, it leaves a table variable with no table behind it.
    Variable(heroInstance, "bag").type = AIVariable::kTypeTable;
    EXPECT_EQ(Call(kNativeAPI_application_getCurrentUserAIVariable, {NativeText("Hero"), NativeText("bag")}),
              "nil");

    // Empty, because the instance has not entered a state yet. The last check gives the same for a
    // model the user does not run, so an empty text does not tell the two apart.
    EXPECT_EQ(Call(kNativeAPI_application_getCurrentUserAIState, {NativeText("Hero")}), "s");
    ASSERT_TRUE(heroInstance->ChangeState("Idle"));
    EXPECT_EQ(Call(kNativeAPI_application_getCurrentUserAIState, {NativeText("Hero")}), "sIdle");
    EXPECT_EQ(Call(kNativeAPI_application_getCurrentUserAIState, {NativeText("Villain")}), "s");
}

TEST_F(NativeApplicationTest, EnvironmentPackPluginsAndScreenshots)
{
    // A variable that was never set reads as status 1, the same as without a game.
    EXPECT_EQ(Call(kNativeAPI_application_getCurrentUserEnvironmentVariableStatus, {NativeText("none")}),
              "n1");
    AIVariable table;
    table.SetType(AIVariable::kTypeTable);
    // Put in place directly; read through the callback, a table gives nil, though the variable
    // exists and is counted below.
    current->SetEnvironmentVariable(String("bag"), table);
    EXPECT_EQ(Call(kNativeAPI_application_getCurrentUserEnvironmentVariable, {NativeText("bag")}), "nil");
    AIVariable flag;
    flag.SetType(AIVariable::kTypeBoolean);
    flag.boolean = 1;
    // Names chosen around "score": two that begin with it, one that ends with it, and the word
    // itself.
    for (const char *name : {"score1", "score2", "highscore", "score"})
        current->SetEnvironmentVariable(String(name), flag);
    // Without a star only the exact name goes, so "score1" stays.
    Call(kNativeAPI_application_unsetCurrentUserEnvironmentVariable, {NativeText("score")});
    EXPECT_EQ(current->FindEnvironmentVariable(String("score")), nullptr);
    EXPECT_NE(current->FindEnvironmentVariable(String("score1")), nullptr);
    // The star stands for any ending: "score1" and "score2" go, but "highscore" does not begin
    // with "score" and stays.
    Call(kNativeAPI_application_unsetCurrentUserEnvironmentVariable, {NativeText("score*")});
    EXPECT_EQ(current->FindEnvironmentVariable(String("score1")), nullptr);
    EXPECT_EQ(current->FindEnvironmentVariable(String("score2")), nullptr);
    EXPECT_EQ(Call(kNativeAPI_application_getCurrentUserEnvironmentVariable, {NativeText("highscore")}),
              "b1");
    // The two left are "bag" and "highscore".
    EXPECT_EQ(Call(kNativeAPI_application_getCurrentUserEnvironmentVariableCount, {}), "n2");
    // An empty name names no variable, so "*" leaves none behind.
    Call(kNativeAPI_application_setCurrentUserEnvironmentVariable, {NativeText(""), NativeNumber(1)});
    EXPECT_EQ(Call(kNativeAPI_application_getCurrentUserEnvironmentVariableCount, {}), "n2");
    Call(kNativeAPI_application_unsetCurrentUserEnvironmentVariable, {NativeText("*")});
    EXPECT_EQ(Call(kNativeAPI_application_getCurrentUserEnvironmentVariableCount, {}), "n0");

    // The directory is all that comes before the last forward slash. Backslashes and the ".."
    // between them are passed on as they are, neither resolved nor taken as separators.
    game->SetPackPath(String("/home/h\\o\\..\\x/Games/Sample.qmk"));
    EXPECT_EQ(Call(kNativeAPI_application_getPackDirectory, {}), "s/home/h\\o\\..\\x/Games");

    // The project's plug-in, registered from the static registry when the game started.
    EXPECT_EQ(Call(kNativeAPI_application_isPluginRegistered, {NativeText(kQelTestPluginIdentifier)}), "b1");
    EXPECT_EQ(Call(kNativeAPI_application_isPluginRegistered, {NativeText("Other")}), "b0");
    const QelX::AIVariable known = NativeText(kQelTestPluginIdentifier), bad = NativeText("../Folder");
    QelX::AIVariable result;
    // The plug-in is registered already, and asking again still answers true.
    ASSERT_EQ(NativeCallback::ApplicationRegisterNativePlugin(1, &known, &result), 1);
    EXPECT_EQ(NativeDescribe(result), "b1");
    log.Clear();
    // A name with a path in it is refused before any load is tried, and the log names it.
    ASSERT_EQ(NativeCallback::ApplicationRegisterNativePlugin(1, &bad, &result), 1);
    EXPECT_EQ(NativeDescribe(result), "b0");
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Invalid native plugin name, not loading it : '../Folder'"));

    // Under a quarter turn the capture is asked for the other way round (200 x 320), which
    // the game's screenshot turns back into the view's terms, as for the script function.
    std::vector<std::string> stored;
    kernel->SetCacheStoreService(ApplicationNativeStoreCacheFile, &stored);
    // Data gives the folder with a slash at its end; it is cut off because the screenshot host
    // adds its own.
    std::string folder = Data("");
    folder.pop_back();
    game->SetScreenshotCallback(ApplicationNativeWriteScreenshot, &folder);
    // Rotation 3 is a quarter turn too, so width and height are swapped on the way to the capture
    // and back.
    SetRotation(3);
    EXPECT_EQ(Call(kNativeAPI_application_saveCurrentUserViewportToTexture,
                   {NativeText("Shot"), NativeNumber(320), NativeNumber(200)}),
              "b1");
    // The script function runs under the same rotation and at the same size, so its stored file
    // can be compared with the callback's.
    Run(userInstance, "application.saveCurrentUserViewportToTexture ( 'Twin', 320, 200 )");
    SetRotation(0);
    // Both files are 320 wide and 200 high, as asked for. A missing second swap would give
    // 200x320.
    EXPECT_EQ(stored, (std::vector<std::string>{"Resources/Textures/Shot.tga 320x200",
                                                "Resources/Textures/Twin.tga 320x200"}));
    // The kernel outlives the test: its cache goes back to none.
    kernel->SetCacheStoreService(nullptr, nullptr);

    // The screen file reads back at the size asked for.
    const QelX::AIVariable shot[] = {NativeText("Screen.bmp"), NativeNumber(48), NativeNumber(24)};
    // Returns 0 because this callback has no result; the written file is the only evidence that it
    // worked.
    EXPECT_EQ(NativeCallback::ApplicationSaveCurrentUserScreen(3, shot, &result), 0);
    // Another program, identify, reads the image, so the check does not rest on the engine's own
    // reader. If it is not installed it prints nothing and the comparison below fails.
    const std::string command = "identify -format '%wx%h' '" + Data("Screen.bmp") + "' 2>/dev/null";
    std::FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char size[32] = "";
    const size_t read = std::fread(size, 1, sizeof(size) - 1, pipe);
    pclose(pipe);
    // Built from the number of bytes read, so an empty answer gives an empty text.
    EXPECT_EQ(std::string(size, read), "48x24");
}

// The getters and actions against their script functions in the same game.
TEST_F(NativeApplicationTest, TwinsGiveTheSameResults)
{
    // Both names get a value, so that the rows for them compare more than two empty texts.
    current->environmentName = "Env";
    game->name = "Game";
    struct Case
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    };
    // The arguments are Lua source, empty where the function takes none. The rows mix getters with
    // actions such as saving the environment or playing a movie, and each states only that both
    // sides answer alike.
    const Case cases[] = {
        {"getName", kNativeAPI_application_getName, ""},
        {"getUniqueIdentifier", kNativeAPI_application_getUniqueIdentifier, ""},
        {"getUserCount", kNativeAPI_application_getUserCount, ""},
        {"isOverlayMoviePlaying", kNativeAPI_application_isOverlayMoviePlaying, ""},
        {"getLastFrameTime", kNativeAPI_application_getLastFrameTime, ""},
        {"getAverageFrameTime", kNativeAPI_application_getAverageFrameTime, ""},
        {"getTotalFrameTime", kNativeAPI_application_getTotalFrameTime, ""},
        {"getFrameTimeFactor", kNativeAPI_application_getFrameTimeFactor, ""},
        {"getOption", kNativeAPI_application_getOption, "application.kOptionViewportRotation"},
        {"getOption", kNativeAPI_application_getOption, "application.kOptionTexturesMipmapBias"},
        {"getCurrentUserViewportWidth", kNativeAPI_application_getCurrentUserViewportWidth, ""},
        {"getCurrentUserViewportHeight", kNativeAPI_application_getCurrentUserViewportHeight, ""},
        {"getCurrentUserViewportAspectRatio", kNativeAPI_application_getCurrentUserViewportAspectRatio, ""},
        {"getLoadedModelCount", kNativeAPI_application_getLoadedModelCount, ""},
        {"getLoadedResourceCount", kNativeAPI_application_getLoadedResourceCount, "8"},
        {"getCurrentUserEnvironmentURL", kNativeAPI_application_getCurrentUserEnvironmentURL, ""},
        {"checkCurrentUserEnvironmentLocalStorageDevice",
         kNativeAPI_application_checkCurrentUserEnvironmentLocalStorageDevice, ""},
        {"checkCurrentUserEnvironmentLocalStorageValidity",
         kNativeAPI_application_checkCurrentUserEnvironmentLocalStorageValidity, ""},
        {"getCurrentUserSceneName", kNativeAPI_application_getCurrentUserSceneName, ""},
        {"getCurrentUserScenePreloadingStatus", kNativeAPI_application_getCurrentUserScenePreloadingStatus,
         ""},
        {"startCurrentUserScenePreloading", kNativeAPI_application_startCurrentUserScenePreloading,
         "'Nowhere'"},
        {"getCurrentUserAIVariable", kNativeAPI_application_getCurrentUserAIVariable, "'Hero', 'score'"},
        {"getCurrentUserAIVariable", kNativeAPI_application_getCurrentUserAIVariable, "'Hero', 'none'"},
        {"setCurrentUserAIVariable", kNativeAPI_application_setCurrentUserAIVariable, "'Hero', 'score', '7'"},
        {"setCurrentUserAIVariable", kNativeAPI_application_setCurrentUserAIVariable,
         "'Hero', 'score', true"},
        {"getCurrentUserAIState", kNativeAPI_application_getCurrentUserAIState, "'Hero'"},
        {"getCurrentUserEnvironmentName", kNativeAPI_application_getCurrentUserEnvironmentName, ""},
        {"getCurrentUserEnvironmentVariableCount",
         kNativeAPI_application_getCurrentUserEnvironmentVariableCount, ""},
        {"getCurrentUserEnvironmentVariable", kNativeAPI_application_getCurrentUserEnvironmentVariable,
         "'v'"},
        {"getCurrentUserEnvironmentVariableStatus",
         kNativeAPI_application_getCurrentUserEnvironmentVariableStatus, "'v'"},
        {"saveCurrentUserEnvironment", kNativeAPI_application_saveCurrentUserEnvironment, ""},
        {"loadCurrentUserEnvironment", kNativeAPI_application_loadCurrentUserEnvironment, "'E'"},
        {"getPackDirectory", kNativeAPI_application_getPackDirectory, ""},
        {"isModelLoaded", kNativeAPI_application_isModelLoaded, "'Box'"},
        {"isModelReferenced", kNativeAPI_application_isModelReferenced, "'Box'"},
        {"isResourceReferenced", kNativeAPI_application_isResourceReferenced, "'Wood', 1"},
        {"isPluginRegistered", kNativeAPI_application_isPluginRegistered, "'Other'"},
        {"playOverlayMovie", kNativeAPI_application_playOverlayMovie, "'Intro'"},
    };
    // Makes sure that the rows which ask for "v" find a variable, although one that holds no
    // value.
    current->SetEnvironmentVariable(String("v"), AIVariable());
    for (const Case &t : cases)
    {
        // The comma belongs to the arguments: without any, the call must read "qeltest.call ( 12
        // )" and not end in a stray comma.
        const std::string more = *t.arguments ? std::string(", ") + t.arguments : "";
        // The callback runs first and the script function after it in the same game, so the second
        // call sees whatever the first has changed. The rows that write therefore have to give the
        // same answer when repeated, as setting "score" to '7' twice does.
        const std::vector<std::string> traced =
            Run(userInstance, std::string(ScriptTaggedObjects::kTraceAsText) + "trace ( qeltest.call ( " +
                                  Slot(t.identifier) + more + " ) )\ntrace ( application." + t.function +
                                  " ( " + t.arguments + " ) )");
        // Stops here when a call raised an error, as there would be no second line to compare.
        ASSERT_EQ(traced.size(), 2u) << t.function;
        EXPECT_EQ(traced[0], traced[1]) << t.function << " ( " << t.arguments << " )";
    }
}
