// The script package "user": what its files share (the user a handle names, the user's
// instance of a model named by its short name) and the functions of each family, which the
// package object lists in its fixed order.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class AIModelInstance;
class AIVariable;
class String;
class GamePlayer;
struct lua_State;

namespace AIScriptAPI
{
namespace User
{
// The user a user handle (argument 1) names; null for a bad handle, a handle of another
// kind and, with `localOnly`, a remote user.
GamePlayer *GetUserArgument(lua_State *L, bool localOnly);
// The local user's first instance, in list order, of the model whose short name is the
// string at `index` (all its bytes; nil names the empty name); null when there is none.
AIModelInstance *FindInstance(lua_State *L, GamePlayer *user, int index);
// The same for a name of `length` bytes.
AIModelInstance *FindInstance(GamePlayer *user, const char *name, u32 length);
// The instance's variable of that name; null for a null instance or no such variable.
AIVariable *FindInstanceVariable(AIModelInstance *instance, const String &name);
// Adds the model named relative to the running model to a user's AI: true whenever the
// model is found, also when the user runs it already (and no second instance is added);
// false for a null user or name.
bool AddAIModel(GamePlayer *user, const char *name);
// Removes the user's first instance of the model with that resource name (`length` bytes).
// An instance whose code runs, or waits for a call it made to return, stays (freeing it
// would pull it from under its own handler), and then nothing is removed.
void RemoveAIModel(GamePlayer *user, const char *name, u32 length);
// Pushes a new handle of that kind on the object, nil for null; returns 1.
int PushHandleOrNil(lua_State *L, u8 kind, void *object);

// View, camera and local sound source.
int SetLocalSoundSourceObject(lua_State *L);
int GetLocalSoundSourceObject(lua_State *L);
int SetLocalSoundSourceRolloffFactor(lua_State *L);
int GetLocalSoundSourceRolloffFactor(lua_State *L);
int SetLocalSoundSourceReferenceDistance(lua_State *L);
int GetLocalSoundSourceReferenceDistance(lua_State *L);
int SetViewport(lua_State *L);
int GetViewport(lua_State *L);
int SetClearMode(lua_State *L);
int GetClearMode(lua_State *L);
int EnableRendering(lua_State *L);
int IsRenderingEnabled(lua_State *L);
int SetRenderPriority(lua_State *L);
int GetRenderPriority(lua_State *L);
int GetActiveCamera(lua_State *L);
int SetActiveCamera(lua_State *L);

// Environment.
int ClearEnvironment(lua_State *L);
int SaveEnvironment(lua_State *L);
int LoadEnvironment(lua_State *L);
int GetEnvironmentStatus(lua_State *L);
int GetEnvironmentSaveResult(lua_State *L);
int GetEnvironmentLoadResult(lua_State *L);
int SetEnvironmentName(lua_State *L);
int GetEnvironmentName(lua_State *L);
int SetEnvironmentTitle(lua_State *L);
int GetEnvironmentTitle(lua_State *L);
int SetEnvironmentDescription(lua_State *L);
int GetEnvironmentDescription(lua_State *L);
int GetEnvironmentVariableCount(lua_State *L);
int GetEnvironmentVariableNameAt(lua_State *L);
int SetEnvironmentVariable(lua_State *L);
int GetEnvironmentVariable(lua_State *L);
int UnsetEnvironmentVariable(lua_State *L);
int SaveEnvironmentVariable(lua_State *L);
int LoadEnvironmentVariable(lua_State *L);
int GetEnvironmentVariableStatus(lua_State *L);

// AI models.
int GetAIModelCount(lua_State *L);
int GetAIModelNameAt(lua_State *L);
int HasAIModel(lua_State *L);
int HasAIEventHandler(lua_State *L);
int AddAIModel(lua_State *L);
int RemoveAIModel(lua_State *L);
int GetAIVariable(lua_State *L);
int SetAIVariable(lua_State *L);
int GetAIState(lua_State *L);
} // namespace User
} // namespace AIScriptAPI
