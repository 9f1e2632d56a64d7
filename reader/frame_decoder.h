// Decoding one frame of a ZARP container into 32-bit ARGB pixels, row by row.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "container/zarp_format.h"

namespace zarp {

// Row buffer size the reader was first built for; wider frames still decode (buffers are sized by
// the frame) but keep being reported, as before.
inline constexpr std::int32_t ROW_BUFFER_VALUES = 512;
inline constexpr std::int32_t REPORTED_WIDTH = 256;

// A frame whose output exceeds this many bytes is decoded only when the pixel stream is long
// enough to encode it; this keeps a tiny file with a huge header from claiming gigabytes.
inline constexpr std::uint64_t MAX_UNBACKED_FRAME_BYTES = std::uint64_t{16} << 20;
// No block that yields pixel bytes can be shorter than this, its 4-byte length included: one
// literal, the end marker, and the flag bytes that carry their bits.
inline constexpr std::uint64_t MIN_PIXEL_BLOCK_BYTES = 13;

// Display mode codes of a decoded frame.
inline constexpr std::uint8_t MODE_ARGB8888 = 12;
inline constexpr std::uint8_t MODE_RGB565 = 13;

enum class StreamFormat : int { Rgb565 = 0, Argb8888 = 1, Rgba55X5 = 2 };

// A decoded frame: width x height ARGB values, rows from the top. Owns its pixels.
// Every frame leaves the decoder as 32-bit ARGB ("565 " rows are always expanded), so mode is 12.
struct DecodedFrame {
    std::vector<std::uint32_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t mode = MODE_ARGB8888;
};

// The state of decoding one pixel stream. Owns its block and row buffers, so decoders on different
// threads never share memory. Safe for any stream bytes: every read is bounded by the stream and
// every write by the decoder's own buffers.
class FrameDecoder {
public:
    // stream: the pixel stream's blocks (the chunk data after its 12-byte header).
    // Requires 0 <= width with width * bytes-per-pixel <= STREAM_BLOCK_SIZE, and height >= 0.
    FrameDecoder(std::span<const std::uint8_t> blocks, StreamFormat format, bool bigEndian, std::int32_t width,
                 std::int32_t height);
    // Holds views into its own buffers: neither copied nor moved.
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    // Lets the decoder prepare each row straight into its place in the frame's pixels (width * height
    // values, else ignored) instead of the row buffer; currentRow() then points there.
    void setFrameRows(std::span<std::uint32_t> pixels);
    // The same for a band of the frame: `pixels` holds whole rows from row `firstRow` on (any other
    // rows are prepared in the row buffer). A row prepared before its band was set stays where it was.
    void setFrameBand(std::span<std::uint32_t> pixels, std::int32_t firstRow);
    // Loads the first block and prepares the first row.
    void start();
    // Decompresses the next block into the block buffer; gives the whole rows it holds. 0, with the
    // previous block's rows kept, when fewer than 8 stream bytes are left, the block reaches past the
    // stream (the rest of the stream is dropped), does not decompress, or holds less than one row.
    std::int32_t loadNextBlock();
    // Fills the row buffer for the current row when the row is expanded or byte-swapped.
    void prepareRow();
    // Whether the current row can be delivered: always for rows in the row buffer; for rows used in
    // place (little-endian "ARGB") only while the block buffer holds it.
    bool rowAvailable() const;
    // The current row's bytes (bytesPerOutputPixel() * width): the row buffer, or the row inside the
    // block buffer for rows used in place; empty when !rowAvailable().
    std::span<const std::uint8_t> currentRow() const;
    // Moves to the next row, loading the next block when this one is used up, and prepares it.
    void nextRow();

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::int32_t displayMode() const;
    std::int32_t bytesPerOutputPixel() const;
    std::int32_t rowsInBlock() const { return rowsInBlock_; }
    std::int32_t rowInBlock() const { return rowInBlock_; }

