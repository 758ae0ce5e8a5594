// The script package "hashtable": maps from text keys to script values, made by scripts for
// the length of an AI call or reached through an AI variable of type hashtable. Keys keep
// the map's order (shorter first, then by bytes); nil is the absent key, which sorts first.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HashTable.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_TableStore.h"

#include <cstring>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/TextKey.h"

using namespace AIScriptAPI;
using AIScriptHashTable::Map;

AIVariable *AIScriptHashTable::AddKey(Map &map, const char *text, const char *caller)
{
    const TextKey key(text);
    if (!key.IsValid())
    {
        Log::ErrorF(kLogScripting, "%s : the key of %llu bytes cannot be stored", caller,
                    (unsigned long long)(text ? std::strlen(text) : 0));
        return nullptr;
    }
    u32 index;
    if (map.AddKey(key) && map.Find(key, index))
        return &map.values.items[index];
    return nullptr;
}

void AIScriptHashTable::Copy(Map &target, const Map &source)
{
    if (&target == &source)
        return;
    Map built;
    if (!built.Copy(source) || built.keys.count != source.keys.count)
        return;
    target.Swap(built);
}

u32 AIScriptHashTable::NewInstance()
{
    AIEngine *engine = GetEngine();
    Map *map = engine ? QEL_NEW(Map, kMemAI) : nullptr;
    if (!map)
        return AIEngine::kInvalidHandle;
    const u32 handle = engine->CreateContainerHandle(kAIHandleHashtable, map, true, AIContainerPlace());
    if (handle == AIEngine::kInvalidHandle)
        QEL_DELETE(map);
    return handle;
}

