// libjpeg on its own, the yardstick of the image benchmarks: its errors jump back to the
// caller's setjmp instead of ending the program.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct PlainErrors
{
    jpeg_error_mgr manager;
    jmp_buf jump;
};

inline void PlainErrorExit(j_common_ptr info)
{
    longjmp(reinterpret_cast<PlainErrors *>(info->err)->jump, 1);
}
