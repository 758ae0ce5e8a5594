// SNDDeviceOpenAL: the sound device's back end 1, over OpenAL and freealut.
#include "EngineCore/LowLevel/Sound/SNDDevice_OpenAL.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Sound/OggMemoryStream.h"
#include "EngineCore/LowLevel/Sound/SNDCaptureSourceOpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "EngineCore/LowLevel/Sound/SNDStreamBlock.h"
#include "Platform/PlatformSound.h"

namespace
{
constexpr u32 kFirstSoundSource = SNDDeviceOpenAL::kStreamSlots;
constexpr u32 kBuffers = SNDDeviceOpenAL::kStreamBuffers;
constexpr u32 kBufferBytes = SNDDeviceOpenAL::kStreamBufferBytes;
// Refills per slot and update, so that a frame never decodes much.
constexpr u32 kRefillsPerUpdate = 2;
constexpr f32 kMinimumPitch = 0.03125f;
constexpr f32 kHeadRelativeRolloff = 0.000001f;
const char *const kSeparator = "--------------------------------------------";
const char *const kTooManyChannels = "Too many audio channels (1 or 2 supported)";

// One streaming slot: a music (its Ogg stream), a movie's sound track or a network block.
struct StreamSlot
{
    SNDStreamBlock *networkBlock;
    MOVMovie *movie;
    OggMemoryStream oggStream;
    ALuint buffers[kBuffers];
    u32 bufferStart[kBuffers];
    u32 bufferSize[kBuffers];
    u32 totalLength;
    u32 writeIndex;
    u32 readIndex;
    s32 channel;
    u32 queuedCount;

    bool IsMusic() const { return !networkBlock && !movie; }
};

typedef void(ALC_APIENTRY *DevicePauseFunction)(ALCdevice *);

struct State
{
    bool initialized;
    u32 sourceCount;
    u32 nextSoundSource;
    ALuint sources[SNDDeviceOpenAL::kMaxSources];
    // A source just generated and not touched since: every property at OpenAL's default, its
    // state AL_INITIAL, no offset pending. Playing a sound on it sets only what differs.
    bool fresh[SNDDeviceOpenAL::kMaxSources];
    // A source PlaySound gave a sound's buffer and nothing touched since: it exists and its
    // queue holds that one buffer.
    bool holdsSound[SNDDeviceOpenAL::kMaxSources];
    StreamSlot *sourceStream[SNDDeviceOpenAL::kMaxSources];
    StreamSlot *streamSlots[SNDDeviceOpenAL::kStreamSlots];
    ALCcontext *context;
    ALCdevice *device;
    // The capture source while capture is open, else null.
    SNDCaptureSource *capture;
    // OpenAL Soft keeps mixing a suspended context; pausing the device stops the output.
    DevicePauseFunction pauseDevice;
    DevicePauseFunction resumeDevice;
};

State state;
Buffer captureBuffer;
SNDCaptureSourceOpenAL openALCapture;

const char *Text(const char *text)
{
    return text && *text ? text : "Unknown";
}

const char *YesNo(bool value)
{
    return value ? "Yes" : "No";
}

// 16-bit samples of one or two channels. Every path checks the count first (more would play
// as stereo, garbled and too long).
ALenum FormatFor(u32 channels)
{
    return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

// The source of a channel, 0 when the channel is out of range or was never generated. It is
// no longer fresh: the caller may change it.
ALuint Source(u32 channel)
{
    if (channel >= SNDDeviceOpenAL::kMaxSources)
        return 0;
    state.fresh[channel] = false;
    state.holdsSound[channel] = false;
    return state.sources[channel];
}

// A new source into entry `channel`, fresh when it was made; 0 there otherwise.
void GenerateSource(u32 channel)
{
    state.sources[channel] = 0;
    alGenSources(1, &state.sources[channel]);
    state.fresh[channel] = state.sources[channel] != 0;
}

ALint SourceInt(ALuint source, ALenum parameter)
{
    ALint value = 0;
    alGetSourcei(source, parameter, &value);
    return value;
}

ALint BufferInt(ALuint buffer, ALenum parameter)
{
    ALint value = 0;
    alGetBufferi(buffer, parameter, &value);
    return value;
}

// Release operations run while the device is suspended too, when no context is current:
// this makes the device's context current for their calls.
class CurrentContext
{
  public:
    CurrentContext() : made(alcGetCurrentContext() == nullptr && state.context)
    {
        if (made)
            alcMakeContextCurrent(state.context);
    }
    ~CurrentContext()
    {
        if (made)
            alcMakeContextCurrent(nullptr);
    }

  private:
    bool made;
};

void LogDriverError(ALenum code)
{
    static const struct
    {
        ALenum code;
        const char *text;
    } kMessages[] = {
        {ALUT_ERROR_OUT_OF_MEMORY, "SND Driver Error : ALUT ran out of memory."},
        {ALUT_ERROR_INVALID_OPERATION, "SND Driver Error : ALUT has not been initialised."},
        {ALUT_ERROR_NO_CURRENT_CONTEXT, "SND Driver Error : There is no current AL context."},
        {ALUT_ERROR_AL_ERROR_ON_ENTRY,
         "SND Driver Error : There was already an AL error on entry to alutCreateBufferFromFileImage."},
        {ALUT_ERROR_ALC_ERROR_ON_ENTRY,
         "SND Driver Error : There was already an ALC error on entry to alutCreateBufferFromFileImage."},
        {ALUT_ERROR_GEN_BUFFERS, "SND Driver Error : There was an error generating an AL buffer."},
        {ALUT_ERROR_BUFFER_DATA, "SND Driver Error : There was an error passing buffer data to AL."},
        {ALUT_ERROR_UNSUPPORTED_FILE_TYPE, "SND Driver Error : Unsupported file type."},
        {ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE,
         "SND Driver Error : Unsupported mode within an otherwise usable file type."},
        {ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA, "SND Driver Error : The sound data was corrupt or truncated."},
        {AL_INVALID_NAME, "SND Driver Error : AL_INVALID_NAME"},
        {AL_INVALID_ENUM, "SND Driver Error : AL_INVALID_ENUM"},
        {AL_INVALID_VALUE, "SND Driver Error : AL_INVALID_VALUE"},
        {AL_INVALID_OPERATION, "SND Driver Error : AL_INVALID_OPERATION"},
        {AL_OUT_OF_MEMORY, "SND Driver Error : AL_OUT_OF_MEMORY"},
    };
    for (const auto &message : kMessages)
    {
        if (message.code == code)
        {
            Log::Warning(kLogDebug, message.text);
            return;
        }
    }
    Log::WarningF(kLogDebug, "SND Driver Error : %d", code);
}

void ReportDriver(const SNDDeviceCapabilities &caps)
{
    Log::Message(kLogSound, kSeparator);
    Log::MessageF(kLogSound, "SND Driver Vendor : %s", Text(alGetString(AL_VENDOR)));
    Log::MessageF(kLogSound, "SND Driver : %s", Text(alGetString(AL_RENDERER)));
    Log::MessageF(kLogSound, "SND Driver Version : %s", Text(alGetString(AL_VERSION)));
    Log::MessageF(kLogSound, "SND Output default specifier : %s",
                  Text(alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER)));
    if (caps.canCapture)
        Log::MessageF(kLogSound, "SND Capture default specifier : %s",
                      Text(alcGetString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER)));
    Log::Message(kLogSound, kSeparator);
    Log::MessageF(kLogSound, "SND ASA Support : %s", YesNo(caps.hasASA));
    Log::MessageF(kLogSound, "SND EFX Support : %s", YesNo(caps.hasEFX));
    Log::MessageF(kLogSound, "SND EAX 2.0 Support : %s", YesNo(caps.hasEAX20));
    Log::MessageF(kLogSound, "SND EAX 3.0 Support : %s", YesNo(caps.hasEAX30));
    Log::MessageF(kLogSound, "SND EAX 4.0 Support : %s", YesNo(caps.hasEAX40));
    Log::MessageF(kLogSound, "SND EAX 5.0 Support : %s", YesNo(caps.hasEAX50));
}

