// HUDTree: the sounds of the HUD's sound bank and the device channels playing them.
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace
{
// What the HUD hands the device for every sound: no position, so no attenuation.
constexpr f32 kPriority = 0.5f;
constexpr f32 kRolloffFactor = 0.0f;
constexpr f32 kReferenceDistance = 1.0f;
} // namespace

// A device set on the tree wins over the shared one; the result can still be null.
SNDDevice *HUDTree::GetSoundDevice() const
{
    return soundDevice ? soundDevice : DeviceContext::Get().soundDevice;
}

// In range does not mean present: PlaySound still tests the sound itself for null.
bool HUDTree::IsSoundIndexValid(u32 index) const
{
    return soundBank && index < soundBank->GetSoundIndexLimit();
}

// The list is indexed by sound, and -1 means no channel. Asking for index 3 on an empty list adds
// four entries of -1.
bool HUDTree::GrowSoundChannels(u32 index)
{
    while (soundChannels.count <= index)
    {
        if (soundChannels.Add(-1) == kNoIndex)
            return false;
    }
    return true;
}

// Frees the entries of sounds that have ended. PlaySound starts a sound only when its entry is -1,
// so without this a finished sound could not be started again.
void HUDTree::ForgetStoppedSounds()
{
    SNDDevice *device = GetSoundDevice();
    // While the device is suspended the entries are kept as they are.
    if (!soundBank || !soundChannels.count || !device || device->IsSuspended())
        return;
    for (u32 i = 0; i < soundChannels.count; ++i)
    {
        if (soundChannels.items[i] >= 0 && !device->IsChannelPlaying(soundChannels.items[i]))
            soundChannels.items[i] = -1;
    }
}

void HUDTree::SetSoundBank(SoundBank *bank)
{
    if (bank == soundBank)
        return;
    // The channels are indexed by the old bank's sounds, so they are stopped before the bank
    // changes.
    if (soundBank)
        StopAllSounds();
    ReplaceReference(soundBank, bank);
}

void HUDTree::PlaySound(u32 index, f32 volume, bool loop)
{
    SNDDevice *device = GetSoundDevice();
    SNDSound *sound = IsSoundIndexValid(index) ? soundBank->GetSound(index) : nullptr;
    if (!sound || !device || !GrowSoundChannels(index))
        return;
    // Taken only after GrowSoundChannels, because growth can move the storage and leave a
    // reference dangling.
    s32 &channel = soundChannels.items[index];
    if (channel == -1)
    {
        channel = device->PlaySound(sound, volume, loop, kPriority, nullptr, kRolloffFactor,
                                    kReferenceDistance, 0.0f);
        return;
    }
    // A sound that still plays is left alone; a paused one resumes with the new settings.
    if (device->IsChannelPaused(channel))
    {
        device->PauseChannel(channel, false);
        device->SetChannelVolume(channel, volume);
        device->SetChannelLoop(channel, loop);
    }
}

void HUDTree::StopSound(u32 index)
{
    SNDDevice *device = GetSoundDevice();
    if (!IsSoundIndexValid(index) || !device || !GrowSoundChannels(index))
        return;
    s32 &channel = soundChannels.items[index];
    // The channel is forgotten only once the device reports it stopped, so a failed stop can be
    // tried again.
    if (channel != -1 && device->StopChannel(channel))
        channel = -1;
}

void HUDTree::PauseSound(u32 index)
{
    SNDDevice *device = GetSoundDevice();
    // The entry keeps its channel during the pause, which is how ResumeSound and PlaySound find it
    // again.
    if (IsSoundIndexValid(index) && device && GrowSoundChannels(index) && soundChannels.items[index] != -1)
        device->PauseChannel(soundChannels.items[index], true);
}

void HUDTree::ResumeSound(u32 index)
{
    SNDDevice *device = GetSoundDevice();
    // Volume and loop stay as they were, unlike a resume through PlaySound.
    if (IsSoundIndexValid(index) && device && GrowSoundChannels(index) && soundChannels.items[index] != -1)
        device->PauseChannel(soundChannels.items[index], false);
}

void HUDTree::SetSoundVolume(u32 index, f32 volume)
{
    SNDDevice *device = GetSoundDevice();
    if (IsSoundIndexValid(index) && device && GrowSoundChannels(index) && soundChannels.items[index] != -1)
        device->SetChannelVolume(soundChannels.items[index], volume);
}

void HUDTree::StopAllSounds()
{
    SNDDevice *device = GetSoundDevice();
    // Without a usable device the list is left whole, so the channels can still be stopped later.
    if (!device || device->IsSuspended())
        return;
    for (u32 i = 0; i < soundChannels.count; ++i)
    {
        if (soundChannels.items[i] != -1 && device->StopChannel(soundChannels.items[i]))
            soundChannels.items[i] = -1;
    }
    soundChannels.Clear(false);
}

// Answers from the stored channel without asking the device: a paused sound counts as playing, and
// an ended one does until ForgetStoppedSounds runs.
bool HUDTree::IsSoundPlaying(u32 index) const
{
    return soundBank && index < soundChannels.count && soundChannels.items[index] >= 0;
}

bool HUDTree::IsSoundPaused(u32 index) const
{
    SNDDevice *device = GetSoundDevice();
    return IsSoundPlaying(index) && device && device->IsChannelPaused(soundChannels.items[index]);
}

f32 HUDTree::GetSoundPlaybackProgress(u32 index) const
{
    SNDDevice *device = GetSoundDevice();
    // A result of 0 can mean either the start of the sound or no sound playing.
    return IsSoundPlaying(index) && device ? device->GetChannelPlaybackProgress(soundChannels.items[index])
                                           : 0.0f;
}
