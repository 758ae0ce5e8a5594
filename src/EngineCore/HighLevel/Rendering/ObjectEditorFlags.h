// ObjectEditorFlags: the editor's flags on one object (selected, selected with its group).
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// One flags word per object. The scene editor state keeps the words in a table keyed by
// object ID, so the player's objects carry none and an object never inherits the flags of
// another that lived at the same address.
struct ObjectEditorFlags
{
    enum Bits : u32
    {
        kObjectEditorSelected = 0x1,
        // Set and cleared with kObjectEditorSelected on the members of a group selected or
        // deselected as a whole.
        kObjectEditorSelectedByGroup = 0x2,
        kObjectEditorAll = 0x3,
    };

    u32 flags = 0;

    bool IsSelected() const { return (flags & kObjectEditorSelected) != 0; }
};
