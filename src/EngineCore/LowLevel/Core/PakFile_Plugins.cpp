// PakFile: native plug-ins carried in a pack: their manifests checked, their files extracted.
#include "EngineCore/LowLevel/Core/PakFile.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/ByteOrder.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogQuote.h"
#include "EngineCore/LowLevel/Core/PluginSecurity.h"
#include "EngineCore/LowLevel/Core/SHA1.h"

// A plug-in is a folder "Plugins/<name>/" of the pack holding "Manifest.xml" and the
// plug-in's files. The manifest is XML text that ends with "</manifest>"; one character
// after that marker, binary signature data may follow:
//   u32 block count, then per block: u32 type (23: signature), u32 n, n u32 keys of the
//   signed files (the CRC-32 of their entry paths), and, when n > 0, the signature: a u32
//   length and that many bytes when the manifest's certificate is written with
//   attributes, else 128 bytes (for the last block, the rest of the file).
// A signature covers the SHA-1 hex text of the manifest up to the character after its end
// marker, followed by the SHA-1 hex text of each signed file in the order listed.
namespace
{
const char kPluginsFolder[] = "Plugins/";
const u32 kPluginsFolderLength = 8;
const char kManifestFileName[] = "/Manifest.xml";
const u32 kManifestFileNameLength = 13;
const char kManifestEnd[] = "</manifest>";
const u32 kManifestEndLength = 11;
const char kCertificateOpen[] = "<certificate";
const u32 kCertificateOpenLength = 12;
const char kCertificateClose[] = "</certificate>";
const u32 kCertificateCloseLength = 14;
const char kPemBegin[] = "-----BEGIN CERTIFICATE-----\n";
const char kPemEnd[] = "\n-----END CERTIFICATE-----\n";
// The game factory's folder and extension of game files.
const char kGamesFolder[] = "Games/";
const char kGameFileExtension[] = ".gam";

const u32 kSignatureBlockType = 23;
const u32 kElementFormSignatureLength = 128;
// Signature bytes before this one are left as they are by the scrambling.
const u32 kSignatureScrambleStart = 5;
const u32 kNotFound = 0xFFFFFFFF;

// Files under "Contents/<platform>/" serve only that platform; the player's own platform,
// "BlackBerry", is never left out.
const char *const kOtherPlatforms[] = {"Windows", "WinCE", "Mac",       "Linux",   "XB360", "Symbian",
                                       "iOS",     "Wii",   "Angstrom",  "Android", "PSP",   "Palm",
                                       "PS3",     "NaCl",  "Marmalade", "3DS",     "Bada",  "Brew"};

std::atomic<u32> pluginSignatureMask(PakFile::kDefaultPluginSignatureMask);

bool HasEmbeddedNul(const String &text)
{
    return std::strlen(text.GetBuffer()) != text.GetCharCount();
}

bool EndsWith(const String &text, const char *suffix)
{
    const u32 length = text.GetCharCount(), suffixLength = (u32)std::strlen(suffix);
    return length >= suffixLength &&
           std::memcmp(text.GetBuffer() + length - suffixLength, suffix, suffixLength) == 0;
}

// The index's rule for manifest entries (the pack reader remembers their keys by it).
bool IsManifestEntryPath(const String &path)
{
    return path.GetCharCount() >= 7 && std::memcmp(path.GetBuffer(), "Plugins", 7) == 0 &&
           EndsWith(path, "Manifest.xml");
}

// "Plugins/<name>/Manifest.xml" with one plain folder name gives the folder "Plugins/<name>/".
// Any other manifest path would give a plug-in the files of its neighbours, or of a folder
// above its own, so it is no plug-in.
bool GetPluginFolder(const String &manifestPath, String &folder)
{
    const char *text = manifestPath.GetBuffer();
    const u32 length = manifestPath.GetCharCount();
    if (length <= kPluginsFolderLength + kManifestFileNameLength || HasEmbeddedNul(manifestPath) ||
        std::memcmp(text, kPluginsFolder, kPluginsFolderLength) != 0 ||
        !EndsWith(manifestPath, kManifestFileName))
        return false;
    const u32 nameLength = length - kPluginsFolderLength - kManifestFileNameLength;
    if (!FileUtils::IsPlainName(text + kPluginsFolderLength, nameLength))
        return false;
    folder = String::Left(manifestPath, length - kManifestFileNameLength + 1);
    return true;
}

bool IsForOtherPlatform(const String &entryPath)
{
    if (EndsWith(entryPath, ".a"))
        return true;
    for (const char *platform : kOtherPlatforms)
    {
        String folder("Contents/");
        folder.AppendText(platform);
        folder.AppendChar('/');
        if (entryPath.Find(folder.GetBuffer(), 0, String::kEndOfText, true, false) >= 0)
            return true;
    }
    return false;
}

bool IsBlank(u8 c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The certificate of the manifest proper (the bytes before `end`) as PEM text: the body
// between "<certificate>" (or "<certificate ...>", the attribute form) and
// "</certificate>" with every blank removed.
bool FindCertificate(const Buffer &manifest, u32 end, String &certificate, bool &attributeForm)
{
    const u8 *bytes = manifest.GetData();
    const u32 open = manifest.Find(kCertificateOpenLength, kCertificateOpen, 0);
    if (open == kNotFound || open + kCertificateOpenLength >= end)
        return false;
    u32 bodyStart = open + kCertificateOpenLength;
    attributeForm = bytes[bodyStart] != '>';
    if (attributeForm)
        bodyStart = manifest.Find(1, ">", bodyStart);
    if (bodyStart == kNotFound || bodyStart >= end)
        return false;
    ++bodyStart;
    const u32 close = manifest.Find(kCertificateCloseLength, kCertificateClose, bodyStart);
    if (close == kNotFound || close + kCertificateCloseLength > end)
        return false;
    certificate = kPemBegin;
    for (u32 i = bodyStart; i < close; ++i)
        if (!IsBlank(bytes[i]) && bytes[i] != 0)
            certificate.AppendChar((char)bytes[i]);
    certificate.AppendText(kPemEnd);
    return true;
}

void LogInvalidSignatureData()
{
    Log::Warning(kLogNone, "Failed to open plugin : invalid signature data");
}
} // namespace

void PakFile::SetPluginSignatureMask(u32 mask)
{
    pluginSignatureMask.store(mask, std::memory_order_relaxed);
}

u32 PakFile::GetPluginSignatureMask()
{
    return pluginSignatureMask.load(std::memory_order_relaxed);
}

void PakFile::OpenPlugins(bool alternatePack, const String *gameName, String &pluginDirectory)
{
    // The reads below go through the lookups, which answer only an enabled pack.
    const bool wasEnabled = IsEnabled();
    SetEnabled(true);

    // Each game's plug-ins get a folder of their own, named by the game identifier.
    if (!alternatePack && gameName && !gameName->IsEmpty())
        if (const u32 identifier = ReadGameIdentifier(*gameName))
        {
            pluginDirectory.Append(String::FromUInt(identifier, 16));
            pluginDirectory.AppendChar('/');
        }

    const bool embedded = FileContext::Get().embedded != 0;
    Array<String> manifests;
    FindManifestPaths(manifests);
    for (u32 i = 0; i < manifests.count; ++i)
    {
        const String &manifestPath = manifests.items[i];
        String folder;
        if (!GetPluginFolder(manifestPath, folder))
        {
            Log::WarningF(kLogNone, "Plugin is invalid : '%s' is not in a plugin folder",
                          LogQuote(manifestPath).GetText());
            continue;
        }
        Buffer manifest;
        if (!OpenFile(manifestPath, manifest, nullptr, 0, 0))
        {
            Log::WarningF(kLogNone, "Native plugin : failed to open %s", LogQuote(manifestPath).GetText());
            continue;
        }
        const u32 end = manifest.Find(kManifestEndLength, kManifestEnd, 0);
        if (end == kNotFound)
        {
            Log::Warning(kLogNone, "Plugin is invalid : cannot find manifest end marker");
            continue;
        }
        if (IsPluginAccepted(manifest, end, alternatePack, embedded))
            ExtractPlugin(folder, pluginDirectory);
    }

    // The game's plug-in loader looks in the "Plugins" folder of that directory.
    pluginDirectory.AppendText(kPluginsFolder);
    SetEnabled(wasEnabled);
}

u32 PakFile::ReadGameIdentifier(const String &gameName)
{
    // The game file starts with its signature (u32 3, then "NcP", "NcI" or "NcX") and a
    // version byte; from version 16 on the u32 game identifier follows.
    String gamePath(kGamesFolder);
    gamePath.Append(gameName);
    gamePath.AppendText(kGameFileExtension);
    Buffer bytes;
    if (!OpenFile(gamePath, bytes, nullptr, 0, 0) || bytes.GetSize() < 12)
        return 0;
    const u8 *header = bytes.GetData();
    if (ByteOrder::LoadU32LE(header) != 3 ||
        (std::memcmp(header + 4, "NcP", 3) != 0 && std::memcmp(header + 4, "NcI", 3) != 0 &&
         std::memcmp(header + 4, "NcX", 3) != 0))
        return 0;
    return header[7] > 15 ? ByteOrder::LoadU32LE(header + 8) : 0;
}

bool PakFile::FindManifestPaths(Array<String> &paths) const
{
    // The keys are in index order. A key can come back for another path of the same
    // CRC-32 (kept aside among the collisions): the manifests of that key are taken in turn.
    for (u32 i = 0; i < manifestKeys.count; ++i)
    {
        const u32 manifestKey = manifestKeys.items[i];
        u32 skip = 0;
        for (u32 j = 0; j < i; ++j)
            skip += manifestKeys.items[j] == manifestKey;
        const PakEntry *found = nullptr;
        u32 index;
        if (entries.Find(manifestKey, index) && IsManifestEntryPath(entries.values.items[index].path))
        {
            if (skip == 0)
                found = entries.values.items + index;
            else
                --skip;
        }
        for (u32 j = 0; !found && j < collisions.count; ++j)
        {
            const PakEntry &entry = collisions.items[j];
            if (CRC32::Compute(entry.path.GetCharCount(), entry.path.GetBuffer()) != manifestKey ||
                !IsManifestEntryPath(entry.path))
                continue;
            if (skip == 0)
                found = &entry;
            else
                --skip;
        }
        if (found && paths.Add(found->path) == 0xFFFFFFFF)
            return false;
    }
    return true;
}

bool PakFile::IsPluginAccepted(const Buffer &manifest, u32 end, bool alternatePack, bool embedded)
{
    const u8 *bytes = manifest.GetData();
    const u64 size = manifest.GetSize();
    const u64 markerEnd = (u64)end + kManifestEndLength;

    // Nothing signed: a standalone player takes the plug-in, an embedded client does not.
    if (size - markerEnd <= 3)
        return !embedded;

    String certificate;
    bool attributeForm = false;
    if (!FindCertificate(manifest, end, certificate, attributeForm))
        return false;

    // The digest covers the manifest and the one character after its end marker.
    const String digest = SHA1::ComputeHexDigestOfBytes((u32)(markerEnd + 1), bytes);
    if (digest.IsEmpty())
        return false;
    const u32 scrambleKey =
        CRC32::Compute(digest.GetCharCount(), digest.GetBuffer()) ^ GetPluginSignatureMask();
    const u8 keyBytes[4] = {(u8)scrambleKey, (u8)(scrambleKey >> 8), (u8)(scrambleKey >> 16),
                            (u8)(scrambleKey >> 24)};

    // Every block must lie inside the file and every signature block must pass; a plug-in
    // is taken only when at least one signature was checked.
    u64 position = markerEnd + 1;
    if (position + 4 > size)
    {
        LogInvalidSignatureData();
        return false;
    }
    const u32 blockCount = ByteOrder::LoadU32LE(bytes + position);
    position += 4;
    bool validated = false;
    for (u32 block = 0; block < blockCount; ++block)
    {
        if (position + 8 > size)
        {
            LogInvalidSignatureData();
            return false;
        }
        const u32 type = ByteOrder::LoadU32LE(bytes + position);
        const u32 keyCount = ByteOrder::LoadU32LE(bytes + position + 4);
        const u64 keysStart = position + 8;
        if (keyCount == 0)
        {
            position = keysStart;
            continue;
        }
        const u64 keysEnd = keysStart + 4ull * keyCount;
        if (keysEnd >= size)
        {
            LogInvalidSignatureData();
            return false;
        }
        u64 signatureStart = keysEnd;
        u64 signatureLength;
        if (attributeForm)
        {
            if (keysEnd + 4 > size)
            {
                LogInvalidSignatureData();
                return false;
            }
            signatureLength = ByteOrder::LoadU32LE(bytes + keysEnd);
            signatureStart += 4;
        }
        else
        {
            signatureLength = block + 1 == blockCount ? size - keysEnd : kElementFormSignatureLength;
        }
        if (signatureStart + signatureLength > size)
        {
            LogInvalidSignatureData();
            return false;
        }
        position = signatureStart + signatureLength;
        if (type != kSignatureBlockType)
            continue;

        Buffer signedData;
        if (!signedData.Append(digest.GetCharCount(), digest.GetBuffer()))
            return false;
        for (u32 i = 0; i < keyCount; ++i)
            if (!AppendSignedFileDigest(ByteOrder::LoadU32LE(bytes + keysStart + 4ull * i), signedData))
            {
                Log::Warning(kLogNone, "Failed to open plugin : a signed file is missing");
                return false;
            }

        Buffer signature;
        if (!signature.Append((u32)signatureLength, bytes + signatureStart))
            return false;
        if (!alternatePack && signature.GetSize() > kSignatureScrambleStart)
            signature.XorWithKey(4, keyBytes, kSignatureScrambleStart,
                                 signature.GetSize() - kSignatureScrambleStart, 0);
        if (signature.GetSize() == 0)
            continue;

        if (!PluginSecurity::ValidateCertificate(certificate, true, !embedded))
        {
            Log::Warning(kLogNone, "Failed to open plugin : cannot validate certificate.");
            return false;
        }
        if (!PluginSecurity::ValidateSignature(certificate, signature, signedData))
        {
            Log::Warning(kLogNone, "Failed to open plugin : cannot validate signature.");
            return false;
        }
        validated = true;
    }
    if (!validated)
        LogInvalidSignatureData();
    return validated;
}

bool PakFile::AppendSignedFileDigest(u32 fileKey, Buffer &signedData)
{
    u32 index;
    if (!entries.Find(fileKey, index))
        return false;
    Buffer contents;
    if (!OpenFile(entries.values.items[index].path, contents, nullptr, 0, 0))
        return false;
    const String digest = SHA1::ComputeHexDigestOfBytes(contents.GetSize(), contents.GetData());
    return !digest.IsEmpty() && signedData.Append(digest.GetCharCount(), digest.GetBuffer());
}

void PakFile::ExtractPlugin(const String &folder, const String &directory)
{
    Array<String> paths;
    for (u32 i = 0; i < entries.values.count + collisions.count; ++i)
    {
        const PakEntry *entry = GetEntryAt(i);
        if (entry->path.BeginsWith(folder) && paths.Add(entry->path) == 0xFFFFFFFF)
            return;
    }

    for (u32 i = 0; i < paths.count; ++i)
    {
        const String &entryPath = paths.items[i];
        String fullPath(directory);
        fullPath.Append(entryPath);
        // Every file stays inside the plug-in's folder: the folder is a plain name under
        // "Plugins/", and no part of the rest may climb out of it.
        if (HasEmbeddedNul(entryPath) || !FileUtils::IsSafeRelativePath(entryPath.GetBuffer()))
        {
            Log::WarningF(kLogNone,
                          "Native plugin : Failed to extract %s : the path leaves the plugin folder",
                          LogQuote(fullPath).GetText());
            continue;
        }
        if (IsForOtherPlatform(entryPath))
            continue;
        // The pack's files are content: written only where content may write (inside the
        // running game's folder once the player confines content), in the folder the walk
        // there ends in.
        Buffer contents;
        FilePlace folder, target;
        const FileContext &files = FileContext::Get();
        bool written = OpenFile(entryPath, contents, nullptr, 0, 0) &&
                       files.ReachContent(fullPath.GetDirectoryPart(true, true).GetBuffer(), folder, nullptr,
                                          FilePlace::Rule::kMakeFolders) &&
                       files.ReachContent(fullPath.GetBuffer(), target) && contents.SaveFile(target);
        if (written)
            Log::MessageF(kLogNone, "Native plugin : Extract %s", LogQuote(fullPath).GetText());
        else
            Log::WarningF(kLogNone, "Native plugin : Failed to extract %s", LogQuote(fullPath).GetText());
    }

    // The files now live on the host: the pack no longer serves them.
    for (u32 i = 0; i < paths.count; ++i)
        RemoveEntry(paths.items[i]);
}

void PakFile::RemoveEntry(const String &entryPath)
{
    const u32 entryKey = CRC32::Compute(entryPath.GetCharCount(), entryPath.GetBuffer());
    u32 index;
    if (entries.Find(entryKey, index) && entries.values.items[index].path.Compare(entryPath, true) == 0)
    {
        entries.RemoveAt(index);
        return;
    }
    for (u32 i = 0; i < collisions.count; ++i)
        if (collisions.items[i].path.Compare(entryPath, true) == 0)
        {
            collisions.RemoveAt(i);
            return;
        }
}
