// The native callbacks of the scene package: name and counts, tags, runtime objects, the
// background, sky box, ambient and fog settings, the post effects, the rendering thresholds,
// the dynamics and terrain settings and the ocean. Each gives what its script function of
// the same name gives, through the operations both share. The first argument is a scene
// handle (a handle of another kind names no scene); a handle that names no scene makes a
// getter write its neutral result and a setter change nothing.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"

using AIScriptAPI::FromColorByte;
using AIScriptAPI::ToColorByte;
using NativeCallback::Arguments;
using namespace AIScriptAPI::ScenePackage;

namespace
{
// The neutral result of the distance getters.
constexpr f32 kNoDistance = 9999.0f;

// Every callback in the table reaches its scene through here, directly or by way of DynamicsAt,
// TerrainAt or VegetationLayerAt. Null is the one sign of a bad handle, so each caller tests the
// pointer before it uses the scene.
Scene *SceneAt(const Arguments &a)
{
    // Argument 0 is the handle, which is why the values that follow are read from index 1 on in
    // the callbacks below.
    return a.Handle<Scene>(0, kAIHandleScene);
}

// Finds an object by the handle at the given argument index, null when the handle names none. The
// lookup itself does not ask which scene the object belongs to; SceneGetObjectTag makes that
// comparison itself.
Object *SceneObjectAt(const Arguments &a, u32 index)
{
    return a.Handle<Object>(index, kAIHandleObject);
}

// A number of the scene, and the neutral result for a bad handle.
template <f32 (*read)(const Scene &), int neutral>
int SceneGetNumber(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    // Only the scene is kept from the arguments: a getter needs nothing but the handle, so the
    // Arguments object may end with this statement.
    const Scene *scene = SceneAt(Arguments(count, arguments));
    // The reader runs only with a scene, so readers such as UserCount take a reference and need no
    // null test. The neutral value is an int template parameter turned into f32 here: the opacity
    // getter passes 1 and writes 1.0 for a bad handle.
    return NativeCallback::Number(results[0], scene ? read(*scene) : f32(neutral));
}

// Turns a pointer to a data member into a plain function of the form SceneGetNumber expects, so
// that fields and computed values share one getter.
template <f32 Scene::*field> f32 Field(const Scene &scene)
{
    return scene.*field;
}

// Getter for a number that is stored as it is in the scene. The neutral result is 0 unless the
// registration names another; the distance limits pass int(kNoDistance), so a bad handle reads as
// 9999 and not as a distance of zero.
template <f32 Scene::*field, int neutral = 0>
int SceneGetField(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    // Field<field> is itself a template argument, so each registered field yields its own callback
    // with the member fixed at compile time.
    return SceneGetNumber<Field<field>, neutral>(count, arguments, results);
}

// Stores the number after the handle into the field, unclamped.
template <f32 Scene::*field>
int SceneSetField(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // Setters keep the arguments in a named object because they read from it again after the
    // handle has been resolved.
    const Arguments a(count, arguments);
    if (Scene *scene = SceneAt(a))
        scene->*field = a.Number(1);
    // The return value counts the results written, so a setter gives 0 whether or not the handle
    // was good.
    return 0;
}

// Hands the number after the handle to the scene's setter, which clamps where it must.
template <void (Scene::*setter)(f32)>
int SceneSetThrough(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // Used in place of SceneSetField where the scene has a method for the setting, such as the
    // bloom values or the ocean tilings. Registering such a setting with SceneSetField would store
    // the raw number and bypass the method.
    const Arguments a(count, arguments);
    if (Scene *scene = SceneAt(a))
        (scene->*setter)(a.Number(1));
    return 0;
}

// Hands the two numbers after the handle to the scene's setter.
template <void (Scene::*setter)(f32, f32)>
int SceneSetPair(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // Fits setters that take two separate numbers, as the ocean scrolling speeds do. Setters that
    // take one Vector2 need SceneSetBackgroundVector, since the template parameter must match the
    // setter's signature exactly.
    const Arguments a(count, arguments);
    if (Scene *scene = SceneAt(a))
        (scene->*setter)(a.Number(1), a.Number(2));
    return 0;
}

// Writes x to the first result and y to the second, both zero for a bad handle. It reads the field
// that the matching SceneSetPair registration changes through its setter.
template <Vector2 Scene::*field>
int SceneGetPair(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Scene *scene = SceneAt(Arguments(count, arguments));
    NativeCallback::Number(results[0], scene ? (scene->*field).x : 0.0f);
    // Two results are reported: the count from this call plus one for x, whose own count was
    // dropped in the statement before.
    return NativeCallback::Number(results[1], scene ? (scene->*field).y : 0.0f) + 1;
}

// Splits a stored colour word into components. A bad handle goes through the same conversion with
// the word 0, so the script receives the same number of results in both cases.
template <u32 Scene::*field>
int SceneGetColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Scene *scene = SceneAt(Arguments(count, arguments));
    return NativeCallback::ColorComponents(results, scene ? scene->*field : 0u);
}

