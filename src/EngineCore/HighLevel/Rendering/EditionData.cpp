// EditionData: the sorted table of typed values: entries, setters and getters.
#include "EngineCore/HighLevel/Rendering/EditionData.h"

#include "EngineCore/Kernel/ResourceContext.h"

EditionData::EditionData()
    : flags(0), headerKind(u8(ResourceContext::Get().defaultHeaderKind)), unreadFile(false)
{
}

EditionData::~EditionData()
{
    Clear();
}

void EditionData::Clear()
{
    // Clearing an empty table is no change, so it returns before the modified flag is set.
    if (entries.keys.count == 0)
        return;
    flags |= kFlagModified;
    entries.Clear(true);
}

bool EditionData::AddEntry(const String &key)
{
    // The sorted table checks the first and the last key before it bisects, so keys added
    // in order cost two comparisons and move nothing. It adds the key and its kind-0 value
    // together or neither.
    ReserveForOneMore();
    if (!entries.AddKey(key))
        return false;
    flags |= kFlagModified;
    return true;
}

void EditionData::ReserveForOneMore()
{
    // Past 1,024 items the arrays grow by 1,024 at a time, which makes a large table's
    // every growth copy it whole; doubling keeps the cost of adding a key the same at any
    // size. When memory is short the arrays' own smaller growth still gets its chance.
    const u32 count = entries.keys.count;
    // Spare room, or a count below 1,024, is left to the arrays' own growth.
    if (count < 1024 || count < entries.keys.capacity)
        return;
    // Grow takes the number of slots to add, so a full table of 2,048 keys goes to 4,096. The
    // values follow once the keys have grown, and just when they are full too. A failure is not
    // reported here: AddKey makes its own attempt and gives the result.
    if (entries.keys.Grow(count) && entries.values.capacity <= count)
        entries.values.Grow(entries.values.capacity);
}

void EditionData::RemoveEntry(const String &key)
{
    entries.Remove(key);
    flags |= kFlagModified;
}

// Keys and values are parallel arrays, so the index found among the keys also picks the value. The
// pointer leads into the value array: adding or removing an entry can move or free what it points
// to, so it must not be held across such a call.
const EditionValue *EditionData::FindValue(const String &key) const
{
    u32 index;
    return entries.Find(key, index) ? entries.values.items + index : nullptr;
}

EditionValue *EditionData::FindEditable(const String &key)
{
    // The cast is sound because this method is not const, so the table itself may be changed; it
    // lets both kinds of access share one lookup.
    return const_cast<EditionValue *>(FindValue(key));
}

namespace
{
// The StoreValue overloads let SetTyped treat all types alike. Overload resolution prefers the
// plain String function and the more specialised array template, which leaves this one the
// scalars. Storing a scalar has no failing case, hence the constant true.
template <typename T> bool StoreValue(EditionValue &value, const T &source)
{
    value.SetScalar(source);
    return true;
}
bool StoreValue(EditionValue &value, const String &source)
{
    return value.SetString(source);
}
template <typename T> bool StoreValue(EditionValue &value, const EditionArray<T> &source)
{
    return value.SetArray(source);
}

// Mirrors StoreValue for reading, with the same choice among overloads; here even a scalar can
// fail, because the stored value may not hold one.
template <typename T> bool LoadValue(const EditionValue &value, T &out)
{
    return value.GetScalar(out);
}
bool LoadValue(const EditionValue &value, String &out)
{
    return value.GetString(out);
}
template <typename T> bool LoadValue(const EditionValue &value, EditionArray<T> &out)
{
    return value.GetArray(out);
}
} // namespace

// Setting never adds a key: AddEntry must have run first, otherwise the call returns false and the
// modified flag stays as it was.
template <typename T> bool EditionData::SetTyped(const String &key, const T &source)
{
    EditionValue *value = FindEditable(key);
    if (!value)
        return false;
    // The value has changed even when an array could not be copied whole.
    flags |= kFlagModified;
    return StoreValue(*value, source);
}

