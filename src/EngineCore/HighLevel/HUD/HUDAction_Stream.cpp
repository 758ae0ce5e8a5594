// HUDAction: building commands into the stream, the registers, and the readers the
// interpreter walks the stream with, runtime values included.
#include <cstring>

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/LowLevel/Core/ByteOrder.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
// A null `bytes` still grows the stream by `length`; PushArgument uses that to reserve a whole
// string argument before filling it in.
bool AppendToStream(HUDActionStream &stream, u32 length, const void *bytes)
{
    return stream.Append(length, bytes);
}

// The low half goes first, so the eight bytes run from least to most significant:
// 0x0102030405060708 is stored as 08 07 06 05 04 03 02 01. The byte-wise path of ReadHandle puts
// the halves together in the same order.
void StoreU64(u8 *out, u64 value)
{
    ByteOrder::StoreU32LE(out, static_cast<u32>(value));
    ByteOrder::StoreU32LE(out + 4, static_cast<u32>(value >> 32));
}

// One argument as read from the stream, before a reader interprets it.
struct RawArgument
{
    // Decides which one of the fields below was filled; the others keep their defaults.
    u8 tag = 0;
    // Tags 1 to 7.
    s64 integer = 0;
    // Tag 8.
    f32 number = 0.0f;
    // Tag 9.
    const char *text = nullptr;
    // Tag 10.
    HUDHandle handle;
    // Tag 11.
    u8 runtimeValue = 0;
};

// Consumes the tag and its whole payload whatever the type, so a reader that wanted another type
// still leaves the read position on the next argument.
void ReadRawArgument(HUDAction &action, RawArgument &out)
{
    out.tag = action.ReadByte();
    switch (out.tag)
    {
    case kHUDTagBoolean:
    case kHUDTagUInt8:
        out.integer = action.ReadByte();
        break;
    case kHUDTagInt8:
        // The cast through s8 extends the sign: byte 0xFF becomes -1, where the unsigned case
        // above gives 255.
        out.integer = static_cast<s8>(action.ReadByte());
        break;
    case kHUDTagInt16:
    case kHUDTagUInt16:
    {
        const u8 low = action.ReadByte();
        // The low byte is read in a statement of its own because C++ does not fix which operand of
        // | runs first, and each read moves the position. Bytes 34 12 give 0x1234.
        const u16 value = static_cast<u16>(low | (action.ReadByte() << 8));
        // The same 16 bits differ by tag: 0xFFFF is -1 as a signed value and 65535 as an unsigned
        // one.
        out.integer =
            out.tag == kHUDTagInt16 ? static_cast<s64>(static_cast<s16>(value)) : static_cast<s64>(value);
        break;
    }
    case kHUDTagInt32:
        out.integer = action.ReadInt32();
        break;
    case kHUDTagUInt32:
        out.integer = action.ReadUInt32();
        break;
    case kHUDTagFloat:
        out.number = action.ReadFloat();
        break;
    case kHUDTagString:
        out.text = action.ReadString();
        break;
    case kHUDTagHandle:
        out.handle = action.ReadHandle();
        break;
    case kHUDTagRuntime:
        out.runtimeValue = action.ReadByte();
        break;
    default:
        // Not a tag: only the byte itself is consumed.
        break;
    }
}

// Holds only while the boolean and integer tags stay consecutive, with boolean first and the
// unsigned 32-bit tag last.
bool IsIntegerTag(u8 tag)
{
    return tag >= kHUDTagBoolean && tag <= kHUDTagUInt32;
}
} // namespace

// Storage.

bool HUDActionStream::Reserve(u32 newCapacity)
{
    // A reserve never shrinks the storage; a smaller or equal request succeeds without touching
    // it.
    if (newCapacity <= capacity)
        return true;
    // The new block is obtained before anything else changes, so a failed allocation leaves the
    // stream with its old data, size and capacity.
    u8 *block = static_cast<u8 *>(Memory::Alloc(newCapacity, kMemHUD, __FILE__, __LINE__));
    if (!block)
        return false;
    if (size)
        std::memcpy(block, data, size);
    // The inline buffer is part of the stream and must not be freed. Free is given the old
    // capacity, so this has to come before `capacity` is overwritten.
    if (data != local)
        Memory::Free(data, capacity);
    data = block;
    capacity = newCapacity;
    return true;
}

