// Object: the object record that scene files, model files and group blocks store objects as.
#include "EngineCore/HighLevel/Object/Object.h"

#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Object/ObjectAIController.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttribute.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// Records up to version 7 store a kind code where newer ones store the mask.
const u32 kKindCodeMasks[7] = {Object::kAttributeCamera, Object::kAttributeShape, Object::kAttributeGroup, 0,
                               Object::kAttributeLight,  Object::kAttributeSfx,   Object::kAttributeSensor};

void WriteVector(File &file, const Vector3 &v)
{
    file.WriteFloat(v.x);
    file.WriteFloat(v.y);
    file.WriteFloat(v.z);
}

void ReadVector(File &file, Vector3 &v)
{
    file.ReadKept(v.x);
    file.ReadKept(v.y);
    file.ReadKept(v.z);
}

// Sets `to` when `from` is set in the option bits, clears it otherwise.
void CopyOptionBit(u32 &flags, u32 from, u32 to)
{
    flags = (flags & from) ? (flags | to) : (flags & ~to);
}

// The records being read, one inside the other, and those dropped for lying deeper than the
// bound since the outermost one began: a hostile file of nested groups or models would
// otherwise recurse once per level until the stack runs out.
thread_local u32 recordDepth = 0;
thread_local u32 droppedRecords = 0;
} // namespace

bool Object::Save(File &file)
{
    DropStaleAttributeBits();
    file.WriteUInt32(attributeMask);
    file.WriteByte(kRecordVersion);
    file.WriteByte(0);
    file.WriteUInt16(0);
    file.WriteUInt32(id);
    file.WriteUInt32(flags);
    file.WriteFloat(activationInDistance);
    file.WriteFloat(clippingInDistance);
    file.WriteFloat(clippingOutDistance);
    file.WriteFloat(clippingFadeTime);
    file.WriteUInt32(transform.flags);
    WriteVector(file, transform.translation);
    file.WriteFloat(transform.rotation.x);
    file.WriteFloat(transform.rotation.y);
    file.WriteFloat(transform.rotation.z);
    file.WriteFloat(transform.rotation.w);
    WriteVector(file, transform.scale);
    WriteVector(file, transform.shear);
    file.WriteString(model ? model->GetName() : String());
    file.WriteEmptyChunk();

    // A flag without its controller still gets a block, so the record stays readable.
    if (flags & kFlagHasAIController)
        aiController ? (void)aiController->Save(file) : (void)file.WriteEmptyChunk();
    if (flags & kFlagHasAnimController)
        animController ? (void)animController->Save(file) : (void)file.WriteEmptyChunk();
    if (flags & kFlagHasNAVController)
        navController ? (void)navController->Save(file) : (void)file.WriteEmptyChunk();
    if (flags & kFlagHasDYNController)
        dynController ? (void)dynController->Save(file) : (void)file.WriteEmptyChunk();
    if (flags & kFlagHasSoundController)
        soundController ? (void)soundController->Save(file) : (void)file.WriteEmptyChunk();

    for (u32 kind = 0; kind < kAttributeKindCount; ++kind)
    {
        if (attributes[kind])
            attributes[kind]->Save(file);
    }
    SaveKeptResources(file);
    return true;
}

void Object::SaveKeptResources(File &file) const
{
    file.BeginWriteChunk();
    file.WriteUInt32(keptResources.count);
    for (u32 i = 0; i < keptResources.count; ++i)
    {
        const Resource *resource = keptResources.items[i];
        file.WriteByte(resource ? (u8)resource->GetType() : 0);
        file.WriteString(resource ? Resource::GetWrittenName(resource->GetName()) : String());
    }
    file.EndWriteChunk();
}

bool Object::ReadRecordHeader(File &file, RecordHeader &header)
{
    header = RecordHeader();
    file.ReadUInt32(&header.attributeMask);
    file.ReadByte(&header.version);
    file.ReadByte(&header.reserved);
    file.ReadUInt16(&header.reserved2);
    if (header.version <= 7 && header.attributeMask >= 1 && header.attributeMask <= 7)
        header.attributeMask = kKindCodeMasks[header.attributeMask - 1];
    return true;
}

bool Object::LoadRecord(File &file)
{
    if (recordDepth >= kMaxRecordDepth)
    {
        ++droppedRecords;
        return false;
    }
    ++recordDepth;
    RecordHeader header;
    ReadRecordHeader(file, header);
    DestroyAttributes(kAttributeAll, false);
    CreateAttributes(header.attributeMask, false);
    Load(file, header.version);
    if (--recordDepth == 0 && droppedRecords != 0)
    {
        Log::WarningF(kLogLoadSave,
                      "Object records nested deeper than %u levels: %u dropped with their contents",
                      kMaxRecordDepth, droppedRecords);
        droppedRecords = 0;
    }
    return true;
}

