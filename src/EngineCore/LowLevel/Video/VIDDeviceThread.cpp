// VIDDeviceThread: the capture worker's loop and its end.
#include "EngineCore/LowLevel/Video/VIDDeviceThread.h"

#include <unistd.h>

VIDDeviceThread::VIDDeviceThread()
{
    SetName("VIDDeviceThread");
}

VIDDeviceThread::~VIDDeviceThread()
{
    stopRequested.store(true, std::memory_order_release);
    WaitUntilEnded();
}

void VIDDeviceThread::Run()
{
    while (!stopRequested.load(std::memory_order_acquire))
        usleep(100000);
}
