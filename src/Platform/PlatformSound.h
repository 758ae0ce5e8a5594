// Where the player's sound goes on Linux: OpenAL Soft's own choice, or a WAV file; and the
// sound libraries' error lines kept off standard error while the device opens.
#pragma once

namespace PlatformSound
{
// Points OpenAL Soft at its wave-file driver writing `file` (mono, 44100 Hz, 16 bits), through
// a configuration file of the process that it reads when the sound device first opens, so
// this must come before. False, with a line on stderr, when that file cannot be written.
bool WriteToWaveFile(const char *file);
// Removes the configuration file, once the sound device is shut down.
void Shutdown();

// Around the opening of the sound device, on the thread that opens it. On a machine without
// sound output OpenAL Soft still opens its ALSA back end, which fails there: ALSA prints its
// configuration errors and OpenAL Soft its own, nine lines on standard error for a failure
// the log already states. Between the two calls ALSA's errors on this thread are dropped
// (through a handler set in the ALSA library OpenAL Soft loads, not linked by the player),
// and OpenAL Soft's log level is 0 for its first configuration, which it keeps for the
// process. Nothing changes what the libraries open. A user who sets ALSOFT_LOGLEVEL above 0
// keeps every line of both. EndQuietOpen restores ALSA's handler and the environment.
void BeginQuietOpen();
void EndQuietOpen();
} // namespace PlatformSound
