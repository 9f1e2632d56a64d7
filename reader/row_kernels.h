// The loops behind the row converters of pixel_expansion.h, one set per instruction set; the row
// converters use the best set the processor has. Each converts n values from src to dst, stored
// values most significant byte first when bigEndian; src holds 2n (4n for the swap) readable bytes
// and dst n values. Pure and thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarp {

struct RowKernels {
    const char* name;
    void (*expand565)(const std::uint8_t* src, std::uint32_t* dst, std::size_t n, bool bigEndian);
    void (*expand55X5)(const std::uint8_t* src, std::uint32_t* dst, std::size_t n, bool bigEndian);
    void (*swapArgb)(const std::uint8_t* src, std::uint32_t* dst, std::size_t n);
};

// Plain loops, value by value: the definition the others must match.
const RowKernels& scalarRowKernels();
// SSE2, which every x86-64 processor has; nullptr on other machines.
const RowKernels* sse2RowKernels();
// AVX2; nullptr when the processor (or the machine) lacks it.
const RowKernels* avx2RowKernels();
// The fastest of the above on this processor, chosen once.
const RowKernels& bestRowKernels();

}  // namespace zarp