// A source as a stream slot plays it: no distance, no loop, full gain, nothing attached.
void SetStreamSource(ALuint source)
{
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcei(source, AL_BUFFER, 0);
    alSourcei(source, AL_LOOPING, AL_FALSE);
}

// Fills one buffer of a music or movie slot from its feeder; false when the feeder has
// nothing for it.
bool FillStreamBuffer(StreamSlot &slot, ALuint buffer)
{
    if (MOVMovie *movie = slot.movie)
    {
        if (!movie->IsAudioReady())
            return false;
        movie->LockAudio();
        bool queued = false;
        const Array<s16, kMemMovies> &samples = movie->GetAudioSamples();
        if (samples.count == 0)
            queued = false;
        else if (movie->GetAudioChannelCount() > SNDDevice::kMaxChannels)
            Log::Warning(kLogNone, kTooManyChannels);
        else
        {
            alBufferData(buffer, FormatFor(movie->GetAudioChannelCount()), samples.items,
                         (ALsizei)(samples.count * sizeof(s16)), (ALsizei)movie->GetAudioRate());
            movie->ClearAudio();
            queued = true;
        }
        movie->UnlockAudio();
        return queued;
    }
    OggMemoryStream &ogg = slot.oggStream;
    const u32 position = ogg.GetPositionBytes();
    u8 scratch[kBufferBytes];
    const s32 n = ogg.Read(scratch, (s32)kBufferBytes);
    if (n <= 0)
    {
        // The end (or a decoding error) that a full last buffer left for this read: the
        // next fill starts the music again, which always loops.
        ogg.Rewind();
        return false;
    }
    alBufferData(buffer, FormatFor(ogg.GetChannels()), scratch, n, (ALsizei)ogg.GetRate());
    slot.bufferStart[slot.writeIndex] = position;
    slot.bufferSize[slot.writeIndex] = (u32)n;
    if ((u32)n < kBufferBytes)
        ogg.Rewind();
    return true;
}

