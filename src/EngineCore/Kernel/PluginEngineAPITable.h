// The plug-in engine API table: the C-callable engine functions that native plug-ins call,
// one slot per native API function, filled by identifier. Part of the plug-in SDK: includes
// only the SDK's headers and standard ones.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace QelX
{
struct AIVariable;
}

// Returns the number of results written.
typedef int (*NativeAPICallback)(int argCount, const QelX::AIVariable *args, QelX::AIVariable *results);

// What the native API's registration is handed: one operation that stores a function
// under its identifier.
class PluginEngineAPIRegistrar
{
  public:
    virtual ~PluginEngineAPIRegistrar() {}
    virtual void RegisterFunction(u32 identifier, NativeAPICallback callback) = 0;
};

// Plug-ins read the slots by position: slot k (1 to 1445) is the k-th pointer after the
// virtual table pointer, so the slots are the only field. Plug-ins build tables of this
// class too, and the engine fills theirs the same way.
class PluginEngineAPITable : public PluginEngineAPIRegistrar
{
  public:
    static constexpr u32 kSlotCount = 1445;

    // Every slot starts null, so a slot that no registration fills never holds garbage.
    PluginEngineAPITable();
    ~PluginEngineAPITable() override;

    // Stores the callback (null included) in the slot of the identifier; an identifier that
    // names no slot changes nothing and reports nothing.
    void RegisterFunction(u32 identifier, NativeAPICallback callback) override;

    // Slot 1 to 1445; null for an empty slot or a number outside the table.
    NativeAPICallback GetSlot(u32 slot) const
    {
        return slot >= 1 && slot <= kSlotCount ? slots[slot - 1] : nullptr;
    }

    // The slot an identifier names, 0 for none; and the identifier of slot 1 to 1445 (0 for
    // a number outside the table).
    static u32 FindSlot(u32 identifier);
    static u32 GetSlotIdentifier(u32 slot);

  private:
    NativeAPICallback slots[kSlotCount];
};

// The layout plug-ins read: the virtual table pointer, then slot s at byte offset
// sizeof(void *) x s.
static_assert(sizeof(NativeAPICallback) == sizeof(void *), "a slot is one pointer");
static_assert(sizeof(PluginEngineAPITable) == sizeof(void *) * (PluginEngineAPITable::kSlotCount + 1),
              "the table is its virtual table pointer and its slots");
