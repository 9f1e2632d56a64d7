// Hand-assembled containers for the reader's tests: literal-only compressed blocks, pixel streams
// cut into blocks of whole rows, and chunk framing with deliberately non-zero padding.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarp::testing {

using Bytes = std::vector<std::uint8_t>;

// A block bit stream holding every byte of raw as a literal, then the end marker.
Bytes literalBlock(std::span<const std::uint8_t> raw);

// A pixel stream: tag (4 bytes), "UCL", the order letter, the nominal block size, then the raw
// rows cut into blocks of whole rows (at most 8192 raw bytes each), each compressed as literals.
Bytes pixelStream(std::string_view tag, char order, std::span<const std::uint8_t> raw, std::size_t rowBytes);

// Stream header followed by the given blocks, each given as its compressed bytes.
Bytes streamWithBlocks(std::string_view tag, char order, std::uint32_t nominal, const std::vector<Bytes>& blocks);

struct Chunk {
    std::string id;
    Bytes data;
};

// "ZRPM0001", width, height, then the chunks with their padding.
Bytes container(std::uint32_t width, std::uint32_t height, const std::vector<Chunk>& chunks);

// ANIM data: n, loops, then (i, times[i]) pairs.
Bytes animTable(std::uint32_t loops, const std::vector<std::uint32_t>& times);

// Stored values of 16 or 32 bits in the given byte order.
Bytes store16(const std::vector<std::uint16_t>& values, char order);
Bytes store32(const std::vector<std::uint32_t>& values, char order);

// Runs f with standard output captured and gives what it printed.
template <typename F>
std::string printedBy(F&& f);

// How often the assertion for line appears in text.
int assertionCount(const std::string& text, int line);

}  // namespace zarp::testing

#include <gtest/gtest.h>

template <typename F>
std::string zarp::testing::printedBy(F&& f) {
    ::testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}