bool Object::Load(File &file, u32 version)
{
    DestroyAIController();
    DestroyAnimController();
    DestroyNAVController();
    DestroyDYNController();
    DestroySoundController();
    ReleaseKeptResources();

    file.ReadKept(id);
    // The stored parent bit says nothing about this object's links: only a group sets it.
    u32 storedFlags = flags & ~kFlagHasParent;
    file.ReadKept(storedFlags);
    flags = (storedFlags & ~kFlagHasParent) | (flags & kFlagHasParent);

    if (version <= 16)
    {
        String dropped;
        file.ReadString(dropped);
    }
    else if (version >= 21)
    {
        if (file.ReadKept(activationInDistance))
            activationOutDistance = activationInDistance;
        if (version >= 22)
        {
            file.ReadKept(clippingInDistance);
            if (version <= 25)
                clippingOutDistance = clippingInDistance + 5.0f;
            else
            {
                file.ReadKept(clippingOutDistance);
                file.ReadKept(clippingFadeTime);
                if (clippingOutDistance < clippingInDistance)
                    clippingOutDistance = clippingInDistance + 5.0f;
            }
        }
    }

    if (version >= 10)
    {
        // The link and stale bits stay this transform's own: a stale node's descendants are
        // all stale, which the hierarchy's invalidation relies on. The cache is rebuilt
        // from the values.
        const u32 ownBits = Transform::kHasParent | Transform::kDirty;
        u32 stored = transform.flags;
        file.ReadKept(stored);
        transform.flags = (stored & ~ownBits) | (transform.flags & ownBits);
    }
    if (version < 20)
    {
        CopyOptionBit(transform.flags, Transform::kInheritsParentRotation,
                      Transform::kTranslationAffectedByParentRotation);
        transform.InvalidateHierarchy();
        CopyOptionBit(transform.flags, Transform::kInheritsParentScale,
                      Transform::kTranslationAffectedByParentScale);
        transform.InvalidateHierarchy();
    }
    ReadVector(file, transform.translation);
    file.ReadKept(transform.rotation.x);
    file.ReadKept(transform.rotation.y);
    file.ReadKept(transform.rotation.z);
    file.ReadKept(transform.rotation.w);
    ReadVector(file, transform.scale);
    if (version >= 35)
        ReadVector(file, transform.shear);

    LoadModelByName(file);
    file.SkipChunk();
    LoadControllers(file, version, storedFlags);
    transform.InvalidateHierarchy();

    for (u32 kind = 0; kind < kAttributeKindCount; ++kind)
    {
        if (attributes[kind])
            attributes[kind]->Load(file, version);
    }
    if (version >= 44)
        LoadKeptResources(file);
    return true;
}

void Object::LoadModelByName(File &file)
{
    String modelName;
    file.ReadString(modelName);
    if (modelName.IsEmpty())
    {
        SetModel(nullptr);
        return;
    }
    String fullName(ResourceContext::Get().GetFolder());
    fullName.Append(modelName);
    ObjectModelFactory *models = WorldContext::Get().objectModelFactory;
    ObjectModel *found = models ? models->LoadModel(fullName) : nullptr;
    if (!found && models && FileContext::Get().clientFlag)
    {
        found = models->NewModel(0);
        if (found)
            found->SetName(fullName);
    }
    SetModel(found);
    // The object holds its own reference now; the factory's goes.
    if (found)
        found->Release();
}

void Object::LoadControllers(File &file, u32 version, u32 storedFlags)
{
    // Each stored flag makes its controller and reads its block; a controller that loads
    // without an AI model, an animation bank or a sound bank goes again.
    if (LoadController(file, storedFlags, kFlagHasAIController, &Object::CreateAIController,
                       "AIController") &&
        aiController->Load(file) && aiController->GetInstanceCount() == 0)
        DestroyAIController();
    if (LoadController(file, storedFlags, kFlagHasAnimController, &Object::CreateAnimController,
                       "AnimController") &&
        animController->Load(file, version) && !animController->HasBank())
        DestroyAnimController();
    if (LoadController(file, storedFlags, kFlagHasNAVController, &Object::CreateNAVController,
                       "NAVController"))
        navController->Load(file);
    if (LoadController(file, storedFlags, kFlagHasDYNController, &Object::CreateDYNController,
                       "DYNController"))
        dynController->Load(file, version);
    if (LoadController(file, storedFlags, kFlagHasSoundController, &Object::CreateSoundController,
                       "SoundController") &&
        soundController->Load(file, version) && !soundController->GetSoundBank())
        DestroySoundController();
}

bool Object::LoadController(File &file, u32 storedFlags, u32 flag, bool (Object::*create)(), const char *kind)
{
    if (!(storedFlags & flag))
        return false;
    if ((this->*create)())
        return true;
    // The block stays unread: it is stepped over by its length so the blocks after it are
    // read in place.
    Log::WarningF(kLogLoadSave, "Unable to create %s when loading object '%s'", kind, "");
    file.SkipChunk();
    return false;
}

void Object::LoadKeptResources(File &file)
{
    if (!file.EnterReadChunk())
        return;
    u32 count = 0;
    file.ReadUInt32(&count);
    // Each entry holds at least its type byte and the u32 length of its name.
    if (count > file.GetRemaining() / 5)
        count = 0;
    for (u32 i = 0; i < count; ++i)
    {
        u8 type = 0;
        String resourceName;
        if (!file.ReadByte(&type) || !file.ReadString(resourceName))
            break;
        if (Resource *resource = ResourceFactory::GetStoredResource(type, resourceName))
        {
            // KeepResource holds its own reference (none more for a resource kept already).
            KeepResource(resource);
            resource->Release();
        }
    }
    file.EndReadChunk();
}
