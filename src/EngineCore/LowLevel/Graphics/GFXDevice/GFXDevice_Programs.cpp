// GFXDevice: the program caches: compiling shaders, linking them with their uniform
// locations, and destroying every program at once (shutdown, context loss, the script call),
// with the GL shaders and programs they name.
#include <cstring>

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"

namespace
{
// Entries of failed programs (-1) and empty ones name no GL object.
bool NamesObject(s32 name)
{
    return name != 0 && name != -1;
}
} // namespace

// Stores a heap copy of the record, which the table owns from then on and frees in Clear(). After
// a false result nothing is kept, so the caller still has to delete the GL program the record
// names, as LinkProgram() does.
bool GFXLinkedProgramTable::Add(const LinkedProgramKey &key, const GFXLinkedProgram &record)
{
    u32 index;
    // The key is checked before the allocation, so a key the table turns down costs no memory.
    if (!table.FindInsertIndex(key, index))
        return false;
    GFXLinkedProgram *copy = QEL_NEW(GFXLinkedProgram, kMemShaders, record);
    if (!copy)
        return false;
    if (table.Add(key, copy))
        return true;
    // The table did not take the pointer, so the copy would leak without this.
    QEL_DELETE(copy);
    return false;
}

// Hands out the table's own record, or null for an unknown key. The pointer is dead after Clear().
GFXLinkedProgram *GFXLinkedProgramTable::Find(const LinkedProgramKey &key) const
{
    u32 index;
    return table.Find(key, index) ? table.values.items[index] : nullptr;
}

// Frees the records but not the GL programs they name, so DestroyLinkedPrograms() deletes those
// first.
void GFXLinkedProgramTable::Clear()
{
    for (u32 i = 0; i < table.values.count; ++i)
        QEL_DELETE(table.values.items[i]);
    table.Clear(true);
}

bool GFXDevice::CompileVertexShader(GFXShaderEntry &out, const char *text)
{
    return CompileShader(out, text, false);
}

bool GFXDevice::CompileFragmentShader(GFXShaderEntry &out, const char *text)
{
    return CompileShader(out, text, true);
}

// On failure the entry stays untouched and the frame statistics count nothing; a successful
// compile adds one shader and its elapsed time.
bool GFXDevice::CompileShader(GFXShaderEntry &out, const char *text, bool fragment)
{
    if (driverType != kGFXDriverGLES2)
        return false;
    Timer timer;
    const u32 shader = GFXDeviceGLES2::CompileShader(fragment, text);
    if (!shader)
        return false;
    out.shader = s32(shader);
    out.reserved = 0;
    timer.Update();
    frameStatistics.compiledShaders += 1;
    frameStatistics.shaderCompileTime += timer.elapsed;
    return true;
}

bool GFXDevice::LinkGenericProgram(const LinkedProgramKey &key)
{
    return LinkProgram(key, false);
}

// A special program that is already linked is reused, so repeated calls cost one lookup.
// LinkGenericProgram() has no such check and goes straight to linking.
bool GFXDevice::LinkSpecialProgram(const LinkedProgramKey &key)
{
    const GFXLinkedProgram *linked = specialLinkedPrograms.Find(key);
    if (linked && linked->program)
        return true;
    return LinkProgram(key, true);
}

// Takes both shaders from the caches that the special flag picks, links them, reads the uniform
// locations and files the record under the same key. Both shaders have to be in those caches
// beforehand: a missing entry, a name of 0 or the failure mark -1 ends in false before GL is asked
// to link.
bool GFXDevice::LinkProgram(const LinkedProgramKey &key, bool special)
{
    if (driverType != kGFXDriverGLES2)
        return false;
    const GFXShaderEntry *vertex =
        (special ? specialVertexPrograms : genericVertexPrograms).FindValue(key.vertexKey);
    const GFXShaderEntry *fragment =
        (special ? specialFragmentPrograms : genericFragmentPrograms).FindValue(key.fragmentKey);
    if (!vertex || !fragment || vertex->shader == -1 || fragment->shader == -1 || !vertex->shader ||
        !fragment->shader)
        return false;

    // A pair GL refused before is tried again, but its log is not repeated.
    u32 failedIndex;
    const bool failedBefore = failedLinks.Find(key, failedIndex);
    Timer timer;
    const u32 program =
        GFXDeviceGLES2::LinkProgram(u32(vertex->shader), u32(fragment->shader), special, !failedBefore);
    if (!program)
    {
        // Remembered so that the next attempt with this key links without its log, until
        // DestroyLinkedPrograms() empties the list.
        if (!failedBefore)
            failedLinks.Add(key, 1);
        return false;
    }
    // Special programs stay out of the link count and the link time.
    if (!special)
    {
        timer.Update();
        frameStatistics.linkedShaders += 1;
        frameStatistics.shaderLinkTime += timer.elapsed;
    }
    const u32 uniforms = GFXDeviceGLES2::GetActiveUniformCount(program);
    // The 64-bit keys are printed as two 32-bit halves, fragment key first: 0x100000002 appears as
    // 0x0000000100000002.
    Log::MessageF(kLogRendering,
                  special ? "Created special linked program %d : 0x%08x%08x - 0x%08x%08x (%d uniforms)"
                          : "Created generic linked program %d : 0x%08x%08x - 0x%08x%08x (%d uniforms)",
                  int(program), u32(key.fragmentKey >> 32), u32(key.fragmentKey), u32(key.vertexKey >> 32),
                  u32(key.vertexKey), int(uniforms));
    GFXLinkedProgram record;
    std::memset(&record, 0, sizeof(record));
    record.program = program;
    // Entries past the tables name no uniform.
    std::memset(record.attributeLocations, 0xFF, sizeof(record.attributeLocations));
    // Bytes of 0xFF make a signed entry -1, the location GL ignores when a uniform is set.
    std::memset(record.vertexUniformLocations, 0xFF, sizeof(record.vertexUniformLocations));
    std::memset(record.fragmentUniformLocations, 0xFF, sizeof(record.fragmentUniformLocations));
    GFXDeviceGLES2::GetUniformLocations(program, record.vertexUniformLocations,
                                        record.fragmentUniformLocations, record.samplerLocations);
    if ((special ? specialLinkedPrograms : genericLinkedPrograms).Add(key, record))
        return true;
    // Memory ran out: the program is not kept where nobody would delete it.
    GFXDeviceGLES2::DeleteProgram(program);
    return false;
}

