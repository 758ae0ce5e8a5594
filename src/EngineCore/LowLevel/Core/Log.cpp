// Log lines "[MM/DD hh:mm:ss] SSS text": the local time, the level sign and the text.
#include "EngineCore/LowLevel/Core/Log.h"

#include <pthread.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>

#include "EngineCore/LowLevel/Core/CLocale.h"
#include "EngineCore/LowLevel/Core/LogQuote.h"

namespace
{
// Every thread logs while the main thread may change the outputs, so the callbacks are
// atomic; the file is used under its own lock, so that it is never closed under a write.
pthread_mutex_t fileLock = PTHREAD_MUTEX_INITIALIZER;
FILE *logFile = nullptr;
bool logFileFailed = false;
char logFileName[1024];
std::atomic<bool> hasLogFile{false};
std::atomic<Log::Callback> messageCallback{nullptr};
std::atomic<Log::Callback> warningCallback{nullptr};
std::atomic<Log::Callback> errorCallback{nullptr};
std::atomic<const char *> channelNames[Log::kChannelCount];

// One format buffer per thread: the printf forms cost no allocation, and two threads
// logging at once never mix their texts.
thread_local char formatBuffer[Log::kFormatBufferSize];
// The text of a line that is not plain printable ASCII, escaped, one per thread as well.
thread_local char safeBuffer[Log::kMaxTextLength + 1];

// The text as the line carries it: plain printable ASCII (and tabs) of a bounded length as
// it is, the common line, which costs one scan; anything else escaped and cut by LogQuote,
// so that no text starts a line of its own or sends a terminal its control sequences.
const char *SafeText(const char *text, size_t &length)
{
    const u8 *p = reinterpret_cast<const u8 *>(text);
    // Stops at the NUL, whose difference wraps above the printable range.
    while (u8(*p - 0x20) < 0x5F || *p == '\t')
        ++p;
    const size_t plain = size_t(p - reinterpret_cast<const u8 *>(text));
    if (*p == 0 && plain <= Log::kMaxTextLength)
    {
        length = plain;
        return text;
    }
    const size_t whole = plain + std::strlen(reinterpret_cast<const char *>(p));
    length = LogQuote::Write(text, whole, safeBuffer, sizeof(safeBuffer), true);
    return safeBuffer;
}

// Writes the pieces with one system call, so that a line is never torn by another writer
// of the file (a descriptor opened for appending puts each call's bytes whole at the end).
// A short write goes on with the rest; what a full disk cut short is taken back, so that
// the file ends on a whole line.
bool WriteLine(int descriptor, struct iovec *pieces, int count)
{
    size_t done = 0;
    for (;;)
    {
        errno = 0;
        const ssize_t written = writev(descriptor, pieces, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += (size_t)written;
        // Past the pieces written whole, and into the one cut short.
        size_t rest = (size_t)written;
        while (count > 0 && rest >= pieces->iov_len)
        {
            rest -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count == 0)
            return true;
        pieces->iov_base = static_cast<char *>(pieces->iov_base) + rest;
        pieces->iov_len -= rest;
    }
    const int error = errno ? errno : ENOSPC;
    if (done > 0)
    {
        const off_t end = lseek(descriptor, 0, SEEK_CUR);
        if (end >= (off_t)done && ftruncate(descriptor, end - (off_t)done) == 0)
            lseek(descriptor, end - (off_t)done, SEEK_SET);
    }
    errno = error;
    return false;
}

// A log file that can no longer be written is said once on standard error; it takes no
// more lines, so that it ends where it stopped rather than with lines missing in between.
void WriteToFile(const char *line, size_t lineLength, const char *text, size_t textLength)
{
    // Callers log between a failing call and their reading of errno.
    const int callerError = errno;
    pthread_mutex_lock(&fileLock);
    if (logFile && !logFileFailed)
    {
        struct iovec pieces[3] = {{const_cast<char *>(line), lineLength},
                                  {const_cast<char *>(text), textLength},
                                  {const_cast<char *>("\n"), 1}};
        const int descriptor = fileno(logFile);
        bool written;
        errno = 0;
        if (descriptor >= 0)
            written = WriteLine(descriptor, pieces, 3);
        else
            written = std::fprintf(logFile, "%s%s\n", line, text) >= 0 && std::fflush(logFile) == 0;
        if (!written)
        {
            logFileFailed = true;
            const int error = errno;
            const char *reason = error ? std::strerror(error) : "write failed";
            if (logFileName[0])
                std::fprintf(
                    stderr,
                    "The log file '%s' can no longer be written (%s): later lines are not written to it\n",
                    logFileName, reason);
            else
                std::fprintf(
                    stderr, "The log file can no longer be written (%s): later lines are not written to it\n",
                    reason);
        }
    }
    pthread_mutex_unlock(&fileLock);
    errno = callerError;
}

// Writes the line of one level to the file, stamped with the local time.
void WriteStampedLine(const char *sign, const char *text, size_t textLength)
{
    time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local))
        local = tm();
    char stamp[64];
    const int stampLength =
        std::snprintf(stamp, sizeof(stamp), "[%.2d/%.2d %.2d:%.2d:%.2d] %s ", local.tm_mon + 1, local.tm_mday,
                      local.tm_hour, local.tm_min, local.tm_sec, sign);
    if (stampLength > 0)
        WriteToFile(stamp, (size_t)stampLength, text, textLength);
}

// A callback that logs, itself or through a call that logs, fills this thread's buffers again:
// a text that lies in one of them is kept in a copy of its own until the file has it. Out of
// line, so that only such a call takes the copy's room on the stack.
__attribute__((noinline)) void CallBackThenWriteCopy(Log::Callback callback, const char *sign, u32 channel,
                                                     const char *text, size_t textLength)
{
    char kept[Log::kMaxTextLength + 1];
    std::memcpy(kept, text, textLength);
    kept[textLength] = 0;
    callback(channel, kept);
    if (hasLogFile.load(std::memory_order_acquire))
        WriteStampedLine(sign, kept, textLength);
}

// The callback and the file get the same safe text, whatever the callback does.
void Write(std::atomic<Log::Callback> &callbackSlot, const char *sign, u32 channel, const char *text)
{
    if (!text)
        return;
    const Log::Callback callback = callbackSlot.load(std::memory_order_acquire);
    if (!callback && !hasLogFile.load(std::memory_order_acquire))
        return;
    size_t textLength = 0;
    text = SafeText(text, textLength);
    if (callback && (text == formatBuffer || text == safeBuffer))
    {
        CallBackThenWriteCopy(callback, sign, channel, text, textLength);
        return;
    }
    if (callback)
        callback(channel, text);
    if (hasLogFile.load(std::memory_order_acquire))
        WriteStampedLine(sign, text, textLength);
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

bool Log::IsFileWritten()
{
    pthread_mutex_lock(&fileLock);
    const bool written = logFile && !logFileFailed;
    pthread_mutex_unlock(&fileLock);
    return written;
}

void Log::SetFile(FILE *file, const char *name)
{
    pthread_mutex_lock(&fileLock);
    logFile = file;
    logFileFailed = false;
    std::snprintf(logFileName, sizeof(logFileName), "%s", name ? name : "");
    hasLogFile.store(file != nullptr, std::memory_order_release);
    pthread_mutex_unlock(&fileLock);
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
