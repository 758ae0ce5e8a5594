// ResourceFactory: the type table, creation of resources by type and their index by name.
#include "EngineCore/Kernel/ResourceFactory.h"

#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
struct TypeFiles
{
    const char *folder;
    const char *extension;
};

// Per type id: the folder under the resources folder and the extension of its files.
const TypeFiles kTypeFiles[ResourceFactory::kTypeCount] = {
    {"", ""},
    {"Textures/", "tga"},
    {"Meshes/", "msh"},
    {"Materials/", "mat"},
    {"Fonts/", "fnt"},
    {"Scripts/", "lua"},
    {"XML/", "xml"},
    {"", ""},
    {"AIModels/", "aim"},
    {"AnimClips/", "ani"},
    {"AnimBanks/", "anb"},
    {"Skeletons/", "ske"},
    {"Sounds/", "snd"},
    {"Musics/", "mus"},
    {"Particles/", "par"},
    {"Cursors/", "cur"},
    {"Movies/", "ogg"},
    {"TextureClips/", "txc"},
    {"SoundBanks/", "snb"},
    {"HUD/", "hud"},
    {"Trails/", "tra"},
    {"TextureCubes/", "tcm"},
    {"RenderMaps/", "rmp"},
    {"HeightMaps/", "hmp"},
    {"PixelMaps/", "pmp"},
};
} // namespace

ResourceFactory::ResourceFactory()
    : rootFolder("Resources/"), unknownFolder("Unknown/"), unknownExtension("xxx"), modifiedCallback(nullptr),
      modifiedUser(nullptr)
{
    for (u32 type = 0; type < kTypeCount; ++type)
    {
        folders[type].AssignText(kTypeFiles[type].folder);
        extensions[type].AssignText(kTypeFiles[type].extension);
    }
}

ResourceFactory::~ResourceFactory() {}

Resource *ResourceFactory::InstantiateResource(u32 type)
{
    switch (type)
    {
    case kResourceXMLTemplate:
    {
        XMLTemplate *resource = nullptr;
        return XMLTemplate::Create(resource) ? resource : nullptr;
    }
    default:
        return nullptr;
    }
}

Resource *ResourceFactory::FindResource(u32 type, const String &name) const
{
    if (type >= kTypeCount)
        return nullptr;
    u32 index;
    if (!named[type].Find(name, index))
        return nullptr;
    return named[type].values.items[index];
}

Resource *ResourceFactory::GetResource(u32 type, const String &name)
{
    if (name.IsEmpty())
    {
        Log::Warning(kLogNone, "Bad resource file name");
        return nullptr;
    }
    if (Resource *found = FindResource(type, name))
    {
        found->AddRef();
        return found;
    }
    Resource *resource = InstantiateResource(type);
    if (resource)
    {
        resource->SetName(name);
        resource->SetFlag(Resource::kFlagNamed, true);
        if (!RegisterNamedResource(resource) || !resource->Load())
        {
            resource->Release();
            resource = nullptr;
        }
    }
    if (!resource)
    {
        Log::WarningF(kLogNone, "Could not load resource '%s'", name.GetBuffer());
        return nullptr;
    }
    resource->SetFlag(Resource::kFlagLoaded, true);
    return resource;
}

bool ResourceFactory::RegisterNamedResource(Resource *resource)
{
    u32 type = resource->GetType();
    if (type >= kTypeCount)
        return false;
    return named[type].Add(resource->GetName(), resource);
}

void ResourceFactory::UnregisterNamedResource(Resource *resource)
{
    u32 type = resource->GetType();
    u32 index;
    // Only the entry of this very resource: a second one of the same name was refused.
    if (type < kTypeCount && named[type].Find(resource->GetName(), index) &&
        named[type].values.items[index] == resource)
        named[type].RemoveAt(index);
}

bool ResourceFactory::RegisterTemporaryResource(Resource *resource)
{
    u32 type = resource->GetType();
    return type < kTypeCount && temporary[type].Add(resource) != 0xFFFFFFFFu;
}

void ResourceFactory::UnregisterTemporaryResource(Resource *resource)
{
    u32 type = resource->GetType();
    if (type < kTypeCount)
        temporary[type].Remove(resource);
}

void ResourceFactory::NotifyResourceModified(u32 type, const String &name)
{
    if (modifiedCallback)
        modifiedCallback(type, name, modifiedUser);
}

void ResourceFactory::SetResourceModifiedCallback(Callback callback, void *user)
{
    modifiedCallback = callback;
    modifiedUser = user;
}

const String &ResourceFactory::GetTypeFolder(u32 type) const
{
    if (IsKnownType(type))
        return folders[type];
    Log::Warning(kLogNone, "Unknown resource type");
    return unknownFolder;
}

const String &ResourceFactory::GetTypeExtension(u32 type) const
{
    if (IsKnownType(type))
        return extensions[type];
    Log::Warning(kLogNone, "Unknown resource type");
    return unknownExtension;
}
