// Resource: base of every loadable asset: type, name, flags, file paths and the file header.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Core/String.h"

class EditionData;
class File;
class Resource;

// The kinds of the signature String that opens every resource, game, scene and model file.
enum ResourceSignatureKind : u8
{
    kSignatureUnknown = 0,
    kSignatureNcP = 1,
    kSignatureNcI = 2,
    kSignatureNcX = 3,
};

// One resource named by another: its type id and name.
struct ResourceReference
{
    u8 type = 0;
    String name;
};

class ResourceReferenceList : public Array<ResourceReference, kMemResources>
{
  public:
    // False when an entry of the same type and name is listed. Otherwise appends a copy and
    // answers true, also when the list could not grow.
    bool AddUnique(const ResourceReference &reference);
    // AddUnique of {its type, its name}; false, listing nothing, with onlyModified for a
    // resource that is not modified.
    bool AddResource(const Resource &resource, bool onlyModified);
};

// The factory creates, names, loads and indexes resources; a resource reads and writes one
// file below the data path (or the extra search path). Main thread only.
class Resource : public RefCounted
{
  public:
    enum Flags : u32
    {
        kFlagLoaded = 1,
        kFlagSavable = 2,
        kFlagModified = 4,
        kFlagNamed = 8,
    };
    // Selects every type in GetReferencedResources.
    static constexpr u32 kAllTypes = 0x7fffffffu;
    // A name that begins with this is written without it.
    static constexpr const char *kImportPrefix = "@@ImPOrT@@";

    explicit Resource(u32 typeID);
    ~Resource() override;

    virtual bool IsModified() const { return (flags & kFlagModified) != 0; }
    virtual bool GetReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified);
    virtual u32 GetDeviceMemorySize() const { return 0; }
    virtual u32 GetMemorySize() const { return sizeof(Resource); }
    virtual bool Load() = 0;
    virtual bool Reload() = 0;
    virtual bool Save() = 0;
    virtual bool IsBackgroundLoading() const { return false; }
    // True when nothing is pending any more.
    virtual bool FinishBackgroundLoad() { return true; }
    // Assigns the name only; the factory names new resources before it indexes them.
    virtual void SetName(const String &newName);
    virtual bool IsValid() const { return true; }
    virtual bool CopyAs(const String &) { return false; }

    u32 GetType() const { return type; }
    const String &GetName() const { return name; }
    u32 GetFlags() const { return flags; }
    bool HasFlag(u32 flag) const { return (flags & flag) == flag; }
    void SetFlag(u32 flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
    u8 GetHeaderKind() const { return headerKind; }

    // True sets the modified flag and notifies the factory; false only clears it.
    void SetModified(bool modified);

    bool OpenFileForSave(File &file, bool binary);
    // `extension` null uses the type's first one; `dataPathOnly` skips the extra root.
    bool OpenFileForLoad(File &file, bool binary, const char *extension, bool dataPathOnly);
    // The path OpenFileForLoad opens: the root (the extra one when the file is there,
    // else the data path), the name's folder part, "Resources/", the type folder, the
    // name's file part and the extension. False, after a warning, for an empty name or
    // one that would leave the resource folders.
    bool GetLoadPath(String &path, const char *extension, bool dataPathOnly) const;
    // Opens the file for saving and writes the signature of the header kind and `version`.
    bool WriteHeader(File &file, u8 version);
    // Opens the file for loading, checks the signature (which sets the header kind) and
    // reads the version; a version above `highestVersion` warns and reads on.
    bool ReadHeader(File &file, u8 &version, u8 highestVersion);

    // A resource name as files hold it: without the import prefix.
    static String GetWrittenName(const String &name);

    // Reads the signature String: its kind for exactly "NcX", "NcI" or "NcP" (same length,
    // bytes and case), kSignatureUnknown for anything else.
    static u8 ReadSignature(File &file);
    // Writes the signature of a kind; any kind but kSignatureNcP and kSignatureNcI writes "NcX".
    static bool WriteSignature(File &file, u8 kind);

    // The ".edf" file beside the resource; false when no edition data is attached.
    bool LoadEditionData();
    bool SaveEditionData();
    // An editor attaches edition data; the resource owns and destroys it.
    void SetEditionData(EditionData *data);
    EditionData *GetEditionData() const { return editionData; }

  protected:
    // The resource's own file as a save writes it: where GetLoadPath reads it from the data
    // path, the folder part of the name as written in front of "Resources/" and the type's
    // folder, then the rest of the name and the type's first extension, so that what is
    // saved loads again. False as GetSaveStem.
    bool BuildFileSavePath(String &path) const;
    // The folder part of a file name and the rest of its path below a root.
    void SplitFilePath(const String &fileName, const char *extension, String &head, String &suffix) const;
    // A file beside it (edition data): the data path, "Resources/", the type's folder, the
    // whole name as written and `extension`. False as GetSaveStem.
    bool BuildSavePath(String &path, const char *extension) const;
    // False, with a warning, for a resource without a name or without the savable flag.
    bool CheckSavable() const;
    // Allocates and constructs a resource class for its create function; on failure logs
    // "Not enough memory to allocate <word>" and stores null.
    template <typename T, u32 category = kMemResources>
    static bool CreateInstance(Resource **out, const char *word)
    {
        T *resource = QEL_NEW(T, category);
        if (!resource)
            Log::ErrorF(kLogNone, "Not enough memory to allocate %s", word);
        *out = resource;
        return resource != nullptr;
    }
    // Load with the folder of the resource's name current, as when the factory loaded it,
    // so that the names its file holds are found beside it (what Reload does).
    bool LoadInOwnFolder();
    // Load of a class whose body is not interpreted here: the header is checked and the
    // file closed.
    bool LoadHeaderOnly(u8 highestVersion);
    // Load of a file without a header: it must open and hold at least one byte.
    bool LoadFileOnly(bool binary);

    u32 type;
    String name;
    u32 flags;

  private:
    // The name as written: without the import prefix. False, after a warning, when the
    // name would leave the resource folders.
    bool GetSaveStem(String &stem) const;

    EditionData *editionData;
    u8 headerKind;
};
