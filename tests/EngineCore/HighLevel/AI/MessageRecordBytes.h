// Message records written out byte by byte, to compare with what the queue holds: u16 size
// of the rest, u8 kind, the target words, the model name (u32 length with its NUL, the
// characters, the NUL), u8 argument count and the tagged arguments.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/MessageQueue.h"

namespace MessageRecordBytes
{
inline std::string Word(u32 value)
{
    return std::string{char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
}
inline std::string Float(f32 value)
{
    u32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return Word(bits);
}
// A length word counting the NUL, the characters and the NUL.
inline std::string Name(const char *text)
{
    return Word(u32(std::strlen(text) + 1)) + text + std::string(1, '\0');
}
inline std::string StringArgument(const char *text)
{
    return char(MessageQueue::kTagString) + Name(text);
}
inline std::string NumberArgument(f32 value)
{
    return char(MessageQueue::kTagNumber) + Float(value);
}
inline std::string BooleanArgument(bool value)
{
    return std::string{char(MessageQueue::kTagBoolean), char(value ? 1 : 0)};
}
inline std::string ObjectArgument(u32 token)
{
    return char(MessageQueue::kTagObject) + Word(token);
}
// The size word is counted from what follows; `target` holds the target words.
inline std::string Record(u8 kind, const std::string &target, const char *model,
                          const std::vector<std::string> &arguments)
{
    std::string rest = std::string(1, char(kind)) + target + Name(model) + char(arguments.size());
    for (const std::string &argument : arguments)
        rest += argument;
    return std::string{char(rest.size()), char(rest.size() >> 8)} + rest;
}
inline std::string Bytes(const Buffer &buffer)
{
    return std::string(reinterpret_cast<const char *>(buffer.GetData()), buffer.GetSize());
}
} // namespace MessageRecordBytes
