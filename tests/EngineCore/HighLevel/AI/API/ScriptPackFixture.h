// A test pack written with the engine's own writers and run as the player runs one: AI models
// saved by AIModel::Save with the test's Lua texts as handlers and functions (compiled by the
// project's VM under their chunk names), a game file saved by Game::Save whose default user
// runs the first model, and the pack built by PakFile::Build; then the pack is opened and the
// game loaded as the client does (on the headless graphics device), started, and stepped
// frame by frame with a fixed frame time. Cases are the first model's functions case1,
// case2, ...: after the first frame, which starts the user's AI, the n-th Frame runs case n,
// so that the test may look at the engine between two cases.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AITestSupport.h"
#include "EngineCore/HighLevel/AI/API/ScriptTestPackage.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/HeadlessDeviceFixture.h"

class ScriptPackFixture : public HeadlessDevice<KernelFixture>
{
  protected:
    static constexpr f32 kFrameTime = 1.0f / 60.0f;

    // One AI model of the pack: its name (with folders), its variables by type, and its
    // Lua bodies.
    struct Model
    {
        std::string name;
        std::vector<std::pair<std::string, u8>> variables;
        std::vector<std::string> cases;
        // The handler onEnterFrame runs the next case; more handlers may follow.
        std::vector<std::pair<std::string, std::string>> handlers;
        // The parameter list of a handler, by handler name; none when not listed.
        std::vector<std::pair<std::string, std::string>> parameters;
    };

    // Called once the models are written, before the game file is saved, with the data path
    // on the work folder: a subclass writes further files there, adds them to the pack and
    // names them in the game.
    virtual void WriteContent(const std::string &, PakFile &, Game *) {}

    void TearDown() override
    {
        if (game)
        {
            game->Stop();
            game->Release();
            game = nullptr;
        }
        HeadlessDevice<KernelFixture>::TearDown();
    }

    // Writes the pack of the models and the game "ScriptTest" into a work folder, then opens
    // it with the data path on an empty folder, so that everything is read from the pack.
    void BuildAndLoad(const std::vector<Model> &models)
    {
        const std::string work = dir.Path() + "/work";
        kernel->SetDataPath(String((work + "/").c_str()));
        for (const char *folder : {"Resources/AIModels", "Resources/Scripts", "Games"})
            ASSERT_TRUE(FileUtils::CreateDirectory(String((work + "/" + folder).c_str())));
        PakFile pack;
        pack.SetPath(String("ScriptTest"));
        Game *written = Game::Create();
        ASSERT_NE(written, nullptr);
        written->name = "ScriptTest";
        for (const Model &model : models)
            AddModel(model, work, pack, written);
        WriteContent(work, pack, written);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(written->Save());
        written->Release();
        ASSERT_TRUE(pack.AddSourceFile(String("Games/ScriptTest.gam"),
                                       String((work + "/Games/ScriptTest.gam").c_str()), false));
        String output((dir.Path() + "/pack").c_str());
        ASSERT_TRUE(FileUtils::CreateDirectory(output));
        ASSERT_TRUE(pack.Build(String(), output, false, true));

        // As the client: the pack opened and handed to the file manager, the game loaded
        // from it by the game factory, started.
        ASSERT_TRUE(FileUtils::CreateDirectory(String((dir.Path() + "/data").c_str())));
        kernel->SetDataPath(String((dir.Path() + "/data/").c_str()));
        log.Clear();
        PakFile *opened = QEL_NEW(PakFile, kMemGeneral);
        ASSERT_NE(opened, nullptr);
        String gameName("Games/");
        String dataPath(kernel->GetDataPath());
        ASSERT_TRUE(opened->Open(String((dir.Path() + "/pack/ScriptTest.qmk").c_str()), false, &gameName,
                                 String("gam"), 0, &dataPath, false));
        kernel->GetFileManager()->AddPack(opened);
        opened->SetEnabled(true);
        game = GameContext::Get().gameFactory->LoadGame(gameName);
        ASSERT_NE(game, nullptr) << gameName.GetBuffer();
        ASSERT_TRUE(game->Start());
        // The state is made at the start: the test's own functions join it then.
        lua_State *L = game->GetAIEngine()->GetLuaState();
        lua_register(L, "trace", Trace);
        testPackage.user = game->GetCurrentPlayer();
        ASSERT_TRUE(testPackage.Install(game->GetAIEngine()));
        // The first frame starts the user's AI (onInit, the initial state); cases run from
        // the next one.
        EXPECT_EQ(Frame(), std::vector<std::string>{});
    }

    // One frame of the game at the fixed frame time; the lines that the frame's case traced
    // and logged (log lines on the scripting channel as "log: ...").
    std::vector<std::string> Frame()
    {
        Traced().clear();
        log.Clear();
        game->RecordFrameTime(kFrameTime);
        EXPECT_TRUE(game->Update());
        std::vector<std::string> lines = Traced();
        for (const auto &entry : log.channels)
        {
            if (entry.first == kLogScripting)
                lines.push_back("log: " + entry.second);
        }
        return lines;
    }

