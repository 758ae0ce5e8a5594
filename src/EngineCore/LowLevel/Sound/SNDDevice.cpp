// SNDDevice: back-end choice, life cycle, volumes and the guards in front of the back end.
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include <unistd.h>

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Sound/SNDDevice_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

namespace
{
// Volumes and progress: NaN fails both comparisons and becomes 0.
f32 Clamp01(f32 value)
{
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}
} // namespace

// Nothing is opened before Init. The converter thread only stores the reference to this device
// here; it starts running when a stream is added.
SNDDevice::SNDDevice()
    : backEnd(kBackEndOpenAL), initialized(false), suspended(false), capturing(false), masterVolume(0.5f),
      musicVolume(1.0f), soundVolume(1.0f), microphoneRate(11025), captureRate(0), recordingRate(0),
      microphoneActivityLevel(0.0f), microphoneSpectrumWidth(kSpectrumBands), microphoneSpectrumLevels(),
      diffusionStream(nullptr), spectrumTransform(nullptr), spectrumInput(nullptr), recordingQuality(0.1f),
      captureSource(nullptr), converterThread(*this)
{
}

// Shutdown runs here while every member, the converter thread and the mutexes included, is still
// alive. After an explicit Shutdown the cleared initialized flag skips the back end.
SNDDevice::~SNDDevice()
{
    Shutdown();
}

bool SNDDevice::SetBackEnd(u32 id)
{
    // Shutdown and the other operations pick their branch by backEnd, so changing it on a running
    // device would leave the opened back end without its matching shutdown.
    if (initialized)
        return false;
    backEnd = id;
    return true;
}

bool SNDDevice::Init()
{
    // A silent device counts as initialised, so volumes are kept, yet IsReadyOpenAL stays false
    // and channel calls return their neutral answers.
    if (backEnd == kBackEndOpenAL)
        initialized = SNDDeviceOpenAL::Init(*this);
    else
        initialized = backEnd == kBackEndSilent;
    return initialized;
}

// Call it without backEndMutex held: the ending converter thread takes that mutex in
// DestroyNetworkStreamChannel, and waiting for the thread while holding it would never finish.
bool SNDDevice::Shutdown()
{
    // The converter thread closes its mix slot as it ends: it must be gone before the back
    // end frees the slots.
    converterThread.Stop();
    if (initialized)
    {
        // The analyser and microphone go while initialized is still true, because EnableMicrophone
        // refuses to act on a device that is not initialised.
        EnableMicrophoneSpectrumAnalyzer(false);
        EnableMicrophone(false);
        if (backEnd == kBackEndOpenAL)
            SNDDeviceOpenAL::Shutdown(*this);
    }
    DestroyDiffusionStream();
    initialized = false;
    // Cleared so that a suspension cannot carry over into the next Init.
    suspended = false;
    return true;
}

void SNDDevice::Suspend(bool suspend)
{
    // Tests initialized rather than IsReady, since a resume arrives while the device is suspended.
    // Asking for the current state again does nothing.
    if (!initialized || !capabilities.canSuspend || suspend == suspended)
        return;
    if (backEnd == kBackEndOpenAL)
    {
        MutexHold hold(backEndMutex);
        SNDDeviceOpenAL::Suspend(*this, suspend);
    }
    Log::Message(kLogSound, suspend ? "Audio device suspended" : "Audio device resumed");
}

void SNDDevice::SetMasterVolume(f32 volume)
{
    // Ignored while suspended, unlike the music and sound volumes, which need only an initialised
    // device.
    if (!IsReady())
        return;
    masterVolume = Clamp01(volume);
    if (backEnd == kBackEndOpenAL)
        SNDDeviceOpenAL::SetListenerGain(masterVolume);
}

void SNDDevice::Mute(bool mute)
{
    // masterVolume is left untouched, so unmuting restores the last volume set.
    if (IsReadyOpenAL())
        SNDDeviceOpenAL::SetListenerGain(mute ? 0.0f : masterVolume);
}

void SNDDevice::SetMusicVolume(f32 volume)
{
    if (initialized)
        musicVolume = Clamp01(volume);
}

void SNDDevice::SetSoundVolume(f32 volume)
{
    if (initialized)
        soundVolume = Clamp01(volume);
}

void SNDDevice::Update(const Vector3 &position, const Vector3 &forward, const Vector3 &up)
{
    if (!IsReadyOpenAL())
        return;
    // Held for the whole update, so the converter thread cannot create or close a slot while the
    // streams are being refilled.
    MutexHold hold(backEndMutex);
    SNDDeviceOpenAL::Update(*this, position, forward, up);
}

void SNDDevice::StopAllAudio()
{
    StopMicrophoneCapture();
    StopAllChannels();
    EnableMicrophone(false);
}

