// Log lines "[MM/DD hh:mm:ss] SSS text": the local time, the level sign and the text.
#include "EngineCore/LowLevel/Core/Log.h"

#include <atomic>
#include <cstdarg>
#include <ctime>

#include "EngineCore/LowLevel/Core/CLocale.h"

namespace
{
// Every thread logs while the main thread may change the outputs, so they are atomic.
std::atomic<FILE *> logFile{nullptr};
std::atomic<Log::Callback> messageCallback{nullptr};
std::atomic<Log::Callback> warningCallback{nullptr};
std::atomic<Log::Callback> errorCallback{nullptr};
std::atomic<const char *> channelNames[Log::kChannelCount];

// One format buffer per thread: the printf forms cost no allocation, and two threads
// logging at once never mix their texts.
thread_local char formatBuffer[Log::kFormatBufferSize];

void Write(std::atomic<Log::Callback> &callbackSlot, const char *sign, u32 channel, const char *text)
{
    if (!text)
        return;
    if (Log::Callback callback = callbackSlot.load(std::memory_order_acquire))
        callback(channel, text);
    FILE *file = logFile.load(std::memory_order_acquire);
    if (!file)
        return;
    time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local))
        local = tm();
    // One fprintf per line, so lines of different threads never interleave.
    fprintf(file, "[%.2d/%.2d %.2d:%.2d:%.2d] %s %s\n", local.tm_mon + 1, local.tm_mday, local.tm_hour,
            local.tm_min, local.tm_sec, sign, text);
    fflush(file);
}

// Formats into this thread's buffer in the "C" locale, truncating what does not fit.
const char *FormatText(const char *format, va_list arguments)
{
    CLocale::Scope cLocale;
    vsnprintf(formatBuffer, sizeof(formatBuffer), format, arguments);
    return formatBuffer;
}

bool ValidChannel(u32 channel)
{
    return channel < Log::kChannelCount;
}
} // namespace

void Log::Error(u32 channel, const char *text)
{
    Write(errorCallback, "XXX", channel, text);
}
void Log::Warning(u32 channel, const char *text)
{
    Write(warningCallback, "!!!", channel, text);
}
void Log::Message(u32 channel, const char *text)
{
    Write(messageCallback, "...", channel, text);
}

void Log::ErrorF(u32 channel, const char *format, ...)
{
    if (!format)
        return;
    va_list arguments;
    va_start(arguments, format);
    const char *text = FormatText(format, arguments);
    va_end(arguments);
    Error(channel, text);
}

void Log::WarningF(u32 channel, const char *format, ...)
{
    if (!format)
        return;
    va_list arguments;
    va_start(arguments, format);
    const char *text = FormatText(format, arguments);
    va_end(arguments);
    Warning(channel, text);
}

void Log::MessageF(u32 channel, const char *format, ...)
{
    if (!format)
        return;
    va_list arguments;
    va_start(arguments, format);
    const char *text = FormatText(format, arguments);
    va_end(arguments);
    Message(channel, text);
}

void Log::SetFile(FILE *file)
{
    logFile.store(file, std::memory_order_release);
}
void Log::SetMessageCallback(Callback callback)
{
    messageCallback.store(callback, std::memory_order_release);
}
void Log::SetWarningCallback(Callback callback)
{
    warningCallback.store(callback, std::memory_order_release);
}
void Log::SetErrorCallback(Callback callback)
{
    errorCallback.store(callback, std::memory_order_release);
}

void Log::Init()
{
    ClearChannelNames();
    channelNames[kLogNone].store("None", std::memory_order_release);
}

void Log::SetChannelName(u32 channel, const char *name)
{
    if (!ValidChannel(channel))
        return;
    const char *none = nullptr;
    channelNames[channel].compare_exchange_strong(none, name, std::memory_order_acq_rel);
}

void Log::RemoveChannelName(u32 channel)
{
    if (ValidChannel(channel))
        channelNames[channel].store(nullptr, std::memory_order_release);
}

bool Log::HasChannelName(u32 channel)
{
    return GetChannelName(channel) != nullptr;
}

const char *Log::GetChannelName(u32 channel)
{
    return ValidChannel(channel) ? channelNames[channel].load(std::memory_order_acquire) : nullptr;
}

void Log::ClearChannelNames()
{
    for (u32 i = 0; i < kChannelCount; ++i)
        channelNames[i].store(nullptr, std::memory_order_release);
}
