// GLStateCalls: the state, texture-unit and uniform calls the graphics device makes to
// OpenGL ES, recorded on their way to Mesa.
#pragma once

#include <GLES2/gl2.h>

#include <string>
#include <vector>

// This test program defines these GL entry points itself: the engine's calls reach the
// definitions, which note the call as text ("glDepthMask(0)") while recording and pass it on
// to the driver, so a test sees what the device asked of GL and the driver still does it.
class GLStateCalls
{
  public:
    // Records while it lives.
    GLStateCalls();
    ~GLStateCalls();
    GLStateCalls(const GLStateCalls &) = delete;
    GLStateCalls &operator=(const GLStateCalls &) = delete;

    const std::vector<std::string> &Calls() const;
    void Clear();
    // How many recorded calls start with `prefix` ("glUniform4f(" counts those calls).
    size_t Count(const std::string &prefix) const;
    bool Has(const std::string &call) const;
    // While set (not -1), glGetShaderiv and glGetProgramiv answer this info-log length, as a
    // driver with a short or broken log would.
    static void SetInfoLogLength(int length);
};
