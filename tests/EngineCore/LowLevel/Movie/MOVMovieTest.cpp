// Movies: texture sizes, the converted frame against libtheora's own planes, colour keys,
// paths, files without video, playback steps, uploads, rewinding and the end of the file.
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EngineCore/LowLevel/Core/AddressPoison.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Movie/MovieFixture.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

using namespace MovieTest;

namespace
{
class MOVMovieTest : public MovieFixture
{
  protected:
    // The byte offsets of R, G, B and alpha in the texture's layout.
    static void Offsets(u8 format, int o[4])
    {
        const int table[11][4] = {{0, 1, 2, -1}, {0, 1, 2, -1}, {2, 1, 0, -1}, {0, 1, 2, 3},
                                  {0, 1, 2, 3},  {2, 1, 0, 3},  {2, 1, 0, 3},  {1, 2, 3, 0},
                                  {1, 2, 3, 0},  {3, 2, 1, 0},  {3, 2, 1, 0}};
        std::memcpy(o, table[format < 11 ? format : 0], sizeof(table[0]));
    }

    // Every pixel of the frame buffer against the reference planes, bottom-up, and the
    // rows below the picture still cleared.
    void ExpectFrame(MOVMovie *movie, const Planes &planes)
    {
        const GFXTexture *texture = movie->GetTexture();
        ASSERT_NE(texture, nullptr);
        const u32 bpp = texture->GetBytesPerPixel();
        int o[4];
        Offsets(texture->GetFormat(), o);
        const u8 *buffer = movie->GetFrameBuffer();
        const u32 width = movie->GetTextureWidth();
        u32 mismatches = 0;
        for (u32 r = 0; r < movie->GetTextureHeight(); ++r)
        {
            for (u32 x = 0; x < width; ++x)
            {
                const u8 *pixel = buffer + ((size_t)r * width + x) * bpp;
                u8 expected[4] = {0, 0, 0, 255};
                if (r < planes.height && x < planes.width)
                    ReferenceRGB(planes, x, planes.height - 1 - r, expected);
                for (int c = 0; c < 3; ++c)
                    mismatches += pixel[o[c]] != expected[c];
                if (o[3] >= 0)
                    mismatches += pixel[o[3]] != 255;
            }
        }
        EXPECT_EQ(mismatches, 0u);
    }

    // A 64 x 48 movie of 25 frames a second with a sound track of `channels` at 22050 Hz.
    static MovieSettings SmallMovie(u32 channels)
    {
        MovieSettings settings;
        settings.width = 64;
        settings.height = 48;
        settings.channels = channels;
        return settings;
    }

    // Opens the movie, takes it from the player thread and waits until its file is read
    // whole; null, the failure noted, when it does not open.
    MOVMovie *OpenWhole(const std::string &relative, const std::string &bytes)
    {
        MOVMovie *movie = OpenMovie(relative, bytes);
        if (!movie)
        {
            ADD_FAILURE() << relative << " did not open";
            return nullptr;
        }
        Detach(movie);
        EXPECT_TRUE(WaitComplete(movie));
        return movie;
    }

