// DateTime: a local date and time in the eight 16-bit fields the engine hands around.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// The fields of the C library's local time: month 0 to 11 (January is 0), day of the week
// from Sunday = 0, day of the month 1 to 31; milliseconds are always 0. The year is the
// producer's: years since 1900 from System::GetLocalTime, the full year from the file
// times of FileUtils (FileDateTime).
struct DateTime
{
    u16 year;
    u16 month;
    u16 dayOfWeek;
    u16 day;
    u16 hour;
    u16 minute;
    u16 second;
    u16 milliseconds;

    // The local time of `when` (seconds since the epoch), `yearBase` added to the C
    // library's years since 1900. False when the C library cannot convert it.
    static bool FromLocalTime(s64 when, u16 yearBase, DateTime &out);
};
