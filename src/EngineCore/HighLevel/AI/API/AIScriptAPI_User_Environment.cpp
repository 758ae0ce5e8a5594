// The script package "user", the user's environment: its named values with their order,
// its name, title and description, and its save and load through the game's environment
// services, with their status and results.
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/LowLevel/Core/Log.h"

using namespace AIScriptAPI;
using AIScriptAPI::Application::GetNameArgument;

namespace
{
GamePlayer *GetLocalUser(lua_State *L)
{
    return User::GetUserArgument(L, true);
}

// Argument 2 (nil as the empty text) into the user's field; true.
int SetText(lua_State *L, String GamePlayer::*field)
{
    GamePlayer *user = GetLocalUser(L);
    if (!user)
        return PushBoolean(L, false);
    String text;
    GetNameArgument(L, 2, text);
    (user->*field).Assign(text);
    return PushBoolean(L, true);
}

int GetText(lua_State *L, String GamePlayer::*field)
{
    GamePlayer *user = GetLocalUser(L);
    return user ? PushString(L, user->*field) : PushText(L, "");
}

// The variable argument 2 names; null when the user or the variable is absent.
AIVariable *FindVariable(lua_State *L)
{
    GamePlayer *user = GetLocalUser(L);
    String name;
    GetNameArgument(L, 2, name);
    return user ? user->FindEnvironmentVariable(name) : nullptr;
}

// Calls the user's save or load of the variable argument 2 names.
int CallVariableService(lua_State *L, bool (GamePlayer::*service)(const String &))
{
    GamePlayer *user = GetLocalUser(L);
    String name;
    GetNameArgument(L, 2, name);
    return PushBoolean(L, user && (user->*service)(name));
}
} // namespace

int AIScriptAPI::User::ClearEnvironment(lua_State *L)
{
    GamePlayer *user = GetLocalUser(L);
    if (user)
        user->ClearEnvironment();
    return PushBoolean(L, user != nullptr);
}

// The optional second argument (fail when the environment exists) changes nothing on this
// platform.
int AIScriptAPI::User::SaveEnvironment(lua_State *L)
{
    GamePlayer *user = GetLocalUser(L);
    return PushBoolean(L, user && user->SaveEnvironment());
}

// The name becomes the environment's before the load, also when the load is refused.
int AIScriptAPI::User::LoadEnvironment(lua_State *L)
{
    GamePlayer *user = GetLocalUser(L);
    String name;
    GetNameArgument(L, 2, name);
    return PushBoolean(L, user && user->LoadEnvironment(name));
}

int AIScriptAPI::User::GetEnvironmentStatus(lua_State *L)
{
    GamePlayer *user = GetLocalUser(L);
    return PushNumber(L, f32(user ? user->environmentStatus : u32(GamePlayer::kStatusNone)));
}

int AIScriptAPI::User::GetEnvironmentSaveResult(lua_State *L)
{
    GamePlayer *user = GetLocalUser(L);
    return PushNumber(L, user ? f32(user->environmentSaveResult) : 0.0f);
}

int AIScriptAPI::User::GetEnvironmentLoadResult(lua_State *L)
{
    GamePlayer *user = GetLocalUser(L);
    return PushNumber(L, user ? f32(user->environmentLoadResult) : 0.0f);
}

int AIScriptAPI::User::SetEnvironmentName(lua_State *L)
{
    return SetText(L, &GamePlayer::environmentName);
}

int AIScriptAPI::User::GetEnvironmentName(lua_State *L)
{
    return GetText(L, &GamePlayer::environmentName);
}

int AIScriptAPI::User::SetEnvironmentTitle(lua_State *L)
{
    return SetText(L, &GamePlayer::environmentTitle);
}

int AIScriptAPI::User::GetEnvironmentTitle(lua_State *L)
{
    return GetText(L, &GamePlayer::environmentTitle);
}

int AIScriptAPI::User::SetEnvironmentDescription(lua_State *L)
{
    return SetText(L, &GamePlayer::environmentDescription);
}

int AIScriptAPI::User::GetEnvironmentDescription(lua_State *L)
{
    return GetText(L, &GamePlayer::environmentDescription);
}

int AIScriptAPI::User::GetEnvironmentVariableCount(lua_State *L)
{
    GamePlayer *user = GetLocalUser(L);
    return PushNumber(L, user ? f32(user->GetEnvironmentVariableCount()) : 0.0f);
}

int AIScriptAPI::User::GetEnvironmentVariableNameAt(lua_State *L)
{
    GamePlayer *user = GetLocalUser(L);
    const u32 index = GetUnsignedArgument(L, 2);
    if (!user || index >= user->GetEnvironmentVariableCount())
        return PushText(L, "");
    return PushString(L, user->GetEnvironmentVariableNameAt(index));
}

// A new name is added first, as nil; a value other than a number, string or boolean then
// leaves it so, with a warning.
int AIScriptAPI::User::SetEnvironmentVariable(lua_State *L)
{
    GamePlayer *user = GetLocalUser(L);
    String name;
    GetNameArgument(L, 2, name);
    AIVariable *variable = user ? user->GetEnvironmentVariable(name) : nullptr;
    if (!variable)
        return PushBoolean(L, false);
    if (Application::StoreEnvironmentValue(L, 3, *variable))
        return PushBoolean(L, true);
    Log::Warning(kLogScripting, "user.setEnvironmentVariable : invalid variable type.");
    return PushBoolean(L, false);
}

// Numbers, booleans and strings (up to their first NUL); nil for any other type.
int AIScriptAPI::User::GetEnvironmentVariable(lua_State *L)
{
    const AIVariable *variable = FindVariable(L);
    switch (variable ? variable->type : u8(AIVariable::kTypeNil))
    {
    case AIVariable::kTypeNumber:
        return PushNumber(L, variable->number);
    case AIVariable::kTypeString:
        return PushText(L, variable->stringBuffer);
    case AIVariable::kTypeBoolean:
        return PushBoolean(L, variable->boolean != 0);
    default:
        return PushNil(L);
    }
}

// A name holding '*' is a pattern; true also when nothing was removed.
int AIScriptAPI::User::UnsetEnvironmentVariable(lua_State *L)
{
    GamePlayer *user = GetLocalUser(L);
    if (!user)
        return PushBoolean(L, false);
    String name;
    GetNameArgument(L, 2, name);
    user->RemoveEnvironmentVariables(name);
    return PushBoolean(L, true);
}

int AIScriptAPI::User::SaveEnvironmentVariable(lua_State *L)
{
    return CallVariableService(L, &GamePlayer::SaveEnvironmentVariable);
}

int AIScriptAPI::User::LoadEnvironmentVariable(lua_State *L)
{
    return CallVariableService(L, &GamePlayer::LoadEnvironmentVariable);
}

int AIScriptAPI::User::GetEnvironmentVariableStatus(lua_State *L)
{
    const AIVariable *variable = FindVariable(L);
    return PushNumber(L, variable ? f32(variable->reserved2) : f32(GamePlayer::kStatusNone));
}
