// AIScriptAPI: the built-in script packages, one static object each, reached by accessor,
// and the rules every package function follows.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class AIEngine;
class AIScriptPackage;
class AIVariable;
struct lua_State;

// The objects are built during static initialisation and live until the process exits;
// the accessors only give their addresses, so they may be called at any time.
namespace AIScriptAPI
{
AIScriptPackage *GetAIPackage();
AIScriptPackage *GetAnimationPackage();
AIScriptPackage *GetApplicationPackage();
AIScriptPackage *GetCameraPackage();
AIScriptPackage *GetCachePackage();
AIScriptPackage *GetDebugPackage();
AIScriptPackage *GetDynamicsPackage();
AIScriptPackage *GetGroupPackage();
AIScriptPackage *GetHashTablePackage();
AIScriptPackage *GetHUDPackage();
AIScriptPackage *GetInputPackage();
AIScriptPackage *GetLightPackage();
AIScriptPackage *GetLogPackage();
AIScriptPackage *GetMathPackage();
AIScriptPackage *GetMeshPackage();
AIScriptPackage *GetMicrophonePackage();
AIScriptPackage *GetMusicPackage();
AIScriptPackage *GetNavigationPackage();
AIScriptPackage *GetNetworkPackage();
AIScriptPackage *GetObjectPackage();
AIScriptPackage *GetPixelMapPackage();
AIScriptPackage *GetProjectorPackage();
AIScriptPackage *GetScenePackage();
AIScriptPackage *GetSensorPackage();
AIScriptPackage *GetServerPackage();
AIScriptPackage *GetSessionPackage();
AIScriptPackage *GetSFXPackage();
AIScriptPackage *GetShapePackage();
AIScriptPackage *GetSoundPackage();
AIScriptPackage *GetStringPackage();
AIScriptPackage *GetSystemPackage();
AIScriptPackage *GetTablePackage();
AIScriptPackage *GetUserPackage();
AIScriptPackage *GetVideoPackage();
AIScriptPackage *GetXMLPackage();
} // namespace AIScriptAPI

// The calling conventions of the package functions: arguments are read by position, handles
// are small numbers into the current game's handle table, and no function raises a Lua
// error. Every function runs while an AI call runs, on the main thread.
namespace AIScriptAPI
{
// The class of an argument that may hold any value.
enum ScriptArgumentType : u8
{
    kArgumentNil = 0,
    kArgumentBoolean = 1,
    kArgumentNumber = 2,
    kArgumentString = 3,
    kArgumentHandle = 4,
    // Tables, functions, full userdata, threads and missing arguments.
    kArgumentUnsupported = 0xFF,
};
ScriptArgumentType GetArgumentType(lua_State *L, int index);

// A number argument truncated to an unsigned integer: negative values and NaN give 0, values
// past the range the largest one.
u32 GetUnsignedArgument(lua_State *L, int index);

// The current game's AI engine; null without a current game.
AIEngine *GetEngine();
// The object a handle argument names when its entry is of `kind`; null for anything else.
void *ResolveHandle(lua_State *L, int index, u8 kind);
// Pushes a new handle (not owned) to the object; nil without an engine. Handles are never
// shared: two calls give two handles.
void PushHandle(lua_State *L, u8 kind, void *object);
// Pushes a stored value as scripts see it: tables, hash tables and xml values as handles
// on the value's own storage, objects as handles to the object found again (nil when it
// is gone), nil for nil and anything else.
void PushVariable(lua_State *L, const AIVariable &value);

// What a message from the running instance to its own model on its owner asks for.
enum MessageKind : u8
{
    kMessageEvent,
    kMessageStateChange,
};
// Queues a message from script arguments: the name at `nameIndex`, then (events only) the
// arguments from `firstArgument` to the last, each by its class; object handles travel as
// objects, other handles and nil as no object, and tables, functions and userdata are left
// out, each with an error on the scripting channel. Posted after `delay` seconds when
// `post` is set. Nothing without a running instance, an owner or a message queue.
void SendMessageFromArguments(lua_State *L, MessageKind kind, int nameIndex, int firstArgument, bool post,
                              f32 delay);
} // namespace AIScriptAPI
