// AIEngine: the Lua state, protected calls, chunk loading, model function calls, "this" and
// garbage collection.
#include "EngineCore/HighLevel/AI/AIEngine.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/External/Lua/lualib.h"
#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIEngine_Lua.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogQuote.h"
#include "EngineCore/LowLevel/Core/LuaAllocator.h"
#include "EngineCore/LowLevel/Core/SystemMemory.h"

namespace
{
// The kernel keeps the script whose chunk failed last, for the host to report.
void SetLastFailedScript(Script *script)
{
    if (Kernel *kernel = AIContext::Get().kernel)
        kernel->SetLastFailedScript(script);
}

// The registry key of the C function every protected job runs through: made once per
// state, so a protected call allocates nothing.
char jobRunnerKey;

// What the runner finds below the job's arguments.
struct JobCall
{
    int (*job)(lua_State *L, void *context);
    void *context;
};

int RunJob(lua_State *L)
{
    const JobCall *call = static_cast<const JobCall *>(lua_touserdata(L, 1));
    lua_remove(L, 1);
    return call->job(L, call->context);
}

// The runner carries the string "this" as its upvalue: the jobs that set the global find it
// there instead of making the string again on every call.
int InstallJobRunner(lua_State *L)
{
    lua_pushlightuserdata(L, &jobRunnerKey);
    lua_pushstring(L, "this");
    lua_pushcclosure(L, RunJob, 1);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

int CollectJob(lua_State *L, void *)
{
    lua_setgcthreshold(L, 0);
    return 0;
}

using AIEngineLua::LogAndPopError;
using AIEngineLua::PushGlobalTable;

// Replaces the table on top of the stack with its field `name`, which must be a table.
void ReplaceWithFieldTable(lua_State *L, const char *name)
{
    lua_pushstring(L, name);
    lua_gettable(L, -2);
    if (!lua_istable(L, -1))
        luaL_error(L, "AI table '%s' not found", name);
    lua_remove(L, -2);
}

// Pushes the model table: the folder's global, then its field named after the model; or
// the global named after the model.
void PushModelTable(lua_State *L, const char *folder, const char *modelName)
{
    if (folder)
    {
        PushGlobalTable(L, folder);
        ReplaceWithFieldTable(L, modelName);
    }
    else
        PushGlobalTable(L, modelName);
}

const char *FolderName(const Array<String, kMemAI> &folder)
{
    return folder.count ? folder.items[0].GetBuffer() : nullptr;
}

struct ChunkRun
{
    const char *folder;
    const char *modelName;
    bool runFailed;
};

// Argument 1: the loaded chunk. It runs with the folder table as its environment; every
// function of the model table then gets the global table back, whether the run failed or
// not.
int RunChunkInFolderJob(lua_State *L, void *context)
{
    ChunkRun *run = static_cast<ChunkRun *>(context);
    PushGlobalTable(L, run->folder);
    lua_pushvalue(L, -1);
    lua_setfenv(L, 1);
    lua_pushvalue(L, 1);
    if (lua_pcall(L, 0, 0, 0) != 0)
    {
        run->runFailed = true;
        LogAndPopError(L);
    }
    ReplaceWithFieldTable(L, run->modelName);
    const int model = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, model) != 0)
    {
        if (lua_isfunction(L, -1))
        {
            lua_pushvalue(L, LUA_GLOBALSINDEX);
            lua_setfenv(L, -2);
        }
        lua_pop(L, 1);
    }
    return 0;
}

struct FunctionCall
{
    AIEngine *engine;
    const char *folder;
    const char *modelName;
    const char *functionName;
    u32 argumentCount;
    const AIVariable *arguments;
    // The model table also becomes the global "this" before the function is fetched.
    bool setThis;
    // Set by the job when the model table has no value under the function's name: nothing
    // was called, and nothing is logged (an event sent to a handler the model does not
    // have is not an error of the script).
    bool missing;
};

// Global "this" = the value on top of the stack, which stays. Only for jobs: the key is the
// runner's upvalue.
void SetThisToTop(lua_State *L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, -2);
    lua_settable(L, LUA_GLOBALSINDEX);
}

