// The frame every native callback of the plug-in engine API table stands on: reading the
// arguments of a call, resolving handle arguments in the current game's handle table,
// writing results, and converting between plug-in values and script values.
#pragma once

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/Kernel/PluginEngineAPITable.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class AIEngine;
class AIVariable;
class String;

// The script type code of argument `position` (1-based): nil 0, boolean 1, number 2,
// string 3, handle 4, any other type -1. The caller passes a position within its arguments.
s32 NativeArgumentScriptType(const QelX::AIVariable *arguments, u32 position);

// A script value written as one result: a number, boolean or string (a ring copy) as itself;
// a table, hash table or xml value as a handle (not owned) on the stored value itself, so a
// change through it changes the variable; an object reference as a handle on the object, nil
// when it names no living object; nil for nil and anything else, and when no handle can be
// made. `holder` is where the table or hash table that holds the value lies; without it
// the value is a variable of its own.
void NativeResultFromAIVariable(QelX::AIVariable &result, const AIVariable &value);
void NativeResultFromAIVariable(QelX::AIVariable &result, const AIVariable &value,
                                const AIContainerPlace &holder);
// A plug-in value stored into a script value: a number (ToNumber), a string (ToString) or a
// boolean as itself; an object handle as a reference to the object; a table, hash table or
// xml handle as a copy; a handle of another kind, or one that names nothing, leaves the
// target as it was; nil and the other types make an empty object reference.
void AIVariableFromNativeValue(AIVariable &target, const QelX::AIVariable &value);
// A plug-in value stored into a declared AI variable by the variable's type, as the script
// functions store a script value: a number (or a numeric string) into a number, a string
// (or a number, as its "%g" text) into a string, a boolean into a boolean, an object handle
// or nil into an object, a handle of the variable's own kind into a table, hash table or
// xml variable (as a copy). True when stored; any other value changes nothing, and false.
bool StoreNativeValueByDeclaredType(AIVariable &variable, const QelX::AIVariable &value);
// A plug-in value offered to a variable or an item.
class NativeOfferedValue final : public AIScriptAPI::OfferedValue
{
  public:
    explicit NativeOfferedValue(const QelX::AIVariable &value) : value(value) {}
    AIScriptAPI::ScriptArgumentType GetType() const override;
    bool GetNumber(f32 &number) const override;
    bool GetText(const char *&text, u32 &length) const override;
    bool GetBoolean() const override { return value.booleanValue != 0; }
    const AIHandleEntry *GetHandleEntry() const override;

  private:
    const QelX::AIVariable &value;
};

namespace NativeCallback
{
// What a position beyond the count reads.
inline const QelX::AIVariable kNilValue = {};

// The arguments of one call. Only the first `count` values are read: a position at or beyond
// the count reads as nil, so no callback reads past the caller's array, and an optional
// argument there takes its default whatever the array holds. Positions are 0-based.
class Arguments
{
  public:
    Arguments(int count, const QelX::AIVariable *values)
        : count(count > 0 && values ? u32(count) : 0), values(values)
    {
    }

    u32 GetCount() const { return count; }
    bool Has(u32 index) const { return index < count; }
    const QelX::AIVariable &At(u32 index) const { return index < count ? values[index] : kNilValue; }

    // A number by ToNumber; 0 beyond the count.
    f32 Number(u32 index) const { return At(index).ToNumber(); }
    // The number as an integer, truncated toward zero: unsigned gives 0 for negatives and
    // NaN and saturates at 4294967295; signed saturates at the 32-bit range, NaN 0.
    u32 Unsigned(u32 index) const;
    s32 Signed(u32 index) const;
    // A boolean's own byte; true for every other type but nil.
    bool Boolean(u32 index) const;
    // The text by ToString: a string (or "" for a null one), a number's "%g" text, null
    // for the other types.
    const char *Text(u32 index) const { return At(index).ToString(); }
    // Three numbers from `first` on.
    Vector3 Vector(u32 first) const { return {Number(first), Number(first + 1), Number(first + 2)}; }
    // The object of a handle argument whose entry in the current game's handle table is of
    // `kind` (compared by its low byte); null for another type, handle 0 or past the count,
    // an entry of another kind or without object, and without a current game.
    void *Handle(u32 index, u8 kind) const;
    template <typename T> T *Handle(u32 index, u8 kind) const
    {
        return static_cast<T *>(Handle(index, kind));
    }
    // A table or hash table handle argument with where it lies.
    template <typename T> T *Container(u32 index, u8 kind, AIContainerPlace &place) const
    {
        return static_cast<T *>(Container(index, kind, place));
    }
    void *Container(u32 index, u8 kind, AIContainerPlace &place) const;

