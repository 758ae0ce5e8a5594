// The script package "sound" on OpenAL Soft's null driver, from a Lua loop that the engine
// runs in an AI handler: 32 sounds of an object's bank each started with sound.play and
// stopped with sound.stop, in microseconds per pair, beside alSourcePlay and alSourceStop
// on 32 sources set up beforehand with the same buffers, made directly in the same run (the
// ratio; goal at most 3). Beside it, the per-frame cost of a scene music manager's update
// while it cross-fades between two musics.
#include <AL/al.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Sound/SceneMusicManager.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "ScriptBenchSupport.h"

namespace
{
// Measures sound calls from Lua against bare OpenAL calls, and then the update of a music manager
// during a fade. Both benchmarks choose the null driver before anything opens OpenAL, start the
// game, and make sure its sound device is initialized. Their setup is a chain on the flag ready,
// where a failed step skips the later ones and leads to one cleanup path. Tone supplies the
// samples for both: directly as buffers in the first, and encoded by EncodeMusic in the second.
// Each reports its own measured time to the library.
constexpr u32 kSounds = 32;
constexpr long kRounds = 2000;

// Returns a reference to the static pointer, so callers can assign through it. The benchmark sets
// it before the Lua loop runs, and PushPlayer reads it on each call.
Object *&Player()
{
    static Object *object = nullptr;
    return object;
}

int PushPlayer(lua_State *L)
{
    AIScriptAPI::PushHandle(L, kAIHandleObject, Player());
    return 1;
}

template <typename T> T *NewTemporary(u32 kind)
{
    return static_cast<T *>(Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(kind));
}

// A tenth of a second of a 440 Hz tone at 22050 Hz.
std::vector<s16> Tone()
{
    // 2205 samples at 22050 Hz last 0.1 s, which is 44 whole cycles of 440 Hz, so copies laid end
    // to end join without a jump. The peak of 16000 stays well within 16 bits.
    std::vector<s16> pcm(2205);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = (s16)(16000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / 22050.0));
    return pcm;
}

void BM_PlayAndStop(benchmark::State &state)
{
    // OpenAL Soft reads this variable when it starts up, so it must be set before the first OpenAL
    // call. The 1 replaces a value already in the environment.
    setenv("ALSOFT_DRIVERS", "null", 1);
    ScriptBench bench;
    SNDDevice *device = nullptr;
    SoundBank *bank = nullptr;
    std::vector<ALuint> buffers;
    // Shared by the failure path and the normal end, so it checks what exists. Sounds are stopped
    // while the player still has its controller, and the player and bank are released before the
    // game that made them is stopped.
    const auto stop = [&]
    {
        if (Player())
        {
            if (Player()->GetSoundController())
                Player()->GetSoundController()->StopAll();
            Player()->Release();
            Player() = nullptr;
        }
        if (bank)
            bank->Release();
        bench.Stop();
    };
    bool ready = bench.Start({AIScriptAPI::GetSoundPackage()});
    if (ready)
    {
        device = DeviceContext::Get().soundDevice;
        // Init runs only if starting the game has not already initialized the device.
        ready = device && (device->IsInitialized() || device->Init());
    }
    if (ready)
    {
        Player() = WorldContext::Get().objectFactory->CreateObject(0, 0);
        bank = NewTemporary<SoundBank>(kResourceSoundBank);
        ready = Player() && bank && Player()->CreateSoundController();
    }
    const std::vector<s16> pcm = Tone();
    for (u32 i = 0; ready && i < kSounds; ++i)
    {
        u32 buffer = 0;
        SNDSound *sound = NewTemporary<SNDSound>(kResourceSound);
        // The size is in bytes, two per sample: 2205 samples make 4410.
        ready = sound && device->CreateBuffer(buffer, pcm.data(), u32(pcm.size() * 2), true, 1, 22050);
        if (ready)
        {
            sound->AttachBuffer(buffer, 0.1f);
            // The slot number is the index the Lua loop plays, and buffers keeps the same order,
            // so source i and sound i use the same data.
            ready = bank->SetSound(i, sound);
            buffers.push_back(buffer);
        }
        // This reference is given up whether or not the steps above succeeded.
        if (sound)
            sound->Release();
    }
    if (!ready)
    {
        state.SkipWithError("the game, the sound device or the sounds could not start");
        stop();
        return;
    }
    Player()->GetSoundController()->SetSoundBank(bank);
    lua_register(bench.GetLuaState(), "player", PushPlayer);

    // Sources of our own on the same context, each holding one of the buffers.
    std::vector<ALuint> sources(kSounds);
    alGenSources(kSounds, sources.data());
    for (u32 i = 0; i < kSounds; ++i)
        alSourcei(sources[i], AL_BUFFER, ALint(buffers[i]));

    // The upper bound 31 is written into the text, so it has to change together with kSounds.
    const std::string loop =
        "local h = player ( ) for r = 1, " + std::to_string(kRounds) +
        " do for i = 0, 31 do sound.play ( h, i, 1, false, 1 ) sound.stop ( h, i ) end end";
    for (auto _ : state)
    {
        // Seconds for 2000 * 32 = 64,000 pairs become microseconds per pair: a best run of 0.128 s
        // would give 2 us. The direct loop below makes as many pairs and also keeps the best of
        // five runs.
        const double script = bench.Best(loop, 5) * 1e6 / double(kRounds * kSounds);
        double direct = 1e30;
        for (int run = 0; run < 5; ++run)
        {
            const auto start = std::chrono::steady_clock::now();
            for (long r = 0; r < kRounds; ++r)
            {
                for (u32 i = 0; i < kSounds; ++i)
                {
                    alSourcePlay(sources[i]);
                    alSourceStop(sources[i]);
                }
            }
            const double us =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e6 /
                double(kRounds * kSounds);
            direct = us < direct ? us : direct;
        }
        // Multiplies back to the seconds of one whole loop, so the library's figure covers 64,000
        // pairs while the printed one is per pair.
        state.SetIterationTime(script * 1e-6 * double(kRounds * kSounds));
        std::printf(
            "sound.play and sound.stop: %.3f us per pair, alSourcePlay and alSourceStop %.3f us, ratio "
            "%.2f (goal: at most 3)\n",
            script, direct, direct > 0 ? script / direct : 0.0);
    }
    // The sources go first, while the context still exists; OpenAL also refuses to delete a buffer
    // that is attached to a source.
    alDeleteSources(kSounds, sources.data());
    stop();
}