int CallFunctionJob(lua_State *L, void *context)
{
    FunctionCall *call = static_cast<FunctionCall *>(context);
    PushModelTable(L, call->folder, call->modelName);
    if (call->setThis)
        SetThisToTop(L);
    // A raw get: a metatable on the model table is not consulted for the function.
    lua_pushstring(L, call->functionName);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (lua_isnil(L, -1))
    {
        call->missing = true;
        lua_pop(L, 1);
        return 0;
    }
    // A C function starts with LUA_MINSTACK free slots: the function, a few arguments and
    // the slots an object handle takes while it is pushed fit without asking for more.
    if (call->argumentCount + 8 > LUA_MINSTACK && !lua_checkstack(L, int(call->argumentCount)))
        luaL_error(L, "no stack room for %d arguments", int(call->argumentCount));
    for (u32 i = 0; i < call->argumentCount; ++i)
    {
        const AIVariable &argument = call->arguments[i];
        switch (argument.type)
        {
        case AIVariable::kTypeNumber:
            lua_pushnumber(L, argument.number);
            break;
        case AIVariable::kTypeString:
            lua_pushstring(L, argument.stringBuffer ? argument.stringBuffer : "");
            break;
        case AIVariable::kTypeBoolean:
            lua_pushboolean(L, argument.boolean);
            break;
        case AIVariable::kTypeObject:
            if (Object *object = argument.GetObject())
                AIEngine::PushHandle(L, call->engine->CreateHandle(kAIHandleObject, object, false));
            else
                lua_pushnil(L);
            break;
        default:
            // Callers turn nil into an empty object reference and refuse containers.
            lua_pushnil(L);
            break;
        }
    }
    lua_call(L, int(call->argumentCount), 0);
    return 0;
}

struct ThisAssignment
{
    const char *folder;
    const char *modelName;
};

int SetThisJob(lua_State *L, void *context)
{
    const ThisAssignment *assignment = static_cast<const ThisAssignment *>(context);
    PushModelTable(L, assignment->folder, assignment->modelName);
    SetThisToTop(L);
    return 0;
}

// The chunk files scripts load (loadfile, dofile, require): only a file the game may reach,
// opened in the folder the walk to it ended in (FileContext::ReachContent: inside the game's
// folder or where the user's links there lead, a relative name from there, once the player
// confines content). Anything else, and standard input, is a file that is not there: the
// loader's message is then the same as for a missing file, naming the path as the script gave
// it, and tells nothing of what lies outside. The open never waits (a named pipe); the loader
// reads such a file in slices.
int OpenChunkFile(lua_State *, const char *name, void *)
{
    FilePlace place;
    if (!name || !FileContext::Get().ReachContent(name, place))
    {
        errno = ENOENT;
        return -1;
    }
    const int descriptor = FileUtils::OpenFile(place, O_RDONLY | O_NONBLOCK | O_NOFOLLOW, 0, false);
    // A link planted since the walk is not followed, and tells nothing either.
    if (descriptor < 0 && errno == ELOOP)
        errno = ENOENT;
    return descriptor;
}
} // namespace

void AIEngineLua::PushGlobalTable(lua_State *L, const char *name)
{
    lua_pushstring(L, name);
    lua_gettable(L, LUA_GLOBALSINDEX);
    if (!lua_istable(L, -1))
        luaL_error(L, "AI table '%s' not found", name);
}

void AIEngineLua::LogAndPopError(lua_State *L)
{
    const char *message = lua_tostring(L, -1);
    Log::Warning(kLogScripting,
                 message ? LogQuote(message, lua_strlen(L, -1)).GetText() : "(error object is not a string)");
    lua_pop(L, 1);
}

bool AIEngine::ResetLua()
{
    CloseLua(true);
    lua_setallochook(LuaAllocator::Hook, nullptr);
    lua_State *L = lua_open();
    if (!L)
        return false;
    // Both run protected, so a state too short of memory to finish is closed, not kept.
    if (lua_cpcall(L, luaopen_base, nullptr) != 0 || lua_cpcall(L, InstallJobRunner, nullptr) != 0)
    {
        lua_close(L);
        return false;
    }
    lua_settop(L, 0);
    lua_atpanic(L, OnLuaPanic);
    lua_setfileopener(L, OpenChunkFile, nullptr);
    luaState = L;
    WatchLuaState(L);
    Log::Message(kLogDebug, "Reinitialized Lua");
    return true;
}

int AIEngine::OnLuaPanic(lua_State *)
{
    Log::Error(kLogScripting, "Panic in LUA !");
    return 1;
}

void AIEngine::ClearLuaStack()
{
    if (luaState)
        lua_settop(luaState, 0);
}