    // Optional arguments: the value when given, else the default.
    f32 Number(u32 index, f32 fallback) const { return Has(index) ? Number(index) : fallback; }
    bool Boolean(u32 index, bool fallback) const { return Has(index) ? Boolean(index) : fallback; }

  private:
    u32 count;
    const QelX::AIVariable *values;
};

// The current game's AI engine; null without a current game.
AIEngine *GetEngine();

// The neutral results of the callbacks that act only for a current game (InGame): each
// writes what a refused call of such a callback writes, and returns the count.
int NoResult(QelX::AIVariable *results);
int NilResult(QelX::AIVariable *results);
int FalseResult(QelX::AIVariable *results);
int ZeroResult(QelX::AIVariable *results);
int MinusOneResult(QelX::AIVariable *results);
int EmptyTextResult(QelX::AIVariable *results);

// A callback that reaches what the host keeps for the running game: the kernel's host
// services (packs, URLs, the cache, the network), the host's client functions and options,
// the network state the host acts on and the files its cache serves. Plug-ins call from the
// scripts of a running game; without a current game (a call between frames, or once the
// client is gone) the callback writes `neutral` and reaches nothing. Registered in its
// package's list in place of the callback itself.
template <NativeAPICallback callback, int (*neutral)(QelX::AIVariable *)>
int InGame(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    return GetEngine() ? callback(count, arguments, results) : neutral(results);
}

// Results; each returns the number of values it wrote, so a callback ends with
// `return Number(results[0], n)`.
inline int Nil(QelX::AIVariable &result)
{
    result.SetNil();
    return 1;
}
inline int Number(QelX::AIVariable &result, f32 value)
{
    result.SetNumberValue(value);
    return 1;
}
inline int Boolean(QelX::AIVariable &result, bool value)
{
    result.SetBooleanValue(value);
    return 1;
}
// A ring copy of the text ("" for null); a null pointer when the ring refuses.
int Text(QelX::AIVariable &result, const char *text);
// A ring copy of the String's characters, "" for an empty one.
int Text(QelX::AIVariable &result, const String &text);
// A new handle (not owned) of `kind` on the object; nil for a null object, without a current
// game, and when the handle table cannot grow (never the invalid handle number).
int Handle(QelX::AIVariable &result, u8 kind, void *object);
// The handle number itself; nil for the invalid handle.
int HandleNumber(QelX::AIVariable &result, u32 handle);
// Three numbers in results[0] to results[2].
inline int Vector(QelX::AIVariable *results, const Vector3 &value)
{
    Number(results[0], value.x);
    Number(results[1], value.y);
    Number(results[2], value.z);
    return 3;
}
// `count` zeros, the neutral result of a multi-result getter.
int Zeros(QelX::AIVariable *results, int count);
// Colour words 0xRRGGBBAA, whose channels are numbers 0 to 1 at the plug-in interface: the
// red, green and blue bytes as three numbers (each byte times 0.003921569), and three
// numbers from `first` on packed with `alpha` as the fourth channel (each channel times
// 255, truncated and clamped to 0..255).
int ColorComponents(QelX::AIVariable *results, u32 color);
u32 ColorWord(const Arguments &arguments, u32 first, f32 alpha);

// A callback under the identifier of its slot.
struct Registration
{
    NativeAPIIdentifier identifier;
    NativeAPICallback callback;
};
// The callbacks of one package, which AIEngine::RegisterNativeAPIFunctions registers.
struct RegistrationList
{
    const Registration *items;
    u32 count;
};
RegistrationList GetMathRegistrations();
RegistrationList GetTableRegistrations();
RegistrationList GetHashTableRegistrations();
RegistrationList GetStringRegistrations();
RegistrationList GetXMLRegistrations();
RegistrationList GetObjectRegistrations();
RegistrationList GetObjectCommandRegistrations();
RegistrationList GetLightRegistrations();
RegistrationList GetSensorRegistrations();
RegistrationList GetSensorEditRegistrations();
RegistrationList GetProjectorRegistrations();
RegistrationList GetShapeRegistrations();
RegistrationList GetShapeMaterialRegistrations();
RegistrationList GetMeshRegistrations();
RegistrationList GetPixelMapRegistrations();
RegistrationList GetUserRegistrations();
RegistrationList GetApplicationRegistrations();
RegistrationList GetSFXRegistrations();
RegistrationList GetSoundRegistrations();
RegistrationList GetMusicRegistrations();
RegistrationList GetSystemRegistrations();
RegistrationList GetCacheRegistrations();
RegistrationList GetNetworkRegistrations();
RegistrationList GetServerRegistrations();
RegistrationList GetSessionRegistrations();
RegistrationList GetLogRegistrations();
RegistrationList GetVideoRegistrations();
RegistrationList GetApplicationResourceRegistrations();
// Packages of the game layer, whose lists the game's hooks give.
RegistrationList GetInputRegistrations();
RegistrationList GetMicrophoneRegistrations();

// Built for the object package but in no slot: object.interpolateTranslation,
// object.interpolateRotation and object.rotateAroundTo.
int ObjectInterpolateTranslation(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
int ObjectInterpolateRotation(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
int ObjectRotateAroundTo(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
RegistrationList GetDynamicsRegistrations();
RegistrationList GetDynamicsJointRegistrations();
RegistrationList GetCameraRegistrations();
RegistrationList GetAnimationRegistrations();
RegistrationList GetNavigationRegistrations();
// Of the game layer, which hands them to the AI engine through its hooks.
RegistrationList GetDebugRegistrations();
RegistrationList GetSceneRegistrations();
RegistrationList GetSceneWorldRegistrations();
// Events, the AI models and variables of users and objects, and user environment variables.
RegistrationList GetEventRegistrations();
RegistrationList GetUserAIRegistrations();
RegistrationList GetEnvironmentVariableRegistrations();
// A number, a string ("" for a null text) or a boolean stored into an environment variable;
// any other value changes nothing, and false.
bool StoreEnvironmentValue(AIVariable &variable, const QelX::AIVariable &value);
// An environment variable as one result: a number, string or boolean as itself; nil for a
// null variable and any other type.
int EnvironmentValue(QelX::AIVariable &result, const AIVariable *variable);
RegistrationList GetSceneRayRegistrations();
RegistrationList GetSceneChangeRegistrations();

// Built for a slot of the hashtable package but in no slot: it reads a handle and a key as
// hashtable.remove does, changes nothing, writes no result and returns 0.
int HashTableUnregistered(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);

// Built for the user and application packages but in no slot: the slots of getMainObject
// and getMainCamera hold the getter and setter of the user's plug-in number instead, and
// registering plug-ins and saving screen files stay out of plug-ins' reach.
int UserGetMainObject(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
int UserGetMainCamera(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
int ApplicationGetCurrentUserMainObject(int count, const QelX::AIVariable *arguments,
                                        QelX::AIVariable *results);
int ApplicationRegisterNativePlugin(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
int ApplicationSaveCurrentUserScreen(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
// The text argument at the index as a String view of the caller's characters (the empty
// String for the types without a text), for the duration of the call.
const String &TextView(const Arguments &arguments, u32 index, String &view);

// Built for the hidden script functions of their name but in no slot.
int SfxSetParticleEmitterPositionAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
int SoundPlaySound(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
int MusicEnableSpectrumAnalyzer(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
} // namespace NativeCallback
