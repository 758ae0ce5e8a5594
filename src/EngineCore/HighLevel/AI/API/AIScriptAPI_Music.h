// The package "music": what its script functions and native callbacks share.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class SceneMusicManager;

namespace AIScriptAPI
{
namespace MusicPackage
{
// Fades the current music out over the fade time, as playing no music does.
void FadeOut(SceneMusicManager &music, f32 fadeTime);
// An empty or missing name fades out and succeeds; any other is the music resource of exactly
// that name, played from its start: false when there is none, and the music plays on.
bool PlayAdditional(SceneMusicManager &music, const char *name, f32 fadeTime);
} // namespace MusicPackage
} // namespace AIScriptAPI
