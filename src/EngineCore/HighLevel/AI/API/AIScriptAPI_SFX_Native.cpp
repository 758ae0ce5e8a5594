// The native callbacks of the sfx package: the counts of an object's particle emitters and
// trails, the actions on all of them or on one, the per-emitter factors, the kill box, the
// living particles, and the placement of an emitter and of a trail's anchors. Each gives what its script
// function of the same name gives, through the operations both share. The first argument is an object handle;
// a handle that names no object with effects, or an index past the emitters or trails, makes a getter write
// its neutral result and a setter change nothing.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SFX.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

using NativeCallback::Arguments;
namespace SFXPackage = AIScriptAPI::SFXPackage;

namespace
{
// Resolves argument 0 as an object handle and passes the result on untested, since GetEffects
// takes a null object. A null result covers both a handle that names nothing and an object without
// effects, so the count and "all" callbacks need only one test.
ObjectSfxAttributes *SfxEffectsAt(const Arguments &a)
{
    return SFXPackage::GetEffects(a.Handle<Object>(0, kAIHandleObject));
}

// The emitter the object handle and the index after it name.
GFXParticleSystemInstance *SfxEmitterAt(const Arguments &a)
{
    // GetEmitter does the checking for both arguments, so each caller must test the result before
    // using it. With three emitters, indices 0 to 2 give an emitter and 3 gives null.
    return SFXPackage::GetEmitter(a.Handle<Object>(0, kAIHandleObject), a.Unsigned(1));
}

// Takes the same two arguments as the emitter lookup but indexes the trails, so index 0 can name
// an emitter for one callback and a trail for another.
GFXPolygonTrailInstance *SfxTrailAt(const Arguments &a)
{
    return SFXPackage::GetTrail(a.Handle<Object>(0, kAIHandleObject), a.Unsigned(1));
}

// The point at arguments 3 to 5 given in the space at argument 6, in the object's local
// space; the object is there whenever its emitter or trail is.
Vector3 SfxLocalPointAt(const Arguments &a)
{
    // Indices into Arguments start at 0, so Vector(2) reads the slots 2, 3 and 4, and the space
    // follows in slot 5.
    Vector3 point = a.Vector(2);
    // The handle is resolved again and dereferenced without a test. Call this only after
    // SfxEmitterAt or SfxTrailAt gave a non-null result for the same arguments, which proves that
    // the object exists. The point is converted in place.
    AIScriptAPI::PointToLocalSpace(*a.Handle<Object>(0, kAIHandleObject), point, a.Unsigned(5));
    return point;
}

// Writes 0 when there are no effects, so a script loop over the count does nothing. The value a
// callback returns is the number of results it wrote, here the one that Number reports.
int SfxGetParticleEmitterCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const ObjectSfxAttributes *effects = SfxEffectsAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], f32(effects ? effects->GetParticleSystemCount() : 0));
}

// Counts the trails apart from the emitters; this is the bound for the index that the trail
// callbacks take.
int SfxGetTrailCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const ObjectSfxAttributes *effects = SfxEffectsAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], f32(effects ? effects->GetPolygonTrailCount() : 0));
}

// An action on every emitter, in array order.
template <void (GFXParticleSystemInstance::*action)()>
int SfxAllEmitters(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // The action is a template argument, so this one body yields a separate plain function for
    // Start, Stop and Pause that the registration table can point to. Every slot below the count
    // must hold an emitter, as the entries are dereferenced directly.
    if (const ObjectSfxAttributes *effects = SfxEffectsAt(Arguments(count, arguments)))
        for (u32 i = 0; i < effects->GetParticleSystemCount(); ++i)
            (effects->GetParticleSystemAt(i)->*action)();
    return 0;
}

// The trail version of the loop above. It needs its own template because the member pointer
// belongs to another class.
template <void (GFXPolygonTrailInstance::*action)()>
int SfxAllTrails(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (const ObjectSfxAttributes *effects = SfxEffectsAt(Arguments(count, arguments)))
        for (u32 i = 0; i < effects->GetPolygonTrailCount(); ++i)
            (effects->GetPolygonTrailAt(i)->*action)();
    return 0;
}

