#!/usr/bin/env python3
"""Reference transforms for the FFT tests, computed with numpy.

  fft_reference.py ifft2 N in out   in: N*N (re, im) float32 pairs, row-major
                                    out: N*N float32, -(-1)^(r+c) * N^2 * Re(ifft2(X))
  fft_reference.py fft N in out     in: N float32 samples
                                    out: N (re, im) float32 pairs of fft(x)
"""
import sys

import numpy as np


def main():
    mode, n, source, target = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    data = np.fromfile(source, dtype=np.float32).astype(np.float64)
    if mode == "ifft2":
        spectrum = (data[0::2] + 1j * data[1::2]).reshape(n, n)
        heights = np.fft.ifft2(spectrum).real * n * n
        rows, cols = np.indices((n, n))
        heights *= np.where((rows + cols) % 2 == 0, -1.0, 1.0)
        result = heights
    elif mode == "fft":
        spectrum = np.fft.fft(data[:n])
        result = np.stack([spectrum.real, spectrum.imag], axis=1)
    else:
        sys.exit("unknown mode " + mode)
    result.astype(np.float32).tofile(target)


if __name__ == "__main__":
    main()