bool HUDActionStream::Append(u32 length, const void *bytes)
{
    // Summed in 64 bits so that it cannot wrap: size 0xFFFFFFF0 plus 0x20 would come out as 0x10
    // in 32 bits and pass the capacity check. `bytes` must not point into this stream, as growing
    // may free the block it points to before the copy.
    const u64 needed = u64(size) + length;
    if (needed > 0xFFFFFFFFull)
        return false;
    if (needed > capacity)
    {
        // Doubling keeps a run of small appends from reallocating each time. From capacity 64, a
        // need of 65 grows to 128, while a need of 200 grows to exactly 200.
        u64 grown = u64(capacity) * 2;
        if (grown < needed)
            grown = needed;
        // When doubling leaves the 32-bit range, the exact need is used, which was checked to fit
        // above.
        if (grown > 0xFFFFFFFFull)
            grown = needed;
        if (!Reserve(static_cast<u32>(grown)))
            return false;
    }
    // With null `bytes` the new range is left unwritten, and the caller has to fill it.
    if (bytes && length)
        std::memcpy(data + size, bytes, length);
    size = static_cast<u32>(needed);
    return true;
}

bool HUDActionStream::SetSize(u32 newSize)
{
    // Does not allocate: a size beyond the capacity is refused. Raising the size within it exposes
    // whatever bytes are already there.
    if (newSize > capacity)
        return false;
    size = newSize;
    return true;
}

// Without `freeMemory` the block is kept, so refilling the stream up to the same size needs no
// allocation.
void HUDActionStream::Empty(bool freeMemory)
{
    size = 0;
    if (!freeMemory || data == local)
        return;
    Memory::Free(data, capacity);
    data = local;
    capacity = kLocalCapacity;
}

// Building.

bool HUDAction::BeginCommand(u8 commandType)
{
    // The command counts as open only once its type byte is in the stream; a failed append leaves
    // `commandOpen` as it was.
    if (!AppendToStream(commandStream, 1, &commandType))
        return false;
    commandOpen = 1;
    return true;
}

bool HUDAction::IsCommandOpenForPush()
{
    if (commandOpen)
        return true;
    Log::Message(kLogScripting, "HUD : Trying to push an argument into a locked action...");
    return false;
}

// Writes one tag byte and then the payload that ReadRawArgument expects for it. Numbers go out as
// floats, so the integer tags are read by this class but not produced here.
bool HUDAction::PushArgument(u8 kind, const HUDPushValue &value)
{
    if (!IsCommandOpenForPush())
        return false;
    switch (kind)
    {
    case kHUDArgumentBoolean:
    {
        const u8 bytes[2] = {kHUDTagBoolean, static_cast<u8>(value.boolean ? 1 : 0)};
        return AppendToStream(commandStream, 2, bytes);
    }
    case kHUDArgumentNumber:
    {
        // One tag byte and four value bytes, low byte first: 1.0f is stored as the float tag
        // followed by 00 00 80 3F.
        u8 bytes[5] = {kHUDTagFloat};
        ByteOrder::StoreU32LE(bytes + 1, Math::FloatToBits(value.number));
        return AppendToStream(commandStream, 5, bytes);
    }
    case kHUDArgumentString:
    {
        // The length counts the closing NUL, so "ab" has length 3 and takes 8 bytes with its
        // header. A null text gets length 0 and an empty one length 1, which lets ReadString tell
        // them apart.
        const u64 length = value.text ? (u64)std::strlen(value.text) + 1 : 0;
        // Leaves room for the 5 header bytes, so that 5 + length still fits the u32 passed on
        // below.
        if (length > 0xFFFFFFFFull - 5)
            return false;
        u8 header[5] = {kHUDTagString};
        ByteOrder::StoreU32LE(header + 1, static_cast<u32>(length));
        // Reserved as a whole so that a failure leaves no half argument behind.
        const u32 before = commandStream.GetSize();
        if (!AppendToStream(commandStream, static_cast<u32>(5 + length), nullptr))
            return false;
        // The data pointer is fetched after the append, because growing may have moved the block.
        u8 *out = commandStream.GetData() + before;
        std::memcpy(out, header, 5);
        if (length)
            std::memcpy(out + 5, value.text, static_cast<size_t>(length));
        return true;
    }
    case kHUDArgumentObject:
    {
        u8 bytes[1 + HUDHandle::kSize] = {kHUDTagHandle};
        // After the tag come the kind at byte 1, the address at bytes 2 to 9 and the check at 10
        // to 17, the order in which ReadHandle takes them.
        bytes[1] = value.handle.kind;
        StoreU64(bytes + 2, value.handle.address);
        StoreU64(bytes + 10, value.handle.check);
        return AppendToStream(commandStream, sizeof(bytes), bytes);
    }
    // A kind without an encoding writes nothing and still counts as success.
    default:
        return true;
    }
}

