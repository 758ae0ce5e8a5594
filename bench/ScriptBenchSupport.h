// The script package benchmarks' game: a current game whose one user runs an AI model with
// a handler that runs the Lua text it is given, timed per call.
#pragma once

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"

// A current game whose one user runs the model "Bench" with the hashtable variable `map`, the
// table variable `items` and a handler onRun ( code ) that runs the text.
class ScriptBench
{
  public:
    bool Start(std::initializer_list<AIScriptPackage *> packages)
    {
        kernel = Kernel::GetInstance();
        GameContext::Install(*kernel);
        if (!kernel->Init(1))
            return false;
        game = Game::Create();
        if (!game)
            return false;
        GameContext::Get().SetCurrentGame(game);
        AIEngine *engine = game->GetAIEngine();
        for (AIScriptPackage *package : packages)
            engine->RegisterPackage(package);
        ResourceFactory *factory = kernel->GetResourceFactory();
        AIModel *model = static_cast<AIModel *>(factory->CreateResource(kResourceAIModel, String("Bench")));
        // A chunk compiled when the model registers.
        Script *onRun =
            static_cast<Script *>(factory->CreateResource(kResourceScript, String("Bench_Handler_onRun")));
        if (!model || !onRun)
            return false;
        onRun->SetSource(String("function Bench.onRun ( code )\nassert ( loadstring ( code ) ) ( )\nend\n"));
        model->handlers.AddKey(String("onRun"));
        model->handlers.FindValue(String("onRun"))->SetChunk(onRun);
        onRun->Release();
        AIVariable map, items;
        map.SetType(AIVariable::kTypeHashtable);
        items.SetType(AIVariable::kTypeTable);
        AIVariable item;
        item.SetType(AIVariable::kTypeNumber);
        items.table->Add(item);
        model->variables.AddKey(String("map"));
        model->variables.FindValue(String("map"))->value.Copy(map);
        model->variables.AddKey(String("items"));
        model->variables.FindValue(String("items"))->value.Copy(items);
        user = game->CreatePlayer(1, 0, 0);
        instance = user ? user->GetAIController()->AddInstance(model) : nullptr;
        model->Release();
        return instance != nullptr;
    }
    void Stop()
    {
        if (game)
        {
            GameContext::Get().SetCurrentGame(nullptr);
            game->Release();
            game = nullptr;
        }
        kernel->Shutdown();
    }
    // Seconds the handler takes to run the text; negative when it fails.
    double Run(const std::string &code)
    {
        AIVariable argument;
        argument.SetString(String(code.c_str()));
        const auto start = std::chrono::steady_clock::now();
        const bool ran = instance->CallHandler("onRun", 1, &argument);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return ran ? seconds : -1.0;
    }
    // The shortest of `runs` runs of the text, in seconds; 1e30 when none succeeds, which it
    // says on the error output with the text, so a broken script never passes for a figure.
    double Best(const std::string &code, int runs = 5)
    {
        double best = 1e30;
        for (int run = 0; run < runs; ++run)
        {
            const double seconds = Run(code);
            if (seconds >= 0 && seconds < best)
                best = seconds;
        }
        if (best == 1e30)
            std::fprintf(stderr, "script benchmark: the text failed in all %d runs:\n%s\n", runs,
                         code.c_str());
        return best;
    }
    // Fills the map variable with `count` number values under the keys k1, k2, ... (ascending
    // in the map's order, so each is appended).
    bool Fill(long count)
    {
        return Run("local h = this.map ( ) hashtable.empty ( h )\n"
                   "for i = 1, " +
                   std::to_string(count) + " do hashtable.add ( h, 'k' .. i, i ) end") >= 0;
    }

    lua_State *GetLuaState() const { return game->GetAIEngine()->GetLuaState(); }
    GamePlayer *GetUser() const { return user; }

  private:
    Kernel *kernel = nullptr;
    Game *game = nullptr;
    GamePlayer *user = nullptr;
    AIModelInstance *instance = nullptr;
};
