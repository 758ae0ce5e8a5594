// Fuzz target: a pack file. Opened as a pack (in place and read into memory), then every
// entry is read whole, in windows, through the loader thread's read and by its sizes and
// checksum, and each path is looked up as the file manager would.
#include <cstring>

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/FixedString.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
namespace
{
void ReadEveryEntry(PakFile &pack)
{
    Buffer stored, content;
    stored.Reserve(1 << 16);
    content.Reserve(1 << 16);
    for (u32 i = 0; i < pack.GetEntryCount(); ++i)
    {
        const PakEntry *entry = pack.GetEntryAt(i);
        String path(entry->path);
        Buffer out;
        u32 size = 0;
        pack.OpenFile(path, out, &size, 0, 0);
        // Streaming windows: the head, then the rest appended.
        Buffer window;
        if (pack.OpenFile(path, window, &size, 0, 4096))
            pack.OpenFile(path, window, &size, 4096, 1 << 20);
        FixedString fixed;
        fixed.Assign(path.GetBuffer());
        pack.ReadEntry(fixed, stored, content, 0, 0);
        pack.ReadEntry(fixed, stored, content, 0, 512);
        u32 storedSize = 0;
        pack.GetEntrySizes(path.GetBuffer(), path.GetCharCount(), &storedSize, &size);
        pack.GetEntryContentCRC(path);
        // The same path written the other ways the lookups accept.
        String variant(path);
        variant.ReplaceChar('/', '\\');
        variant.AppendChar('/');
        pack.GetEntrySizes(variant.GetBuffer(), variant.GetCharCount(), &storedSize, &size);
    }
}
} // namespace

void RunPack(const uint8_t *data, size_t size)
{
    InitEngine();
    const std::string path = WriteDataFile("fuzz.qmk", data, size);
    for (bool inMemory : {false, true})
    {
        PakFile pack;
        String gameName("Games/");
        const bool opened =
            pack.Open(String(path.c_str()), false, &gameName, String("gam"), 0, nullptr, inMemory);
        pack.SetEnabled(opened);
        if (opened)
            ReadEveryEntry(pack);
    }
    PakFile::Validate(String(path.c_str()), true, 0);
}
} // namespace fuzz
