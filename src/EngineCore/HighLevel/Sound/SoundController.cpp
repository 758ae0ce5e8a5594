// SoundController: the channels of the bank's sounds, the bank, the spatialisation settings
// and the object record chunk.
#include "EngineCore/HighLevel/Sound/SoundController.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace
{
// The device is looked up on each call and may be null, so IsAddressable and QueriedChannel test
// it before a channel is handed out.
SNDDevice *Device()
{
    return DeviceContext::Get().soundDevice;
}
} // namespace

SoundController::~SoundController()
{
    SetSoundBank(nullptr);
    channels.Clear(true);
}

bool SoundController::IsAddressable(u32 index) const
{
    return bank && index < bank->GetSoundIndexLimit() && Device();
}

// Grows the entries so that channels.items[index] can be used. With 2 entries and index 5, room
// for 6 is ensured, then four entries of -1 are added. Callers check IsAddressable first, which
// bounds the growth by the bank's limit and keeps index + 1 from wrapping.
bool SoundController::Cover(u32 index)
{
    if (index < channels.count)
        return true;
    // Room is reserved before the loop because an Add that failed there would leave the count
    // unchanged and the loop would never end.
    if (index >= channels.capacity && !channels.SetCapacity(index + 1))
        return false;
    while (channels.count <= index)
        channels.Add(-1);
    return true;
}

s32 SoundController::CoveredChannel(u32 index)
{
    // The order matters: an index the bank does not have is turned away before Cover could grow
    // the array for it.
    return IsAddressable(index) && Cover(index) ? channels.items[index] : -1;
}

s32 SoundController::QueriedChannel(u32 index) const
{
    // Any result other than -1 implies a device, so the queries use Device() without testing it
    // again.
    return bank && Device() ? GetChannel(index) : -1;
}

void SoundController::GetPosition(f32 position[3]) const
{
    // Without an owner the sound is placed at the world origin.
    const Vector3 world = owner ? owner->transform.GetGlobalTranslation() : Vector3{0.0f, 0.0f, 0.0f};
    position[0] = world.x;
    position[1] = world.y;
    position[2] = world.z;
}

void SoundController::Play(u32 index, f32 volume, bool loop, f32 priority)
{
    if (!IsAddressable(index) || !Cover(index))
        return;
    const s32 channel = channels.items[index];
    // A gap of the bank: covered, but nothing to play.
    SNDSound *sound = bank->GetSound(index);
    // The entry stays -1, so a later Play looks the sound up again.
    if (!sound)
        return;
    SNDDevice *device = Device();
    f32 position[3];
    // The value PlaySound returns becomes the entry, and later calls for this index reach the
    // sound through it.
    if (channel == -1)
    {
        if (IsSpatialized())
        {
            GetPosition(position);
            channels.items[index] = device->PlaySound(sound, volume, loop, priority, position, rolloffFactor,
                                                      referenceDistance, 0.0f);
        }
        else
            channels.items[index] =
                device->PlaySound(sound, volume, loop, priority, nullptr, 0.0f, 1.0f, 0.0f);
        return;
    }
    // A sound that still plays is not restarted; a paused one resumes with the new settings.
    if (!device->IsChannelPaused(channel))
        return;
    // Only the volume, loop flag and position are renewed here; the priority, rolloff factor and
    // reference distance stay as given to PlaySound.
    device->PauseChannel(channel, false);
    device->SetChannelVolume(channel, volume);
    device->SetChannelLoop(channel, loop);
    if (IsSpatialized())
    {
        GetPosition(position);
        device->SetChannelPosition(channel, position);
    }
}

void SoundController::Pause(u32 index)
{
    const s32 channel = CoveredChannel(index);
    if (channel != -1)
        Device()->PauseChannel(channel, true);
}

void SoundController::Resume(u32 index)
{
    const s32 channel = CoveredChannel(index);
    if (channel != -1)
        Device()->PauseChannel(channel, false);
}

void SoundController::Stop(u32 index)
{
    const s32 channel = CoveredChannel(index);
    if (channel == -1)
        return;
    Device()->StopChannel(channel);
    // Clearing the entry makes the next Play start the sound anew instead of addressing the
    // stopped channel.
    channels.items[index] = -1;
}

void SoundController::SetVolume(u32 index, f32 volume)
{
    const s32 channel = CoveredChannel(index);
    if (channel != -1)
        Device()->SetChannelVolume(channel, volume);
}

void SoundController::SetPitch(u32 index, f32 pitch)
{
    const s32 channel = CoveredChannel(index);
    if (channel != -1)
        Device()->SetChannelPitch(channel, pitch);
}

