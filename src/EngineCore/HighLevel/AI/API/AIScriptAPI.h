// AIScriptAPI: the built-in script packages, one static object each, reached by accessor,
// and the rules every package function follows.
#pragma once

#include "EngineCore/LowLevel/Core/InterruptScope.h"
#include "EngineCore/LowLevel/Core/Types.h"

struct AIContainerPlace;
class AIEngine;
struct AIHandleEntry;
class AIModelInstance;
class AIScriptPackage;
class AIVariable;
class MessageQueue;
class Object;
class ObjectAttribute;
class Resource;
class String;
struct Vector3;
struct lua_State;
namespace QelX
{
struct AIVariable;
}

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
// error: bad input gives the neutral result (0, false, "", nil) and changes nothing. Every
// function runs while an AI call runs, on the main thread.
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

// Arguments by their kind. A number (n, k): 0 when absent or not convertible; a numeric
// string is converted. A string (s): null when absent or of another type, a number becomes
// its "%g" text in place. A boolean (b): false for nil, false and absent, true otherwise.
f32 GetNumberArgument(lua_State *L, int index);
const char *GetStringArgument(lua_State *L, int index);
bool GetBooleanArgument(lua_State *L, int index);

// Integer conversions of numbers, each defined for every f32 (a C++ cast of an out-of-range
// float is undefined). Unsigned: the fraction dropped, negative values and NaN 0, values
// from 2^32 up 4294967295. The 8- and 16-bit forms keep the low bits of that. Signed: NaN
// 0, saturated to the 32-bit signed range; its 16-bit form keeps the low 16 bits as a
// two's complement value.
u32 ToUnsigned(f32 value);
u8 ToUnsigned8(f32 value);
u16 ToUnsigned16(f32 value);
s32 ToSigned(f32 value);
s16 ToSigned16(f32 value);
// The same conversions of a number argument.
u32 GetUnsignedArgument(lua_State *L, int index);
u8 GetUnsigned8Argument(lua_State *L, int index);
u16 GetUnsigned16Argument(lua_State *L, int index);
s32 GetSignedArgument(lua_State *L, int index);
s16 GetSigned16Argument(lua_State *L, int index);

// Results; each pushes one value and returns 1, so a function ends with
// `return PushNumber(L, n)`. PushText gives "" for a null text, never nil.
int PushNil(lua_State *L);
int PushBoolean(lua_State *L, bool value);
int PushNumber(lua_State *L, f32 value);
int PushText(lua_State *L, const char *text);
int PushString(lua_State *L, const String &text);
// For a function whose one call can run for seconds (a long text, a huge table or
// document): while it lives, the engine's long loops run for the call look at the stop of
// the scripts (lua_interrupt) as they go and give up when it comes (InterruptScope). Once
// the function has left its objects whole, RaiseIfStopped raises the stop as the script's
// error, as the VM's own long calls do; it returns only when nothing was stopped.
class ScriptStopScope
{
  public:
    explicit ScriptStopScope(lua_State *L);
    void RaiseIfStopped();

  private:
    static int IsStopAsked(void *L);
    lua_State *L;
    InterruptScope scope;
};

// Three number arguments from `first` on as a vector; pushes a vector as three numbers and
// returns 3.
Vector3 GetVectorArgument(lua_State *L, int first);
int PushVector(lua_State *L, const Vector3 &v);

