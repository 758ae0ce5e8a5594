// ClientOptions: the client's settings (viewport, full screen, quality levels, sound, cache
// and network) and the log file through which every log line reaches the disk.
#pragma once

#include <cstdio>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

class Kernel;

// The log file: opened for appending, emptied, locked and handed to the log. While other
// players hold the lock on it, this one writes the first of "<name>-2.log" to "<name>-16.log"
// that is free instead.
class ClientLogFile
{
  public:
    ClientLogFile() : enabled(0), file(nullptr), failedError(0) {}
    ~ClientLogFile() { Close(); }
    ClientLogFile(const ClientLogFile &) = delete;
    ClientLogFile &operator=(const ClientLogFile &) = delete;

    // Nothing when disabled or without a path; a failed open leaves the log without a file
    // and is said on standard error, once for a path however often it is tried, and a later
    // open of that path that succeeds says that the lines before it are missing. A log held by
    // another player is said on standard error with the name of the one this player writes;
    // one that cannot be locked at all is kept and added to, and that is said too. An open
    // cut short by a signal is not tried again.
    void Open(const String &path);
    void Close();
    bool IsOpen() const { return file != nullptr; }
    // The file being written: the path asked for, or the free name beside it.
    const String &GetOpenPath() const { return openPath; }

    String path;
    u8 enabled;

  private:
    FILE *file;
    // The path given to the open that succeeded, and the file it opened.
    String requestedPath;
    String openPath;
    // The path whose failed open was last said on standard error, and why it failed.
    String failedPath;
    int failedError;
};

class ClientOptions
{
  public:
    ClientOptions();
    ~ClientOptions();
    ClientOptions(const ClientOptions &) = delete;
    ClientOptions &operator=(const ClientOptions &) = delete;

    // Keeps the kernel, opens the log file, hands the localization table to the client
    // texts and reads the display modes and size from the graphics device.
    void Init(Kernel *kernel);
    Kernel *GetKernel() const { return kernel; }

    void SetViewportX(s16 value) { viewportX = value; }
    s16 GetViewportX() const { return viewportX; }
    void SetViewportY(s16 value) { viewportY = value; }
    s16 GetViewportY() const { return viewportY; }
    void SetViewportWidth(u16 value) { viewportWidth = value; }
    u16 GetViewportWidth() const { return viewportWidth; }
    void SetViewportHeight(u16 value) { viewportHeight = value; }
    u16 GetViewportHeight() const { return viewportHeight; }
    void SetFullScreenWidth(u16 value) { fullScreenWidth = value; }
    void SetFullScreenHeight(u16 value) { fullScreenHeight = value; }
    // The requested size limited to the display; 0 asks for the display size.
    u16 GetFullScreenWidth() const;
    u16 GetFullScreenHeight() const;
    // 0 none, 1 -90 degrees, 2 180 degrees, 3 90 degrees.
    void SetViewportRotation(u32 value) { viewportRotation = value; }
    u32 GetViewportRotation() const { return viewportRotation; }
    // Also sets the full-screen option of the first game, without applying it.
    void SetFullScreen(bool value);
    bool IsFullScreen() const { return fullScreenAllowed && fullScreen; }
    void SetFullScreenAllowed(bool value) { fullScreenAllowed = value; }
    bool IsFullScreenAllowed() const { return fullScreenAllowed; }
    void SetRenderTypeLimited(bool value) { renderTypeLimited = value; }
    bool IsRenderTypeLimited() const { return renderTypeLimited; }
    void SetFailSafe(bool value) { failSafe = value; }
    bool IsFailSafe() const { return failSafe; }
    void SetRenderType(s32 value) { renderType = value; }
    s32 GetRenderType() const;

