// The script package "sfx": scripts reach its functions as sfx.name. They start, pause and
// stop the particle emitters and polygon trails of an object's effects attribute, place and
// orient the emitters relative to the object, scale their output, confine their particles
// to a kill box, read the living particles and move the trails' anchors.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SFX.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::SFXPackage;

namespace
{
// The effects attribute of the object argument 1 names; null for a bad handle or an object
// without one.
ObjectSfxAttributes *GetEffectsArgument(lua_State *L)
{
    return GetEffects(GetObjectWithAttribute(L, 1, Object::kKindSfx));
}

// The emitter that arguments 1 (the object) and 2 (the index) name; null for a bad handle,
// an object without effects or an index not below the emitter count.
GFXParticleSystemInstance *GetEmitterArgument(lua_State *L)
{
    const ObjectSfxAttributes *effects = GetEffectsArgument(L);
    return effects ? effects->GetParticleSystemAt(GetUnsignedArgument(L, 2)) : nullptr;
}

GFXPolygonTrailInstance *GetTrailArgument(lua_State *L)
{
    const ObjectSfxAttributes *effects = GetEffectsArgument(L);
    return effects ? effects->GetPolygonTrailAt(GetUnsignedArgument(L, 2)) : nullptr;
}

// The point at arguments 3 to 5 given in the space at argument 6, in the object's local space.
Vector3 GetLocalPointArguments(lua_State *L)
{
    Vector3 point = GetVectorArgument(L, 3);
    PointToLocalSpace(*static_cast<Object *>(ResolveHandle(L, 1, kAIHandleObject)), point,
                      GetUnsignedArgument(L, 6));
    return point;
}

// Calls `act` on every emitter or trail of the object argument 1 names.
template <typename Act> void ForEachEmitter(lua_State *L, Act act)
{
    if (const ObjectSfxAttributes *effects = GetEffectsArgument(L))
        for (u32 i = 0; i < effects->GetParticleSystemCount(); ++i)
            act(effects->GetParticleSystemAt(i));
}
template <typename Act> void ForEachTrail(lua_State *L, Act act)
{
    if (const ObjectSfxAttributes *effects = GetEffectsArgument(L))
        for (u32 i = 0; i < effects->GetPolygonTrailCount(); ++i)
            act(effects->GetPolygonTrailAt(i));
}

// sfx.getParticleEmitterCount (hObject) -> nCount
int SfxGetParticleEmitterCount(lua_State *L)
{
    const ObjectSfxAttributes *effects = GetEffectsArgument(L);
    return PushNumber(L, f32(effects ? effects->GetParticleSystemCount() : 0));
}

// sfx.startParticleEmitterAt (hObject, nIndex), also the hidden sfx.playParticleEmitterAt.
int SfxStartParticleEmitterAt(lua_State *L)
{
    if (GFXParticleSystemInstance *emitter = GetEmitterArgument(L))
        emitter->Start();
    return 0;
}

// sfx.startAllParticleEmitters (hObject)
int SfxStartAllParticleEmitters(lua_State *L)
{
    ForEachEmitter(L, [](GFXParticleSystemInstance *emitter) { emitter->Start(); });
    return 0;
}

// sfx.stopParticleEmitterAt (hObject, nIndex): the living particles go at once.
int SfxStopParticleEmitterAt(lua_State *L)
{
    if (GFXParticleSystemInstance *emitter = GetEmitterArgument(L))
        emitter->Stop();
    return 0;
}

// sfx.stopAllParticleEmitters (hObject)
int SfxStopAllParticleEmitters(lua_State *L)
{
    ForEachEmitter(L, [](GFXParticleSystemInstance *emitter) { emitter->Stop(); });
    return 0;
}

// sfx.pauseParticleEmitterAt (hObject, nIndex): no particle is born; the living ones live on.
int SfxPauseParticleEmitterAt(lua_State *L)
{
    if (GFXParticleSystemInstance *emitter = GetEmitterArgument(L))
        emitter->Pause();
    return 0;
}

// sfx.pauseAllParticleEmitters (hObject)
int SfxPauseAllParticleEmitters(lua_State *L)
{
    ForEachEmitter(L, [](GFXParticleSystemInstance *emitter) { emitter->Pause(); });
    return 0;
}

// sfx.setParticleEmitterTranslationAt (hObject, nIndex, x, y, z, kSpace)
int SfxSetParticleEmitterTranslationAt(lua_State *L)
{
    if (GFXParticleSystemInstance *emitter = GetEmitterArgument(L))
        emitter->position = GetLocalPointArguments(L);
    return 0;
}

// sfx.setParticleEmitterRotationAt (hObject, nIndex, x, y, z, kSpace)
int SfxSetParticleEmitterRotationAt(lua_State *L)
{
    if (GFXParticleSystemInstance *emitter = GetEmitterArgument(L))
        emitter->rotation = GetEmitterRotation(*static_cast<Object *>(ResolveHandle(L, 1, kAIHandleObject)),
                                               GetVectorArgument(L, 3), GetUnsignedArgument(L, 6));
    return 0;
}

// sfx.setParticleEmitterUniformScaleAt (hObject, nIndex, nScale): not below 0.
int SfxSetParticleEmitterUniformScaleAt(lua_State *L)
{
    if (GFXParticleSystemInstance *emitter = GetEmitterArgument(L))
    {
        SetUniformScale(*emitter, GetNumberArgument(L, 3));
    }
    return 0;
}

// sfx.setParticleEmitterGenerationRateAt (hObject, nIndex, nRate): clamped to [0, 1].
int SfxSetParticleEmitterGenerationRateAt(lua_State *L)
{
    if (GFXParticleSystemInstance *emitter = GetEmitterArgument(L))
    {
        SetGenerationRate(*emitter, GetNumberArgument(L, 3));
    }
    return 0;
}

// sfx.setParticleEmitterLifeTimeFactorAt (hObject, nIndex, nFactor): not below 0.0001.
int SfxSetParticleEmitterLifeTimeFactorAt(lua_State *L)
{
    if (GFXParticleSystemInstance *emitter = GetEmitterArgument(L))
    {
        SetLifeTimeFactor(*emitter, GetNumberArgument(L, 3));
    }
    return 0;
}

// sfx.setParticleEmitterInitialSpeedFactorAt (hObject, nIndex, nFactor): stored as eight
// times the factor, not below 0.
int SfxSetParticleEmitterInitialSpeedFactorAt(lua_State *L)
{
    if (GFXParticleSystemInstance *emitter = GetEmitterArgument(L))
    {
        SetInitialSpeedFactor(*emitter, GetNumberArgument(L, 3));
    }
    return 0;
}

// The four factor getters give 1 for a bad emitter.
int SfxGetParticleEmitterUniformScaleAt(lua_State *L)
{
    const GFXParticleSystemInstance *emitter = GetEmitterArgument(L);
    return PushNumber(L, emitter ? emitter->uniformScale : 1.0f);
}

int SfxGetParticleEmitterGenerationRateAt(lua_State *L)
{
    const GFXParticleSystemInstance *emitter = GetEmitterArgument(L);
    return PushNumber(L, emitter ? emitter->rateFactor : 1.0f);
}

int SfxGetParticleEmitterLifeTimeFactorAt(lua_State *L)
{
    const GFXParticleSystemInstance *emitter = GetEmitterArgument(L);
    return PushNumber(L, emitter ? emitter->lifeFactor : 1.0f);
}

int SfxGetParticleEmitterInitialSpeedFactorAt(lua_State *L)
{
    const GFXParticleSystemInstance *emitter = GetEmitterArgument(L);
    return PushNumber(L, emitter ? GetInitialSpeedFactor(*emitter) : 1.0f);
}

// sfx.getParticleEmitterAliveParticleCountAt (hObject, nIndex) -> nCount
int SfxGetParticleEmitterAliveParticleCountAt(lua_State *L)
{
    const GFXParticleSystemInstance *emitter = GetEmitterArgument(L);
    return PushNumber(L, f32(emitter ? emitter->GetLiveCount() : 0));
}

// The living particle that arguments 1 to 3 name; null past the living count.
const GFXParticle *GetParticleArgument(lua_State *L)
{
    return GetAliveParticle(GetEmitterArgument(L), GetUnsignedArgument(L, 3));
}

// sfx.getParticleEmitterAliveParticlePositionAt (hObject, nIndex, nParticle) -> x, y, z
int SfxGetParticleEmitterAliveParticlePositionAt(lua_State *L)
{
    const GFXParticle *particle = GetParticleArgument(L);
    return particle ? PushVector(L, particle->position) : PushNils(L, 3);
}

// sfx.getParticleEmitterAliveParticleSizeAt (hObject, nIndex, nParticle) -> nSize
int SfxGetParticleEmitterAliveParticleSizeAt(lua_State *L)
{
    const GFXParticle *particle = GetParticleArgument(L);
    return particle ? PushNumber(L, particle->size) : PushNil(L);
}

// sfx.setParticleEmitterKillBoxAt (hObject, nIndex, xmin, ymin, zmin, xmax, ymax, zmax):
// the corners as given, not reordered.
int SfxSetParticleEmitterKillBoxAt(lua_State *L)
{
    if (GFXParticleSystemInstance *emitter = GetEmitterArgument(L))
    {
        emitter->killBoxMin = GetVectorArgument(L, 3);
        emitter->killBoxMax = GetVectorArgument(L, 6);
    }
    return 0;
}

// sfx.getParticleEmitterKillBoxAt (hObject, nIndex) -> xmin, ymin, zmin, xmax, ymax, zmax;
// the box of a new emitter for a bad one.
int SfxGetParticleEmitterKillBoxAt(lua_State *L)
{
    const GFXParticleSystemInstance *emitter = GetEmitterArgument(L);
    PushVector(L, emitter ? emitter->killBoxMin : Vector3{-9999.0f, -9999.0f, -9999.0f});
    return PushVector(L, emitter ? emitter->killBoxMax : Vector3{9999.0f, 9999.0f, 9999.0f}) + 3;
}

// sfx.setParticleEmitterUseKillBoxAt (hObject, nIndex, bUse)
int SfxSetParticleEmitterUseKillBoxAt(lua_State *L)
{
    if (GFXParticleSystemInstance *emitter = GetEmitterArgument(L))
        SetUseKillBox(*emitter, GetBooleanArgument(L, 3));
    return 0;
}

// sfx.getParticleEmitterUseKillBoxAt (hObject, nIndex) -> bUse
int SfxGetParticleEmitterUseKillBoxAt(lua_State *L)
{
    const GFXParticleSystemInstance *emitter = GetEmitterArgument(L);
    return PushBoolean(L, emitter && GetUseKillBox(*emitter));
}

// sfx.getTrailCount (hObject) -> nCount
int SfxGetTrailCount(lua_State *L)
{
    const ObjectSfxAttributes *effects = GetEffectsArgument(L);
    return PushNumber(L, f32(effects ? effects->GetPolygonTrailCount() : 0));
}

// sfx.setTrailAnchor0At (hObject, nIndex, x, y, z, kSpace)
int SfxSetTrailAnchor0At(lua_State *L)
{
    if (GFXPolygonTrailInstance *trail = GetTrailArgument(L))
        trail->anchor0 = GetLocalPointArguments(L);
    return 0;
}

// sfx.setTrailAnchor1At (hObject, nIndex, x, y, z, kSpace)
int SfxSetTrailAnchor1At(lua_State *L)
{
    if (GFXPolygonTrailInstance *trail = GetTrailArgument(L))
        trail->anchor1 = GetLocalPointArguments(L);
    return 0;
}

// sfx.startTrailAt (hObject, nIndex)
int SfxStartTrailAt(lua_State *L)
{
    if (GFXPolygonTrailInstance *trail = GetTrailArgument(L))
        trail->Start();
    return 0;
}

// sfx.pauseTrailAt (hObject, nIndex)
int SfxPauseTrailAt(lua_State *L)
{
    if (GFXPolygonTrailInstance *trail = GetTrailArgument(L))
        trail->Pause();
    return 0;
}

// sfx.stopTrailAt (hObject, nIndex)
int SfxStopTrailAt(lua_State *L)
{
    if (GFXPolygonTrailInstance *trail = GetTrailArgument(L))
        trail->Stop();
    return 0;
}

// sfx.startAllTrails (hObject)
int SfxStartAllTrails(lua_State *L)
{
    ForEachTrail(L, [](GFXPolygonTrailInstance *trail) { trail->Start(); });
    return 0;
}

// sfx.pauseAllTrails (hObject)
int SfxPauseAllTrails(lua_State *L)
{
    ForEachTrail(L, [](GFXPolygonTrailInstance *trail) { trail->Pause(); });
    return 0;
}

// sfx.stopAllTrails (hObject)
int SfxStopAllTrails(lua_State *L)
{
    ForEachTrail(L, [](GFXPolygonTrailInstance *trail) { trail->Stop(); });
    return 0;
}

// sfx.setParticleEmitterPositionAt (hObject, nIndex, x, y, z), hidden: local coordinates.
int SfxSetParticleEmitterPositionAt(lua_State *L)
{
    if (GFXParticleSystemInstance *emitter = GetEmitterArgument(L))
        emitter->position = GetVectorArgument(L, 3);
    return 0;
}

// sfx.setParticleEmitterOrientationAt (hObject, nIndex, x, y, z), hidden: a local rotation.
int SfxSetParticleEmitterOrientationAt(lua_State *L)
{
    if (GFXParticleSystemInstance *emitter = GetEmitterArgument(L))
        emitter->rotation = GetEmitterRotation(*static_cast<Object *>(ResolveHandle(L, 1, kAIHandleObject)),
                                               GetVectorArgument(L, 3), Transform::kLocalSpace);
    return 0;
}

const AIFunctionRecord kFunctions[] = {
    {"getParticleEmitterCount", SfxGetParticleEmitterCount, "nCount", "hObject", "", 0},
    {"startParticleEmitterAt", SfxStartParticleEmitterAt, "", "hObject, nIndex", "", 0},
    {"startAllParticleEmitters", SfxStartAllParticleEmitters, "", "hObject", "", 0},
    {"stopParticleEmitterAt", SfxStopParticleEmitterAt, "", "hObject, nIndex", "", 0},
    {"stopAllParticleEmitters", SfxStopAllParticleEmitters, "", "hObject", "", 0},
    {"pauseParticleEmitterAt", SfxPauseParticleEmitterAt, "", "hObject, nIndex", "", 0},
    {"pauseAllParticleEmitters", SfxPauseAllParticleEmitters, "", "hObject", "", 0},
    {"setParticleEmitterTranslationAt", SfxSetParticleEmitterTranslationAt, "",
     "hObject, nIndex, x, y, z, kSpace", "", 0},
    {"setParticleEmitterRotationAt", SfxSetParticleEmitterRotationAt, "", "hObject, nIndex, x, y, z, kSpace",
     "", 0},
    {"setParticleEmitterUniformScaleAt", SfxSetParticleEmitterUniformScaleAt, "", "hObject, nIndex, nScale",
     "", 0},
    {"setParticleEmitterGenerationRateAt", SfxSetParticleEmitterGenerationRateAt, "",
     "hObject, nIndex, nRate", "", 0},
    {"setParticleEmitterLifeTimeFactorAt", SfxSetParticleEmitterLifeTimeFactorAt, "",
     "hObject, nIndex, nFactor", "", 0},
    {"setParticleEmitterInitialSpeedFactorAt", SfxSetParticleEmitterInitialSpeedFactorAt, "",
     "hObject, nIndex, nFactor", "", 0},
    {"getParticleEmitterUniformScaleAt", SfxGetParticleEmitterUniformScaleAt, "nScale", "hObject, nIndex", "",
     0},
    {"getParticleEmitterGenerationRateAt", SfxGetParticleEmitterGenerationRateAt, "nRate", "hObject, nIndex",
     "", 0},
    {"getParticleEmitterLifeTimeFactorAt", SfxGetParticleEmitterLifeTimeFactorAt, "nFactor",
     "hObject, nIndex", "", 0},
    {"getParticleEmitterInitialSpeedFactorAt", SfxGetParticleEmitterInitialSpeedFactorAt, "nFactor",
     "hObject, nIndex", "", 0},
    {"getParticleEmitterAliveParticleCountAt", SfxGetParticleEmitterAliveParticleCountAt, "nCount",
     "hObject, nIndex", "", 0},
    {"getParticleEmitterAliveParticlePositionAt", SfxGetParticleEmitterAliveParticlePositionAt, "x, y, z",
     "hObject, nIndex, nParticle", "", 0},
    {"getParticleEmitterAliveParticleSizeAt", SfxGetParticleEmitterAliveParticleSizeAt, "nSize",
     "hObject, nIndex, nParticle", "", 0},
    {"setParticleEmitterKillBoxAt", SfxSetParticleEmitterKillBoxAt, "",
     "hObject, nIndex, xmin, ymin, zmin, xmax, ymax, zmax", "", 0},
    {"getParticleEmitterKillBoxAt", SfxGetParticleEmitterKillBoxAt, "xmin, ymin, zmin, xmax, ymax, zmax",
     "hObject, nIndex", "", 0},
    {"setParticleEmitterUseKillBoxAt", SfxSetParticleEmitterUseKillBoxAt, "", "hObject, nIndex, bUse", "", 0},
    {"getParticleEmitterUseKillBoxAt", SfxGetParticleEmitterUseKillBoxAt, "bUse", "hObject, nIndex", "", 0},
    {"getTrailCount", SfxGetTrailCount, "nCount", "hObject", "", 0},
    {"setTrailAnchor0At", SfxSetTrailAnchor0At, "", "hObject, nIndex, x, y, z, kSpace", "", 0},
    {"setTrailAnchor1At", SfxSetTrailAnchor1At, "", "hObject, nIndex, x, y, z, kSpace", "", 0},
    {"startTrailAt", SfxStartTrailAt, "", "hObject, nIndex", "", 0},
    {"pauseTrailAt", SfxPauseTrailAt, "", "hObject, nIndex", "", 0},
    {"stopTrailAt", SfxStopTrailAt, "", "hObject, nIndex", "", 0},
    {"startAllTrails", SfxStartAllTrails, "", "hObject", "", 0},
    {"pauseAllTrails", SfxPauseAllTrails, "", "hObject", "", 0},
    {"stopAllTrails", SfxStopAllTrails, "", "hObject", "", 0},
    {"setParticleEmitterPositionAt", SfxSetParticleEmitterPositionAt, "", "hObject, nIndex, x, y, z", "", 1},
    {"setParticleEmitterOrientationAt", SfxSetParticleEmitterOrientationAt, "", "hObject, nIndex, x, y, z",
     "", 1},
    {"playParticleEmitterAt", SfxStartParticleEmitterAt, "", "hObject, nIndex", "", 1},
};

class AIScriptAPI_SFX final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "sfx"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return 0; }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32) const override { return nullptr; }
};

