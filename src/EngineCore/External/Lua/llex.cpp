// The lexical analyzer: turns chunk text into tokens, and formats syntax errors with the
// offending token.
#include <stdio.h>
#include <string.h>

#include "ldo.h"
#include "llex.h"
#include "lmem.h"
#include "lobject.h"
#include "lparser.h"
#include "lstate.h"
#include "lstring.h"
#include "lzio.h"

// Splits a chunk's characters into tokens on demand: luaX_setinput primes the reader, then each
// luaX_lex call returns one token and stores a number or string value in the caller's SemInfo. The
// lexer looks one character ahead: current holds a character that is read but not yet consumed,
// and the readers leave it on the first character after their token. Token text collects in the
// shared buffer, with nbuff as its length, and each reader of names, numbers and strings starts by
// resetting nbuff. luaX_init must have marked the reserved words before any chunk is scanned, or
// they would come out as plain names. Errors leave by a throw and do not return.
#define next(LS) (LS->current = zgetc(LS->z))

/* ORDER RESERVED */
static const char *const token2string[] = {
    "and",      "break", "do",   "else",  "elseif",   "end",      "false", "for",
    "function", "if",    "in",   "local", "nil",      "not",      "or",    "repeat",
    "return",   "then",  "true", "until", "while",    "<name>",   "..",    "...",
    "==",       ">=",    "<=",   "~=",    "<number>", "<string>", "<eof>"};

