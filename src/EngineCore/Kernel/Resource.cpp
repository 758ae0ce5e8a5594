// Resource: the base's defaults, the modified flag and the path of a resource's saved file.
#include "EngineCore/Kernel/Resource.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// Names of imported resources may carry this in front; saved files are named without it.
const char kImportMarker[] = "@@ImPOrT@@";
const u32 kImportMarkerLength = sizeof(kImportMarker) - 1;
} // namespace

Resource::Resource(u32 type)
    : type(type), flags(0), headerKind((u8)Kernel::GetInstance()->GetDefaultResourceHeaderKind())
{
}

Resource::~Resource()
{
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    if (factory)
    {
        if (flags & kFlagNamed)
            factory->UnregisterNamedResource(this);
        else
            factory->UnregisterTemporaryResource(this);
    }
}

bool Resource::IsModified() const
{
    return (flags & kFlagModified) != 0;
}

bool Resource::GetReferencedResources(u32, ResourceReferenceList &, bool)
{
    return false;
}

u32 Resource::GetDeviceMemorySize() const
{
    return 0;
}

u32 Resource::GetMemorySize() const
{
    return sizeof(Resource);
}

bool Resource::IsBackgroundLoading() const
{
    return false;
}

bool Resource::FinishBackgroundLoad()
{
    return true;
}

void Resource::SetName(const String &newName)
{
    name.Assign(newName);
}

bool Resource::IsValid() const
{
    return true;
}

bool Resource::CopyAs(const String &)
{
    return false;
}

void Resource::SetModified(bool modified)
{
    if (!modified)
    {
        flags &= ~kFlagModified;
        return;
    }
    flags |= kFlagModified;
    if (ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory())
        factory->NotifyResourceModified(type, name);
}

bool Resource::CheckSavable() const
{
    if (name.IsEmpty())
    {
        Log::Warning(kLogLoadSave, "Trying to save a resource with no file name");
        return false;
    }
    if (!(flags & kFlagSavable))
    {
        Log::Warning(kLogLoadSave, "Trying to save a resource that cannot be saved");
        return false;
    }
    return true;
}

bool Resource::OpenFileForSave(File &file, u32 mode)
{
    if (!CheckSavable())
        return false;
    // Before the kernel's start-up there are no type folders to save under.
    const ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    if (!factory)
        return false;
    const char *fileName = name.GetBuffer();
    if (name.BeginsWith(String(kImportMarker)))
        fileName += kImportMarkerLength;
    String path(Kernel::GetInstance()->GetDataPath());
    path.Append(factory->GetResourcesFolder());
    path.Append(factory->GetTypeFolder(type));
    path.AppendText(fileName);
    path.AppendChar('.');
    path.Append(factory->GetTypeExtension(type));
    return file.OpenForWrite(path.GetBuffer(), mode != 0, 1048576);
}