// A WAV or AU file's buffer. freealut reads as far as the sizes in a file say, whatever the
// file holds, and allocates what they claim: it only sees the image rebuilt from what the
// device's check found within the bytes. 0 with freealut's code for the failure otherwise.
ALuint BufferFromFileImage(const void *data, u32 size, ALenum &error)
{
    SNDDevice::FileImageLayout layout;
    switch (SNDDevice::CheckFileImage(data, size, layout))
    {
    case SNDDevice::kFileImageReadable:
        break;
    case SNDDevice::kFileImageUnknownType:
        error = ALUT_ERROR_UNSUPPORTED_FILE_TYPE;
        return 0;
    case SNDDevice::kFileImageUnsupported:
        error = ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE;
        return 0;
    case SNDDevice::kFileImageCorrupt:
        error = ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
        return 0;
    }
    Buffer image;
    // freealut takes the image's size as a signed 32-bit count.
    if (!SNDDevice::RebuildFileImage(data, layout, image) || image.GetSize() > 0x7FFFFFFFu)
    {
        error = ALUT_ERROR_OUT_OF_MEMORY;
        return 0;
    }
    const ALuint buffer = alutCreateBufferFromFileImage(image.GetData(), (ALsizei)image.GetSize());
    error = buffer ? ALUT_ERROR_NO_ERROR : alutGetError();
    return buffer;
}

StreamSlot *NewStreamSlot(SNDStreamBlock *block, MOVMovie *movie)
{
    StreamSlot *slot =
        static_cast<StreamSlot *>(Memory::Alloc(sizeof(StreamSlot), kMemSounds, __FILE__, __LINE__));
    if (!slot)
        return nullptr;
    std::memset(static_cast<void *>(slot), 0, sizeof(StreamSlot));
    slot->oggStream.Clear();
    slot->networkBlock = block;
    slot->movie = movie;
    slot->channel = -1;
    return slot;
}

void FreeStreamSlot(StreamSlot *slot)
{
    Memory::Free(slot, sizeof(StreamSlot));
}

s32 FreeSlotIndex()
{
    for (u32 i = 0; i < SNDDeviceOpenAL::kStreamSlots; ++i)
    {
        if (!state.streamSlots[i])
            return (s32)i;
    }
    return -1;
}

StreamSlot *SlotOfStream(u32 stream)
{
    return stream >= 1 && stream <= SNDDeviceOpenAL::kStreamSlots ? state.streamSlots[stream - 1] : nullptr;
}

// A movie or network slot starts playing at once, from an empty queue.
bool CreateFedSlot(SNDStreamBlock *block, MOVMovie *movie)
{
    const s32 index = FreeSlotIndex();
    if (index < 0 || (u32)index >= state.sourceCount)
        return false;
    StreamSlot *slot = NewStreamSlot(block, movie);
    if (!slot)
        return false;
    alGenBuffers((ALsizei)kBuffers, slot->buffers);
    state.streamSlots[index] = slot;
    slot->channel = index;
    const ALuint source = Source((u32)index);
    SetStreamSource(source);
    alSourcef(source, AL_GAIN, 1.0f);
    alSourcef(source, AL_PITCH, 1.0f);
    alSourcePlay(source);
    alSourcePause(source);
    return true;
}

void DestroyStreamSlot(u32 stream)
{
    StreamSlot *slot = SlotOfStream(stream);
    if (!slot)
        return;
    if (slot->channel >= 0)
        SNDDeviceOpenAL::StopChannel((u32)slot->channel);
    alDeleteBuffers((ALsizei)kBuffers, slot->buffers);
    if (!slot->movie)
        slot->oggStream.Close();
    FreeStreamSlot(slot);
    state.streamSlots[stream - 1] = nullptr;
}

template <typename Feeder> void DestroyFedSlot(Feeder *feeder, Feeder *StreamSlot::*field)
{
    for (u32 i = 0; i < SNDDeviceOpenAL::kStreamSlots; ++i)
    {
        if (state.streamSlots[i] && state.streamSlots[i]->*field == feeder)
        {
            DestroyStreamSlot(i + 1);
            return;
        }
    }
}

