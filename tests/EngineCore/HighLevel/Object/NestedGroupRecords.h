// Object records of groups nested one inside the other, as deep as a hostile file may hold
// them: each level is the record Object::Save writes for a group, whose empty group block
// is written again to hold the next level. No tree in memory could be saved that deep
// without its save recursing as deep.
#pragma once

#include <cstring>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Core/File.h"

// Writes one chunk holding the outermost record; the levels have the IDs firstID,
// firstID + 1, ... from the outside in. False when a saved group record does not end with
// its empty group block and kept-resources chunk, which the nesting replaces.
inline bool WriteNestedGroupRecords(File &file, u32 levels, u32 firstID)
{
    // The group block (u32 length 4, count 0), then the kept resources (length 4, count 0).
    static const u8 kEmptyTail[16] = {4, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    Object *group = WorldContext::Get().objectFactory->CreateObject(Object::kAttributeGroup, 0);
    if (!group)
        return false;
    bool tailsMatch = true;
    for (u32 level = 0; level < levels; ++level)
    {
        file.BeginWriteChunk();
        group->SetID(firstID + level);
        group->Save(file);
        if (level + 1 == levels)
            break;
        const u32 tail = file.GetCursor() - sizeof(kEmptyTail);
        tailsMatch = tailsMatch && std::memcmp(file.GetData() + tail, kEmptyTail, sizeof(kEmptyTail)) == 0;
        file.SetCursor(tail);
        file.BeginWriteChunk();
        file.WriteUInt32(1);
    }
    group->Release();
    file.EndWriteChunk();
    for (u32 level = 1; level < levels; ++level)
    {
        file.EndWriteChunk();
        file.BeginWriteChunk();
        file.WriteUInt32(0);
        file.EndWriteChunk();
        file.EndWriteChunk();
    }
    return tailsMatch;
}

// The depth of the chain of first children below and including `object`.
inline u32 FirstChildDepth(const Object *object)
{
    u32 depth = 0;
    for (; object; ++depth)
    {
        const ObjectGroupAttributes *group = object->GetGroupAttributes();
        object = group && group->GetChildCount() ? group->GetChildAt(0) : nullptr;
    }
    return depth;
}
