// The native callbacks that move users between scenes and start preloading one, as a plug-in
// calls them through its table: user.setScene, application.setCurrentUserScene and
// user.startScenePreloading, and each beside its script twin from Lua. The game references
// "Arena" (empty on file) and "Land" (with a terrain); user 7 is the fixture's, user 9 is
// remote, and the current user is the one the game made when it started.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/AI/API/ScriptUserScenes.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

class NativeSceneChangeTest : public QelTestPluginFixture
{
  protected:
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetApplicationPackage(), AIScriptAPI::GetUserPackage(),
                          AIScriptAPI::GetScenePackage()});
        current = game->GetCurrentPlayer();
        ASSERT_NE(current, nullptr);
        remote = game->CreatePlayer(9, 0x80000000u, 0x80000000u);
        ASSERT_NE(remote, nullptr);
        remote->SetLocal(false);
        ASSERT_TRUE(WriteData("Scenes/keep", ""));
        AddArenaAndLandScenes(game);
        ASSERT_FALSE(HasFatalFailure());
        u7 = On(kAIHandleUser, user);
        u9 = On(kAIHandleUser, remote);
    }
    QelX::AIVariable On(u8 kind, void *target)
    {
        return NativeHandle(engine->CreateHandle(kind, target, false));
    }
    // The name of the scene a written scene handle names; "nil" for nil.
    std::string SceneNamed(const std::string &written) const
    {
        if (written == "nil" || written.substr(0, 1) != "h")
            return written;
        const u32 handle = u32(std::stoul(written.substr(1)));
        if (handle == 0 || handle > engine->GetHandles().count)
            return "(bad handle)";
        const AIHandleEntry &entry = engine->GetHandles().items[handle - 1];
        if ((entry.kind & 0xFFu) != kAIHandleScene || !entry.object)
            return "(not a scene)";
        return static_cast<const Scene *>(entry.object)->name.GetBuffer();
    }
    std::string SetScene(const std::vector<QelX::AIVariable> &arguments)
    {
        return SceneNamed(Call(kNativeAPI_user_setScene, arguments));
    }
    static std::string SceneName(const GamePlayer *player)
    {
        return player->GetScene() ? player->GetScene()->name.GetBuffer() : "(none)";
    }
    std::string LandFolder() const
    {
        for (u32 i = 0; i < game->GetSceneCount(); ++i)
        {
            const Scene *scene = game->GetSceneAt(i);
            if (scene && std::string(scene->name.GetBuffer()) == "Land" && scene->GetTerrain())
                return scene->GetTerrain()->GetDataFolder().GetBuffer();
        }
        return "(no terrain)";
    }

    GamePlayer *current = nullptr;
    GamePlayer *remote = nullptr;
    QelX::AIVariable u7, u9;
};

// To the user's own scene nothing is logged and its handle comes back; nil takes the user
// out of its scene; another scene is loaded, logged and returned; a name the game does not
// reference, or a folder name that does not load, leaves the user in no scene.
TEST_F(NativeSceneChangeTest, UsersChangeSceneByName)
{
    log.Clear();
    EXPECT_EQ(SetScene({u7, NativeText("Arena")}), "Arena");
    EXPECT_TRUE(log.Logged(kLogScripting, "Changing user 7 scene to : 'Arena'"));
    ASSERT_NE(user->GetScene(), nullptr);
    EXPECT_TRUE(user->GetScene()->IsLoaded());

    log.Clear();
    EXPECT_EQ(SetScene({u7, NativeText("Arena"), NativeText("Maps")}), "Arena");
    EXPECT_TRUE(log.channels.empty());

    EXPECT_EQ(SetScene({u7, NativeNil()}), "nil");
    EXPECT_TRUE(log.Logged(kLogScripting, "Changing user 7 scene to : ''"));
    EXPECT_EQ(user->GetScene(), nullptr);
    log.Clear();
    EXPECT_EQ(SetScene({u7, NativeNil()}), "nil") << "already in no scene";
    EXPECT_TRUE(log.channels.empty());

    SetScene({u7, NativeText("Arena")});
    EXPECT_EQ(SetScene({u7, NativeText("Unknown")}), "nil");
    EXPECT_TRUE(log.Logged(kLogScripting, "Changing user 7 scene to : 'Unknown'"));
    EXPECT_EQ(user->GetScene(), nullptr);

    // A name with a folder joins the game's scenes first; this one does not load.
    SetScene({u7, NativeText("Arena")});
    const u32 before = game->GetSceneCount();
    EXPECT_EQ(SetScene({u7, NativeText("Levels/Intro")}), "nil");
    ASSERT_EQ(game->GetSceneCount(), before + 1);
    EXPECT_EQ(std::string(game->GetSceneNameAt(before)->GetBuffer()), "Levels/Intro");
    EXPECT_EQ(game->GetSceneFlagsAt(before), 3u);
    EXPECT_EQ(user->GetScene(), nullptr);

    // A remote user keeps its scene, and a handle of another kind is refused.
    remote->SetScene(game->GetSceneAt(0));
    const std::string kept = game->GetSceneAt(0)->name.GetBuffer();
    EXPECT_EQ(SetScene({u9, NativeText("Land")}), kept);
    EXPECT_EQ(SceneName(remote), kept);
    EXPECT_EQ(SetScene({On(kAIHandleObject, object), NativeText("Land")}), "nil");
    EXPECT_EQ(user->GetScene(), nullptr);
}

