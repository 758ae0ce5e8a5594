// The native callback frame: argument reading, handle resolution, results and the two value
// conversions between plug-in values and script values.
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"

#include <cstring>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/LowLevel/Core/String.h"

// Carries values between native plug-ins and the script side in both directions. Arguments are
// read through a view that knows its count, and handle arguments are looked up in the handle table
// of the engine GetEngine returns at that moment. Script values become plug-in values by their
// stored type, with containers passed on as new handles. The other way, a plug-in value is wrapped
// in NativeOfferedValue, which the AIScriptAPI storing functions question for its type, number,
// text or handle entry. The result writers fill the caller's slots and return how many values they
// wrote.
s32 NativeArgumentScriptType(const QelX::AIVariable *arguments, u32 position)
{
    if (!arguments || position == 0)
        return -1;
    // The plug-in type bytes run in another order than the codes returned: a string is byte 2 but
    // code 3, a boolean byte 3 but code 1.
    switch (arguments[position - 1].type)
    {
    case QelX::AIVariable::kTypeNil:
        return 0;
    case QelX::AIVariable::kTypeBoolean:
        return 1;
    case QelX::AIVariable::kTypeNumber:
        return 2;
    case QelX::AIVariable::kTypeString:
        return 3;
    case QelX::AIVariable::kTypeHandle:
        return 4;
    default:
        return -1;
    }
}

namespace
{
// The entry a plug-in handle value names in the current game's table; null for any other value.
const AIHandleEntry *NativeHandleEntry(const QelX::AIVariable &value)
{
    AIEngine *engine = NativeCallback::GetEngine();
    // The type is tested before handleValue is read, since the union would otherwise give the bits
    // of a number or a text pointer as a handle.
    return engine && value.type == QelX::AIVariable::kTypeHandle
               ? engine->GetHandles().GetEntry(value.handleValue)
               : nullptr;
}

// A new handle (not owned) on a table or hash table held in the one at `holder`; nil for a
// missing container, without an engine or room for the handle.
void ContainerHandle(QelX::AIVariable &result, u8 kind, void *container, const AIContainerPlace &holder)
{
    AIEngine *engine = NativeCallback::GetEngine();
    NativeCallback::HandleNumber(result, engine && container
                                             ? engine->CreateContainerHandle(kind, container, false, holder)
                                             : AIEngine::kInvalidHandle);
}
} // namespace

void NativeResultFromAIVariable(QelX::AIVariable &result, const AIVariable &value)
{
    NativeResultFromAIVariable(result, value, AIContainerPlace());
}

void NativeResultFromAIVariable(QelX::AIVariable &result, const AIVariable &value,
                                const AIContainerPlace &holder)
{
    switch (value.type)
    {
    case AIVariable::kTypeNumber:
        NativeCallback::Number(result, value.number);
        break;
    case AIVariable::kTypeString:
        // stringLength counts the terminator, so 0 and 1 both mean an empty text. "abc" has length
        // 4: three characters are copied and the fourth byte is made NUL. The copy lies in the
        // ring and lasts until the ring wraps over it.
        result.SetStringValue(
            value.stringLength > 1 && value.stringBuffer
                ? QelX::AIVariable::StringPoolCopyBytes(value.stringLength, value.stringBuffer)
                : QelX::AIVariable::StringPoolCopyText(""));
        break;
    case AIVariable::kTypeBoolean:
        NativeCallback::Boolean(result, value.boolean != 0);
        break;
    case AIVariable::kTypeTable:
        ContainerHandle(result, kAIHandleTable, value.table, holder);
        break;
    case AIVariable::kTypeHashtable:
        ContainerHandle(result, kAIHandleHashtable, value.hashtable, holder);
        break;
    case AIVariable::kTypeXML:
        NativeCallback::Handle(result, kAIHandleXML, value.xml);
        break;
    case AIVariable::kTypeObject:
        NativeCallback::Handle(result, kAIHandleObject, value.GetObject());
        break;
    default:
        NativeCallback::Nil(result);
        break;
    }
}

void AIVariableFromNativeValue(AIVariable &target, const QelX::AIVariable &value)
{
    // The temporary wrapper holds a reference to `value`, not a copy, and lives until this call
    // returns.
    AIScriptAPI::StoreOfferedValue(target, NativeOfferedValue(value));
}

AIScriptAPI::ScriptArgumentType NativeOfferedValue::GetType() const
{
    const s32 type = NativeArgumentScriptType(&value, 1);
    // Codes 0 to 4 are cast straight to the enum, so its order has to match what
    // NativeArgumentScriptType returns.
    return type < 0 ? AIScriptAPI::kArgumentUnsupported : AIScriptAPI::ScriptArgumentType(type);
}

bool NativeOfferedValue::GetNumber(f32 &number) const
{
    // ToNumber gives 0 both for "0" and for "abc"; IsNumeric tells them apart, so "abc" returns
    // false and leaves `number` untouched.
    if (!value.IsNumeric())
        return false;
    number = value.ToNumber();
    return true;
}

