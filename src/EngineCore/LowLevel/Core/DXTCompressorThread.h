// The place of a DXT compressor thread; its work is empty in this engine.
#pragma once

#include "EngineCore/LowLevel/Core/Thread.h"

class DXTCompressorThread final : public Thread
{
  public:
    DXTCompressorThread();
    ~DXTCompressorThread() override;

  protected:
    void Run() override;

  private:
    u8 *input = nullptr;  // owned ImageUtils block
    u8 *output = nullptr; // owned ImageUtils block
};