// A network slot plays voice as it comes, at the pace of the device: what its block holds
// goes to the queue in buffers of at most kBufferBytes, and the queue holds at most
// kNetworkQueueMilliseconds of sound. Voice that comes faster than it plays finds no room,
// and the oldest of what waits in the block goes: what is heard stays that close to live,
// and the slot's 64 buffers, which keep the last sound given to each, hold at most
// 64 x kBufferBytes between them.
void QueueNetworkBlock(StreamSlot &slot, ALuint source, ALint queued)
{
    SNDStreamBlock &block = *slot.networkBlock;
    block.mutex.Lock();
    const u32 channels = block.channels;
    if (channels == 0 || channels > SNDDevice::kMaxChannels || block.rate == 0)
    {
        block.mutex.Unlock();
        return;
    }
    const u32 frame = 2 * channels;
    // The queued buffers are the newest the ring gave, each of whole frames.
    u64 queuedBytes = 0;
    for (ALint k = 1; k <= queued && k <= (ALint)kBuffers; ++k)
        queuedBytes += slot.bufferSize[(slot.writeIndex + kBuffers - (u32)k) % kBuffers];
    u64 limit = (u64)block.rate * frame * SNDDeviceOpenAL::kNetworkQueueMilliseconds / 1000 / frame * frame;
    limit = limit > frame ? limit : frame;
    u32 pending = block.data.GetSize() / frame * frame;
    const u32 room = limit > queuedBytes ? (u32)(limit - queuedBytes) / frame * frame : 0;
    u32 from = 0;
    if (pending > room)
    {
        from = pending - room;
        pending = room;
    }
    const u32 largest = kBufferBytes / frame * frame;
    for (; pending != 0 && queued < (ALint)kBuffers; ++queued)
    {
        const u32 size = pending < largest ? pending : largest;
        const ALuint buffer = slot.buffers[slot.writeIndex];
        alBufferData(buffer, FormatFor(channels), block.data.GetData() + from, (ALsizei)size, block.rate);
        alSourceQueueBuffers(source, 1, &buffer);
        slot.bufferSize[slot.writeIndex] = size;
        slot.writeIndex = (slot.writeIndex + 1) % kBuffers;
        from += size;
        pending -= size;
    }
    // What was queued and what was dropped; a part of a frame waits for the rest.
    block.data.DropFront(from);
    block.mutex.Unlock();
}

void RefillStreamSlot(StreamSlot &slot)
{
    const ALuint source = Source((u32)slot.channel);
    const ALint processed = SourceInt(source, AL_BUFFERS_PROCESSED);
    if (processed > 0)
    {
        ALuint done[kBuffers];
        alSourceUnqueueBuffers(source, processed, done);
        slot.readIndex = (slot.readIndex + (u32)processed) % kBuffers;
    }
    ALint queued = SourceInt(source, AL_BUFFERS_QUEUED);
    if (slot.networkBlock)
        QueueNetworkBlock(slot, source, queued);
    else if (queued <= (ALint)kBuffers - 1)
    {
        const u32 room = kBuffers - (u32)queued;
        for (u32 attempt = 0; attempt < room && attempt < kRefillsPerUpdate; ++attempt)
        {
            const ALuint buffer = slot.buffers[slot.writeIndex];
            if (!FillStreamBuffer(slot, buffer))
                continue;
            alSourceQueueBuffers(source, 1, &buffer);
            slot.writeIndex = (slot.writeIndex + 1) % kBuffers;
        }
    }
    queued = SourceInt(source, AL_BUFFERS_QUEUED);
    const bool moviePaused = slot.movie && slot.movie->IsPaused();
    if (moviePaused)
        alSourcePause(source);
    else if (!SNDDeviceOpenAL::IsChannelPlaying((u32)slot.channel) && queued > 0)
        alSourcePlay(source); // a stream that ran dry starts again
    else if (slot.movie && SourceInt(source, AL_SOURCE_STATE) == AL_PAUSED && queued > 0)
        alSourcePlay(source);
    slot.queuedCount = (u32)queued;
}

// Every block of new samples goes to the running recording or diffusion, then to the
// device's level and spectrum analysis.
void ServiceCapture(SNDDevice &device)
{
    if (!state.capture)
        return;
    const s32 samples = state.capture->GetSamplesWaiting();
    if (samples <= 0)
        return;
    const u64 bytes = (u64)samples * 2;
    if (bytes > 0xFFFFFFFFu || !captureBuffer.Reserve((u32)bytes) || !captureBuffer.SetSize((u32)bytes))
        return;
    state.capture->TakeSamples(captureBuffer.GetData(), samples);
    SNDDeviceOpenAL::TakeCapturedSamples(device, captureBuffer.GetData(), captureBuffer.GetSize());
    captureBuffer.SetSize(0);
}
} // namespace