    // Plays a movie of `frames` pictures whose first the decoder refuses, to its end: the
    // first step shows the picture after it, if there is one; a movie of that picture alone
    // ends with its frame still cleared.
    void PlayWithFirstPictureRefused(u32 frames)
    {
        MovieSettings settings;
        settings.width = 64;
        settings.height = 48;
        settings.frames = frames;
        settings.channels = 0;
        const std::string bytes = WithFirstPictureRefused(WriteMovie(settings));
        ASSERT_FALSE(bytes.empty());
        MOVMovie *movie = OpenMovie("refused.ogg", bytes);
        ASSERT_NE(movie, nullptr);
        Detach(movie);
        EXPECT_TRUE(WaitComplete(movie));
        Step(movie, 0.04);
        EXPECT_EQ(movie->IsFrameReady(), frames > 1);
        for (int i = 0; i < 20 && !movie->IsPaused(); ++i)
        {
            movie->GetTexture();
            Step(movie, 0.04);
        }
        EXPECT_TRUE(movie->IsPaused()) << "the movie ended";
        if (frames == 1)
            ExpectFrame(movie, Planes());
        movie->Release();
    }
};

TEST_F(MOVMovieTest, TexturesArePowersOfTwoAtLeastThePicture)
{
    const struct
    {
        u32 width, height;
        u16 textureWidth, textureHeight;
    } cases[] = {{320, 240, 512, 256}, {256, 256, 256, 256}, {48, 16, 64, 16}};
    for (const auto &c : cases)
    {
        MovieSettings settings;
        settings.width = c.width;
        settings.height = c.height;
        settings.frames = 2;
        settings.channels = 0;
        MOVMovie *movie = OpenMovie("m.ogg", WriteMovie(settings));
        ASSERT_NE(movie, nullptr) << c.width;
        EXPECT_EQ(movie->GetFrameWidth(), c.width);
        EXPECT_EQ(movie->GetFrameHeight(), c.height);
        EXPECT_EQ(movie->GetTextureWidth(), c.textureWidth);
        EXPECT_EQ(movie->GetTextureHeight(), c.textureHeight);
        ASSERT_NE(movie->GetTexture(), nullptr);
        EXPECT_EQ(movie->GetTexture()->GetWidth(), c.textureWidth);
        EXPECT_EQ(movie->GetTexture()->GetHeight(), c.textureHeight);
        movie->Release();
    }
}

TEST_F(MOVMovieTest, FramesAreTheConvertedReferencePlanesBottomUp)
{
    MovieSettings settings;
    settings.frames = 4;
    const std::string bytes = WriteMovie(settings);
    const Reference reference = DecodeReference(bytes);
    ASSERT_EQ(reference.frames.size(), 4u);
    MOVMovie *movie = OpenMovie("m.ogg", bytes);
    ASSERT_NE(movie, nullptr);
    Detach(movie);
    EXPECT_EQ(movie->GetFramesPerSecond(), 25.0f);
    for (u32 f = 0; f < 4; ++f)
    {
        // One frame period a step: each frame is due, none late.
        Step(movie, f ? 0.04 : 0.0);
        ASSERT_TRUE(movie->IsFrameReady()) << f;
        ExpectFrame(movie, reference.frames[f]);
        // Paused, the waiting frame is uploaded at once, which makes room for the next.
        movie->Pause();
        movie->GetTexture();
        movie->Play();
        EXPECT_FALSE(movie->IsFrameReady()) << "uploaded";
    }
    movie->Release();
}

TEST_F(MOVMovieTest, ColourKeysTestEachComponentWithinTheTolerance)
{
    const struct
    {
        u8 r, g, b;
        u32 key;
        bool keyed;
    } cases[] = {{10, 250, 5, 0x00FF0010, true},    {10, 250, 40, 0x00FF0010, false},
                 {255, 255, 255, 0xFFFFFF00, true}, {254, 255, 255, 0xFFFFFF00, false},
                 {0, 0, 0, 0x00000000, true},       {16, 239, 16, 0x00FF0010, true},
                 {17, 239, 16, 0x00FF0010, false}};
    for (const auto &c : cases)
        EXPECT_EQ(MOVMovie::MatchesKey(c.r, c.g, c.b, c.key), c.keyed)
            << (int)c.r << " " << (int)c.g << " " << (int)c.b;

    // In the movie: a key that takes every colour clears every alpha of the picture, and
    // clearing the key makes the buffer opaque again.
    MovieSettings settings;
    settings.frames = 2;
    settings.channels = 0;
    MOVMovie *movie = OpenMovie("m.ogg", WriteMovie(settings));
    ASSERT_NE(movie, nullptr);
    Detach(movie);
    movie->SetTransparentColor(0x808080FF);
    Step(movie, 0.0);
    ASSERT_TRUE(movie->IsFrameReady());
    const GFXTexture *texture = movie->GetTexture();
    ASSERT_EQ(texture->GetBytesPerPixel(), 4u);
    int o[4];
    Offsets(texture->GetFormat(), o);
    const u8 *buffer = movie->GetFrameBuffer();
    EXPECT_EQ(buffer[o[3]], 0) << "picture keyed";
    EXPECT_EQ(buffer[(size_t)(240 * 512) * 4 + o[3]], 255) << "rows below the picture keep their clear";
    movie->ClearTransparentColor();
    EXPECT_FALSE(movie->HasFlag(MOVMovie::kFlagTransparentColor));
    EXPECT_EQ(buffer[o[3]], 255);
    movie->Release();
}

TEST_F(MOVMovieTest, ClearingTheKeyOfAThreeByteTextureChangesOnlyTheFlag)
{
    device->caps.preferredRGBAFormat = kPixelFormatRGB;
    MovieSettings settings;
    settings.frames = 2;
    settings.channels = 0;
    MOVMovie *movie = OpenMovie("m.ogg", WriteMovie(settings));
    ASSERT_NE(movie, nullptr);
    Detach(movie);
    Step(movie, 0.0);
    ASSERT_EQ(movie->GetTexture()->GetBytesPerPixel(), 3u);
    const size_t size = (size_t)512 * 256 * 3;
    const std::vector<u8> before(movie->GetFrameBuffer(), movie->GetFrameBuffer() + size);
    movie->SetTransparentColor(0x00FF0010);
    movie->ClearTransparentColor();
    EXPECT_FALSE(movie->HasFlag(MOVMovie::kFlagTransparentColor));
    EXPECT_TRUE(std::memcmp(before.data(), movie->GetFrameBuffer(), size) == 0);
    movie->Release();
}

TEST_F(MOVMovieTest, PathsChooseTheFileAndTheDecoder)
{
    MovieSettings settings;
    settings.frames = 2;
    settings.channels = 0;
    const std::string bytes = WriteMovie(settings);
    ASSERT_TRUE(WriteData("m.OGG", bytes));
    ASSERT_TRUE(WriteData("m.ogg", bytes));
    const std::string absolute = "file://" + Data("m.ogg");
    const struct
    {
        std::string path;
        bool opens;
        std::string warning;
    } cases[] = {
        {"m.OGG", true, ""},
        {"m.ogg", true, ""},
        {absolute, true, ""},
        {"m.avi", false, "Error while opening movie 'm.avi' : unsupported file extension."},
        {"m.mp4", false, "Error while opening movie 'm.mp4' : unsupported file extension."},
        {"a.og", false, ""},
        {"missing.ogg", false, "Error while opening movie 'missing.ogg'"},
    };
    for (const auto &c : cases)
    {
        log.Clear();
        MOVMovie *movie = Movies()->CreateExternalMovie(String(c.path.c_str()));
        EXPECT_EQ(movie != nullptr, c.opens) << c.path;
        if (c.warning.empty())
            EXPECT_TRUE(log.warnings.empty() || c.opens) << c.path;
        else
            EXPECT_TRUE(log.Logged(kLogLoadSave, c.warning)) << c.path;
        if (movie)
        {
            EXPECT_EQ(movie->GetFrameWidth(), 320) << c.path;
            movie->Release();
        }
    }
    log.Clear();
    EXPECT_EQ(Movies()->CreateExternalMovie(String("a.og")), nullptr);
    EXPECT_TRUE(log.channels.empty()) << "no message";
}

TEST_F(MOVMovieTest, ResourceMoviesLoadFromTheMoviesFolder)
{
    MovieSettings settings;
    settings.frames = 2;
    settings.channels = 0;
    ASSERT_TRUE(WriteData("Resources/Movies/Intro.ogg", WriteMovie(settings)));
    MOVMovie *movie = Movies()->LoadMovie(String("Intro"));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->GetTextureWidth(), 512);
    movie->Release();

