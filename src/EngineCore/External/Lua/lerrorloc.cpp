// The location prefix of runtime errors. The AI models name their chunks after the model and
// the function, handler or state ("Orc_Handler_onInit"), so the prefix names them that way:
// "[Handler] Orc.onInit (line 12): ".
#include <string.h>

#include "ldebug.h"
#include "lerrorloc.h"
#include "lobject.h"
#include "lstate.h"

struct LocationKind
{
    const char *keyword;
    int nameoffset; /* from the keyword to the name: the keyword and the underscore after it */
    const char *format;
};

static const LocationKind kinds[] = {
    {"_Function", 10, "[Function] %s.%s (line %d): %s"},
    {"_Handler", 9, "[Handler] %s.%s (line %d): %s"},
    {"_State", 7, "[State] %s.%s (line %d): %s"},
};

/* the characters of the id that a source text's id adds in front of it: [string " */
#define IDPREFIX 9

void AddScriptErrorLocation(lua_State *L, const char *msg)
{
    CallInfo *ci = L->ci;
    if (!isLua(ci))
        return; /* raised in a C function: no location */
    int line = luaG_getline_ci(ci);
    char id[LUA_IDSIZE];
    luaO_chunkid(id, getstr(ci_func(ci)->l.p->source), LUA_IDSIZE);
    /* what follows the id's prefix: the source name, then a quote and a bracket; a shorter
       id (a name given with `=' or `@') is taken whole */
    size_t idlen = strlen(id);
    const char *rest = (idlen >= IDPREFIX) ? id + IDPREFIX : id;
    const char *restend = id + idlen;
    /* the keyword that occurs first names the kind */
    const LocationKind *kind = NULL;
    const char *at = NULL;
    for (size_t k = 0; k < sizeof(kinds) / sizeof(kinds[0]); k++)
    {
        const char *found = strstr(rest, kinds[k].keyword);
        if (found && (at == NULL || found < at))
        {
            at = found;
            kind = &kinds[k];
        }
    }
    if (kind == NULL)
        luaO_pushfstring(L, "%s (Line %d): %s", rest, line, msg);
    else
    {
        char model[LUA_IDSIZE];
        char name[LUA_IDSIZE];
        size_t modellen = (size_t)(at - rest);
        memcpy(model, rest, modellen);
        model[modellen] = '\0';
        const char *namestart = at + kind->nameoffset;
        if (namestart > restend)
            namestart = restend;
        size_t namelen = strcspn(namestart, "\"");
        memcpy(name, namestart, namelen);
        name[namelen] = '\0';
        luaO_pushfstring(L, kind->format, model, name, line, msg);
    }
    setobj(L->top - 2, L->top - 1); /* the new message replaces the bare one */
    L->top--;
}
