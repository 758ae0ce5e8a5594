// Bounded appends to a program text buffer.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramTextWriter.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

GFXProgramTextWriter::GFXProgramTextWriter(char *buffer_, u32 capacity_)
    : buffer(buffer_), capacity(capacity_), length(0), cut(false)
{
    buffer[0] = '\0';
}

void GFXProgramTextWriter::Append(const char *text)
{
    Append(text, u32(strlen(text)));
}

void GFXProgramTextWriter::Append(const char *text, u32 count)
{
    // One byte is held back for the NUL. length never exceeds capacity - 1, so this cannot wrap:
    // capacity 8 with length 5 leaves room for 2.
    const u32 room = capacity - 1 - length;
    if (count > room)
    {
        count = room;
        cut = true;
    }
    memcpy(buffer + length, text, count);
    length += count;
    buffer[length] = '\0';
}

void GFXProgramTextWriter::Line(const char *text)
{
    Append(text);
    // Once the text has filled the buffer, the line feed is dropped too.
    Append("\n", 1);
}

void GFXProgramTextWriter::LineF(const char *format, ...)
{
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    const int written = vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    // A formatting error appends nothing, not even the line feed.
    if (written < 0)
        return;
    // vsnprintf returns the length the whole text needed, so 255 fits and 256 has already lost its
    // last character.
    if (u32(written) >= sizeof(line))
        cut = true;
    Line(line);
}
