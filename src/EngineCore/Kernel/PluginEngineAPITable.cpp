// PluginEngineAPITable: the identifier of every slot and the lookup from identifier to slot.
#include "EngineCore/Kernel/PluginEngineAPITable.h"

#include <cstdlib>

namespace
{
// The identifier of slot k at index k - 1.
const u32 kSlotIdentifiers[] = {
#define QEL_NATIVE_API_FUNCTION(slot, identifier, name) identifier,
#include "EngineCore/Kernel/NativeAPIIdentifierTable.inc"
#undef QEL_NATIVE_API_FUNCTION
};

// The slot column of the same table, constexpr so that SlotsRunInOrder can read it while
// compiling.
constexpr u32 kSlotNumbers[] = {
#define QEL_NATIVE_API_FUNCTION(slot, identifier, name) slot,
#include "EngineCore/Kernel/NativeAPIIdentifierTable.inc"
#undef QEL_NATIVE_API_FUNCTION
};

// Row i must carry slot i + 1, since lookups turn a row position into a slot number. A third row
// with slot 4 fails, as 4 is not 2 + 1.
constexpr bool SlotsRunInOrder()
{
    for (u32 i = 0; i < sizeof(kSlotNumbers) / sizeof(kSlotNumbers[0]); ++i)
        if (kSlotNumbers[i] != i + 1)
            return false;
    return true;
}

static_assert(sizeof(kSlotIdentifiers) / sizeof(kSlotIdentifiers[0]) == PluginEngineAPITable::kSlotCount,
              "the identifier table has one entry per slot");
static_assert(SlotsRunInOrder(), "the identifier table lists the slots in order");

// The identifiers in ascending order with their slots, for a search by bisection; built
// once, on first use.
class SlotIndex
{
  public:
    SlotIndex()
    {
        for (u32 i = 0; i < PluginEngineAPITable::kSlotCount; ++i)
            entries[i] = {kSlotIdentifiers[i], i + 1};
        // Each slot number moves with its identifier, so the original position survives the sort.
        std::qsort(entries, PluginEngineAPITable::kSlotCount, sizeof(Entry), CompareEntries);
    }

    // Finds the first entry not below the identifier, then tests it for equality. With identifiers
    // 10, 20, 30 and a search for 20, the range goes from 0..3 to 0..1 to 1..1, and entry 1
    // matches. Above 30, low ends at the count, hence the bounds test before the read.
    u32 Find(u32 identifier) const
    {
        u32 low = 0, high = PluginEngineAPITable::kSlotCount;
        while (low < high)
        {
            const u32 middle = low + (high - low) / 2;
            if (entries[middle].identifier < identifier)
                low = middle + 1;
            else
                high = middle;
        }
        return low < PluginEngineAPITable::kSlotCount && entries[low].identifier == identifier
                   ? entries[low].slot
                   : 0;
    }

  private:
    struct Entry
    {
        u32 identifier;
        u32 slot;
    };
    static int CompareEntries(const void *a, const void *b)
    {
        const u32 x = static_cast<const Entry *>(a)->identifier,
                  y = static_cast<const Entry *>(b)->identifier;
        // Compared, not subtracted: a difference of two u32 values may not fit the sign of an int.
        return x < y ? -1 : (x > y ? 1 : 0);
    }

    Entry entries[PluginEngineAPITable::kSlotCount];
};

const SlotIndex &GetSlotIndex()
{
    // A local static is built on the first call, so a lookup made during static initialisation
    // also finds it ready.
    static const SlotIndex index;
    return index;
}
} // namespace

PluginEngineAPITable::PluginEngineAPITable()
{
    for (NativeAPICallback &slot : slots)
        slot = nullptr;
}

PluginEngineAPITable::~PluginEngineAPITable() {}

void PluginEngineAPITable::RegisterFunction(u32 identifier, NativeAPICallback callback)
{
    // Slots count from 1, which leaves 0 free to mean that no slot was found.
    if (const u32 slot = FindSlot(identifier))
        slots[slot - 1] = callback;
}

u32 PluginEngineAPITable::FindSlot(u32 identifier)
{
    return GetSlotIndex().Find(identifier);
}

u32 PluginEngineAPITable::GetSlotIdentifier(u32 slot)
{
    return slot >= 1 && slot <= kSlotCount ? kSlotIdentifiers[slot - 1] : 0;
}
