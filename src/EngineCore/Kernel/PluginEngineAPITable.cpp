// PluginEngineAPITable: construction with every slot empty.
#include "EngineCore/Kernel/PluginEngineAPITable.h"

PluginEngineAPITable::PluginEngineAPITable()
{
    for (NativeAPICallback &slot : slots)
        slot = nullptr;
}

PluginEngineAPITable::~PluginEngineAPITable() {}

void PluginEngineAPITable::RegisterFunction(u32, NativeAPICallback) {}
