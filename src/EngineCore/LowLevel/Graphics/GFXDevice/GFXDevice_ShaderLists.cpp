// GFXDevice: the program name lists a game exchanges with the device, so that one run can
// record which programs it needed and a later run can compile them up front. A name is a
// letter ("G" generic, "S" special), the key's high and low words in eight hexadecimal digits
// each, and ".vps" or ".fps"; names are separated by one space.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
constexpr u32 kNameLength = 21;
constexpr u32 kLightFieldCount = 5;

enum ProgramKind
{
    kKindNone,
    kKindVertex,
    kKindFragment,
};

// The light-count fields of a key in the order the estimate nests them, innermost last.
const GFXProgramKeyBits *LightFields(bool fragment)
{
    // Vertex: dirLights .. flatPointLightsSquaredFalloff are descriptor bytes 1..5;
    // fragment: ppDirLights .. ppFlatPointLightsSquaredFalloff are bytes 0..4.
    return fragment ? &GFXProgramKeyLayout::kFragment[0] : &GFXProgramKeyLayout::kVertex[1];
}

u64 FieldMask(const GFXProgramKeyBits &field)
{
    return ((u64(1) << field.width) - 1) << field.shift;
}

u32 FieldValue(u64 key, const GFXProgramKeyBits &field)
{
    return u32((key & FieldMask(field)) >> field.shift);
}

u64 WithField(u64 key, const GFXProgramKeyBits &field, u32 value)
{
    return (key & ~FieldMask(field)) | ((u64(value) << field.shift) & FieldMask(field));
}

// Every non-zero light count becomes 1.
u64 CollapseLightCounts(u64 key, bool fragment)
{
    const GFXProgramKeyBits *fields = LightFields(fragment);
    for (u32 i = 0; i < kLightFieldCount; ++i)
    {
        if (FieldValue(key, fields[i]))
            key = WithField(key, fields[i], 1);
    }
    return key;
}

// Writes the kNameLength characters of a name and a NUL.
void FormatName(char *out, char letter, u64 key, bool fragment)
{
    std::snprintf(out, kNameLength + 1, "%c%08x%08x.%s", letter, u32(key >> 32), u32(key),
                  fragment ? "fps" : "vps");
}

String MakeName(char letter, u64 key, bool fragment)
{
    char name[kNameLength + 1];
    FormatName(name, letter, key, fragment);
    return String(name);
}

void AppendName(String &list, const String &name)
{
    if (!list.IsEmpty())
        list.AppendChar(' ');
    list.Append(name);
}

// One name of a list: its letter, key and kind; false when the name does not scan.
struct ParsedName
{
    String text;
    char letter;
    u64 key;
    ProgramKind kind;
};

s32 FindLetter(const String &list, u32 from)
{
    const u32 length = list.GetCharCount();
    const char *text = list.GetBuffer();
    for (u32 i = from; i < length; ++i)
    {
        if (text[i] == 'G' || text[i] == 'S')
            return s32(i);
    }
    return -1;
}

// Walks the names of a list: a name runs from a "G" or "S" to the next space, or to the end
// of the list when exactly 21 characters remain; parsing stops at a name with neither.
template <typename Visit> void ParseList(const String &list, Visit visit)
{
    const u32 length = list.GetCharCount();
    const char *text = list.GetBuffer();
    s32 position = FindLetter(list, 0);
    while (position >= 0)
    {
        const u32 start = u32(position);
        u32 end;
        if (start + kNameLength == length)
            end = length;
        else
        {
            const char *space = std::strchr(text + start, ' ');
            if (!space)
                return;
            end = u32(space - text);
        }
        ParsedName name;
        name.text.AppendBytes(end - start, text + start);
        char letter = 0;
        uint32_t high = 0;
        uint32_t low = 0;
        if (std::sscanf(name.text.GetBuffer(), "%c%8" SCNx32 "%8" SCNx32 ".", &letter, &high, &low) == 3)
        {
            name.letter = letter;
            name.key = (u64(high) << 32) | low;
            name.kind = name.text.EndsWith(String(".vps"))   ? kKindVertex
                        : name.text.EndsWith(String(".fps")) ? kKindFragment
                                                             : kKindNone;
            visit(name);
        }
        position = FindLetter(list, end);
    }
}
} // namespace

bool GFXDevice::AddListedName(SortedHashTable<String, u8, kMemShaders> &seen, String &list,
                              const String &name)
{
    u32 index;
    if (seen.Find(name, index))
        return false;
    seen.Add(name, 1);
    AppendName(list, name);
    return true;
}

