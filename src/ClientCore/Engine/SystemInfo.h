// SystemInfo: what the client logs about the machine and where its data directory lies.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

class SystemInfo
{
  public:
    static u32 GetProcessorCount() { return 1; }
    static String GetProcessorType(u32) { return String("N/A"); }
    static String GetProcessorSpeed(u32) { return String("N/A"); }
    static String GetDisplaySettings() { return String("N/A"); }
    static String GetOSVersion() { return String("N/A"); }
    static String GetMemoryInfo() { return String("N/A"); }
    // No system proxy on this platform.
    static bool GetProxySettings(String &host, s32 &port);
    // A copy of the kernel's data path.
    static String GetDataPath();
    // The kernel's data path when "QelClient.cfg" lies there, else HOME + "/"; without HOME
    // the working directory (the empty path), never the file system root.
    static String GetConfigDirectory();
    // The folder of the game `gameName` from the pack at `packURL` below the player's data
    // folder, ending with '/' (DataFolders): each game's saves and cache are its own.
    static String GetApplicationDataFolder(const String &packURL, const String &gameName);
};
