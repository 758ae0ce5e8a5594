// EditionValue: one typed value of an edition data table: a kind byte and the payload it owns.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"

// The kind codes, as the table and its ".edf" file store them. Codes 9 to 15 and above 23
// name no kind.
enum EditionValueKind : u8
{
    kEditionNone = 0,
    kEditionString = 1,
    kEditionUInt8 = 2,
    kEditionUInt16 = 3,
    kEditionUInt32 = 4,
    kEditionInt8 = 5,
    kEditionInt16 = 6,
    kEditionInt32 = 7,
    kEditionFloat = 8,
    kEditionStringArray = 16,
    kEditionUInt8Array = 17,
    kEditionUInt16Array = 18,
    kEditionUInt32Array = 19,
    kEditionInt8Array = 20,
    kEditionInt16Array = 21,
    kEditionInt32Array = 22,
    kEditionFloatArray = 23,
};

// The arrays that values hold and that their setters and getters take.
template <typename T> using EditionArray = Array<T, kMemResources>;

// The kind of a value of type T, and of an array of T.
template <typename T> struct EditionKindOf;
template <> struct EditionKindOf<String>
{
    static constexpr u8 kScalar = kEditionString, kArray = kEditionStringArray;
};
template <> struct EditionKindOf<u8>
{
    static constexpr u8 kScalar = kEditionUInt8, kArray = kEditionUInt8Array;
};
template <> struct EditionKindOf<u16>
{
    static constexpr u8 kScalar = kEditionUInt16, kArray = kEditionUInt16Array;
};
template <> struct EditionKindOf<u32>
{
    static constexpr u8 kScalar = kEditionUInt32, kArray = kEditionUInt32Array;
};
template <> struct EditionKindOf<s8>
{
    static constexpr u8 kScalar = kEditionInt8, kArray = kEditionInt8Array;
};
template <> struct EditionKindOf<s16>
{
    static constexpr u8 kScalar = kEditionInt16, kArray = kEditionInt16Array;
};
template <> struct EditionKindOf<s32>
{
    static constexpr u8 kScalar = kEditionInt32, kArray = kEditionInt32Array;
};
template <> struct EditionKindOf<f32>
{
    static constexpr u8 kScalar = kEditionFloat, kArray = kEditionFloatArray;
};

// A new value is kind 0 with an empty payload. Scalars sit in the payload's first bytes
// and the scalar views read those bytes as little-endian whatever scalar kind is stored (the
// u8 view of a u32 gives its lowest byte); of a value that holds no scalar (kind 0, a string,
// an array) they read 0. The string and array views answer an empty String or Array for a
// value of another kind, so no payload is ever taken for one it is not. Main thread only,
// like the table.
class EditionValue
{
  public:
    EditionValue();
    ~EditionValue() { SetKind(kEditionNone); }
    // Copies kind and payload; a copy that runs out of memory is left as kind 0.
    EditionValue(const EditionValue &other);
    EditionValue &operator=(const EditionValue &other);
    bool CopyFrom(const EditionValue &other);

    u8 GetKind() const { return kind; }
    // The same kind keeps the payload (an array keeps its block and elements); another
    // kind releases the payload and starts the new one empty.
    void SetKind(u8 newKind);
    // True for the kind codes of the table (0 to 8, 16 to 23).
    static bool IsKnownKind(u8 kind);
    // True for the scalar kinds (u8 to float, 2 to 8).
    static bool IsScalarKind(u8 kind) { return kind >= kEditionUInt8 && kind <= kEditionFloat; }

    // Payload views.
    const String &GetString() const;
    u8 GetUInt8() const { return ReadScalar<u8>(); }
    u16 GetUInt16() const { return ReadScalar<u16>(); }
    u32 GetUInt32() const { return ReadScalar<u32>(); }
    s8 GetInt8() const { return ReadScalar<s8>(); }
    s16 GetInt16() const { return ReadScalar<s16>(); }
    s32 GetInt32() const { return ReadScalar<s32>(); }
    f32 GetFloat() const { return ReadScalar<f32>(); }
    const EditionArray<String> &GetStringArray() const { return GetArray<String>(); }
    const EditionArray<u8> &GetUInt8Array() const { return GetArray<u8>(); }
    const EditionArray<u16> &GetUInt16Array() const { return GetArray<u16>(); }
    const EditionArray<u32> &GetUInt32Array() const { return GetArray<u32>(); }
    const EditionArray<s8> &GetInt8Array() const { return GetArray<s8>(); }
    const EditionArray<s16> &GetInt16Array() const { return GetArray<s16>(); }
    const EditionArray<s32> &GetInt32Array() const { return GetArray<s32>(); }
    const EditionArray<f32> &GetFloatArray() const { return GetArray<f32>(); }
    // The array of element type T; an empty array for a value of another kind.
    template <typename T> const EditionArray<T> &GetArray() const;

    // Setters: take the kind of the argument and store it. A string is copied; an array is
    // copied element by element into the stored block, grown once (false when it cannot
    // grow: the value is then an empty array of the kind).
    template <typename T> void SetScalar(T value);
    bool SetString(const String &value);
    template <typename T> bool SetArray(const EditionArray<T> &source);
    // Getters: false, `out` unchanged, when a string or array is asked of another kind, and
    // when a scalar is asked of a value that holds none. Scalars are the payload's first
    // bytes as above.
    template <typename T> bool GetScalar(T &out) const
    {
        if (!IsScalarKind(kind))
            return false;
        out = ReadScalar<T>();
        return true;
    }
    bool GetString(String &out) const;
    template <typename T> bool GetArray(EditionArray<T> &out) const;

    // The stored array of the value's kind for a reader that fills it in place; null when
    // the value holds another kind.
    template <typename T> EditionArray<T> *EditArray();
    String *EditString() { return kind == kEditionString ? &payload.text : nullptr; }

  private:
    union Payload
    {
        u8 bytes[sizeof(EditionArray<String>)];
        String text;
        EditionArray<String> strings;
        EditionArray<u8> uint8s;
        EditionArray<u16> uint16s;
        EditionArray<u32> uint32s;
        EditionArray<s8> int8s;
        EditionArray<s16> int16s;
        EditionArray<s32> int32s;
        EditionArray<f32> floats;
        Payload() : bytes() {}
        ~Payload() {}
    };

    template <typename T> T ReadScalar() const;
    template <typename T> EditionArray<T> &ArrayMember();
    // Destroys the payload of the current kind and zeroes it.
    void ReleasePayload();

    u8 kind;
    Payload payload;
};
