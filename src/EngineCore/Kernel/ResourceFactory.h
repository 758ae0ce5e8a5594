// ResourceFactory: the kernel's registry of resources: type ids, folders and extensions,
// creation by type, loading by name, and the index of what is loaded.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/String.h"

class Resource;

// Resource type ids; they are also the values of the script constants that name them.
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

// The name tables and temporary lists index resources without holding references: a
// resource leaves them from its destructor. Main thread only.
class ResourceFactory
{
  public:
    // Type ids 0 to 24.
    static const u32 kTypeCount = 25;
    typedef void (*Callback)(u32 type, const String &name, void *user);

    ResourceFactory();
    ~ResourceFactory();
    ResourceFactory(const ResourceFactory &) = delete;
    ResourceFactory &operator=(const ResourceFactory &) = delete;

    // A new, unnamed and unindexed resource of the type's class; null for a type without
    // one, or when memory is exhausted.
    Resource *InstantiateResource(u32 type);
    // The resource of that type and name, found or loaded, with a reference for the
    // caller; null for an empty name or a failed load (both logged).
    Resource *GetResource(u32 type, const String &name);
    // The loaded resource, without a new reference; null when none.
    Resource *FindResource(u32 type, const String &name) const;

    bool RegisterNamedResource(Resource *resource);
    void UnregisterNamedResource(Resource *resource);
    bool RegisterTemporaryResource(Resource *resource);
    void UnregisterTemporaryResource(Resource *resource);

    void NotifyResourceModified(u32 type, const String &name);
    void SetResourceModifiedCallback(Callback callback, void *user);

    // "Resources/": the folder holding one sub-folder per type.
    const String &GetResourcesFolder() const { return rootFolder; }
    // The type's folder ("XML/") and the extension of its files ("xml"); a type outside
    // 1 to 24 logs "Unknown resource type" and gives "Unknown/" and "xxx".
    const String &GetTypeFolder(u32 type) const;
    const String &GetTypeExtension(u32 type) const;

  private:
    static bool IsKnownType(u32 type) { return type >= 1 && type < kTypeCount; }

    SortedHashTable<String, Resource *, kMemResources> named[kTypeCount];
    Array<Resource *, kMemResources> temporary[kTypeCount];
    String rootFolder;
    String folders[kTypeCount];
    String extensions[kTypeCount];
    String unknownFolder;
    String unknownExtension;
    Callback modifiedCallback;
    void *modifiedUser;
};