bool SNDDeviceOpenAL::Init(SNDDevice &device)
{
    if (state.initialized)
        return true;
    // Opening and the driver report below probe the output: on a machine without one,
    // the libraries' errors would reach standard error.
    PlatformSound::BeginQuietOpen();
    const bool opened = alutInit(nullptr, nullptr);
    if (!opened)
    {
        PlatformSound::EndQuietOpen();
        alutGetError();
        Log::Warning(kLogSound, "OpenAL could not be initialized.");
        return false;
    }
    alGetError();
    state.context = alcGetCurrentContext();
    state.device = alcGetContextsDevice(state.context);

    SNDDeviceCapabilities &caps = device.capabilities;
    caps = SNDDeviceCapabilities();
    caps.simultaneousMusicChannels = 2;
    caps.canSuspend = true;
    caps.nativeOgg = false;
    caps.hasEFX = false;
    caps.canCapture = alcIsExtensionPresent(state.device, "ALC_EXT_CAPTURE") == ALC_TRUE;
    caps.hasASA = alcIsExtensionPresent(state.device, "ALC_EXT_ASA") == ALC_TRUE;
    caps.hasEAX20 = alIsExtensionPresent("EAX2.0") == AL_TRUE;
    caps.hasEAX30 = alIsExtensionPresent("EAX3.0") == AL_TRUE;
    caps.hasEAX40 = alIsExtensionPresent("EAX4.0") == AL_TRUE;
    caps.hasEAX50 = alIsExtensionPresent("EAX5.0") == AL_TRUE;
    ReportDriver(caps);
    PlatformSound::EndQuietOpen();

    state.pauseDevice = nullptr;
    state.resumeDevice = nullptr;
    if (alcIsExtensionPresent(state.device, "ALC_SOFT_pause_device") == ALC_TRUE)
    {
        state.pauseDevice = (DevicePauseFunction)alcGetProcAddress(state.device, "alcDevicePauseSOFT");
        state.resumeDevice = (DevicePauseFunction)alcGetProcAddress(state.device, "alcDeviceResumeSOFT");
    }

    state.capture = nullptr;
    state.sourceCount = 0;
    state.nextSoundSource = kFirstSoundSource;
    std::memset(state.sources, 0, sizeof(state.sources));
    std::memset(state.fresh, 0, sizeof(state.fresh));
    std::memset(state.holdsSound, 0, sizeof(state.holdsSound));
    std::memset(state.sourceStream, 0, sizeof(state.sourceStream));
    std::memset(state.streamSlots, 0, sizeof(state.streamSlots));
    for (u32 i = 0; i < kMaxSources; ++i)
    {
        alGenSources(1, &state.sources[i]);
        if (alGetError() != AL_NO_ERROR)
        {
            state.sources[i] = 0;
            break;
        }
        state.fresh[i] = true;
        ++state.sourceCount;
    }
    state.initialized = true;
    return true;
}

void SNDDeviceOpenAL::Shutdown(SNDDevice &device)
{
    if (!state.initialized)
        return;
    CurrentContext current;
    EnableCapture(device, false);
    StopAllChannels();
    // Slots whose owners outlive the device would keep decoding from freed records: they
    // go with the context that holds their buffers.
    for (u32 i = 0; i < kStreamSlots; ++i)
        DestroyStreamSlot(i + 1);
    for (u32 i = 0; i < state.sourceCount; ++i)
    {
        if (alIsSource(state.sources[i]))
            alDeleteSources(1, &state.sources[i]);
        state.sources[i] = 0;
        state.fresh[i] = false;
        state.holdsSound[i] = false;
    }
    state.sourceCount = 0;
    // freealut refuses to close while an OpenAL error is pending.
    alGetError();
    alutExit();
    state.context = nullptr;
    state.device = nullptr;
    state.initialized = false;
}

void SNDDeviceOpenAL::Suspend(SNDDevice &device, bool suspend)
{
    alGetError();
    if (suspend)
    {
        device.suspended = true;
        alcMakeContextCurrent(nullptr);
        alcSuspendContext(state.context);
        if (state.pauseDevice)
            state.pauseDevice(state.device);
        return;
    }
    if (state.resumeDevice)
        state.resumeDevice(state.device);
    alcMakeContextCurrent(state.context);
    alcProcessContext(state.context);
    device.suspended = false;
}

void SNDDeviceOpenAL::SetListenerGain(f32 gain)
{
    alListenerf(AL_GAIN, gain);
}

void SNDDeviceOpenAL::Update(SNDDevice &device, const Vector3 &position, const Vector3 &forward,
                             const Vector3 &up)
{
    alListener3f(AL_POSITION, position.x, position.y, position.z);
    const ALfloat orientation[6] = {forward.x, forward.y, forward.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, orientation);
    for (u32 i = 0; i < kStreamSlots; ++i)
    {
        StreamSlot *slot = state.streamSlots[i];
        if (slot && slot->channel >= 0)
            RefillStreamSlot(*slot);
    }
    ServiceCapture(device);
}

