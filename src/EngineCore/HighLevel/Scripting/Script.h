// Script: the resource holding one chunk of AI model code, as Lua source text and as the
// compiled bytes read from the pack.
#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/HashTable.h"

// A chunk is one function, event handler or state entry point of an AI model. The player
// loads the compiled bytes ("lub" files); authoring operations edit and save the source
// ("lua" files). The text operations read a source made by the authoring templates:
// comment lines, a header "function Path.name ( parameters )", the body and "end". Each has
// a static form taking the text and a member form working on the script's own source.
// Main thread only.
class Script : public Resource
{
  public:
    // Identifiers found in compiled bytes, as keys (the values are 0).
    typedef SortedHashTable<String, u32, kMemAI> IdentifierSet;
    // Names longer than this keep their first characters in the name lists.
    static constexpr u32 kMaxListedNameLength = 63;
    // Identifier runs in the compiled bytes keep at most this many characters.
    static constexpr u32 kMaxIdentifierLength = 510;

    // The resource factory's create function: a new script with one reference, or null
    // after "Not enough memory to allocate script".
    static bool Create(Resource **out);

    Script();
    ~Script() override;
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(Script); }
    // Reads the compiled file: the data path, the name's folder part, "Resources/Scripts/",
    // the name's file part and ".lub". A missing file is not a failure: the script then
    // has no compiled bytes. Always true.
    bool Load() override;
    // Empties the source and the compiled bytes, then loads.
    bool Reload() override;
    // Writes the source as plain text to "Resources/Scripts/<name>.lua" below the data
    // path; false after the warning "Could not save script '%s'".
    bool Save() override;

    // Replaces the compiled bytes by the whole file at `path`, found through the file
    // layer's open order (packs included); false, with no compiled bytes, when the file
    // cannot be opened or held.
    bool LoadCompiled(const String &path);
    // Compiles the source with the project's Lua VM under the script's name into the
    // compiled bytes, as a pack's chunk file holds them; false, with no compiled bytes and
    // the VM's message in `error`, when it does not compile.
    bool CompileSource(String &error);
    Buffer &GetCompiled() { return compiled; }
    const Buffer &GetCompiled() const { return compiled; }
    const String &GetSource() const { return source; }
    void SetSource(const String &text) { source.Assign(text); }

    // A shorter text that Lua reads the same way: comments and needless white space go.
    // Without `joinLines` every line break stays, so line numbers match the text;
    // `dropStrings` leaves every string an empty pair of quotes.
    static void CompactSource(String &out, const String &text, bool dropStrings, bool joinLines);
    // The compacted source that Lua loads when there are no compiled bytes.
    void GetCompactSource(String &out) const;

    // False when the text has no ")" followed later by a final "end" (an empty text
    // neither); otherwise true, with `empty` telling whether only white space and
    // comments stand between them.
    static bool IsBodyEmpty(const String &text, bool &empty);
    bool IsBodyEmpty(bool &empty) const { return IsBodyEmpty(source, empty); }
    // The largest number of values any return statement returns; true when above 0.
    static bool CountReturnValues(const String &text, u32 &count);
    bool CountReturnValues(u32 &count) const { return CountReturnValues(source, count); }

    // The header "function Path.name (": the path runs from "function " to the next ".",
    // the name from there to the nearer of the next " " and the next "(". The getters
    // are false for an empty result; every operation is false, with the text unchanged,
    // when a part of the header is missing.
    static bool GetFunctionPath(const String &text, String &out);
    bool GetFunctionPath(String &out) const { return GetFunctionPath(source, out); }
    static bool GetFunctionName(const String &text, String &out);
    bool GetFunctionName(String &out) const { return GetFunctionName(source, out); }
    static bool RenameFunctionPath(String &text, const String &newPath);
    bool RenameFunctionPath(const String &newPath) { return RenameFunctionPath(source, newPath); }
    static bool RenameFunctionName(String &text, const String &newName);
    bool RenameFunctionName(const String &newName) { return RenameFunctionName(source, newName); }

    // The parameter names of the header; true when there is at least one.
    static bool ListParameterNames(const String &text, Array<String> &out);
    bool ListParameterNames(Array<String> &out) const { return ListParameterNames(source, out); }
    // The names declared by "local" (a list, or the name of a local function) and by
    // "for" (its control names), each once; true when there is at least one.
    static bool ListLocalNames(const String &text, Array<String> &out);
    bool ListLocalNames(Array<String> &out) const { return ListLocalNames(source, out); }

    // Adds every name stored in the compiled bytes (the letters and digits of each run
    // ending at a zero byte) to `names`; returns the set's count afterwards.
    u32 CollectIdentifiers(IdentifierSet &names) const;
    // Offset, from `start`, of the first occurrence of the pattern's characters within
    // the compiled bytes from `start` on (at most `lengthLimit` of them when it is not
    // negative); -1 when absent or when `start` is not below the size.
    s32 FindInCompiled(const String &pattern, u32 start, s32 lengthLimit) const;

  private:
    String source;
    Buffer compiled;
};
