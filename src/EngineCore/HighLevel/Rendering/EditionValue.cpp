// EditionValue: kind changes, payload views and the typed setters and getters of one value.
#include "EngineCore/HighLevel/Rendering/EditionValue.h"

#include <cstring>
#include <new>

namespace
{
// What the string and array views give for a value of another kind.
const String kEmptyString;
template <typename T> const EditionArray<T> &EmptyArray()
{
    // Built on the first call for each T and kept until the program ends, so the reference
    // GetArray returns stays valid even after the value it was asked of is gone.
    static const EditionArray<T> empty;
    return empty;
}
} // namespace

// Payload's own constructor zeroes the bytes, and kind 0 means that no union member has been
// constructed yet.
EditionValue::EditionValue() : kind(kEditionNone) {}

EditionValue::EditionValue(const EditionValue &other) : kind(kEditionNone)
{
    // The kind has to be 0 before this call: CopyFrom reaches ReleasePayload, which picks a
    // destructor by the current kind. The result is dropped, so a failed copy shows only as kind
    // 0.
    CopyFrom(other);
}

EditionValue &EditionValue::operator=(const EditionValue &other)
{
    // The result is dropped here too; a caller that must know whether the copy succeeded calls
    // CopyFrom itself.
    CopyFrom(other);
    return *this;
}

bool EditionValue::CopyFrom(const EditionValue &other)
{
    // Without this test a scalar would be copied onto itself with memcpy, which does not allow
    // overlapping ranges.
    if (&other == this)
        return true;
    bool copied = true;
    // String and array kinds go through their setters because they own storage. Copying their
    // bytes would leave two values that both destroy the same block.
    switch (other.kind)
    {
    case kEditionString:
        copied = SetString(other.payload.text);
        break;
    case kEditionStringArray:
        copied = SetArray(other.payload.strings);
        break;
    case kEditionUInt8Array:
        copied = SetArray(other.payload.uint8s);
        break;
    case kEditionUInt16Array:
        copied = SetArray(other.payload.uint16s);
        break;
    case kEditionUInt32Array:
        copied = SetArray(other.payload.uint32s);
        break;
    case kEditionInt8Array:
        copied = SetArray(other.payload.int8s);
        break;
    case kEditionInt16Array:
        copied = SetArray(other.payload.int16s);
        break;
    case kEditionInt32Array:
        copied = SetArray(other.payload.int32s);
        break;
    case kEditionFloatArray:
        copied = SetArray(other.payload.floats);
        break;
    default:
        // The kind changes first so that an old string or array is destroyed while its bytes are
        // intact. Kind 0, the scalars and codes that name no kind own nothing, so a plain byte
        // copy is complete for them.
        SetKind(other.kind);
        std::memcpy(payload.bytes, other.payload.bytes, sizeof(payload.bytes));
        break;
    }
    // The setters keep the new kind when they fail. Going back to kind 0 here destroys a partial
    // copy, so it cannot be taken for the source's data.
    if (!copied)
        SetKind(kEditionNone);
    return copied;
}

// SetKind does not consult this test. A code such as 12 is stored as given with a zeroed payload,
// and the scalar views then read 0.
bool EditionValue::IsKnownKind(u8 kind)
{
    return kind <= kEditionFloat || (kind >= kEditionStringArray && kind <= kEditionFloatArray);
}

// The union's destructor is empty, so this switch is what ends the life of a stored string or
// array. Its cases must match those of SetKind: a new owning kind needs one in both. The kind
// itself is left unchanged, so the caller must replace it at once or the next release would
// destroy the payload again.
void EditionValue::ReleasePayload()
{
    switch (kind)
    {
    case kEditionString:
        payload.text.~String();
        break;
    case kEditionStringArray:
        payload.strings.~EditionArray<String>();
        break;
    case kEditionUInt8Array:
        payload.uint8s.~EditionArray<u8>();
        break;
    case kEditionUInt16Array:
        payload.uint16s.~EditionArray<u16>();
        break;
    case kEditionUInt32Array:
        payload.uint32s.~EditionArray<u32>();
        break;
    case kEditionInt8Array:
        payload.int8s.~EditionArray<s8>();
        break;
    case kEditionInt16Array:
        payload.int16s.~EditionArray<s16>();
        break;
    case kEditionInt32Array:
        payload.int32s.~EditionArray<s32>();
        break;
    case kEditionFloatArray:
        payload.floats.~EditionArray<f32>();
        break;
    default:
        break;
    }
    // Clears leftover pointers and lengths, so a scalar kind starts at 0. It also keeps the bytes
    // above a narrow scalar at 0: after a u32 0x12345678, storing the u8 1 makes the u32 view read
    // 1.
    std::memset(payload.bytes, 0, sizeof(payload.bytes));
}

