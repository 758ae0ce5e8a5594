// Fixed-width integer and float names used by every engine file and format.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t s8;
typedef int16_t s16;
typedef int32_t s32;
typedef int64_t s64;
typedef float f32;
typedef double f64;

// Marks a printf-style function so the compiler checks its format against the arguments
// (formatIndex and firstArgument count from 1, the object of a member function included).
#if defined(__GNUC__)
#define QEL_PRINTF_FORMAT(formatIndex, firstArgument)                                                        \
    __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define QEL_PRINTF_FORMAT(formatIndex, firstArgument)
#endif
