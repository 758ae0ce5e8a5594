// FileContext: what the file layer learns from the engine that runs it: the roots it
// resolves paths against, the file manager, the client and embedded flags, and who hears
// of corrupted pack data. The kernel fills it at start-up; a program without a kernel (a
// tool, a test) fills the fields it needs itself.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

class FileManager;

// Worker threads only read fields that are set before they start.
struct FileContext
{
    typedef void (*CorruptedDataCallback)(void *user);
    // Whether a resolved path (absolute, no links, no "." or "..") is kept from content and
    // scripts; it may be called on any thread that opens a file.
    typedef bool (*ReservedPathTest)(const String &resolvedPath, void *user);

    // The one context of the process: no roots, no file manager, a player client, not
    // embedded, until someone fills it.
    static FileContext &Get();

    // A non-empty path that ends in neither '/' nor '\\' gets '/' appended.
    void SetDataPath(const String &path);
    // Pack data failed its check or its decompression.
    void NotifyCorruptedData() const;
    // Whether content and scripts may reach what `path` names (a relative path from the
    // working directory), links followed: false for what the reserved-path test keeps, or a
    // path that cannot be resolved while there is such a test. True without a test.
    bool IsReachable(const char *path) const;

    // The data directory: the player's, or the running game's own folder below it.
    String dataPath;
    // The player's data directory, where its files about the device lie whichever game runs;
    // empty where no player set it (the data path stands for it).
    String playerDataPath;
    // A second root tried before the data path.
    String extraSearchPath;
    // Null before the engine creates it (and in programs that never do).
    FileManager *fileManager = nullptr;
    // 1 for a player client, 0 for an authoring host.
    u32 clientFlag = 1;
    // 1 when the player runs embedded in another host application.
    u32 embedded = 0;
    CorruptedDataCallback corruptedDataCallback = nullptr;
    void *corruptedDataUser = nullptr;
    // Set by the engine that owns the files around the data path (the player keeps other
    // games' folders and its own files there); set before any file is opened.
    ReservedPathTest reservedPathTest = nullptr;
    void *reservedPathUser = nullptr;
};
