// GFXVertexFormat: the table of the 21 vertex layouts.
#include "EngineCore/LowLevel/Graphics/GFXVertexFormat.h"

namespace
{
// Columns: position, normal, texture coordinates 0, 1, 2, colour, weights, indices, tangent.
// Layouts 16 to 21 put texture coordinates or colour ahead of the position; 17 is layout 1
// reversed and 16 is layout 6 reversed.
const GFXVertexFormat kFormats[kGFXVertexFormatLast + 1] = {
    /*  0 */ {0, {-1, -1, -1, -1, -1, -1, -1, -1, -1}},
    /*  1 */ {32, {0, 12, 24, -1, -1, -1, -1, -1, -1}},
    /*  2 */ {40, {0, 12, 24, -1, -1, -1, 32, 36, -1}},
    /*  3 */ {4, {-1, -1, -1, -1, -1, 0, -1, -1, -1}},
    /*  4 */ {16, {-1, -1, -1, -1, -1, -1, -1, -1, 0}},
    /*  5 */ {16, {0, -1, -1, -1, -1, 12, -1, -1, -1}},
    /*  6 */ {24, {0, -1, 16, -1, -1, 12, -1, -1, -1}},
    /*  7 */ {8, {-1, -1, 0, -1, -1, -1, -1, -1, -1}},
    /*  8 */ {44, {0, 12, 28, 36, -1, 24, -1, -1, -1}},
    /*  9 */ {40, {0, 12, 24, 32, -1, -1, -1, -1, -1}},
    /* 10 */ {48, {0, 12, 24, 32, -1, -1, 40, 44, -1}},
    /* 11 */ {52, {0, 12, 28, 36, 44, 24, -1, -1, -1}},
    /* 12 */ {44, {0, 12, 28, -1, -1, 24, 36, 40, -1}},
    /* 13 */ {52, {0, 12, 28, 36, -1, 24, 44, 48, -1}},
    /* 14 */ {60, {0, 12, 28, 36, 44, 24, 52, 56, -1}},
    /* 15 */ {36, {0, 12, 28, -1, -1, 24, -1, -1, -1}},
    /* 16 */ {24, {12, -1, 0, -1, -1, 8, -1, -1, -1}},
    /* 17 */ {32, {20, 8, 0, -1, -1, -1, -1, -1, -1}},
    /* 18 */ {36, {24, 12, 0, -1, -1, 8, -1, -1, -1}},
    /* 19 */ {16, {4, -1, -1, -1, -1, 0, -1, -1, -1}},
    /* 20 */ {20, {0, -1, 12, -1, -1, -1, -1, -1, -1}},
    /* 21 */ {20, {8, -1, 0, -1, -1, -1, -1, -1, -1}},
};
} // namespace

const GFXVertexFormat &GFXVertexFormat::Get(u8 id)
{
    return id <= kGFXVertexFormatLast ? kFormats[id] : kFormats[kGFXVertexFormatNone];
}
