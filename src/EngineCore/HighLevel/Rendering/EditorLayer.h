// EditorLayer: one named, coloured layer of objects of the scene editor state, with the
// colour rules of new and set layer colours.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"

class Object;

// A plain record held by value in the editor state's layer list. The members are objects
// of the edited scene and hold no references.
struct EditorLayer
{
    enum Flags : u32
    {
        // Stored and tested only.
        kEditorLayerTagged = 0x1,
        // While the current layer has it, picking and rectangle selection find no object.
        kEditorLayerLocked = 0x2,
    };

    String name;
    // 0xRRGGBBAA.
    u32 color = 0;
    u32 flags = 0;
    Array<Object *, kMemObjects> objects;

    // The colour of new layer n: a base colour by n mod 4, with ((n >> 2) & 0xff) × 35
    // added to the green byte and × 51 to the blue byte, each modulo 256.
    static u32 DefaultColor(u32 n);
    // A colour as a layer stores it: alpha 255, and red, green and blue moved 16 away from
    // black or white when the lightness ((max + min) × 240 + 256) >> 9 is at most 14 or
    // above 220.
    static u32 ApplyColorRule(u32 rgba);
};
