// EditorLayer: the colours of new layers and the rule a set colour passes through.
#include "EngineCore/HighLevel/Rendering/EditorLayer.h"

// Layer 9 takes base 1, 0x57CC57FF, with k = 2: green is 204 + 70 = 274, which wraps to 18, and
// blue is 87 + 102 = 189, giving 0x5712BDFF.
u32 EditorLayer::DefaultColor(u32 n)
{
    static const u32 kBase[4] = {0x575757FFu, 0x57CC57FFu, 0x5757CCFFu, 0x575700FFu};
    const u32 base = kBase[n & 3];
    const u32 k = (n >> 2) & 0xFFu;
    const u32 green = (((base >> 16) & 0xFFu) + k * 35u) & 0xFFu;
    const u32 blue = (((base >> 8) & 0xFFu) + k * 51u) & 0xFFu;
    return (base & 0xFF0000FFu) | (green << 16) | (blue << 8);
}

// No channel can wrap: the dark branch needs max + min of at most 30, and the light one at least
// 471, which puts the smallest channel at 216 or more.
u32 EditorLayer::ApplyColorRule(u32 rgba)
{
    u32 r = rgba >> 24, g = (rgba >> 16) & 0xFFu, b = (rgba >> 8) & 0xFFu;
    const u32 high = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const u32 low = r < g ? (r < b ? r : b) : (g < b ? g : b);
    const u32 lightness = ((high + low) * 240u + 256u) >> 9;
    if (lightness <= 14)
    {
        r += 16;
        g += 16;
        b += 16;
    }
    else if (lightness > 220)
    {
        r -= 16;
        g -= 16;
        b -= 16;
    }
    return (r << 24) | (g << 16) | (b << 8) | 0xFFu;
}