    static std::vector<std::string> &Traced()
    {
        static std::vector<std::string> lines;
        return lines;
    }

    Game *game = nullptr;
    ScriptTestPackage testPackage;

  private:
    static int Trace(lua_State *state)
    {
        std::string line;
        for (int i = 1; i <= lua_gettop(state); ++i)
        {
            const char *text = lua_tostring(state, i);
            line += (i > 1 ? " " : "") + std::string(text ? text : lua_typename(state, lua_type(state, i)));
        }
        Traced().push_back(line);
        return 0;
    }

    // Where a resource of that name lies: "A/B" of kind K is "A/Resources/K/B" with the extension.
    static std::string EntryPath(const std::string &name, const char *kind, const char *extension)
    {
        const size_t slash = name.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
        return folder + "Resources/" + kind + "/" + name.substr(slash == std::string::npos ? 0 : slash + 1) +
               extension;
    }

    // The chunk's source compiled by the project's VM under the chunk's name into the
    // scripts folder; the path of the compiled file.
    static std::string CompileChunk(Script *chunk, const std::string &work)
    {
        String error;
        EXPECT_TRUE(chunk->CompileSource(error)) << error.GetBuffer() << "\n"
                                                 << chunk->GetSource().GetBuffer();
        const Buffer &bytes = chunk->GetCompiled();
        const std::string path = work + "/" + EntryPath(chunk->GetName().GetBuffer(), "Scripts", ".lub");
        File file;
        EXPECT_TRUE(file.OpenForWrite(path.c_str(), true, bytes.GetSize()) &&
                    file.WriteBytes(bytes.GetData(), 1, bytes.GetSize()) && file.Close());
        return path;
    }

    void AddModel(const Model &description, const std::string &work, PakFile &pack, Game *written)
    {
        // A model in a folder is written and read below that folder.
        const size_t slash = description.name.rfind('/');
        if (slash != std::string::npos)
        {
            const std::string folder = description.name.substr(0, slash);
            for (const std::string &path : {folder + "/Resources/AIModels", folder + "/Resources/Scripts"})
                ASSERT_TRUE(FileUtils::CreateDirectory(String((work + "/" + path).c_str())));
        }
        AIModel *model = static_cast<AIModel *>(
            kernel->GetResourceFactory()->CreateResource(kResourceAIModel, String(description.name.c_str())));
        ASSERT_NE(model, nullptr);
        for (const auto &variable : description.variables)
        {
            AIModelVariable value;
            value.value.SetType(variable.second);
            ASSERT_TRUE(model->variables.Add(String(variable.first.c_str()), value));
        }
        std::vector<std::pair<std::string, std::string>> handlers = description.handlers;
        if (!description.cases.empty())
            handlers.emplace_back("onEnterFrame", "caseIndex = ( caseIndex or 0 ) + 1\n"
                                                  "local run = this[ 'case' .. caseIndex ]\n"
                                                  "if run then run ( ) end");
        for (const auto &handler : handlers)
        {
            std::string parameters;
            for (const auto &listed : description.parameters)
                parameters = listed.first == handler.first ? listed.second : parameters;
            ASSERT_TRUE(model->AddHandler(String(handler.first.c_str()), String(parameters.c_str()), false,
                                          String("Test"), String(handler.second.c_str())));
        }
        for (size_t i = 0; i < description.cases.size(); ++i)
            ASSERT_TRUE(model->AddFunction(String(("case" + std::to_string(i + 1)).c_str()), String("Test"),
                                           String(description.cases[i].c_str())));
        ASSERT_TRUE(model->Save());
        const std::string entry = EntryPath(description.name, "AIModels", ".aim");
        ASSERT_TRUE(pack.AddSourceFile(String(entry.c_str()), String((work + "/" + entry).c_str()), false));
        std::vector<Script *> chunks;
        for (u32 i = 0; i < model->handlers.values.count; ++i)
            chunks.push_back(model->handlers.values.items[i].chunk);
        for (u32 i = 0; i < model->functions.values.count; ++i)
            chunks.push_back(model->functions.values.items[i]);
        for (Script *chunk : chunks)
        {
            ASSERT_NE(chunk, nullptr);
            const std::string path = CompileChunk(chunk, work);
            ASSERT_TRUE(
                pack.AddSourceFile(String(path.c_str() + work.size() + 1), String(path.c_str()), false));
        }
        // The default user runs the first model.
        const bool added = written->GetUserAIModelCount() > 0 || written->AddUserAIModel(model);
        model->Release();
        ASSERT_TRUE(added);
    }
};