void EditionValue::SetKind(u8 newKind)
{
    // CopyElements depends on this early return to find the old block and reuse it.
    if (newKind == kind)
        return;
    // ReleasePayload reads the old kind, so it must run before the assignment below.
    ReleasePayload();
    kind = newKind;
    switch (kind)
    {
    case kEditionString:
        // Placement new starts the object's life inside the union's storage. Zeroed bytes alone
        // are not a constructed String or array, and the setters assign to these members as live
        // objects.
        new (&payload.text) String();
        break;
    case kEditionStringArray:
        new (&payload.strings) EditionArray<String>();
        break;
    case kEditionUInt8Array:
        new (&payload.uint8s) EditionArray<u8>();
        break;
    case kEditionUInt16Array:
        new (&payload.uint16s) EditionArray<u16>();
        break;
    case kEditionUInt32Array:
        new (&payload.uint32s) EditionArray<u32>();
        break;
    case kEditionInt8Array:
        new (&payload.int8s) EditionArray<s8>();
        break;
    case kEditionInt16Array:
        new (&payload.int16s) EditionArray<s16>();
        break;
    case kEditionInt32Array:
        new (&payload.int32s) EditionArray<s32>();
        break;
    case kEditionFloatArray:
        new (&payload.floats) EditionArray<f32>();
        break;
    default:
        break;
    }
}

namespace
{
// The bits of a scalar as an unsigned integer of its width.
template <typename T> struct EditionBits;
template <> struct EditionBits<u8>
{
    typedef u8 Type;
};
template <> struct EditionBits<s8>
{
    typedef u8 Type;
};
template <> struct EditionBits<u16>
{
    typedef u16 Type;
};
template <> struct EditionBits<s16>
{
    typedef u16 Type;
};
template <> struct EditionBits<u32>
{
    typedef u32 Type;
};
template <> struct EditionBits<s32>
{
    typedef u32 Type;
};
// A float cannot be shifted, so its bit pattern travels as a u32: 1.0f is 0x3F800000 and is stored
// as the bytes 00 00 80 3F.
template <> struct EditionBits<f32>
{
    typedef u32 Type;
};
} // namespace

// Scalars are kept little-endian in the payload's first bytes on every machine, so the
// narrower views of a wider value give its low-order bytes. The bytes of a string or an
// array (its length, its block's address) are no scalar: they read as 0.
template <typename T> T EditionValue::ReadScalar() const
{
    if (!IsScalarKind(kind))
        return T(0);
    typename EditionBits<T>::Type bits = 0;
    // Builds the value from the lowest byte up, with no conversion between kinds. A stored u32
    // 0x12345678 has the bytes 78 56 34 12, so the u16 view gives 0x5678. A stored s8 of -1 reads
    // as 255 through the s32 view, because the bytes above it are 0 and no sign is extended.
    for (u32 i = 0; i < sizeof(T); ++i)
        bits = typename EditionBits<T>::Type(bits |
                                             (typename EditionBits<T>::Type(payload.bytes[i]) << (8 * i)));
    T value;
    // Copying the bits reinterprets them as T without a pointer cast that would break the aliasing
    // rules.
    std::memcpy(&value, &bits, sizeof(T));
    return value;
}

template <typename T> void EditionValue::SetScalar(T value)
{
    // The kind follows T, so the argument's type decides what is stored. This comes before the
    // byte writes because a change of kind zeroes the payload.
    SetKind(EditionKindOf<T>::kScalar);
    typename EditionBits<T>::Type bits;
    std::memcpy(&bits, &value, sizeof(T));
    for (u32 i = 0; i < sizeof(T); ++i)
        payload.bytes[i] = u8(bits >> (8 * i));
}

const String &EditionValue::GetString() const
{
    // Both arms are const String lvalues, so the result refers to the stored text and not to a
    // temporary. That reference lasts only while the value keeps its kind.
    return kind == kEditionString ? payload.text : kEmptyString;
}

bool EditionValue::SetString(const String &value)
{
    SetKind(kEditionString);
    payload.text.Assign(value);
    // Comparing lengths is how a failed Assign is noticed. The kind stays string even when this
    // returns false.
    return payload.text.GetLength() == value.GetLength();
}

// False has two meanings: another kind, with `out` untouched, or a copy whose length came out
// different, with `out` already assigned.
bool EditionValue::GetString(String &out) const
{
    if (kind != kEditionString)
        return false;
    out.Assign(payload.text);
    return out.GetLength() == payload.text.GetLength();
}

