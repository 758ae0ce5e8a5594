// The camera capture layer on Linux: there is no camera, so every call fails.
#include "Platform/PlatformCapture.h"

namespace
{
class NoCamera : public PlatformCaptureSource
{
  public:
    bool Open(u8, u16, u16, u8) override { return false; }
    void Close() override {}
    bool GetFrameSize(u16 &width, u16 &height) override
    {
        width = height = 0;
        return false;
    }
    bool GetFrame(u8 *) override { return false; }
};
} // namespace

PlatformCaptureSource *PlatformCapture::GetSource()
{
    static NoCamera source;
    return &source;
}