bool HUDAction::PushBooleanArgument(bool value)
{
    HUDPushValue pushed;
    pushed.boolean = value;
    return PushArgument(kHUDArgumentBoolean, pushed);
}

bool HUDAction::PushNumberArgument(f32 value)
{
    HUDPushValue pushed;
    pushed.number = value;
    return PushArgument(kHUDArgumentNumber, pushed);
}

bool HUDAction::PushStringArgument(const char *text)
{
    HUDPushValue pushed;
    pushed.text = text;
    return PushArgument(kHUDArgumentString, pushed);
}

bool HUDAction::PushHandleArgument(const HUDHandle &handle)
{
    HUDPushValue pushed;
    pushed.handle = handle;
    return PushArgument(kHUDArgumentObject, pushed);
}

// Only the id is stored, so the value is looked up when the command is read and can differ from
// what it was when pushed.
bool HUDAction::PushRuntimeArgument(u8 runtimeValue)
{
    if (!IsCommandOpenForPush())
        return false;
    const u8 bytes[2] = {kHUDTagRuntime, runtimeValue};
    return AppendToStream(commandStream, 2, bytes);
}

bool HUDAction::EndCommand()
{
    // Closed before the append, so later pushes are refused even when the end byte could not be
    // written.
    commandOpen = 0;
    return AppendToStream(commandStream, 1, &kHUDCommandEnd);
}

// Registers.

bool HUDAction::SetSlot(HUDActionArgument &slot, u8 type, u32 length, const void *bytes)
{
    // Only the size is reset; the slot keeps its storage, so a value of similar length needs no
    // new allocation.
    slot.value.SetSize(0);
    if (!slot.value.Append(length, bytes))
    {
        // An emptied slot must not keep its former type, or readers would take it for a valid
        // value.
        slot.type = kHUDArgumentNone;
        return false;
    }
    slot.type = type;
    return true;
}

void HUDAction::SetRegisterString(u32 index, const char *text)
{
    if (index >= kRegisterCount)
        return;
    // A null text is stored as an empty one, so the slot holds at least the NUL that
    // RuntimeString's callers depend on.
    const char *characters = text ? text : "";
    SetSlot(registers[index], kHUDArgumentString, static_cast<u32>(std::strlen(characters)) + 1, characters);
}

void HUDAction::SetRegisterNumber(u32 index, f32 value)
{
    if (index >= kRegisterCount)
        return;
    // These are the float's bytes as they lie in memory, not the stream's fixed byte order;
    // RuntimeNumber copies them back the same way.
    SetSlot(registers[index], kHUDArgumentNumber, 4, &value);
}

// Readers.

u8 HUDAction::ReadByteOutside()
{
    const u32 size = commandStream.GetSize();
    const u8 *data = commandStream.GetData();
    // A read past the end gives the first byte of the stream, or 0 when the stream is empty. With
    // size 10 and position 12 it returns data[0] and moves to 13.
    const u8 value = size == 0 ? 0 : data[readPosition < size ? readPosition : 0];
    // Stays at the largest position rather than wrapping back to the stream's start.
    if (readPosition != 0xFFFFFFFFu)
        ++readPosition;
    return value;
}

u32 HUDAction::ReadUInt32()
{
    // The four bytes are taken at once when PeekBytes provides them; otherwise they go one by one
    // through ReadByte, which has a defined result past the end.
    if (const u8 *bytes = PeekBytes(4))
    {
        readPosition += 4;
        return LoadU32(bytes);
    }
    u32 value = 0;
    for (u32 i = 0; i < 4; ++i)
        value |= static_cast<u32>(ReadByte()) << (8 * i);
    return value;
}

f32 HUDAction::ReadFloat()
{
    return Math::BitsToFloat(ReadUInt32());
}

