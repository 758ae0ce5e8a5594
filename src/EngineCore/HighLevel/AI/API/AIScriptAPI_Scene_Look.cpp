// The script package "scene": how a scene looks behind and around its objects (background,
// sky box) and the post effects given as three components and a factor. The settings that
// are one value each are stored by the shared setters the record table names.
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::ScenePackage;

namespace
{
struct SkyBoxFace
{
    Scene *scene;
    u32 face;
};

bool SetBackgroundTextureResource(Resource *resource, void *context)
{
    static_cast<Scene *>(context)->SetBackgroundTexture(static_cast<GFXTexture *>(resource));
    return true;
}

bool SetSkyBoxFaceResource(Resource *resource, void *context)
{
    const SkyBoxFace *target = static_cast<const SkyBoxFace *>(context);
    if (target->face < Scene::kSkyBoxFaceCount)
        target->scene->SetSkyBoxFaceMap(target->face, static_cast<GFXTexture *>(resource));
    return true;
}

// Three components at 2 to 4 and a factor at 5.
void SetEffect(lua_State *L, const SceneEffect &effect)
{
    if (Scene *scene = SceneArgument(L))
        SetSceneEffect(*scene, effect, GetNumberArgument(L, 2), GetNumberArgument(L, 3),
                       GetNumberArgument(L, 4), GetNumberArgument(L, 5));
}

// Red, green, blue, then the factor; zeros for a bad handle. Returns 4.
int PushEffect(lua_State *L, const SceneEffect &effect)
{
    const Scene *scene = SceneArgument(L);
    PushNumber(L, scene ? scene->*effect.red : 0.0f);
    PushNumber(L, scene ? scene->*effect.green : 0.0f);
    PushNumber(L, scene ? scene->*effect.blue : 0.0f);
    return PushNumber(L, scene ? scene->*effect.factor : 0.0f) + 3;
}
} // namespace

const AIScriptAPI::ScenePackage::SceneEffect AIScriptAPI::ScenePackage::kColorLevels = {
    &Scene::SetColorLevelsFactor, &Scene::SetColorLevelsRed, &Scene::SetColorLevelsGreen,
    &Scene::SetColorLevelsBlue,   &Scene::colorLevelsRed,    &Scene::colorLevelsGreen,
    &Scene::colorLevelsBlue,      &Scene::colorLevelsFactor};
const AIScriptAPI::ScenePackage::SceneEffect AIScriptAPI::ScenePackage::kColorSaturation = {
    &Scene::SetColorSaturationFactor, &Scene::SetColorSaturationRed, &Scene::SetColorSaturationGreen,
    &Scene::SetColorSaturationBlue,   &Scene::colorSaturationRed,    &Scene::colorSaturationGreen,
    &Scene::colorSaturationBlue,      &Scene::colorSaturationFactor};
const AIScriptAPI::ScenePackage::SceneEffect AIScriptAPI::ScenePackage::kMonochromeFilter = {
    &Scene::SetMonochromeFilterFactor, &Scene::SetMonochromeFilterRed, &Scene::SetMonochromeFilterGreen,
    &Scene::SetMonochromeFilterBlue,   &Scene::monochromeFilterRed,    &Scene::monochromeFilterGreen,
    &Scene::monochromeFilterBlue,      &Scene::monochromeFilterFactor};

void AIScriptAPI::ScenePackage::SetSceneEffect(Scene &scene, const SceneEffect &effect, f32 red, f32 green,
                                               f32 blue, f32 factor)
{
    (scene.*effect.setFactor)(factor);
    (scene.*effect.setRed)(red);
    (scene.*effect.setGreen)(green);
    (scene.*effect.setBlue)(blue);
}

void AIScriptAPI::ScenePackage::SetSceneBackgroundTexture(Scene &scene, const char *name)
{
    if (!name || !*name)
        scene.SetBackgroundTexture(nullptr);
    else
        UseAIModelResource(kResourceTexture, name, SetBackgroundTextureResource, &scene);
}

void AIScriptAPI::ScenePackage::SetSceneSkyBoxFaceMap(Scene &scene, u32 face, const char *name)
{
    SkyBoxFace target = {&scene, face};
    if (!UseAIModelResource(kResourceTexture, name, SetSkyBoxFaceResource, &target) &&
        face < Scene::kSkyBoxFaceCount)
        scene.SetSkyBoxFaceMap(face, nullptr);
}

