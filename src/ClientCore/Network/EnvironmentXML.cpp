// EnvironmentXML: writing environments as "VE" groups and reading them back.
#include "ClientCore/Network/EnvironmentXML.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/XML/XMLEntityTable.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/CLocale.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace
{
// Room for any float written with "%f": 39 digits before the point at most.
constexpr u32 kNumberTextSize = 64;

// The buffer grows exactly as asked: room for `extra` more bytes, and at least half again
// its capacity, so that appending in small steps stays linear.
bool MakeRoom(Buffer &out, u64 extra)
{
    // Summed in 64 bits, since size plus `extra` can pass what a u32 holds. With capacity 100,
    // size 90 and 20 more bytes, 110 are needed and 150 are reserved; with 100 more, 190 are
    // needed, which is above 150, so exactly 190 are reserved.
    const u64 needed = (u64)out.GetSize() + extra;
    if (needed <= out.GetCapacity())
        return true;
    // Reserve takes a u32: a larger need would be cut down by the cast and leave too little room.
    if (needed > 0xFFFFFFFFull)
        return false;
    u64 grown = (u64)out.GetCapacity() + out.GetCapacity() / 2;
    if (grown < needed || grown > 0xFFFFFFFFull)
        grown = needed;
    return out.Reserve((u32)grown);
}

bool Append(Buffer &out, const char *text, u32 length)
{
    return MakeRoom(out, length) && out.Append(length, text);
}

bool Append(Buffer &out, const char *text)
{
    return Append(out, text, (u32)std::strlen(text));
}

// The text with '&', '<' and '"' as entity references.
bool AppendEscaped(Buffer &out, const char *text, u32 length)
{
    // Copies whole runs of plain characters and puts an entity between them: a&b goes out as the
    // run a, the entity, the run b. The end comes from `length`, not from a terminator.
    const char *p = text;
    const char *end = p + length;
    while (p < end)
    {
        const char *run = p;
        while (p < end && *p != '&' && *p != '<' && *p != '"')
            ++p;
        if (p > run && !Append(out, run, (u32)(p - run)))
            return false;
        // Text that ends with a plain run leaves here, before `*p` would be read past the end.
        if (p == end)
            break;
        const char *entity = *p == '&' ? "&amp;" : (*p == '<' ? "&lt;" : "&quot;");
        if (!Append(out, entity))
            return false;
        ++p;
    }
    return true;
}

bool AppendEscaped(Buffer &out, const String &text)
{
    return AppendEscaped(out, text.GetBuffer(), text.GetCharCount());
}

String Decoded(const char *text)
{
    String decoded(text);
    XMLEntityTable::GetFixed()->Unescape(decoded, decoded);
    return decoded;
}

// An attribute's value, or the alternative's when the first is absent (or, with
// `emptyCountsAsAbsent`, empty); null when neither is there.
const char *AttributeOr(const XMLNode *element, const char *first, const char *second,
                        bool emptyCountsAsAbsent)
{
    const char *value = element->GetValue(first);
    if (!value || (emptyCountsAsAbsent && !*value))
        value = element->GetValue(second);
    return value;
}

// Writes one variable as a V element, calling itself for the entries of a table. A failed append
// returns at once and leaves a half-written element in the buffer, so the callers remember the
// size from before and cut back to it.
bool WriteVariableText(const AIVariable &value, const String &name, Buffer &out)
{
    char scratch[kNumberTextSize];
    std::snprintf(scratch, sizeof(scratch), "%i", (int)value.type);
    if (!MakeRoom(out, 100) || !Append(out, "<V t=\"") || !Append(out, scratch) || !Append(out, "\" "))
        return false;
    // Table entries are passed an empty name and so carry no name attribute.
    if (!name.IsEmpty() && (!Append(out, "n=\"") || !AppendEscaped(out, name) || !Append(out, "\" ")))
        return false;
    if (!Append(out, ">"))
        return false;
    bool written = true;
    switch (value.type)
    {
    case AIVariable::kTypeNumber:
    case AIVariable::kTypeBoolean:
    {
        const String text = EnvironmentXML::GetValueText(value);
        written = Append(out, text.GetBuffer(), text.GetCharCount());
        break;
    }
    case AIVariable::kTypeString:
        // `stringLength` counts the terminator: a string of three characters has length 4 and
        // three are written. Length 1 or 0 gives an element without text.
        if (value.stringBuffer && value.stringLength > 1)
            written = AppendEscaped(out, value.stringBuffer, value.stringLength - 1);
        break;
    case AIVariable::kTypeTable:
        for (u32 i = 0; written && value.table && i < value.table->count; ++i)
            written = WriteVariableText(value.table->items[i], String(), out);
        break;
    default:
        break;
    }
    return written && Append(out, "</V>");
}

bool WriteGroup(const GamePlayer *user, const String &environmentName, const String *filter, Buffer *out)
{
    if (!user || !out)
        return false;
    const u32 start = out->GetSize();
    const u32 count = user->GetEnvironmentVariableCount();
    char id[kNumberTextSize];
    // Written signed, an ID of 0xFFFFFFFF becomes -1. ApplyEnvironment's strtoul and cast to u32
    // turn that back into the same ID.
    std::snprintf(id, sizeof(id), "%i", (int)user->GetUserID());
    // A first estimate of 100 bytes for each variable and 100 for the group, so 3 variables ask
    // for 400. It only saves regrowth: longer content still makes its own room in Append. The
    // product is taken in 64 bits so that a large count can't wrap.
    bool written = MakeRoom(*out, (u64)count * 100 + 100) && Append(*out, "<VE i=\"") && Append(*out, id) &&
                   Append(*out, "\" n=\"") && AppendEscaped(*out, environmentName) && Append(*out, "\">");
    for (u32 i = 0; written && i < count; ++i)
    {
        const String &name = user->GetEnvironmentVariableNameAt(i);
        if (!filter || EnvironmentXML::IsSelected(name, *filter))
            written = WriteVariableText(*user->GetEnvironmentVariableAt(i), name, *out);
    }
    if (written && Append(*out, "</VE>"))
        return true;
    // The buffer may already hold earlier groups: only what this call added is dropped.
    out->SetSize(start);
    return false;
}
} // namespace

