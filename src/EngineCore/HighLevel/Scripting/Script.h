// Script: the script resource: one chunk of an AI model as Lua source text and compiled bytes.
// Not yet: loading the compiled bytes, and the text operations that the AI model does not use.
#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/HashTable.h"

class Script : public Resource
{
  public:
    // Identifiers found in compiled bytes, as keys (the values are 0).
    typedef SortedHashTable<String, u32, kMemAI> IdentifierSet;
    // Identifier runs in the compiled bytes keep at most this many characters.
    static constexpr u32 kMaxIdentifierLength = 510;

    // The resource factory's create function: a new script with one reference, or null.
    static bool Create(Resource **out);

    Script();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(Script); }
    bool Load() override;
    bool Reload() override;
    // Writes the source as plain text to "Resources/Scripts/<name>.lua" below the data
    // path; false after the warning "Could not save script '%s'".
    bool Save() override;

    Buffer &GetCompiled() { return compiled; }
    const Buffer &GetCompiled() const { return compiled; }
    const String &GetSource() const { return source; }
    void SetSource(const String &text) { source.Assign(text); }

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
    // Adds every zero-terminated run of letters and digits of the compiled bytes as a key;
    // returns the set's count afterwards.
    u32 CollectIdentifiers(IdentifierSet &names) const;

  private:
    String source;
    Buffer compiled;
};
