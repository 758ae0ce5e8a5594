// Native API identifiers: the fixed 32-bit value that names each slot of the plug-in engine
// API table.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// One enumerator per slot, kNativeAPI_<package>_<function>, all from the one generated
// table (NativeAPIIdentifierTable.inc) that the table's lookup also reads. The values are
// opaque constants of the plug-in interface, pairwise distinct; nothing derives them from
// the names.
enum NativeAPIIdentifier : u32
{
#define QEL_NATIVE_API_FUNCTION(slot, identifier, name) kNativeAPI_##name = identifier,
#include "EngineCore/Kernel/NativeAPIIdentifierTable.inc"
#undef QEL_NATIVE_API_FUNCTION
};
