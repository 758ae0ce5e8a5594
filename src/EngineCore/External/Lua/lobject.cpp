// Generic helpers on values: number text conversions, formatted messages, chunk ids.
#include <locale.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ldo.h"
#include "lmem.h"
#include "lobject.h"
#include "lstate.h"
#include "lstring.h"
#include "lvm.h"

#ifdef LUA_KEYHASH_IN_PADDING
const TObject luaO_nilobject = {LUA_TNIL, 0, {NULL}};
#else
const TObject luaO_nilobject = {LUA_TNIL, {NULL}};
#endif

/* converts an integer to a "floating point byte": (eeeeexxx) means (xxx) * 2^(eeeee) */
int luaO_int2fb(unsigned int x)
{
    int m = 0; /* mantissa */
    while (x >= (1 << 3))
    {
        x = (x + 1) >> 1;
        m++;
    }
    return (m << 3) | cast(int, x);
}

/* floor of log2 of x; -1 for 0 */
int luaO_log2(unsigned int x)
{
    return x == 0 ? -1 : 31 - __builtin_clz(x);
}

int luaO_rawequalObj(const TObject *t1, const TObject *t2)
{
    if (ttype(t1) != ttype(t2))
        return 0;
    switch (ttype(t1))
    {
    case LUA_TNIL:
        return 1;
    case LUA_TNUMBER:
        return nvalue(t1) == nvalue(t2);
    case LUA_TBOOLEAN:
        return bvalue(t1) == bvalue(t2); /* boolean true must be 1 */
    case LUA_TLIGHTUSERDATA:
        return pvalue(t1) == pvalue(t2);
    default:
        return gcvalue(t1) == gcvalue(t2);
    }
}

/* Number text always uses the C conventions, whatever locale the host has set. */
static locale_t cLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return loc;
}

static int isLuaSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/* Plain decimal integer text ("42", " -7 ", "+0"): up to 19 digits are exact in 64 bits,
   and one conversion of that integer rounds to the nearest number as strtof does with the
   same text. Returns 0 for anything else (a point, an exponent, hex, more digits). */
static int decimalint(const char *s, lua_Number *result)
{
    while (isLuaSpace(cast(unsigned char, *s)))
        s++;
    int negative = (*s == '-');
    if (*s == '-' || *s == '+')
        s++;
    const char *digits = s;
    unsigned long long v = 0;
    while (*s >= '0' && *s <= '9' && s - digits < 19)
        v = v * 10 + cast(unsigned, *s++ - '0');
    if (s == digits || (*s >= '0' && *s <= '9'))
        return 0;
    while (isLuaSpace(cast(unsigned char, *s)))
        s++;
    if (*s != '\0')
        return 0;
    lua_Number n = cast(lua_Number, v);
    *result = negative ? -n : n;
    return 1;
}

int luaO_str2d(const char *s, lua_Number *result)
{
    if (decimalint(s, result))
        return 1;
    char *endptr;
    lua_Number res = strtof_l(s, &endptr, cLocale());
    if (endptr == s)
        return 0; /* no conversion */
    while (isLuaSpace(cast(unsigned char, *endptr)))
        endptr++;
    if (*endptr != '\0')
        return 0; /* invalid format */
    *result = res;
    return 1;
}

void luaO_num2str(lua_Number n, char *buff)
{
    /* "%g" writes a whole number below a million in magnitude as its plain digits: counts,
       indices and ids take this short way; -0 and everything else go through the C library */
    if (n > -1000000.0f && n < 1000000.0f)
    {
        int k = cast(int, n);
        if (cast(lua_Number, k) == n && (k != 0 || !signbit(n)))
        {
            char digits[8];
            int count = 0;
            unsigned int u = k < 0 ? cast(unsigned int, -k) : cast(unsigned int, k);
            do
            {
                digits[count++] = cast(char, '0' + u % 10);
                u /= 10;
            } while (u != 0);
            if (k < 0)
                *buff++ = '-';
            while (count > 0)
                *buff++ = digits[--count];
            *buff = '\0';
            return;
        }
    }
    locale_t old = uselocale(cLocale());
    snprintf(buff, LUA_NUMBER_BUFSIZE, LUA_NUMBER_FMT, cast(double, n));
    uselocale(old);
}

static void pushstr(lua_State *L, const char *str)
{
    setsvalue(L->top, luaS_new(L, str));
    incr_top(L);
}

/* Pushes the formatted text. Handles `%d', `%c', `%f', `%s' and `%%'; any other
   directive stays in the text as it is. */
const char *luaO_pushvfstring(lua_State *L, const char *fmt, va_list argp)
{
    int pieces = 0;
    for (;;)
    {
        const char *e = strchr(fmt, '%');
        if (e == NULL || e[1] == '\0')
            break;
        setsvalue(L->top, luaS_newlstr(L, fmt, e - fmt));
        incr_top(L);
        pieces++;
        switch (e[1])
        {
        case 's':
        {
            const char *s = va_arg(argp, char *);
            pushstr(L, s ? s : "(null)");
            break;
        }
        case 'c':
        {
            char buff[2] = {cast(char, va_arg(argp, int)), '\0'};
            pushstr(L, buff);
            break;
        }
        case 'd':
            setnvalue(L->top, cast(lua_Number, va_arg(argp, int)));
            incr_top(L);
            break;
        case 'f':
            setnvalue(L->top, cast(lua_Number, va_arg(argp, double)));
            incr_top(L);
            break;
        case '%':
            pushstr(L, "%");
            break;
        default:
        {
            char buff[3] = {'%', e[1], '\0'};
            pushstr(L, buff);
        }
        }
        pieces++;
        fmt = e + 2;
    }
    pushstr(L, fmt);
    pieces++;
    if (pieces > 1)
    {
        luaV_concat(L, pieces, cast(int, L->top - L->base) - 1);
        L->top -= pieces - 1;
    }
    return svalue(L->top - 1);
}

const char *luaO_pushfstring(lua_State *L, const char *fmt, ...)
{
    va_list argp;
    va_start(argp, fmt);
    const char *msg = luaO_pushvfstring(L, fmt, argp);
    va_end(argp);
    return msg;
}

/* The printable id of a chunk for messages, at most `bufflen' - 1 characters:
   "=name" gives name; "@file" gives the file name, keeping its end when too long;
   anything else is source text, shown as [string "first line..."]. */
void luaO_chunkid(char *out, const char *source, int bufflen)
{
    if (source[0] == '=')
    {
        snprintf(out, bufflen, "%s", source + 1);
        return;
    }
    if (source[0] == '@')
    {
        const char *name = source + 1;
        size_t room = cast(size_t, bufflen) - 8; /* as much as fits beside " `...' " */
        size_t l = strlen(name);
        if (l > room)
            snprintf(out, bufflen, "...%s", name + (l - room));
        else
            snprintf(out, bufflen, "%s", name);
        return;
    }
    size_t room = cast(size_t, bufflen) - 17; /* as much as fits beside " [string \"...\"] " */
    size_t len = strcspn(source, "\n");
    int cut = 0;
    if (len > room)
        len = room;
    if (source[len] != '\0')
        cut = 1;
    snprintf(out, bufflen, "[string \"%.*s%s\"]", cast(int, len), source, cut ? "..." : "");
}