s32 SNDDeviceOpenAL::PlaySound(SNDSound *sound, f32 gain, bool loop, const f32 *position, f32 rolloffFactor,
                               f32 referenceDistance, f32 progress)
{
    // Playing, paused and looping sources are never taken; a fresh source is free.
    auto isFree = [](u32 i)
    {
        if (state.fresh[i])
            return true;
        const ALuint source = state.sources[i];
        if (!alIsSource(source) || SourceInt(source, AL_LOOPING) == 1)
            return false;
        const ALint sourceState = SourceInt(source, AL_SOURCE_STATE);
        return sourceState == AL_INITIAL || sourceState == AL_STOPPED;
    };
    s32 found = -1;
    for (u32 i = state.nextSoundSource; i < state.sourceCount && found < 0; ++i)
        found = isFree(i) ? (s32)i : -1;
    for (u32 i = kFirstSoundSource; i < state.nextSoundSource && i < state.sourceCount && found < 0; ++i)
        found = isFree(i) ? (s32)i : -1;
    if (found < 0)
        return -1;
    const u32 channel = (u32)found;
    state.nextSoundSource = channel + 1 < state.sourceCount ? channel + 1 : kFirstSoundSource;
    state.sourceStream[channel] = nullptr;

    // Each OpenAL call takes the context's locks: on a fresh source the properties that
    // already hold OpenAL's defaults are not set again.
    const bool fresh = state.fresh[channel];
    const ALuint source = Source(channel);
    const f32 origin[3] = {0.0f, 0.0f, 0.0f};
    const f32 *at = position ? position : origin;
    if (!fresh || at[0] != 0.0f || at[1] != 0.0f || at[2] != 0.0f)
        alSource3f(source, AL_POSITION, at[0], at[1], at[2]);
    const ALint relative = rolloffFactor > kHeadRelativeRolloff ? AL_FALSE : AL_TRUE;
    if (!fresh || relative != AL_FALSE)
        alSourcei(source, AL_SOURCE_RELATIVE, relative);
    if (!fresh || rolloffFactor != 1.0f)
        alSourcef(source, AL_ROLLOFF_FACTOR, rolloffFactor);
    if (!fresh || referenceDistance != 1.0f)
        alSourcef(source, AL_REFERENCE_DISTANCE, referenceDistance);
    alSourcei(source, AL_BUFFER, (ALint)sound->GetBuffer());
    if (!fresh || loop)
        alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    if (!fresh || gain != 1.0f)
        alSourcef(source, AL_GAIN, gain);
    if (!fresh)
        alSourcef(source, AL_PITCH, 1.0f);
    const f32 offset = progress * sound->GetDuration();
    if (!fresh || offset != 0.0f)
        alSourcef(source, AL_SEC_OFFSET, offset);
    alSourcePlay(source);
    state.holdsSound[channel] = sound->GetBuffer() != 0;
    return found;
}

s32 SNDDeviceOpenAL::PlayMusic(SNDMusic *music, f32 gain, f32 progress)
{
    const u32 stream = music->GetStream();
    StreamSlot *slot = SlotOfStream(stream);
    if (!slot || stream - 1 >= state.sourceCount)
        return -1;
    const u32 channel = stream - 1;
    slot->channel = (s32)channel;
    state.sourceStream[channel] = slot;
    if (progress > 0.000001f)
        slot->oggStream.SeekBytes((u32)((f32)slot->totalLength * progress));

    slot->queuedCount = 0;
    slot->readIndex = 0;
    slot->writeIndex = 0;
    for (u32 k = 0; k < kBuffers; ++k)
    {
        if (!FillStreamBuffer(*slot, slot->buffers[k]))
            break;
        ++slot->writeIndex;
        ++slot->queuedCount;
    }
    if (slot->writeIndex == kBuffers)
        slot->writeIndex = 0;

    const ALuint source = Source(channel);
    SetStreamSource(source);
    alSourceQueueBuffers(source, (ALsizei)slot->queuedCount, slot->buffers);
    alSourcef(source, AL_GAIN, gain);
    alSourcef(source, AL_PITCH, 1.0f);
    alSourcePlay(source);
    return (s32)channel;
}

bool SNDDeviceOpenAL::StopChannel(u32 channel)
{
    const bool holdsSound = channel < kMaxSources && state.holdsSound[channel];
    const ALuint source = Source(channel);
    if (!holdsSound && !alIsSource(source))
        return true;
    if (holdsSound || SourceInt(source, AL_BUFFERS_QUEUED) > 0)
    {
        // A new source is the one way to empty a queue that holds unprocessed buffers; the
        // old one stops as it is deleted.
        alDeleteSources(1, &state.sources[channel]);
        GenerateSource(channel);
    }
    else
    {
        alSourcei(source, AL_LOOPING, AL_FALSE);
        alSourceStop(source);
        alSourceRewind(source);
    }
    if (StreamSlot *slot = state.sourceStream[channel])
    {
        slot->readIndex = 0;
        slot->writeIndex = 0;
        slot->queuedCount = 0;
        slot->channel = -1;
        slot->oggStream.Rewind();
        state.sourceStream[channel] = nullptr;
    }
    return true;
}

void SNDDeviceOpenAL::StopAllChannels()
{
    for (u32 i = 0; i < state.sourceCount; ++i)
        StopChannel(i);
}

void SNDDeviceOpenAL::PauseChannel(u32 channel, bool pause)
{
    const ALuint source = Source(channel);
    if (!source)
        return;
    if (pause)
        alSourcePause(source);
    else
        alSourcePlay(source);
}

void SNDDeviceOpenAL::PauseAllChannels(bool pause)
{
    for (u32 i = 0; i < state.sourceCount; ++i)
        PauseChannel(i, pause);
}

bool SNDDeviceOpenAL::IsChannelPlaying(u32 channel)
{
    const ALuint source = Source(channel);
    if (!source)
        return false;
    const ALint sourceState = SourceInt(source, AL_SOURCE_STATE);
    return SourceInt(source, AL_LOOPING) == 1 || sourceState == AL_PLAYING || sourceState == AL_PAUSED;
}

bool SNDDeviceOpenAL::IsChannelPaused(u32 channel)
{
    const ALuint source = Source(channel);
    return source && SourceInt(source, AL_SOURCE_STATE) == AL_PAUSED;
}

