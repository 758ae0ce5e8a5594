// Fuzz targets of the sound and movie readers: sound files of every kind (WAV, AU, VAG, Ogg
// Vorbis) loaded by name through the resource factory and played, sound banks with the sound
// they name, music streams played and refilled, and Theora movies with their Vorbis track,
// whose decoding steps run here rather than on the player thread. The kernel's sound device
// plays on OpenAL Soft's null driver, which mixes as a sound card would and sounds nothing.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"
#include "EngineCore/LowLevel/Movie/MOVDevice.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MovieTestSupport.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
namespace
{
// The kernel's sound device, started once on the null driver. Every load below would end
// before its reader on a device that does not run: that stops the target.
SNDDevice *SoundDevice()
{
    static SNDDevice *device = []
    {
        InitEngine();
        setenv("ALSOFT_DRIVERS", "null", 1);
        SNDDevice *opened = DeviceContext::Get().soundDevice;
        if (!opened || !opened->Init())
            std::abort();
        return opened;
    }();
    if (!device->IsInitialized() || device->IsSuspended())
        __builtin_trap();
    return device;
}

void UpdateDevice(SNDDevice *device)
{
    device->Update({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f});
}

// A sound as objects and the HUD play it: once placed, from its middle, at double pitch;
// once looping without a place, moved to three quarters. Both channels stop again.
void PlaySound(SNDDevice *device, SNDSound *sound)
{
    const f32 place[3] = {1.0f, 0.0f, -2.0f};
    if (!(sound->GetDuration() >= 0.0f))
        __builtin_trap();
    const s32 placed = device->PlaySound(sound, 0.8f, false, 0.5f, place, 1.0f, 2.0f, 0.5f);
    const s32 looping = device->PlaySound(sound, 1.0f, true, 0.5f, nullptr, 0.0f, 1.0f, 0.0f);
    device->SetChannelPitch(placed, 2.0f);
    device->SetChannelPlaybackProgress(looping, 0.75f);
    const f32 progress = device->GetChannelPlaybackProgress(placed);
    if (!(progress >= 0.0f && progress <= 1.0f))
        __builtin_trap();
    UpdateDevice(device);
    device->StopChannel(placed);
    device->StopChannel(looping);
}

// Up to `steps` frame periods of 25 frames a second, each drawn and its sound taken by the
// device, until the movie pauses at its end.
void PlayMovie(MOVMovie *movie, SNDDevice *sound, u32 steps)
{
    for (u32 i = 0; i < steps && !movie->IsPaused(); ++i)
    {
        MovieTest::StepMovie(movie, 0.04);
        movie->GetTexture();
        UpdateDevice(sound);
    }
}

std::string U16LE(u32 v)
{
    return std::string{char(v), char(v >> 8)};
}

std::string U32LE(u32 v)
{
    return U16LE(v) + U16LE(v >> 16);
}

std::string U32BE(u32 v)
{
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// `count` samples of a tone, 16-bit or 8-bit (unsigned as WAV holds it), interleaved.
std::string ToneSamples(u32 count, u32 bits, bool bigEndian = false)
{
    std::string out;
    for (u32 i = 0; i < count; ++i)
    {
        const s32 value = s32((i * 2654435761u) >> 20) % 2000 - 1000 + s32(i % 64) * 300;
        if (bits == 8)
            out += char(128 + value / 256);
        else
            out += bigEndian ? std::string{char(value >> 8), char(value)} : U16LE(u32(value));
    }
    return out;
}

std::string WaveFile(u32 format, u32 channels, u32 rate, u32 bits, const std::string &samples,
                     const std::string &extra = std::string())
{
    const u32 block = channels * (bits == 16 ? 2 : 1);
    const std::string fmt =
        U16LE(format) + U16LE(channels) + U32LE(rate) + U32LE(rate * block) + U16LE(block) + U16LE(bits);
    const std::string chunks =
        "fmt " + U32LE(u32(fmt.size())) + fmt + extra + "data" + U32LE(u32(samples.size())) + samples;
    return "RIFF" + U32LE(u32(chunks.size()) + 4) + "WAVE" + chunks;
}

std::string AUFile(u32 encoding, u32 channels, u32 rate, const std::string &samples)
{
    return ".snd" + U32BE(24) + U32BE(u32(samples.size())) + U32BE(encoding) + U32BE(rate) + U32BE(channels) +
           samples;
}

// Three frames of PlayStation ADPCM after the 64-byte header, then the end frame.
std::string VAGFile()
{
    std::string vag = "VAGp" + std::string(60, '\0');
    for (u32 frame = 0; frame < 3; ++frame)
    {
        vag += char(0x10 * frame + 2);
        vag += char(0);
        for (u32 i = 0; i < 14; ++i)
            vag += char(0x17 * (i + frame));
    }
    return vag + char(0) + char(7) + std::string(14, '\x77');
}

// Mono Ogg Vorbis from the engine's recording encoder, on a silent device of its own.
std::string OggFile(u32 rate, u32 samples)
{
    SNDDevice encoder;
    encoder.SetBackEnd(SNDDevice::kBackEndSilent);
    encoder.Init();
    encoder.SetRecordingQuality(0.0f);
    const std::string pcm = ToneSamples(samples, 16);
    encoder.LockMicrophoneBuffer();
    encoder.GetMicrophoneBuffer().Append(u32(pcm.size()), pcm.data());
    encoder.UnlockMicrophoneBuffer();
    if (!encoder.EncodeRecording(rate))
        return std::string();
    const Buffer &out = encoder.GetRecordingEncoded();
    return std::string(reinterpret_cast<const char *>(out.GetData()), out.GetSize());
}

// Every whole page of the Ogg data, passed to `change` (its header and body lengths) and then
// given its checksum again.
template <typename Change> void RewritePages(std::string &ogg, Change change)
{
    for (size_t at = ogg.find("OggS"); at != std::string::npos && at + 27 <= ogg.size();
         at = ogg.find("OggS", at + 1))
    {
        const long header = 27 + u8(ogg[at + 26]);
        long body = 0;
        for (long i = 27; i < header && at + i < ogg.size(); ++i)
            body += u8(ogg[at + i]);
        if (at + header + body > ogg.size())
            continue;
        change(&ogg[at]);
        ogg_page page = {reinterpret_cast<unsigned char *>(&ogg[at]), header,
                         reinterpret_cast<unsigned char *>(&ogg[at + header]), body};
        ogg_page_checksum_set(&page);
        at += header + body - 1;
    }
}

// The Ogg data with every page given another stream serial number: a second recording of
// the same second becomes a second link of a chained stream.
std::string WithSerial(std::string ogg, u32 serial)
{
    RewritePages(ogg,
                 [serial](char *page)
                 {
                     for (int i = 0; i < 4; ++i)
                         page[14 + i] = char(serial >> (8 * i));
                 });
    return ogg;
}

// The file the target writes: Ogg data whose last byte is even gets the checksums of its
// pages made right, so that a changed byte reaches the codecs rather than ending at the
// sync layer, which drops a page whose checksum is wrong; the others are left as they are.
std::string AsWritten(const uint8_t *data, size_t size)
{
    std::string bytes(reinterpret_cast<const char *>(data), size);
    if (size >= 4 && std::memcmp(data, "OggS", 4) == 0 && !(data[size - 1] & 1))
        RewritePages(bytes, [](char *) {});
    return bytes;
}

void WriteResourceFile(const char *relative, const std::string &bytes)
{
    WriteDataFile(relative, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}
} // namespace

void RunSoundFile(const uint8_t *data, size_t size)
{
    SNDDevice *device = SoundDevice();
    WriteResourceFile("Resources/Sounds/Fuzz.snd", AsWritten(data, size));
    SNDSound *sound = static_cast<SNDSound *>(GetNamedResource(kResourceSound, "Fuzz"));
    if (sound)
    {
        PlaySound(device, sound);
        sound->Release();
    }
    FinishBackgroundLoads();
}

void RunSoundBank(const uint8_t *data, size_t size)
{
    SNDDevice *device = SoundDevice();
    const std::string bank = TakePart(data, size);
    WriteResourceFile("Resources/SoundBanks/Fuzz.snb", bank);
    WriteResourceFile("Resources/Sounds/Fuzz.snd", AsWritten(data, size));
    SoundBank *loaded = static_cast<SoundBank *>(GetNamedResource(kResourceSoundBank, "Fuzz"));
    if (!loaded)
        return;
    for (u32 i = 0; i < loaded->GetSoundCount() && i < 4; ++i)
    {
        if (SNDSound *sound = loaded->GetSound(loaded->GetIndexAt(i)))
            PlaySound(device, sound);
    }
    // What the bank writes, it reads back whole.
    const u32 count = loaded->GetSoundCount(), limit = loaded->GetSoundIndexLimit();
    if (loaded->Save() &&
        (!loaded->Reload() || loaded->GetSoundCount() != count || loaded->GetSoundIndexLimit() != limit))
        __builtin_trap();
    loaded->Release();
    FinishBackgroundLoads();
}

void RunMusic(const uint8_t *data, size_t size)
{
    SNDDevice *device = SoundDevice();
    WriteResourceFile("Resources/Musics/Fuzz.mus", AsWritten(data, size));
    SNDMusic *music = static_cast<SNDMusic *>(GetNamedResource(kResourceMusic, "Fuzz"));
    if (!music)
        return;
    // Started from a quarter of its length, as a saved game resumes it: the start fills the
    // stream's buffers, the updates refill them as they play out.
    const s32 channel = device->PlayMusic(music, 1.0f, true, 1.0f, 0.25f);
    for (u32 i = 0; i < 3; ++i)
        UpdateDevice(device);
    const f32 time = music->GetTime();
    if (!(time >= 0.0f && time < 1e30f) || !(device->GetChannelPlaybackProgress(channel) >= 0.0f))
        __builtin_trap();
    device->StopChannel(channel);
    music->Release();
}

void RunMovie(const uint8_t *data, size_t size)
{
    SNDDevice *sound = SoundDevice();
    // Movies play into textures of the graphics device.
    if (!InitDevice())
        std::abort();
    WriteResourceFile("Resources/Movies/Fuzz.ogg", AsWritten(data, size));
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    MOVMovie *movie =
        static_cast<MOVMovie *>(factory->CreateNamedResource(kResourceMovie, String("Fuzz"), false));
    if (!movie)
        return;
    MOVDevice *movies = DeviceContext::Get().movieDevice;
    // The player thread, which the load starts, skips a movie whose decoder is held; the
    // movie is taken from it before the decoder is let go.
    movie->LockDecoder();
    const bool loaded = movie->Load();
    movies->UnregisterMovie(movie);
    movie->UnlockDecoder();
    if (loaded)
    {
        PlayMovie(movie, sound, 30);
        // Stopped, the next draw rewinds it: the file opens again, and the movie is listed
        // again, paused, which the thread skips until it is taken back.
        movie->Stop();
        movie->GetTexture();
        movies->UnregisterMovie(movie);
        movie->Play();
        PlayMovie(movie, sound, 5);
    }
    movie->Release();
}

void SoundSeeds(SeedWriter seed)
{
    const std::string tone16 = ToneSamples(800, 16), tone8 = ToneSamples(600, 8);
    seed("SoundFile", "mono16.wav", WaveFile(1, 1, 22050, 16, tone16));
    seed("SoundFile", "stereo8-list.wav",
         WaveFile(1, 2, 11025, 8, tone8, "LIST" + U32LE(5) + "INFOa" + '\0'));
    seed("SoundFile", "mulaw.wav", WaveFile(7, 1, 8000, 8, tone8));
    seed("SoundFile", "pcm16.au", AUFile(3, 2, 44100, ToneSamples(400, 16, true)));
    seed("SoundFile", "alaw.au", AUFile(27, 1, 8000, tone8));
    seed("SoundFile", "tone.vag", VAGFile());
    const std::string ogg = OggFile(8000, 1600);
    seed("SoundFile", "tone.ogg", ogg);
    seed("SoundFile", "chained.ogg", ogg + WithSerial(OggFile(11025, 1000), 0x5EC0));
    seed("Music", "tone.ogg", ogg);
    seed("Music", "chained.ogg", ogg + WithSerial(OggFile(11025, 1000), 0x5EC0));

    // A bank as the engine writes it, mapping indices 0 and 7 to the sound "Fuzz" that
    // follows it.
    mkdir((DataFolder() + "/Resources").c_str(), 0755);
    mkdir((DataFolder() + "/Resources/SoundBanks").c_str(), 0755);
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    SoundBank *bank =
        static_cast<SoundBank *>(factory->CreateNamedResource(kResourceSoundBank, String("Seed"), false));
    Resource *named = factory->CreateNamedResource(kResourceSound, String("Fuzz"), false);
    if (bank && named)
    {
        bank->SetSound(0, static_cast<SNDSound *>(named));
        bank->SetSound(7, static_cast<SNDSound *>(named));
        if (bank->Save())
        {
            const std::string file = TestTempDir::ReadFile(DataFolder() + "/Resources/SoundBanks/Seed.snb");
            seed("SoundBank", "wav.snb", JoinParts({file, WaveFile(1, 1, 22050, 16, tone16)}));
            seed("SoundBank", "ogg.snb", JoinParts({file, ogg}));
        }
    }
    if (named)
        named->Release();
    if (bank)
        bank->Release();

    // Small Theora movies with libtheora's encoder and vorbisenc: with a mono and a stereo
    // track, and without sound.
    MovieTest::MovieSettings settings;
    settings.width = 32;
    settings.height = 32;
    settings.frames = 6;
    settings.rate = 8000;
    seed("Movie", "mono.ogg", MovieTest::WriteMovie(settings));
    settings.channels = 2;
    settings.fpsNumerator = 30000;
    settings.fpsDenominator = 1001;
    seed("Movie", "stereo.ogg", MovieTest::WriteMovie(settings));
    settings.channels = 0;
    settings.width = 48;
    seed("Movie", "silent.ogg", MovieTest::WriteMovie(settings));
}

void SoundRegressions(SeedWriter regression)
{
    // A 32 x 32 movie of 10 frames a second whose mono 8 kHz sound track of 3,200 samples
    // claims 255 channels at 192 kHz in its identification header, its sound pages written
    // twice: decoding its 255 channels into one block took seconds.
    MovieTest::MovieSettings settings;
    settings.width = 32;
    settings.height = 32;
    settings.fpsNumerator = 10;
    settings.frames = 4;
    settings.rate = 8000;
    const std::string movie = MovieTest::WriteMovie(settings);
    regression("Movie", "many_channels.ogg",
               MovieTest::WithAudioPagesRepeated(
                   MovieTest::WithAudioRate(MovieTest::WithAudioChannels(movie, 255), 192000), 2));
}
} // namespace fuzz
