// AIScriptAPI: the rules every script package function follows: reading arguments, integer
// conversions, results, handles, storing and pushing script values, resources by name and
// sending messages from script arguments.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include <cstdint>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

namespace
{
// The argument class of each Lua type from nil to string.
const AIScriptAPI::ScriptArgumentType kArgumentTypes[] = {
    AIScriptAPI::kArgumentNil,    AIScriptAPI::kArgumentBoolean, AIScriptAPI::kArgumentHandle,
    AIScriptAPI::kArgumentNumber, AIScriptAPI::kArgumentString,
};

} // namespace

// A missing argument has the Lua type LUA_TNONE, which is -1, so it counts as unsupported and not
// as nil.
AIScriptAPI::ScriptArgumentType AIScriptAPI::GetArgumentType(lua_State *L, int index)
{
    const int type = lua_type(L, index);
    // The range test keeps the index inside the five entries of the table, whose order is that of
    // Lua's own type numbers: a string has type 4 and reads the last entry, while a table has type
    // 5 and never reaches the array.
    return type >= LUA_TNIL && type <= LUA_TSTRING ? kArgumentTypes[type] : kArgumentUnsupported;
}

f32 AIScriptAPI::GetNumberArgument(lua_State *L, int index)
{
    return lua_tonumber(L, index);
}

const char *AIScriptAPI::GetStringArgument(lua_State *L, int index)
{
    return lua_tostring(L, index);
}

bool AIScriptAPI::GetBooleanArgument(lua_State *L, int index)
{
    return lua_toboolean(L, index) != 0;
}

u32 AIScriptAPI::ToUnsigned(f32 value)
{
    // The test is written as a negation because every comparison with NaN is false; asking for
    // value <= 0 instead would let NaN through to the cast below.
    if (!(value > 0.0f))
        return 0; // negative, zero and NaN
    // The bound is 2^32, which an f32 holds exactly. The largest f32 below it is 4294967040, so
    // whatever passes the test fits the cast.
    return value >= 4294967296.0f ? 0xFFFFFFFFu : u32(value);
}

u8 AIScriptAPI::ToUnsigned8(f32 value)
{
    // The value saturates first and wraps afterwards: 300 gives 44, -1 gives 0, and 1e10 becomes
    // 0xFFFFFFFF and then 255.
    return u8(ToUnsigned(value) & 0xFFu);
}

u16 AIScriptAPI::ToUnsigned16(f32 value)
{
    // Wraps like the 8-bit form: 65537.9 loses its fraction and gives 1.
    return u16(ToUnsigned(value) & 0xFFFFu);
}

s32 AIScriptAPI::ToSigned(f32 value)
{
    // NaN is the one value that differs from itself. It has to go first, since it would fail both
    // range tests below and reach the cast.
    if (value != value)
        return 0;
    // 2147483647 has no exact f32, so the test is against 2^31; the next f32 below that is
    // 2147483520, which fits.
    if (value >= 2147483648.0f)
        return 0x7FFFFFFF;
    // The lowest s32 is written as a difference because 2147483648 does not fit an int, so
    // negating that literal would give a wider type.
    if (value <= -2147483648.0f)
        return -0x7FFFFFFF - 1;
    return s32(value);
}

s16 AIScriptAPI::ToSigned16(f32 value)
{
    // The low bits are taken from the unsigned form, where a negative number is its two's
    // complement pattern: 40000 is 0x9C40 here, and -1 is 0xFFFF.
    const u32 low = u32(ToSigned(value)) & 0xFFFFu;
    // Subtracting 65536 from the upper half brings the value into the s16 range before the cast:
    // 0x9C40 gives -25536 and 0xFFFF gives -1.
    return s16(low >= 0x8000u ? s32(low) - 0x10000 : s32(low));
}

u32 AIScriptAPI::GetUnsignedArgument(lua_State *L, int index)
{
    return ToUnsigned(lua_tonumber(L, index));
}

u8 AIScriptAPI::GetUnsigned8Argument(lua_State *L, int index)
{
    return ToUnsigned8(lua_tonumber(L, index));
}

u16 AIScriptAPI::GetUnsigned16Argument(lua_State *L, int index)
{
    return ToUnsigned16(lua_tonumber(L, index));
}

s32 AIScriptAPI::GetSignedArgument(lua_State *L, int index)
{
    return ToSigned(lua_tonumber(L, index));
}

s16 AIScriptAPI::GetSigned16Argument(lua_State *L, int index)
{
    return ToSigned16(lua_tonumber(L, index));
}

