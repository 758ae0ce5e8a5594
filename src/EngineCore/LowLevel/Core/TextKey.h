// TextKey: a text key for ordered maps that keeps a short text inside the key itself and the
// first bytes of a long one beside a shared copy of the whole, so a binary search over an
// array of keys compares them without leaving the array.
#pragma once

#include <cstddef>
#include <cstring>

#include "EngineCore/LowLevel/Core/HashTable.h"

// Keys order as String keys do: by length first, then by bytes as unsigned. A key's text
// never changes once made, so copies of a long key share its one block (counted), and a
// copy never fails. A text that cannot be stored (too long for 32-bit lengths, or no memory
// for a long key's block) makes an invalid key, which maps refuse to add.
class TextKey
{
  public:
    // Texts of up to this many characters live inside the key.
    static constexpr u32 kInlineChars = 11;

    TextKey() = default;
    TextKey(const char *text);
    TextKey(const char *text, size_t count);
    TextKey(const String &text);
    TextKey(const TextKey &other);
    TextKey &operator=(const TextKey &other);
    ~TextKey();

    bool IsValid() const { return length != kInvalidLength; }
    // Length counting the NUL as a String's does (0 for the empty key), the characters.
    u32 GetLength() const { return IsValid() ? length : 0; }
    u32 GetCharCount() const { return GetLength() ? length - 1 : 0; }
    bool IsEmpty() const { return GetLength() <= 1; }
    // Never null: "" for the empty key.
    const char *GetBuffer() const { return text ? text : head; }

    // <0, 0 or >0 in the key order. Inline: a search makes one call per probed key.
    static int Compare(const TextKey &a, const TextKey &b)
    {
        return CompareFields(a.length, a.head, a.text, b.length, b.head, b.text);
    }

    // A text looked up without making a key: its length and first bytes prepared once for
    // the comparisons of a whole search. It points at the caller's text.
    struct Probe
    {
        u32 length = 0;
        char head[kInlineChars + 1] = {};
        const char *text = nullptr;
    };
    static void MakeProbe(Probe &probe, const char *text, u32 length);
    static int Compare(const Probe &a, const TextKey &b)
    {
        return CompareFields(a.length, a.head, a.text, b.length, b.head, b.text);
    }

  private:
    static constexpr u32 kInvalidLength = 0xFFFFFFFFu;
    struct Block;

    void Assign(const char *source, size_t count);
    void Release();
    static Block *BlockOf(const char *text);
    static int CompareFields(u32 lengthA, const char *headA, const char *textA, u32 lengthB,
                             const char *headB, const char *textB);

    u32 length = 0;
    // The text and its NUL for a short key, zero-padded; the first bytes of a long one.
    char head[kInlineChars + 1] = {};
    // The whole text of a long key in its shared block; null for a short key.
    const char *text = nullptr;
};

// By length, then the head as one big-endian 8-byte and one 4-byte word (short heads are
// zero-padded and hold the whole text), then what follows the head of a long key.
inline int TextKey::CompareFields(u32 lengthA, const char *headA, const char *textA, u32 lengthB,
                                  const char *headB, const char *textB)
{
    static_assert(kInlineChars + 1 == 12, "the head compares as one 8-byte and one 4-byte word");
    if (lengthA != lengthB)
        return lengthA < lengthB ? -1 : 1;
    u64 highA, highB;
    std::memcpy(&highA, headA, 8);
    std::memcpy(&highB, headB, 8);
    if (highA != highB)
        return __builtin_bswap64(highA) < __builtin_bswap64(highB) ? -1 : 1;
    u32 lowA, lowB;
    std::memcpy(&lowA, headA + 8, 4);
    std::memcpy(&lowB, headB + 8, 4);
    if (lowA != lowB)
        return __builtin_bswap32(lowA) < __builtin_bswap32(lowB) ? -1 : 1;
    const u32 chars = lengthA ? lengthA - 1 : 0;
    if (chars <= kInlineChars || !textA || !textB)
        return 0;
    return std::memcmp(textA + kInlineChars + 1, textB + kInlineChars + 1, chars - kInlineChars - 1);
}

template <> struct HashTableKey<TextKey>
{
    static int Compare(const TextKey &a, const TextKey &b) { return TextKey::Compare(a, b); }
    typedef TextKey::Probe Probe;
    static void MakeProbe(Probe &probe, const char *text, u32 length)
    {
        TextKey::MakeProbe(probe, text, length);
    }
    static int CompareProbe(const Probe &probe, const TextKey &b) { return TextKey::Compare(probe, b); }
};

// Maps refuse a key that could not hold its text.
inline bool IsStorableKey(const TextKey &key)
{
    return key.IsValid();
}