HUDHandle HUDAction::ReadHandle()
{
    HUDHandle handle;
    if (const u8 *bytes = PeekBytes(HUDHandle::kSize))
    {
        readPosition += HUDHandle::kSize;
        handle.kind = bytes[0];
        handle.address = LoadU64(bytes + 1);
        handle.check = LoadU64(bytes + 9);
        return handle;
    }
    handle.kind = ReadByte();
    // The halves are read in separate statements to fix their order, low before high, as StoreU64
    // wrote them.
    const u64 addressLow = ReadUInt32();
    handle.address = addressLow | (static_cast<u64>(ReadUInt32()) << 32);
    const u64 checkLow = ReadUInt32();
    handle.check = checkLow | (static_cast<u64>(ReadUInt32()) << 32);
    return handle;
}

const char *HUDAction::ReadString()
{
    const u32 length = ReadUInt32();
    // Positions are added in 64 bits, so that a huge stored length cannot wrap round and pass the
    // bounds check below.
    const u64 start = readPosition;
    const u64 end = start + length;
    // The position moves past the text before it is checked, so a rejected string is skipped by
    // its stated length too.
    readPosition = end > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(end);
    if (length == 0)
        return nullptr;
    // A text running past the stream, or not ending in its NUL, would be read beyond it.
    if (end > commandStream.GetSize() || commandStream.GetData()[end - 1] != 0)
        return "";
    // Points into the stream itself; it holds only until the stream grows, is rewritten or is
    // freed.
    return reinterpret_cast<const char *>(commandStream.GetData() + start);
}

// Strings, handles and unknown tags give 0, with their bytes consumed all the same.
f32 HUDAction::ReadNumberArgumentOtherwise()
{
    RawArgument argument;
    ReadRawArgument(*this, argument);
    if (IsIntegerTag(argument.tag))
        return static_cast<f32>(argument.integer);
    if (argument.tag == kHUDTagFloat)
        return argument.number;
    if (argument.tag == kHUDTagRuntime)
        return RuntimeNumber(argument.runtimeValue);
    return 0.0f;
}

bool HUDAction::ReadBooleanArgument()
{
    RawArgument argument;
    ReadRawArgument(*this, argument);
    // Signed tags are read like the unsigned ones: true when not 0.
    if (IsIntegerTag(argument.tag))
        return argument.integer != 0;
    // Floats count as true only above 0, unlike integers: -1.0 is false, while an integer -1 is
    // true. NaN is false.
    if (argument.tag == kHUDTagFloat)
        return argument.number > 0.0f;
    if (argument.tag == kHUDTagRuntime)
        return RuntimeBoolean(argument.runtimeValue);
    return false;
}

const char *HUDAction::ReadTextArgument()
{
    RawArgument argument;
    ReadRawArgument(*this, argument);
    if (argument.tag == kHUDTagString)
        return argument.text;
    // A handle never names a text.
    if (argument.tag == kHUDTagHandle)
        return "";
    if (argument.tag == kHUDTagRuntime)
        return RuntimeString(argument.runtimeValue);
    return nullptr;
}

void *HUDAction::ReadObjectArgumentOtherwise(u8 kind)
{
    RawArgument argument;
    ReadRawArgument(*this, argument);
    if (argument.tag == kHUDTagHandle)
        return ResolveHandle(argument.handle, kind);
    if (argument.tag == kHUDTagRuntime)
        return RuntimeObject(argument.runtimeValue, kind);
    return nullptr;
}

// Runtime values.

const HUDActionArgument *HUDAction::GetRuntimeSlot(u8 runtimeValue) const
{
    // Ids in the call argument and register ranges map to stored slots. Null for the rest tells
    // callers that the id is a live value or unknown.
    if (runtimeValue >= kHUDRuntimeCallArgument0 &&
        runtimeValue < kHUDRuntimeCallArgument0 + kCallArgumentCount)
        return &callArguments[runtimeValue - kHUDRuntimeCallArgument0];
    if (runtimeValue >= kHUDRuntimeRegister0 && runtimeValue < kHUDRuntimeRegister0 + kRegisterCount)
        return &registers[runtimeValue - kHUDRuntimeRegister0];
    return nullptr;
}

// The ReadRuntime functions read a bare id byte with no tag before it, unlike the argument readers
// above.
f32 HUDAction::ReadRuntimeNumber()
{
    return RuntimeNumber(ReadByte());
}

bool HUDAction::ReadRuntimeBoolean()
{
    return RuntimeBoolean(ReadByte());
}

const char *HUDAction::ReadRuntimeString()
{
    return RuntimeString(ReadByte());
}