// An opaque colour word from the three components after the handle, stored into the field.
template <u32 Scene::*field>
int SceneSetColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // Arguments 1 to 3 are the components. The last value given to ColorWord is the opacity, and
    // 1.0 fills the low byte, so whatever opacity the field held before is replaced.
    const Arguments a(count, arguments);
    if (Scene *scene = SceneAt(a))
        scene->*field = NativeCallback::ColorWord(a, 1, 1.0f);
    return 0;
}

// The same, handed to the scene's setter.
template <void (Scene::*setter)(u32)>
int SceneSetColorThrough(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // Needed for the sky box and underwater fog colours, which have a setter method on the scene;
    // the ambient and fog colours are plain fields and use SceneSetColor.
    const Arguments a(count, arguments);
    if (Scene *scene = SceneAt(a))
        (scene->*setter)(NativeCallback::ColorWord(a, 1, 1.0f));
    return 0;
}

// Name, counts, tags and runtime objects.

int SceneGetName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Scene *scene = SceneAt(Arguments(count, arguments));
    // The choice is made between two calls and not between two arguments, because the name is a
    // String and the fallback a literal, which are different types.
    return scene ? NativeCallback::Text(results[0], scene->name) : NativeCallback::Text(results[0], "");
}

// Readers like this one adapt a count to the f32 form SceneGetNumber takes. An f32 holds whole
// numbers exactly up to 16777216; above that a count may be rounded, as 16777217 becomes 16777216.
f32 UserCount(const Scene &scene)
{
    return f32(scene.GetUserCount());
}

f32 TagCount(const Scene &scene)
{
    return f32(scene.GetTagCount());
}

f32 ObjectCount(const Scene &scene)
{
    return f32(scene.GetObjectCount());
}

// "" for an object of another scene or without tag.
int SceneGetObjectTag(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    // Argument 0 is the scene and argument 1 the object. Both handles are resolved before either
    // is used, and the tests below rely on their left-to-right order to avoid touching a null
    // pointer.
    const Arguments a(count, arguments);
    const Scene *scene = SceneAt(a);
    const Object *object = SceneObjectAt(a, 1);
    const String *tag =
        scene && object && object->GetScene() == scene ? scene->GetObjectTag(object) : nullptr;
    // One null tag stands for all the failures: a bad scene handle, a bad object handle, an object
    // of another scene and an object without a tag. The script cannot tell these cases apart from
    // the result.
    return tag ? NativeCallback::Text(results[0], *tag) : NativeCallback::Text(results[0], "");
}

// Serves two entries of the table, setObjectTag and setRuntimeObjectTag, so a change here alters
// both script functions.
int SceneSetObjectTag(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    Scene *scene = SceneAt(a);
    const Object *object = SceneObjectAt(a, 1);
    // The tag text is read and the shared operation called only when both handles resolve;
    // otherwise the result is false. With good handles the result is whatever SetSceneObjectTag
    // reports.
    return NativeCallback::Boolean(results[0],
                                   scene && object && SetSceneObjectTag(*scene, *object, a.Text(2)));
}

// Looks the object up by the tag in argument 1. Without a scene no lookup is made and a null
// object is passed on, so the result slot is written in every case.
int SceneGetTaggedObject(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const Scene *scene = SceneAt(a);
    return NativeCallback::Handle(results[0], kAIHandleObject,
                                  scene ? scene->GetTaggedObject(a.Text(1)) : nullptr);
}

// Creates the object through the operation shared with the script function and returns it as an
// object handle. The text in argument 1 is passed on unchanged, and with a bad scene handle
// nothing is created.
int SceneCreateRuntimeObject(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    Scene *scene = SceneAt(a);
    return NativeCallback::Handle(results[0], kAIHandleObject,
                                  scene ? CreateSceneRuntimeObject(*scene, a.Text(1)) : nullptr);
}

// Both handles must resolve before anything is destroyed. The object pointer must not be used
// after the shared call, which is why that call comes last.
int SceneDestroyRuntimeObject(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    Scene *scene = SceneAt(a);
    Object *object = SceneObjectAt(a, 1);
    if (scene && object)
        DestroySceneRuntimeObject(*scene, *object);
    return 0;
}

// Takes the group object in argument 1 and returns the object that the shared operation yields as
// a handle. If either handle is bad, the operation is not called and a null object is passed to
// Handle.
int SceneCombineRuntimeObjectsGroup(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    Scene *scene = SceneAt(a);
    Object *group = SceneObjectAt(a, 1);
    return NativeCallback::Handle(results[0], kAIHandleObject,
                                  scene && group ? CombineSceneRuntimeObjects(*scene, *group) : nullptr);
}

// Background and sky box.

// The opacity byte stays.
int SceneSetBackgroundColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // The opacity given to ColorWord is 0.0 so that its low byte is empty and the old opacity can
    // be merged in with OR. A new colour 0xAABBCC00 over the old word 0x11223380 gives 0xAABBCC80;
    // with 1.0 the low byte would end up as 0xFF instead.
    const Arguments a(count, arguments);
    if (Scene *scene = SceneAt(a))
        scene->backgroundColor = NativeCallback::ColorWord(a, 1, 0.0f) | (scene->backgroundColor & 0xFFu);
    return 0;
}

