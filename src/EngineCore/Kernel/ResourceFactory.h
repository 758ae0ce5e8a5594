// ResourceFactory: the kernel's registry of resources by type id and name.
#pragma once

#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/String.h"

class Resource;

// Resource type ids (also the values of the "application" package's constants).
enum ResourceType : u32
{
    kResourceTexture = 1,
    kResourceMesh = 2,
    kResourceMaterial = 3,
    kResourceFont = 4,
    kResourceScript = 5,
    kResourceXMLTemplate = 6,
    kResourceAIModel = 8,
    kResourceAnimClip = 9,
    kResourceAnimBank = 10,
    kResourceSkeleton = 11,
    kResourceSound = 12,
    kResourceMusic = 13,
    kResourceParticleSystem = 14,
    kResourceHUDCursor = 15,
    kResourceMovie = 16,
    kResourceTextureClip = 17,
    kResourceSoundBank = 18,
    kResourceHUDTemplate = 19,
    kResourcePolygonTrail = 20,
    kResourceTextureCube = 21,
    kResourceRenderMap = 22,
    kResourceHeightMap = 23,
    kResourcePixelMap = 24,
};

// Name tables and temporary lists index resources without holding references; only the
// pending list of background loads holds one per entry. Main thread only.
class ResourceFactory
{
  public:
    static constexpr u32 kTypeCount = 25;
    static constexpr u32 kMaxExtensions = 8;
    static constexpr u32 kLastType = 24;

    typedef void (*Callback)(u32 type, const String &name, void *user);
    // Hears of each resource as it is freed, named or temporary, before it leaves the
    // factory's tables; its own class's parts are gone by then, so only its address and
    // type may be read. The layers above clear with it what they keep of the resource (a
    // script's handles on it), which the unregistered callback's type and name cannot name.
    typedef void (*FreedHook)(const Resource *resource, void *user);
    // Makes a new, unnamed resource of one class with one reference; false, storing null,
    // when it cannot.
    typedef bool (*Creator)(Resource **out);

    ResourceFactory();
    ~ResourceFactory();
    ResourceFactory(const ResourceFactory &) = delete;
    ResourceFactory &operator=(const ResourceFactory &) = delete;

    // The class of a type: each layer gives the factory the classes of its resource types
    // when it starts. Null takes the class away; types outside 1 to 24 are ignored.
    void SetCreator(u32 type, Creator creator);
    // A new, unnamed, unregistered resource with one reference; null for types without a
    // class.
    Resource *InstantiateResource(u32 type);
    // A new named resource the caller owns; `registerName` enters it in the name table.
    Resource *CreateNamedResource(u32 type, const String &name, bool registerName);
    Resource *CreateResource(u32 type, const String &name) { return CreateNamedResource(type, name, true); }
    // Creates and loads; the caller owns the one reference.
    Resource *LoadResource(u32 type, const String &name);
    // Found or loaded, with a reference added for the caller.
    Resource *GetResource(u32 type, const String &name);
    // Without adding a reference.
    Resource *FindResource(u32 type, const String &name) const;
    // A resource as a file names it: the stored name under the innermost folder of the
    // resource context, found or loaded through the context's factory with a reference for
    // the caller; null for an empty name, without a factory, or when it cannot be had.
    static Resource *GetStoredResource(u32 type, const String &storedName);
    Resource *CreateTemporaryResource(u32 type);
    Resource *CopyResourceFile(u32 type, const String &from, const String &to);

    // Background loads. False when the list cannot grow: the caller must then fail its
    // load, since nothing would keep the resource alive while its worker decodes.
    bool AddPendingResource(Resource *resource);
    void RemovePendingResource(Resource *resource);
    // Completes what finished; the number of entries left.
    u32 ReleasePendingResources();
    u32 GetPendingResourceCount() const { return pending.count; }

    bool RegisterNamedResource(Resource *resource);
    void UnregisterNamedResource(Resource *resource);
    bool RegisterTemporaryResource(Resource *resource);
    void UnregisterTemporaryResource(Resource *resource);

    void NotifyResourceModified(u32 type, const String &name);
    void SetResourceLoadedCallback(Callback function, void *user);
    void SetResourceUnregisteredCallback(Callback function, void *user);
    void SetResourceModifiedCallback(Callback function, void *user);
    void SetResourceFreedHook(FreedHook function, void *user);
    // Resource's destructor calls it.
    void NotifyResourceFreed(const Resource *resource);

    u32 GetTypeFromExtension(const String &extension);
    u32 GetTypeFromFileName(const String &fileName);
    static u8 GetLoadRank(u32 type);
    static bool IsStreamedType(u32 type) { return type == kResourceMovie; }

    // Type ids above 24 (from scripts) count nothing.
    u32 GetResourceCount(u32 type) const;
    u32 GetPersistentResourceCount() const;
    u32 GetTemporaryResourceCount() const;

    void Dump();
    void ReleaseAllResources();

    // "Resources/": the folder holding one sub-folder per type.
    const String &GetResourcesFolder() const { return rootFolder; }
    // Outside 1 to 24 these answer "Unknown/" and "xxx".
    const String &GetTypeFolder(u32 type) const;
    // The type's folder with '/' turned into ':' and padded to 16 characters, as the dumps
    // and the preload statistics print it.
    void GetTypeLabel(u32 type, String &label) const;
    u32 GetTypeExtensionCount(u32 type) const;
    // Empty past the type's count.
    const String &GetTypeExtension(u32 type, u32 index = 0) const;

  private:
    struct CallbackSlot
    {
        Callback function = nullptr;
        void *user = nullptr;
    };
    void RemoveNamedEntry(u32 type, u32 index);

    Array<Resource *, kMemResources> temporaryLists[kTypeCount];
    SortedHashTable<String, Resource *, kMemResources> nameTables[kTypeCount];
    Array<Resource *, kMemResources> pending;
    String rootFolder;
    String typeFolders[kTypeCount];
    u32 extensionCounts[kTypeCount];
    String extensions[kTypeCount][kMaxExtensions];
    String unknownFolder;
    String unknownExtension;
    String noExtension;
    Creator creators[kTypeCount];
    CallbackSlot loadedCallback;
    CallbackSlot unregisteredCallback;
    CallbackSlot modifiedCallback;
    FreedHook freedHook = nullptr;
    void *freedHookUser = nullptr;
};