s32 SNDDevice::PlaySound(SNDSound *sound, f32 volume, bool loop, f32 /*priority*/, const f32 *position,
                         f32 rolloffFactor, f32 referenceDistance, f32 progress)
{
    if (!IsReady() || !sound)
        return -1;
    // A sound still decoding is completed here, so that its channel starts whole.
    if (sound->IsBackgroundLoading())
    {
        // Polls about once a millisecond and blocks the caller until the sound is complete. It
        // waits before taking backEndMutex, so the converter thread's slot calls are not held up
        // meanwhile.
        while (!sound->FinishBackgroundLoad())
            usleep(1000);
    }
    if (backEnd != kBackEndOpenAL)
        return -1;
    MutexHold hold(backEndMutex);
    // A volume of 0.8 with a sound volume of 0.5 is handed on as 0.4.
    return SNDDeviceOpenAL::PlaySound(sound, volume * soundVolume, loop, position, rolloffFactor,
                                      referenceDistance, progress);
}

s32 SNDDevice::PlayMusic(SNDMusic *music, f32 volume, bool, f32, f32 progress)
{
    if (!IsReadyOpenAL() || !music)
        return -1;
    MutexHold hold(backEndMutex);
    return SNDDeviceOpenAL::PlayMusic(music, volume * musicVolume, Clamp01(progress));
}

bool SNDDevice::StopChannel(s32 channel)
{
    // The sign is tested before the cast, which would turn -1 into 4294967295. As -1 is also what
    // a failed PlaySound returns, callers can pass its result on unchecked.
    if (channel < 0 || !IsReadyOpenAL())
        return false;
    MutexHold hold(backEndMutex);
    return SNDDeviceOpenAL::StopChannel((u32)channel);
}

void SNDDevice::StopAllChannels()
{
    if (!IsReadyOpenAL())
        return;
    MutexHold hold(backEndMutex);
    SNDDeviceOpenAL::StopAllChannels();
}

void SNDDevice::PauseChannel(s32 channel, bool pause)
{
    if (channel < 0 || !IsReadyOpenAL())
        return;
    MutexHold hold(backEndMutex);
    SNDDeviceOpenAL::PauseChannel((u32)channel, pause);
}

void SNDDevice::PauseAllChannels(bool pause)
{
    if (!IsReadyOpenAL())
        return;
    MutexHold hold(backEndMutex);
    SNDDeviceOpenAL::PauseAllChannels(pause);
}

bool SNDDevice::IsChannelPlaying(s32 channel) const
{
    if (channel < 0 || !IsReadyOpenAL())
        return false;
    // backEndMutex is mutable so that const queries like this one can lock it.
    MutexHold hold(backEndMutex);
    return SNDDeviceOpenAL::IsChannelPlaying((u32)channel);
}

bool SNDDevice::IsChannelPaused(s32 channel) const
{
    if (channel < 0 || !IsReadyOpenAL())
        return false;
    MutexHold hold(backEndMutex);
    return SNDDeviceOpenAL::IsChannelPaused((u32)channel);
}

void SNDDevice::SetChannelVolume(s32 channel, f32 volume)
{
    if (channel < 0 || !IsReadyOpenAL())
        return;
    MutexHold hold(backEndMutex);
    SNDDeviceOpenAL::SetChannelGain((u32)channel, volume * soundVolume);
}

void SNDDevice::SetMusicChannelVolume(s32 channel, f32 volume)
{
    if (channel < 0 || !IsReadyOpenAL())
        return;
    MutexHold hold(backEndMutex);
    // Nothing here checks what kind of channel it is: the caller must use this method for music,
    // as SetChannelVolume would scale by the sound volume instead.
    SNDDeviceOpenAL::SetChannelGain((u32)channel, volume * musicVolume);
}

void SNDDevice::SetAllChannelsVolume(f32 volume)
{
    if (!IsReadyOpenAL())
        return;
    MutexHold hold(backEndMutex);
    SNDDeviceOpenAL::SetAllChannelsGain(volume);
}

void SNDDevice::SetChannelPitch(s32 channel, f32 pitch)
{
    if (channel < 0 || !IsReadyOpenAL())
        return;
    MutexHold hold(backEndMutex);
    SNDDeviceOpenAL::SetChannelPitch((u32)channel, pitch);
}

void SNDDevice::SetChannelLoop(s32 channel, bool loop)
{
    if (channel < 0 || !IsReadyOpenAL())
        return;
    MutexHold hold(backEndMutex);
    SNDDeviceOpenAL::SetChannelLoop((u32)channel, loop);
}

void SNDDevice::SetChannelPosition(s32 channel, const f32 *position)
{
    // A null position leaves the channel where it is, whereas in PlaySound null means a sound
    // without place.
    if (channel < 0 || !position || !IsReadyOpenAL())
        return;
    MutexHold hold(backEndMutex);
    SNDDeviceOpenAL::SetChannelPosition((u32)channel, position);
}

void SNDDevice::SetChannelRolloffFactor(s32 channel, f32 rolloff)
{
    if (channel < 0 || !IsReadyOpenAL())
        return;
    MutexHold hold(backEndMutex);
    SNDDeviceOpenAL::SetChannelRolloffFactor((u32)channel, rolloff);
}