    // "565 " rows are expanded from the second preparation on.
    void setExpand() { expand_ = true; }
    bool expand() const { return expand_; }

private:
    std::span<const std::uint8_t> rowInBlockBuffer() const;
    std::span<std::uint32_t> preparedRowStorage() const;

    StreamFormat format_;
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t bytesPerPixel_;
    std::int32_t rowsInBlock_ = 0;
    std::int32_t rowInBlock_ = 0;
    std::int32_t rowsDone_ = 0;
    bool expand_;
    bool bigEndian_;
    std::span<const std::uint8_t> unread_;  // position and bytes left of the stream
    std::vector<std::uint8_t> blockBuffers_;  // two block buffers: the current block and a spare
    std::size_t current_ = 0;
    std::vector<std::uint32_t> rowBuffer_;
    std::span<std::uint32_t> rowScratch_;  // the row buffer, writable through const members' results
    std::span<std::uint32_t> frameRows_;
    std::int32_t frameRowsFirst_ = 0;  // the frame row frameRows_ starts with
    std::uint32_t* prepared_ = nullptr;  // where the current row was prepared
};

// Decodes frame index (the index+1-th chunk whose id starts with "BMP") with the header's size.
// Reports malformed data with assertion messages and goes on where the data allows; gives nothing
// when there is no such chunk, its stream header is cut short, the format is unknown, the size
// cannot be held (negative, a row beyond STREAM_BLOCK_SIZE bytes, or too large for the stream),
// a needed little-endian row is missing, or memory runs out. Safe for any bytes; thread-safe.
std::optional<DecodedFrame> decodeFrame(std::span<const std::uint8_t> file, std::int32_t index);

// The size and display mode of a frame that decodeFrameRows delivers.
struct FrameShape {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t mode = MODE_ARGB8888;
};

// Takes a frame from decodeFrameRows a band of rows at a time, so no frame-sized buffer is needed
// between the decoder and the caller's pixels. Called on the decoding thread only.
class FrameRowSink {
public:
    virtual ~FrameRowSink() = default;
    // The frame's size is known and rows follow; false gives up (decodeFrameRows gives nothing).
    virtual bool start(const FrameShape& shape) = 0;
    // Room for `rows` whole rows from `firstRow` on (rows * width values, rows from the top); an
    // empty span lets the decoder keep the band in its own buffer, read back in closeBand.
    virtual std::span<std::uint32_t> openBand(std::int32_t firstRow, std::int32_t rows) = 0;
    // Every opened band is closed, also when decoding stops inside it (complete false; the band's
    // values are then partly written). `rows` holds the band's values wherever they were put.
    virtual void closeBand(std::int32_t firstRow, std::span<const std::uint32_t> rows, bool complete) = 0;
};

// Values per band that keep a band of a wide frame within a second-level cache.
inline constexpr std::int32_t DEFAULT_BAND_VALUES = 64 * 1024;

// decodeFrame's decoding with the rows going to `sink` in bands of as many whole rows as fit in
// bandValues values (at least one row; the last band may be shorter). Gives the frame's shape when
// every row was delivered, nothing whenever decodeFrame gives nothing (and when the sink gives up),
// with the same assertion messages. Rows of a band that ends the decoding early may already have
// reached the sink. Safe for any bytes; thread-safe for distinct sinks.
std::optional<FrameShape> decodeFrameRows(std::span<const std::uint8_t> file, std::int32_t index,
                                          FrameRowSink& sink, std::int32_t bandValues = DEFAULT_BAND_VALUES);

// decodeFrame into pixels the caller owns, rows from the top, without a frame of its own: gives
// the frame's shape when it decoded, nothing when decodeFrame gives nothing or pixels holds fewer
// than width * height values (then after the header's messages, before any row). Values after the
// frame's are left as they were; on failure the frame's values may be partly written.
std::optional<FrameShape> decodeFrameInto(std::span<const std::uint8_t> file, std::int32_t index,
                                          std::span<std::uint32_t> pixels);

}  // namespace zarp
