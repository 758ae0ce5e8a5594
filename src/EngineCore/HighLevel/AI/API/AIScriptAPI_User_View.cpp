// The script package "user", the user's view and voice: its viewport, clear mode, rendering
// flag, drawing priority and active camera, which the kernel's frame reads, and the local
// sound source that places the user's voice for the other users.
#include <cstdint>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"

using namespace AIScriptAPI;

// Nil, and anything that names no entry of the handle table, clears the object; a handle
// of another kind than an object changes nothing.
int AIScriptAPI::User::SetLocalSoundSourceObject(lua_State *L)
{
    GamePlayer *user = GetUserArgument(L, false);
    AIEngine *engine = GetEngine();
    if (!user || !engine)
        return 0;
    const AIHandleEntry *entry =
        lua_islightuserdata(L, 2)
            ? engine->GetHandles().GetEntry(u64(reinterpret_cast<uintptr_t>(lua_touserdata(L, 2))))
            : nullptr;
    if (!entry)
        user->SetLocalSoundSourceObject(nullptr);
    else if ((entry->kind & 0xFFu) == kAIHandleObject)
        user->SetLocalSoundSourceObject(static_cast<Object *>(entry->object));
    return 0;
}

int AIScriptAPI::User::GetLocalSoundSourceObject(lua_State *L)
{
    GamePlayer *user = GetUserArgument(L, false);
    return PushHandleOrNil(L, kAIHandleObject, user ? user->GetLocalSoundSourceObject() : nullptr);
}

int AIScriptAPI::User::SetLocalSoundSourceRolloffFactor(lua_State *L)
{
    if (GamePlayer *user = GetUserArgument(L, false))
        user->SetLocalSoundSourceRolloffFactor(GetNumberArgument(L, 2));
    return 0;
}

int AIScriptAPI::User::GetLocalSoundSourceRolloffFactor(lua_State *L)
{
    GamePlayer *user = GetUserArgument(L, false);
    return PushNumber(L, user ? user->localSoundSourceRolloffFactor : 0.0f);
}

int AIScriptAPI::User::SetLocalSoundSourceReferenceDistance(lua_State *L)
{
    if (GamePlayer *user = GetUserArgument(L, false))
        user->SetLocalSoundSourceReferenceDistance(GetNumberArgument(L, 2));
    return 0;
}

int AIScriptAPI::User::GetLocalSoundSourceReferenceDistance(lua_State *L)
{
    GamePlayer *user = GetUserArgument(L, false);
    return PushNumber(L, user ? user->localSoundSourceReferenceDistance : 0.0f);
}

// The width and height must not be negative (NaN fails); the left and bottom are taken as
// given.
int AIScriptAPI::User::SetViewport(lua_State *L)
{
    GamePlayer *user = GetUserArgument(L, true);
    const f32 rect[4] = {GetNumberArgument(L, 2), GetNumberArgument(L, 3), GetNumberArgument(L, 4),
                         GetNumberArgument(L, 5)};
    if (!user || !(rect[2] >= 0.0f) || !(rect[3] >= 0.0f))
        return PushBoolean(L, false);
    user->SetViewport(rect);
    return PushBoolean(L, true);
}

int AIScriptAPI::User::GetViewport(lua_State *L)
{
    GamePlayer *user = GetUserArgument(L, true);
    for (int i = 0; i < 4; ++i)
        PushNumber(L, user ? user->viewport[i] : 0.0f);
    return 4;
}

int AIScriptAPI::User::SetClearMode(lua_State *L)
{
    if (GamePlayer *user = GetUserArgument(L, true))
        user->SetClearMode(GetUnsigned8Argument(L, 2));
    return 0;
}

int AIScriptAPI::User::GetClearMode(lua_State *L)
{
    GamePlayer *user = GetUserArgument(L, true);
    return PushNumber(L, user ? f32(user->clearMode) : 0.0f);
}

int AIScriptAPI::User::EnableRendering(lua_State *L)
{
    if (GamePlayer *user = GetUserArgument(L, true))
        user->EnableRendering(GetBooleanArgument(L, 2));
    return 0;
}

int AIScriptAPI::User::IsRenderingEnabled(lua_State *L)
{
    GamePlayer *user = GetUserArgument(L, true);
    return PushBoolean(L, user && (user->flags & kGamePlayerRenderingEnabled) != 0);
}

int AIScriptAPI::User::SetRenderPriority(lua_State *L)
{
    if (GamePlayer *user = GetUserArgument(L, true))
        user->SetRenderPriority(GetUnsigned8Argument(L, 2));
    return 0;
}

int AIScriptAPI::User::GetRenderPriority(lua_State *L)
{
    GamePlayer *user = GetUserArgument(L, true);
    return PushNumber(L, user ? f32(user->renderPriority) : 0.0f);
}

int AIScriptAPI::User::GetActiveCamera(lua_State *L)
{
    GamePlayer *user = GetUserArgument(L, true);
    return PushHandleOrNil(L, kAIHandleObject, user ? user->GetViewCamera() : nullptr);
}

// Only an object with the camera attribute becomes the active camera; nil keeps it.
int AIScriptAPI::User::SetActiveCamera(lua_State *L)
{
    GamePlayer *user = GetUserArgument(L, true);
    Object *camera = user ? static_cast<Object *>(ResolveHandle(L, 2, kAIHandleObject)) : nullptr;
    if (!camera || !camera->HasAttributes(Object::kAttributeCamera))
        return PushBoolean(L, false);
    user->SetActiveCamera(camera);
    return PushBoolean(L, true);
}
