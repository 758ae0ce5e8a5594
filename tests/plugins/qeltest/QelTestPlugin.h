// The project's own native plug-in, compiled against the plug-in SDK alone: it reaches the
// engine only through the engine API table the engine fills for it. Its package "qeltest"
// returns numbers, strings, booleans, handles and nil, has a number and a string constant,
// and calls any slot of its table: qeltest.call ( nSlot, ... ).
#pragma once

#include "EngineCore/Kernel/NativePlugin.h"

// The identifier it is registered under in the registry of statically linked plug-ins.
extern const char kQelTestPluginIdentifier[];

// The plug-in object, one for the process.
NativePlugin *QelTestPluginGetInstance();
// The SDK version the plug-in reports; the engine's own until a test sets another.
void QelTestPluginSetSDKVersion(u32 version);
