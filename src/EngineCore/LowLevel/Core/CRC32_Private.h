// CRC-32 internals shared by the table method and the carry-less multiplication method.
#pragma once

#include <cstddef>

#include "EngineCore/LowLevel/Core/Types.h"

namespace CRC32Detail
{
// The polynomial in the reflected bit order, where bit 31 stands for x^0.
constexpr u32 kPolynomial = 0xEDB88320u;

// x^exponent modulo the polynomial, reflected. The register update is linear, so running
// a register r over n zero bytes multiplies it by x^(8n).
constexpr u32 PowerOfX(u32 exponent)
{
    u32 value = 0x80000000u; // x^0
    for (u32 i = 0; i < exponent; ++i)
        value = (value & 1) ? (value >> 1) ^ kPolynomial : value >> 1;
    return value;
}

// The folding method needs at least this many bytes, and takes them in steps of 16.
constexpr size_t kFoldMinimum = 64;

// Whether this processor has carry-less multiplication (checked once, at run time).
bool CanFold();
// Runs the register `crc` over the first (length / 16) * 16 bytes, length >= kFoldMinimum,
// by folding 64 bytes per step; returns the register, as the table method would leave it.
u32 Fold(u32 crc, const u8 *bytes, size_t length);
} // namespace CRC32Detail