// The colour stays.
int SceneSetBackgroundOpacity(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // The mirror image of SceneSetBackgroundColor: the low byte is cleared first, since OR alone
    // could only add bits. With the old word 0x11223380 and a converted opacity of 0x40 the result
    // is 0x11223340.
    const Arguments a(count, arguments);
    if (Scene *scene = SceneAt(a))
        scene->backgroundColor = (scene->backgroundColor & ~0xFFu) | ToColorByte(a.Number(1));
    return 0;
}

// Reads the byte that SceneSetBackgroundOpacity writes. It is registered with a neutral result of
// 1, so a bad handle reads as fully opaque.
f32 BackgroundOpacity(const Scene &scene)
{
    // The mask drops the three colour bytes: 0x11223380 passes only 0x80 to the conversion.
    return FromColorByte(scene.backgroundColor & 0xFFu);
}

// The mode is cut to its low 8 bits without a range check, so 257 arrives at the scene as 1.
int SceneSetBackgroundTextureFilteringMode(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Scene *scene = SceneAt(a))
        scene->SetBackgroundTextureFilteringMode(u8(a.Unsigned(1)));
    return 0;
}

int SceneSetBackgroundTextureAddressingMode(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Scene *scene = SceneAt(a))
    {
        // The two directions are set by separate methods, argument 1 for U and argument 2 for V.
        // Each is cut to 8 bits on its own, and neither call depends on the other.
        scene->SetBackgroundTextureAddressingModeU(u8(a.Unsigned(1)));
        scene->SetBackgroundTextureAddressingModeV(u8(a.Unsigned(2)));
    }
    return 0;
}

// Shared by the UV offset and the UV scale, whose setters both take a Vector2 by reference. The
// vector is built in place from arguments 1 and 2 and lives until the setter returns.
template <void (Scene::*setter)(const Vector2 &)>
int SceneSetBackgroundVector(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Scene *scene = SceneAt(a))
        (scene->*setter)({a.Number(1), a.Number(2)});
    return 0;
}

// Passes the name on unchecked because the shared function decides: a null or empty name removes
// the texture, and any other name is looked up as a texture resource. The outcome is not reported
// to the script.
int SceneSetBackgroundTexture(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Scene *scene = SceneAt(a))
        SetSceneBackgroundTexture(*scene, a.Text(1));
    return 0;
}

// A face beyond 5 loads and releases the texture and changes nothing.
int SceneSetSkyBoxFaceMap(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // Unlike the script function, this one does not test the face first; the shared function and
    // its resource callback each compare it with the face count before they touch the scene. The
    // cast comes before those tests, so 258 is treated as face 2, while 6 is out of range.
    if (Scene *scene = SceneAt(a))
        SetSceneSkyBoxFaceMap(*scene, u8(a.Unsigned(1)), a.Text(2));
    return 0;
}

// Post effects.

template <const SceneEffect &effect>
int SceneSetEffect(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // The effect is a template argument because a callback has no context parameter to carry it.
    // Arguments 1 to 3 are red, green and blue and argument 4 the factor, although SetSceneEffect
    // applies the factor first.
    const Arguments a(count, arguments);
    if (Scene *scene = SceneAt(a))
        SetSceneEffect(*scene, effect, a.Number(1), a.Number(2), a.Number(3), a.Number(4));
    return 0;
}

// Reads through the member pointers of the same SceneEffect record the setter uses, so both sides
// of one effect stay in step as long as they are registered with the same record.
template <const SceneEffect &effect>
int SceneGetEffect(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Scene *scene = SceneAt(Arguments(count, arguments));
    // Returning early with four zeros keeps the number of results the same as for a good handle,
    // so a script that unpacks four values is not affected.
    if (!scene)
        return NativeCallback::Zeros(results, 4);
    NativeCallback::Number(results[0], scene->*effect.red);
    NativeCallback::Number(results[1], scene->*effect.green);
    NativeCallback::Number(results[2], scene->*effect.blue);
    // The order matches the setter's arguments, so the four results can be handed straight back to
    // it. The count is this call's own plus three for the colour components.
    return NativeCallback::Number(results[3], scene->*effect.factor) + 3;
}

// Dynamics and terrain.

SceneDynamicsManager *DynamicsAt(const Arguments &a)
{
    const Scene *scene = SceneAt(a);
    // Null covers both a bad handle and a scene that has no dynamics manager, so the callers need
    // one test and treat the two cases alike.
    return scene ? scene->GetDynamicsManager() : nullptr;
}

// Resolves the terrain the same way DynamicsAt resolves the manager: null for a bad handle and
// also for a scene without terrain.
Terrain *TerrainAt(const Arguments &a)
{
    const Scene *scene = SceneAt(a);
    return scene ? scene->GetTerrain() : nullptr;
}

