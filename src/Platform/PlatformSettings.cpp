// Launch settings: the command line read into the process-wide settings.
#include "Platform/PlatformSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "EngineCore/LowLevel/Core/LogURL.h"

// Turns the argument vector into a settings record and holds the one instance the process shares.
// Get builds that instance on its first call and hands out the same reference afterwards, so a
// change made through it is seen by later callers. ParseCommandLine fills whichever record it is
// given, checking numbers, sizes and file extensions with the helpers between the two. It gathers
// values in a local record and copies them out only after the last argument has passed.
PlatformSettings &PlatformSettings::Get()
{
    static PlatformSettings settings;
    return settings;
}

namespace
{
// Whole decimal text in [1, limit]; strtoul alone accepts signs, blanks and trailing junk.
bool ParseCount(const char *text, u32 limit, u32 &out)
{
    // The first character must be a digit, which also turns away null, empty text and "-1", which
    // strtoul would wrap to a huge value.
    if (!text || *text < '0' || *text > '9')
        return false;
    // strtoul sets errno on overflow but never clears it, so an old error would otherwise reject a
    // good number.
    errno = 0;
    char *end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || value == 0 || value > limit)
        return false;
    out = static_cast<u32>(value);
    return true;
}

bool ParseSize(const char *text, u16 &width, u16 &height)
{
    if (!text)
        return false;
    const char *x = std::strchr(text, 'x');
    // At most five characters may stand on either side of the x, which keeps the copy below within
    // left and its zero terminator intact. "1024x600" gives 4 before the x and a tail of 4
    // counting it.
    if (!x || x == text || std::strlen(x) > 6 || x - text > 5)
        return false;
    char left[8] = {};
    std::memcpy(left, text, static_cast<size_t>(x - text));
    u32 w = 0, h = 0;
    // The limit of 8192 makes the casts to u16 lossless. In "10x20x30" the right part is "20x30",
    // refused for its trailing text.
    if (!ParseCount(left, 8192, w) || !ParseCount(x + 1, 8192, h))
        return false;
    width = static_cast<u16>(w);
    height = static_cast<u16>(h);
    return true;
}

// A name longer than the extension that ends with it, in any case.
bool EndsWith(const char *path, const char *extension)
{
    // The strict comparison refuses a bare ".tga".
    const size_t length = std::strlen(path);
    const size_t tail = std::strlen(extension);
    return length > tail && strcasecmp(path + length - tail, extension) == 0;
}
} // namespace

bool PlatformSettings::ParseCommandLine(int argc, const char *const *argv, PlatformSettings &out)
{
    PlatformSettings parsed;
    for (int i = 1; i < argc; ++i)
    {
        const char *arg = argv[i];
        // Null after the last argument; each option that needs a value refuses null, and skips the
        // value once accepted.
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
        {
            // Options read before this one are dropped, though a malformed one among them has
            // already failed the call.
            out.helpRequested = true;
            return true;
        }
        if (std::strcmp(arg, "--headless") == 0)
        {
            parsed.headless = true;
        }
        else if (std::strcmp(arg, "--size") == 0)
        {
            if (!ParseSize(value, parsed.width, parsed.height))
            {
                std::fprintf(stderr, "--size wants WIDTHxHEIGHT, for example 1024x600\n");
                return false;
            }
            ++i;
        }
        else if (std::strcmp(arg, "--frames") == 0)
        {
            if (!ParseCount(value, 0xFFFFFFFFu, parsed.frameLimit))
            {
                std::fprintf(stderr, "--frames wants a frame count above 0\n");
                return false;
            }
            ++i;
        }
        else if (std::strcmp(arg, "--save-frame") == 0)
        {
            if (!value || !EndsWith(value, ".tga"))
            {
                std::fprintf(stderr, "--save-frame wants a file name ending in .tga\n");
                return false;
            }
            parsed.frameCaptureFile = value;
            ++i;
        }
        else if (std::strcmp(arg, "--save-sound") == 0)
        {
            if (!value || !EndsWith(value, ".wav"))
            {
                std::fprintf(stderr, "--save-sound wants a file name ending in .wav\n");
                return false;
            }
            parsed.soundCaptureFile = value;
            ++i;
        }
        else if (arg[0] == '-' || !parsed.packArgument.IsEmpty())
        {
            // A second pack's URL may hold a password too.
            std::fprintf(stderr, "unexpected argument '%s'\n", LogURL(arg).GetText());
            return false;
        }
        else
        {
            parsed.packArgument = arg;
        }
    }
    // Copied field by field, so openURLEnabled and helpRequested keep what the caller had in them.
    out.packArgument = parsed.packArgument;
    out.width = parsed.width;
    out.height = parsed.height;
    out.headless = parsed.headless;
    out.frameLimit = parsed.frameLimit;
    out.frameCaptureFile = parsed.frameCaptureFile;
    out.soundCaptureFile = parsed.soundCaptureFile;
    return true;
}