// Nothing is returned, so a caller can tell a failure only by the buffer's unchanged size.
void EnvironmentXML::WriteVariable(const AIVariable &value, const String &name, Buffer &out)
{
    const u32 start = out.GetSize();
    if (!WriteVariableText(value, name, out))
        out.SetSize(start);
}

bool EnvironmentXML::WriteEnvironment(const GamePlayer *user, const String &environmentName, Buffer *out)
{
    return WriteGroup(user, environmentName, nullptr, out);
}

bool EnvironmentXML::WriteEnvironmentFiltered(const GamePlayer *user, const String &environmentName,
                                              const String &filter, Buffer *out)
{
    return WriteGroup(user, environmentName, &filter, out);
}

String EnvironmentXML::GetValueText(const AIVariable &value)
{
    String text;
    if (value.type == AIVariable::kTypeNumber)
    {
        char scratch[kNumberTextSize];
        // Must be in force before snprintf: under a locale with a decimal comma, 1.5 would come
        // out as 1,500000, and ReadVariable, which parses with the C locale, would stop at the
        // comma and read 1.
        CLocale::Scope cLocale;
        std::snprintf(scratch, sizeof(scratch), "%f", (double)value.number);
        text.AssignText(scratch);
    }
    else if (value.type == AIVariable::kTypeString)
    {
        // The test for zero keeps the u32 length from wrapping to 0xFFFFFFFF.
        text.AppendBytes(value.stringLength ? value.stringLength - 1 : 0, value.stringBuffer);
    }
    else if (value.type == AIVariable::kTypeBoolean)
    {
        text.AssignText(value.boolean ? "true" : "false");
    }
    return text;
}

bool EnvironmentXML::IsSelected(const String &name, const String &filter)
{
    if (std::strchr(filter.GetBuffer(), '*'))
        return name.MatchWildcard(filter.GetBuffer(), 0, true);
    // Without a star the match is exact and case counts. Lengths are compared first, so memcmp
    // stays inside both texts.
    return name.GetCharCount() == filter.GetCharCount() &&
           std::memcmp(name.GetBuffer(), filter.GetBuffer(), name.GetCharCount()) == 0;
}

// Accepts the short names written above and the long ones (Var, type, name, userId in the group).
// `out` changes only for a type known here, while the name is returned either way, so the caller
// must look at the type of `out` to learn whether a value was read.
String EnvironmentXML::ReadVariable(AIVariable &out, const XMLNode *element)
{
    if (!element)
        return String();
    const String &elementName = element->GetName();
    if (!elementName.Equals("V") && !elementName.Equals("Var"))
        return String();
    const char *type = AttributeOr(element, "t", "type", false);
    if (type && *type)
    {
        const char *text = element->GetValue(nullptr);
        if (!std::strcmp(type, "3") || !std::strcmp(type, "BOOLEAN"))
        {
            out.SetType(AIVariable::kTypeBoolean);
            // Exact comparison: any other text, TRUE included, reads as false.
            out.boolean = !std::strcmp(text, "true") || !std::strcmp(text, "1") ? 1 : 0;
        }
        else if (!std::strcmp(type, "1") || !std::strcmp(type, "NUMBER"))
        {
            out.SetType(AIVariable::kTypeNumber);
            out.number = (f32)strtod_l(text, nullptr, CLocale::Get());
        }
        else if (!std::strcmp(type, "2") || !std::strcmp(type, "STRING"))
        {
            out.SetString(Decoded(text));
        }
    }
    const char *name = AttributeOr(element, "n", "name", false);
    return name ? Decoded(name) : String();
}

bool EnvironmentXML::ApplyEnvironment(const XMLNode *group, Game *game)
{
    if (!group || !game)
        return false;
    const char *id = AttributeOr(group, "i", "userId", true);
    if (!id || !*id)
        return false;
    // The group goes to a player already in the game; none is created for an unknown ID.
    GamePlayer *user = game->GetPlayer((u32)std::strtoul(id, nullptr, 10));
    if (!user)
        return false;
    const char *environmentName = AttributeOr(group, "n", "name", true);
    // Set before the children are looked at, so a group without variables still changes the
    // environment's name, and one without a name clears it.
    user->environmentName = Decoded(environmentName ? environmentName : "");
    if (group->GetChildCount() == 0)
    {
        user->SetEnvironmentVariable(String(GamePlayer::kEmptyEnvironmentVariable), AIVariable());
        return true;
    }
    for (u32 i = 0; i < group->GetChildCount(); ++i)
    {
        // Each child starts from nil: a child whose type is not read stores nothing.
        AIVariable value;
        const String name = ReadVariable(value, group->GetChildAt(i));
        if (value.type == AIVariable::kTypeNil)
            continue;
        // The mark goes on the entry the player holds, not on the local `value`, which ends with
        // this pass.
        if (AIVariable *stored = user->SetEnvironmentVariable(name, value))
            stored->reserved2 = GamePlayer::kStatusReady;
    }
    return true;
}
