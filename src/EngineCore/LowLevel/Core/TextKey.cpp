// TextKey: short texts inside the key, long ones in a counted block shared by copies.
#include "EngineCore/LowLevel/Core/TextKey.h"

#include <atomic>
#include <cstring>

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace
{
const char kSourceFile[] = "TextKey.cpp";
} // namespace

// A long key's text with its NUL behind a count of the keys that share it.
struct TextKey::Block
{
    // Starts at 1 for the key that made the block; the key whose Release takes it from 1 to 0
    // frees the block. The size beside it covers header, characters and NUL, since Memory::Free is
    // handed the size again.
    std::atomic<u32> references;
    u32 size;
};

TextKey::TextKey(const char *source)
{
    Assign(source, source ? std::strlen(source) : 0);
}

TextKey::TextKey(const char *source, size_t count)
{
    Assign(source, source ? count : 0);
}

TextKey::TextKey(const String &source)
{
    Assign(source.GetBuffer(), source.GetCharCount());
}

TextKey::TextKey(const TextKey &other) : length(other.length), text(other.text)
{
    std::memcpy(head, other.head, sizeof(head));
    if (text)
        BlockOf(text)->references.fetch_add(1, std::memory_order_relaxed);
}

TextKey &TextKey::operator=(const TextKey &other)
{
    if (&other == this)
        return *this;
    // The new block is counted before the old one is let go: when both keys share one block, its
    // count goes 2, 3, 2 and never touches 0.
    if (other.text)
        BlockOf(other.text)->references.fetch_add(1, std::memory_order_relaxed);
    Release();
    length = other.length;
    std::memcpy(head, other.head, sizeof(head));
    text = other.text;
    return *this;
}

TextKey::~TextKey()
{
    Release();
}

TextKey::Block *TextKey::BlockOf(const char *text)
{
    return reinterpret_cast<Block *>(const_cast<char *>(text)) - 1;
}

// Leaves length and head as they were, so a key that lives on needs them overwritten, as the
// assignment does.
void TextKey::Release()
{
    if (!text)
        return;
    Block *block = BlockOf(text);
    if (block->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        const u32 size = block->size;
        block->~Block();
        Memory::Free(block, size);
    }
    text = nullptr;
}

// Relies on the zeroed members of a fresh key: an empty text leaves length at 0, and a short one
// takes its NUL from the zeroed head.
void TextKey::Assign(const char *source, size_t count)
{
    if (count == 0)
        return;
    // Lengths count the NUL in 32 bits, as a String's do; the block's size must fit too.
    const u64 size = u64(sizeof(Block)) + u64(count) + 1;
    if (count >= kInvalidLength || size > 0xFFFFFFFFull)
    {
        length = kInvalidLength;
        return;
    }
    // Eleven characters leave the twelfth byte as the NUL; twelve or more fill the head with no
    // NUL, so such a key is readable only through text.
    const u32 headChars = count <= kInlineChars ? u32(count) : kInlineChars + 1;
    std::memcpy(head, source, headChars);
    if (count > kInlineChars)
    {
        void *memory = Memory::Alloc(u32(size), kMemStrings, kSourceFile, __LINE__);
        if (!memory)
        {
            std::memset(head, 0, sizeof(head));
            length = kInvalidLength;
            return;
        }
        Block *block = new (memory) Block{{1}, u32(size)};
        char *whole = reinterpret_cast<char *>(block + 1);
        std::memcpy(whole, source, count);
        whole[count] = 0;
        text = whole;
    }
    length = u32(count) + 1;
}

void TextKey::MakeProbe(Probe &probe, const char *source, u32 sourceLength)
{
    probe.length = sourceLength;
    const u32 chars = sourceLength ? sourceLength - 1 : 0;
    std::memset(probe.head, 0, sizeof(probe.head));
    if (chars)
        std::memcpy(probe.head, source, chars <= kInlineChars ? chars : kInlineChars + 1);
    // Borrowed, not copied: the caller's text must outlive the probe.
    probe.text = chars > kInlineChars ? source : nullptr;
}
