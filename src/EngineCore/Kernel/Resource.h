// Resource: base class of every loadable engine asset, named, typed and shared by reference.
#pragma once

#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Core/String.h"

class File;
class ResourceReferenceList;

// The factory names, indexes and loads resources; the destructor takes a resource out of
// the factory's index. Counts are touched by the main thread only.
class Resource : public RefCounted
{
  public:
    enum Flags : u32
    {
        kFlagLoaded = 1,
        kFlagSavable = 2,
        kFlagModified = 4,
        // Indexed by name in the factory; temporary resources are listed apart.
        kFlagNamed = 8,
    };

    explicit Resource(u32 type);
    ~Resource() override;

    virtual bool IsModified() const;
    // Appends the resources this one names; the base names none.
    virtual bool GetReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified);
    virtual u32 GetDeviceMemorySize() const;
    virtual u32 GetMemorySize() const;
    virtual bool Load() = 0;
    virtual bool Reload() = 0;
    virtual bool Save() = 0;
    virtual bool IsBackgroundLoading() const;
    // True once nothing is pending.
    virtual bool FinishBackgroundLoad();
    // Does not touch the factory's index: the factory names only resources it has not
    // indexed yet.
    virtual void SetName(const String &newName);
    virtual bool IsValid() const;
    virtual bool CopyAs(const String &newName);

    u32 GetType() const { return type; }
    const String &GetName() const { return name; }
    u32 GetFlags() const { return flags; }
    // Signature kind of the resource's file, 1 to 3: the kernel's default until a file is
    // read, and what the file is written with.
    u8 GetHeaderKind() const { return headerKind; }
    void SetFlag(u32 flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }

    // True sets the modified flag and tells the factory; false only clears it.
    void SetModified(bool modified);
    // Opens the resource's file for writing: the data path, the resources folder, the
    // type's folder, the name (less an import marker in front) and the type's extension.
    // Binary when `mode` is nonzero.
    bool OpenFileForSave(File &file, u32 mode);

  protected:
    // False, with a warning, for a resource without a name or without the savable flag.
    bool CheckSavable() const;

    u32 type;
    String name;
    u32 flags;
    u8 headerKind;
};
