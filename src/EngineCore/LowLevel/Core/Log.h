// The engine's diagnostic log: timestamped lines to a file and per-level callbacks.
#pragma once

#include <cstdio>

#include "EngineCore/LowLevel/Core/Types.h"

// The engine's log channels: every call names one of these. The kernel gives names to
// the first group at start-up; the client's channels stay without a name. The log itself
// takes any number below 256.
enum LogChannel : u32
{
    kLogNone = 0,
    kLogDebug = 1,
    kLogRendering = 2,
    kLogLoadSave = 3,
    kLogImportExport = 4,
    kLogScripting = 5,
    kLogGame = 6,
    kLogSound = 7,
    kLogHUD = 8,
    kLogAnimation = 9,
    kLogNetwork = 116,

    // Client loading, environments and cache packs.
    kLogLoading = 102,
    kLogSystemInfo = 110,
    kLogApplication = 113,
    // Device errors.
    kLogDevice = 114,
    // The network configuration the authentication server sends.
    kLogNetworkConfig = 115,
};

class Log
{
  public:
    typedef void (*Callback)(u32 channel, const char *text);

    static constexpr u32 kChannelCount = 256;
    // Size of the buffer the printf forms format into; longer texts are truncated.
    static constexpr u32 kFormatBufferSize = 8192;
    // The longest text of a line once escaped; a longer one is cut and ends with a mark
    // saying how many of its bytes were left out.
    static constexpr u32 kMaxTextLength = 16384;

    // Each level hands the text to its callback (if set), then writes one line to the file
    // (if set). A null text does nothing. Whoever logs, a text is one line and never reaches
    // a terminal's control sequences: callback and file get it with every control byte but
    // the tab, every C1 control and every byte outside well-formed UTF-8 escaped ("\n",
    // "\x1b", see LogQuote), and cut to kMaxTextLength. Outside bytes quoted in a longer text
    // go through LogQuote.
    static void Error(u32 channel, const char *text);
    static void Warning(u32 channel, const char *text);
    static void Message(u32 channel, const char *text);

    static void ErrorF(u32 channel, const char *format, ...) QEL_PRINTF_FORMAT(2, 3);
    static void WarningF(u32 channel, const char *format, ...) QEL_PRINTF_FORMAT(2, 3);
    static void MessageF(u32 channel, const char *format, ...) QEL_PRINTF_FORMAT(2, 3);

    // The log never opens or closes the file; null stops file output. Each line reaches it
    // with one write of its own (whole, even beside another process appending to the same
    // file). A write that fails stops file output and is said once on standard error, with
    // `name` (copied) for the file.
    static void SetFile(FILE *file, const char *name = nullptr);
    // Whether a file takes the lines: one is set and no write to it has failed.
    static bool IsFileWritten();
    static void SetMessageCallback(Callback callback);
    static void SetWarningCallback(Callback callback);
    static void SetErrorCallback(Callback callback);

    // Clears every channel name, then names channel 0 "None". Keeps file and callbacks.
    static void Init();
    // The first registration of a channel wins; the text is kept, not copied.
    static void SetChannelName(u32 channel, const char *name);
    static void RemoveChannelName(u32 channel);
    static bool HasChannelName(u32 channel);
    static const char *GetChannelName(u32 channel);
    static void ClearChannelNames();
};
