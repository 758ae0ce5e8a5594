// SoundController: the bank, the spatialisation settings and the resource listing.
#include "EngineCore/HighLevel/Sound/SoundController.h"

#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"

SoundController::~SoundController()
{
    SetSoundBank(nullptr);
}

void SoundController::Update()
{
    // No sound plays yet, so none follows the object.
}

void SoundController::SetSoundBank(SoundBank *newBank)
{
    if (newBank == bank)
        return;
    if (bank)
        bank->Release();
    bank = newBank;
    if (newBank)
        newBank->AddRef();
}

void SoundController::EnableSpatialization(bool enable)
{
    flags = enable ? (flags | kFlagSpatialized) : (flags & ~kFlagSpatialized);
}

void SoundController::StopAll()
{
    // No channel is started yet, so none is to stop.
}

void SoundController::ForgetFinishedChannels()
{
    // No channel is started yet, so none can have finished.
}

bool SoundController::GetReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified)
{
    if (!bank)
        return false;
    bool appended = false;
    if ((type == Resource::kAllTypes || type == kResourceSoundBank) && (!onlyModified || bank->IsModified()))
    {
        ResourceReference reference;
        reference.type = kResourceSoundBank;
        reference.name = bank->GetName();
        appended = list.AddUnique(reference);
    }
    return bank->GetReferencedResources(type, list, onlyModified) || appended;
}

bool SoundController::Save(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    file.WriteString(bank ? bank->GetName() : String());
    file.WriteUInt32(flags);
    file.WriteFloat(referenceDistance);
    file.WriteFloat(rolloffFactor);
    file.EndWriteChunk();
    return true;
}

bool SoundController::Load(File &file, u32 recordVersion)
{
    SetSoundBank(nullptr);
    if (!file.EnterReadChunk())
        return false;
    String bankName;
    file.ReadString(bankName);
    if (Resource *found = ResourceFactory::GetStoredResource(kResourceSoundBank, bankName))
    {
        SetSoundBank(static_cast<SoundBank *>(found));
        found->Release();
    }
    if (recordVersion > 41)
    {
        file.ReadKept(flags);
        file.ReadKept(referenceDistance);
        file.ReadKept(rolloffFactor);
    }
    file.EndReadChunk();
    return true;
}