int AIScriptAPI::PushNil(lua_State *L)
{
    lua_pushnil(L);
    return 1;
}

int AIScriptAPI::PushBoolean(lua_State *L, bool value)
{
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

int AIScriptAPI::PushNumber(lua_State *L, f32 value)
{
    lua_pushnumber(L, value);
    return 1;
}

int AIScriptAPI::PushText(lua_State *L, const char *text)
{
    lua_pushstring(L, text ? text : "");
    return 1;
}

int AIScriptAPI::PushString(lua_State *L, const String &text)
{
    // The length of a String counts its terminating zero, so 0 and 1 both mean an empty text and
    // "abc" has length 4, of which 3 characters are pushed. Passing the count keeps any zero bytes
    // inside the text.
    const u32 length = text.GetLength();
    lua_pushlstring(L, length > 1 && text.GetBuffer() ? text.GetBuffer() : "", length > 1 ? length - 1 : 0);
    return 1;
}

// The scope is handed the Lua state as its untyped context, which IsStopAsked casts back; the two
// have to agree on that type.
AIScriptAPI::ScriptStopScope::ScriptStopScope(lua_State *L) : L(L), scope(IsStopAsked, L) {}

void AIScriptAPI::ScriptStopScope::RaiseIfStopped()
{
    // The question goes to the scope and not to the script state: a stop that no long loop gave up
    // for has left the work complete, and is not raised here.
    if (scope.WasInterrupted())
        lua_checkinterrupt(L);
}

// Cheap until a stop is asked: lua_pollinterrupt reads one flag first.
int AIScriptAPI::ScriptStopScope::IsStopAsked(void *L)
{
    return lua_pollinterrupt(static_cast<lua_State *>(L));
}

Vector3 AIScriptAPI::GetVectorArgument(lua_State *L, int first)
{
    // Components that are absent or not convertible read as 0, so a call with two numbers gives a
    // vector with z = 0.
    return {lua_tonumber(L, first), lua_tonumber(L, first + 1), lua_tonumber(L, first + 2)};
}

int AIScriptAPI::PushVector(lua_State *L, const Vector3 &v)
{
    lua_pushnumber(L, v.x);
    lua_pushnumber(L, v.y);
    lua_pushnumber(L, v.z);
    return 3;
}

AIEngine *AIScriptAPI::GetEngine()
{
    // The engine is asked for anew at each call and not kept, so the answer follows the current
    // game. Callers have to expect null.
    AIGameHooks *game = AIContext::Get().game;
    return game ? game->GetCurrentEngine() : nullptr;
}

void *AIScriptAPI::ResolveHandle(lua_State *L, int index, u8 kind)
{
    AIEngine *engine = GetEngine();
    return engine ? engine->ResolveHandle(L, index, kind) : nullptr;
}

void AIScriptAPI::ForgetHandles(const void *object)
{
    if (AIEngine *engine = GetEngine())
        engine->ForgetHandle(object);
}

void AIScriptAPI::PushHandle(lua_State *L, u8 kind, void *object)
{
    AIEngine *engine = GetEngine();
    if (!engine)
    {
        // Nil is pushed here so that the stack grows by one value on this path too; callers return
        // a fixed result count and would otherwise hand the script a wrong value.
        lua_pushnil(L);
        return;
    }
    // A table that cannot grow gives kInvalidHandle, which never resolves.
    AIEngine::PushHandle(L, engine->CreateHandle(kind, object, false));
}

namespace
{
// A new handle (not owned) on a table or hash table held in the one at `holder`; nil
// without an engine.
void PushContainerHandle(lua_State *L, u8 kind, void *container, const AIContainerPlace &holder)
{
    AIEngine *engine = AIScriptAPI::GetEngine();
    if (!engine)
    {
        lua_pushnil(L);
        return;
    }
    AIEngine::PushHandle(L, engine->CreateContainerHandle(kind, container, false, holder));
}

// Looks up the entry without judging it: the caller still has to check its kind and whether its
// object is there.
const AIHandleEntry *GetHandleEntryArgument(lua_State *L, int index)
{
    AIEngine *engine = AIScriptAPI::GetEngine();
    // A handle travels as the pointer value of a light userdata, which is used as a number and
    // never followed. A plain number argument such as 5 is refused, even if an entry has that
    // number.
    if (!engine || lua_type(L, index) != LUA_TLIGHTUSERDATA)
        return nullptr;
    return engine->GetHandles().GetEntry(u64(reinterpret_cast<uintptr_t>(lua_touserdata(L, index))));
}
} // namespace

void *AIScriptAPI::ResolveContainerHandle(lua_State *L, int index, u8 kind, AIContainerPlace &place)
{
    const AIHandleEntry *entry = GetHandleEntryArgument(L, index);
    // The kind is the low byte of the entry's field, so the higher bits are masked off before
    // comparing. An entry whose object is null is refused as well.
    if (!entry || (entry->kind & 0xFFu) != kind || !entry->object)
        return nullptr;
    // The place is filled in after the checks have passed, so on a null result it holds whatever
    // the caller put there.
    place.handle = u32(reinterpret_cast<uintptr_t>(lua_touserdata(L, index)));
    place.level = entry->level;
    return entry->object;
}

bool AIScriptAPI::CheckNesting(u32 level, u32 nesting, const char *function)
{
    // The sum is made in 64 bits because a 32-bit one could wrap: a level of 0xFFFFFFFF plus 1
    // would become 0 and pass the limit.
    if (u64(level) + nesting <= AIVariable::kMaxNesting)
        return true;
    Log::WarningF(kLogScripting, "%s : tables nested deeper than %u levels, value not stored", function,
                  AIVariable::kMaxNesting);
    return false;
}

void AIScriptAPI::PushVariable(lua_State *L, const AIVariable &value)
{
    PushVariable(L, value, AIContainerPlace());
}

// Each path pushes exactly one value, nil included, so a caller can count on one result whatever
// the variable holds.
void AIScriptAPI::PushVariable(lua_State *L, const AIVariable &value, const AIContainerPlace &holder)
{
    switch (value.type)
    {
    case AIVariable::kTypeNumber:
        lua_pushnumber(L, value.number);
        break;
    case AIVariable::kTypeString:
        // The stored length includes the terminator: "abc" has length 4 and pushes 3 characters,
        // and lengths 0 and 1 push an empty string.
        lua_pushlstring(L, value.stringBuffer ? value.stringBuffer : "",
                        value.stringLength > 1 ? value.stringLength - 1 : 0);
        break;
    case AIVariable::kTypeBoolean:
        lua_pushboolean(L, value.boolean != 0);
        break;
    case AIVariable::kTypeTable:
        PushContainerHandle(L, kAIHandleTable, value.table, holder);
        break;
    case AIVariable::kTypeHashtable:
        PushContainerHandle(L, kAIHandleHashtable, value.hashtable, holder);
        break;
    case AIVariable::kTypeXML:
        PushHandle(L, kAIHandleXML, value.xml);
        break;
    case AIVariable::kTypeObject:
        if (Object *object = value.GetObject())
            PushHandle(L, kAIHandleObject, object);
        else
            lua_pushnil(L);
        break;
    default:
        lua_pushnil(L);
        break;
    }
}

bool AIScriptAPI::StoreHandleArgument(lua_State *L, int index, AIVariable &variable, u8 type)
{
    return StoreHandleValue(GetHandleEntryArgument(L, index), variable, type);
}

bool AIScriptAPI::StoreHandleValue(const AIHandleEntry *entry, AIVariable &variable, u8 type)
{
    // An entry can outlive what it named, so both are checked before the variable is touched.
    if (!entry || !entry->object)
        return false;
    const u32 kind = entry->kind & 0xFFu;
    void *source = entry->object;
    // The setters build the copy before the old content goes, so a source nested in the
    // variable is read whole first, and a variable's own container keeps its content.
    switch (kind)
    {
    case kAIHandleObject:
        // The type is compared before the setter runs, because a refusal must leave the variable
        // with its old content. The three cases below follow the same order.
        if (type != AIVariable::kTypeNil && type != AIVariable::kTypeObject)
            return false;
        // An object is stored as a reference, whereas the setters below take the contents of the
        // source, so later changes through the source's handle do not show in the variable.
        variable.SetObject(static_cast<Object *>(source));
        return true;
    case kAIHandleTable:
        if (type != AIVariable::kTypeNil && type != AIVariable::kTypeTable)
            return false;
        variable.SetTable(*static_cast<const AIVariable::Table *>(source));
        return true;
    case kAIHandleHashtable:
        if (type != AIVariable::kTypeNil && type != AIVariable::kTypeHashtable)
            return false;
        variable.SetHashtable(*static_cast<const AIVariable::Hashtable *>(source));
        return true;
    case kAIHandleXML:
        if (type != AIVariable::kTypeNil && type != AIVariable::kTypeXML)
            return false;
        variable.SetXML(*static_cast<const XMLObject *>(source));
        return true;
    // A handle of another kind has no variable type to be stored as.
    default:
        return false;
    }
}

void AIScriptAPI::StoreOfferedValue(AIVariable &variable, const OfferedValue &value)
{
    switch (value.GetType())
    {
    case kArgumentBoolean:
        variable.SetType(AIVariable::kTypeBoolean);
        variable.boolean = value.GetBoolean() ? 1 : 0;
        break;
    case kArgumentNumber:
    {
        // The number is read before the type changes, so the offered value is read while the
        // variable still has its old content. It stays 0 if the offer gives no number.
        f32 number = 0.0f;
        value.GetNumber(number);
        variable.SetType(AIVariable::kTypeNumber);
        variable.number = number;
        break;
    }
    case kArgumentString:
    {
        // The empty text stands in when the offer gives none, so the setter gets a valid pointer
        // and a matching count.
        const char *text = "";
        u32 length = 0;
        value.GetText(text, length);
        variable.SetStringCharacters(text, length);
        break;
    }
    case kArgumentHandle:
        // kTypeNil means any storable kind here and not the variable's present type, so a variable
        // that held a number can become a table.
        StoreHandleValue(value.GetHandleEntry(), variable, AIVariable::kTypeNil);
        break;
    default:
        // Nil and the values scripts cannot store: an empty object reference, read as nil.
        variable.SetObject(nullptr);
        break;
    }
}

AIScriptAPI::ScriptArgumentType AIScriptAPI::LuaOfferedValue::GetType() const
{
    return GetArgumentType(L, index);
}

bool AIScriptAPI::LuaOfferedValue::GetNumber(f32 &number) const
{
    // lua_tonumber gives 0 for text that is no number, which could not be told from a real 0. The
    // test separates them: "12" gives 12 and true, while "12a" gives false and leaves the output
    // alone.
    if (!lua_isnumber(L, index))
        return false;
    number = lua_tonumber(L, index);
    return true;
}

bool AIScriptAPI::LuaOfferedValue::GetText(const char *&text, u32 &length) const
{
    // A number becomes its text in place.
    if (!lua_isstring(L, index))
        return false;
    // The text is taken before its length, so both describe the same string once a number has been
    // converted. The characters belong to Lua and stay valid while the value is on the stack; the
    // count leaves out the terminator, unlike the length of a String.
    text = lua_tostring(L, index);
    length = u32(lua_strlen(L, index));
    return true;
}

bool AIScriptAPI::LuaOfferedValue::GetBoolean() const
{
    return lua_toboolean(L, index) != 0;
}

const AIHandleEntry *AIScriptAPI::LuaOfferedValue::GetHandleEntry() const
{
    return GetHandleEntryArgument(L, index);
}

bool AIScriptAPI::WriteVariableArgument(lua_State *L, int index, AIVariable &variable)
{
    return WriteDeclaredVariable(variable, LuaOfferedValue(L, index));
}

// The variable keeps its declared type throughout: the value has to suit the variable, where
// StoreOfferedValue makes the variable suit the value.
bool AIScriptAPI::WriteDeclaredVariable(AIVariable &variable, const OfferedValue &value)
{
    switch (variable.type)
    {
    case AIVariable::kTypeNumber:
        // The number goes straight into the variable, which relies on GetNumber leaving its output
        // untouched when it answers false.
        return value.GetNumber(variable.number);
    case AIVariable::kTypeString:
    {
        const char *text = nullptr;
        u32 length = 0;
        // The text is fetched into locals first, so a refused value leaves the old string in
        // place.
        if (!value.GetText(text, length))
            return false;
        variable.SetStringCharacters(text, length);
        return true;
    }
    case AIVariable::kTypeBoolean:
        // The match is strict: the number 1 and nil are refused here, although Lua's own truth
        // test would read them as true and false.
        if (value.GetType() != kArgumentBoolean)
            return false;
        variable.boolean = value.GetBoolean() ? 1 : 0;
        return true;
    case AIVariable::kTypeObject:
        // An explicit nil clears the reference. A missing argument is unsupported and not nil, so
        // it arrives here with no handle entry and is refused, leaving the variable unchanged.
        if (value.GetType() != kArgumentNil)
            return StoreHandleValue(value.GetHandleEntry(), variable, AIVariable::kTypeObject);
        variable.SetObject(nullptr);
        return true;
    case AIVariable::kTypeTable:
    case AIVariable::kTypeHashtable:
    case AIVariable::kTypeXML:
        // The variable's own type is the type asked for, so a table refuses a hash table handle.
        // Nil names no entry and is refused too, so it cannot empty a container.
        return StoreHandleValue(value.GetHandleEntry(), variable, variable.type);
    default:
        return false;
    }
}

void AIScriptAPI::MakeAIModelResourceName(String &out, const String &name)
{
    // The output is emptied before the name is read, so the two must be different strings.
    out.Clear();
    const AIModelInstance *instance = AIModelInstance::GetCurrent();
    if (instance && instance->model)
    {
        const Array<String, kMemAI> &folder = instance->model->folder;
        // With the folder parts "Game" and "UI", the name "Icon" becomes "Game/UI/Icon".
        for (u32 i = 0; i < folder.count; ++i)
        {
            out.Append(folder.items[i]);
            out.AppendText("/");
        }
    }
    out.Append(name);
}

bool AIScriptAPI::UseAIModelResource(u32 type, const char *name, bool (*receive)(Resource *, void *),
                                     void *context)
{
    ResourceFactory *factory = ResourceContext::Get().factory;
    // An empty name is turned away before the folder is added; otherwise the lookup would be for
    // the bare folder path.
    if (!factory || !name || !*name)
        return false;
    String resourceName;
    MakeAIModelResourceName(resourceName, String(name));
    Resource *resource = factory->GetResource(type, resourceName);
    if (!resource)
        return false;
    // The answer is kept in a local because the reference has to be released whether the receiver
    // accepts or not, and the resource may be gone after that.
    const bool received = receive(resource, context);
    resource->Release();
    return received;
}

bool AIScriptAPI::GetEventObjectArgument(lua_State *L, int index, Object *&object)
{
    // Cleared first, so that every false return leaves null and not a pointer from an earlier
    // argument.
    object = nullptr;
    AIEngine *engine = GetEngine();
    if (!engine || lua_type(L, index) != LUA_TLIGHTUSERDATA)
        return false;
    // GetEntry looks up nothing for 0 and for values past the table's end.
    const AIHandleEntry *entry =
        engine->GetHandles().GetEntry(u64(reinterpret_cast<uintptr_t>(lua_touserdata(L, index))));
    if (!entry || (entry->kind & 0xFFu) != kAIHandleObject)
        return false;
    // An entry of the object kind whose object is null still gives true, so it is passed on as no
    // object and nothing is logged.
    object = static_cast<Object *>(entry->object);
    return true;
}

void AIScriptAPI::LogEventArgumentError(ScriptArgumentType type, const char *prefix, bool asWarning)
{
    const char *text = type == kArgumentHandle
                           ? "Unsupported handle argument type : only use object handles"
                           : "Unsupported argument : please contact support (because it should be)";
    // The texts are passed as arguments to a fixed format, so a percent sign in a prefix is
    // printed as it stands.
    if (asWarning)
        Log::WarningF(kLogScripting, "%s%s", prefix, text);
    else
        Log::ErrorF(kLogScripting, "%s%s", prefix, text);
}

void AIScriptAPI::PushEventArguments(lua_State *L, int first, MessageQueue &queue, const char *prefix,
                                     bool skipOtherHandles, bool asWarnings)
{
    // The loop ends at the top of the stack, so missing arguments are never visited: with first =
    // 3 and two arguments nothing is appended or logged.
    const int last = lua_gettop(L);
    for (int index = first; index <= last; ++index)
    {
        const ScriptArgumentType type = GetArgumentType(L, index);
        Object *object = nullptr;
        switch (type)
        {
        case kArgumentNil:
            queue.PushObjectArgument(nullptr);
            break;
        case kArgumentBoolean:
            queue.PushBooleanArgument(lua_toboolean(L, index) != 0);
            break;
        case kArgumentNumber:
            queue.PushNumberArgument(lua_tonumber(L, index));
            break;
        case kArgumentString:
            queue.PushStringArgument(lua_tostring(L, index));
            break;
        case kArgumentHandle:
            if (GetEventObjectArgument(L, index, object))
            {
                queue.PushObjectArgument(object);
                // Leaves the switch, not the loop, and so skips the error below.
                break;
            }
            // An empty object keeps the later arguments in their positions: 5, a sound handle and
            // "x" arrive as three arguments. With skipOtherHandles they arrive as two, and "x"
            // moves up one place.
            if (!skipOtherHandles)
                queue.PushObjectArgument(nullptr);
            LogEventArgumentError(type, prefix, asWarnings);
            break;
        default:
            // Nothing is appended for an unsupported value, whatever the flags, so the arguments
            // after it move up one place.
            LogEventArgumentError(type, prefix, asWarnings);
            break;
        }
    }
}

namespace
{
// Converts one argument of an immediate event; false, with the error logged, for one the
// handler cannot receive.
bool ToImmediateArgument(lua_State *L, int index, AIVariable &value, const char *prefix)
{
    using namespace AIScriptAPI;
    const ScriptArgumentType type = GetArgumentType(L, index);
    Object *object = nullptr;
    switch (type)
    {
    case kArgumentNil:
        value.SetObject(nullptr);
        return true;
    case kArgumentBoolean:
        value.SetType(AIVariable::kTypeBoolean);
        value.boolean = lua_toboolean(L, index) ? 1 : 0;
        return true;
    case kArgumentNumber:
        value.SetType(AIVariable::kTypeNumber);
        value.number = lua_tonumber(L, index);
        return true;
    case kArgumentString:
        // The length is passed along with the text, so zero bytes inside the string are kept.
        value.SetStringCharacters(lua_tostring(L, index), u32(lua_strlen(L, index)));
        return true;
    case kArgumentHandle:
        if (GetEventObjectArgument(L, index, object))
        {
            value.SetObject(object);
            return true;
        }
        break;
    default:
        break;
    }
    // Reached by unsupported types and by handles that name no object; the value has not been
    // written on either path.
    LogEventArgumentError(type, prefix);
    return false;
}
} // namespace

void AIScriptAPI::CallHandlerFromArguments(lua_State *L, AIModelInstance *instance, int nameIndex, int first,
                                           const char *prefix)
{
    // The limit also keeps the count within the u8 that CallHandler is given.
    static constexpr u32 kMaxArguments = 64;
    AIVariable arguments[kMaxArguments];
    u32 count = 0;
    const int last = lua_gettop(L);
    for (int index = first; index <= last && count < kMaxArguments; ++index)
    {
        // A refused argument does not advance the count, so the next one takes its slot: 1, a
        // table and 2 fill the first two slots with 1 and 2, and the handler gets two arguments.
        if (ToImmediateArgument(L, index, arguments[count], prefix))
            ++count;
    }
    const char *handler = GetStringArgument(L, nameIndex);
    if (instance && handler)
        instance->CallHandler(handler, u8(count), arguments);
}

void AIScriptAPI::SendMessageFromArguments(lua_State *L, MessageKind kind, int nameIndex, int firstArgument,
                                           bool post, f32 delay)
{
    AIModelInstance *instance = AIModelInstance::GetCurrent();
    AIGameHooks *game = AIContext::Get().game;
    MessageQueue *queue = game ? game->GetCurrentMessageQueue() : nullptr;
    // All the checks come before the first push, so a call that is refused leaves no half-built
    // message in the queue.
    if (!instance || !queue || (!instance->object && !instance->user))
        return;
    // The name has to be pushed first, ahead of the event's arguments, since the queue takes them
    // in order. A state change carries the name alone, and firstArgument is then not used.
    queue->PushStringArgument(lua_tostring(L, nameIndex));
    if (kind == kMessageEvent)
        PushEventArguments(L, firstArgument, *queue, "", false);
    // The message goes to the running instance's own model on its owner.
    const bool toObject = instance->object != nullptr;
    // An object owner takes precedence over a user. The target is passed untyped, so the message
    // kind chosen below comes from the same flag and has to match it.
    const void *target = toObject ? static_cast<const void *>(instance->object) : instance->user;
    u32 messageKind;
    if (kind == kMessageEvent)
        messageKind = toObject ? MessageQueue::kKindObjectEvent : MessageQueue::kKindUserEvent;
    else
        messageKind = toObject ? MessageQueue::kKindObjectStateChange : MessageQueue::kKindUserStateChange;
    const char *modelName = instance->model ? instance->model->GetModelName().GetBuffer() : "";
    if (post)
        queue->PostMessage(target, modelName, messageKind, delay);
    else
        queue->SendMessage(target, modelName, messageKind);
}

void AIScriptAPI::QueueUserEventFromArguments(lua_State *L, const void *user, int modelIndex, bool post,
                                              f32 delay)
{
    AIGameHooks *game = AIContext::Get().game;
    MessageQueue *queue = game ? game->GetCurrentMessageQueue() : nullptr;
    // Checked before anything is pushed, as in SendMessageFromArguments.
    if (!user || !queue)
        return;
    // The three parts follow each other on the stack: with the model's name at 2, the event's name
    // is at 3 and its arguments start at 4.
    queue->PushStringArgument(lua_tostring(L, modelIndex + 1));
    PushEventArguments(L, modelIndex + 2, *queue, "", true, true);
    const char *model = lua_tostring(L, modelIndex);
    if (post)
        queue->PostMessage(user, model, MessageQueue::kKindUserEvent, delay);
    else
        queue->SendMessage(user, model, MessageQueue::kKindUserEvent);
}

Object *AIScriptAPI::GetObjectWithAttribute(lua_State *L, int index, u32 kind)
{
    Object *object = static_cast<Object *>(ResolveHandle(L, index, kAIHandleObject));
    // The attribute number is used as a shift count in a 32-bit mask, so it has to be below 32.
    if (!object || !object->HasAttributes(1u << kind) || !object->GetAttribute(kind))
        return nullptr;
    return object;
}

int AIScriptAPI::PushNils(lua_State *L, int count)
{
    // No stack room is reserved here. Lua gives a C function 20 free slots by default, so a larger
    // count needs lua_checkstack beforehand.
    for (int i = 0; i < count; ++i)
        lua_pushnil(L);
    return count;
}

u8 AIScriptAPI::ToColorByte(f32 component)
{
    const f32 scaled = component * 255.0f;
    // Negated so that NaN gives 0 as well, before the cast could meet it.
    if (!(scaled > 0.0f))
        return 0;
    // The upper bound is tested before the cast, which is undefined for a float outside the byte's
    // range. The fraction is dropped: 0.5 scales to 127.5 and gives 127.
    return scaled >= 255.0f ? 255 : u8(scaled);
}

f32 AIScriptAPI::FromColorByte(u32 byte)
{
    // The mask lets callers pass a colour word that is merely shifted, with higher channels still
    // above the byte.
    return f32(byte & 0xFFu) * 0.003921569f;
}

void AIScriptAPI::VectorToLocalSpace(const Object &object, Vector3 &v, u32 space, u32 parts)
{
    // The two flags are independent: kLocalSpaceTranslation alone moves the vector but leaves its
    // scale out, and kLocalSpaceDirection does neither.
    const bool translation = (parts & kLocalSpaceTranslation) != 0, scale = (parts & kLocalSpaceScale) != 0;
    if (space == Transform::kGlobalSpace)
        object.transform.GlobalToLocal(v, translation, true, scale, true);
    else if (space == Transform::kParentSpace)
        object.transform.ParentToLocal(v, translation, true, scale);
}

// The way back from PointToLocalSpace for the same space; a space that is neither global nor
// parent leaves the point as it is.
void AIScriptAPI::PointFromLocalSpace(const Object &object, Vector3 &point, u32 space)
{
    if (space == Transform::kGlobalSpace)
        object.transform.LocalToGlobal(point, true, true, true, true);
    else if (space == Transform::kParentSpace)
        object.transform.LocalToParent(point, true, true, true, true);
}

u16 AIScriptAPI::GetBitMaskArgument(lua_State *L, int index)
{
    // The number wraps to 8 bits before the range test: 259 addresses bit 3, 16 gives an empty
    // mask, and -1 becomes 0 and addresses bit 0.
    const u8 bit = GetUnsigned8Argument(L, index);
    return bit < 16 ? u16(1u << bit) : 0;
}

u16 AIScriptAPI::WithBitArgument(u16 bits, lua_State *L, int bitIndex, int valueIndex)
{
    const u16 bit = GetBitMaskArgument(L, bitIndex);
    // An empty mask from a bad bit number changes nothing on either branch. With bits 0x0005,
    // setting bit 1 gives 0x0007 and clearing bit 2 gives 0x0001.
    return GetBooleanArgument(L, valueIndex) ? u16(bits | bit) : u16(bits & ~bit);
}

void AIScriptAPI::PackColorRGBA(u32 &out, f32 red, f32 green, f32 blue, f32 alpha)
{
    // Each byte is widened to u32 before the shift, because a u8 would be promoted to int and 255
    // << 24 overflows that. The channels 1, 0.5, 0 and 1 give 0xFF7F00FF.
    out = u32(ToColorByte(red)) << 24 | u32(ToColorByte(green)) << 16 | u32(ToColorByte(blue)) << 8 |
          u32(ToColorByte(alpha));
}

u32 AIScriptAPI::GetColorComponentArguments(lua_State *L, int first)
{
    u32 color;
    PackColorRGBA(color, GetNumberArgument(L, first), GetNumberArgument(L, first + 1),
                  GetNumberArgument(L, first + 2), 0.0f);
    return color;
}

int AIScriptAPI::PushColorComponents(lua_State *L, u32 color)
{
    // The shifts leave the higher channels in place and FromColorByte masks them off: 0xFF7F0000
    // >> 16 is 0xFF7F, read as 0x7F, or about 0.498.
    PushNumber(L, FromColorByte(color >> 24));
    PushNumber(L, FromColorByte(color >> 16));
    PushNumber(L, FromColorByte(color >> 8));
    return 3;
}

namespace
{
// Fills the value for every type, so host arguments keep the positions they had in the script
// call.
void ToHostValue(lua_State *L, int index, QelX::AIVariable &value)
{
    switch (AIScriptAPI::GetArgumentType(L, index))
    {
    case AIScriptAPI::kArgumentBoolean:
        value.SetBooleanValue(lua_toboolean(L, index) != 0);
        break;
    case AIScriptAPI::kArgumentNumber:
        value.SetNumberValue(lua_tonumber(L, index));
        break;
    case AIScriptAPI::kArgumentString:
        value.SetStringValue(lua_tostring(L, index));
        break;
    case AIScriptAPI::kArgumentHandle:
        // SetNil clears the value first and has to come before the type is set, or it would undo
        // it. The handle number is passed on without being looked up.
        value.SetNil();
        value.type = QelX::AIVariable::kTypeHandle;
        value.handleValue = u32(reinterpret_cast<uintptr_t>(lua_touserdata(L, index)));
        break;
    default:
        // Nil, and the unsupported types, which still take their position.
        value.SetNil();
        break;
    }
}

// Pushes one result by its type; false, pushing nothing, for a type scripts have no value for.
bool PushHostValue(lua_State *L, const QelX::AIVariable &value)
{
    switch (value.type)
    {
    case QelX::AIVariable::kTypeNil:
        lua_pushnil(L);
        return true;
    case QelX::AIVariable::kTypeNumber:
        lua_pushnumber(L, value.ToNumber());
        return true;
    case QelX::AIVariable::kTypeString:
        lua_pushstring(L, value.ToString());
        return true;
    case QelX::AIVariable::kTypeBoolean:
        lua_pushboolean(L, value.booleanValue != 0);
        return true;
    case QelX::AIVariable::kTypeHandle:
        // The number is pushed as the function gave it, with no look-up here; a handle argument is
        // checked when a script function resolves it.
        AIEngine::PushHandle(L, value.handleValue);
        return true;
    default:
        return false;
    }
}
} // namespace

int AIScriptAPI::CallWithHostValues(lua_State *L, int first, HostValueFunction function, const void *context)
{
    QelX::AIVariable arguments[kMaxHostValues];
    QelX::AIVariable results[kMaxHostValues];
    // Clearing the results matters as much as the arguments: a slot the function counts but does
    // not write is then pushed as nil.
    for (u32 i = 0; i < kMaxHostValues; ++i)
    {
        arguments[i].SetNil();
        results[i].SetNil();
    }
    const int top = lua_gettop(L);
    // With first = 2 and four values on the stack there are 3 arguments; with one value there are
    // none, and the count does not go negative.
    const int available = top >= first ? top - first + 1 : 0;
    const int argumentCount = available < int(kMaxHostValues) ? available : int(kMaxHostValues);
    for (int i = 0; i < argumentCount; ++i)
        ToHostValue(L, first + i, arguments[i]);
    // The script's arguments stay on the stack during the call, which keeps the string pointers in
    // the argument array valid.
    int resultCount = function(context, argumentCount, arguments, results);
    // The result array holds 32 values: a function that reports more gives the first 32.
    if (resultCount > int(kMaxHostValues))
        resultCount = int(kMaxHostValues);
    // Up to 32 results can exceed the room Lua gives a function by default, so the stack is grown
    // first. If that fails, or the count is zero or negative, the script gets no results.
    if (resultCount <= 0 || !lua_checkstack(L, resultCount))
        return 0;
    int pushed = 0;
    // The first result that cannot be pushed ends the list, even if good ones follow: of three
    // results with a bad second, the script gets one.
    while (pushed < resultCount && PushHostValue(L, results[pushed]))
        ++pushed;
    return pushed;
}
