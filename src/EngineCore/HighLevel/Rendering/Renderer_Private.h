// What the renderer's files share and nobody else needs.
#pragma once

#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

namespace RendererPrivate
{
// A material reads effect map 0 when one of these flags (texture, clip, render map, movie) or
// flags2 bits (pixel map, the sixth map kind) is set.
constexpr u32 kEffectMap0Flags = GFXMaterial::kFlagEffectMap0Texture |
                                 GFXMaterial::kFlagEffectMap0TextureClip |
                                 GFXMaterial::kFlagEffectMap0RenderMap | GFXMaterial::kFlagEffectMap0Movie;
constexpr u32 kEffectMap0Flags2 = GFXMaterial::kFlag2EffectMap0PixelMap | GFXMaterial::kFlag2EffectMap0Kind6;
} // namespace RendererPrivate