void SNDDevice::SetChannelPlaybackProgress(s32 channel, f32 progress)
{
    if (channel < 0 || !IsReadyOpenAL())
        return;
    MutexHold hold(backEndMutex);
    // Progress of 1.2 becomes 1, and a negative or NaN value becomes 0, the start.
    SNDDeviceOpenAL::SetChannelPlaybackProgress((u32)channel, Clamp01(progress));
}

f32 SNDDevice::GetChannelPlaybackProgress(s32 channel) const
{
    if (channel < 0 || !IsReadyOpenAL())
        return 0.0f;
    MutexHold hold(backEndMutex);
    return SNDDeviceOpenAL::GetChannelPlaybackProgress((u32)channel);
}

bool SNDDevice::CreateBuffer(u32 &buffer, const void *data, u32 size, bool rawPCM, u32 channels, u32 rate)
{
    // Zeroed first, so a call refused because the device is not ready leaves 0 in the caller's
    // variable and not an old id.
    buffer = 0;
    return IsReadyOpenAL() && SNDDeviceOpenAL::CreateBuffer(buffer, data, size, rawPCM, channels, rate);
}

// Releases work while the device is suspended too: the owner frees what the buffer or the
// stream was made from right after.
void SNDDevice::DestroyBuffer(u32 buffer)
{
    if (initialized && backEnd == kBackEndOpenAL)
        SNDDeviceOpenAL::DestroyBuffer(buffer);
}

f32 SNDDevice::GetBufferDuration(u32 buffer) const
{
    return IsReadyOpenAL() ? SNDDeviceOpenAL::GetBufferDuration(buffer) : 0.0f;
}

bool SNDDevice::CreateMusicStream(u32 &stream, const void *data, u32 size)
{
    // 0 is the id for no stream, so a refused call never leaves a stale one behind.
    stream = 0;
    if (!IsReadyOpenAL())
        return false;
    MutexHold hold(backEndMutex);
    return SNDDeviceOpenAL::CreateMusicStream(stream, data, size);
}

void SNDDevice::DestroyMusicStream(u32 stream)
{
    if (!initialized || backEnd != kBackEndOpenAL)
        return;
    MutexHold hold(backEndMutex);
    SNDDeviceOpenAL::DestroyMusicStream(stream);
}

f32 SNDDevice::GetMusicStreamTime(u32 stream) const
{
    if (!IsReadyOpenAL())
        return 0.0f;
    MutexHold hold(backEndMutex);
    return SNDDeviceOpenAL::GetMusicStreamTime(stream);
}

f32 SNDDevice::GetMusicStreamDuration(u32 stream) const
{
    // 0.0 also stands for a device that is not ready, so it does not prove that the stream is
    // empty.
    if (!IsReadyOpenAL())
        return 0.0f;
    MutexHold hold(backEndMutex);
    return SNDDeviceOpenAL::GetMusicStreamDuration(stream);
}

bool SNDDevice::CreateMovieStreamChannel(MOVMovie *movie)
{
    if (!movie || !IsReadyOpenAL())
        return false;
    MutexHold hold(backEndMutex);
    return SNDDeviceOpenAL::CreateMovieStreamChannel(movie);
}

void SNDDevice::DestroyMovieStreamChannel(MOVMovie *movie)
{
    // Suspension is not tested, so a movie can give up its slot before it is freed even while
    // output is stopped.
    if (!movie || !initialized || backEnd != kBackEndOpenAL)
        return;
    MutexHold hold(backEndMutex);
    SNDDeviceOpenAL::DestroyMovieStreamChannel(movie);
}

f32 SNDDevice::GetMovieStreamTime(MOVMovie *movie) const
{
    if (!movie || !IsReadyOpenAL())
        return 0.0f;
    MutexHold hold(backEndMutex);
    return SNDDeviceOpenAL::GetMovieStreamTime(movie);
}

bool SNDDevice::CreateNetworkStreamChannel(SNDStreamBlock *block)
{
    // False while suspended too, which is why the converter thread asks again on each pass until
    // its mix has a slot. That thread calls this without holding its list mutex.
    if (!block || !IsReadyOpenAL())
        return false;
    MutexHold hold(backEndMutex);
    return SNDDeviceOpenAL::CreateNetworkStreamChannel(block);
}

void SNDDevice::DestroyNetworkStreamChannel(SNDStreamBlock *block)
{
    // The converter thread calls this at the end of each run, whether or not its mix ever got a
    // slot, and also when the device was suspended meanwhile.
    if (!block || !initialized || backEnd != kBackEndOpenAL)
        return;
    MutexHold hold(backEndMutex);
    SNDDeviceOpenAL::DestroyNetworkStreamChannel(block);
}

bool SNDDevice::EnableCapture(bool enable)
{
    // While suspended, even a request to close the capture answers false and does not reach
    // OpenAL.
    return IsReadyOpenAL() && SNDDeviceOpenAL::EnableCapture(*this, enable);
}

void SNDDevice::SetRecordingQuality(f32 quality)
{
    // No readiness test, so unlike the volumes the quality can be set before Init.
    recordingQuality = Clamp01(quality);
}