// The vegetation layer the index after the handle names; null past the layer count.
TerrainVegetationLayer *VegetationLayerAt(const Arguments &a)
{
    Terrain *terrain = TerrainAt(a);
    const u32 layer = a.Unsigned(1);
    // The terrain is tested before its count is asked for. Indices run from 0, so with three
    // layers 0, 1 and 2 are valid and 3 gives null.
    return terrain && layer < terrain->GetVegetationLayerCount() ? terrain->GetVegetationLayer(layer)
                                                                 : nullptr;
}

// The fallback is 1/120 rather than zero, used for a bad handle and also for a scene without a
// dynamics manager. A script that divides by the time step therefore gets no zero from either
// case.
int SceneGetDynamicsTimeStep(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const SceneDynamicsManager *dynamics = DynamicsAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], dynamics ? dynamics->GetTimeStep() : 0.008333334f);
}

// Falls back to 10 when there is no manager. The choice is made on whole numbers and the result
// then converted, since scripts receive numbers as f32.
int SceneGetDynamicsIterationsPerStep(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const SceneDynamicsManager *dynamics = DynamicsAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], f32(dynamics ? dynamics->GetIterationsPerStep() : 10));
}

// Returns the gravity as vector components, all zero when no manager exists, so a missing manager
// looks the same as a scene without gravity.
int SceneGetDynamicsGravity(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const SceneDynamicsManager *dynamics = DynamicsAt(Arguments(count, arguments));
    return NativeCallback::Vector(results, dynamics ? dynamics->GetGravity() : Vector3{0.0f, 0.0f, 0.0f});
}

// Gravity is held by the dynamics manager and not by the scene, so for a scene without a manager
// the value is dropped and the getter goes on returning zeros.
int SceneSetDynamicsGravity(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (SceneDynamicsManager *dynamics = DynamicsAt(a))
        dynamics->SetGravity(a.Vector(1));
    return 0;
}

// Pausing goes to the scene itself, so unlike the gravity setter it does not need a dynamics
// manager to be present.
int SceneSetPaused(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Scene *scene = SceneAt(a))
        scene->SetPaused(a.Boolean(1));
    return 0;
}

int SceneGetTerrainStatus(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Terrain *terrain = TerrainAt(Arguments(count, arguments));
    // Without terrain the result is -1, which keeps that case apart from a status of 0.
    return NativeCallback::Number(results[0], terrain ? terrain->GetStatus() : -1.0f);
}

int SceneSetTerrainTextureFilteringMode(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // A scene without terrain ignores the call. The mode is reduced to 8 bits like the
    // background's filtering mode.
    if (Terrain *terrain = TerrainAt(a))
        terrain->SetTextureFilteringMode(u8(a.Unsigned(1)));
    return 0;
}

// Gives the exclusive upper limit for the layer index that VegetationLayerAt accepts. It is 0
// without terrain, so a loop from 0 to the count then does nothing.
int SceneGetTerrainVegetationLayerCount(int count, const QelX::AIVariable *arguments,
                                        QelX::AIVariable *results)
{
    const Terrain *terrain = TerrainAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], f32(terrain ? terrain->GetVegetationLayerCount() : 0));
}

// Argument 1 selects the layer and argument 2 is the wanted visibility. An index out of range
// changes nothing.
int SceneSetTerrainVegetationLayerVisible(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (TerrainVegetationLayer *layer = VegetationLayerAt(a))
    {
        // The stored flag means hidden, so the sense is reversed: true clears the bit and false
        // sets it, and the layer's other flags survive. The complement is computed as an int,
        // hence the cast back to u8 before it is applied.
        if (a.Boolean(2))
            layer->flags &= u8(~TerrainVegetationLayer::kFlagHidden);
        else
            layer->flags |= TerrainVegetationLayer::kFlagHidden;
    }
    return 0;
}

int SceneSetTerrainVegetationLayerMaxVisibleInstances(int count, const QelX::AIVariable *arguments,
                                                      QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // The limit is stored directly in the layer, with no upper bound applied here; 0 is accepted
    // like any other value.
    if (TerrainVegetationLayer *layer = VegetationLayerAt(a))
        layer->maxVisibleInstances = a.Unsigned(2);
    return 0;
}

// The ocean.

// The grid size's low 16 bits.
int SceneCreateOcean(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    Scene *scene = SceneAt(a);
    // True only if the scene exists and CreateOcean reports success. The size is cut before the
    // scene sees it, so 65600 is passed as 64.
    return NativeCallback::Boolean(results[0],
                                   scene && scene->CreateOcean(u16(a.Unsigned(1)), a.Number(2), a.Number(3)));
}

int SceneDestroyOcean(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (Scene *scene = SceneAt(Arguments(count, arguments)))
        scene->DestroyOcean(false);
    return 0;
}

// The mean height is not a field of its own but the y of the ocean position, so SceneGetField
// cannot name it and this reader is needed.
f32 OceanWavesMeanHeight(const Scene &scene)
{
    return scene.oceanPosition.y;
}

