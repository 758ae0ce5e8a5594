// Fuzz target of the edition data reader: a ".edf" file loaded into a table, its values
// read through every view, then written and read back, which must give the same bytes.
#include "EngineCore/HighLevel/Rendering/EditionData.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
namespace
{
// Every view of every value: none may read a payload as a kind it is not.
void ReadEveryView(const EditionData &table)
{
    u32 sum = 0;
    for (u32 i = 0; i < table.GetEntryCount(); ++i)
    {
        const EditionValue &value = table.GetValueAt(i);
        sum += value.GetString().GetLength() + value.GetUInt8() + value.GetUInt16() + value.GetUInt32() +
               u32(value.GetInt8()) + u32(value.GetInt16()) + u32(value.GetInt32()) +
               u32(value.GetFloat() != 0) + value.GetStringArray().count + value.GetUInt8Array().count +
               value.GetUInt16Array().count + value.GetUInt32Array().count + value.GetInt8Array().count +
               value.GetInt16Array().count + value.GetInt32Array().count + value.GetFloatArray().count;
    }
    volatile u32 sink = sum;
    (void)sink;
}

std::string Saved(EditionData &table, const char *relative)
{
    const std::string path = DataFolder() + "/" + relative;
    if (!table.Save(String(path.c_str())))
        __builtin_trap();
    return TestTempDir::ReadFile(path);
}
} // namespace

void RunEditionFile(const uint8_t *data, size_t size)
{
    InitEngine();
    const std::string path = WriteDataFile("fuzz.edf", data, size);
    EditionData table;
    if (!table.Load(String(path.c_str())))
        return;
    ReadEveryView(table);
    const std::string first = Saved(table, "fuzz-first.edf");
    EditionData back;
    if (!back.Load(String((DataFolder() + "/fuzz-first.edf").c_str())) || back.HoldsUnreadFile() ||
        back.GetEntryCount() != table.GetEntryCount())
        __builtin_trap();
    if (Saved(back, "fuzz-second.edf") != first)
        __builtin_trap();
}
} // namespace fuzz