bool AIEngine::RunProtected(LuaJob job, void *context, int argumentCount)
{
    lua_State *L = luaState;
    if (!L)
        return false;
    if (!lua_checkstack(L, 2))
    {
        lua_pop(L, argumentCount);
        Log::Warning(kLogScripting, "LUA Error ! Stack overflow");
        return false;
    }
    JobCall call = {job, context};
    lua_pushlightuserdata(L, &jobRunnerKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, &call);
    if (argumentCount > 0)
    {
        // Runner and job go below the job's arguments.
        lua_insert(L, -(argumentCount + 2));
        lua_insert(L, -(argumentCount + 2));
    }
    if (lua_pcall(L, argumentCount + 1, 0, 0) == 0)
        return true;
    LogAndPopError(L);
    return false;
}

bool AIEngine::RunString(const char *text)
{
    if (!text || !text[0])
        return true;
    if (!luaState)
        return false;
    if (luaL_loadbuffer(luaState, text, std::strlen(text), nullptr) != 0 || lua_pcall(luaState, 0, 0, 0) != 0)
    {
        LogAndPopError(luaState);
        return false;
    }
    return true;
}

bool AIEngine::LoadChunk(Script *script, AIModel *model)
{
    if (!script || !luaState)
        return false;
    int status;
    const Buffer &compiled = script->GetCompiled();
    if (compiled.GetSize() != 0)
        status = luaL_loadbuffer(luaState, reinterpret_cast<const char *>(compiled.GetData()),
                                 compiled.GetSize(), nullptr);
    else if (!script->GetSource().IsEmpty())
    {
        String source;
        script->GetCompactSource(source);
        status = luaL_loadbuffer(luaState, source.GetBuffer(), source.GetCharCount(), nullptr);
    }
    else
        return false; // nothing to load, so nothing runs
    if (status != 0)
    {
        Log::Warning(kLogScripting, "LUA Error ! Unable to load buffer");
        lua_pop(luaState, 1);
        SetLastFailedScript(script);
        return false;
    }

    bool result;
    const char *folder = model ? FolderName(model->folder) : nullptr;
    if (folder)
    {
        ChunkRun run = {folder, model->shortName.GetBuffer(), false};
        result = RunProtected(RunChunkInFolderJob, &run, 1) && !run.runFailed;
        if (run.runFailed)
            SetLastFailedScript(script);
    }
    else
    {
        result = lua_pcall(luaState, 0, 0, 0) == 0;
        if (!result)
        {
            LogAndPopError(luaState);
            SetLastFailedScript(script);
        }
    }
    return result;
}

bool AIEngine::CallFunction(const Array<String, kMemAI> &folder, const char *modelName,
                            const char *functionName, u8 argumentCount, const AIVariable *arguments)
{
    if (!luaState || !modelName || !functionName)
        return false;
    FunctionCall call = {this,          FolderName(folder), modelName, functionName,
                         argumentCount, arguments,          false,     false};
    return RunProtected(CallFunctionJob, &call, 0) && !call.missing;
}

bool AIEngine::CallInstanceFunction(AIModelInstance *instance, const char *functionName, u8 argumentCount,
                                    const AIVariable *arguments)
{
    AIModel *model = instance ? instance->model : nullptr;
    if (!luaState || !model || !functionName)
        return false;
    // One protected call: the model table found once serves as "this" and as the table the
    // function is taken from.
    FunctionCall call = {this,
                         FolderName(model->folder),
                         model->shortName.GetBuffer(),
                         functionName,
                         argumentCount,
                         arguments,
                         true,
                         false};
    return RunProtected(CallFunctionJob, &call, 0) && !call.missing;
}

void AIEngine::SetThis(AIModelInstance *instance)
{
    if (!instance || !instance->model || !luaState)
        return;
    AIModel *model = instance->model;
    ThisAssignment assignment = {FolderName(model->folder), model->shortName.GetBuffer()};
    RunProtected(SetThisJob, &assignment, 0);
}

void AIEngine::CollectGarbage(bool force)
{
    if (!luaState)
        return;
    if (force || SystemMemory::GetLoadRatio() > 0.95f)
        RunProtected(CollectJob, nullptr, 0);
}

int AIEngine::GetLuaMemoryUsed() const
{
    return luaState ? lua_getgccount(luaState) : 0;
}

int AIEngine::GetLuaMemoryThreshold() const
{
    return luaState ? lua_getgcthreshold(luaState) : 0;
}
