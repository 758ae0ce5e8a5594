// DateTime: the C library's local time into the engine's fields.
#include "EngineCore/LowLevel/Core/DateTime.h"

#include <ctime>

// Converts epoch seconds to local time and narrows the fields to 16 bits, leaving out untouched on
// failure.
bool DateTime::FromLocalTime(s64 when, u16 yearBase, DateTime &out)
{
    const time_t seconds = time_t(when);
    tm local;
    if (!localtime_r(&seconds, &local))
        return false;
    // With tm_year 100, yearBase 1900 gives 2000 and 0 gives 100.
    out.year = u16(local.tm_year + yearBase);
    out.month = u16(local.tm_mon);
    out.dayOfWeek = u16(local.tm_wday);
    out.day = u16(local.tm_mday);
    out.hour = u16(local.tm_hour);
    out.minute = u16(local.tm_min);
    out.second = u16(local.tm_sec);
    out.milliseconds = 0;
    return true;
}