    log.Clear();
    EXPECT_EQ(Movies()->LoadMovie(String("Missing")), nullptr);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Error while opening movie 'Missing'"));
}

TEST_F(MOVMovieTest, AFileWithoutVideoDefersWhileStreamedAndFailsWhenComplete)
{
    MovieSettings settings;
    settings.video = false;
    settings.frames = 10;
    // The loader thread holds back the rest of the file until the deferred open is seen.
    FileManager *files = FileContext::Get().fileManager;
    ASSERT_NE(files, nullptr);
    files->HoldStreamedFiles(true);
    MOVMovie *movie = OpenMovie("sound.ogg", WriteMovie(settings));
    const bool deferred = movie && movie->HasFlag(MOVMovie::kFlagOpenDeferred);
    files->HoldStreamedFiles(false);
    ASSERT_NE(movie, nullptr) << "the file was still arriving: the open waits";
    EXPECT_TRUE(deferred);
    EXPECT_EQ(movie->GetTexture(), nullptr);
    ASSERT_TRUE(WaitComplete(movie));
    EXPECT_EQ(movie->GetTexture(), nullptr);
    EXPECT_FALSE(movie->HasFlag(MOVMovie::kFlagOpenDeferred)) << "complete: the open failed";
    EXPECT_EQ(movie->GetFramesPerSecond(), 0.0f);
    EXPECT_EQ(movie->GetPlaybackProgress(), 0.0f);
    movie->Release();
}