AIScriptAPI_SFX package;
} // namespace

ObjectSfxAttributes *AIScriptAPI::SFXPackage::GetEffects(const Object *object)
{
    return object ? static_cast<ObjectSfxAttributes *>(object->GetAttribute(Object::kKindSfx)) : nullptr;
}

GFXParticleSystemInstance *AIScriptAPI::SFXPackage::GetEmitter(const Object *object, u32 index)
{
    const ObjectSfxAttributes *effects = GetEffects(object);
    return effects ? effects->GetParticleSystemAt(index) : nullptr;
}

GFXPolygonTrailInstance *AIScriptAPI::SFXPackage::GetTrail(const Object *object, u32 index)
{
    const ObjectSfxAttributes *effects = GetEffects(object);
    return effects ? effects->GetPolygonTrailAt(index) : nullptr;
}

Quaternion AIScriptAPI::SFXPackage::GetEmitterRotation(const Object &object, const Vector3 &degrees,
                                                       u32 space)
{
    const f32 kDegreesToRadians = 0.017453292f;
    Quaternion q;
    q.SetFromEulerAngles(-degrees.x * kDegreesToRadians, -degrees.y * kDegreesToRadians,
                         -degrees.z * kDegreesToRadians);
    const Transform &own = object.transform;
    if (space != Transform::kGlobalSpace && space != Transform::kParentSpace)
        return q;
    // q x far^-1 x ... x own^-1 is q x (own x ... x far)^-1: the product is built upwards,
    // through the ancestors only for the global space and for as long as each level
    // inherits its parent's rotation.
    Quaternion chain = {0.0f, 0.0f, 0.0f, 1.0f};
    if (own.flags & Transform::kHasRotation)
        chain = own.rotation;
    for (const Transform *level = &own;
         space == Transform::kGlobalSpace && level->parent && (level->flags & Transform::kHasParent) &&
         (level->flags & Transform::kInheritsParentRotation);
         level = level->parent)
    {
        if (level->parent->flags & Transform::kHasRotation)
            chain = chain * level->parent->rotation;
    }
    return q * chain.GetConjugate();
}