// Changes only y and leaves x and z of the ocean position alone. Anything else that moves the
// ocean position vertically changes what the getter returns.
int SceneSetOceanWavesMeanHeight(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Scene *scene = SceneAt(a))
        scene->oceanPosition.y = a.Number(1);
    return 0;
}

// Read with the ocean object only.
int SceneGetOceanSurfaceColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    // The test is for the ocean object, not for HasOcean as in the maximum distance below. Without
    // the object the colour word counts as 0, even if the field holds another value.
    const Scene *scene = SceneAt(Arguments(count, arguments));
    return NativeCallback::ColorComponents(results,
                                           scene && scene->GetOceanObject() ? scene->oceanSurfaceColor : 0u);
}

int SceneSetOceanSurfaceColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // The low byte of the surface colour word carries the colour factor, which has its own setter,
    // so the word is built with 0 there and the shared operation receives only the colour.
    if (Scene *scene = SceneAt(a))
        SetSceneOceanSurfaceColor(*scene, NativeCallback::ColorWord(a, 1, 0.0f));
    return 0;
}

// The factor lives in the low byte of the surface colour word, so at most 256 different values can
// be read back and a number set by a script may return slightly changed. It reads as 0 without the
// ocean object.
f32 OceanSurfaceColorFactor(const Scene &scene)
{
    return scene.GetOceanObject() ? FromColorByte(scene.oceanSurfaceColor & 0xFFu) : 0.0f;
}

int SceneSetOceanSurfaceColorFactor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Scene *scene = SceneAt(a))
        SetSceneOceanSurfaceColorFactor(*scene, a.Number(1));
    return 0;
}

// Read and written with the ocean simulation only.
f32 OceanSurfaceColorMaxDistance(const Scene &scene)
{
    // HasOcean guards both this reader and the setter that follows, so the two must keep the same
    // condition.
    return scene.HasOcean() ? scene.oceanSurfaceColorMaxDistance : 0.0f;
}

int SceneSetOceanSurfaceColorMaxDistance(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    Scene *scene = SceneAt(a);
    // A distance given while HasOcean is false is dropped and not remembered, so scripts must
    // create the ocean before they set it.
    if (scene && scene->HasOcean())
        scene->oceanSurfaceColorMaxDistance = a.Number(1);
    return 0;
}

// The setter goes through the operation shared with the script function, while the getter in the
// table reads the field directly.
int SceneSetOceanDepthAttenuationFactor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Scene *scene = SceneAt(a))
        SetSceneOceanDepthAttenuationFactor(*scene, a.Number(1));
    return 0;
}

int SceneSetOceanFoamMap(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // Hands the map name on as it came; the shared operation deals with it, and the script gets no
    // result that tells whether the map was found.
    if (Scene *scene = SceneAt(a))
        SetSceneOceanFoamMap(*scene, a.Text(1));
    return 0;
}

int SceneGetOceanUseFramebufferAsRefractionMap(int count, const QelX::AIVariable *arguments,
                                               QelX::AIVariable *results)
{
    const Scene *scene = SceneAt(Arguments(count, arguments));
    // Tests one bit of the ocean flags, so the other flags do not affect the result. A bad handle
    // gives false.
    return NativeCallback::Boolean(results[0], scene && (scene->oceanFlags & 0x2u));
}

int SceneSetOceanUseFramebufferAsRefractionMap(int count, const QelX::AIVariable *arguments,
                                               QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // The setter uses the scene's method rather than changing the flag bit here, so any change to
    // how the flag is stored must be matched in the getter, which tests the bit itself.
    if (Scene *scene = SceneAt(a))
        scene->SetOceanUseFramebufferAsRefractionMap(a.Boolean(1));
    return 0;
}