TEST_F(MOVMovieTest, PictureLargerThanTheDeviceTexturesIsRefused)
{
    device->caps.maxTextureSize = 256;
    MovieSettings settings;
    settings.frames = 2;
    settings.channels = 0;
    log.Clear();
    EXPECT_EQ(OpenMovie("m.ogg", WriteMovie(settings)), nullptr);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Error while opening movie 'm.ogg'"));
}

TEST_F(MOVMovieTest, PlaybackDecodesTheFirstFrameAtOnceAndUploadsOnePerFramePeriod)
{
    MovieSettings settings;
    settings.frames = 30;
    settings.channels = 0;
    MOVMovie *movie = OpenMovie("m.ogg", WriteMovie(settings));
    ASSERT_NE(movie, nullptr);
    Detach(movie);
    RecordingTextureBackEnd backEnd;
    device->SetTextureBackEnd(&backEnd);

    // The first pass decodes the first frame whatever the clock.
    Step(movie, 5.0);
    EXPECT_TRUE(movie->IsFrameReady());
    EXPECT_FLOAT_EQ(movie->GetPlaybackCursor(), 0.04f);

    // Frames decoded faster than the clock runs: at most one upload per 0.04 s of clock.
    movie->Stop();
    movie->Play();
    movie->GetTexture();
    Detach(movie);
    backEnd.updates.clear();
    for (int i = 0; i < 40; ++i)
    {
        Step(movie, 0.01);
        movie->GetTexture();
    }
    // 0.4 s of clock.
    EXPECT_GE(backEnd.updates.size(), 9u);
    EXPECT_LE(backEnd.updates.size(), 11u);
    device->SetTextureBackEnd(nullptr);
    movie->Release();
}

TEST_F(MOVMovieTest, StopShowsAClearedFrameAndPlayRestartsFromTheFirstFrame)
{
    MovieSettings settings;
    settings.frames = 30;
    settings.channels = 0;
    const std::string bytes = WriteMovie(settings);
    const Reference reference = DecodeReference(bytes);
    MOVMovie *movie = OpenMovie("m.ogg", bytes);
    ASSERT_NE(movie, nullptr);
    Detach(movie);
    for (int i = 0; i < 10; ++i)
    {
        Step(movie, 0.04);
        movie->GetTexture();
    }
    EXPECT_GT(movie->GetPlaybackCursor(), 0.3f);

    movie->Stop();
    movie->GetTexture();
    Detach(movie);
    EXPECT_TRUE(movie->IsPaused());
    EXPECT_FALSE(movie->HasFlag(MOVMovie::kFlagRewind));
    EXPECT_EQ(movie->GetPlaybackCursor(), 0.0f);
    // Black and opaque.
    ExpectFrame(movie, Planes());

    movie->Play();
    Step(movie, 0.0);
    ASSERT_TRUE(movie->IsFrameReady());
    ExpectFrame(movie, reference.frames[0]);
    EXPECT_FLOAT_EQ(movie->GetPlaybackCursor(), 0.04f) << "from the first frame";
    movie->Release();
}