void AIScriptAPI::SFXPackage::SetUniformScale(GFXParticleSystemInstance &emitter, f32 scale)
{
    emitter.uniformScale = scale > 0.0f ? scale : 0.0f;
}

void AIScriptAPI::SFXPackage::SetGenerationRate(GFXParticleSystemInstance &emitter, f32 rate)
{
    emitter.rateFactor = rate > 0.0f ? (rate < 1.0f ? rate : 1.0f) : 0.0f;
}

void AIScriptAPI::SFXPackage::SetLifeTimeFactor(GFXParticleSystemInstance &emitter, f32 factor)
{
    emitter.lifeFactor = factor > 0.0001f ? factor : 0.0001f;
}

void AIScriptAPI::SFXPackage::SetInitialSpeedFactor(GFXParticleSystemInstance &emitter, f32 factor)
{
    emitter.speedFactor8 = factor > 0.0f ? factor * 8.0f : 0.0f;
}

f32 AIScriptAPI::SFXPackage::GetInitialSpeedFactor(const GFXParticleSystemInstance &emitter)
{
    return emitter.speedFactor8 * 0.125f;
}

void AIScriptAPI::SFXPackage::SetUseKillBox(GFXParticleSystemInstance &emitter, bool use)
{
    const u16 options = emitter.GetOptions();
    emitter.SetOptions(use ? u16(options | GFXParticleSystemInstance::kOptionKillBox)
                           : u16(options & ~GFXParticleSystemInstance::kOptionKillBox));
}

bool AIScriptAPI::SFXPackage::GetUseKillBox(const GFXParticleSystemInstance &emitter)
{
    return (emitter.GetOptions() & GFXParticleSystemInstance::kOptionKillBox) != 0;
}

const GFXParticle *AIScriptAPI::SFXPackage::GetAliveParticle(const GFXParticleSystemInstance *emitter,
                                                             u32 index)
{
    if (!emitter || index >= emitter->GetLiveCount() || !emitter->GetParticles())
        return nullptr;
    return &emitter->GetParticles()[index];
}

AIScriptPackage *AIScriptAPI::GetSFXPackage()
{
    return &package;
}
