// PakFile: the application pack (.qmk): its index, its scrambled and compressed entries.
#pragma once

#include <atomic>
#include <cstdio>

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/ProgressObject.h"
#include "EngineCore/LowLevel/Core/String.h"

class FilePlace;
struct FixedString;
class Mutex;
struct PakBuildWork;
struct PakIndexRecord;

// One index record of a pack; the source fields serve the writer only.
struct PakEntry
{
    enum Flags : u16
    {
        kShared = 1,      // points at the stored bytes of an earlier entry with the same contents
        kStored = 2,      // stored uncompressed, only its first 4096 bytes scrambled
        kContentCRC = 4,  // no earlier entry has this crc at another offset: the crc names the contents
        kInMemory = 0x10, // the data area was read into memory at open
    };

    String path;
    String sourcePath;
    Buffer sourceData;
    u32 offset;
    u32 storedSize;
    u32 size;
    u32 crc;
    u32 sourceCrc;
    u16 flags;

    PakEntry();
    PakEntry(const PakEntry &other);
    PakEntry &operator=(const PakEntry &other);
};

// The file starts (at a base offset inside a larger file, for packs the download cache
// holds) with a 25-byte header: u8 version, u32 8, the 8-character name, u32 check word
// (also the 4-byte XOR key), u32 entry count, u32 index end. The index follows, scrambled
// with the key; each record is u32 path length, the path, u32 offset, u32 stored size,
// u32 size, u32 crc of the stored bytes, u16 flags. Stored bytes of an entry stand at
// index end + offset. Entries are found by the CRC-32 of their path; the stored path is
// compared too, so two paths with the same CRC-32 never serve each other's bytes.
//
// Built on the opening thread, then handed to the file manager; from then on the entry
// table does not change and both the main thread and the file manager's loader thread
// read entries, every read of pack data taken under the file manager's pack data mutex.
class PakFile : public ProgressObject
{
  public:
    static constexpr u32 kHeaderSize = 25;
    static constexpr u32 kNameLength = 8;
    static constexpr u32 kRecordFixedSize = 22;
    static constexpr u32 kStoredScrambleLength = 4096;
    static constexpr u32 kAlternateKeyOffset = 0x101E;
    static constexpr u8 kCurrentVersion = 5;
    // The most a stored byte can unpack to: deflate's limit (a 258-byte match in two
    // one-bit codes), which is also above what the NRV2B packer of old packs reaches
    // (about 655 to 1).
    static constexpr u32 kMaxUnpackRatio = 1032;

    PakFile();
    ~PakFile() override;

    // Opens and indexes the pack. gameName (may be null): in, a folder prefix to remove;
    // out, the first entry ending in gameExtension without that prefix and extension.
    // pluginDirectory (may be null): where native plug-ins are extracted; cleared when
    // the pack holds none. loadIntoMemory reads the whole data area and closes the file.
    // Only a regular file is opened: a FIFO or a device is refused at once, never waited
    // on. A failed open may leave the file open: the owner destroys the object.
    bool Open(const String &path, bool alternatePack, String *gameName, const String &gameExtension,
              u32 baseOffset, String *pluginDirectory, bool loadIntoMemory);
    // The same of a place (FilePlace): a held one is opened in its folder, its name never
    // followed; the pack's path is then the place's as the system names it now.
    bool Open(const FilePlace &place, bool alternatePack, String *gameName, const String &gameExtension,
              u32 baseOffset, String *pluginDirectory, bool loadIntoMemory);
    // The same of a file open as `descriptor`, of which the pack holds a copy of its own (the
    // caller keeps and closes its own): nothing is reached by a name. `packPath` is the pack's
    // path, for messages.
    bool Open(int descriptor, const String &packPath, bool alternatePack, String *gameName,
              const String &gameExtension, u32 baseOffset, String *pluginDirectory, bool loadIntoMemory);
    // Leaves the file manager's list, empties the index and closes the file.
    void Close();

    // Main-thread read of an entry into `out` (whole when offset and length are 0, else a
    // window of a stored entry: offset 0 replaces `out`, a later window is appended).
    bool OpenFile(const String &path, Buffer &out, u32 *size, u32 offset, u32 length);
    // The loader thread's read, into buffers the caller has reserved: it never allocates.
    bool ReadEntry(const FixedString &path, Buffer &stored, Buffer &content, u32 offset, u32 length);
    // The path is `length` characters (a String's or a FixedString's, so the loader thread
    // asks without allocating).
    bool GetEntrySizes(const char *path, u32 length, u32 *storedSize, u32 *size);
    // The entry's crc when it identifies the contents, else 0.
    u32 GetEntryContentCRC(const String &path);

    void SetEnabled(bool value) { enabled.store(value, std::memory_order_release); }
    bool IsEnabled() const { return enabled.load(std::memory_order_acquire); }
    bool IsKey(u32 value) const { return value == key; }

    // The mask XORed with the CRC-32 of a plug-in manifest's digest text gives the key the
    // plug-in's signatures are scrambled with. It must match the tool that signs the
    // plug-ins, so it is a setting; it holds for every pack opened afterwards.
    static constexpr u32 kDefaultPluginSignatureMask = 0x5A3C96E1;
    static void SetPluginSignatureMask(u32 mask);
    static u32 GetPluginSignatureMask();