TEST_F(MOVMovieTest, ACompleteFileEndsPausedWithItsLastFrameAndSound)
{
    MovieSettings settings;
    settings.frames = 25;
    const std::string bytes = WriteMovie(settings);
    const Reference reference = DecodeReference(bytes);
    ASSERT_EQ(reference.frames.size(), 25u);
    MOVMovie *movie = OpenMovie("m.ogg", bytes);
    ASSERT_NE(movie, nullptr);
    Detach(movie);
    ASSERT_TRUE(WaitComplete(movie));
    EXPECT_EQ(movie->GetAudioChannelCount(), 1u);
    EXPECT_EQ(movie->GetAudioRate(), 22050u);

    u64 samples = 0;
    f32 lastProgress = 0.0f;
    for (int i = 0; i < 200 && !movie->IsPaused(); ++i)
    {
        Step(movie, 0.04);
        EXPECT_GE(movie->GetPlaybackProgress(), lastProgress);
        lastProgress = movie->GetPlaybackProgress();
        if (movie->IsFrameReady())
            movie->GetTexture();
        movie->LockAudio();
        samples += movie->GetAudioSamples().count;
        movie->ClearAudio();
        movie->UnlockAudio();
    }
    ASSERT_TRUE(movie->IsPaused());
    EXPECT_EQ(movie->GetPlaybackProgress(), 1.0f);
    EXPECT_FLOAT_EQ(movie->GetPlaybackCursor(), 25 * 0.04f) << "the last frame was decoded";
    // The sound decoded by the end: all of it but what the last steps still had to take.
    EXPECT_GE(samples + 22050 / 10, reference.audioSamples);
    EXPECT_LE(samples, reference.audioSamples);
    movie->Release();
}

TEST_F(MOVMovieTest, ASoundTrackAtARateNoDevicePlaysIsDroppedBeforeItReservesAnything)
{
    MovieSettings settings;
    settings.frames = 10;
    const std::string movieBytes = WriteMovie(settings);
    const struct
    {
        u32 rate;
        bool kept;
    } cases[] = {{22050, true},
                 {SNDDevice::kMaxSampleRate, true},
                 {SNDDevice::kMaxSampleRate + 1, false},
                 {1500000000, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.rate);
        log.Clear();
        Memory::TrackRequestedBytes(true);
        ASSERT_TRUE(WriteData("Resources/Movies/Track.ogg", WithAudioRate(movieBytes, c.rate)));
        MOVMovie *movie = Movies()->LoadMovie(String("Track"));
        const u64 requested = Memory::GetRequestedBytes();
        Memory::TrackRequestedBytes(false);
        ASSERT_NE(movie, nullptr) << "the picture plays either way";
        // One second of the sound track at most, besides the texture and its frame buffer.
        EXPECT_LT(requested, 2u * 1024 * 1024 + 2ull * SNDDevice::kMaxSampleRate);
        EXPECT_EQ(movie->GetAudioRate(), c.kept ? c.rate : 0u);
        EXPECT_EQ(movie->GetAudioChannelCount(), c.kept ? 1u : 0u);
        const std::string warning = "Movie 'Track': its sound track's rate (" + std::to_string(c.rate) +
                                    " Hz) is more than sound devices play: it plays without sound";
        EXPECT_EQ(log.Logged(kLogLoadSave, warning), !c.kept);
        Detach(movie);
        for (int i = 0; i < 12; ++i)
            Step(movie, 0.04);
        EXPECT_EQ(movie->GetAudioSamples().count != 0, c.kept);
        movie->Release();
    }
}

