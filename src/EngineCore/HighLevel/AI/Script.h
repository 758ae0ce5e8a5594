// Script: the script resource: one chunk of an AI model as Lua source text and compiled bytes.
// Loading does not fill the compiled bytes yet, and of the text operations only those the
// AI model uses exist.
#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/HashTable.h"

class Script : public Resource
{
  public:
    // The resource factory's create function: a new script with one reference, or null.
    static bool Create(Resource **out);

    Script();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(Script); }
    bool Load() override;
    bool Reload() override;
    // Writes the source text to the script's "lua" file; false, with a warning, when the
    // file cannot be written.
    bool Save() override;

    // A shorter text that Lua reads the same way: comments dropped and white space reduced
    // to single spaces between identifier characters. Without `joinLines` every line break
    // stays, so line numbers match; `dropStrings` empties every string literal.
    static void CompactSource(String &out, const String &text, bool dropStrings, bool joinLines);
    // False when the source cannot be judged (empty, or no ")" before a final "end");
    // otherwise true, with `empty` set when only white space stands between them.
    bool IsBodyEmpty(bool &empty) const;
    // The name after "function <path>." up to the nearer of the next ' ' and '('; false
    // when there is none.
    bool GetFunctionName(String &out) const;
    // Replaces the path between "function " and the next '.'; false, with the source
    // unchanged, when the header is missing.
    bool RenameFunctionPath(const String &newPath);
    // Adds every zero-terminated run of letters and digits of the compiled bytes as a key
    // (value 0); the table's count afterwards.
    u32 CollectIdentifiers(SortedHashTable<String, u32, kMemAI> &identifiers) const;

    // The Lua source; empty unless an authoring operation set it.
    String source;
    // The compiled chunk; size 0 when not loaded or released after registration.
    Buffer compiled;
};
