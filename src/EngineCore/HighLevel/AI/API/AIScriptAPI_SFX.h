// The package "sfx": what its script functions and native callbacks share (the effects of an
// object, the emitter factor clamps and the living particle lookup).
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class GFXParticleSystemInstance;
class Object;
class ObjectSfxAttributes;
struct GFXParticle;

namespace AIScriptAPI
{
namespace SFXPackage
{
// The effects attribute of the object; null for a null object or one without effects.
ObjectSfxAttributes *GetEffects(const Object *object);
// The emitter at the index; null for null effects or an index not below the count.
GFXParticleSystemInstance *GetEmitter(const Object *object, u32 index);

// The factor setters with their clamps: the uniform scale not below 0, the generation rate
// within [0, 1] (NaN gives 0), the life time factor not below 0.0001, and the initial speed
// factor not below 0, stored eight times over.
void SetUniformScale(GFXParticleSystemInstance &emitter, f32 scale);
void SetGenerationRate(GFXParticleSystemInstance &emitter, f32 rate);
void SetLifeTimeFactor(GFXParticleSystemInstance &emitter, f32 factor);
void SetInitialSpeedFactor(GFXParticleSystemInstance &emitter, f32 factor);
f32 GetInitialSpeedFactor(const GFXParticleSystemInstance &emitter);
void SetUseKillBox(GFXParticleSystemInstance &emitter, bool use);
bool GetUseKillBox(const GFXParticleSystemInstance &emitter);

// The living particle at the index; null for a null emitter and an index at or past the
// living count, so nothing outside the particle records is read.
const GFXParticle *GetAliveParticle(const GFXParticleSystemInstance *emitter, u32 index);
} // namespace SFXPackage
} // namespace AIScriptAPI
