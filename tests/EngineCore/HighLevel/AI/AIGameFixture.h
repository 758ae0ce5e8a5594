// A current game whose AI models are built in memory from Lua bodies compiled by the
// script VM, and a trace that their chunks write into.
#pragma once

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AITestSupport.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"

// Runs a game with its AI engine and Lua state around each test and fills AI models with chunks
// compiled on the spot. SetUp makes the game current and registers trace in its Lua state. A test
// then takes a model from NewModel and passes it to the Add helpers, which write straight into the
// model's tables instead of calling its editing methods. Chunk bodies report through trace into
// one static list, which the test reads back to see what ran and in which order.
class AIGameFixture : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        game = Game::Create();
        ASSERT_NE(game, nullptr);
        GameContext::Get().SetCurrentGame(game);
        engine = game->GetAIEngine();
        L = engine->GetLuaState();
        lua_register(L, "trace", Trace);
        // The list is static and outlives a test, so lines traced by an earlier test in the same
        // process have to go.
        Traced().clear();
        objectModel = WorldContext::Get().objectModelFactory->NewModel(0);
        // Drops what setting up logged, so a test sees its own messages alone.
        log.Clear();
    }
    void TearDown() override
    {
        // The context stops naming the game before this fixture gives up its reference.
        GameContext::Get().SetCurrentGame(nullptr);
        game->Release();
        objectModel->Release();
        KernelFixture::TearDown();
    }

    // trace(...) appends its arguments, as text and joined by " ", to the trace.
    static std::vector<std::string> &Traced()
    {
        // Lua calls Trace as a plain C function without a fixture pointer, so the list has to be
        // reachable statically.
        static std::vector<std::string> lines;
        return lines;
    }
    static int Trace(lua_State *state)
    {
        std::string line;
        for (int i = 1; i <= lua_gettop(state); ++i)
        {
            // lua_tostring gives null for values that are neither strings nor numbers, and the
            // type name stands in: trace("a", 1, nil) adds "a 1 nil".
            const char *text = lua_tostring(state, i);
            line += (i > 1 ? " " : "") + std::string(text ? text : lua_typename(state, lua_type(state, i)));
        }
        Traced().push_back(line);
        return 0;
    }

    AIModel *NewModel(const char *name)
    {
        return static_cast<AIModel *>(
            kernel->GetResourceFactory()->CreateResource(kResourceAIModel, String(name)));
    }
    // A chunk script named as the model's chunks are, holding "function <Model>.<function> (
    // <parameters> ) <body> end" as source and compiled.
    Script *NewChunk(AIModel *model, const std::string &kind, const std::string &entry,
                     const std::string &function, const std::string &parameters, const std::string &body)
    {
        // The script is named on the full resource name, the function on the short one: "A/Orc"
        // with handler onHit gives "A/Orc_Handler_onHit" and "Orc.onHit".
        const std::string chunkName = std::string(model->GetName().GetBuffer()) + "_" + kind + "_" + entry;
        Script *script = static_cast<Script *>(
            kernel->GetResourceFactory()->CreateResource(kResourceScript, String(chunkName.c_str())));
        const std::string source = "function " + std::string(model->shortName.GetBuffer()) + "." + function +
                                   " ( " + parameters + " )\n" + body + "\nend\n";
        script->SetSource(String(source.c_str()));
        const std::string bytes = Compile(source, chunkName.c_str());
        EXPECT_FALSE(bytes.empty()) << source;
        SetCompiled(script, bytes);
        return script;
    }
    void AddHandler(AIModel *model, const char *name, const std::string &body, u8 flags = 0,
                    const std::string &parameters = "")
    {
        Script *chunk = NewChunk(model, "Handler", name, name, parameters, body);
        model->handlers.AddKey(String(name));
        AIModelHandler *handler = model->handlers.FindValue(String(name));
        handler->SetChunk(chunk);
        handler->flags = flags;
        // The entry keeps the chunk from here on, so the creating reference is dropped.
        chunk->Release();
    }
    // A state whose three chunks trace "<state>.onEnter", "<state>.onLoop" and "<state>.onLeave"
    // unless given other bodies.
    void AddState(AIModel *model, const char *name, u8 emptyFlags = 0, const std::string &leaveBody = "")
    {
        model->states.AddKey(String(name));
        AIModelState *state = model->states.FindValue(String(name));
        const char *chunks[] = {"onEnter", "onLoop", "onLeave"};
        for (u32 which = 0; which < AIModelState::kChunkCount; ++which)
        {
            const std::string entry = std::string(name) + "_" + chunks[which];
            const std::string body = which == 2 && !leaveBody.empty()
                                         ? leaveBody
                                         : "trace('" + std::string(name) + "." + chunks[which] + "')";
            Script *chunk = NewChunk(model, "State", entry, entry, "", body);
            state->SetChunk(which, chunk);
            chunk->Release();
        }
        // Flagged chunks still exist and still trace, so one that runs despite its flag shows up.
        state->emptyFlags = emptyFlags;
    }
    void AddVariable(AIModel *model, const char *name, const AIVariable &value)
    {
        model->variables.AddKey(String(name));
        model->variables.FindValue(String(name))->value.Copy(value);
    }
    Object *NewObject()
    {
        Object *object = game->CreateRuntimeObject(objectModel, 0x80000000u);
        EXPECT_NE(object, nullptr);
        return object;
    }

    // The fixture releases game and objectModel in TearDown; engine and L are borrowed from the
    // game and end with it.
    Game *game = nullptr;
    AIEngine *engine = nullptr;
    lua_State *L = nullptr;
    ObjectModel *objectModel = nullptr;
};