TEST_F(MOVMovieTest, ASoundTrackOfMoreChannelsThanTheDevicePlaysIsDroppedBeforeItDecodes)
{
    MovieSettings settings = SmallMovie(1);
    settings.frames = 10;
    settings.rate = 8000;
    const struct
    {
        // Channels the encoder writes, and the count the identification header then claims
        // (0: as written).
        u32 written;
        u8 claimed;
        bool kept;
    } cases[] = {{1, 0, true}, {2, 0, true}, {6, 0, false}, {1, 3, false}, {1, 255, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.written) + " channels written, " + std::to_string(c.claimed) +
                     " claimed");
        settings.channels = c.written;
        std::string bytes = WriteMovie(settings);
        if (c.claimed)
            bytes = WithAudioPagesRepeated(WithAudioChannels(bytes, c.claimed), 2);
        const u32 channels = c.claimed ? c.claimed : c.written;
        log.Clear();
        Memory::TrackRequestedBytes(true);
        ASSERT_TRUE(WriteData("Resources/Movies/Track.ogg", bytes));
        MOVMovie *movie = Movies()->LoadMovie(String("Track"));
        ASSERT_NE(movie, nullptr) << "the picture plays either way";
        Detach(movie);
        for (int i = 0; i < 12; ++i)
            Step(movie, 0.04);
        const u64 requested = Memory::GetRequestedBytes();
        Memory::TrackRequestedBytes(false);
        // The texture, its frame buffer and the decoders, and a second of stereo at most.
        EXPECT_LT(requested, 2u * 1024 * 1024 + 4ull * 8000);
        EXPECT_EQ(movie->GetAudioChannelCount(), c.kept ? channels : 0u);
        EXPECT_EQ(movie->GetAudioRate(), c.kept ? 8000u : 0u);
        const std::string warning = "Movie 'Track': its sound track has " + std::to_string(channels) +
                                    " channels, more than sound devices play: it plays without sound";
        EXPECT_EQ(log.Logged(kLogLoadSave, warning), !c.kept);
        EXPECT_EQ(movie->GetAudioSamples().count != 0, c.kept);
        EXPECT_GT(movie->GetPlaybackCursor(), 0.0f);
        movie->Release();
    }
}

// Frames four seconds apart ask the audio step for seconds of sound at once: it hands the
// sound device a second at a time, and the rest of the track follows block by block.
TEST_F(MOVMovieTest, SoundIsQueuedASecondAtATimeWhateverTheFramesAsk)
{
    MovieSettings settings = SmallMovie(2);
    settings.fpsNumerator = 1;
    settings.fpsDenominator = 4;
    settings.frames = 2;
    settings.rate = 8000;
    const std::string bytes = WriteMovie(settings);
    const Reference reference = DecodeReference(bytes);
    ASSERT_EQ(reference.audioSamples, 8u * settings.rate);
    MOVMovie *movie = OpenWhole("apart.ogg", bytes);
    ASSERT_NE(movie, nullptr);
    const u32 second = settings.rate * settings.channels;
    u64 samples = 0;
    u32 largest = 0;
    for (int i = 0; i < 100 && !movie->IsPaused(); ++i)
    {
        Step(movie, 0.04);
        movie->LockAudio();
        const u32 block = movie->GetAudioSamples().count;
        samples += block;
        largest = std::max(largest, block);
        movie->ClearAudio();
        movie->UnlockAudio();
    }
    EXPECT_TRUE(movie->IsPaused()) << "the movie ended";
    EXPECT_EQ(largest, second);
    // All of the sound but its start, which the second step finds late.
    EXPECT_LE(samples, reference.audioSamples * settings.channels);
    EXPECT_GE(samples + second / 10, reference.audioSamples * settings.channels);
    movie->Release();
}

