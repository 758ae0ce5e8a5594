// The plug-in engine API table: the C-callable engine functions that native plug-ins call,
// one slot per native API function, filled by identifier.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace QelX
{
struct AIVariable;
}

// Returns the number of results written.
typedef int (*NativeAPICallback)(int argCount, const QelX::AIVariable *args, QelX::AIVariable *results);

class PluginEngineAPIRegistrar
{
  public:
    virtual ~PluginEngineAPIRegistrar() {}
    virtual void RegisterFunction(u32 identifier, NativeAPICallback callback) = 0;
};

class PluginEngineAPITable : public PluginEngineAPIRegistrar
{
  public:
    static constexpr u32 kSlotCount = 1445;

    PluginEngineAPITable();
    ~PluginEngineAPITable() override;

    // The identifier-to-slot map comes with the native API's registration; until then no
    // identifier has a slot and the call changes nothing.
    void RegisterFunction(u32 identifier, NativeAPICallback callback) override;

    // Slot 1 to 1445; null for an empty or unknown slot.
    NativeAPICallback GetSlot(u32 slot) const { return slot >= 1 && slot <= kSlotCount ? slots[slot - 1] : nullptr; }

  private:
    NativeAPICallback slots[kSlotCount];
};