// An action on the emitter or trail at the index.
template <void (GFXParticleSystemInstance::*action)()>
int SfxEmitterAction(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // A bad handle or index ends here without any action, and the script gets no result that would
    // tell it so.
    if (GFXParticleSystemInstance *emitter = SfxEmitterAt(Arguments(count, arguments)))
        (emitter->*action)();
    return 0;
}

// Same pattern for one trail, with the action again bound at compile time.
template <void (GFXPolygonTrailInstance::*action)()>
int SfxTrailAction(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (GFXPolygonTrailInstance *trail = SfxTrailAt(Arguments(count, arguments)))
        (trail->*action)();
    return 0;
}

// Stores a position given in any of the script's spaces. The emitter test has to come before
// SfxLocalPointAt, which dereferences the object.
int SfxSetParticleEmitterTranslationAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GFXParticleSystemInstance *emitter = SfxEmitterAt(a))
        emitter->position = SfxLocalPointAt(a);
    return 0;
}

// Slots 2 to 4 hold Euler angles in degrees and slot 5 their space; the shared function turns them
// into the quaternion relative to the object. The object is dereferenced only once the emitter is
// known to exist.
int SfxSetParticleEmitterRotationAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GFXParticleSystemInstance *emitter = SfxEmitterAt(a))
        emitter->rotation =
            SFXPackage::GetEmitterRotation(*a.Handle<Object>(0, kAIHandleObject), a.Vector(2), a.Unsigned(5));
    return 0;
}

// A trail anchor: the anchors, never the emitters, whatever else the object has.
template <Vector3 GFXPolygonTrailInstance::*anchor>
int SfxSetTrailAnchorAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // The member pointer picks anchor0 or anchor1 at compile time, so both callbacks share the
    // lookup and the conversion to local space.
    const Arguments a(count, arguments);
    if (GFXPolygonTrailInstance *trail = SfxTrailAt(a))
        trail->*anchor = SfxLocalPointAt(a);
    return 0;
}

// A factor setter: the number after the index through the shared clamp.
template <void (*set)(GFXParticleSystemInstance &, f32)>
int SfxSetFactor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // The clamp lies in the function given as the template argument. A generation rate of 1.5 is
    // stored as 1 and a life time factor of 0 as 0.0001, so a later getter may return something
    // other than the script passed.
    const Arguments a(count, arguments);
    if (GFXParticleSystemInstance *emitter = SfxEmitterAt(a))
        set(*emitter, a.Number(2));
    return 0;
}

// A factor getter; 1 for a bad emitter.
template <f32 GFXParticleSystemInstance::*factor>
int SfxGetFactor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    // Reads the stored field directly, which gives the value after the setter's clamp.
    const GFXParticleSystemInstance *emitter = SfxEmitterAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], emitter ? emitter->*factor : 1.0f);
}

// Has its own body because this factor is stored eight times over, so the read goes through the
// shared getter instead of a pointer to one field.
int SfxGetInitialSpeedFactor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXParticleSystemInstance *emitter = SfxEmitterAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], emitter ? SFXPackage::GetInitialSpeedFactor(*emitter) : 1.0f);
}

int SfxSetKillBox(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GFXParticleSystemInstance *emitter = SfxEmitterAt(a))
    {
        // The minimum corner comes from slots 2 to 4 and the maximum from 5 to 7. Both are stored
        // as given, without sorting, and the flag that puts the box to use is set separately by
        // SfxSetUseKillBox.
        emitter->killBoxMin = a.Vector(2);
        emitter->killBoxMax = a.Vector(5);
    }
    return 0;
}

