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
    target->scene->SetSkyBoxFaceMap(target->face, static_cast<GFXTexture *>(resource));
    return true;
}

// Three components at 2 to 4 and a factor at 5, handed to the scene's clamping setters
// factor first.
void SetEffect(lua_State *L, void (Scene::*factor)(f32), void (Scene::*red)(f32), void (Scene::*green)(f32),
               void (Scene::*blue)(f32))
{
    Scene *scene = SceneArgument(L);
    if (!scene)
        return;
    (scene->*factor)(GetNumberArgument(L, 5));
    (scene->*red)(GetNumberArgument(L, 2));
    (scene->*green)(GetNumberArgument(L, 3));
    (scene->*blue)(GetNumberArgument(L, 4));
}

// Red, green, blue, then the factor; zeros for a bad handle. Returns 4.
int PushEffect(lua_State *L, f32 Scene::*red, f32 Scene::*green, f32 Scene::*blue, f32 Scene::*factor)
{
    const Scene *scene = SceneArgument(L);
    PushNumber(L, scene ? scene->*red : 0.0f);
    PushNumber(L, scene ? scene->*green : 0.0f);
    PushNumber(L, scene ? scene->*blue : 0.0f);
    return PushNumber(L, scene ? scene->*factor : 0.0f) + 3;
}
} // namespace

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
    Scene *scene = SceneArgument(L);
    if (!scene)
        return 0;
    const char *name = GetStringArgument(L, 2);
    if (!name || !*name)
        scene->SetBackgroundTexture(nullptr);
    else
        UseAIModelResource(kResourceTexture, name, SetBackgroundTextureResource, scene);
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
    SkyBoxFace target = {SceneArgument(L), GetUnsigned8Argument(L, 2)};
    if (!target.scene || target.face >= Scene::kSkyBoxFaceCount)
        return 0;
    if (!UseAIModelResource(kResourceTexture, GetStringArgument(L, 3), SetSkyBoxFaceResource, &target))
        target.scene->SetSkyBoxFaceMap(target.face, nullptr);
    return 0;
}

// scene.setColorLevels (hScene, r, g, b, nFactor): each clamped, the factor first.
int AIScriptAPI::ScenePackage::SetColorLevels(lua_State *L)
{
    SetEffect(L, &Scene::SetColorLevelsFactor, &Scene::SetColorLevelsRed, &Scene::SetColorLevelsGreen,
              &Scene::SetColorLevelsBlue);
    return 0;
}

// scene.getColorLevels (hScene) -> r, g, b, nFactor
int AIScriptAPI::ScenePackage::GetColorLevels(lua_State *L)
{
    return PushEffect(L, &Scene::colorLevelsRed, &Scene::colorLevelsGreen, &Scene::colorLevelsBlue,
                      &Scene::colorLevelsFactor);
}

// scene.setColorSaturation (hScene, r, g, b, nFactor)
int AIScriptAPI::ScenePackage::SetColorSaturation(lua_State *L)
{
    SetEffect(L, &Scene::SetColorSaturationFactor, &Scene::SetColorSaturationRed,
              &Scene::SetColorSaturationGreen, &Scene::SetColorSaturationBlue);
    return 0;
}

// scene.getColorSaturation (hScene) -> r, g, b, nFactor
int AIScriptAPI::ScenePackage::GetColorSaturation(lua_State *L)
{
    return PushEffect(L, &Scene::colorSaturationRed, &Scene::colorSaturationGreen,
                      &Scene::colorSaturationBlue, &Scene::colorSaturationFactor);
}

// scene.setMonochromeFilter (hScene, r, g, b, nFactor)
int AIScriptAPI::ScenePackage::SetMonochromeFilter(lua_State *L)
{
    SetEffect(L, &Scene::SetMonochromeFilterFactor, &Scene::SetMonochromeFilterRed,
              &Scene::SetMonochromeFilterGreen, &Scene::SetMonochromeFilterBlue);
    return 0;
}

// scene.getMonochromeFilter (hScene) -> r, g, b, nFactor
int AIScriptAPI::ScenePackage::GetMonochromeFilter(lua_State *L)
{
    return PushEffect(L, &Scene::monochromeFilterRed, &Scene::monochromeFilterGreen,
                      &Scene::monochromeFilterBlue, &Scene::monochromeFilterFactor);
}
