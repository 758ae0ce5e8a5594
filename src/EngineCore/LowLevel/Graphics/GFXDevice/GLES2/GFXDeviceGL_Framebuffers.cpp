// GL resource layer: framebuffer objects, their attachments and their completeness.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGL.h"

#include <GLES2/gl2.h>

#include "EngineCore/LowLevel/Core/Log.h"

namespace GFXDeviceGL
{
// Thin wrappers over GL framebuffer objects that act on whatever is bound to GL_FRAMEBUFFER. The
// attach functions and the completeness check take no framebuffer name, so BindFramebuffer has to
// come before them. The usual path is to generate a name, bind it, attach colour and depth, then
// check completeness. The binding lives in the GL context and is not cached here, so a caller that
// wants the earlier one back must read it before binding its own.
u32 GetFramebufferBinding()
{
    GLint binding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    return binding > 0 ? u32(binding) : 0;
}

void BindFramebuffer(u32 name)
{
    glBindFramebuffer(GL_FRAMEBUFFER, name);
}

u32 GenFramebuffer()
{
    // Stays 0 when GL hands out no name, so 0 tells the caller of the failure.
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    return name;
}

void DeleteFramebuffer(u32 name)
{
    const GLuint framebuffer = name;
    if (framebuffer)
        glDeleteFramebuffers(1, &framebuffer);
}

void AttachColorTexture(u32 texture)
{
    // Mip level 0 is the one drawn into; texture 0 detaches the current colour image.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
}

void AttachDepthTexture(u32 texture)
{
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
}

void AttachDepthRenderBuffer(u32 renderBuffer)
{
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderBuffer);
}

bool CheckFramebuffer()
{
    // GL returns 0 when the query itself fails, which ends in the default case and is logged as
    // unknown.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    switch (status)
    {
    case GL_FRAMEBUFFER_COMPLETE:
        return true;
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        Log::Warning(kLogRendering, "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT");
        return false;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        Log::Warning(kLogRendering, "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT");
        return false;
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS:
        Log::Warning(kLogRendering, "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS");
        return false;
    case 0x8CDB: // GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER of desktop GL
        Log::Warning(kLogRendering, "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER");
        return false;
    case GL_FRAMEBUFFER_UNSUPPORTED:
        Log::Warning(kLogRendering, "GL_FRAMEBUFFER_UNSUPPORTED");
        return false;
    default:
        Log::WarningF(kLogRendering, "GL_FRAMEBUFFER_UNKNOWN_ERROR(%#.8x)", status);
        return false;
    }
}
} // namespace GFXDeviceGL
