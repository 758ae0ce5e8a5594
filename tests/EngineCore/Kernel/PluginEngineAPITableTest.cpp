// The plug-in engine API table: the identifier of every slot, registration by identifier,
// and where plug-ins find the slots.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/Kernel/PluginEngineAPITable.h"

namespace
{
const u32 kSlotCount = PluginEngineAPITable::kSlotCount;

// A distinct, never called value per slot, to see where each registration lands.
NativeAPICallback Marker(u32 n)
{
    // The base of 0x1000 keeps a marker from being null, so a null read always means an empty
    // slot. Slot 1 gives 0x1010 and slot 2 gives 0x1020.
    return reinterpret_cast<NativeAPICallback>(static_cast<uintptr_t>(0x1000 + 16 * n));
}

// The slots as a plug-in reads them: pointer k after the virtual table pointer.
NativeAPICallback ReadByPosition(const PluginEngineAPITable &table, u32 slot)
{
    NativeAPICallback callback;
    // Pointer 0 is the virtual table pointer, so slot numbers that start at 1 need no adjustment:
    // with 8-byte pointers slot 3 is read at byte 24. Copying the bytes avoids reading the object
    // through a pointer of an unrelated type.
    std::memcpy(&callback, reinterpret_cast<const char *>(&table) + sizeof(void *) * slot, sizeof(callback));
    return callback;
}
} // namespace

TEST(PluginEngineAPITable, IdentifiersAreDistinctAndTheKnownOnesSitAtTheirSlots)
{
    std::set<u32> seen;
    for (u32 slot = 1; slot <= kSlotCount; ++slot)
    {
        const u32 identifier = PluginEngineAPITable::GetSlotIdentifier(slot);
        // The second member of the insert result is false when the identifier was already in the
        // set, which pins the failure to the slot that repeats it.
        EXPECT_TRUE(seen.insert(identifier).second)
            << "slot " << slot << " repeats " << std::hex << identifier;
        EXPECT_EQ(PluginEngineAPITable::FindSlot(identifier), slot);
    }
    EXPECT_EQ(seen.size(), kSlotCount);

    struct Known
    {
        u32 slot;
        u32 identifier;
    };
    // The loop above would accept any set of distinct values. These pairs fix chosen identifiers
    // to chosen positions, so a shifted or reordered table fails here.
    const Known known[] = {
        {1, 0x0c0b94c3},    {2, 0x731527b4},    {76, 0xe553d031},   {77, 0xf8dbf595},  {120, 0x3a2b8193},
        {121, 0x8561fef1},  {169, 0x393077cb},  {275, 0x15584248},  {276, 0x2e7ec658}, {624, 0x73b8bf5d},
        {863, 0x4fa495a4},  {864, 0xfad55384},  {865, 0x39914079},  {877, 0x8f774a62}, {878, 0x7e5b591f},
        {1311, 0x94bb1235}, {1444, 0xfe220246}, {1445, 0x01532fff},
    };
    for (const Known &k : known)
    {
        EXPECT_EQ(PluginEngineAPITable::GetSlotIdentifier(k.slot), k.identifier) << "slot " << k.slot;
        EXPECT_EQ(PluginEngineAPITable::FindSlot(k.identifier), k.slot) << "slot " << k.slot;
    }
    // The named constants are compared with the same literals as slots 1, 169 and 1445 above,
    // which ties each name to its position.
    EXPECT_EQ(kNativeAPI_animation_setCurrentClip, 0x0c0b94c3u);
    EXPECT_EQ(kNativeAPI_debug_drawLine, 0x393077cbu);
    EXPECT_EQ(kNativeAPI_xml_createFromResource, 0x01532fffu);
    // Slots count from 1. Both numbers just outside the range answer 0 instead of reading past the
    // table.
    EXPECT_EQ(PluginEngineAPITable::GetSlotIdentifier(0), 0u);
    EXPECT_EQ(PluginEngineAPITable::GetSlotIdentifier(kSlotCount + 1), 0u);
}

