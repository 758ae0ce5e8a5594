// Where the player's sound goes on Linux: OpenAL Soft's own choice, or a WAV file.
#pragma once

namespace PlatformSound
{
// Points OpenAL Soft at its wave-file driver writing `file` (mono, 44100 Hz, 16 bits), through
// a configuration file of the process that it reads when the sound device first opens, so
// this must come before. False, with a line on stderr, when that file cannot be written.
bool WriteToWaveFile(const char *file);
// Removes the configuration file, once the sound device is shut down.
void Shutdown();
} // namespace PlatformSound