    void SetAntialiasLevel(s32 value) { antialiasLevel = value; }
    s32 GetAntialiasLevel() const { return antialiasLevel; }
    void SetShadowLevel(s32 value) { shadowLevel = value; }
    s32 GetShadowLevel() const { return shadowLevel; }
    void SetPostRenderEffectLevel(s32 value) { postRenderEffectLevel = value; }
    s32 GetPostRenderEffectLevel() const { return postRenderEffectLevel; }
    void SetReflectionLevel(s32 value) { reflectionLevel = value; }
    s32 GetReflectionLevel() const { return reflectionLevel; }
    void SetDefaultAntialiasLevel(s16 value) { defaultAntialiasLevel = value; }
    void SetDefaultShadowLevel(s32 value) { defaultShadowLevel = value; }
    void SetDefaultPostRenderEffectLevel(s32 value) { defaultPostRenderEffectLevel = value; }
    void SetDefaultReflectionLevel(s32 value) { defaultReflectionLevel = value; }
    // The user's level, or the host default when the user's is 0; a default antialias
    // level of -1 forbids antialiasing (answers 1).
    s32 GetEffectiveAntialiasLevel() const;
    s32 GetEffectiveShadowLevel() const;
    s32 GetEffectivePostRenderEffectLevel() const;
    s32 GetEffectiveReflectionLevel() const;

    // Packed RGBA, red in the highest byte; the alpha byte is kept.
    void SetClearColour(u8 r, u8 g, u8 b);
    u32 GetClearColour() const { return clearColour; }
    void SetMusicLevel(s32 value) { musicLevel = value; }
    s32 GetMusicLevel() const { return musicLevel; }
    void SetSoundLevel(s32 value) { soundLevel = value; }
    s32 GetSoundLevel() const { return soundLevel; }
    void EnableLogFile(bool value) { logFile.enabled = value; }
    bool IsLogFileEnabled() const { return logFile.enabled; }
    void SetLogFileName(const String &path) { logFile.path = path; }
    const String &GetLogFileName() const { return logFile.path; }
    void SetEmptyCacheOnQuit(bool value) { emptyCacheOnQuit = value; }
    bool GetEmptyCacheOnQuit() const { return emptyCacheOnQuit; }
    void SetNetworkStreamCount(u16 value) { networkStreamCount = value; }
    u16 GetNetworkStreamCount() const { return networkStreamCount; }
    void SetOptionsFileName(const String &name) { optionsFileName = name; }
    const String &GetOptionsFileName() const { return optionsFileName; }
    const Array<GFXDisplayMode> &GetDisplayModes() const { return displayModes; }

    // Game options set by the host before any game exists, in ascending id order.
    void SetGameOption(u32 id, u32 value);
    bool GetGameOption(u32 id, u32 &value) const;
    u32 GetGameOptionCount() const { return gameOptions.keys.count; }
    u32 GetGameOptionId(u32 index) const
    {
        return index < gameOptions.keys.count ? gameOptions.keys.items[index] : 0;
    }
    u32 GetGameOptionValue(u32 index) const
    {
        return index < gameOptions.values.count ? gameOptions.values.items[index] : 0;
    }

    void OpenLogFile() { logFile.Open(logFile.path); }
    void CloseLogFile() { logFile.Close(); }
    bool IsLogFileOpen() const { return logFile.IsOpen(); }
    const String &GetOpenLogFileName() const { return logFile.GetOpenPath(); }
    // The options file is neither read nor written on this platform.
    bool Save() { return true; }
    bool Load() { return true; }

  private:
    Kernel *kernel;
    s16 viewportX;
    s16 viewportY;
    u16 viewportWidth;
    u16 viewportHeight;
    u16 fullScreenWidth;
    u16 fullScreenHeight;
    u32 viewportRotation;
    u8 fullScreen;
    u8 fullScreenAllowed;
    u8 renderTypeLimited;
    u8 failSafe;
    s32 renderType;
    s32 antialiasLevel;
    s32 shadowLevel;
    s32 postRenderEffectLevel;
    s32 reflectionLevel;
    s16 defaultAntialiasLevel;
    s32 defaultShadowLevel;
    s32 defaultPostRenderEffectLevel;
    s32 defaultReflectionLevel;
    u32 clearColour;
    Array<GFXDisplayMode> displayModes;
    u16 displayWidth;
    u16 displayHeight;
    s32 musicLevel;
    s32 soundLevel;
    ClientLogFile logFile;
    u8 emptyCacheOnQuit;
    u16 networkStreamCount;
    String optionsFileName;
    SortedHashTable<u32, u32> gameOptions;
};
