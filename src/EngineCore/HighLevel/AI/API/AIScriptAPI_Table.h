// The operations of the table package that its script functions and their native callbacks
// share, so both change a table the same way.
#pragma once

#include <cstddef>

#include "EngineCore/HighLevel/AI/AIVariable.h"

class Object;

namespace AIScriptTable
{
typedef AIVariable::Table Table;

// Exchanges two items as raw bytes: they stay valid wherever their bytes go.
void SwapItems(Table &table, u32 a, u32 b);
// Exchanges two items when both exist and differ.
void Swap(Table &table, u32 a, u32 b);
void Reverse(Table &table);
// Each position in turn is exchanged with one drawn from the generator math.random uses,
// the first position included.
void Shuffle(Table &table);
// The target becomes a deep copy of the source. The copy is built apart and then takes the
// target's place, so a table copied onto itself keeps its items and a source nested inside
// the target is read whole before the target's old items go. An item that cannot be
// allocated is left out.
void Copy(Table &target, const Table &source);

// Room for `extra` more items: when the capacity is below count + extra (summed in 64
// bits), a block of exactly that many items takes the items. False, changing nothing, when
// the sum passes a 32-bit count or the block cannot be had; true otherwise.
bool Reserve(Table &table, u32 extra);

// A value searched for by contains, by the class of the caller's argument.
struct Probe
{
    enum Kind
    {
        // nil, or a handle on no object: the object references whose object is gone.
        kEmptyReference,
        kBoolean,
        kNumber,
        kString,
        // An object handle: the references to `object`.
        kObject,
        // Any other value: matches nothing.
        kNone,
    };
    Kind kind = kNone;
    bool boolean = false;
    f32 number = 0.0f;
    const char *text = nullptr;
    size_t length = 0;
    const Object *object = nullptr;
};
bool Contains(const Table &table, const Probe &probe);

// An empty table that the handle table owns and frees, with its items, when the outermost
// AI call ends: its handle, or AIEngine::kInvalidHandle when it cannot be made.
u32 NewInstance();
} // namespace AIScriptTable
