// Launch settings of the player on Linux: what the command line gives in place of the tablet's navigator.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

// One set per process, filled by the launcher before the client starts and read by the
// window, the event source and the URL opener. The defaults are the tablet's.
struct PlatformSettings
{
    static constexpr u16 kDefaultWidth = 1024;
    static constexpr u16 kDefaultHeight = 600;

    // Pack path or URI given on the command line; empty for the default pack.
    String packArgument;
    u16 width = kDefaultWidth;
    u16 height = kDefaultHeight;
    // Forces the EGL pbuffer even when an X display is there.
    bool headless = false;
    // After this many presented frames the platform asks the player to exit; 0 = never.
    u32 frameLimit = 0;
    // TGA file that receives the last presented frame when the player ends; empty = none.
    String frameCaptureFile;
    // WAV file that receives everything the sound device plays; empty = the sound card.
    String soundCaptureFile;
    // Lets the URL opener start xdg-open; off unless the player runs in a desktop window.
    bool openURLEnabled = false;
    // The command line asks for the usage (--help or -h): the player says it and ends.
    bool helpRequested = false;

    static PlatformSettings &Get();

    // Reads the command line; false, with a line on stderr, for an unknown or malformed
    // argument. Recognises: [--headless] [--size WIDTHxHEIGHT] [--frames N]
    // [--save-frame FILE.tga] [--save-sound FILE.wav] [PACK]. The settings are left unchanged
    // on failure. --help
    // or -h sets helpRequested alone and ends the reading, whatever follows it.
    static bool ParseCommandLine(int argc, const char *const *argv, PlatformSettings &out);
};