template <typename T> bool EditionData::GetTyped(const String &key, T &out) const
{
    const EditionValue *value = FindValue(key);
    // An absent key stops at the null test, so out is not touched and LoadValue never sees a null
    // value.
    return value && LoadValue(*value, out);
}

// clang-format off
bool EditionData::SetValue(const String &key, const String &value) { return SetTyped(key, value); }
// These overloads are where the private templates get instantiated, as their bodies are visible in
// this source alone. A new value type needs a declaration in the header, a line here and support
// in EditionValue. The argument's static type picks the stored kind: a plain 1 is stored as s32,
// so a value meant as u8 has to be passed as one.
bool EditionData::SetValue(const String &key, u8 value) { return SetTyped(key, value); }
bool EditionData::SetValue(const String &key, u16 value) { return SetTyped(key, value); }
bool EditionData::SetValue(const String &key, u32 value) { return SetTyped(key, value); }
bool EditionData::SetValue(const String &key, s8 value) { return SetTyped(key, value); }
bool EditionData::SetValue(const String &key, s16 value) { return SetTyped(key, value); }
bool EditionData::SetValue(const String &key, s32 value) { return SetTyped(key, value); }
bool EditionData::SetValue(const String &key, f32 value) { return SetTyped(key, value); }
bool EditionData::SetValue(const String &key, const EditionArray<String> &value) { return SetTyped(key, value); }
bool EditionData::SetValue(const String &key, const EditionArray<u8> &value) { return SetTyped(key, value); }
bool EditionData::SetValue(const String &key, const EditionArray<u16> &value) { return SetTyped(key, value); }
bool EditionData::SetValue(const String &key, const EditionArray<u32> &value) { return SetTyped(key, value); }
bool EditionData::SetValue(const String &key, const EditionArray<s8> &value) { return SetTyped(key, value); }
bool EditionData::SetValue(const String &key, const EditionArray<s16> &value) { return SetTyped(key, value); }
bool EditionData::SetValue(const String &key, const EditionArray<s32> &value) { return SetTyped(key, value); }
bool EditionData::SetValue(const String &key, const EditionArray<f32> &value) { return SetTyped(key, value); }

// The type of the caller's variable picks the overload and so the kind asked for. It need not
// match the setter's for scalars, but strings and arrays must be asked for as they were stored.
bool EditionData::GetValue(const String &key, String &out) const { return GetTyped(key, out); }
bool EditionData::GetValue(const String &key, u8 &out) const { return GetTyped(key, out); }
bool EditionData::GetValue(const String &key, u16 &out) const { return GetTyped(key, out); }
bool EditionData::GetValue(const String &key, u32 &out) const { return GetTyped(key, out); }
bool EditionData::GetValue(const String &key, s8 &out) const { return GetTyped(key, out); }
bool EditionData::GetValue(const String &key, s16 &out) const { return GetTyped(key, out); }
bool EditionData::GetValue(const String &key, s32 &out) const { return GetTyped(key, out); }
bool EditionData::GetValue(const String &key, f32 &out) const { return GetTyped(key, out); }
bool EditionData::GetValue(const String &key, EditionArray<String> &out) const { return GetTyped(key, out); }
bool EditionData::GetValue(const String &key, EditionArray<u8> &out) const { return GetTyped(key, out); }
bool EditionData::GetValue(const String &key, EditionArray<u16> &out) const { return GetTyped(key, out); }
bool EditionData::GetValue(const String &key, EditionArray<u32> &out) const { return GetTyped(key, out); }
bool EditionData::GetValue(const String &key, EditionArray<s8> &out) const { return GetTyped(key, out); }
bool EditionData::GetValue(const String &key, EditionArray<s16> &out) const { return GetTyped(key, out); }
bool EditionData::GetValue(const String &key, EditionArray<s32> &out) const { return GetTyped(key, out); }
bool EditionData::GetValue(const String &key, EditionArray<f32> &out) const { return GetTyped(key, out); }
// clang-format on
