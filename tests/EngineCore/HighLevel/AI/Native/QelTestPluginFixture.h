// A started game that found the project's own plug-in in the registry of statically linked
// plug-ins, as a game of a program that links it does: the package "qeltest" is in its Lua
// state and the plug-in's engine API table is filled. An object and a user run the model
// "Api" of ScriptAPIFixture, and the math package is registered whole.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/API/StaticNativePluginRegistry.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "NativeValues.h"
#include "QelTestPlugin.h"

class QelTestPluginFixture : public ScriptAPIFixture
{
  protected:
    void SetUp() override
    {
        AIGameFixture::SetUp();
        StaticNativePluginRegistry::Clear();
        QelTestPluginSetSDKVersion(NativePlugin::kEngineSDKVersion);
        ASSERT_TRUE(
            StaticNativePluginRegistry::Register(QelTestPluginGetInstance(), kQelTestPluginIdentifier));
        StartGame();
        user = game->CreatePlayer(7, 0x80000000u, 0x80000000u);
        ASSERT_NE(user, nullptr);
        object = NewObject();
        ASSERT_TRUE(object->CreateAIController());
        RegisterPackages({AIScriptAPI::GetMathPackage()});
        InstallApiModel();
    }
    void TearDown() override
    {
        game->Stop();
        StaticNativePluginRegistry::Clear();
        ScriptAPIFixture::TearDown();
    }
    // Starts the game, which registers the plug-in; the game stays current, and the new Lua
    // state has trace.
    void StartGame()
    {
        ASSERT_TRUE(game->Start());
        GameContext::Get().SetCurrentGame(game);
        L = engine->GetLuaState();
        lua_register(L, "trace", Trace);
    }
    // Runs the text in the engine's global state; what it traced.
    std::vector<std::string> RunGlobal(const std::string &code)
    {
        Traced().clear();
        EXPECT_TRUE(engine->RunString(code.c_str()))
            << code << "\n"
            << (log.warnings.empty() ? std::string("(no warning)") : log.warnings.back());
        return Traced();
    }
    PluginEngineAPITable &PluginTable() { return *QelTestPluginGetInstance()->GetEngineAPITable(); }
    // The callback of the identifier's slot in the plug-in's table, called with the values;
    // what it wrote, each result as NativeDescribe gives it, joined by " ".
    std::string Call(NativeAPIIdentifier identifier, const std::vector<QelX::AIVariable> &arguments)
    {
        const NativeAPICallback callback = PluginTable().GetSlot(PluginEngineAPITable::FindSlot(identifier));
        EXPECT_NE(callback, nullptr);
        return callback ? Describe(callback, arguments) : "(no callback)";
    }
    static std::string Describe(NativeAPICallback callback, const std::vector<QelX::AIVariable> &arguments)
    {
        QelX::AIVariable results[4];
        const int count = callback(int(arguments.size()), arguments.data(), results);
        std::string written;
        for (int i = 0; i < count; ++i)
            written += (i ? " " : "") + NativeDescribe(results[i]);
        return written;
    }
};
