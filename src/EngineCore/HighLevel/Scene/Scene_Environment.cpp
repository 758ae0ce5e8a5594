// Scene environment settings: fog, post effects, sky box, colours, background and rendering
// limits, with their defaults and the values Clear restores.
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// The nearer bound for a value at or beyond it; NaN compares with nothing and gets the
// lower bound.
f32 Limit(f32 value, f32 low, f32 high)
{
    // Written as a negation for NaN's sake: `value <= low` would be false for it, and NaN would
    // pass through both tests. With bounds 0 and 3, -1 gives 0 and 5 gives 3.
    if (!(value > low))
        return low;
    return value >= high ? high : value;
}

// Member slot of each sky-box face as scripts number them (front, right, back, left, top,
// bottom); the slots run right, left, top, bottom, back, front.
const u32 kSkyBoxSlots[Scene::kSkyBoxFaceCount] = {5, 0, 4, 1, 2, 3};

// Upper bounds of the elements of block B; block A's are all 1.
const f32 kPostEffectBHigh[8] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 4.0f, 9999.0f, 9999.0f};
} // namespace

// Writes the fields directly, past the setters' limits, so a default changed here must itself lie
// within them. Contrast, the two post effect blocks and the background texture settings are not
// touched.
void Scene::ResetEnvironmentSettings()
{
    fogDensity = 0.0f;
    fogColor = 0x808080FFu;
    fogFlags = 1;
    heightFogLevel = 0.0f;
    heightFogDensityFactor = 1.0f;
    distanceFogStart = 0.0f;
    bloomIntensity = 0.0f;
    bloomThreshold = 0.7f;
    bloomParameter3 = 1.0f;
    bloomColoring = 0.5f;
    bloomMotionBlurFactor = 0.25f;
    colorLevelsFactor = 0.0f;
    colorLevelsRed = colorLevelsGreen = colorLevelsBlue = 1.0f;
    colorSaturationFactor = 0.0f;
    colorSaturationRed = colorSaturationGreen = colorSaturationBlue = 0.0f;
    monochromeFilterFactor = 0.0f;
    monochromeFilterRed = monochromeFilterGreen = monochromeFilterBlue = 1.0f;
    skyBoxColor = 0x7F7F7FFFu;
    ambientColor = 0x808080FFu;
    shadowAmbientColor = 0x808080FFu;
    backgroundColor = 0x8C808CFFu;
    shadowFlag = 0;
    renderingThreshold4 = 0.2f;
    renderingThreshold3 = 0.05f;
    renderingThreshold2 = 0.05f;
    renderingThreshold1 = 0.025f;
    perPixelLightingMinScreenSize = 0.03f;
    specularLightingFadeScreenSize = 0.05f;
    specularLightingMinScreenSize = 0.02f;
    normalMappingFadeScreenSize = 0.05f;
    normalMappingMinScreenSize = 0.03f;
    dynamicShadowsFadeDistance = 900.0f;
    dynamicShadowsMaxDistance = 1000.0f;
    potentiallyOccludedObjectMaxSize = 9999.0f;
    shadowCasterMinScreenSize = 0.05f;
}

// The reset has to come first, as it would overwrite the three colours set after it.
void Scene::InitEnvironmentSettings()
{
    ResetEnvironmentSettings();
    // A new scene differs from a cleared one in three colours...
    fogColor = 0x7F7F7FFFu;
    shadowAmbientColor = 0x7F7F7FFFu;
    backgroundColor = 0x303030FFu;
    // ...and has the values that Clear leaves alone.
    colorContrast = 0.0f;
    for (f32 &value : postEffectA)
        value = 0.0f;
    postEffectA[4] = 0.3f;
    for (f32 &value : postEffectB)
        value = 0.0f;
    // Elements 6 and 7 start at their upper bounds in kPostEffectBHigh, so the setter can only
    // lower them; element 5 starts at 1 with room up to 4.
    postEffectB[4] = 0.1f;
    postEffectB[5] = 1.0f;
    postEffectB[6] = 9999.0f;
    postEffectB[7] = 9999.0f;
    backgroundTextureUVOffset = {0.0f, 0.0f};
    backgroundTextureUVScale = {1.0f, 1.0f};
    backgroundTextureAddressingModeU = kBackgroundClamp;
    backgroundTextureAddressingModeV = kBackgroundClamp;
    backgroundTextureFilteringMode = kBackgroundBilinear;
}

