// EditorDisplayFlags: the bits of a scene editor state's display flags, which say what the
// editor shows and picks and which helper overlays the renderer draws.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// The first eleven bits filter objects by kind (and switch that kind's helper pass); the
// others switch overlays. Bits 0x800, 0x10000 and 0x400000 upward have no meaning.
enum EditorDisplayFlags : u32
{
    kEditorShowDummies = 0x1,
    kEditorShowCameras = 0x2,
    kEditorShowGroups = 0x4,
    kEditorShowLights = 0x8,
    kEditorShowSfx = 0x10,
    kEditorShowShapes = 0x20,
    kEditorShowSensors = 0x40,
    kEditorShowOccluders = 0x80,
    kEditorShowColliders = 0x100,
    kEditorShowReflectors = 0x200,
    kEditorShowProjectors = 0x400,
    kEditorShowNavigation = 0x1000,
    kEditorShowSkeletons = 0x2000,
    kEditorShowJointNames = 0x4000,
    kEditorShowSelectionBounds = 0x8000,
    kEditorShowGrid = 0x20000,
    kEditorGridOption = 0x40000,
    kEditorShowSectors = 0x80000,
    kEditorShowTags = 0x100000,
    kEditorShowAxisIndicator = 0x200000,
};