int SfxGetKillBox(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXParticleSystemInstance *emitter = SfxEmitterAt(Arguments(count, arguments));
    // Six results in all, the minimum corner first. The count returned for this first half is
    // dropped and added back as the 3 in the return below, giving 3 + 3 = 6.
    NativeCallback::Vector(results, emitter ? emitter->killBoxMin : Vector3{-9999.0f, -9999.0f, -9999.0f});
    return NativeCallback::Vector(results + 3,
                                  emitter ? emitter->killBoxMax : Vector3{9999.0f, 9999.0f, 9999.0f}) +
           3;
}

int SfxSetUseKillBox(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GFXParticleSystemInstance *emitter = SfxEmitterAt(a))
        SFXPackage::SetUseKillBox(*emitter, a.Boolean(2));
    return 0;
}

int SfxGetUseKillBox(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXParticleSystemInstance *emitter = SfxEmitterAt(Arguments(count, arguments));
    // The emitter is tested first, so a bad one gives false and is never dereferenced.
    return NativeCallback::Boolean(results[0], emitter && SFXPackage::GetUseKillBox(*emitter));
}

// Gives the bound for the particle index of the two getters below; 0 for a bad emitter.
int SfxGetAliveParticleCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXParticleSystemInstance *emitter = SfxEmitterAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], f32(emitter ? emitter->GetLiveCount() : 0));
}

// The emitter may be null here, because GetAliveParticle checks it together with the index in slot
// 2. With five living particles, index 4 gives the last and index 5 gives null.
const GFXParticle *SfxParticleAt(int count, const QelX::AIVariable *arguments)
{
    const Arguments a(count, arguments);
    return SFXPackage::GetAliveParticle(SfxEmitterAt(a), a.Unsigned(2));
}

// Nil three times past the living particles.
int SfxGetAliveParticlePosition(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    if (const GFXParticle *particle = SfxParticleAt(count, arguments))
        return NativeCallback::Vector(results, particle->position);
    // The result count stays 3 on failure, so a script that assigns x, y and z gets nil in each
    // and the values after them do not shift.
    for (int i = 0; i < 3; ++i)
        NativeCallback::Nil(results[i]);
    return 3;
}

// Writes nil instead of 0 when there is no such particle, which lets a script tell that case from
// a particle of size 0.
int SfxGetAliveParticleSize(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXParticle *particle = SfxParticleAt(count, arguments);
    return particle ? NativeCallback::Number(results[0], particle->size) : NativeCallback::Nil(results[0]);
}