void SoundController::SetPlaybackProgress(u32 index, f32 progress)
{
    const s32 channel = CoveredChannel(index);
    if (channel >= 0)
        Device()->SetChannelPlaybackProgress(channel, progress);
}

bool SoundController::IsPlaying(u32 index) const
{
    const s32 channel = QueriedChannel(index);
    return channel >= 0 && Device()->IsChannelPlaying(channel);
}

bool SoundController::IsPaused(u32 index) const
{
    const s32 channel = QueriedChannel(index);
    return channel >= 0 && Device()->IsChannelPaused(channel);
}

f32 SoundController::GetPlaybackProgress(u32 index) const
{
    const s32 channel = QueriedChannel(index);
    return channel >= 0 ? Device()->GetChannelPlaybackProgress(channel) : 0.0f;
}

void SoundController::Update()
{
    SNDDevice *device = Device();
    if (!IsSpatialized() || !device)
        return;
    f32 position[3];
    for (u32 i = 0; i < channels.count; ++i)
    {
        const s32 channel = channels.items[i];
        // An entry can outlast its sound until ForgetFinishedChannels runs, so having a channel is
        // not enough to be moved.
        if (channel != -1 && device->IsChannelPlaying(channel))
        {
            GetPosition(position);
            device->SetChannelPosition(channel, position);
        }
    }
}

void SoundController::SetSoundBank(SoundBank *newBank)
{
    // Setting the same bank again must do nothing: releasing first could destroy it if this were
    // its last reference.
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
    // Other flag bits are kept, as Save writes the whole word. Update tests this bit too, so
    // clearing it also stops sounds already playing from following the object.
    flags = enable ? (flags | kFlagSpatialized) : (flags & ~kFlagSpatialized);
}

void SoundController::StopAll()
{
    SNDDevice *device = Device();
    for (u32 i = 0; i < channels.count; ++i)
    {
        if (channels.items[i] != -1 && device)
            device->StopChannel(channels.items[i]);
        // Entries are cleared even without a device, so none keeps an old channel.
        channels.items[i] = -1;
    }
}

// Play does not restart an index that still holds a channel, so a sound that ended can be started
// again only once its entry is back to -1.
void SoundController::ForgetFinishedChannels()
{
    SNDDevice *device = Device();
    if (!bank || !owner || !device)
        return;
    // Paused and looping channels count as playing: only sounds that ended are forgotten.
    for (u32 i = 0; i < channels.count; ++i)
    {
        if (channels.items[i] >= 0 && !device->IsChannelPlaying(channels.items[i]))
            channels.items[i] = -1;
    }
}

bool SoundController::GetReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified)
{
    if (!bank)
        return false;
    bool appended = false;
    // onlyModified can leave out the bank itself, yet its own references are still asked for
    // below.
    if ((type == Resource::kAllTypes || type == kResourceSoundBank) && (!onlyModified || bank->IsModified()))
    {
        ResourceReference reference;
        reference.type = kResourceSoundBank;
        reference.name = bank->GetName();
        appended = list.AddUnique(reference);
    }
    // The call stands left of the || so that it runs even when the bank was just appended.
    return bank->GetReferencedResources(type, list, onlyModified) || appended;
}

bool SoundController::Save(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    // A string is written even without a bank, because Load reads one unconditionally. The order
    // of the fields must match Load.
    file.WriteString(bank ? bank->GetName() : String());
    file.WriteUInt32(flags);
    file.WriteFloat(referenceDistance);
    file.WriteFloat(rolloffFactor);
    file.EndWriteChunk();
    return true;
}

bool SoundController::Load(File &file, u32 recordVersion)
{
    // The old bank goes first, so a failed load or an unknown name leaves no bank set.
    SetSoundBank(nullptr);
    if (!file.EnterReadChunk())
        return false;
    String bankName;
    file.ReadString(bankName);
    if (Resource *found = ResourceFactory::GetStoredResource(kResourceSoundBank, bankName))
    {
        SetSoundBank(static_cast<SoundBank *>(found));
        // SetSoundBank has taken its own reference by now, so the one from the lookup is given
        // back.
        found->Release();
    }
    // A version 41 record is read only as far as the name, and the three settings keep their
    // present values.
    if (recordVersion > 41)
    {
        file.ReadKept(flags);
        file.ReadKept(referenceDistance);
        file.ReadKept(rolloffFactor);
    }
    file.EndReadChunk();
    return true;
}
