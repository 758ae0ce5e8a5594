// The pack the build makes from app/sample with the project's own tool, and a headless
// player engine started on it.
#pragma once

#include <cstdlib>
#include <string>

#include "ClientCore/Engine/ClientEngine.h"

inline std::string SamplePack()
{
    const char *root = std::getenv("QEL_SOURCE_ROOT");
    return std::string(root ? root : ".") + "/app/native/QelMain.qmk";
}

// A player engine that has launched the sample pack and run its first game frame; null when
// it cannot start. The caller runs PlatformEvents::Init before and deletes the engine.
inline ClientEngine *StartSampleEngine()
{
    ClientEngine *engine = new ClientEngine();
    engine->SetMode(kClientModePlayer);
    if (!engine->Init())
    {
        delete engine;
        return nullptr;
    }
    engine->SetViewport(nullptr, 0, 0, 0, 0);
    engine->SetFullScreen(true);
    engine->RequestRestart();
    engine->RunOneFrame();
    engine->LaunchPackFromHost(String(("file://" + SamplePack()).c_str()), String("none"));
    if (engine->RunOneFrame() != 1)
    {
        delete engine;
        return nullptr;
    }
    return engine;
}
