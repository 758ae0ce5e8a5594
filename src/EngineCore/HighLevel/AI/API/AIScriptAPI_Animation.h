// The script package "animation": what its script functions and their native twins share
// (the controller an object holds, its layers, and the clips of its bank).
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class AnimClip;
class AnimController;
class Object;
struct AnimLayer;

namespace AIScriptAPI
{
namespace Animation
{
// The object's animation controller; null for a null object or one without a controller.
AnimController *ControllerOf(const Object *object);
// The layer of the controller; null for a null controller and for layers past the eight,
// so reads give their neutral result and writes change nothing.
AnimLayer *LayerOf(AnimController *controller, u32 layer);
// The clip of the controller's bank at the index's low 8 bits; null without a controller,
// a bank or such a clip.
const AnimClip *ClipOf(const AnimController *controller, u32 clipIndex);
} // namespace Animation
} // namespace AIScriptAPI