// The current game's AI engine; null without a current game.
AIEngine *GetEngine();
// The object a handle argument names when its entry is of `kind`; null for anything else:
// a handle argument names the kind its name implies, and a handle of another kind is bad.
void *ResolveHandle(lua_State *L, int index, u8 kind);
// Every owner that frees something a script may hold a handle to calls this first: the
// current game's handles on it (and on its parts) resolve to nothing from then on. Nothing
// without a current game.
void ForgetHandles(const void *object);
// The object an object handle argument names when its attribute mask has the bit of the
// attribute `kind` (an Object::AttributeKind) and the attribute is there; null otherwise.
Object *GetObjectWithAttribute(lua_State *L, int index, u32 kind);
// Pushes `count` nils and returns the count.
int PushNils(lua_State *L, int count);
// What of an object's transform a vector carried into its local space goes through:
// rotation and shear always, translation for a point, scale where the caller keeps it.
enum LocalSpaceParts : u32
{
    kLocalSpaceDirection = 0,
    kLocalSpaceTranslation = 0x1,
    kLocalSpaceScale = 0x2,
    kLocalSpacePoint = kLocalSpaceTranslation | kLocalSpaceScale,
};
// A vector of the object given in `space` (0 global, 1 parent, any other value local)
// carried into its local space through the `parts` (LocalSpaceParts) of the transforms:
// the global space through the whole chain, the parent space through the object's own.
// Sensors and effects carry whole points; joints points without scale and directions.
void VectorToLocalSpace(const Object &object, Vector3 &v, u32 space, u32 parts);
// A point carried into local space, and a local point carried out into `space`, through
// translation, rotation, scale and shear.
inline void PointToLocalSpace(const Object &object, Vector3 &point, u32 space)
{
    VectorToLocalSpace(object, point, space, kLocalSpacePoint);
}
void PointFromLocalSpace(const Object &object, Vector3 &point, u32 space);
// A bit number given by a script: its low 8 bits, of which 0 to 15 address a 16-bit mask;
// the mask of that bit, 0 for the others (never set, read false).
u16 GetBitMaskArgument(lua_State *L, int index);
// `bits` with the bit numbered at `bitIndex` set (argument `valueIndex` true) or cleared.
u16 WithBitArgument(u16 bits, lua_State *L, int bitIndex, int valueIndex);
// Colour components: trunc(c x 255) clamped to 0..255 (NaN 0), and a byte back as
// b x 0.003921569, so 255 reads exactly 1.
u8 ToColorByte(f32 component);
f32 FromColorByte(u32 byte);
// Red, green and blue components at `first` on as a colour word (0xRRGGBB00), and a colour
// word's red, green and blue bytes pushed as three components (returns 3).
u32 GetColorComponentArguments(lua_State *L, int first);
int PushColorComponents(lua_State *L, u32 color);
// Four channels as a colour word 0xRRGGBBAA, each channel made a byte as ToColorByte
// does; the fourth channel may carry an opacity, a blend factor or a colour-key tolerance.
void PackColorRGBA(u32 &out, f32 red, f32 green, f32 blue, f32 alpha);
// Pushes a new handle (not owned) to the object; nil without an engine. Handles are never
// shared: two calls give two handles.
void PushHandle(lua_State *L, u8 kind, void *object);
// Pushes a stored value as scripts see it: tables, hash tables and xml values as handles
// on the value's own storage, objects as handles to the object found again (nil when it
// is gone), nil for nil and anything else. `holder` is where the table or hash table that
// holds the value lies; without it the value is a variable of its own.
void PushVariable(lua_State *L, const AIVariable &value);
void PushVariable(lua_State *L, const AIVariable &value, const AIContainerPlace &holder);

// Tables and hash tables nest at most AIVariable::kMaxNesting deep. The table or hash table
// (`kind`) a handle argument names, with where it lies; null for anything else.
void *ResolveContainerHandle(lua_State *L, int index, u8 kind, AIContainerPlace &place);
// Whether a value holding `nesting` containers (AIVariable::GetNesting) may go where
// `level` containers already hold it; false with a warning naming `function` otherwise.
bool CheckNesting(u32 level, u32 nesting, const char *function);
// Stores the handle at `index` when it names an object, table, hash table or xml value
// whose stored type is `type` (kTypeNil: any of them); false, changing nothing, otherwise.
// A copy is built before the variable's old content goes, so a source living inside the
// variable stays readable; a source that is the variable's own container changes nothing.
bool StoreHandleArgument(lua_State *L, int index, AIVariable &variable, u8 type);
// The same for the handle table entry a handle names (null: none), for the native callbacks.
bool StoreHandleValue(const AIHandleEntry *entry, AIVariable &variable, u8 type);
// Writes the script value at `index` into a declared variable when it suits the variable's
// type: a number (or numeric text) into a number, a string (or number, as its text) into a
// string, a boolean into a boolean, an object handle or nil into an object, and a handle
// of the variable's own type into a table, hash table or xml variable (refilled in its own
// container, so handles on it stay valid). True when a value was written; anything else
// leaves the variable as it was.
bool WriteVariableArgument(lua_State *L, int index, AIVariable &variable);
// A value offered to a declared variable, read as its caller reads values: the script
// functions from the Lua stack, the native callbacks from a plug-in value.
class OfferedValue
{
  public:
    virtual ScriptArgumentType GetType() const = 0;
    // A number, or a text that reads whole as one: true and the number.
    virtual bool GetNumber(f32 &number) const = 0;
    // A string, or a number as its "%g" text: true, the characters and their count.
    virtual bool GetText(const char *&text, u32 &length) const = 0;
    // A boolean's value (asked only of a boolean).
    virtual bool GetBoolean() const = 0;
    // The current game's handle table entry a handle value names; null for any other value.
    virtual const AIHandleEntry *GetHandleEntry() const = 0;