/* character classes of the C locale, whatever locale the host uses */
static int isDigit(int c)
{
    return c >= '0' && c <= '9';
}
static int isAlpha(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
static int isSpace(int c)
{
    // The range runs from 9 to 13, so it includes the newline; luaX_lex handles '\n' in its own
    // case first, otherwise lines would go uncounted.
    return c == ' ' || (c >= '\t' && c <= '\r');
}
static int isCntrl(int c)
{
    return (c >= 0 && c < 32) || c == 127;
}

void luaX_init(lua_State *L)
{
    for (int i = 0; i < NUM_RESERVED; i++)
    {
        TString *ts = luaS_new(L, token2string[i]);
        luaS_fix(ts); /* reserved words are never collected */
        // The index is stored plus one because 0 stands for "not reserved". luaX_lex reverses it:
        // "and" is stored as 1 and becomes 1 - 1 + 257 = TK_AND. This ties the order of
        // token2string to that of the enum.
        ts->reserved = cast(lu_byte, i + 1);
    }
}

// Returns normally while val is at most limit, so the limit itself is still allowed; beyond it the
// call ends in a syntax error at the current token.
void luaX_checklimit(LexState *ls, int val, int limit, const char *msg)
{
    if (val > limit)
    {
        msg = luaO_pushfstring(ls->L, "too many %s (limit=%d)", msg, limit);
        luaX_syntaxerror(ls, msg);
    }
}

// Builds "source:line: message near `token'" on the stack of L and throws LUA_ERRSYNTAX. The line
// is a parameter, so a caller can report one other than the current linenumber.
void luaX_errorline(LexState *ls, const char *s, const char *token, int line)
{
    lua_State *L = ls->L;
    char buff[LUA_LEXIDSIZE];
    luaO_chunkid(buff, getstr(ls->source), LUA_LEXIDSIZE);
    luaO_pushfstring(L, "%s:%d: %s near `%s'", buff, line, s, token);
    luaD_throw(L, LUA_ERRSYNTAX);
}

/* the text of the token being read, NUL-terminated */
static const char *bufftext(LexState *ls)
{
    if (ls->nbuff == 0 || luaZ_buffer(ls->buff)[ls->nbuff - 1] != '\0')
    {
        char *b = luaZ_openspace(ls->L, ls->buff, ls->nbuff + 1);
        // This terminator is not counted in nbuff, so text saved later overwrites it.
        b[ls->nbuff] = '\0';
    }
    return luaZ_buffer(ls->buff);
}

[[noreturn]] static void luaX_error(LexState *ls, const char *s, const char *token)
{
    luaX_errorline(ls, s, token, ls->linenumber);
}

void luaX_syntaxerror(LexState *ls, const char *msg)
{
    // Names, strings and numbers are quoted as they stand in the buffer, a string with its
    // delimiters; every other token is spelled by luaX_token2str.
    const char *lasttoken;
    switch (ls->t.token)
    {
    case TK_NAME:
    case TK_STRING:
    case TK_NUMBER:
        lasttoken = bufftext(ls);
        break;
    default:
        lasttoken = luaX_token2str(ls, ls->t.token);
        break;
    }
    luaX_error(ls, msg, lasttoken);
}

const char *luaX_token2str(LexState *ls, int token)
{
    // Single-character tokens are their own character code, which lies below 257 and so cannot
    // collide with the named tokens.
    if (token < FIRST_RESERVED)
        return luaO_pushfstring(ls->L, "%c", token);
    return token2string[token - FIRST_RESERVED];
}

[[noreturn]] static void luaX_lexerror(LexState *ls, const char *s, int token)
{
    // The token only selects what the message quotes: TK_EOS gives "<eof>", anything else gives
    // the text collected so far.
    if (token == TK_EOS)
        luaX_error(ls, s, luaX_token2str(ls, token));
    else
        luaX_error(ls, s, bufftext(ls));
}

static void save(LexState *ls, int c)
{
    Mbuffer *b = ls->buff;
    if (ls->nbuff + 1 > luaZ_sizebuffer(b))
    {
        // Checked before doubling so that the new size cannot wrap around. TK_EOS keeps the
        // oversized text out of the message.
        if (luaZ_sizebuffer(b) >= MAX_SIZET / 2)
            luaX_lexerror(ls, "lexical element too long", TK_EOS);
        size_t newsize = luaZ_sizebuffer(b) * 2;
        // An empty buffer has size 0, and doubling that would stay 0; the minimum gets it started
        // at 32 bytes.
        if (newsize < LUA_MINBUFFER)
            newsize = LUA_MINBUFFER;
        luaZ_resizebuffer(ls->L, b, newsize);
    }
    b->buffer[ls->nbuff++] = cast(char, c);
}

static void save_and_next(LexState *ls)
{
    save(ls, ls->current);
    next(ls);
}

static void inclinenumber(LexState *LS)
{
    next(LS); /* skip `\n' */
    ++LS->linenumber;
    // MAX_INT lies two below INT_MAX, so the count is stopped before the increment can overflow.
    luaX_checklimit(LS, LS->linenumber, MAX_INT, "lines in a chunk");
}

// Does not set buff, so the caller must supply a buffer before the first token is read. The first
// character is loaded here because luaX_lex expects current to be valid on entry.
void luaX_setinput(lua_State *L, LexState *LS, ZIO *z, TString *source)
{
    LS->L = L;
    LS->lookahead.token = TK_EOS; /* no look-ahead token */
    LS->z = z;
    LS->fs = NULL;
    LS->linenumber = 1;
    LS->lastline = 1;
    LS->source = source;
    LS->nbuff = 0;
    next(LS); /* read first char */
    if (LS->current == '#')
    { /* a first line starting with `#' (a shell command) is skipped */
        do
        {
            next(LS);
        } while (LS->current != '\n' && LS->current != EOZ);
    }
}

/* numerals: digits, an optional decimal point, digits, an optional exponent */
static void read_numeral(LexState *LS, int comma, SemInfo *seminfo)
{
    LS->nbuff = 0;
    // luaX_lex has already consumed the point of a numeral such as .5, so it is put back into the
    // text before conversion.
    if (comma)
        save(LS, '.');
    while (isDigit(LS->current))
        save_and_next(LS);
    if (LS->current == '.')
    {
        save_and_next(LS);
        // Two points after digits could be a decimal point or the start of a concatenation: 3..2
        // is refused, with 3.. quoted in the message, while 3 ..2 scans as a number followed by
        // further tokens.
        if (LS->current == '.')
        {
            save_and_next(LS);
            save(LS, '\0');
            luaX_lexerror(LS, "ambiguous syntax (decimal point x string concatenation)", TK_NUMBER);
        }
    }
    while (isDigit(LS->current))
        save_and_next(LS);
    if (LS->current == 'e' || LS->current == 'E')
    {
        save_and_next(LS); /* read `E' */
        if (LS->current == '+' || LS->current == '-')
            save_and_next(LS); /* optional exponent sign */
        while (isDigit(LS->current))
            save_and_next(LS);
    }
    save(LS, '\0');
    // The scan only gathers characters and does not insist on digits after the exponent;
    // luaO_str2d decides whether the text is a number.
    if (!luaO_str2d(luaZ_buffer(LS->buff), &seminfo->r))
        luaX_lexerror(LS, "malformed number", TK_NUMBER);
}

/* [[ ... ]] strings and --[[ ... ]] comments (seminfo NULL); they nest */
static void read_long_string(LexState *LS, SemInfo *seminfo)
{
    int cont = 0;
    LS->nbuff = 0;
    save(LS, '[');
    save_and_next(LS); /* pass the second `[' */
    if (LS->current == '\n')
        inclinenumber(LS); /* a leading newline is dropped */
    for (;;)
    {
        switch (LS->current)
        {
        case EOZ:
            save(LS, '\0');
            luaX_lexerror(LS, (seminfo) ? "unfinished long string" : "unfinished long comment", TK_EOS);
        case '[':
            save_and_next(LS);
            if (LS->current == '[')
            {
                cont++;
                save_and_next(LS);
            }
            // The character after a single bracket has not been saved yet; the next round of the
            // loop examines it.
            continue;
        case ']':
            save_and_next(LS);
            if (LS->current == ']')
            {
                if (cont == 0)
                    goto endloop;
                cont--;
                save_and_next(LS);
            }
            continue;
        case '\n':
            save(LS, '\n');
            inclinenumber(LS);
            if (!seminfo)
                LS->nbuff = 0; /* comments need no text */
            continue;
        default:
            if (seminfo)
                save_and_next(LS);
            else
            {
                LS->nbuff = 0;
                next(LS);
            }
        }
    }
endloop:
    save_and_next(LS); /* skip the second `]' */
    save(LS, '\0');
    // The buffer holds two opening brackets, the text, two closing brackets and the NUL, hence the
    // offset of 2 and the 5 bytes taken off. For [[ab]] nbuff is 7 and the length is 2.
    if (seminfo)
        seminfo->ts = luaS_newlstr(LS->L, luaZ_buffer(LS->buff) + 2, LS->nbuff - 5);
}

static void read_string(LexState *LS, int del, SemInfo *seminfo)
{
    LS->nbuff = 0;
    save_and_next(LS); /* the delimiter */
    while (LS->current != del)
    {
        switch (LS->current)
        {
        case EOZ:
            save(LS, '\0');
            luaX_lexerror(LS, "unfinished string", TK_EOS);
        case '\n':
            save(LS, '\0');
            // A raw newline ends the string in error, and the message quotes the text read so far.
            luaX_lexerror(LS, "unfinished string", TK_STRING);
        case '\\':
        {
            int c;
            next(LS); /* the backslash is not kept */
            switch (LS->current)
            {
            case 'a':
                c = '\a';
                break;
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            case 'v':
                c = '\v';
                break;
            case '\n': /* a backslash before a newline keeps the newline */
                save(LS, '\n');
                inclinenumber(LS);
                continue;
            case EOZ:
                continue; /* the loop reports the unfinished string */
            default:
                if (!isDigit(LS->current))
                    save_and_next(LS); /* \\, \", \' and any other character stand for themselves */
                else
                { /* \ddd */
                    int i = 0;
                    c = 0;
                    // Takes at most three decimal digits: \065 gives 65, and in \0659 the 9 is an
                    // ordinary character. Three digits can reach 999, so the range is checked
                    // afterwards.
                    do
                    {
                        c = 10 * c + (LS->current - '0');
                        next(LS);
                    } while (++i < 3 && isDigit(LS->current));
                    if (c > UCHAR_MAX)
                    {
                        save(LS, '\0');
                        luaX_lexerror(LS, "escape sequence too large", TK_STRING);
                    }
                    save(LS, c);
                }
                // Skips the shared save and next below, since the branches above have already
                // moved past the escape; a second next would lose a character.
                continue;
            }
            save(LS, c);
            next(LS);
            continue;
        }
        default:
            save_and_next(LS);
        }
    }
    save_and_next(LS); /* skip delimiter */
    save(LS, '\0');
    // Drops the two delimiters and the NUL: "ab" leaves nbuff at 5 and gives length 2. The length
    // is passed explicitly, so a \0 escape does not cut the string short.
    seminfo->ts = luaS_newlstr(LS->L, luaZ_buffer(LS->buff) + 1, LS->nbuff - 3);
}

// Whitespace and comments go round the loop again; anything else returns. seminfo is written only
// for TK_NAME, TK_STRING and TK_NUMBER.
int luaX_lex(LexState *LS, SemInfo *seminfo)
{
    for (;;)
    {
        switch (LS->current)
        {
        case '\n':
            inclinenumber(LS);
            continue;
        case '-':
            next(LS);
            if (LS->current != '-')
                return '-';
            /* a comment */
            next(LS);
            // The second next runs only after a `['. In --[x the bracket is already consumed and
            // the rest of the line is skipped as a short comment.
            if (LS->current == '[' && (next(LS), LS->current == '['))
                read_long_string(LS, NULL); /* long comment */
            else                            /* short comment */
                while (LS->current != '\n' && LS->current != EOZ)
                    next(LS);
            continue;
        case '[':
            next(LS);
            if (LS->current != '[')
                return '[';
            read_long_string(LS, seminfo);
            return TK_STRING;
        case '=':
            next(LS);
            if (LS->current != '=')
                return '=';
            next(LS);
            return TK_EQ;
        case '<':
            next(LS);
            if (LS->current != '=')
                return '<';
            next(LS);
            return TK_LE;
        case '>':
            next(LS);
            if (LS->current != '=')
                return '>';
            next(LS);
            return TK_GE;
        case '~':
            next(LS);
            if (LS->current != '=')
                return '~';
            next(LS);
            return TK_NE;
        case '"':
        case '\'':
            read_string(LS, LS->current, seminfo);
            return TK_STRING;
        case '.':
            next(LS);
            if (LS->current == '.')
            {
                next(LS);
                if (LS->current == '.')
                {
                    next(LS);
                    return TK_DOTS; /* ... */
                }
                return TK_CONCAT; /* .. */
            }
            if (!isDigit(LS->current))
                return '.';
            read_numeral(LS, 1, seminfo);
            return TK_NUMBER;
        case EOZ:
            // Nothing is consumed here, so further calls keep returning TK_EOS.
            return TK_EOS;
        default:
            if (isSpace(LS->current))
            {
                next(LS);
                continue;
            }
            if (isDigit(LS->current))
            {
                read_numeral(LS, 0, seminfo);
                return TK_NUMBER;
            }
            if (isAlpha(LS->current) || LS->current == '_')
            { /* identifier or reserved word */
                LS->nbuff = 0;
                do
                {
                    save_and_next(LS);
                } while (isAlpha(LS->current) || isDigit(LS->current) || LS->current == '_');
                save(LS, '\0');
                TString *ts = luaS_newlstr(LS->L, luaZ_buffer(LS->buff), LS->nbuff - 1);
                // Relies on luaS_newlstr returning the same TString that luaX_init marked for
                // equal text. A reserved word returns its token and leaves seminfo untouched.
                if (ts->reserved > 0)
                    return ts->reserved - 1 + FIRST_RESERVED;
                seminfo->ts = ts;
                return TK_NAME;
            }
            {
                int c = LS->current;
                // Control characters are reported by number, for example char(1), because the raw
                // byte would be unreadable in a message.
                if (isCntrl(c))
                {
                    char buff[16];
                    snprintf(buff, sizeof(buff), "char(%d)", c);
                    luaX_error(LS, "invalid control char", buff);
                }
                next(LS);
                return c; /* single-char tokens (+ - / ...) */
            }
        }
    }
}