TEST_F(MOVMovieTest, RewindsKeepTheRoomOfOneSecondOfSound)
{
    MovieSettings settings = SmallMovie(2);
    settings.frames = 5;
    MOVMovie *movie = OpenWhole("loop.ogg", WriteMovie(settings));
    ASSERT_NE(movie, nullptr);
    for (int i = 0; i < 8; ++i)
    {
        Step(movie, 0.04);
        // Stopped and played again, as a script loops a movie: the file opens again.
        Detach(movie);
    }
    EXPECT_EQ(movie->GetAudioSamples().capacity, settings.rate * settings.channels);
    movie->Release();
}

TEST_F(MOVMovieTest, ASoundTrackWhoseDecoderCannotBeSetUpIsDropped)
{
    MovieSettings settings;
    settings.frames = 10;
    const std::string broken = WithBrokenCodebook(WriteMovie(settings));
    ASSERT_FALSE(broken.empty());
    ASSERT_TRUE(WriteData("Resources/Movies/Broken.ogg", broken));
    log.Clear();
    MOVMovie *movie = Movies()->LoadMovie(String("Broken"));
    ASSERT_NE(movie, nullptr) << "the picture plays";
    EXPECT_EQ(movie->GetAudioChannelCount(), 0u);
    EXPECT_TRUE(log.Logged(kLogLoadSave,
                           "Movie 'Broken': its sound track cannot be decoded: it plays without sound"));
    Detach(movie);
    for (int i = 0; i < 12; ++i)
        Step(movie, 0.04);
    EXPECT_EQ(movie->GetAudioSamples().count, 0u);
    EXPECT_GT(movie->GetPlaybackCursor(), 0.0f);
    movie->Release();
}

// Until the Theora decoder has taken a picture, libtheora's output points at memory it
// never wrote: a refused first picture shows nothing, and the movie goes on with the next.
TEST_F(MOVMovieTest, APictureRefusedBeforeTheFirstShowsNothing)
{
    for (u32 frames : {1u, 3u})
    {
        SCOPED_TRACE(frames);
        PlayWithFirstPictureRefused(frames);
    }
}

