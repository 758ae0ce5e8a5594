// Native libraries: refused on this platform, where plug-ins are not loaded from libraries.
#include "EngineCore/LowLevel/Core/DynamicLibrary.h"

DynamicLibrary::DynamicLibrary() {}

DynamicLibrary::~DynamicLibrary() {}

bool DynamicLibrary::Open(const String &)
{
    return false;
}

void *DynamicLibrary::GetSymbol(const char *)
{
    return nullptr;
}

void DynamicLibrary::Close() {}
