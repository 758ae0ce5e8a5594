// Where the player's sound goes on Linux: OpenAL Soft's own choice, or a WAV file; and the
// sound libraries' error lines kept off standard error.
#pragma once

namespace PlatformSound
{
// Points OpenAL Soft at its wave-file driver writing `file` (mono, 44100 Hz, 16 bits), through
// a configuration file of the process that it reads when the sound device first opens. It
// changes the environment, so it belongs to the player's start, before any thread runs.
// False, with a line on stderr, when that file cannot be written.
bool WriteToWaveFile(const char *file);
// Removes the configuration file, once the sound device is shut down.
void Shutdown();

// At the player's start, before any thread runs: OpenAL Soft's log level 0 for the process,
// unless the user set one. OpenAL Soft reads ALSOFT_LOGLEVEL once, when it first configures
// itself (at its first call), so it only has to be there by then; and the environment must
// not change once other threads run, since a change can move it under a reader. A user who
// sets ALSOFT_LOGLEVEL above 0 keeps every line of OpenAL Soft and of ALSA.
void QuietSoundLibraries();

// Around the opening of the sound device, on the thread that opens it. On a machine without
// sound output OpenAL Soft still opens its ALSA back end, which fails there: ALSA prints its
// configuration errors and OpenAL Soft its own, nine lines on standard error for a failure
// the log already states. Between the two calls ALSA's errors on this thread are dropped,
// through a handler set in the ALSA library OpenAL Soft loads (not linked by the player);
// OpenAL Soft's own lines are kept off by QuietSoundLibraries. Neither call changes the
// environment or what the libraries open, and both leave ALSA alone when ALSOFT_LOGLEVEL is
// above 0. EndQuietOpen restores ALSA's handler.
void BeginQuietOpen();
void EndQuietOpen();
} // namespace PlatformSound
