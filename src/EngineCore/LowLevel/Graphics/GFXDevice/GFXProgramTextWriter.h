// Appends program text to a fixed buffer: every append is bounded, the buffer always ends
// with a NUL, and what does not fit is cut and remembered.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class GFXProgramTextWriter
{
  public:
    // Empties the buffer; capacity counts the terminating NUL and is at least 1.
    GFXProgramTextWriter(char *buffer, u32 capacity);

    void Append(const char *text);
    void Append(const char *text, u32 length);
    // The text, then a line feed.
    void Line(const char *text);
    // A printf-formatted line of at most 255 characters, then a line feed.
    void LineF(const char *format, ...) QEL_PRINTF_FORMAT(2, 3);

    bool WasCut() const { return cut; }
    u32 GetLength() const { return length; }

  private:
    char *buffer;
    u32 capacity;
    u32 length;
    bool cut;
};
