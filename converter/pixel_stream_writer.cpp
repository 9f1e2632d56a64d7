/*
 * Cuts a frame's packed rows into blocks of whole rows and compresses each behind its length. The
 * block size from nominalBlockSize drives both the worst-case bound and the writer, so a buffer
 * sized by maxPixelStreamSize suits a call with the same dimensions and block size. The writer
 * validates, lays down the header, then advances block by block, trying a tight limit before the
 * worst case.
 */
#include "converter/pixel_stream_writer.h"

#include <algorithm>
#include <limits>

#include "container/zarp_format.h"
#include "codec/block_compressor.h"

namespace zarp {
namespace {

// width * height * bytesPerPixel, or nullopt when it overflows.
std::optional<std::size_t> rawSize(std::size_t width, std::size_t height, std::size_t bytesPerPixel) {
    constexpr std::size_t maxValue = std::numeric_limits<std::size_t>::max();
    // Dividing the maximum tests the product before it is computed; the zero checks keep the
    // divisor nonzero.
    if (bytesPerPixel != 0 && width > maxValue / bytesPerPixel) return std::nullopt;
    const std::size_t row = width * bytesPerPixel;
    if (row != 0 && height > maxValue / row) return std::nullopt;
    return row * height;
}

}  // namespace

std::size_t nominalBlockSize(std::size_t width, std::size_t height, std::size_t bytesPerPixel, std::size_t blockSize) {
    const auto raw = rawSize(width, height, bytesPerPixel);
    if (!raw) return 0;
    if (*raw < blockSize) return *raw;
    const std::size_t row = width * bytesPerPixel;
    // Rounds down to whole rows: 600-byte rows in an 8192-byte block give 13 rows, 7800 bytes. A
    // row longer than the block gives 0. blockSize must not be 0, which also keeps row nonzero
    // here.
    return (blockSize / row) * row;
}

std::size_t maxPixelStreamSize(std::size_t width, std::size_t height, std::size_t bytesPerPixel, std::size_t blockSize) {
    const auto raw = rawSize(width, height, bytesPerPixel);
    const std::size_t b = nominalBlockSize(width, height, bytesPerPixel, blockSize);
    if (!raw) return 0;
    // Must precede the test of b, which is 0 for an empty frame as well as for a row that is too
    // wide.
    if (*raw == 0) return STREAM_HEADER_SIZE;
    if (b == 0) return 0;
    const std::size_t fullBlocks = *raw / b;
    const std::size_t rest = *raw % b;
    std::size_t total = STREAM_HEADER_SIZE + fullBlocks * (BLOCK_HEADER_SIZE + maxCompressedBlockSize(b));
    if (rest != 0) total += BLOCK_HEADER_SIZE + maxCompressedBlockSize(rest);
    return total;
}

StreamResult writePixelStream(std::span<const std::uint8_t> pixels, std::size_t width, std::size_t height,
                              std::span<std::uint8_t> destination, std::size_t blockSize,
                              std::size_t bytesPerPixel, std::string_view tag, TokenTrace* trace) {
    const auto raw = rawSize(width, height, bytesPerPixel);
    if (!raw || *raw > pixels.size() || tag.size() != 4 || bytesPerPixel == 0 || blockSize == 0 ||
        blockSize > MAX_COMPRESSOR_BLOCK)
        return {StreamStatus::InvalidArguments, 0};
    const std::size_t b = nominalBlockSize(width, height, bytesPerPixel, blockSize);
    // An empty frame passes with b at 0 and becomes a header without blocks.
    if (b == 0 && *raw != 0) return {StreamStatus::RowTooWide, 0};
    if (destination.size() < STREAM_HEADER_SIZE) return {StreamStatus::DestinationTooSmall, 0};

    std::uint8_t* const out = destination.data();
    std::copy(tag.begin(), tag.end(), out);
    std::copy(STREAM_CODER.begin(), STREAM_CODER.end(), out + 4);
    out[7] = static_cast<std::uint8_t>(BYTE_ORDER_BIG);
    writeBE32(out + 8, static_cast<std::uint32_t>(b));
    std::size_t written = STREAM_HEADER_SIZE;

    // b is nonzero whenever the loop runs, so a block has at least one byte and size() - 1 below
    // cannot wrap. The last block may be shorter: 10000 bytes with b at 4000 give 4000, 4000 and
    // 2000.
    for (std::size_t pos = 0; pos < *raw; pos += b) {
        const auto block = pixels.subspan(pos, std::min(b, *raw - pos));
        const std::size_t room = destination.size() - written;
        if (room <= BLOCK_HEADER_SIZE) {
            if (trace) trace->flush();
            return {StreamStatus::DestinationTooSmall, 0};
        }
        const auto target = destination.subspan(written + BLOCK_HEADER_SIZE);
        // First within the block's raw size less one byte, so a block is kept when it shrinks;
        // otherwise again with room for its worst case, since every block must be stored.
        auto length = compressBlockWithin(block, target.first(std::min(block.size() - 1, target.size())), trace);
        if (!length) {
            const std::size_t bound = maxCompressedBlockSize(block.size());
            length = compressBlockWithin(block, target.first(std::min(bound, target.size())), trace);
            if (!length) {
                if (trace) trace->flush();
                // Less room than the bound means the caller's buffer was the limit; with the full
                // bound available the compressor itself failed.
                return {target.size() < bound ? StreamStatus::DestinationTooSmall : StreamStatus::CompressionFailed, 0};
            }
        }
        writeBE32(out + written, static_cast<std::uint32_t>(*length));
        written += BLOCK_HEADER_SIZE + *length;
        if (trace) trace->commit();
    }
    if (trace) trace->flush();
    return {StreamStatus::Ok, written};
}

}  // namespace zarp
