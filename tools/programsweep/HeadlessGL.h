// A current OpenGL ES 2.0 context on a small pbuffer of Mesa's surfaceless platform, for the
// program sweep and its benchmark, which compile shaders and draw nothing.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>

#include "Platform/PlatformDriver.h"

class HeadlessGL
{
  public:
    // False when no context could be made current.
    bool Open()
    {
        // Mesa answers a compile of a text it has seen from its shader cache without
        // compiling, and keeps that cache in the home folder: off, so every compile is real
        // and nothing is left behind.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay)
            return false;
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        // The driver stays loaded, so its own globals are not reported as leaks at exit.
        const u32 modulesBefore = PlatformDriver::BeginDriverLoad();
        const bool initialised = display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr);
        PlatformDriver::EndDriverLoad(modulesBefore);
        if (!initialised || !eglBindAPI(EGL_OPENGL_ES_API))
            return false;
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                           EGL_OPENGL_ES2_BIT, EGL_NONE};
        EGLConfig config;
        EGLint count = 0;
        if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1)
            return false;
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        const EGLint surfaceAttributes[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
        return context != EGL_NO_CONTEXT && surface != EGL_NO_SURFACE &&
               eglMakeCurrent(display, surface, surface, context);
    }

    ~HeadlessGL()
    {
        if (display == EGL_NO_DISPLAY)
            return;
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (surface != EGL_NO_SURFACE)
            eglDestroySurface(display, surface);
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
        eglTerminate(display);
        eglReleaseThread();
    }

  private:
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
};
