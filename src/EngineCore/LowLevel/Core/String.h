// String: the engine's text type, two words {length with the NUL, buffer} whose buffers
// come from the StringManager.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// The empty String is {0, null}; a String of length 1 (just the NUL, as erasing every
// character leaves it) is empty for every operation. A change of length keeps the buffer
// only while the new length stays in the pool size class the buffer came from; otherwise
// it takes a new buffer. Items of an Array may be moved as raw bytes. Positions are
// 0-based; -1 means not found or, for an end position, the end of the text. Text is bytes
// of the C locale.
class String
{
  public:
    // An end (or last) position meaning the end of the text; searches return -1 for none.
    static constexpr u32 kEndOfText = 0xFFFFFFFFu;
    // Size of the buffer Format works in; longer results are truncated.
    static constexpr u32 kFormatBufferSize = 2048;

    String() : length(0), borrowed(false), data(nullptr) {}
    String(const char *text);
    String(const String &other) : length(0), borrowed(false), data(nullptr) { Assign(other); }
    String(String &&other) noexcept : length(other.length), borrowed(other.borrowed), data(other.data)
    {
        other.length = 0;
        other.borrowed = false;
        other.data = nullptr;
    }
    ~String() { Clear(); }
    String &operator=(const String &other)
    {
        Assign(other);
        return *this;
    }
    String &operator=(String &&other) noexcept;
    String &operator=(const char *text)
    {
        AssignText(text);
        return *this;
    }

    // Length counting the NUL (0 for no buffer), the number of characters, the text.
    u32 GetLength() const { return length; }
    u32 GetCharCount() const { return length ? length - 1 : 0; }
    bool IsEmpty() const { return length <= 1; }
    // Never null: "" when the String has no buffer.
    const char *GetBuffer() const { return data ? data : ""; }
    // The buffer itself, null for {0, null}; for in-place edits of the characters. A
    // borrowed text is copied into a buffer of the String's own first.
    char *GetData()
    {
        if (borrowed)
            TakeOwnership();
        return data;
    }

    // Makes `out` designate `text` without copying it: length strlen + 1 and the caller's
    // pointer; null gives {0, null}. The String never frees or writes the text: clearing
    // or destroying it only lets go, and any change copies the text into a buffer of its
    // own first. The text must outlive every use of `out`.
    static String &Borrow(String &out, const char *text);
    bool IsBorrowed() const { return borrowed; }

    // Number to text: "-45", "ff" (digits of radix 2 to 16, no prefix), "1.500000".
    static String FromInt(s32 value);
    static String FromUInt(u32 value, u32 radix = 10);
    static String FromFloat(float value);
    // The first `count` characters of `source` (count is clamped to its characters).
    static String Left(const String &source, u32 count);
    static String Concat(const String &a, const String &b);
    static String ConcatCString(const String &a, const char *b);

    // Gives the buffer back: {0, null}.
    void Clear();
    // Null or "" clears; an equal length reuses the buffer.
    void AssignText(const char *text);
    void Assign(const String &other);

    void AppendChar(char c);
    void Append(const String &other);
    void AppendText(const char *text);
    // Appends exactly `count` bytes and a NUL; nothing for 0 bytes, null or a first byte 0.
    void AppendBytes(u32 count, const void *bytes);
    // Position is clamped to the character count.
    void Insert(const String &text, u32 position);
    // Removes `count` characters from `position` (clamped to the characters); erasing
    // every character leaves a String of length 1.
    void Erase(u32 position, u32 count);
    void ReplaceChar(char from, char to);

    // Case-sensitive: strcmp's result. Otherwise -1, 0 or 1 comparing the upper-case forms
    // as signed bytes, then the character counts.
    s32 Compare(const String &other, bool caseSensitive) const;
    bool Equals(const char *text) const;
    bool BeginsWith(const String &prefix) const;
    bool EndsWith(const String &suffix) const;

    // printf-style formatting in the "C" locale; an empty result clears the String.
    void Format(const char *format, ...) QEL_PRINTF_FORMAT(2, 3);
    // Conversions succeed only for the whole text; on failure `*out` is left alone, and a
    // null `out` only checks the text.
    bool ToFloat(float *out) const;
    bool ToUInt(u32 *out) const;
    bool ToInt(s32 *out) const;
    bool ToBool(bool *out) const;

    // Searching; `end` (or `last`) -1 means the end of the text. Find, Replace and the four
    // codings look at the thread's InterruptScope every megabyte of text: one that ends them
    // leaves the text as it was (and Find answers -1).
    s32 Find(const char *text, u32 start, u32 end, bool caseSensitive, bool wholeWord) const;
    s32 FindLast(const char *text, u32 start, u32 end, bool caseSensitive, bool wholeWord) const;
    s32 FindFirstOf(const char *set, u32 start, u32 end, bool caseSensitive) const;
    s32 FindLastOf(const char *set, u32 start, u32 last, bool caseSensitive) const;
    bool Contains(const String &text) const;

    // Rewriting.
    void Replace(const String &what, const String &with, bool wholeWord, const String &neighbourSet);
    void TrimLeft(const char *set);
    void TrimRight(const char *set);
    void EncodeHTML();
    void DecodeHTML();
    void EncodeURL();
    // Percent-encodes every byte of a path for a URI except letters, digits, '-', '.', '_',
    // '~' and '/'.
    void EncodeURIPath();
    void DecodeURL();

    // Matching. MatchWildcard: whether the text from `position` to its end matches
    // `pattern`, where '*' stands for any run of characters (also none) and every other
    // character for itself; never for a null or empty pattern. An empty String, like the
    // end of any text, is matched by a pattern of stars only.
    bool MatchWildcard(const char *pattern, u32 position, bool caseSensitive) const;
    // FindPattern: the first match of `pattern` (the script pattern language, see
    // PatternMatcher) starting at `from` or later within the characters [0, to) (`to` -1 or
    // beyond the text: all of them). Sets the match's start and end (either may be null).
    // False for a null or empty pattern, an empty String, `from` beyond the text or past
    // `to`; pattern errors are logged as warnings.
    bool FindPattern(const char *pattern, u32 *matchStart, u32 *matchEnd, u32 from, u32 to) const;

    // Paths, split at the last '/'.
    bool SplitAtLastSlash(String &head, String &tail, bool excludeSlash) const;
    String GetDirectoryPart(bool excludeSlash, bool emptyIfNoSlash) const;

  private:
    // Takes a buffer of `newLength` bytes; null when memory is exhausted.
    static char *AllocBuffer(u32 newLength);
    // Installs a buffer of `newLength` bytes in place of the current one.
    void Adopt(u32 newLength, char *buffer);
    // Keeps the buffer for `newLength` bytes when its pool size class holds them; past
    // them its bytes are no longer usable (sanitizer builds report an access).
    bool ResizeInPlace(u32 newLength);
    bool CanResizeInPlace(u32 newLength) const;
    void AssignBytes(const char *text, u32 count);
    // EncodeURL (form encoding), or EncodeURIPath with path.
    void EncodeWithPercents(bool path);
    // Replaces a borrowed text by a copy in a buffer of the String's own ({0, null} when
    // memory is exhausted).
    void TakeOwnership();

    u32 length;
    // The text belongs to someone else (Borrow): never freed, never written. It sits in
    // the padding after the length, so a String stays two words.
    bool borrowed;
    char *data;
};