// Every identifier the function list gives is the one compiled in at its slot, and every
// slot the list leaves open got a value of its own.
TEST(PluginEngineAPITable, CompiledTableMatchesTheFunctionList)
{
    const char *root = std::getenv("QEL_SOURCE_ROOT");
    // Stops the test here when the variable is unset, because building a std::string from a null
    // pointer is undefined.
    ASSERT_NE(root, nullptr);
    std::ifstream list(std::string(root) + "/tools/nativeapi/functions.txt");
    ASSERT_TRUE(list.good());
    std::string line;
    u32 rows = 0, given = 0;
    while (std::getline(list, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        u32 slot = 0;
        std::string function, identifier;
        fields >> slot >> function >> identifier;
        ++rows;
        // Rows must be numbered 1, 2, 3 without gaps or swaps. Together with the row count after
        // the loop this gives each slot exactly one row.
        EXPECT_EQ(slot, rows);
        // A dash marks a slot whose identifier the list leaves open. It counts as a row but has
        // nothing to compare.
        if (identifier != "-")
        {
            ++given;
            EXPECT_EQ(PluginEngineAPITable::GetSlotIdentifier(slot),
                      (u32)std::strtoul(identifier.c_str(), nullptr, 16))
                << function;
        }
    }
    EXPECT_EQ(rows, kSlotCount);
    // A lower bound, so more identifiers may be filled in later, while a list that lost its values
    // cannot pass by having nothing left to compare.
    EXPECT_GE(given, 262u);
}

TEST(PluginEngineAPITable, EachIdentifierFillsItsOwnSlot)
{
    PluginEngineAPITable table;
    for (u32 slot = 1; slot <= kSlotCount; ++slot)
        EXPECT_EQ(table.GetSlot(slot), nullptr) << "slot " << slot << " of a new table";
    // All slots are filled before any is read back, so a registration that also overwrote a
    // neighbour would show.
    for (u32 slot = 1; slot <= kSlotCount; ++slot)
        table.RegisterFunction(PluginEngineAPITable::GetSlotIdentifier(slot), Marker(slot));
    for (u32 slot = 1; slot <= kSlotCount; ++slot)
    {
        EXPECT_EQ(table.GetSlot(slot), Marker(slot)) << "slot " << slot;
        // The first check goes through the accessor, this one through the raw layout that plug-ins
        // rely on. A member added before the slots would break only this one.
        EXPECT_EQ(ReadByPosition(table, slot), Marker(slot)) << "slot " << slot;
    }
    EXPECT_EQ(table.GetSlot(0), nullptr);
    EXPECT_EQ(table.GetSlot(kSlotCount + 1), nullptr);
}

TEST(PluginEngineAPITable, UnknownRepeatedAndNullRegistrations)
{
    PluginEngineAPITable table;
    table.RegisterFunction(kNativeAPI_animation_setCurrentClip, Marker(1));
    table.RegisterFunction(kNativeAPI_xml_createFromResource, Marker(2));
    table.RegisterFunction(0x94bb1235, Marker(3));

    // An identifier of no slot: nothing changes anywhere.
    NativeAPICallback before[kSlotCount];
    // The snapshot array counts from 0 and slots from 1, hence the minus one.
    for (u32 slot = 1; slot <= kSlotCount; ++slot)
        before[slot - 1] = table.GetSlot(slot);
    // The last two values are one above the identifier of slot 1 and one below that of slot 1445,
    // so a lookup that settles for the nearest entry would be caught.
    for (u32 identifier : {0u, 1u, 0xFFFFFFFFu, 0x0c0b94c4u, 0x01532ffeu})
        table.RegisterFunction(identifier, Marker(9));
    for (u32 slot = 1; slot <= kSlotCount; ++slot)
        EXPECT_EQ(table.GetSlot(slot), before[slot - 1]) << "slot " << slot;
    EXPECT_EQ(table.GetSlot(1), Marker(1));
    EXPECT_EQ(table.GetSlot(1445), Marker(2));
    EXPECT_EQ(table.GetSlot(1311), Marker(3));

    // The later registration wins; null is stored as null.
    table.RegisterFunction(0x94bb1235, Marker(4));
    EXPECT_EQ(table.GetSlot(1311), Marker(4));
    table.RegisterFunction(kNativeAPI_animation_setCurrentClip, nullptr);
    EXPECT_EQ(table.GetSlot(1), nullptr);
    EXPECT_EQ(table.GetSlot(1445), Marker(2));
}
