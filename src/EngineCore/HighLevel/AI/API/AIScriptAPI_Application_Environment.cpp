// The script package "application", the current user's environment: its named values, its
// name, title and description, saving and loading through the host's services, the
// environment server's URL and the local storage checks.
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/PlatformStorage.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::Application;

namespace
{
int GetVariableCount(lua_State *L)
{
    GamePlayer *user = CurrentUser();
    return PushNumber(L, user ? f32(user->GetEnvironmentVariableCount()) : 0.0f);
}

int GetVariableNameAt(lua_State *L)
{
    GamePlayer *user = CurrentUser();
    const u32 index = GetUnsignedArgument(L, 1);
    if (!user || index >= user->GetEnvironmentVariableCount())
        return PushText(L, "");
    return PushString(L, user->GetEnvironmentVariableNameAt(index));
}

// A number, string or boolean value becomes the variable's; anything else leaves the
// variable (created when absent) as it is, with a warning.
int SetVariable(lua_State *L)
{
    GamePlayer *user = CurrentUser();
    String name;
    if (!user || !GetNameArgument(L, 1, name))
        return 0;
    AIVariable *variable = user->GetEnvironmentVariable(name);
    if (!variable)
        return 0;
    if (!StoreEnvironmentValue(L, 2, *variable))
        Log::Warning(kLogScripting, "application.setCurrentUserEnvironmentVariable : invalid variable type.");
    return 0;
}

AIVariable *FindVariable(lua_State *L)
{
    GamePlayer *user = CurrentUser();
    String name;
    return user && GetNameArgument(L, 1, name) ? user->FindEnvironmentVariable(name) : nullptr;
}

int GetVariable(lua_State *L)
{
    const AIVariable *variable = FindVariable(L);
    if (!variable ||
        (variable->type != AIVariable::kTypeNumber && variable->type != AIVariable::kTypeString &&
         variable->type != AIVariable::kTypeBoolean))
        return PushNil(L);
    PushVariable(L, *variable);
    return 1;
}

// A name with "*" before its end is a pattern: every variable it matches goes.
int UnsetVariable(lua_State *L)
{
    GamePlayer *user = CurrentUser();
    String name;
    if (!user || !GetNameArgument(L, 1, name))
        return 0;
    user->RemoveEnvironmentVariables(name);
    return 0;
}

int Clear(lua_State *)
{
    if (GamePlayer *user = CurrentUser())
        user->ClearEnvironment();
    return 0;
}

// Stores argument 1 (a missing text as "") into the user's field.
int SetText(lua_State *L, String GamePlayer::*field)
{
    GamePlayer *user = CurrentUser();
    String text;
    if (user)
    {
        GetNameArgument(L, 1, text);
        (user->*field).Assign(text);
    }
    return 0;
}

int SetName(lua_State *L)
{
    return SetText(L, &GamePlayer::environmentName);
}

int GetName(lua_State *L)
{
    GamePlayer *user = CurrentUser();
    return user ? PushString(L, user->environmentName) : PushText(L, "");
}

int SetTitle(lua_State *L)
{
    return SetText(L, &GamePlayer::environmentTitle);
}

int SetDescription(lua_State *L)
{
    return SetText(L, &GamePlayer::environmentDescription);
}

int Save(lua_State *L)
{
    GamePlayer *user = CurrentUser();
    return PushBoolean(L, user && user->SaveEnvironment());
}

int Load(lua_State *L)
{
    GamePlayer *user = CurrentUser();
    String name;
    return PushBoolean(L, user && GetNameArgument(L, 1, name) && user->LoadEnvironment(name));
}

int GetVariableStatus(lua_State *L)
{
    const AIVariable *variable = FindVariable(L);
    return PushNumber(L, variable ? f32(variable->reserved2) : f32(GamePlayer::kStatusNone));
}

int SaveVariable(lua_State *L)
{
    GamePlayer *user = CurrentUser();
    String name;
    if (user && GetNameArgument(L, 1, name))
        user->SaveEnvironmentVariable(name);
    return 0;
}

int LoadVariable(lua_State *L)
{
    GamePlayer *user = CurrentUser();
    String name;
    if (user && GetNameArgument(L, 1, name))
        user->LoadEnvironmentVariable(name);
    return 0;
}

int SetURL(lua_State *L)
{
    String url;
    if (GetNameArgument(L, 1, url))
        Game::SetCurrentUserEnvironmentURL(url);
    return 0;
}

int GetURL(lua_State *L)
{
    return PushString(L, Game::GetCurrentUserEnvironmentURL());
}

int CheckDevice(lua_State *L)
{
    return PushBoolean(L, PlatformStorage::CheckLocalStorageDevice());
}

int CheckSpace(lua_State *L)
{
    return PushBoolean(L, PlatformStorage::CheckLocalStorageSpace());
}

int CheckWriteAccess(lua_State *L)
{
    return PushBoolean(L, PlatformStorage::CheckLocalStorageWriteAccess());
}

int CheckExistence(lua_State *L)
{
    return PushBoolean(L, PlatformStorage::CheckLocalStorageExistence());
}

int CheckValidity(lua_State *L)
{
    return PushBoolean(L, PlatformStorage::CheckLocalStorageValidity());
}

int CloseDevice(lua_State *)
{
    PlatformStorage::CloseLocalStorageDevice();
    return 0;
}
} // namespace

