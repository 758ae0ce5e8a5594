// ObjectModel: references, the model file's header and body, saving, the default object
// and destruction.
#include "EngineCore/HighLevel/Model/ObjectModel.h"

#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// The initial capacity of a model file being written.
constexpr u32 kSaveCapacity = 0x100000;
// Files older than this are written anew in the current version after loading.
constexpr u8 kOldestKeptVersion = 3;
} // namespace

// The count starts at one, so the creator already holds a reference and owes one Release. The
// signature kind is a default that ReadBody replaces with the one found in the file.
ObjectModel::ObjectModel()
    : state(0), flags(0), signatureKind((u8)ResourceContext::Get().defaultHeaderKind), refCount(1),
      defaultObject(nullptr)
{
}

ObjectModel::~ObjectModel()
{
    if (defaultObject)
    {
        // Still this model's default object while it lets go, so it releases nothing here.
        Object *object = defaultObject;
        // The order matters: the object drops its model while defaultObject still points to it,
        // then the field is cleared, and only then is the model's reference to the object given
        // up.
        object->SetModel(nullptr);
        defaultObject = nullptr;
        object->Release();
    }
}

bool ObjectModel::ListReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified)
{
    // Without a default object there is nothing to list and the result is false.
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
    // The factory is told before the delete, while the pointer it receives still refers to a live
    // model. A missing factory is tolerated.
    if (ObjectModelFactory *factory = WorldContext::Get().objectModelFactory)
        factory->RemoveModel(this);
    QEL_DELETE(this);
}

// Reads the signature and then eight bytes: a 32-bit word, the version byte, one more byte and a
// 16-bit word. Only the kind and version are passed on. SaveFile writes the same order, so the two
// must change together.
bool ObjectModel::ReadHeader(File &file, u8 &kind, u8 &version)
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
    // Preset to zero, a value that ReadBody rejects as an unknown version.
    version = 0;
    file.ReadUInt32(&reserved);
    file.ReadByte(&version);
    file.ReadByte(&reservedByte);
    file.ReadUInt16(&reservedWord);
    return true;
}

bool ObjectModel::Load(File &file)
{
    String head, tail;
    const bool hasHead = name.SplitAtLastSlash(head, tail, false);
    // The folder part of the model's name is current while the body is read. A name without a
    // slash pushes an empty folder.
    const bool pushed = ResourceContext::Get().PushFolder(hasHead ? head : String());
    u8 version = 0;
    const bool loaded = ReadBody(file, version);
    // Popped before the result is examined, so a failed read also leaves the folder stack
    // balanced.
    if (pushed)
        ResourceContext::Get().PopFolder();
    if (!loaded)
        return false;
    // Runs before the possible save. With the limit at 3, versions 1 and 2 are rewritten while
    // version 3 is kept as it is. The outcome of that save does not change the result of loading.
    FixLoopingReferences();
    if (version < kOldestKeptVersion)
        SaveFile();
    return true;
}

bool ObjectModel::LoadFile()
{
    ObjectModelFactory *factory = WorldContext::Get().objectModelFactory;
    String path;
    // An unnamed model has no file, and only the factory can turn a name into a path.
    if (name.IsEmpty() || !factory || !factory->BuildModelFilePath(name, path))
        return false;
    File file;
    if (!file.OpenForRead(path.GetBuffer(), true, " ", true, 0, false))
        return false;
    const bool loaded = Load(file);
    file.Close();
    return loaded;
}

bool ObjectModel::ReadBody(File &file, u8 &version)
{
    u8 kind;
    if (!ReadHeader(file, kind, version))
        return false;
    signatureKind = kind;
    if (version == 0)
    {
        Log::Warning(kLogLoadSave, "Trying to load a model with an unknown file version number");
        return false;
    }
    // The layout before the object chunk depends on the version. From 6 on it is a chunk of
    // references, then the flags. Version 5 has a spare word and the flags, version 4 adds four
    // floats after them, and versions 1 to 3 have a string before those floats. The old values are
    // read only to move the file position past them.
    if (version >= 6)
    {
        // The references serve preloading only; loading skips them.
        file.SkipChunk();
        file.ReadUInt32(&flags);
    }
    else
    {
        u32 reserved = 0;
        file.ReadUInt32(&reserved);
        file.ReadUInt32(&flags);
        String dropped;
        f32 values[4];
        if (version <= 3)
            file.ReadString(dropped);
        if (version <= 4)
            file.ReadBytes(values, sizeof(f32), 4);
    }
    if (!file.EnterReadChunk())
        return false;
    // An empty chunk, or a model without a default object, still counts as a successful load.
    // After a record is read, the ID is reset and the object is tied to this model again, since
    // WriteBody saves it without a model.
    if (file.GetChunkSize() != 0 && defaultObject)
    {
        defaultObject->LoadRecord(file);
        defaultObject->SetID(0);
        defaultObject->SetModel(this);
    }
    file.EndReadChunk();
    return true;
}