// The streaming location reaches the new scene's terrain only with exactly three arguments
// for user.setScene and exactly two for application.setCurrentUserScene, as a safe relative
// path, with its closing '/'.
TEST_F(NativeSceneChangeTest, TheStreamingLocationReachesTheTerrainOnlyAsItsLastArgument)
{
    struct Case
    {
        std::vector<QelX::AIVariable> userArguments;
        std::vector<QelX::AIVariable> currentArguments;
        const char *folder;
    };
    const Case cases[] = {
        {{NativeText("Land"), NativeText("Data/Land")},
         {NativeText("Land"), NativeText("Data/Land")},
         "Data/Land/"},
        {{NativeText("Land")}, {NativeText("Land")}, "Data/Land/"},
        {{NativeText("Land"), NativeText("Maps"), NativeNil()},
         {NativeText("Land"), NativeText("Maps"), NativeNil()},
         "Data/Land/"},
        {{NativeText("Land"), NativeText("../Outside")},
         {NativeText("Land"), NativeText("../Outside")},
         "Data/Land/"},
        {{NativeText("Land"), NativeText("/etc")}, {NativeText("Land"), NativeText("/etc")}, "Data/Land/"},
        {{NativeText("Land"), NativeText("Maps/")}, {NativeText("Land"), NativeText("Maps/")}, "Maps/"},
    };
    for (const Case &c : cases)
    {
        SetScene({u7, NativeText("Arena")});
        std::vector<QelX::AIVariable> arguments = {u7};
        arguments.insert(arguments.end(), c.userArguments.begin(), c.userArguments.end());
        EXPECT_EQ(SetScene(arguments), "Land");
        EXPECT_EQ(LandFolder(), c.folder) << "user.setScene with " << arguments.size();

        Call(kNativeAPI_application_setCurrentUserScene, {NativeText("Arena")});
        EXPECT_EQ(Call(kNativeAPI_application_setCurrentUserScene, c.currentArguments), "b1");
        EXPECT_EQ(SceneName(current), "Land");
        EXPECT_EQ(LandFolder(), c.folder)
            << "application.setCurrentUserScene with " << c.currentArguments.size();
    }
    // No terrain, no folder; the scene changes all the same.
    EXPECT_EQ(SetScene({u7, NativeText("Arena"), NativeText("Other")}), "Arena");
    EXPECT_EQ(LandFolder(), "Maps/");
}

