// ObjectModel: references, the model file's header and body, and destruction.
#include "EngineCore/HighLevel/Model/ObjectModel.h"

#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"

ObjectModel::ObjectModel()
    : state(0), flags(0), signatureKind((u8)Kernel::GetInstance()->GetDefaultResourceHeaderKind()),
      refCount(1), defaultObject(nullptr)
{
}

ObjectModel::~ObjectModel()
{
    if (defaultObject)
    {
        // Still this model's default object while it lets go, so it releases nothing here.
        Object *object = defaultObject;
        object->SetModel(nullptr);
        defaultObject = nullptr;
        object->Release();
    }
}

bool ObjectModel::ListReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified)
{
    return defaultObject && defaultObject->ListReferencedResources(type, list, onlyModified, false);
}

bool ObjectModel::ListReferencedModels(u32 value, Array<ObjectModel *> &models)
{
    return defaultObject && defaultObject->ListReferencedModels(value, models);
}

void ObjectModel::Release()
{
    if (--refCount != 0)
        return;
    if (ObjectModelFactory *factory = Kernel::GetInstance()->GetObjectModelFactory())
        factory->RemoveModel(this);
    QEL_DELETE(this);
}

bool ObjectModel::Load(File &file)
{
    String head, tail;
    const bool hasHead = name.SplitAtLastSlash(head, tail, false);
    Kernel *kernel = Kernel::GetInstance();
    const bool pushed = kernel->PushResourceFolder(hasHead ? head : String());
    const bool loaded = ReadBody(file);
    if (pushed)
        kernel->PopResourceFolder();
    return loaded;
}

namespace
{
// The signature and the header words after it; false, with the warning, for a signature
// that is none of the three.
bool ReadHeader(File &file, u8 &kind, u8 &version)
{
    kind = Resource::ReadSignature(file);
    if (kind == kSignatureUnknown)
    {
        Log::Warning(kLogLoadSave, "Trying to load a model file with a bad magic number");
        return false;
    }
    u32 reserved = 0;
    u8 reservedByte = 0;
    u16 reservedWord = 0;
    version = 0;
    file.ReadUInt32(&reserved);
    file.ReadByte(&version);
    file.ReadByte(&reservedByte);
    file.ReadUInt16(&reservedWord);
    return true;
}

// The smallest listed resource: its type byte and the count of an empty name.
constexpr u32 kMinReferenceBytes = 5;

// The references chunk at the cursor: a count, then a type byte and a name per resource.
bool ReadReferencesChunk(File &file, ResourceReferenceList &out)
{
    bool appended = false;
    const u32 chunkStart = file.GetCursor();
    u32 count = 0;
    if (file.BeginReadChunk() && file.ReadUInt32(&count))
    {
        const u32 left = file.GetChunkSize() - (file.GetCursor() - chunkStart - 4);
        if ((u64)count * kMinReferenceBytes > left)
        {
            Log::WarningF(kLogLoadSave, "Model file lists %u resources in %u bytes: references ignored",
                          count, left);
            count = 0;
        }
        for (u32 i = 0; i < count; ++i)
        {
            ResourceReference reference;
            if (!file.ReadByte(&reference.type) || !file.ReadString(reference.name))
                break;
            appended = out.AddUnique(reference) || appended;
        }
    }
    file.EndReadChunk();
    return appended;
}
} // namespace

bool ObjectModel::ReadReferencedResources(File &file, ResourceReferenceList &out)
{
    const u32 cursor = file.GetCursor();
    file.SetCursor(0);
    bool appended = false;
    u8 kind, version;
    if (ReadHeader(file, kind, version) && version > 5)
        appended = ReadReferencesChunk(file, out);
    file.SetCursor(cursor);
    return appended;
}

bool ObjectModel::ReadBody(File &file)
{
    u8 kind, version;
    if (!ReadHeader(file, kind, version))
        return false;
    signatureKind = kind;
    u32 reserved = 0;
    if (version == 0)
    {
        Log::Warning(kLogLoadSave, "Trying to load a model with an unknown file version number");
        return false;
    }
    if (version >= 6)
    {
        // The references serve preloading only; loading skips them.
        file.BeginReadChunk();
        file.EndReadChunk();
        file.ReadUInt32(&flags);
    }
    else
    {
        file.ReadUInt32(&reserved);
        file.ReadUInt32(&flags);
        String dropped;
        f32 values[4];
        if (version <= 3)
            file.ReadString(dropped);
        if (version <= 4)
            file.ReadBytes(values, sizeof(f32), 4);
    }
    // The default object's record is read by the object layer; the chunk must be there.
    const bool opened = file.BeginReadChunk();
    file.EndReadChunk();
    return opened;
}
