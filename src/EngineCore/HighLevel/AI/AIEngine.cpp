// AIEngine: the game's scripting engine.
#include "EngineCore/HighLevel/AI/AIEngine.h"

AIEngine::AIEngine() : resetCount(0), pluginAPITable(nullptr) {}

AIEngine::~AIEngine()
{
    ClearNativePlugins();
    plugins.Clear(true);
}

void AIEngine::Reset()
{
    ++resetCount;
}

void AIEngine::CollectGarbage(bool)
{
    // The script state reports no memory pressure, so nothing is collected.
}
