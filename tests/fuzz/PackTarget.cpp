// Fuzz targets of packs: a pack file opened as a pack (in place and read into memory), then
// every entry read whole, in windows, through the loader thread's read and by its sizes and
// checksum, and each path looked up as the file manager would; and a native plug-in's
// manifest, built into a pack beside the plug-in's files by the pack writer, opened as the
// player opens a pack (with a plug-in folder, which checks the manifest's signature blocks
// and extracts the plug-in), then read by the game's plug-in loader.
#include <cstring>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/FixedString.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Core/PluginSecurity.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"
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

namespace
{
// Stand-ins for the certificate and signature checks, which this engine refuses: they read
// what they are given and take it when its size is even, so that both a refused and an
// accepted plug-in are followed.
bool ReadAndTakeEven(u32 size, const void *bytes)
{
    static volatile u8 sum;
    for (u32 i = 0; i < size; ++i)
        sum = u8(sum + static_cast<const u8 *>(bytes)[i]);
    return size % 2 == 0;
}
bool CheckCertificate(const String &certificate, bool, bool)
{
    return ReadAndTakeEven(certificate.GetCharCount(), certificate.GetBuffer());
}
bool CheckSignature(const String &, const Buffer &signature, const Buffer &signedData)
{
    return ReadAndTakeEven(signature.GetSize(), signature.GetData()) &&
           ReadAndTakeEven(signedData.GetSize(), signedData.GetData());
}

// A game file of its own identifier, as the game writer writes it.
const std::string &GameFileBytes()
{
    static const std::string bytes = []
    {
        Game *game = Game::Create();
        std::string saved;
        if (game)
        {
            game->name = "Fuzz";
            game->SetIdentifier(0x1234ABCDu);
            if (game->Save())
                saved = TestTempDir::ReadFile(DataFolder() + "/Games/Fuzz.gam");
            game->Release();
        }
        return saved;
    }();
    return bytes;
}
} // namespace

void RunPluginManifest(const uint8_t *data, size_t size)
{
    InitEngine();
    PakFile builder;
    Buffer manifest, library, game;
    manifest.Append(u32(size), data);
    library.Append(16, "\x7f"
                       "ELF not a library");
    game.Append(u32(GameFileBytes().size()), GameFileBytes().data());
    builder.AddSourceData(String("Games/Fuzz.gam"), game, false);
    builder.AddSourceData(String("Plugins/Fuzz/Manifest.xml"), manifest, false);
    builder.AddSourceData(String("Plugins/Fuzz/Contents/BlackBerry/libFuzz.so"), library, false);
    builder.AddSourceData(String("Plugins/Fuzz/Contents/Linux/libFuzz.so"), library, true);
    builder.AddSourceData(String("Plugins/Fuzz/Data/readme.txt"), manifest, true);
    builder.SetPath(String("plugin"));
    String folder(DataFolder().c_str());
    if (!builder.Build(String(""), folder, false, true))
        return;
    PluginSecurity::SetChecks(CheckCertificate, CheckSignature);
    for (u32 embedded : {0u, 1u})
    {
        Kernel::GetInstance()->SetEmbedded(embedded);
        PakFile pack;
        String gameName("Games/");
        String plugins((DataFolder() + "/Extracted/").c_str());
        if (!pack.Open(String((DataFolder() + "/plugin.qmk").c_str()), false, &gameName, String("gam"), 0,
                       &plugins, false))
            continue;
        Game *loader = Game::Create();
        if (!loader)
            continue;
        loader->SetPluginsFolder(plugins);
        loader->LoadNativePlugin(String("Fuzz"));
        loader->Release();
    }
    Kernel::GetInstance()->SetEmbedded(0);
    PluginSecurity::SetChecks(nullptr, nullptr);
}
} // namespace fuzz