void *HUDAction::ReadRuntimeObject(u8 kind)
{
    return RuntimeObject(ReadByte(), kind);
}

f32 HUDAction::RuntimeNumber(u8 id) const
{
    if (const HUDActionArgument *slot = GetRuntimeSlot(id))
    {
        // A slot of another type is not converted: a register holding the text "5" reads as 0.
        if (slot->type != kHUDArgumentNumber || slot->value.GetSize() < 4)
            return 0.0f;
        f32 value;
        std::memcpy(&value, slot->value.GetData(), 4);
        return value;
    }
    if (!owner)
        return 0.0f;
    const HUDInputSnapshot &input = owner->input;
    switch (id)
    {
    case kHUDRuntimeLastClickedScreenPointX:
        return input.buttonPressPositions[0].x * 1000.0f;
    case kHUDRuntimeLastClickedScreenPointY:
        return input.buttonPressPositions[0].y * 1000.0f;
    case kHUDRuntimeCurrentCursorScreenPointX:
        return input.cursorPosition.x;
    case kHUDRuntimeCurrentCursorScreenPointY:
        return input.cursorPosition.y;
    default:
        return 0.0f;
    }
}

bool HUDAction::RuntimeBoolean(u8 id) const
{
    const HUDActionArgument *slot = GetRuntimeSlot(id);
    return slot && slot->type == kHUDArgumentBoolean && slot->value.GetSize() >= 1 &&
           slot->value.GetData()[0] != 0;
}

// The returned pointer lies in the slot's own storage and holds only until that slot is set again.
const char *HUDAction::RuntimeString(u8 id) const
{
    const HUDActionArgument *slot = GetRuntimeSlot(id);
    if (!slot || slot->type != kHUDArgumentString || slot->value.GetSize() == 0)
        return nullptr;
    return reinterpret_cast<const char *>(slot->value.GetData());
}

void *HUDAction::RuntimeObject(u8 id, u8 kind) const
{
    GamePlayer *user = owner ? owner->ownerUser : nullptr;
    HUDGameHooks *game = RenderingContext::Get().game;
    if (!user || !game)
        return nullptr;
    switch (id)
    {
    case kHUDRuntimeCurrentUserMainObject:
        // The kind is checked against the id because the result is an untyped pointer; a mismatch
        // gives null rather than an object the caller would cast wrongly.
        return kind == kHUDHandleObject ? game->GetUserMainObject(user) : nullptr;
    case kHUDRuntimeCurrentUserMainCamera:
        return kind == kHUDHandleObject ? game->GetUserMainCamera(user) : nullptr;
    case kHUDRuntimeCurrentUser:
        return kind == kHUDHandleUser ? user : nullptr;
    default:
        return nullptr;
    }
}

// Tells which argument kind comes next without consuming it. The integer and float tags all answer
// as a number, a runtime id answers with its slot's current type, and the end byte is returned as
// itself so a caller can see that no argument is left.
u8 HUDAction::PeekArgumentType()
{
    const u32 start = readPosition;
    const u8 tag = ReadByte();
    u8 type = kHUDArgumentNone;
    if (tag == kHUDTagBoolean)
        type = kHUDArgumentBoolean;
    else if (tag >= kHUDTagInt8 && tag <= kHUDTagFloat)
        type = kHUDArgumentNumber;
    else if (tag == kHUDTagString)
        type = kHUDArgumentString;
    else if (tag == kHUDTagHandle)
        type = kHUDArgumentObject;
    else if (tag == kHUDCommandEnd)
        type = kHUDCommandEnd;
    else if (tag == kHUDTagRuntime)
    {
        const u8 id = ReadByte();
        if (const HUDActionArgument *slot = GetRuntimeSlot(id))
            type = slot->type;
        else if (id == kHUDRuntimeLastClickedScreenPointX || id == kHUDRuntimeLastClickedScreenPointY ||
                 id == kHUDRuntimeCurrentCursorScreenPointX || id == kHUDRuntimeCurrentCursorScreenPointY)
            type = kHUDArgumentNumber;
        else if (id == kHUDRuntimeCurrentUserMainObject || id == kHUDRuntimeCurrentUserMainCamera ||
                 id == kHUDRuntimeCurrentUser)
            type = kHUDArgumentObject;
    }
    // Restored in one place for every branch, as the runtime case has read two bytes and the
    // others one.
    readPosition = start;
    return type;
}