void SNDDeviceOpenAL::SetChannelGain(u32 channel, f32 gain)
{
    if (const ALuint source = Source(channel))
        alSourcef(source, AL_GAIN, gain);
}

void SNDDeviceOpenAL::SetAllChannelsGain(f32 gain)
{
    for (u32 i = 0; i < state.sourceCount; ++i)
        SetChannelGain(i, gain);
}

void SNDDeviceOpenAL::SetChannelPitch(u32 channel, f32 pitch)
{
    if (const ALuint source = Source(channel))
        alSourcef(source, AL_PITCH, pitch > kMinimumPitch ? pitch : kMinimumPitch);
}

void SNDDeviceOpenAL::SetChannelLoop(u32 channel, bool loop)
{
    if (const ALuint source = Source(channel))
        alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

void SNDDeviceOpenAL::SetChannelPosition(u32 channel, const f32 *position)
{
    if (const ALuint source = Source(channel))
        alSource3f(source, AL_POSITION, position[0], position[1], position[2]);
}

void SNDDeviceOpenAL::SetChannelRolloffFactor(u32 channel, f32 rolloff)
{
    if (const ALuint source = Source(channel))
    {
        alSourcef(source, AL_ROLLOFF_FACTOR, rolloff);
        alSourcei(source, AL_SOURCE_RELATIVE, rolloff > kHeadRelativeRolloff ? AL_FALSE : AL_TRUE);
    }
}

void SNDDeviceOpenAL::SetChannelPlaybackProgress(u32 channel, f32 progress)
{
    if (!IsChannelPlaying(channel))
        return;
    const ALuint source = Source(channel);
    const ALint size = BufferInt((ALuint)SourceInt(source, AL_BUFFER), AL_SIZE);
    const ALint offset = (ALint)((f32)size * progress);
    alSourcei(source, AL_BYTE_OFFSET, offset < size ? offset : size);
}

f32 SNDDeviceOpenAL::GetChannelPlaybackProgress(u32 channel)
{
    if (!IsChannelPlaying(channel))
        return 0.0f;
    // A music: the end of its oldest queued buffer in the decoded length. The slot keeps
    // that buffer's size, which OpenAL Soft does not give for a queue (its AL_BUFFER is 0).
    const StreamSlot *slot = state.sourceStream[channel];
    if (slot && slot->IsMusic())
    {
        const u32 end = slot->bufferStart[slot->readIndex] + slot->bufferSize[slot->readIndex];
        return slot->totalLength ? (f32)end / (f32)slot->totalLength : 0.0f;
    }
    const ALuint source = state.sources[channel];
    const ALint offset = SourceInt(source, AL_BYTE_OFFSET);
    const ALint size = BufferInt((ALuint)SourceInt(source, AL_BUFFER), AL_SIZE);
    if (size <= 0)
        return 0.0f;
    const f32 progress = (f32)offset / (f32)size;
    return progress > 0.0f ? (progress < 1.0f ? progress : 1.0f) : 0.0f;
}

bool SNDDeviceOpenAL::CreateBuffer(u32 &buffer, const void *data, u32 size, bool rawPCM, u32 channels,
                                   u32 rate)
{
    buffer = 0;
    if (!data || size == 0)
        return false;
    const u8 *bytes = static_cast<const u8 *>(data);
    ALenum fileImageError = ALUT_ERROR_NO_ERROR;
    if (rawPCM && channels > SNDDevice::kMaxChannels)
    {
        // The loaders refuse such sounds with their names; this guards every other caller.
        Log::Warning(kLogNone, kTooManyChannels);
        return false;
    }
    if (rawPCM)
    {
        ALuint name = 0;
        alGenBuffers(1, &name);
        if (alIsBuffer(name))
        {
            alBufferData(name, FormatFor(channels), data, (ALsizei)size, (ALsizei)rate);
            buffer = name;
        }
    }
    else if (size >= 4 && std::memcmp(bytes, "VAGp", 4) == 0)
    {
        // The decoder's room, 8 bytes per input byte, must fit one 32-bit allocation.
        const u64 capacity = (u64)size * 8;
        u32 written = 0;
        void *pcm = capacity <= 0xFFFFFFFFu - Buffer::kBlockHeaderSize
                        ? ArrayBlock::Allocate((u32)capacity, 1, kMemSounds, __FILE__, __LINE__)
                        : nullptr;
        if (!pcm)
            Log::WarningF(kLogSound, "VAG sound too large to decode (%u bytes)", size);
        else if (SNDDevice::DecodeVAG(data, size, (u32)capacity, pcm, written))
        {
            ALuint name = 0;
            alGenBuffers(1, &name);
            if (alIsBuffer(name))
            {
                alBufferData(name, AL_FORMAT_MONO16, pcm, (ALsizei)written, 44100);
                buffer = name;
            }
        }
        ArrayBlock::Release(pcm, 1);
    }
    else
        buffer = BufferFromFileImage(data, size, fileImageError);
    if (buffer)
        return true;
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFB)
        Log::Warning(kLogSound, "MP3 files not supported anymore. Use OGG Vorbis instead.");
    // The file-image path says its own error; OpenAL's is asked when it has none.
    LogDriverError(fileImageError != ALUT_ERROR_NO_ERROR ? fileImageError : alGetError());
    return false;
}