  protected:
    ~OfferedValue() = default;
};
// The rule of WriteVariableArgument for a value from either side: what the variable's
// declared type accepts is written, and true; anything else changes nothing, and false.
bool WriteDeclaredVariable(AIVariable &variable, const OfferedValue &value);
// Stores a value from either side into `variable`, whatever its type: a boolean, number or
// string as itself; an object handle as a reference to the object; a table, hash table or
// xml handle as a deep copy; a handle of another kind, or one naming nothing, leaves the
// variable as it was; nil and the unsupported types make an empty object reference.
void StoreOfferedValue(AIVariable &variable, const OfferedValue &value);
// The script value at `index`, offered to a variable or an item.
class LuaOfferedValue final : public OfferedValue
{
  public:
    LuaOfferedValue(lua_State *L, int index) : L(L), index(index) {}
    ScriptArgumentType GetType() const override;
    bool GetNumber(f32 &number) const override;
    bool GetText(const char *&text, u32 &length) const override;
    bool GetBoolean() const override;
    const AIHandleEntry *GetHandleEntry() const override;

  private:
    lua_State *L;
    int index;
};

// `name` relative to the running AI model's folder: its folder parts, each followed by
// '/', then the name; the name itself without a running model or for a model without
// folder.
void MakeAIModelResourceName(String &out, const String &name);
// Finds the resource of `type` named relative to the running model (loading it when
// needed) and hands it to `receive`, which takes its own reference when it keeps it; the
// reference the lookup gave is released afterwards. What `receive` answers; false when
// the name is null or empty or no such resource exists.
bool UseAIModelResource(u32 type, const char *name, bool (*receive)(Resource *resource, void *context),
                        void *context);

// Event arguments. GetEventObjectArgument: true, with its object, for a handle argument whose
// entry is of the object kind; false for anything else (values that are no handle, 0 and
// values past the table's end are not looked up). PushEventArguments appends the arguments
// from `first` to the last to the message under construction by their class: nil as no
// object, an object handle as its object, another handle as no object (or left out with
// `skipOtherHandles`), tables, functions and userdata left out; each handle or value it
// cannot take is logged by LogEventArgumentError as an error on the scripting channel (a
// warning with `asWarnings`, as the scene's events log them), its text after `prefix` (such
// as "object.sendEvent: ").
bool GetEventObjectArgument(lua_State *L, int index, Object *&object);
void LogEventArgumentError(ScriptArgumentType type, const char *prefix, bool asWarning = false);
void PushEventArguments(lua_State *L, int first, MessageQueue &queue, const char *prefix,
                        bool skipOtherHandles, bool asWarnings = false);
// The immediate events: converts the arguments from `first` on as values a handler
// receives (nil as no object, an object handle as its object; at most 64, later ones are
// not read; what a handler cannot receive is left out, logged as an error after `prefix`),
// then runs the handler named by argument `nameIndex` of the instance before returning.
// The arguments are converted also without an instance or a name, which run nothing.
void CallHandlerFromArguments(lua_State *L, AIModelInstance *instance, int nameIndex, int first,
                              const char *prefix);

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
// Queues a user event for `user` (what a user handle names) from script arguments: the AI
// model's name at `modelIndex`, the event's name after it, then every further argument as
// PushEventArguments takes them (other handles left out, warnings). Posted after `delay`
// seconds when `post` is set. Nothing for a null user or without a message queue.
void QueueUserEventFromArguments(lua_State *L, const void *user, int modelIndex, bool post, f32 delay);
} // namespace AIScriptAPI

// Calls from scripts into host and plug-in functions, which exchange QelX::AIVariable values.
namespace AIScriptAPI
{
// Each way at most this many values.
constexpr u32 kMaxHostValues = 32;
// The function behind a call, with what the caller hands through `context`; it answers the
// number of results it wrote.
typedef int (*HostValueFunction)(const void *context, int count, const QelX::AIVariable *arguments,
                                 QelX::AIVariable *results);
// Both value arrays cleared to nil; the script arguments from `first` on (at most 32) as
// values by their class: nil, booleans and numbers as themselves, a string as a pointer to
// the script's text (valid during the call), a handle as a handle value, anything else nil.
// The function gets their count (0 without arguments). Its results (at most the first 32)
// are pushed in order, nil, numbers, strings ("" for a null text), booleans and handles as
// themselves, up to the first of any other type; returns the number pushed.
int CallWithHostValues(lua_State *L, int first, HostValueFunction function, const void *context);
} // namespace AIScriptAPI
