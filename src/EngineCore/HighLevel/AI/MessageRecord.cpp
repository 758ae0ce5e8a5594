// MessageRecord: bounded reads, value decoding and the check of records from outside.
#include "EngineCore/HighLevel/AI/MessageRecord.h"

#include <cstring>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Math.h"

namespace MessageRecord
{
// Decodes the tagged values of message records straight from their bytes and checks records that
// come from outside. A Reader carries the position through a record, and DecodeValue moves it over
// one value, turning it into a Value whose text still points into the record. ReadValue and
// ReadNativeValue build on that to fill a script's or a host's slot, so values have to be read in
// record order, each with the tag that stands before it. CheckOutside walks a whole record by the
// same layout and reports the first thing that does not fit.
bool Reader::U16(u16 &out)
{
    if (!Has(2))
        return false;
    out = u16(bytes[at] | bytes[at + 1] << 8);
    at += 2;
    return true;
}

// Gives back `length` itself when no NUL is found. DecodeValue relies on this: a count equal to
// the length word means the text has no end inside the record.
u32 Reader::CharactersBefore(const char *text, u32 length)
{
    const void *nul = std::memchr(text, 0, length);
    return nul ? u32(static_cast<const char *>(nul) - text) : length;
}

u32 ReadU32(const u8 *bytes)
{
    // The low byte comes first, so 78 56 34 12 gives 0x12345678. Each byte is widened to u32
    // before its shift, since a top byte of 0x80 or more would not fit a signed int. Nothing is
    // bounds-checked here: the caller must know that four bytes are there.
    return u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24;
}

bool DecodeValue(Reader &in, u8 tag, Value &out)
{
    // Cleared before anything is read, so a failed read or an unknown tag leaves nil and no stale
    // text or token.
    out = Value();
    out.type = AIVariable::kTypeNil;
    u8 byte = 0;
    u16 half = 0;
    u32 word = 0;
    switch (tag)
    {
    case MessageQueue::kTagBoolean:
        if (!in.U8(byte))
            return false;
        out.type = AIVariable::kTypeBoolean;
        out.boolean = byte != 0 ? 1 : 0;
        return true;
    case MessageQueue::kTagS8:
    case MessageQueue::kTagU8:
        if (!in.U8(byte))
            return false;
        out.type = AIVariable::kTypeNumber;
        // The same byte gives two numbers: 0xFF is -1 under the signed tag and 255 under the
        // unsigned one. The 16 and 32 bit tags below work alike.
        out.number = tag == MessageQueue::kTagS8 ? f32(s8(byte)) : f32(byte);
        return true;
    case MessageQueue::kTagS16:
    case MessageQueue::kTagU16:
        if (!in.U16(half))
            return false;
        out.type = AIVariable::kTypeNumber;
        out.number = tag == MessageQueue::kTagS16 ? f32(s16(half)) : f32(half);
        return true;
    case MessageQueue::kTagS32:
    case MessageQueue::kTagU32:
    case MessageQueue::kTagNumber:
        if (!in.U32(word))
            return false;
        out.type = AIVariable::kTypeNumber;
        if (tag == MessageQueue::kTagNumber)
            out.number = Math::BitsToFloat(word);
        else
            out.number = tag == MessageQueue::kTagS32 ? f32(s32(word)) : f32(word);
        return true;
    case MessageQueue::kTagString:
    {
        // Kept because Name moves `at` past the length word and the text; the difference less 4
        // gives the length back. With start 10 and "abc" plus NUL, `at` ends at 18, the length is
        // 4 and 3 characters are fewer than that, so the text is terminated. An empty text of
        // length 0 counts as not terminated.
        const u32 start = in.at;
        if (!in.Name(out.text, out.characters))
            return false;
        out.type = AIVariable::kTypeString;
        // The length word counts the NUL: a text shorter than it ends inside the record.
        out.terminated = out.characters < in.at - start - 4;
        return true;
    }
    case MessageQueue::kTagObject:
        if (!in.U32(word))
            return false;
        out.type = AIVariable::kTypeObject;
        out.token = word;
        return true;
    default:
        return true;
    }
}

bool ReadValue(Reader &in, u8 tag, AIVariable &slot, const MessageQueue *queue)
{
    // What scripts send, straight into the slot; the rest through the general decoding.
    u8 byte = 0;
    u32 word = 0;
    const char *text = nullptr;
    u32 characters = 0;
    switch (tag)
    {
    case MessageQueue::kTagBoolean:
        if (!in.U8(byte))
            return false;
        // The slot is touched only after the read has succeeded, which keeps its old value when
        // the record is too short.
        slot.SetType(AIVariable::kTypeBoolean);
        slot.boolean = byte != 0 ? 1 : 0;
        return true;
    case MessageQueue::kTagNumber:
        if (!in.U32(word))
            return false;
        slot.SetType(AIVariable::kTypeNumber);
        slot.number = Math::BitsToFloat(word);
        return true;
    case MessageQueue::kTagString:
        if (!in.Name(text, characters))
            return false;
        slot.SetStringCharacters(text, characters);
        return true;
    default:
        break;
    }
    Value value;
    if (!DecodeValue(in, tag, value))
        return false;
    switch (value.type)
    {
    case AIVariable::kTypeBoolean:
        slot.SetType(AIVariable::kTypeBoolean);
        slot.boolean = value.boolean;
        break;
    case AIVariable::kTypeNumber:
        slot.SetType(AIVariable::kTypeNumber);
        slot.number = value.number;
        break;
    case AIVariable::kTypeString:
        slot.SetStringCharacters(value.text, value.characters);
        break;
    case AIVariable::kTypeObject:
        // Tokens mean something only to the queue that gave them out; without a queue the slot
        // gets a null object.
        slot.SetObject(queue ? queue->FindTokenObject(value.token) : nullptr);
        break;
    default:
        slot.SetType(AIVariable::kTypeNil);
        break;
    }
    return true;
}

bool ReadNativeValue(Reader &in, u8 tag, QelX::AIVariable &slot)
{
    slot.SetNil();
    Value value;
    // Tags outside 1 to kTagObject are refused before decoding, because DecodeValue accepts an
    // unknown tag as nil without moving. This needs kTagObject to stay the highest tag.
    if (tag == 0 || tag > MessageQueue::kTagObject || !DecodeValue(in, tag, value))
        return false;
    switch (value.type)
    {
    case AIVariable::kTypeBoolean:
        slot.SetBooleanValue(value.boolean != 0);
        break;
    case AIVariable::kTypeNumber:
        slot.SetNumberValue(value.number);
        break;
    case AIVariable::kTypeString:
        // Only a pointer is handed over, without a count, so a text lacking its NUL inside the
        // record cannot be passed on.
        slot.SetStringValue(value.terminated ? value.text : "");
        break;
    // Object tokens end here and keep the nil set at the start.
    default:
        break;
    }
    return true;
}

const char *CheckOutside(u8 *record, u32 size)
{
    // Starts behind the two bytes of the size word. With a size below 2, `at` lies past `end` and
    // the first read fails.
    Reader in(record, 2, size);
    u8 kind = 0;
    u8 count = 0;
    u32 nameLength = 0;
    if (!in.U8(kind) || !in.Has(TargetBytes(kind)))
        return "no room for the kind and target";
    in.at += TargetBytes(kind);
    // Has compares the length with the bytes left instead of adding it to `at`, so even 0xFFFFFFFF
    // cannot wrap round. A length of 0 is a valid empty name, and the test below must skip it to
    // avoid looking at the byte before.
    if (!in.U32(nameLength) || !in.Has(nameLength))
        return "model name beyond the record";
    if (nameLength && record[in.at + nameLength - 1] != '\0')
        return "model name without its end";
    in.at += nameLength;
    if (!in.U8(count) || count == 0)
        return "no argument";
    // Each turn must leave `at` on the next tag. Tokens are zeroed in the record itself as they
    // are met, so a record refused at a later argument may already be changed.
    for (u32 i = 0; i < count; ++i)
    {
        u8 tag = 0;
        if (!in.U8(tag))
            return "argument beyond the record";
        if (i == 0 && tag != MessageQueue::kTagString)
            return "first argument is no name";
        u32 bytes = 0;
        switch (tag)
        {
        case MessageQueue::kTagBoolean:
        case MessageQueue::kTagS8:
        case MessageQueue::kTagU8:
            bytes = 1;
            break;
        case MessageQueue::kTagS16:
        case MessageQueue::kTagU16:
            bytes = 2;
            break;
        case MessageQueue::kTagS32:
        case MessageQueue::kTagU32:
        case MessageQueue::kTagNumber:
        case MessageQueue::kTagObject:
            bytes = 4;
            break;
        case MessageQueue::kTagString:
        {
            u32 length = 0;
            if (!in.U32(length) || !in.Has(length))
                return "string beyond the record";
            if (length && record[in.at + length - 1] != '\0')
                return "string without its end";
            break;
        }
        default:
            return "unknown argument tag";
        }
        if (tag == MessageQueue::kTagString)
        {
            // `at` stands just behind the length word, which is read again because `length` ended
            // with its case. With `at` 24 and a length of 5, the last text byte is 28 and the next
            // tag is at 29.
            in.at += ReadU32(record + in.at - 4);
            continue;
        }
        if (!in.Has(bytes))
            return "argument beyond the record";
        // An object token from outside names nothing in this process.
        if (tag == MessageQueue::kTagObject)
            std::memset(record + in.at, 0, 4);
        in.at += bytes;
    }
    return nullptr;
}
} // namespace MessageRecord
