// The package "sfx": what its script functions and native callbacks share (the effects of an
// object, the emitter factor clamps and the living particle lookup).
#pragma once

#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class GFXParticleSystemInstance;
class GFXPolygonTrailInstance;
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
// The trail at the index; null for null effects or an index not below the trail count.
GFXPolygonTrailInstance *GetTrail(const Object *object, u32 index);

// An emitter's rotation relative to the object from Euler angles in degrees given in
// `space`: the angles are negated into radians, and a rotation given in the global space
// loses the rotations of the object and of the ancestors it inherits rotation from, one
// given in the parent space the object's own rotation; any other space keeps it. Scale is
// never taken into account.
Quaternion GetEmitterRotation(const Object &object, const Vector3 &degrees, u32 space);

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