    // Checks a pack file's header and index without keeping anything.
    static bool Validate(const String &path, bool alternatePack, u32 baseOffset);
    // Validate, and every entry's stored bytes against their CRC-32: the whole pack reads
    // as it was written. It reads the whole file.
    static bool CheckFile(const String &path, bool alternatePack, u32 baseOffset);
    static bool CheckFile(const FilePlace &place, bool alternatePack, u32 baseOffset);
    // The same of a file open as `descriptor`, read through a copy of it. False too when the
    // copy cannot be made (no descriptor left): the pack is then not known to be damaged,
    // which `readError` (when given) tells apart: the errno, 0 after a read.
    static bool CheckFile(int descriptor, bool alternatePack, u32 baseOffset, int *readError = nullptr);
    // Backslashes become slashes and one trailing slash goes.
    static void NormalizePath(String &path);

    // Writer: the entries to pack, from a host file or from bytes in memory; `store`
    // keeps them uncompressed (media that will be streamed). False when the path is
    // already an entry or memory runs out.
    bool AddSourceFile(const String &entryPath, const String &sourcePath, bool store);
    bool AddSourceData(const String &entryPath, const Buffer &data, bool store);
    // Writes the pack file for the entries added: `path`_`name`.qmk (.qme for the
    // alternate kind) in outputFolder, or in the data path when outputFolder is
    // empty (it is then set to that path).
    bool Build(const String &name, String &outputFolder, bool alternatePack, bool scramble);

    const String &GetPath() const { return path; }
    void SetPath(const String &value) { path.Assign(value); }
    // The prefix (a cache entry's name) the file manager strips before asking this pack.
    const String &GetRoot() const { return root; }
    void SetRoot(const String &value) { root.Assign(value); }
    u8 GetVersion() const { return version; }
    u32 GetKey() const { return key; }
    u32 GetEntryCount() const { return entries.values.count + collisions.count; }
    // Entries in table order, then those whose path shares another's CRC-32.
    const PakEntry *GetEntryAt(u32 index) const;

  private:
    // Open's work once the file is open: the pack takes `stream`.
    bool OpenFromStream(FILE *stream, bool alternatePack, String *gameName, const String &gameExtension,
                        u32 baseOffset, String *pluginDirectory, bool loadIntoMemory);
    const PakEntry *FindEntry(const char *relativePath, u32 length) const;
    const PakEntry *FindEntryNormalized(const char *relativePath, u32 length) const;
    const PakEntry *LookUp(const char *path, u32 length, bool normalize) const;
    PakEntry *MutableEntryAt(u32 index);
    bool AddSource(const String &entryPath, const String *sourcePath, const Buffer *data, bool store);

    // Steps of Open after the index is read and its records parsed: the plug-in manifests
    // and the game file noted in index order, the kept records entered into the tables in
    // key order, and the data area read whole when the pack lives in memory.
    void NoteManifestsAndGame(const Buffer &index, const Array<PakIndexRecord> &records, String *gameName,
                              const String &gameExtension);
    bool AddEntries(const Buffer &index, const Array<PakIndexRecord> &records, const Array<u32> &byKey,
                    bool loadIntoMemory);
    bool LoadDataIntoMemory();

    // The steps of Build, in its order: the output file's path; each entry's source read
    // and either shared with an earlier entry's identical contents or stored (compressed
    // unless it asks otherwise) in its temporary file, with its index record; the header
    // and the scrambled index written; the stored bytes appended in entry order.
    String GetBuildOutputPath(String &outputFolder, bool alternatePack) const;
    bool PackEntry(u32 index, PakBuildWork &work);
    bool ShareEarlierContents(u32 index, const Buffer &source, u32 sourceCrc);
    bool StoreEntryBytes(u32 index, const Buffer &source, u32 sourceCrc, PakBuildWork &work);
    bool WriteHeaderAndIndex(PakBuildWork &work, bool alternatePack);
    bool AppendStoredBytes(PakBuildWork &work);

    // Copies `count` stored bytes of the entry from `position` on; returns the count read.
    u32 ReadStored(const PakEntry &entry, u32 position, u32 count, u8 *out);
    // The whole entry, checked and unpacked; `stored` and `content` have the room.
    bool ReadWhole(const PakEntry &entry, Buffer &stored, Buffer &content, u32 *size, bool logFailures);
    u32 GetKeyPhase(const PakEntry &entry) const;
    // The entry's stored bytes lie in the pack, and its size is one they can unpack to.
    bool HasPlausibleSizes(const PakEntry &entry) const;
    void Unscramble(Buffer &buffer, u32 start, u32 count, u32 phase) const;

    // Native plug-ins found in the pack: extracts them under pluginDirectory.
    void OpenPlugins(bool alternatePack, const String *gameName, String &pluginDirectory);
    // The identifier in the game file's header, 0 when there is none.
    u32 ReadGameIdentifier(const String &gameName);
    // The manifest entries, in index order.
    bool FindManifestPaths(Array<String> &paths) const;
    // Checks the signature data behind the manifest's end marker (at `end`).
    bool IsPluginAccepted(const Buffer &manifest, u32 end, bool alternatePack, bool embedded);
    bool AppendSignedFileDigest(u32 fileKey, Buffer &signedData);
    // Writes the files of `folder` under `directory`, then drops them from the index.
    void ExtractPlugin(const String &folder, const String &directory);
    void RemoveEntry(const String &entryPath);

    FILE *file;
    u8 version;
    String name;
    u32 key;
    u32 baseOffset;
    u64 dataStart;
    u64 fileSize;
    std::atomic<bool> enabled;
    SortedHashTable<u32, PakEntry> entries;
    // Entries whose path has the CRC-32 of an earlier, different path.
    Array<PakEntry> collisions;
    // Keys of the index's plug-in manifests, in index order.
    Array<u32> manifestKeys;
    String path;
    String root;
    Buffer data;
};