bool AIScriptAPI::Application::StoreEnvironmentValue(lua_State *L, int index, AIVariable &variable)
{
    switch (GetArgumentType(L, index))
    {
    case kArgumentNumber:
        variable.SetType(AIVariable::kTypeNumber);
        variable.number = lua_tonumber(L, index);
        return true;
    case kArgumentString:
        variable.SetStringCharacters(lua_tostring(L, index), u32(lua_strlen(L, index)));
        return true;
    case kArgumentBoolean:
        variable.SetType(AIVariable::kTypeBoolean);
        variable.boolean = lua_toboolean(L, index) ? 1 : 0;
        return true;
    default:
        return false;
    }
}

const AIFunctionRecord AIScriptAPI::Application::kEnvironmentFunctions[] = {
    {"getCurrentUserEnvironmentVariableCount", GetVariableCount, "nCount", "", "", 0},
    {"getCurrentUserEnvironmentVariableNameAt", GetVariableNameAt, "sName", "nIndex", "", 0},
    {"setCurrentUserEnvironmentVariable", SetVariable, "", "sName, Value", "", 0},
    {"getCurrentUserEnvironmentVariable", GetVariable, "vValue", "sName", "", 0},
    {"unsetCurrentUserEnvironmentVariable", UnsetVariable, "", "sName", "", 0},
    {"removeCurrentUserEnvironmentVariable", UnsetVariable, "", "sName", "", 1},
    {"clearCurrentUserEnvironment", Clear, "", "", "", 0},
    {"setCurrentUserEnvironmentName", SetName, "", "sName", "", 0},
    {"getCurrentUserEnvironmentName", GetName, "sName", "", "", 0},
    {"setCurrentUserEnvironmentTitle", SetTitle, "", "sTitle", "", 0},
    {"setCurrentUserEnvironmentDescription", SetDescription, "", "sDescription", "", 0},
    {"saveCurrentUserEnvironment", Save, "bOK", "", "", 0},
    {"loadCurrentUserEnvironment", Load, "bOK", "sName", "", 0},
    {"getCurrentUserEnvironmentVariableStatus", GetVariableStatus, "nStatus", "sName", "", 0},
    {"saveCurrentUserEnvironmentVariable", SaveVariable, "", "sName", "", 0},
    {"loadCurrentUserEnvironmentVariable", LoadVariable, "", "sName", "", 0},
    {"setCurrentUserEnvironmentURL", SetURL, "", "sURL", "", 0},
    {"getCurrentUserEnvironmentURL", GetURL, "sURL", "", "", 0},
    {"checkCurrentUserEnvironmentLocalStorageDevice", CheckDevice, "bOK", "", "", 0},
    {"checkCurrentUserEnvironmentLocalStorageSpace", CheckSpace, "bOK", "", "", 0},
    {"checkCurrentUserEnvironmentLocalStorageWriteAccess", CheckWriteAccess, "bOK", "", "", 0},
    {"checkCurrentUserEnvironmentLocalStorageExistence", CheckExistence, "bOK", "", "", 0},
    {"checkCurrentUserEnvironmentLocalStorageValidity", CheckValidity, "bOK", "", "", 0},
    {"closeCurrentUserEnvironmentLocalStorageDevice", CloseDevice, "", "", "", 0},
};
const u32 AIScriptAPI::Application::kEnvironmentFunctionCount = CountOf(kEnvironmentFunctions);
