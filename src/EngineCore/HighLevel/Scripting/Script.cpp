// Script: creation, the compiled file, saving the source, and searches in the compiled bytes.
#include "EngineCore/HighLevel/Scripting/Script.h"

#include <cstring>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"

namespace
{
// The compiled form: the source extension "lua" with its last letter turned to 'b'.
const char *const kCompiledExtension = "lub";

// Script names come from packs and scripts. The resource paths already refuse absolute
// names and ".." components; a backslash is refused as well, so that no host that reads
// it as a separator can be led elsewhere.
bool HasNoBackslash(const String &name)
{
    if (!std::strchr(name.GetBuffer(), '\\'))
        return true;
    Log::WarningF(kLogLoadSave, "Invalid resource file name '%s'", name.GetBuffer());
    return false;
}

bool IsLetterOrDigit(u8 c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
} // namespace

bool Script::Create(Resource **out)
{
    return CreateInstance<Script>(out, "script");
}

Script::Script() : Resource(kResourceScript)
{
    SetFlag(kFlagSavable, true);
}

Script::~Script()
{
    compiled.Empty(true);
    source.Clear();
}

bool Script::Load()
{
    String path;
    if (HasNoBackslash(name) && GetLoadPath(path, kCompiledExtension, true))
        LoadCompiled(path);
    else
        compiled.Empty(true);
    SetModified(false);
    return true;
}

bool Script::LoadCompiled(const String &path)
{
    compiled.Empty(true);
    File file;
    if (!file.OpenForRead(path.GetBuffer(), true, "", false, 0, false))
        return false;
    const bool held = Buffer::AppendBuffer(compiled, *file.GetBuffer());
    file.Close();
    if (!held)
        compiled.Empty(true);
    return held;
}

bool Script::Reload()
{
    source.Clear();
    compiled.Empty(true);
    return Load();
}

bool Script::Save()
{
    File file;
    bool saved = HasNoBackslash(name) && OpenFileForSave(file, false);
    if (saved)
    {
        // A text file takes the characters without a length in front.
        saved = file.WriteString(source);
        // Close writes the file out; it runs even after a failed write so that nothing
        // half-made is left open.
        saved = file.Close() && saved;
    }
    if (!saved)
    {
        Log::WarningF(kLogLoadSave, "Could not save script '%s'", name.GetBuffer());
        return false;
    }
    SetModified(false);
    return true;
}

u32 Script::CollectIdentifiers(IdentifierSet &names) const
{
    const u8 *bytes = compiled.GetData();
    const u32 size = compiled.GetSize();
    char run[kMaxIdentifierLength + 1];
    u32 length = 0;
    for (u32 i = 0; i < size; ++i)
    {
        const u8 c = bytes[i];
        if (c == 0)
        {
            // A Lua chunk stores each global and field name as a zero-terminated string.
            if (length)
            {
                run[length] = 0;
                names.AddKey(String(run));
            }
            length = 0;
        }
        else if (IsLetterOrDigit(c) && length < kMaxIdentifierLength)
        {
            run[length++] = (char)c;
        }
    }
    return names.keys.count;
}

s32 Script::FindInCompiled(const String &pattern, u32 start, s32 lengthLimit) const
{
    const u32 size = compiled.GetSize();
    if (start >= size)
        return -1;
    u32 window = size - start;
    if (lengthLimit >= 0 && (u32)lengthLimit < window)
        window = (u32)lengthLimit;
    const u32 needle = pattern.GetCharCount();
    if (needle > window)
        return -1;
    const u8 *bytes = compiled.GetData() + start;
    for (u32 offset = 0; offset + needle <= window; ++offset)
    {
        if (std::memcmp(bytes + offset, pattern.GetBuffer(), needle) == 0)
            return (s32)offset;
    }
    return -1;
}