void SNDDeviceOpenAL::DestroyBuffer(u32 buffer)
{
    CurrentContext current;
    for (u32 i = 0; i < state.sourceCount; ++i)
    {
        const ALuint source = Source(i);
        if (alIsSource(source) && (u32)SourceInt(source, AL_BUFFER) == buffer)
        {
            alSourceStop(source);
            alSourcei(source, AL_BUFFER, 0);
        }
    }
    const ALuint name = buffer;
    alDeleteBuffers(1, &name);
}

f32 SNDDeviceOpenAL::GetBufferDuration(u32 buffer)
{
    const ALint size = BufferInt(buffer, AL_SIZE);
    const ALint bits = BufferInt(buffer, AL_BITS);
    const ALint channels = BufferInt(buffer, AL_CHANNELS);
    const ALint frequency = BufferInt(buffer, AL_FREQUENCY);
    if (size <= 0 || bits / 8 <= 0 || channels <= 0 || frequency <= 0)
        return 0.0f;
    return (f32)size / (f32)(bits / 8) / (f32)channels / (f32)frequency;
}

bool SNDDeviceOpenAL::CreateMusicStream(u32 &stream, const void *data, u32 size)
{
    stream = 0;
    if (!data || size <= 3 || std::memcmp(data, "OggS", 4) != 0)
        return false;
    const s32 index = FreeSlotIndex();
    if (index < 0)
        return false;
    StreamSlot *slot = NewStreamSlot(nullptr, nullptr);
    if (!slot)
        return false;
    // A music of more channels than the slot plays is refused by its loader, with its name.
    if (!slot->oggStream.Open(data, size) || slot->oggStream.GetChannels() > SNDDevice::kMaxChannels)
    {
        slot->oggStream.Close();
        FreeStreamSlot(slot);
        return false;
    }
    alGenBuffers((ALsizei)kBuffers, slot->buffers);
    slot->totalLength = (u32)slot->oggStream.GetLengthBytes();
    state.streamSlots[index] = slot;
    stream = (u32)index + 1;
    return true;
}

void SNDDeviceOpenAL::DestroyMusicStream(u32 stream)
{
    CurrentContext current;
    DestroyStreamSlot(stream);
}

f32 SNDDeviceOpenAL::GetMusicStreamTime(u32 stream)
{
    StreamSlot *slot = SlotOfStream(stream);
    return slot ? slot->oggStream.GetTime() : 0.0f;
}

f32 SNDDeviceOpenAL::GetMusicStreamDuration(u32 stream)
{
    StreamSlot *slot = SlotOfStream(stream);
    return slot ? slot->oggStream.GetDuration() : 0.0f;
}

bool SNDDeviceOpenAL::CreateMovieStreamChannel(MOVMovie *movie)
{
    return movie->GetAudioChannelCount() != 0 && CreateFedSlot(nullptr, movie);
}

void SNDDeviceOpenAL::DestroyMovieStreamChannel(MOVMovie *movie)
{
    CurrentContext current;
    DestroyFedSlot(movie, &StreamSlot::movie);
}

f32 SNDDeviceOpenAL::GetMovieStreamTime(MOVMovie *movie)
{
    const u32 bytesPerSecond = 2 * movie->GetAudioChannelCount() * movie->GetAudioRate();
    for (u32 i = 0; i < kStreamSlots; ++i)
    {
        const StreamSlot *slot = state.streamSlots[i];
        if (slot && slot->movie == movie)
            return bytesPerSecond ? (f32)slot->queuedCount * (f32)kBufferBytes / (f32)bytesPerSecond : 0.0f;
    }
    return 0.0f;
}

bool SNDDeviceOpenAL::CreateNetworkStreamChannel(SNDStreamBlock *block)
{
    return CreateFedSlot(block, nullptr);
}

void SNDDeviceOpenAL::DestroyNetworkStreamChannel(SNDStreamBlock *block)
{
    CurrentContext current;
    DestroyFedSlot(block, &StreamSlot::networkBlock);
}

bool SNDDeviceOpenAL::EnableCapture(SNDDevice &device, bool enable)
{
    if (!device.capabilities.canCapture)
        return false;
    if (state.capture)
    {
        state.capture->Stop();
        state.capture->Close();
        state.capture = nullptr;
    }
    device.captureRate = 0;
    captureBuffer.Empty(true);
    if (!enable)
        return true;
    SNDCaptureSource *source = device.captureSource ? device.captureSource : &openALCapture;
    if (!device.OpenCapture(*source))
        return false;
    state.capture = source;
    return true;
}

void SNDDeviceOpenAL::TakeCapturedSamples(SNDDevice &device, const void *samples, u32 bytes)
{
    device.CollectMicrophoneSamples(samples, bytes);
    device.AnalyzeMicrophoneSamples(samples, bytes);
}

u32 SNDDeviceOpenAL::GetSource(u32 channel)
{
    return Source(channel);
}