// Pairs each native function identifier with its callback. For a new setting, choose SceneSetField
// for a plain number and SceneSetThrough when the scene has a method for it, and give the getter
// the same field and a fitting neutral result. Function pointers of the wrong signature fail to
// compile, but a getter paired with the wrong field of the same type does not, so check both rows
// together.
const NativeCallback::Registration kSceneRegistrations[] = {
    // Name, counts, tags and runtime objects.
    {kNativeAPI_scene_getName, SceneGetName},
    {kNativeAPI_scene_getUserCount, SceneGetNumber<UserCount, 0>},
    {kNativeAPI_scene_getTaggedObjectCount, SceneGetNumber<TagCount, 0>},
    {kNativeAPI_scene_getObjectCount, SceneGetNumber<ObjectCount, 0>},
    {kNativeAPI_scene_getTaggedObject, SceneGetTaggedObject},
    {kNativeAPI_scene_getObjectTag, SceneGetObjectTag},
    {kNativeAPI_scene_setObjectTag, SceneSetObjectTag},
    {kNativeAPI_scene_setRuntimeObjectTag, SceneSetObjectTag},
    {kNativeAPI_scene_createRuntimeObject, SceneCreateRuntimeObject},
    {kNativeAPI_scene_destroyRuntimeObject, SceneDestroyRuntimeObject},
    {kNativeAPI_scene_combineRuntimeObjectsGroup, SceneCombineRuntimeObjectsGroup},
    // Background, sky box, ambient and fog.
    {kNativeAPI_scene_setBackgroundColor, SceneSetBackgroundColor},
    {kNativeAPI_scene_getBackgroundColor, SceneGetColor<&Scene::backgroundColor>},
    {kNativeAPI_scene_setBackgroundOpacity, SceneSetBackgroundOpacity},
    {kNativeAPI_scene_getBackgroundOpacity, SceneGetNumber<BackgroundOpacity, 1>},
    {kNativeAPI_scene_setBackgroundTexture, SceneSetBackgroundTexture},
    {kNativeAPI_scene_setBackgroundTextureUVOffset,
     SceneSetBackgroundVector<&Scene::SetBackgroundTextureUVOffset>},
    {kNativeAPI_scene_setBackgroundTextureUVScale,
     SceneSetBackgroundVector<&Scene::SetBackgroundTextureUVScale>},
    {kNativeAPI_scene_setBackgroundTextureAddressingMode, SceneSetBackgroundTextureAddressingMode},
    {kNativeAPI_scene_setBackgroundTextureFilteringMode, SceneSetBackgroundTextureFilteringMode},
    {kNativeAPI_scene_setSkyBoxColor, SceneSetColorThrough<&Scene::SetSkyBoxColor>},
    {kNativeAPI_scene_getSkyBoxColor, SceneGetColor<&Scene::skyBoxColor>},
    {kNativeAPI_scene_setSkyBoxFaceMap, SceneSetSkyBoxFaceMap},
    {kNativeAPI_scene_setAmbientColor, SceneSetColor<&Scene::ambientColor>},
    {kNativeAPI_scene_getAmbientColor, SceneGetColor<&Scene::ambientColor>},
    {kNativeAPI_scene_setShadowAmbientColor, SceneSetColor<&Scene::shadowAmbientColor>},
    {kNativeAPI_scene_getShadowAmbientColor, SceneGetColor<&Scene::shadowAmbientColor>},
    {kNativeAPI_scene_setFogDensity, SceneSetField<&Scene::fogDensity>},
    {kNativeAPI_scene_getFogDensity, SceneGetField<&Scene::fogDensity>},
    {kNativeAPI_scene_setFogColor, SceneSetColor<&Scene::fogColor>},
    {kNativeAPI_scene_getFogColor, SceneGetColor<&Scene::fogColor>},
    {kNativeAPI_scene_setDistanceFogStart, SceneSetField<&Scene::distanceFogStart>},
    {kNativeAPI_scene_getDistanceFogStart, SceneGetField<&Scene::distanceFogStart>},
    {kNativeAPI_scene_setHeightFogLevel, SceneSetField<&Scene::heightFogLevel>},
    {kNativeAPI_scene_getHeightFogLevel, SceneGetField<&Scene::heightFogLevel>},
    {kNativeAPI_scene_setHeightFogDensityFactor, SceneSetField<&Scene::heightFogDensityFactor>},
    {kNativeAPI_scene_getHeightFogDensityFactor, SceneGetField<&Scene::heightFogDensityFactor>},
    // The ocean.
    {kNativeAPI_scene_createOcean, SceneCreateOcean},
    {kNativeAPI_scene_destroyOcean, SceneDestroyOcean},
    {kNativeAPI_scene_setOceanWavesAmplitude, SceneSetThrough<&Scene::SetOceanWavesAmplitude>},
    {kNativeAPI_scene_getOceanWavesAmplitude, SceneGetField<&Scene::oceanWavesAmplitude>},
    {kNativeAPI_scene_setOceanWavesMeanHeight, SceneSetOceanWavesMeanHeight},
    {kNativeAPI_scene_getOceanWavesMeanHeight, SceneGetNumber<OceanWavesMeanHeight, 0>},
    {kNativeAPI_scene_setOceanWavesFrequency, SceneSetField<&Scene::oceanWavesFrequency>},
    {kNativeAPI_scene_getOceanWavesFrequency, SceneGetField<&Scene::oceanWavesFrequency>},
    {kNativeAPI_scene_setOceanUnderwaterFogDensity, SceneSetThrough<&Scene::SetOceanUnderwaterFogDensity>},
    {kNativeAPI_scene_getOceanUnderwaterFogDensity, SceneGetField<&Scene::oceanUnderwaterFogDensity>},
    {kNativeAPI_scene_setOceanUnderwaterFogColor, SceneSetColorThrough<&Scene::SetOceanUnderwaterFogColor>},
    {kNativeAPI_scene_getOceanUnderwaterFogColor, SceneGetColor<&Scene::oceanUnderwaterFogColor>},
    {kNativeAPI_scene_setOceanSurfaceColor, SceneSetOceanSurfaceColor},
    {kNativeAPI_scene_getOceanSurfaceColor, SceneGetOceanSurfaceColor},
    {kNativeAPI_scene_setOceanSurfaceColorFactor, SceneSetOceanSurfaceColorFactor},
    {kNativeAPI_scene_getOceanSurfaceColorFactor, SceneGetNumber<OceanSurfaceColorFactor, 0>},
    {kNativeAPI_scene_setOceanSurfaceColorMaxDistance, SceneSetOceanSurfaceColorMaxDistance},
    {kNativeAPI_scene_getOceanSurfaceColorMaxDistance, SceneGetNumber<OceanSurfaceColorMaxDistance, 0>},
    {kNativeAPI_scene_setOceanFoamMap, SceneSetOceanFoamMap},
    {kNativeAPI_scene_setOceanFoamMapTiling, SceneSetThrough<&Scene::SetOceanFoamMapTiling>},
    {kNativeAPI_scene_getOceanFoamMapTiling, SceneGetField<&Scene::oceanFoamMapTiling>},
    {kNativeAPI_scene_setOceanNormalMapTiling, SceneSetThrough<&Scene::SetOceanNormalMapTiling>},
    {kNativeAPI_scene_getOceanNormalMapTiling, SceneGetField<&Scene::oceanNormalMapTiling>},
    {kNativeAPI_scene_setOceanReflectionNoiseScale, SceneSetField<&Scene::oceanReflectionNoiseScale>},
    {kNativeAPI_scene_getOceanReflectionNoiseScale, SceneGetField<&Scene::oceanReflectionNoiseScale>},
    {kNativeAPI_scene_setOceanRefractionNoiseScale, SceneSetField<&Scene::oceanRefractionNoiseScale>},
    {kNativeAPI_scene_getOceanRefractionNoiseScale, SceneGetField<&Scene::oceanRefractionNoiseScale>},
    {kNativeAPI_scene_setOceanFresnelPower, SceneSetField<&Scene::oceanFresnelPower>},
    {kNativeAPI_scene_getOceanFresnelPower, SceneGetField<&Scene::oceanFresnelPower>},
    {kNativeAPI_scene_setOceanFresnelBias, SceneSetField<&Scene::oceanFresnelBias>},
    {kNativeAPI_scene_getOceanFresnelBias, SceneGetField<&Scene::oceanFresnelBias>},
    {kNativeAPI_scene_setOceanReflectorBias, SceneSetThrough<&Scene::SetOceanReflectorBias>},
    {kNativeAPI_scene_getOceanReflectorBias, SceneGetField<&Scene::oceanReflectorBias>},
    {kNativeAPI_scene_setOceanDepthAttenuationFactor, SceneSetOceanDepthAttenuationFactor},
    {kNativeAPI_scene_getOceanDepthAttenuationFactor, SceneGetField<&Scene::oceanDepthAttenuationFactor>},
    {kNativeAPI_scene_setOceanReflectedObjectsMaxSurfaceDistance,
     SceneSetField<&Scene::oceanReflectedObjectsMaxSurfaceDistance>},
    {kNativeAPI_scene_getOceanReflectedObjectsMaxSurfaceDistance,
     SceneGetField<&Scene::oceanReflectedObjectsMaxSurfaceDistance, int(kNoDistance)>},
    {kNativeAPI_scene_setOceanFoamMapScrollingSpeed, SceneSetPair<&Scene::SetOceanFoamMapScrollingSpeed>},
    {kNativeAPI_scene_getOceanFoamMapScrollingSpeed, SceneGetPair<&Scene::oceanFoamMapScrollingSpeed>},
    {kNativeAPI_scene_setOceanNormalMapScrollingSpeed, SceneSetPair<&Scene::SetOceanNormalMapScrollingSpeed>},
    {kNativeAPI_scene_getOceanNormalMapScrollingSpeed, SceneGetPair<&Scene::oceanNormalMapScrollingSpeed>},
    {kNativeAPI_scene_setOceanUseFramebufferAsRefractionMap, SceneSetOceanUseFramebufferAsRefractionMap},
    {kNativeAPI_scene_getOceanUseFramebufferAsRefractionMap, SceneGetOceanUseFramebufferAsRefractionMap},
    // Post effects.
    {kNativeAPI_scene_setColorLevels, SceneSetEffect<kColorLevels>},
    {kNativeAPI_scene_getColorLevels, SceneGetEffect<kColorLevels>},
    {kNativeAPI_scene_setColorSaturation, SceneSetEffect<kColorSaturation>},
    {kNativeAPI_scene_getColorSaturation, SceneGetEffect<kColorSaturation>},
    {kNativeAPI_scene_setColorContrast, SceneSetThrough<&Scene::SetColorContrast>},
    {kNativeAPI_scene_getColorContrast, SceneGetField<&Scene::colorContrast>},
    {kNativeAPI_scene_setMonochromeFilter, SceneSetEffect<kMonochromeFilter>},
    {kNativeAPI_scene_getMonochromeFilter, SceneGetEffect<kMonochromeFilter>},
    {kNativeAPI_scene_setBloomIntensity, SceneSetThrough<&Scene::SetBloomIntensity>},
    {kNativeAPI_scene_getBloomIntensity, SceneGetField<&Scene::bloomIntensity>},
    {kNativeAPI_scene_setBloomThreshold, SceneSetThrough<&Scene::SetBloomThreshold>},
    {kNativeAPI_scene_getBloomThreshold, SceneGetField<&Scene::bloomThreshold>},
    {kNativeAPI_scene_setBloomColoring, SceneSetThrough<&Scene::SetBloomColoring>},
    {kNativeAPI_scene_getBloomColoring, SceneGetField<&Scene::bloomColoring>},
    {kNativeAPI_scene_setBloomMotionBlurFactor, SceneSetThrough<&Scene::SetBloomMotionBlurFactor>},
    {kNativeAPI_scene_getBloomMotionBlurFactor, SceneGetField<&Scene::bloomMotionBlurFactor>},
    // Terrain, dynamics and pausing.
    {kNativeAPI_scene_getTerrainStatus, SceneGetTerrainStatus},
    {kNativeAPI_scene_setTerrainTextureFilteringMode, SceneSetTerrainTextureFilteringMode},
    {kNativeAPI_scene_setTerrainVegetationLayerMaxVisibleInstances,
     SceneSetTerrainVegetationLayerMaxVisibleInstances},
    {kNativeAPI_scene_setTerrainVegetationLayerVisible, SceneSetTerrainVegetationLayerVisible},
    {kNativeAPI_scene_getTerrainVegetationLayerCount, SceneGetTerrainVegetationLayerCount},
    {kNativeAPI_scene_getDynamicsTimeStep, SceneGetDynamicsTimeStep},
    {kNativeAPI_scene_getDynamicsIterationsPerStep, SceneGetDynamicsIterationsPerStep},
    {kNativeAPI_scene_setPaused, SceneSetPaused},
    // Lighting, shadow and occlusion limits, stored without any check.
    {kNativeAPI_scene_setPerPixelLightingMinScreenSize, SceneSetField<&Scene::perPixelLightingMinScreenSize>},
    {kNativeAPI_scene_getPerPixelLightingMinScreenSize, SceneGetField<&Scene::perPixelLightingMinScreenSize>},
    {kNativeAPI_scene_setNormalMappingMinScreenSize, SceneSetField<&Scene::normalMappingMinScreenSize>},
    {kNativeAPI_scene_getNormalMappingMinScreenSize, SceneGetField<&Scene::normalMappingMinScreenSize>},
    {kNativeAPI_scene_setNormalMappingFadeScreenSize, SceneSetField<&Scene::normalMappingFadeScreenSize>},
    {kNativeAPI_scene_getNormalMappingFadeScreenSize, SceneGetField<&Scene::normalMappingFadeScreenSize>},
    {kNativeAPI_scene_setSpecularLightingMinScreenSize, SceneSetField<&Scene::specularLightingMinScreenSize>},
    {kNativeAPI_scene_getSpecularLightingMinScreenSize, SceneGetField<&Scene::specularLightingMinScreenSize>},
    {kNativeAPI_scene_setSpecularLightingFadeScreenSize,
     SceneSetField<&Scene::specularLightingFadeScreenSize>},
    {kNativeAPI_scene_getSpecularLightingFadeScreenSize,
     SceneGetField<&Scene::specularLightingFadeScreenSize>},
    {kNativeAPI_scene_setDynamicShadowsFadeDistance, SceneSetField<&Scene::dynamicShadowsFadeDistance>},
    {kNativeAPI_scene_getDynamicShadowsFadeDistance,
     SceneGetField<&Scene::dynamicShadowsFadeDistance, int(kNoDistance)>},
    {kNativeAPI_scene_setDynamicShadowsMaxDistance, SceneSetField<&Scene::dynamicShadowsMaxDistance>},
    {kNativeAPI_scene_getDynamicShadowsMaxDistance,
     SceneGetField<&Scene::dynamicShadowsMaxDistance, int(kNoDistance)>},
    {kNativeAPI_scene_setDynamicsGravity, SceneSetDynamicsGravity},
    {kNativeAPI_scene_getDynamicsGravity, SceneGetDynamicsGravity},
    {kNativeAPI_scene_setPotentiallyOccludedObjectMaxSize,
     SceneSetField<&Scene::potentiallyOccludedObjectMaxSize>},
    {kNativeAPI_scene_getPotentiallyOccludedObjectMaxSize,
     SceneGetField<&Scene::potentiallyOccludedObjectMaxSize, int(kNoDistance)>},
};
} // namespace

// Gives access to the table, which is otherwise private to this source. The table has static
// storage, so the pointer in the returned list stays valid after the call.
NativeCallback::RegistrationList NativeCallback::GetSceneRegistrations()
{
    // The count is worked out from the array's size, so added rows are included without further
    // change. This holds only while kSceneRegistrations is an array; for a pointer the division
    // would give a wrong count.
    return {kSceneRegistrations, sizeof(kSceneRegistrations) / sizeof(kSceneRegistrations[0])};
}