namespace
{

// A map argument: a handle of kind 11 only, so no other handle is read as a map.
Map *MapArgument(lua_State *L, int index)
{
    return static_cast<Map *>(ResolveHandle(L, index, kAIHandleHashtable));
}

// A map argument with where it lies, for the functions that push its values or change it.
Map *MapArgument(lua_State *L, int index, AIContainerPlace &place)
{
    return static_cast<Map *>(ResolveContainerHandle(L, index, kAIHandleHashtable, place));
}

// The entry of the key argument at position 2; false when the map or the key is missing.
bool FindKey(lua_State *L, const Map *map, u32 &index)
{
    return map && map->FindText(GetStringArgument(L, 2), index);
}

// The index argument at position 2 when it is below the map's size.
bool IndexArgument(lua_State *L, const Map *map, u32 &index)
{
    index = GetUnsignedArgument(L, 2);
    return map && index < map->keys.count;
}

// hashtable.isEmpty (hHashTable) -> bYes; true for a bad handle.
int IsEmpty(lua_State *L)
{
    const Map *map = MapArgument(L, 1);
    return PushBoolean(L, !map || map->keys.count == 0);
}

// hashtable.getSize (hHashTable) -> nSize
int GetSize(lua_State *L)
{
    const Map *map = MapArgument(L, 1);
    return PushNumber(L, map ? f32(map->keys.count) : 0.0f);
}

// hashtable.get (hHashTable, sKey) -> vElement
int Get(lua_State *L)
{
    AIContainerPlace place;
    const Map *map = MapArgument(L, 1, place);
    u32 index;
    if (!FindKey(L, map, index))
        return PushNil(L);
    PushVariable(L, map->values.items[index], place);
    return 1;
}

// hashtable.getAt (hHashTable, nIndex) -> vElement
int GetAt(lua_State *L)
{
    AIContainerPlace place;
    const Map *map = MapArgument(L, 1, place);
    u32 index;
    if (!IndexArgument(L, map, index))
        return PushNil(L);
    PushVariable(L, map->values.items[index], place);
    return 1;
}

// hashtable.getIndex (hHashTable, sKey) -> nIndex; -1 for an absent key.
int GetIndex(lua_State *L)
{
    const Map *map = MapArgument(L, 1);
    u32 index;
    return PushNumber(L, FindKey(L, map, index) ? f32(index) : -1.0f);
}

// hashtable.getKeyAt (hHashTable, nIndex) -> sKey; "" past the end and for the absent key.
int GetKeyAt(lua_State *L)
{
    const Map *map = MapArgument(L, 1);
    u32 index;
    if (!IndexArgument(L, map, index))
        return PushText(L, "");
    const TextKey &key = map->keys.items[index];
    lua_pushlstring(L, key.GetBuffer(), key.GetCharCount());
    return 1;
}

// hashtable.set (hHashTable, sKey, vValue): a present key only.
int Set(lua_State *L)
{
    AIContainerPlace place;
    Map *map = MapArgument(L, 1, place);
    u32 index;
    if (FindKey(L, map, index))
        AIScriptStore::SetItem(place, map, kAIHandleHashtable, map->values.items[index],
                               LuaOfferedValue(L, 3), "hashtable.set");
    return 0;
}

// hashtable.empty (hHashTable): the arrays keep their capacity.
int Empty(lua_State *L)
{
    AIContainerPlace place;
    if (Map *map = MapArgument(L, 1, place))
        AIScriptStore::Empty(place, map, kAIHandleHashtable);
    return 0;
}

// hashtable.add (hHashTable, sKey, vValue): a present key keeps its value.
int Add(lua_State *L)
{
    AIContainerPlace place;
    if (Map *map = MapArgument(L, 1, place))
        AIScriptStore::AddEntry(place, *map, GetStringArgument(L, 2), LuaOfferedValue(L, 3), "hashtable.add");
    return 0;
}

// hashtable.remove (hHashTable, sKey)
int Remove(lua_State *L)
{
    AIContainerPlace place;
    Map *map = MapArgument(L, 1, place);
    u32 index;
    if (FindKey(L, map, index))
        AIScriptStore::RemoveItem(place, map, kAIHandleHashtable, index);
    return 0;
}

// hashtable.contains (hHashTable, sKey) -> bYes
int Contains(lua_State *L)
{
    const Map *map = MapArgument(L, 1);
    u32 index;
    return PushBoolean(L, FindKey(L, map, index));
}

// hashtable.newInstance ( ) -> hHashTable; nil when it cannot be made.
int NewInstance(lua_State *L)
{
    const u32 handle = AIScriptHashTable::NewInstance();
    if (handle == AIEngine::kInvalidHandle)
        return PushNil(L);
    AIEngine::PushHandle(L, handle);
    return 1;
}

// hashtable.copy (hHashTable, hHashTableToCopy): the first map becomes a copy of the second.
int Copy(lua_State *L)
{
    AIContainerPlace place;
    if (Map *target = MapArgument(L, 1, place))
        AIScriptStore::CopyFrom(place, target, kAIHandleHashtable, LuaOfferedValue(L, 2).GetHandleEntry(),
                                "hashtable.copy");
    return 0;
}

const AIFunctionRecord kFunctions[] = {
    {"isEmpty", IsEmpty, "bYes", "hHashTable", "", 0},
    {"getSize", GetSize, "nSize", "hHashTable", "", 0},
    {"get", Get, "vElement", "hHashTable, sKey", "", 0},
    {"getAt", GetAt, "vElement", "hHashTable, nIndex", "", 0},
    {"getIndex", GetIndex, "nIndex", "hHashTable, sKey", "", 0},
    {"getKeyAt", GetKeyAt, "sKey", "hHashTable, nIndex", "", 0},
    {"set", Set, "", "hHashTable, sKey, vValue", "", 0},
    {"empty", Empty, "", "hHashTable", "", 0},
    {"add", Add, "", "hHashTable, sKey, vValue", "", 0},
    {"remove", Remove, "", "hHashTable, sKey", "", 0},
    {"contains", Contains, "bYes", "hHashTable, sKey", "", 0},
    {"newInstance", NewInstance, "hHashTable", "", "", 0},
    {"copy", Copy, "", "hHashTable, hHashTableToCopy", "", 0},
};

class AIScriptAPI_HashTable final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "hashtable"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return 0; }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32) const override { return nullptr; }
};

AIScriptAPI_HashTable package;
} // namespace

AIScriptPackage *AIScriptAPI::GetHashTablePackage()
{
    return &package;
}
