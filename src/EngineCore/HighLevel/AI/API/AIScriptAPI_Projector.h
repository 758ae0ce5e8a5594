// The script package "projector": what its script functions and their native twins share.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class ObjectProjectorAttributes;

namespace AIScriptAPI
{
namespace Projector
{
// The projector's map: a resource of kind 1 to 5 (texture, texture clip, render map, movie,
// pixel map) named relative to the running model; no name or an empty one clears the map
// whatever the kind. Another kind, or a name that finds nothing, keeps the current map.
void SetMap(ObjectProjectorAttributes &projector, const char *name, u8 kind);
} // namespace Projector
} // namespace AIScriptAPI