bool NativeOfferedValue::GetText(const char *&text, u32 &length) const
{
    if (value.type != QelX::AIVariable::kTypeString && value.type != QelX::AIVariable::kTypeNumber)
        return false;
    // ToString is never null for these two types, so strlen has a text to read. A number's text
    // lies in the string ring; 12.5 gives "12.5" and length 4, without the NUL.
    text = value.ToString();
    length = u32(std::strlen(text));
    return true;
}

const AIHandleEntry *NativeOfferedValue::GetHandleEntry() const
{
    return NativeHandleEntry(value);
}

bool StoreNativeValueByDeclaredType(AIVariable &variable, const QelX::AIVariable &value)
{
    return AIScriptAPI::WriteDeclaredVariable(variable, NativeOfferedValue(value));
}

namespace NativeCallback
{
u32 Arguments::Unsigned(u32 index) const
{
    return AIScriptAPI::ToUnsigned(Number(index));
}

s32 Arguments::Signed(u32 index) const
{
    return AIScriptAPI::ToSigned(Number(index));
}

bool Arguments::Boolean(u32 index) const
{
    const QelX::AIVariable &value = At(index);
    if (value.type == QelX::AIVariable::kTypeBoolean)
        return value.booleanValue != 0;
    // A number 0 and an empty string count as true here, unlike nil and a position past the count.
    return value.type != QelX::AIVariable::kTypeNil;
}

void *Arguments::Handle(u32 index, u8 kind) const
{
    AIEngine *engine = GetEngine();
    return engine ? engine->ResolveHandle(At(index), kind) : nullptr;
}

void *Arguments::Container(u32 index, u8 kind, AIContainerPlace &place) const
{
    const AIHandleEntry *entry = NativeHandleEntry(At(index));
    // `place` is filled in only on success, so the caller must not use it after a null result.
    if (!entry || (entry->kind & 0xFFu) != kind || !entry->object)
        return nullptr;
    place.handle = At(index).handleValue;
    place.level = entry->level;
    return entry->object;
}

AIEngine *GetEngine()
{
    return AIScriptAPI::GetEngine();
}

int NoResult(QelX::AIVariable *)
{
    return 0;
}

int NilResult(QelX::AIVariable *results)
{
    return Nil(results[0]);
}

int FalseResult(QelX::AIVariable *results)
{
    return Boolean(results[0], false);
}

int ZeroResult(QelX::AIVariable *results)
{
    return Number(results[0], 0.0f);
}

int MinusOneResult(QelX::AIVariable *results)
{
    return Number(results[0], -1.0f);
}

int EmptyTextResult(QelX::AIVariable *results)
{
    return Text(results[0], "");
}

int Text(QelX::AIVariable &result, const char *text)
{
    result.SetNil();
    result.SetStringValue(QelX::AIVariable::StringPoolCopyText(text ? text : ""));
    return 1;
}

int Text(QelX::AIVariable &result, const String &text)
{
    result.SetNil();
    // StringPoolCopyBytes overwrites the last of the bytes it is given with NUL, so the length
    // passed has to include the terminator.
    result.SetStringValue(text.IsEmpty()
                              ? QelX::AIVariable::StringPoolCopyText("")
                              : QelX::AIVariable::StringPoolCopyBytes(text.GetLength(), text.GetBuffer()));
    return 1;
}

int Handle(QelX::AIVariable &result, u8 kind, void *object)
{
    AIEngine *engine = GetEngine();
    return HandleNumber(result, object && engine ? engine->CreateHandle(kind, object, false)
                                                 : AIEngine::kInvalidHandle);
}

int HandleNumber(QelX::AIVariable &result, u32 handle)
{
    if (handle == AIEngine::kInvalidHandle)
        return Nil(result);
    // SetNil clears the whole eight-byte value word first, so no bits of an earlier pointer stay
    // beside the four-byte handle number.
    result.SetNil();
    result.type = QelX::AIVariable::kTypeHandle;
    result.handleValue = handle;
    return 1;
}

int Zeros(QelX::AIVariable *results, int count)
{
    for (int i = 0; i < count; ++i)
        Number(results[i], 0.0f);
    return count;
}

int ColorComponents(QelX::AIVariable *results, u32 color)
{
    // The alpha byte is not reported: 0xFF800040 gives red from 255, green from 128 and blue from
    // 0, and 0x40 is left out.
    Number(results[0], AIScriptAPI::FromColorByte(color >> 24));
    Number(results[1], AIScriptAPI::FromColorByte((color >> 16) & 0xFFu));
    Number(results[2], AIScriptAPI::FromColorByte((color >> 8) & 0xFFu));
    return 3;
}

u32 ColorWord(const Arguments &arguments, u32 first, f32 alpha)
{
    u32 color;
    // A channel past the count reads as 0. A channel of 0.5 becomes 127.5 and is packed as 127.
    AIScriptAPI::PackColorRGBA(color, arguments.Number(first), arguments.Number(first + 1),
                               arguments.Number(first + 2), alpha);
    return color;
}

const String &TextView(const Arguments &arguments, u32 index, String &view)
{
    // For a number argument the borrowed characters lie in the string ring, not in the caller's
    // memory, so they last until the ring wraps over them.
    return String::Borrow(view, arguments.Text(index));
}
} // namespace NativeCallback
