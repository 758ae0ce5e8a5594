// Two-dimensional inverse FFT of an N x N complex spectrum into a real height field (ocean).
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class IFFTransform
{
  public:
    IFFTransform();
    ~IFFTransform();

    // n must be a power of two whose n * n floats fit one allocation; false otherwise (the
    // current buffers are kept) or when an allocation fails (that buffer is null).
    bool SetSize(s32 n);
    // spectrum: N * N (real, imaginary) float pairs, row-major, owned by the caller.
    bool SetSource(const void *spectrum);
    // real(r, c) = -(-1)^(r + c) * sum over (u, v) of X(u, v) * e^(+2 pi i (u r + v c) / N),
    // without any 1/N^2 factor. False without a source or buffers.
    bool Compute();
    // Maps the heights into [0, 1] around range (range 0: the peak height seen so far).
    bool Normalize(float range);

    float GetValue(s32 row, s32 column) const { return m_real[row * m_size + column]; }
    s32 GetSize() const { return m_size; }
    float GetPeak() const { return m_peak; }

  private:
    IFFTransform(const IFFTransform &) = delete;
    IFFTransform &operator=(const IFFTransform &) = delete;

    void FreeBuffers();

    const void *m_source;
    float *m_real;
    float *m_imag;
    s32 m_size;
    float m_peak;
};