// Ten seconds of the tone as Ogg Vorbis, made by the sound device's recording encoder on a
// silent device of its own.
std::string EncodeMusic()
{
    // This device is separate from the game's and is shut down before the game starts. An empty
    // string tells the caller that initializing or encoding failed.
    SNDDevice encoder;
    encoder.SetBackEnd(SNDDevice::kBackEndSilent);
    if (!encoder.Init())
        return "";
    std::vector<s16> pcm;
    for (int tenth = 0; tenth < 100; ++tenth)
    {
        const std::vector<s16> tone = Tone();
        pcm.insert(pcm.end(), tone.begin(), tone.end());
    }
    // The samples, 220,500 of them or 441,000 bytes, are appended under the buffer's lock, which
    // is released again before encoding.
    encoder.LockMicrophoneBuffer();
    encoder.GetMicrophoneBuffer().Append(u32(pcm.size() * 2), pcm.data());
    encoder.UnlockMicrophoneBuffer();
    std::string ogg;
    // The string takes its own copy of the encoded bytes, so the result outlives the device.
    if (encoder.EncodeRecording(22050))
        ogg.assign((const char *)encoder.GetRecordingEncoded().GetData(),
                   encoder.GetRecordingEncoded().GetSize());
    encoder.Shutdown();
    return ogg;
}

void BM_MusicCrossFadeUpdate(benchmark::State &state)
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    const std::string ogg = EncodeMusic();
    ScriptBench bench;
    SNDDevice *device = nullptr;
    // No script packages are needed, since the manager is called directly from C++.
    bool ready = bench.Start({}) && !ogg.empty();
    if (ready)
    {
        device = DeviceContext::Get().soundDevice;
        ready = device && (device->IsInitialized() || device->Init());
    }
    SceneMusicManager *manager = new SceneMusicManager;
    for (int i = 0; ready && i < 2; ++i)
    {
        u32 stream = 0;
        SNDMusic *music = NewTemporary<SNDMusic>(kResourceMusic);
        ready = music && device->CreateMusicStream(stream, ogg.data(), u32(ogg.size()));
        if (ready)
        {
            music->AttachStream(stream);
            ready = manager->AddMusic(music);
        }
        if (music)
            music->Release();
    }
    if (!ready)
    {
        state.SkipWithError("the sound device or the musics could not start");
        delete manager;
        bench.Stop();
        return;
    }
    manager->SetVolume(1.0f, 0.0f);
    // Music 0 is started without a fade and updated twice, so the timed fade has a music to start
    // from.
    manager->Play(0, 0.0f);
    manager->Update(0.01f);
    manager->Update(0.01f);
    for (auto _ : state)
    {
        // A fade far longer than the frames timed, so that every update cross-fades.
        manager->Play(1, 1e6f);
        // 100,000 updates of 0.01 advance the fade by about 1000 of its 1e6, a thousandth, so it
        // is nowhere near its end when timing stops.
        const long frames = 100000;
        const auto start = std::chrono::steady_clock::now();
        for (long frame = 0; frame < frames; ++frame)
            manager->Update(0.01f);
        const double ns = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() *
                          1e9 / double(frames);
        state.SetIterationTime(ns * 1e-9 * double(frames));
        std::printf("SceneMusicManager::Update during a cross-fade: %.1f ns per frame\n", ns);
        // Goes back to music 0 without a fade, so that a further pass would begin from the same
        // state.
        manager->Play(0, 0.0f);
        manager->Update(0.01f);
    }
    // Channels are stopped before the manager and then the game are taken down, so nothing is
    // still playing when the musics are let go.
    device->StopAllChannels();
    delete manager;
    bench.Stop();
}
} // namespace

BENCHMARK(BM_PlayAndStop)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
// The reported time is for all 100,000 updates together; the cost per frame is in the printed
// line.
BENCHMARK(BM_MusicCrossFadeUpdate)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
