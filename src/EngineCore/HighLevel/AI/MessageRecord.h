// MessageRecord: bounded reads of the AI message records that MessageQueue keeps (layout in
// MessageQueue.h), the decoding of their tagged values and the check of records that come
// from outside.
#pragma once

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Types.h"

class AIVariable;
class MessageQueue;
namespace QelX
{
struct AIVariable;
}

namespace MessageRecord
{
// Reads within [at, end) of the bytes; a read that would pass the end fails and moves nothing.
struct Reader
{
    Reader(const u8 *data, u32 from, u32 to) : bytes(data), at(from), end(to) {}
    // Inline: the flush reads every field of every record through these.
    bool Has(u32 count) const { return at <= end && count <= end - at; }
    bool U8(u8 &out)
    {
        if (!Has(1))
            return false;
        out = bytes[at++];
        return true;
    }
    bool U16(u16 &out);
    bool U32(u32 &out)
    {
        if (!Has(4))
            return false;
        out = u32(bytes[at]) | u32(bytes[at + 1]) << 8 | u32(bytes[at + 2]) << 16 | u32(bytes[at + 3]) << 24;
        at += 4;
        return true;
    }
    // A u32 length (counting the NUL, 0 for none) and that many bytes: the characters up to
    // the first NUL within them.
    bool Name(const char *&text, u32 &characters)
    {
        u32 length = 0;
        if (!Has(4))
            return false;
        length =
            u32(bytes[at]) | u32(bytes[at + 1]) << 8 | u32(bytes[at + 2]) << 16 | u32(bytes[at + 3]) << 24;
        if (length > end - at - 4)
            return false;
        text = reinterpret_cast<const char *>(bytes + at + 4);
        characters = length ? CharactersBefore(text, length) : 0;
        at += 4 + length;
        return true;
    }
    // The characters of `text` before its first NUL within `length` bytes.
    static u32 CharactersBefore(const char *text, u32 length);

    const u8 *bytes;
    u32 at;
    u32 end;
};

u32 ReadU32(const u8 *bytes);
// Bytes of the record at `offset` of the buffer with its size word, 0 when it is not whole.
// Inline: every walk over the queues steps with it.
inline u32 RecordSize(const Buffer &buffer, u32 offset)
{
    const u32 size = buffer.GetSize();
    if (offset >= size || size - offset < 2)
        return 0;
    const u8 *bytes = buffer.GetData() + offset;
    const u32 whole = 2u + (bytes[0] | u32(bytes[1]) << 8);
    return whole <= size - offset ? whole : 0;
}
// Bytes of a record's target: 8 for object kinds (0 to 15), 4 for the others.
inline u32 TargetBytes(u8 kind)
{
    return kind < 16 ? 8 : 4;
}
// One tagged value as a record holds it; a string stays in the record's bytes.
struct Value
{
    // AIVariable::kTypeNil, kTypeBoolean, kTypeNumber, kTypeString or kTypeObject.
    u8 type;
    u8 boolean;
    f32 number;
    // A string: its characters up to the first NUL, and whether that NUL lies inside the
    // record (a text that can be read in place).
    const char *text;
    u32 characters;
    bool terminated;
    // An object: the queue's token.
    u32 token;
};
// Decodes the value of a tag: booleans, integers and numbers as numbers, strings in place,
// object tokens. An unknown tag reads nothing and gives nil. False, with nothing read, when
// the value passes the end.
bool DecodeValue(Reader &in, u8 tag, Value &out);
// Decodes the value of a tag into `slot`: booleans, integers and numbers as numbers,
// strings, object tokens resolved by `queue` (nil when unknown). An unknown tag reads nothing
// and leaves nil. False, with the slot unchanged, when the value passes the end.
bool ReadValue(Reader &in, u8 tag, AIVariable &slot, const MessageQueue *queue);
// Decodes the value of a tag into a host's slot: strings point into the record while it
// lives ("" for one without its NUL), an object token is nil, since it means nothing to a
// host. False, with the slot nil, when the value passes the end or the tag is unknown (its
// size is unknown, so the values behind it cannot be found).
bool ReadNativeValue(Reader &in, u8 tag, QelX::AIVariable &slot);
// Checks a record from outside of `size` bytes (size word included) and sets its object
// tokens to 0; null when it may be queued, otherwise what is wrong with it.
const char *CheckOutside(u8 *record, u32 size);
} // namespace MessageRecord