// The current user's change gives true when it ends in the scene, the scene it is in
// included, and false when it ends in none; without a current game nothing changes.
TEST_F(NativeSceneChangeTest, TheCurrentUserChangesSceneWithABooleanAnswer)
{
    log.Clear();
    EXPECT_EQ(Call(kNativeAPI_application_setCurrentUserScene, {NativeText("Arena")}), "b1");
    EXPECT_TRUE(log.Logged(kLogScripting, "Changing current user scene to : 'Arena'"));
    EXPECT_EQ(SceneName(current), "Arena");
    log.Clear();
    EXPECT_EQ(Call(kNativeAPI_application_setCurrentUserScene, {NativeText("Arena")}), "b1");
    EXPECT_TRUE(log.channels.empty());
    EXPECT_EQ(Call(kNativeAPI_application_setCurrentUserScene, {NativeText("Levels/Missing")}), "b0");
    EXPECT_EQ(current->GetScene(), nullptr);
    EXPECT_EQ(Call(kNativeAPI_application_setCurrentUserScene, {NativeText("Land")}), "b1");

    GameContext::Get().SetCurrentGame(nullptr);
    EXPECT_EQ(Call(kNativeAPI_application_setCurrentUserScene, {NativeText("Arena")}), "b0");
    EXPECT_EQ(Call(kNativeAPI_user_setScene, {u7, NativeText("Arena")}), "nil");
    EXPECT_EQ(Call(kNativeAPI_user_startScenePreloading, {u7, NativeText("Arena")}), "b0");
    GameContext::Get().SetCurrentGame(game);
    EXPECT_EQ(SceneName(current), "Land");
    EXPECT_EQ(SceneName(user), "(none)");
}

// Preloading starts for another scene with the table's names once each (other items
// skipped) and 1 to 255 files a frame; the user's own scene answers true and starts nothing;
// an unknown scene, a remote user or a handle of another kind answers false.
TEST_F(NativeSceneChangeTest, PreloadingTakesEachModelNameOnceAndCapsTheFilesPerFrame)
{
    SetScene({u7, NativeText("Arena")});
    log.Clear();
    EXPECT_EQ(Call(kNativeAPI_user_startScenePreloading, {u7, NativeText("Arena")}), "b1");
    EXPECT_EQ(user->GetPreloadingScene(), nullptr);
    EXPECT_TRUE(log.channels.empty());
    EXPECT_EQ(Call(kNativeAPI_user_startScenePreloading, {u7, NativeText("Unknown")}), "b0");
    EXPECT_EQ(Call(kNativeAPI_user_startScenePreloading, {u9, NativeText("Land")}), "b0");
    EXPECT_EQ(remote->GetPreloadingScene(), nullptr);
    EXPECT_EQ(Call(kNativeAPI_user_startScenePreloading,
                   {On(kAIHandleScene, user->GetScene()), NativeText("Land")}),
              "b0");

    AIVariable names, tree, rock, number;
    names.SetType(AIVariable::kTypeTable);
    tree.SetString(String("Tree"));
    rock.SetString(String("Rock"));
    number.SetType(AIVariable::kTypeNumber);
    for (const AIVariable *item : {&tree, &number, &rock, &tree})
        names.table->Add(*item);
    const QelX::AIVariable table = On(kAIHandleTable, names.table);
    struct Case
    {
        std::vector<QelX::AIVariable> extra;
        u32 filesPerFrame;
        std::vector<std::string> models;
    };
    const Case cases[] = {
        {{}, 1, {}},
        {{table}, 1, {"Tree", "Rock"}},
        {{table, NativeNumber(1000)}, 255, {"Tree", "Rock"}},
        {{NativeNil(), NativeNumber(0.5f)}, 1, {}},
        {{NativeNil(), NativeNumber(12.7f)}, 12, {}},
        // A handle of another kind, or a name, is no list.
        {{u7, NativeNumber(3)}, 3, {}},
        {{NativeText("Tree"), NativeNumber(3)}, 3, {}},
    };
    for (const Case &c : cases)
    {
        std::vector<QelX::AIVariable> arguments = {u7, NativeText("Land")};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        log.Clear();
        EXPECT_EQ(Call(kNativeAPI_user_startScenePreloading, arguments), "b1");
        EXPECT_TRUE(log.Logged(kLogScripting, "Preloading scene: 'Land'"));
        const Scene *land = user->GetPreloadingScene();
        ASSERT_NE(land, nullptr);
        EXPECT_EQ(land->GetPreloadFilesPerFrame(), c.filesPerFrame) << arguments.size();
        std::vector<std::string> models;
        for (u32 i = 0; i < land->GetPreloadModels().count; ++i)
            models.push_back(land->GetPreloadModels().items[i].GetBuffer());
        EXPECT_EQ(models, c.models) << arguments.size();
        user->StartScenePreloading(nullptr, Array<String>(), 1);
    }
}