#ifdef QEL_ADDRESS_SANITIZER
// The same where every allocation is filled, as a decoder's block that earlier decoders used
// holds what they left: reading the output of a decoder without a picture faults there,
// while in a fresh block it reads as empty planes and passes unseen.
TEST_F(MOVMovieTest, APictureRefusedBeforeTheFirstReadsNoDecoderMemory)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char *inherited = std::getenv("ASAN_OPTIONS");
    const std::string saved = inherited ? inherited : "";
    // The child ends without its fixture's teardown: its leaks are not looked for, and it
    // removes the fixture's folder itself.
    const std::string filled =
        (saved.empty() ? "" : saved + ":") + "detect_leaks=0:max_malloc_fill_size=16777216";
    setenv("ASAN_OPTIONS", filled.c_str(), 1);
    EXPECT_EXIT(
        {
            for (u32 frames : {1u, 3u})
                PlayWithFirstPictureRefused(frames);
            dir.Remove();
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    if (inherited)
        setenv("ASAN_OPTIONS", saved.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
}
#endif

TEST_F(MOVMovieTest, VorbisSamplesRoundAndSaturate)
{
    const struct
    {
        f32 value;
        s16 sample;
    } cases[] = {{1.0f, 32767}, {-1.0f, -32767}, {0.5f, 16384}, {0.0f, 0}, {2.0f, 32767}, {-3.0f, -32767}};
    for (const auto &c : cases)
        EXPECT_EQ(MOVMovie::ToSample(c.value), c.sample) << c.value;
}

TEST_F(MOVMovieTest, AllocationFailureIsLogged)
{
    Resource *movie = nullptr;
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(MOVMovie::Create(&movie));
    EXPECT_EQ(movie, nullptr);
    EXPECT_TRUE(log.Logged(kLogNone, "Not enough memory to allocate movie"));
}
} // namespace

namespace
{
// A download in progress: the open hook serves "download.ogg" itself, handing the file the
// bytes that arrived so far as the file manager's pump asks for more.
struct DownloadServer
{
    std::string bytes;
    std::atomic<size_t> available{0};
    size_t served = 0;
    static bool Open(String &path, File *file, float *progress, u32 *, u32 *size, void *user)
    {
        DownloadServer *server = static_cast<DownloadServer *>(user);
        const std::string text = path.GetBuffer();
        if (text.size() < 12 || text.compare(text.size() - 12, 12, "download.ogg") != 0)
            return false;
        const size_t available = server->available.load();
        *progress = (float)available / (float)server->bytes.size();
        *size = (u32)server->bytes.size();
        size_t n = available - server->served;
        if (file->GetCapacity() > file->GetSize())
            n = std::min<size_t>(n, file->GetCapacity() - file->GetSize());
        if (n && file->Append((u32)n, server->bytes.data() + server->served))
            server->served += n;
        return true;
    }
};

TEST_F(MOVMovieTest, AMovieStillDownloadingBuffersAndPlaysOnByItself)
{
    MovieSettings settings;
    settings.frames = 100;
    settings.channels = 0;
    settings.noise = true;
    DownloadServer server;
    server.bytes = WriteMovie(settings);
    // The headers and the first frames.
    const size_t first = server.bytes.size() / 2;
    server.available = first;
    File::SetOpenHook(&DownloadServer::Open, &server);

    MOVMovie *movie = Movies()->CreateExternalMovie(String("download.ogg"));
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->IsFileStreamed());
    EXPECT_EQ(movie->GetFrameWidth(), 320);
    // Each frame of the main thread reads the progress while the player thread consumes
    // the bytes and the file manager's thread refills the file: it only rises, and stays
    // below 1 while the file is still arriving.
    f32 progress = 0.0f;
    const auto draw = [&]
    {
        movie->GetTexture();
        const f32 now = movie->GetPlaybackProgress();
        EXPECT_GE(now, progress);
        EXPECT_TRUE(now <= 0.99f || !movie->IsFileStreamed()) << now;
        progress = now;
    };
    // Buffering starts once the video lags two seconds behind the clock.
    const auto buffering = [&]
    {
        draw();
        return movie->HasFlag(MOVMovie::kFlagBuffering);
    };
    EXPECT_TRUE(WaitFor(buffering) || WaitFor(buffering) || WaitFor(buffering)) << "the data ran out";
    const f32 cursor = movie->GetPlaybackCursor();
    EXPECT_LT(cursor, 100 * 0.04f * 0.75f);
    EXPECT_LE(movie->GetPlaybackProgress(), 0.99f);
    EXPECT_FALSE(movie->IsPaused());

    // The rest arrives in three parts; the movie resumes by itself and plays on. (The
    // video of a streamed file takes data 16 KB at a time: the last bytes wait for the
    // stream to end, once the hook has reported the whole file and given all of it.)
    for (int part = 1; part <= 3; ++part)
    {
        server.available = first + (server.bytes.size() - first) * part / 3;
        for (int i = 0; i < 100; ++i)
        {
            usleep(1000);
            draw();
        }
    }
    const auto resumed = [&]
    {
        draw();
        return !movie->HasFlag(MOVMovie::kFlagBuffering) && movie->GetPlaybackCursor() > cursor + 0.5f;
    };
    EXPECT_TRUE(WaitFor(resumed) || WaitFor(resumed)) << "played on by itself";
    // It plays to its last frame and ends, paused, with all of its bytes read.
    const auto ended = [&]
    {
        draw();
        return movie->IsPaused();
    };
    EXPECT_TRUE(WaitFor(ended) || WaitFor(ended) || WaitFor(ended)) << "the last bytes were played";
    EXPECT_FALSE(movie->IsFileStreamed());
    EXPECT_EQ(movie->GetPlaybackProgress(), 1.0f);
    EXPECT_FLOAT_EQ(movie->GetPlaybackCursor(), 100 * 0.04f) << "the last frame was decoded";
    movie->Release();
    File::SetOpenHook(nullptr, nullptr);
}
} // namespace
