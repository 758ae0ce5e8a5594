// Buffered reading of chunks through a reader callback, and growable scratch buffers.
#include <string.h>

#include "ldo.h"
#include "llimits.h"
#include "lmem.h"
#include "lstate.h"
#include "lzio.h"

int luaZ_fill(ZIO *z)
{
    if (z->L != NULL && luaD_interruptasked(z->L))
        lua_checkinterrupt(z->L); /* raised in the protected load */
    size_t size = z->restn;
    const char *buff = z->rest;
    if (size == 0)
    {
        buff = z->reader(NULL, z->data, &size); /* readers get no state */
        if (buff == NULL || size == 0)
        {
            // zgetc has already wrapped n below zero when it calls here; without this reset the
            // next zgetc would read through p past the data.
            z->n = 0;
            return EOZ;
        }
    }
    z->restn = 0;
    // A block of 2.5 * ZIO_PIECE goes out over three calls as 1, 1 and 0.5 pieces, and only then
    // is the reader called again.
    if (size > ZIO_PIECE)
    {
        z->rest = buff + ZIO_PIECE;
        z->restn = size - ZIO_PIECE;
        size = ZIO_PIECE;
    }
    z->n = size - 1;
    z->p = buff;
    return char2int(*(z->p++));
}

int luaZ_lookahead(ZIO *z)
{
    if (z->n == 0)
    {
        int c = luaZ_fill(z);
        if (c == EOZ)
            return c;
        // luaZ_fill consumed the byte it returned, so step back to leave it unread.
        z->n++;
        z->p--;
    }
    return char2int(*z->p);
}

void luaZ_init(ZIO *z, lua_Chunkreader reader, void *data, const char *name)
{
    z->reader = reader;
    z->data = data;
    z->name = name;
    z->n = 0;
    z->p = NULL;
    z->L = NULL;
    z->rest = NULL;
    z->restn = 0;
}

size_t luaZ_read(ZIO *z, void *b, size_t n)
{
    while (n)
    {
        if (luaZ_lookahead(z) == EOZ)
            return n; /* return number of missing bytes */
        // The lookahead left n at least 1, so m is never 0 and the loop advances.
        size_t m = (n <= z->n) ? n : z->n;
        memcpy(b, z->p, m);
        z->n -= m;
        z->p += m;
        b = cast(char *, b) + m;
        n -= m;
    }
    return 0;
}

char *luaZ_openspace(lua_State *L, Mbuffer *buff, size_t n)
{
    // The buffer only grows here, and growing may move it, so pointers from an earlier call can go
    // stale.
    if (n > buff->buffsize)
    {
        if (n < LUA_MINBUFFER)
            n = LUA_MINBUFFER;
        luaZ_resizebuffer(L, buff, n);
    }
    return buff->buffer;
}