// This and the other float setters below clamp instead of refusing, so the stored value can differ
// from the one passed: 4.5 is kept as 3.
void Scene::SetBloomIntensity(f32 value)
{
    bloomIntensity = Limit(value, 0.0f, 3.0f);
}

void Scene::SetBloomThreshold(f32 value)
{
    bloomThreshold = Limit(value, 0.0f, 1.0f);
}

void Scene::SetBloomParameter3(f32 value)
{
    // The lower bound is 1, not 0, so zero, negative values and NaN all end at the default of 1.
    bloomParameter3 = Limit(value, 1.0f, 3.0f);
}

void Scene::SetBloomColoring(f32 value)
{
    bloomColoring = Limit(value, 0.0f, 1.0f);
}

void Scene::SetBloomMotionBlurFactor(f32 value)
{
    bloomMotionBlurFactor = Limit(value, 0.0f, 1.0f);
}

void Scene::SetColorLevelsFactor(f32 value)
{
    colorLevelsFactor = Limit(value, 0.0f, 1.0f);
}

void Scene::SetColorLevelsRed(f32 value)
{
    // The three levels may go to 2, twice their default; the saturation and monochrome colours
    // stop at 1.
    colorLevelsRed = Limit(value, 0.0f, 2.0f);
}

void Scene::SetColorLevelsGreen(f32 value)
{
    colorLevelsGreen = Limit(value, 0.0f, 2.0f);
}

void Scene::SetColorLevelsBlue(f32 value)
{
    colorLevelsBlue = Limit(value, 0.0f, 2.0f);
}

void Scene::SetColorSaturationFactor(f32 value)
{
    colorSaturationFactor = Limit(value, 0.0f, 1.0f);
}

void Scene::SetColorSaturationRed(f32 value)
{
    colorSaturationRed = Limit(value, 0.0f, 1.0f);
}

void Scene::SetColorSaturationGreen(f32 value)
{
    colorSaturationGreen = Limit(value, 0.0f, 1.0f);
}

void Scene::SetColorSaturationBlue(f32 value)
{
    colorSaturationBlue = Limit(value, 0.0f, 1.0f);
}

void Scene::SetColorContrast(f32 value)
{
    // NaN ends at the lower bound of -1 here, not at the starting value of 0.
    colorContrast = Limit(value, -1.0f, 100.0f);
}

void Scene::SetMonochromeFilterFactor(f32 value)
{
    monochromeFilterFactor = Limit(value, 0.0f, 1.0f);
}

void Scene::SetMonochromeFilterRed(f32 value)
{
    monochromeFilterRed = Limit(value, 0.0f, 1.0f);
}

void Scene::SetMonochromeFilterGreen(f32 value)
{
    monochromeFilterGreen = Limit(value, 0.0f, 1.0f);
}

void Scene::SetMonochromeFilterBlue(f32 value)
{
    monochromeFilterBlue = Limit(value, 0.0f, 1.0f);
}

void Scene::SetPostEffectA(u32 element, f32 value)
{
    // An element past the block is ignored, which keeps the write inside the array.
    if (element < 5)
        postEffectA[element] = Limit(value, 0.0f, 1.0f);
}

void Scene::SetPostEffectB(u32 element, f32 value)
{
    // The bound depends on the element: 10 is stored as 1 in element 0, as 4 in element 5 and
    // unchanged in element 6.
    if (element < 8)
        postEffectB[element] = Limit(value, 0.0f, kPostEffectBHigh[element]);
}

// Callers use the script numbering and the table gives the slot: face 0 (front) goes to slot 5,
// face 3 (left) to slot 1. A face out of range is ignored.
void Scene::SetSkyBoxFaceMap(u32 face, GFXTexture *texture)
{
    if (face < kSkyBoxFaceCount)
        ReplaceReference(skyBoxFaceMaps[kSkyBoxSlots[face]], texture);
}

// Uses the same table as the setter, so a face reads back under the number it was set with. No
// reference is added for the caller.
GFXTexture *Scene::GetSkyBoxFaceMap(u32 face) const
{
    return face < kSkyBoxFaceCount ? skyBoxFaceMaps[kSkyBoxSlots[face]] : nullptr;
}

// Goes through ReplaceReference because a plain assignment would leave the references to the old
// and new texture unaccounted for.
void Scene::SetBackgroundTexture(GFXTexture *texture)
{
    ReplaceReference(backgroundTexture, texture);
}

// Handled like the background texture; CopySettingsFrom passes another scene's texture here, so
// one texture can serve several scenes.
void Scene::SetSpareTexture(GFXTexture *texture)
{
    ReplaceReference(spareTexture, texture);
}
