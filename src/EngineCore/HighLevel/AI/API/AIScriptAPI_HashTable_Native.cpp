// The native callbacks of the hashtable package: each does what its script function of the
// same name does, through the map operations both share. A map argument is a handle of kind
// 11 only, as for the script functions. A key is a string's text, a number's "%g" text, or
// the empty key for any other value.
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HashTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_TableStore.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"

using AIScriptHashTable::Map;
using NativeCallback::Arguments;

namespace
{
Map *MapAt(const Arguments &a, u32 index)
{
    return a.Handle<Map>(index, kAIHandleHashtable);
}

// A map argument with where it lies, for the callbacks that give its values or change it.
Map *MapAt(const Arguments &a, u32 index, AIContainerPlace &place)
{
    return a.Container<Map>(index, kAIHandleHashtable, place);
}

// The value of the key argument at position 1; null when the map or the key is missing.
AIVariable *FindValue(const Arguments &a, Map *map)
{
    u32 index;
    return map && map->FindText(a.Text(1), index) ? &map->values.items[index] : nullptr;
}

int HashTableIsEmpty(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Map *map = MapAt(Arguments(count, arguments), 0);
    return NativeCallback::Boolean(results[0], !map || map->keys.count == 0);
}

int HashTableGetSize(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Map *map = MapAt(Arguments(count, arguments), 0);
    return NativeCallback::Number(results[0], map ? f32(map->keys.count) : 0.0f);
}

int HashTableGet(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    AIContainerPlace place;
    const AIVariable *value = FindValue(a, MapAt(a, 0, place));
    if (!value)
        return NativeCallback::Nil(results[0]);
    NativeResultFromAIVariable(results[0], *value, place);
    return 1;
}

int HashTableGetIndex(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const Map *map = MapAt(a, 0);
    u32 index;
    return NativeCallback::Number(results[0], map && map->FindText(a.Text(1), index) ? f32(index) : -1.0f);
}

int HashTableContains(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return NativeCallback::Boolean(results[0], FindValue(a, MapAt(a, 0)) != nullptr);
}

int HashTableSet(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    AIContainerPlace place;
    Map *map = MapAt(a, 0, place);
    if (AIVariable *value = FindValue(a, map))
        AIScriptStore::SetItem(place, map, kAIHandleHashtable, *value, NativeOfferedValue(a.At(2)),
                               "hashtable.set");
    return 0;
}

int HashTableAdd(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    AIContainerPlace place;
    if (Map *map = MapAt(a, 0, place))
        AIScriptStore::AddEntry(place, *map, a.Text(1), NativeOfferedValue(a.At(2)), "hashtable.add");
    return 0;
}

int HashTableRemove(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    AIContainerPlace place;
    Map *map = MapAt(a, 0, place);
    u32 index;
    if (map && map->FindText(a.Text(1), index))
        AIScriptStore::RemoveItem(place, map, kAIHandleHashtable, index);
    return 0;
}

int HashTableEmpty(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    AIContainerPlace place;
    if (Map *map = MapAt(Arguments(count, arguments), 0, place))
        AIScriptStore::Empty(place, map, kAIHandleHashtable);
    return 0;
}

int HashTableCopy(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    AIContainerPlace place;
    if (Map *target = MapAt(a, 0, place))
        AIScriptStore::CopyFrom(place, target, kAIHandleHashtable,
                                NativeOfferedValue(a.At(1)).GetHandleEntry(), "hashtable.copy");
    return 0;
}

// The value of the nIndex-th entry in the map's order; nil at or beyond the count.
int HashTableGetAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    AIContainerPlace place;
    const Map *map = MapAt(a, 0, place);
    const u32 index = a.Unsigned(1);
    if (!map || index >= map->values.count)
        return NativeCallback::Nil(results[0]);
    NativeResultFromAIVariable(results[0], map->values.items[index], place);
    return 1;
}

// The nIndex-th key; "" at or beyond the count.
int HashTableGetKeyAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const Map *map = MapAt(a, 0);
    const u32 index = a.Unsigned(1);
    return NativeCallback::Text(results[0],
                                map && index < map->keys.count ? map->keys.items[index].GetBuffer() : "");
}

int HashTableNewInstance(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    return NativeCallback::HandleNumber(results[0], AIScriptHashTable::NewInstance());
}

const NativeCallback::Registration kHashTableRegistrations[] = {
    {kNativeAPI_hashtable_isEmpty, HashTableIsEmpty},
    {kNativeAPI_hashtable_getSize, HashTableGetSize},
    {kNativeAPI_hashtable_get, HashTableGet},
    {kNativeAPI_hashtable_getIndex, HashTableGetIndex},
    {kNativeAPI_hashtable_set, HashTableSet},
    {kNativeAPI_hashtable_empty, HashTableEmpty},
    {kNativeAPI_hashtable_add, HashTableAdd},
    {kNativeAPI_hashtable_remove, HashTableRemove},
    {kNativeAPI_hashtable_contains, HashTableContains},
    {kNativeAPI_hashtable_newInstance, HashTableNewInstance},
    {kNativeAPI_hashtable_copy, HashTableCopy},
    {kNativeAPI_hashtable_getAt, HashTableGetAt},
    {kNativeAPI_hashtable_getKeyAt, HashTableGetKeyAt},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetHashTableRegistrations()
{
    return {kHashTableRegistrations, sizeof(kHashTableRegistrations) / sizeof(kHashTableRegistrations[0])};
}

int NativeCallback::HashTableUnregistered(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    MapAt(a, 0);
    // The key is read as the registered callbacks read it, and then left unused.
    const s32 keyType = NativeArgumentScriptType(&a.At(1), 1);
    if (keyType != 2 && keyType != 3)
        return 0;
    a.Text(1);
    return 0;
}
