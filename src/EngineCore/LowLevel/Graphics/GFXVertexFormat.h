// GFXVertexFormat: the fixed vertex layouts, by id, that every vertex buffer uses.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// The components a vertex may hold, in the order their offsets are kept.
enum GFXVertexComponent : u8
{
    kGFXVertexPosition = 0,  // 3 f32
    kGFXVertexNormal = 1,    // 3 f32
    kGFXVertexTexCoord0 = 2, // 2 f32
    kGFXVertexTexCoord1 = 3, // 2 f32
    kGFXVertexTexCoord2 = 4, // 2 f32
    kGFXVertexColor = 5,     // 4 u8: red, green, blue, alpha
    kGFXVertexWeights = 6,   // 4 u8 skin weights
    kGFXVertexIndices = 7,   // 4 u8 joint-matrix indices
    kGFXVertexTangent = 8,   // 4 f32, w the handedness sign
    kGFXVertexComponentCount = 9,
};

// Format ids that code picks by name.
enum GFXVertexFormatId : u8
{
    kGFXVertexFormatNone = 0,
    kGFXVertexFormatPositionNormalTex = 1,
    kGFXVertexFormatColorStream = 3,
    kGFXVertexFormatPositionColorTex = 6,
    kGFXVertexFormatTexCoordStream = 7,
    kGFXVertexFormatReversedPositionColorTex = 16,
    kGFXVertexFormatReversedPositionNormalTex = 17,
    kGFXVertexFormatLast = 21,
};

struct GFXVertexFormat
{
    // Bytes per vertex.
    u8 stride;
    // Byte offset of each component inside a vertex, -1 when the layout lacks it.
    s8 offsets[kGFXVertexComponentCount];

    // The layout of ids 1 to 21; any other id has stride 0 and no component.
    static const GFXVertexFormat &Get(u8 id);
};