// scene.setBackgroundColor (hScene, r, g, b): the opacity byte stays.
int AIScriptAPI::ScenePackage::SetBackgroundColor(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
        scene->backgroundColor = GetColorComponentArguments(L, 2) | (scene->backgroundColor & 0xFFu);
    return 0;
}

// scene.setBackgroundOpacity (hScene, nOpacity): the colour stays.
int AIScriptAPI::ScenePackage::SetBackgroundOpacity(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
        scene->backgroundColor = (scene->backgroundColor & ~0xFFu) | ToColorByte(GetNumberArgument(L, 2));
    return 0;
}

// scene.getBackgroundOpacity (hScene) -> nOpacity; 1 for a bad handle.
int AIScriptAPI::ScenePackage::GetBackgroundOpacity(lua_State *L)
{
    const Scene *scene = SceneArgument(L);
    return PushNumber(L, scene ? FromColorByte(scene->backgroundColor) : 1.0f);
}

// scene.setBackgroundTexture (hScene, sTexture): nil or "" removes the texture; a name that
// cannot be loaded keeps the old one.
int AIScriptAPI::ScenePackage::SetBackgroundTexture(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
        SetSceneBackgroundTexture(*scene, GetStringArgument(L, 2));
    return 0;
}

// scene.setBackgroundTextureUVOffset (hScene, nOffsetU, nOffsetV)
int AIScriptAPI::ScenePackage::SetBackgroundTextureUVOffset(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
        scene->SetBackgroundTextureUVOffset({GetNumberArgument(L, 2), GetNumberArgument(L, 3)});
    return 0;
}

// scene.setBackgroundTextureUVScale (hScene, nScaleU, nScaleV)
int AIScriptAPI::ScenePackage::SetBackgroundTextureUVScale(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
        scene->SetBackgroundTextureUVScale({GetNumberArgument(L, 2), GetNumberArgument(L, 3)});
    return 0;
}

// scene.setBackgroundTextureAddressingMode (hScene, kAddressingModeU, kAddressingModeV):
// each mode's low 8 bits, unchecked.
int AIScriptAPI::ScenePackage::SetBackgroundTextureAddressingMode(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
    {
        scene->SetBackgroundTextureAddressingModeU(GetUnsigned8Argument(L, 2));
        scene->SetBackgroundTextureAddressingModeV(GetUnsigned8Argument(L, 3));
    }
    return 0;
}

// scene.setBackgroundTextureFilteringMode (hScene, kFilteringMode)
int AIScriptAPI::ScenePackage::SetBackgroundTextureFilteringMode(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
        scene->SetBackgroundTextureFilteringMode(GetUnsigned8Argument(L, 2));
    return 0;
}

// scene.setSkyBoxFaceMap (hScene, kFace, sMapName): a face other than 0 to 5 changes
// nothing; nil, "" or a name that cannot be loaded empties the face.
int AIScriptAPI::ScenePackage::SetSkyBoxFaceMap(lua_State *L)
{
    Scene *scene = SceneArgument(L);
    const u32 face = GetUnsigned8Argument(L, 2);
    if (scene && face < Scene::kSkyBoxFaceCount)
        SetSceneSkyBoxFaceMap(*scene, face, GetStringArgument(L, 3));
    return 0;
}

// scene.setColorLevels (hScene, r, g, b, nFactor): each clamped, the factor first.
int AIScriptAPI::ScenePackage::SetColorLevels(lua_State *L)
{
    SetEffect(L, kColorLevels);
    return 0;
}

// scene.getColorLevels (hScene) -> r, g, b, nFactor
int AIScriptAPI::ScenePackage::GetColorLevels(lua_State *L)
{
    return PushEffect(L, kColorLevels);
}

// scene.setColorSaturation (hScene, r, g, b, nFactor)
int AIScriptAPI::ScenePackage::SetColorSaturation(lua_State *L)
{
    SetEffect(L, kColorSaturation);
    return 0;
}

// scene.getColorSaturation (hScene) -> r, g, b, nFactor
int AIScriptAPI::ScenePackage::GetColorSaturation(lua_State *L)
{
    return PushEffect(L, kColorSaturation);
}

// scene.setMonochromeFilter (hScene, r, g, b, nFactor)
int AIScriptAPI::ScenePackage::SetMonochromeFilter(lua_State *L)
{
    SetEffect(L, kMonochromeFilter);
    return 0;
}

// scene.getMonochromeFilter (hScene) -> r, g, b, nFactor
int AIScriptAPI::ScenePackage::GetMonochromeFilter(lua_State *L)
{
    return PushEffect(L, kMonochromeFilter);
}
