// One-dimensional FFT of a block of sound samples into a spectrum (the microphone analyser).
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// Read position in a block of 8- or 16-bit sound samples; the transform advances readOffset.
struct SampleCursor
{
    u32 channel; // 1 reads the second sample of each stereo frame, anything else the first
    const void *data;
    s32 byteSize;
    s32 bytesPerSample; // 1 or 2
    u8 stereo;
    s32 readOffset; // in bytes
};

class FFTransform
{
  public:
    FFTransform();
    ~FFTransform();

    // Allocates output and both work areas for `capacity` samples; a failed one stays null.
    void Init(u32 sampleRate, s32 capacity);

    // Reads one block of samples at the cursor and transforms it. With realPart the first
    // half of the output holds 2 * Re(X[j]) / n, else the magnitudes 2 * |X[j]| / n (|X[0]| / n
    // for j = 0). False when a buffer is missing, the block holds more samples than the
    // capacity, the count is not a power of two of at least 2, or the reads would leave the
    // block; nothing is consumed then.
    bool Compute(SampleCursor &cursor, bool realPart);

    u32 GetSampleRate() const { return m_sampleRate; }
    s32 GetCount() const { return m_count; }
    s32 GetCapacity() const { return m_capacity; }
    const float *GetOutput() const { return m_output; }

  private:
    FFTransform(const FFTransform &) = delete;
    FFTransform &operator=(const FFTransform &) = delete;

    void FreeBuffers();

    u32 m_sampleRate;
    s32 m_count;
    s32 m_capacity;
    float *m_output;
    float *m_real;
    float *m_imag;
};