// Each callback and its script function, called with the same arguments from the same
// state, end with the user in the same scene and answer the same.
TEST_F(NativeSceneChangeTest, TwinsGiveTheSameResults)
{
    const std::string setScene = std::to_string(PluginEngineAPITable::FindSlot(kNativeAPI_user_setScene));
    const std::string setCurrent =
        std::to_string(PluginEngineAPITable::FindSlot(kNativeAPI_application_setCurrentUserScene));
    const std::string preload =
        std::to_string(PluginEngineAPITable::FindSlot(kNativeAPI_user_startScenePreloading));
    const struct
    {
        const char *start;  // the scene the user is put in first
        const char *native; // the call through qeltest.call, after its slot
        const char *script;
    } twins[] = {
        {"Arena", "application.getUser ( 7 ), 'Land'", "user.setScene ( application.getUser ( 7 ), 'Land' )"},
        {"Arena", "application.getUser ( 7 ), 'Arena'",
         "user.setScene ( application.getUser ( 7 ), 'Arena' )"},
        {"Arena", "application.getUser ( 7 ), 'Unknown'",
         "user.setScene ( application.getUser ( 7 ), 'Unknown' )"},
        {"Arena", "application.getUser ( 9 ), 'Land'", "user.setScene ( application.getUser ( 9 ), 'Land' )"},
        {"Land", "application.getUser ( 7 ), 'Arena', 'Maps'",
         "user.setScene ( application.getUser ( 7 ), 'Arena', 'Maps' )"},
    };
    for (const auto &t : twins)
    {
        std::string nativeTrace;
        for (const bool native : {true, false})
        {
            Call(kNativeAPI_user_setScene, {u7, NativeText(t.start)});
            const std::string call =
                native ? "qeltest.call ( " + setScene + ", " + t.native + " )" : t.script;
            const std::vector<std::string> traced =
                Run(objectInstance, std::string(ScriptTaggedObjects::kTraceAsText) + "local s = " + call +
                                        " trace ( s and scene.getName ( s ) or 'nil', user.getSceneName ( "
                                        "application.getUser ( 7 ) ) )");
            ASSERT_EQ(traced.size(), 1u) << call;
            if (native)
                nativeTrace = traced[0];
            else
                EXPECT_EQ(traced[0], nativeTrace) << call;
        }
    }
    const struct
    {
        const char *start;
        const char *arguments;
        bool preloading;
    } answers[] = {
        {"Arena", "'Land'", false},
        {"Arena", "'Arena'", false},
        {"Arena", "'Levels/Gone'", false},
        {"Arena", "application.getUser ( 7 ), 'Land', nil, 40", true},
        {"Arena", "application.getUser ( 9 ), 'Land'", true},
        {"Arena", "application.getUser ( 7 ), 'Arena'", true},
    };
    for (const auto &a : answers)
    {
        std::string traces[2];
        for (const bool native : {true, false})
        {
            Call(kNativeAPI_application_setCurrentUserScene, {NativeText(a.start)});
            Call(kNativeAPI_user_setScene, {u7, NativeText(a.start)});
            user->StartScenePreloading(nullptr, Array<String>(), 1);
            const std::string function =
                a.preloading ? "user.startScenePreloading" : "application.setCurrentUserScene";
            const std::string call =
                native ? "qeltest.call ( " + (a.preloading ? preload : setCurrent) + ", " + a.arguments + " )"
                       : function + " ( " + a.arguments + " )";
            const std::vector<std::string> traced =
                Run(objectInstance,
                    std::string(ScriptTaggedObjects::kTraceAsText) + "trace ( " + call +
                        ", application.getCurrentUserSceneName ( ), user.getScenePreloadingStatus ( "
                        "application.getUser ( 7 ) ) )");
            ASSERT_EQ(traced.size(), 1u) << call;
            traces[native ? 0 : 1] = traced[0];
        }
        EXPECT_EQ(traces[0], traces[1]) << a.arguments;
    }
}