// Pairs each API identifier with its callback. Factor setters name a shared clamping function
// while most factor getters name a field, so a new factor needs both rows to agree on the same
// value.
const NativeCallback::Registration kSFXRegistrations[] = {
    {kNativeAPI_sfx_getParticleEmitterCount, SfxGetParticleEmitterCount},
    {kNativeAPI_sfx_startAllParticleEmitters, SfxAllEmitters<&GFXParticleSystemInstance::Start>},
    {kNativeAPI_sfx_stopAllParticleEmitters, SfxAllEmitters<&GFXParticleSystemInstance::Stop>},
    {kNativeAPI_sfx_pauseAllParticleEmitters, SfxAllEmitters<&GFXParticleSystemInstance::Pause>},
    {kNativeAPI_sfx_setParticleEmitterUniformScaleAt, SfxSetFactor<SFXPackage::SetUniformScale>},
    {kNativeAPI_sfx_setParticleEmitterGenerationRateAt, SfxSetFactor<SFXPackage::SetGenerationRate>},
    {kNativeAPI_sfx_setParticleEmitterLifeTimeFactorAt, SfxSetFactor<SFXPackage::SetLifeTimeFactor>},
    {kNativeAPI_sfx_setParticleEmitterInitialSpeedFactorAt, SfxSetFactor<SFXPackage::SetInitialSpeedFactor>},
    {kNativeAPI_sfx_getParticleEmitterUniformScaleAt, SfxGetFactor<&GFXParticleSystemInstance::uniformScale>},
    {kNativeAPI_sfx_getParticleEmitterGenerationRateAt, SfxGetFactor<&GFXParticleSystemInstance::rateFactor>},
    {kNativeAPI_sfx_getParticleEmitterLifeTimeFactorAt, SfxGetFactor<&GFXParticleSystemInstance::lifeFactor>},
    {kNativeAPI_sfx_getParticleEmitterInitialSpeedFactorAt, SfxGetInitialSpeedFactor},
    {kNativeAPI_sfx_getParticleEmitterAliveParticleCountAt, SfxGetAliveParticleCount},
    {kNativeAPI_sfx_getTrailCount, SfxGetTrailCount},
    {kNativeAPI_sfx_startAllTrails, SfxAllTrails<&GFXPolygonTrailInstance::Start>},
    {kNativeAPI_sfx_pauseAllTrails, SfxAllTrails<&GFXPolygonTrailInstance::Pause>},
    {kNativeAPI_sfx_stopAllTrails, SfxAllTrails<&GFXPolygonTrailInstance::Stop>},
    {kNativeAPI_sfx_getParticleEmitterAliveParticlePositionAt, SfxGetAliveParticlePosition},
    {kNativeAPI_sfx_getParticleEmitterAliveParticleSizeAt, SfxGetAliveParticleSize},
    {kNativeAPI_sfx_setParticleEmitterKillBoxAt, SfxSetKillBox},
    {kNativeAPI_sfx_getParticleEmitterKillBoxAt, SfxGetKillBox},
    {kNativeAPI_sfx_setParticleEmitterUseKillBoxAt, SfxSetUseKillBox},
    {kNativeAPI_sfx_getParticleEmitterUseKillBoxAt, SfxGetUseKillBox},
    {kNativeAPI_sfx_startParticleEmitterAt, SfxEmitterAction<&GFXParticleSystemInstance::Start>},
    {kNativeAPI_sfx_pauseParticleEmitterAt, SfxEmitterAction<&GFXParticleSystemInstance::Pause>},
    {kNativeAPI_sfx_stopParticleEmitterAt, SfxEmitterAction<&GFXParticleSystemInstance::Stop>},
    {kNativeAPI_sfx_startTrailAt, SfxTrailAction<&GFXPolygonTrailInstance::Start>},
    {kNativeAPI_sfx_pauseTrailAt, SfxTrailAction<&GFXPolygonTrailInstance::Pause>},
    {kNativeAPI_sfx_stopTrailAt, SfxTrailAction<&GFXPolygonTrailInstance::Stop>},
    {kNativeAPI_sfx_setParticleEmitterTranslationAt, SfxSetParticleEmitterTranslationAt},
    {kNativeAPI_sfx_setParticleEmitterRotationAt, SfxSetParticleEmitterRotationAt},
    {kNativeAPI_sfx_setTrailAnchor0At, SfxSetTrailAnchorAt<&GFXPolygonTrailInstance::anchor0>},
    {kNativeAPI_sfx_setTrailAnchor1At, SfxSetTrailAnchorAt<&GFXPolygonTrailInstance::anchor1>},
};
} // namespace

// The emitter's position in the object's local space, written directly.
int NativeCallback::SfxSetParticleEmitterPositionAt(int count, const QelX::AIVariable *arguments,
                                                    QelX::AIVariable *)
{
    // Reads no space argument and converts nothing, unlike the translation callback, so the object
    // itself is not needed beyond finding the emitter.
    const Arguments a(count, arguments);
    if (GFXParticleSystemInstance *emitter = SfxEmitterAt(a))
        emitter->position = a.Vector(2);
    return 0;
}

// Hands out a pointer to the static table, which lives as long as the program. The row count comes
// from the array's size, so adding a row needs no change here.
NativeCallback::RegistrationList NativeCallback::GetSFXRegistrations()
{
    return {kSFXRegistrations, sizeof(kSFXRegistrations) / sizeof(kSFXRegistrations[0])};
}
