// AIHandleTable: the engine objects a game's scripts refer to, by small handle numbers.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"

// What an entry points to.
enum AIHandleKind : u8
{
    kAIHandleObject = 2,        // Object
    kAIHandleUser = 3,          // GamePlayer
    kAIHandleScene = 4,         // Scene
    kAIHandleHUDComponent = 5,  // HUDElement
    kAIHandleHUDAction = 6,     // HUDAction
    kAIHandleHUDTimer = 7,      // HUDTimer
    kAIHandleTable = 8,         // AIVariable::Table
    kAIHandleServer = 9,        // an entry of the kernel's server table
    kAIHandleSession = 10,      // a session of a network server
    kAIHandleHashtable = 11,    // AIVariable::Hashtable
    kAIHandleXML = 12,          // XMLObject
    kAIHandleXMLElement = 13,   // XMLNode
    kAIHandleXMLAttribute = 14, // XMLAttribute
    kAIHandlePixelMap = 15,     // GFXPixelMap
    kAIHandleMesh = 16,         // GFXMesh
};

// The low byte of `kind` is an AIHandleKind; kOwned marks an entry whose object the table
// destroys when it is emptied (tables, hash tables and xml documents made by scripts).
struct AIHandleEntry
{
    static constexpr u32 kOwned = 0x100;

    u32 kind;
    void *object;
};

// Handle h denotes entry h - 1 while 1 <= h <= count; 0 and anything larger denote
// nothing. Handles are never reused within one outermost AI call and never looked up by
// object: two handles may name one object.
class AIHandleTable : public Array<AIHandleEntry, kMemAI>
{
  public:
    // The entry of `handle` when it exists, null otherwise. The whole value is compared,
    // so no larger number can wrap onto an entry.
    const AIHandleEntry *GetEntry(u64 handle) const
    {
        return handle != 0 && handle <= count ? &items[handle - 1] : nullptr;
    }
    // The object of `handle` when its entry exists and is of `kind`; null otherwise, so a
    // number left over from an earlier call never yields an object of another kind.
    void *Resolve(u64 handle, u8 kind) const
    {
        const AIHandleEntry *entry = GetEntry(handle);
        return entry && (entry->kind & 0xFFu) == kind ? entry->object : nullptr;
    }
};
