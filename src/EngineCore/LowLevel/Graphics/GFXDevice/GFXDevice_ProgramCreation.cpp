// GFXDevice: creating a missing program at the draw that needs it: finding its text (a
// hand-written one first, else generated and translated to GLSL ES), compiling it, keeping it
// (or its failure) in its cache, and writing the compiled text to a dump file on request.
#include <cstring>

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
bool IsEmptyText(const char *text)
{
    return !text || !*text;
}

// The assembly-style text translated, or null when there is none or it translates to nothing.
const char *Translate(u64 key, const char *text)
{
    if (IsEmptyText(text))
        return nullptr;
    const char *glsl = GFXDevice::TranslateProgramTextToGLSL(key, text);
    return IsEmptyText(glsl) ? nullptr : glsl;
}

u32 High(u64 key)
{
    return u32(key >> 32);
}

u32 Low(u64 key)
{
    return u32(key);
}
} // namespace

bool GFXDevice::CreateGenericVertexProgram(u64 key)
{
    if (driverType != kGFXDriverGLES2)
        return false;
    const char *text = GetHandWrittenVertexProgram(key);
    if (IsEmptyText(text))
        text = Translate(key, BuildGenericVertexProgramText(key));
    if (!text)
        return false;
    // A key that does not compile stores nothing and is tried again at the next draw; its
    // compiler log is reported once until the shaders are destroyed.
    u32 index;
    const bool failedBefore = failedGenericVertexKeys.Find(key, index);
    GFXShaderEntry entry;
    if (!CompileShader(entry, text, false, !failedBefore))
    {
        if (!failedBefore)
            failedGenericVertexKeys.Add(key, 1);
        return false;
    }
    Log::MessageF(kLogRendering, "Created generic vertex program %d : 0x%08x%08x", int(entry.shader),
                  High(key), Low(key));
    DumpShaderSource(key, text, false, false);
    return genericVertexPrograms.Add(key, entry);
}

bool GFXDevice::CreateSpecialVertexProgram(u64 key)
{
    if (driverType != kGFXDriverGLES2)
        return false;
    const GFXShaderEntry *cached = specialVertexPrograms.FindValue(key);
    if (cached && cached->shader)
        return cached->shader != -1;
    // The special GLSL first, else the translated source.
    const char *text = ResolveSpecialVertexProgramGLSL(key);
    if (IsEmptyText(text))
        return false;
    GFXShaderEntry entry;
    if (!CompileVertexShader(entry, text))
    {
        entry.shader = -1;
        entry.reserved = 0;
        specialVertexPrograms.Add(key, entry);
        return false;
    }
    Log::MessageF(kLogRendering, "Created special vertex program %d : 0x%08x%08x", int(entry.shader),
                  High(key), Low(key));
    DumpShaderSource(key, text, true, false);
    return specialVertexPrograms.Add(key, entry);
}

bool GFXDevice::CreateGenericFragmentProgram(u64 key)
{
    if (driverType != kGFXDriverGLES2)
        return false;
    const char *text = GetHandWrittenFragmentProgram(key);
    if (IsEmptyText(text))
        text = Translate(key, BuildGenericFragmentProgramText(key));
    return CreateFragmentProgram(key, text, false);
}

bool GFXDevice::CreateSpecialFragmentProgram(u64 key)
{
    if (driverType != kGFXDriverGLES2)
        return false;
    GFXSpecialProgramCaps programCaps;
    programCaps.hasRectangleTextures = caps.hasRectangleTextures;
    programCaps.programLimitA = caps.programLimitA;
    programCaps.programLimitB = caps.programLimitB;
    programCaps.programLimitC = caps.programLimitC;
    const char *text = ResolveSpecialFragmentProgramGLSL(key, programCaps);
    return CreateFragmentProgram(key, IsEmptyText(text) ? nullptr : text, true);
}

bool GFXDevice::CreateFragmentProgram(u64 key, const char *text, bool special)
{
    SortedHashTable<ProgramKey, GFXShaderEntry, kMemShaders> &cache =
        special ? specialFragmentPrograms : genericFragmentPrograms;
    // A failed key is neither compiled nor logged again until the shaders are destroyed.
    const GFXShaderEntry *cached = cache.FindValue(key);
    if (cached && cached->shader)
        return cached->shader != -1;
    if (!text)
        return false;
    DumpShaderSource(key, text, special, true);
    GFXShaderEntry entry;
    if (!CompileFragmentShader(entry, text))
    {
        entry.shader = -1;
        entry.reserved = 0;
        cache.Add(key, entry);
        Log::WarningF(kLogRendering,
                      special ? "Could not create special fragment program : 0x%08x%08x"
                              : "Could not create generic fragment program : 0x%08x%08x",
                      High(key), Low(key));
        return false;
    }
    Log::MessageF(kLogRendering,
                  special ? "Created special fragment program %d : 0x%08x%08x"
                          : "Created generic fragment program %d : 0x%08x%08x",
                  int(entry.shader), High(key), Low(key));
    return cache.Add(key, entry);
}

void GFXDevice::DumpShaderSource(u64 key, const char *text, bool special, bool fragment)
{
    if (!dumpShaders || !text)
        return;
    const String &dataPath = FileContext::Get().dataPath;
    FilePlace directory;
    if (!FileContext::Get().ReachContent(String::ConcatCString(dataPath, "Shaders").GetBuffer(), directory,
                                         nullptr, FilePlace::Rule::kMakeFolders))
        return;
    String path;
    path.Format("%sShaders/%c%08x%08x.%s", dataPath.GetBuffer(), special ? 'S' : 'G', High(key), Low(key),
                fragment ? "fps" : "vps");
    File file;
    if (!file.OpenForWrite(path.GetBuffer(), false, 1u << 20))
        return;
    file.WriteBytes(text, 1, u32(std::strlen(text)));
    file.Close();
}

bool GFXDevice::LoadProgramStore(const String &)
{
    return false;
}
