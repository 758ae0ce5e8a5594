// Where the player's sound goes on Linux: OpenAL Soft's own choice, or a WAV file; and the
// sound libraries' error lines kept off standard error.
#pragma once

namespace PlatformSound
{
// Points OpenAL Soft at its wave-file driver writing `file` (mono, 44100 Hz, 16 bits), whatever the
// name's characters. OpenAL Soft writes a file of a folder of the player's own in /tmp, named with
// its configuration there, both made and held by the player, which removes their names once the
// device has opened (EndQuietOpen). A temporary file of the player's own in the named file's folder
// (FileReplacement: a symbolic link is followed, a dangling one to the file it names), unnamed
// where the file system allows it and locked while the player lives, takes the complete WAV and
// then the name (FinishWaveFile). Nothing needs /proc. Temporary files that no writer holds any
// more in that folder, left by a run killed as its WAV took its name, go first. Where the folder
// takes no new file but the named file may be written, the WAV is written in place, said on stderr.
// It changes the environment, so it belongs to the player's start, before any thread runs. False,
// with a line on stderr, when no file can be made there (a missing folder, a read-only one without
// a writable file of that name, a name that is a folder or a device).
bool WriteToWaveFile(const char *file);
// While the sound device is still open, after the game's last frame: notes whether OpenAL
// Soft stopped writing the file (a full disk cuts it, though its header then matches what
// it holds). Nothing without a WAV file or a device.
void CheckWaveOutput();
// Once the sound device has shut down: a complete WAV (its header finished, its sizes those
// of the file, every write done) is flushed to the disk and takes the name, replacing what
// had it; an incomplete one (a full disk, a failed write) is removed and the named file left as it
// was (a WAV written in place stays as far as it came). False, with a line on stderr, when the file could not
// be saved; true when nothing was asked, and when no sound device was opened (said on stderr: nothing is
// saved).
bool FinishWaveFile();
// Drops what WriteToWaveFile made and did not finish.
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
// above 0. EndQuietOpen restores ALSA's handler, and removes the folder that WriteToWaveFile
// made, whose files OpenAL Soft has opened by then.
void BeginQuietOpen();
void EndQuietOpen();
} // namespace PlatformSound