namespace
{
// Depth first over the group children below `object`.
u32 ClearModelBelow(Object *object, ObjectModel *model)
{
    // Counts the cleared links in the whole subtree. If a group holds A and a group B, and both A
    // and B's child C name the model, the result is 2. An object without group attributes ends the
    // descent.
    u32 fixed = 0;
    const ObjectGroupAttributes *group = object->GetGroupAttributes();
    for (u32 i = 0; group && i < group->GetChildCount(); ++i)
    {
        Object *child = group->GetChildAt(i);
        if (child->GetModel() == model)
        {
            child->SetModel(nullptr);
            Log::WarningF(kLogLoadSave, "Model '%s' had an integrity problem (looping references): fixed.",
                          model->GetName().GetBuffer());
            ++fixed;
        }
        // Descends even into a child that was just cleared, as deeper objects may name the model
        // too.
        fixed += ClearModelBelow(child, model);
    }
    return fixed;
}
} // namespace

u32 ObjectModel::FixLoopingReferences()
{
    // The default object itself names this model on purpose; only the objects of its tree
    // would make the model hold itself.
    return defaultObject ? ClearModelBelow(defaultObject, this) : 0;
}

bool ObjectModel::SaveFile()
{
    ObjectModelFactory *factory = WorldContext::Get().objectModelFactory;
    String path;
    if (name.IsEmpty() || !factory || !factory->BuildModelFilePath(name, path))
        return false;
    File file;
    if (!file.OpenForWrite(path.GetBuffer(), true, kSaveCapacity))
        return false;
    // Uses the kind remembered from loading, so a rewritten file keeps its signature kind.
    Resource::WriteSignature(file, signatureKind);
    file.WriteUInt32(0);
    file.WriteByte(kFileVersion);
    file.WriteByte(0);
    file.WriteUInt16(0);
    const bool written = WriteBody(file);
    // Close comes first in the condition so that the file is closed even when the body failed.
    return file.Close() && written;
}

bool ObjectModel::WriteBody(File &file)
{
    // Looping links are cleared before references are gathered and the tree is saved, so neither
    // step meets them.
    FixLoopingReferences();
    ResourceReferenceList references;
    // This list becomes the leading chunk, which ReadBody skips. Without a default object it is
    // written with a count of zero.
    if (defaultObject)
        defaultObject->ListReferencedResources(Resource::kAllTypes, references, false, true);
    file.BeginWriteChunk();
    file.WriteUInt32(references.count);
    for (u32 i = 0; i < references.count; ++i)
    {
        file.WriteByte(references.items[i].type);
        file.WriteString(Resource::GetWrittenName(references.items[i].name));
    }
    file.EndWriteChunk();
    file.WriteUInt32(flags);
    file.BeginWriteChunk();
    bool saved = false;
    if (defaultObject)
    {
        // The record names no model: the model is its file.
        Object *object = defaultObject;
        object->SetID(0);
        // The extra reference holds the object while its model link is taken away and restored.
        // SetModel(this) must follow the save whether or not it succeeded.
        object->AddRef();
        object->SetModel(nullptr);
        saved = object->Save(file);
        object->SetModel(this);
        object->Release();
    }
    else
        Log::WarningF(kLogLoadSave, "Trying to save model '%s' without default object", name.GetBuffer());
    // The chunk is closed even when nothing was saved, which keeps the file's structure whole, but
    // the result is then false.
    file.EndWriteChunk();
    return saved;
}

// Copies into the existing default object and fails if there is none. The placement, the user flag
// and the ID belong to the source instance, so they are reset afterwards, even when the copy
// reports failure.
bool ObjectModel::CreateDefaultObjectFrom(const Object &object)
{
    if (!defaultObject)
        return false;
    const bool copied = defaultObject->CopyFrom(object, false);
    defaultObject->transform.SetTranslation({0.0f, 0.0f, 0.0f}, Transform::kParentSpace);
    // The identity quaternion, with w last, means no rotation.
    defaultObject->transform.SetRotation({0.0f, 0.0f, 0.0f, 1.0f}, Transform::kParentSpace);
    defaultObject->flags &= ~Object::kFlagUserObject;
    defaultObject->SetID(0);
    return copied;
}