namespace
{
// Visits every cached program in list order: generic vertex, special vertex, generic
// fragment, special fragment, each in key order.
template <typename Visit> void ForEachCachedProgram(const GFXDevice &device, Visit visit)
{
    const struct
    {
        const SortedHashTable<ProgramKey, GFXShaderEntry, kMemShaders> *cache;
        char letter;
        bool fragment;
    } caches[] = {{&device.genericVertexPrograms, 'G', false},
                  {&device.specialVertexPrograms, 'S', false},
                  {&device.genericFragmentPrograms, 'G', true},
                  {&device.specialFragmentPrograms, 'S', true}};
    for (const auto &walk : caches)
    {
        for (u32 i = 0; i < walk.cache->keys.count; ++i)
            visit(walk.letter, walk.cache->keys.items[i], walk.fragment, walk.cache->values.items[i].shader);
    }
}

// The names of the cached programs whose shader `keep` takes, written into one block
// reserved for all of them: appended name by name, a String copies its whole text each time
// it outgrows its buffer, and a list would cost the square of its length.
template <typename Keep> String ListCachedPrograms(const GFXDevice &device, Keep keep)
{
    u64 count = 0;
    ForEachCachedProgram(device, [&](char, u64, bool, s32 shader) { count += keep(shader) ? 1 : 0; });
    const u64 bytes = count * (kNameLength + 1);
    Buffer text;
    if (count == 0 || bytes > 0xFFFFFFFFull || !text.Reserve(u32(bytes)))
        return String();
    ForEachCachedProgram(device,
                         [&](char letter, u64 key, bool fragment, s32 shader)
                         {
                             if (!keep(shader))
                                 return;
                             char name[kNameLength + 1];
                             FormatName(name, letter, key, fragment);
                             if (text.GetSize())
                                 text.AppendU8(' ');
                             text.Append(kNameLength, name);
                         });
    String list;
    list.AppendBytes(text.GetSize(), text.GetData());
    return list;
}
} // namespace

String GFXDevice::GetCompiledShaderList(bool collapseLightCounts) const
{
    if (!collapseLightCounts)
        return ListCachedPrograms(*this, [](s32 shader) { return shader != -1; });
    String list;
    SortedHashTable<String, u8, kMemShaders> seen;
    ForEachCachedProgram(*this,
                         [&](char letter, u64 key, bool fragment, s32 shader)
                         {
                             if (shader == -1)
                                 return;
                             if (letter == 'G')
                                 AddListedName(seen, list,
                                               MakeName('G', CollapseLightCounts(key, fragment), fragment));
                             else
                                 AppendName(list, MakeName(letter, key, fragment));
                         });
    return list;
}

String GFXDevice::GetFailedShaderList() const
{
    return ListCachedPrograms(*this, [](s32 shader) { return shader == -1; });
}

String GFXDevice::EstimateShaderVariations(const String &list) const
{
    String result;
    // Repeats are found through a set, never by searching the growing list; one call adds at
    // most kMaxEstimatedNames generic names, since five nested light counts of a few keys
    // can reach hundreds of thousands of names.
    SortedHashTable<String, u8, kMemShaders> seen;
    u32 generated = 0;
    bool capped = false;
    ParseList(list,
              [&](const ParsedName &name)
              {
                  if (name.letter == 'S')
                  {
                      if (name.kind != kKindNone)
                          AppendName(result, name.text);
                      return;
                  }
                  if (name.letter != 'G' || capped)
                      return;
                  AddListedName(seen, result, name.text);
                  if (name.kind == kKindNone)
                      return;
                  const bool fragment = name.kind == kKindFragment;
                  const GFXProgramKeyBits *fields = LightFields(fragment);
                  u32 bounds[kLightFieldCount];
                  for (u32 i = 0; i < kLightFieldCount; ++i)
                      bounds[i] = FieldValue(name.key, fields[i]);
                  u32 counts[kLightFieldCount] = {};
                  for (;;)
                  {
                      u64 key = name.key;
                      for (u32 i = 0; i < kLightFieldCount; ++i)
                          key = WithField(key, fields[i], counts[i]);
                      if (generated >= kMaxEstimatedNames)
                      {
                          capped = true;
                          Log::WarningF(kLogRendering, "Shader variation estimate stopped after %u names",
                                        unsigned(kMaxEstimatedNames));
                          return;
                      }
                      if (AddListedName(seen, result, MakeName('G', key, fragment)))
                          ++generated;
                      // The next combination, the last field counting fastest.
                      s32 i = s32(kLightFieldCount) - 1;
                      while (i >= 0 && counts[i] == bounds[i])
                          counts[i--] = 0;
                      if (i < 0)
                          break;
                      ++counts[i];
                  }
              });
    return result;
}

void GFXDevice::CompileShaderList(const String &list)
{
    ParseList(list,
              [&](const ParsedName &name)
              {
                  if (name.kind == kKindNone || (name.letter != 'G' && name.letter != 'S'))
                      return;
                  const bool special = name.letter == 'S';
                  if (name.kind == kKindVertex)
                  {
                      if (special)
                          CreateSpecialVertexProgram(name.key);
                      else if (!genericVertexPrograms.FindValue(name.key))
                          CreateGenericVertexProgram(name.key);
                      return;
                  }
                  if (special)
                      CreateSpecialFragmentProgram(name.key);
                  else
                      CreateGenericFragmentProgram(name.key);
              });
}