namespace
{
// Linear, case-sensitive search for the exact text. The first match gives the index; a null or
// unknown name gives -1.
template <typename GetName> s32 FindName(const char *name, u32 count, GetName getName)
{
    if (!name)
        return -1;
    for (u32 i = 0; i < count; ++i)
    {
        if (std::strcmp(name, getName(i)) == 0)
            return s32(i);
    }
    return -1;
}
} // namespace

s32 GFXDevice::FindVertexUniform(const char *name)
{
    return FindName(name, GFXDeviceGLES2::kVertexUniformCount, GFXDeviceGLES2::GetVertexUniformName);
}

s32 GFXDevice::FindFragmentUniform(const char *name)
{
    return FindName(name, GFXDeviceGLES2::kFragmentUniformCount, GFXDeviceGLES2::GetFragmentUniformName);
}

// The unsigned result turns a failed search into 0xFFFFFFFF, so callers compare with that and not
// with a negative number.
u32 GFXDevice::FindSamplerUniform(const char *name)
{
    return u32(FindName(name, GFXDeviceGLES2::kSamplerCount, GFXDeviceGLES2::GetSamplerName));
}

// Programs go before shaders because GL keeps a deleted shader alive for as long as a program has
// it attached.
bool GFXDevice::DestroyAllShaders()
{
    DestroyLinkedPrograms();
    DestroyVertexPrograms();
    DestroyFragmentPrograms();
    return true;
}

void GFXDevice::DestroyLinkedPrograms()
{
    for (GFXLinkedProgramTable *cache : {&genericLinkedPrograms, &specialLinkedPrograms})
    {
        for (u32 i = 0; i < cache->GetCount(); ++i)
        {
            // The names are read from the records, so the GL programs have to go before Clear()
            // frees them. The cast lets a stored 0xFFFFFFFF count as the -1 mark.
            if (NamesObject(s32(cache->GetRecord(i)->program)))
                DestroyProgram(cache->GetRecord(i)->program);
        }
        cache->Clear();
    }
    // Destroying the shaders gives every pair a fresh start, with its log.
    failedLinks.Clear(true);
}

// Both caches are emptied whole, so the -1 marks of failed compiles are forgotten along with the
// real shaders.
void GFXDevice::DestroyVertexPrograms()
{
    for (auto *cache : {&genericVertexPrograms, &specialVertexPrograms})
    {
        for (u32 i = 0; i < cache->values.count; ++i)
        {
            if (NamesObject(cache->values.items[i].shader))
                DestroyVertexShader(u32(cache->values.items[i].shader));
        }
        cache->Clear(true);
    }
}

void GFXDevice::DestroyFragmentPrograms()
{
    for (auto *cache : {&genericFragmentPrograms, &specialFragmentPrograms})
    {
        for (u32 i = 0; i < cache->values.count; ++i)
        {
            if (NamesObject(cache->values.items[i].shader))
                DestroyFragmentShader(u32(cache->values.items[i].shader));
        }
        cache->Clear(true);
    }
}

// Turns down 0 but not -1; the loops over the caches filter that mark with NamesObject() before
// calling.
bool GFXDevice::DestroyVertexShader(u32 shader)
{
    if (driverType != kGFXDriverGLES2 || shader == 0)
        return false;
    GFXDeviceGLES2::DeleteShader(shader);
    return true;
}

bool GFXDevice::DestroyFragmentShader(u32 shader)
{
    // GL deletes a shader the same whatever its stage.
    return DestroyVertexShader(shader);
}

bool GFXDevice::DestroyProgram(u32 program)
{
    if (driverType != kGFXDriverGLES2 || program == 0)
        return false;
    GFXDeviceGLES2::DeleteProgram(program);
    return true;
}