// These specialisations map an element type to its union member and do not check the kind. The
// caller must make sure that it matches: EditArray tests it and SetArray sets it first.
template <> EditionArray<String> &EditionValue::ArrayMember<String>()
{
    return payload.strings;
}
template <> EditionArray<u8> &EditionValue::ArrayMember<u8>()
{
    return payload.uint8s;
}
template <> EditionArray<u16> &EditionValue::ArrayMember<u16>()
{
    return payload.uint16s;
}
template <> EditionArray<u32> &EditionValue::ArrayMember<u32>()
{
    return payload.uint32s;
}
template <> EditionArray<s8> &EditionValue::ArrayMember<s8>()
{
    return payload.int8s;
}
template <> EditionArray<s16> &EditionValue::ArrayMember<s16>()
{
    return payload.int16s;
}
template <> EditionArray<s32> &EditionValue::ArrayMember<s32>()
{
    return payload.int32s;
}
template <> EditionArray<f32> &EditionValue::ArrayMember<f32>()
{
    return payload.floats;
}

// The pointer goes stale as soon as the value changes kind or is destroyed.
template <typename T> EditionArray<T> *EditionValue::EditArray()
{
    return kind == EditionKindOf<T>::kArray ? &ArrayMember<T>() : nullptr;
}

template <typename T> const EditionArray<T> &EditionValue::GetArray() const
{
    // The cast lets the const view share EditArray's kind test; nothing is written through it, and
    // the result is const again.
    const EditionArray<T> *stored = const_cast<EditionValue *>(this)->EditArray<T>();
    return stored ? *stored : EmptyArray<T>();
}

namespace
{
// `to` becomes an element-by-element copy of `from`, its block kept and grown once; false
// when it cannot grow (it is then empty) or a string could not be copied.
template <typename T> bool CopyElements(EditionArray<T> &to, const EditionArray<T> &from)
{
    // Clearing the target would otherwise empty the source before it is read.
    if (&to == &from)
        return true;
    to.Clear(false);
    // With 10 elements to copy and room for 4, Grow is asked for 6 more. The comparison before it
    // also keeps the unsigned subtraction from wrapping.
    if (from.count > to.capacity && !to.Grow(from.count - to.capacity))
        return false;
    for (u32 i = 0; i < from.count; ++i)
        to.Add(from.items[i]);
    // Numbers need no check after Add, but a string element can come out shorter when its copy
    // fails. On false the target keeps all its elements, incomplete ones included.
    if constexpr (std::is_same<T, String>::value)
    {
        for (u32 i = 0; i < from.count; ++i)
        {
            if (to.items[i].GetLength() != from.items[i].GetLength())
                return false;
        }
    }
    return true;
}
} // namespace

template <typename T> bool EditionValue::SetArray(const EditionArray<T> &source)
{
    // A source that is this value's own array is already what it would copy.
    if (&source == EditArray<T>())
        return true;
    SetKind(EditionKindOf<T>::kArray);
    return CopyElements(ArrayMember<T>(), source);
}

template <typename T> bool EditionValue::GetArray(EditionArray<T> &out) const
{
    // Without this test the shared empty array would be copied, clearing `out` and reporting
    // success for a value of another kind.
    if (kind != EditionKindOf<T>::kArray)
        return false;
    return CopyElements(out, GetArray<T>());
}

// Every element type the values hold.
#define QEL_EDITION_VALUE_TYPE(T)                                                                            \
    template const EditionArray<T> &EditionValue::GetArray<T>() const;                                       \
    template EditionArray<T> *EditionValue::EditArray<T>();                                                  \
    template bool EditionValue::SetArray<T>(const EditionArray<T> &);                                        \
    template bool EditionValue::GetArray<T>(EditionArray<T> &) const;
// The template bodies are in this source file, so other sources can link only to the types listed
// here. A new element type also needs its EditionKindOf and ArrayMember specialisations, and
// EditionBits if it is a scalar.
QEL_EDITION_VALUE_TYPE(String)
QEL_EDITION_VALUE_TYPE(u8)
QEL_EDITION_VALUE_TYPE(u16)
QEL_EDITION_VALUE_TYPE(u32)
QEL_EDITION_VALUE_TYPE(s8)
QEL_EDITION_VALUE_TYPE(s16)
QEL_EDITION_VALUE_TYPE(s32)
QEL_EDITION_VALUE_TYPE(f32)
#undef QEL_EDITION_VALUE_TYPE
#define QEL_EDITION_SCALAR_TYPE(T)                                                                           \
    template void EditionValue::SetScalar<T>(T);                                                             \
    template T EditionValue::ReadScalar<T>() const;
QEL_EDITION_SCALAR_TYPE(u8)
QEL_EDITION_SCALAR_TYPE(u16)
QEL_EDITION_SCALAR_TYPE(u32)
QEL_EDITION_SCALAR_TYPE(s8)
QEL_EDITION_SCALAR_TYPE(s16)
QEL_EDITION_SCALAR_TYPE(s32)
QEL_EDITION_SCALAR_TYPE(f32)
#undef QEL_EDITION_SCALAR_TYPE
