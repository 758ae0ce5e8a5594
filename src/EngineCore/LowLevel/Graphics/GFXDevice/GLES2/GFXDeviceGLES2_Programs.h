// What the GLES2 program files share: the info-log reports of shaders and programs.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace GFXDeviceGLES2
{
// Logs larger than this are refused: no compiler says that much about one program.
const u64 kMaxInfoLogBytes = 1u << 20;
// Reports the object's info log with `format` ("...: %s") when it holds more than one
// character.
void ReportShaderLog(u32 shader, const char *format);
void ReportProgramLog(u32 program, const char *format);
} // namespace GFXDeviceGLES2
