#include "reader/frame_decoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "container/zarp_format.h"
#include "reader/assertion_report.h"
#include "codec/block_decompressor.h"
#include "reader/container_parser.h"
#include "reader/pixel_expansion.h"

namespace zarp {

FrameDecoder::FrameDecoder(std::span<const std::uint8_t> blocks, StreamFormat format, bool bigEndian,
                           std::int32_t width, std::int32_t height)
    : format_(format),
      width_(std::max(width, 0)),  // negative sizes would turn into huge spans below
      height_(std::max(height, 0)),
      bytesPerPixel_(format == StreamFormat::Argb8888 ? 4 : 2),
      expand_(format == StreamFormat::Rgba55X5),
      bigEndian_(bigEndian),
      unread_(blocks),
      blockBuffers_(2 * STREAM_BLOCK_SIZE),
      rowBuffer_(static_cast<std::size_t>(std::max(width_, ROW_BUFFER_VALUES))),
      rowScratch_(rowBuffer_) {}

void FrameDecoder::setFrameRows(std::span<std::uint32_t> pixels) {
    if (pixels.size() >= static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) setFrameBand(pixels, 0);
}

void FrameDecoder::setFrameBand(std::span<std::uint32_t> pixels, std::int32_t firstRow) {
    frameRows_ = pixels;
    frameRowsFirst_ = firstRow;
}

std::int32_t FrameDecoder::loadNextBlock() {
    if (unread_.size() < 8) return 0;
    const std::uint32_t compressed = readBE32(unread_.data());
    unread_ = unread_.subspan(BLOCK_HEADER_SIZE);
    if (compressed > unread_.size()) {
        unread_ = {};
        return 0;
    }
    // Decompress into the spare buffer: a block that fails (which may leave any bytes behind) or
    // holds no whole row leaves the last block's rows, which missing rows repeat, as they were.
    const std::span<std::uint8_t> spare(blockBuffers_.data() + (current_ ^ 1) * STREAM_BLOCK_SIZE, STREAM_BLOCK_SIZE);
    const DecompressResult result = decompressBlock(unread_.first(compressed), spare);
    unread_ = unread_.subspan(compressed);
    const std::size_t rowBytes = static_cast<std::size_t>(bytesPerPixel_) * static_cast<std::size_t>(width_);
    if (result.status != DecompressStatus::Ok || rowBytes == 0 || result.written < rowBytes) return 0;
    current_ ^= 1;
    return static_cast<std::int32_t>(result.written / rowBytes);
}

std::span<const std::uint8_t> FrameDecoder::rowInBlockBuffer() const {
    // Width is limited so that one row fits the block buffer; rowInBlock_ stays below the rows the
    // buffer holds, and row 0 (the repeat row once the stream has run out) always fits.
    const std::size_t rowBytes = static_cast<std::size_t>(bytesPerPixel_) * static_cast<std::size_t>(width_);
    const std::size_t offset = static_cast<std::size_t>(rowInBlock_) * rowBytes;
    if (offset + rowBytes > STREAM_BLOCK_SIZE) return {};
    return std::span<const std::uint8_t>(blockBuffers_).subspan(current_ * STREAM_BLOCK_SIZE + offset, rowBytes);
}

std::span<std::uint32_t> FrameDecoder::preparedRowStorage() const {
    // Rows still to be delivered are prepared straight into their place in the frame, which saves
    // copying them out of the row buffer afterwards; the one prepared after the last row is not.
    const auto n = static_cast<std::size_t>(width_);
    if (rowsDone_ < height_ && rowsDone_ >= frameRowsFirst_) {
        const auto inBand = static_cast<std::size_t>(rowsDone_ - frameRowsFirst_);
        if ((inBand + 1) * n <= frameRows_.size()) return frameRows_.subspan(inBand * n, n);
    }
    return rowScratch_.first(n);
}

void FrameDecoder::prepareRow() {
    const auto n = static_cast<std::size_t>(width_);
    const std::span<std::uint32_t> row = preparedRowStorage();
    std::uint32_t* const target = row.data();
    prepared_ = target;
    const std::span<const std::uint8_t> source = rowInBlockBuffer();
    if (expand_) {
        if (width_ > REPORTED_WIDTH) reportAssertion(LINE_WIDE_ROW_EXPANDED);
        switch (format_) {
            case StreamFormat::Rgb565: expandRow565(source, row, bigEndian_); break;
            case StreamFormat::Rgba55X5: expandRow55X5(source, row, bigEndian_); break;
            case StreamFormat::Argb8888:
                if (bigEndian_) swapRowArgb(source, row);
                break;
        }
    } else if (bigEndian_) {
        if (width_ > REPORTED_WIDTH) reportAssertion(LINE_WIDE_ROW_SWAPPED);
        if (bytesPerPixel_ == 4) {
            swapRowArgb(source, row);
        } else {
            // Native 16-bit values in the first half of the row buffer, seen as bytes.
            auto* bytes = reinterpret_cast<std::uint8_t*>(target);
            for (std::size_t i = 0; i + 1 < source.size() && i < 2 * n; i += 2) {
                bytes[i] = source[i + 1];
                bytes[i + 1] = source[i];
            }
        }
    }
}

bool FrameDecoder::rowAvailable() const { return bigEndian_ || expand_ || rowInBlock_ < rowsInBlock_; }

std::span<const std::uint8_t> FrameDecoder::currentRow() const {
    if (bigEndian_ || expand_)
        return {reinterpret_cast<const std::uint8_t*>(prepared_ != nullptr ? prepared_ : preparedRowStorage().data()),
                static_cast<std::size_t>(bytesPerOutputPixel()) * static_cast<std::size_t>(width_)};
    if (!rowAvailable()) return {};
    return rowInBlockBuffer();
}

void FrameDecoder::start() {
    rowsDone_ = 0;
    rowInBlock_ = 0;
    rowsInBlock_ = loadNextBlock();
    prepareRow();
}

void FrameDecoder::nextRow() {
    ++rowsDone_;
    if (++rowInBlock_ >= rowsInBlock_) {
        rowsInBlock_ = loadNextBlock();
        rowInBlock_ = 0;
    }
    prepareRow();
}

std::int32_t FrameDecoder::displayMode() const {
    if (expand_) return MODE_ARGB8888;
    switch (format_) {
        case StreamFormat::Rgb565: return MODE_RGB565;
        case StreamFormat::Argb8888:
        case StreamFormat::Rgba55X5: return MODE_ARGB8888;
    }
    reportAssertion(LINE_DISPLAY_MODE);
    return 0;
}

std::int32_t FrameDecoder::bytesPerOutputPixel() const {
    if (expand_) return 4;
    switch (format_) {
        case StreamFormat::Rgb565: return 2;
        case StreamFormat::Argb8888:
        case StreamFormat::Rgba55X5: return 4;
    }
    reportAssertion(LINE_OUTPUT_PIXEL);
    return 0;
}

namespace {

// Whether a width x height frame may be allocated from a stream of streamBytes block bytes.
bool frameSizeAllowed(std::int32_t width, std::int32_t height, std::int32_t bytesPerPixel,
                      std::size_t streamBytes) {
    if (width < 0 || height < 0) return false;
    const auto rowBytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bytesPerPixel);
    if (rowBytes > STREAM_BLOCK_SIZE) return false;  // no block of whole rows can hold such a row
    const std::uint64_t outputBytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
    if (outputBytes <= MAX_UNBACKED_FRAME_BYTES) return true;
    const std::uint64_t rowsPerBlock = STREAM_BLOCK_SIZE / rowBytes;
    return static_cast<std::uint64_t>(height) <= streamBytes / MIN_PIXEL_BLOCK_BYTES * rowsPerBlock;
}

}  // namespace

namespace {

// Closes the open band as incomplete when decoding leaves it early (an error or running out of memory).
class OpenBand {
public:
    explicit OpenBand(FrameRowSink& sink) : sink_(sink) {}
    OpenBand(const OpenBand&) = delete;
    OpenBand& operator=(const OpenBand&) = delete;
    ~OpenBand() {
        if (open_) sink_.closeBand(firstRow_, rows_, false);
    }
    std::span<std::uint32_t> open(std::int32_t firstRow, std::span<std::uint32_t> rows) {
        firstRow_ = firstRow;
        rows_ = rows;
        open_ = true;
        return rows;
    }
    void close() {
        open_ = false;
        sink_.closeBand(firstRow_, rows_, true);
    }

private:
    FrameRowSink& sink_;
    std::int32_t firstRow_ = 0;
    std::span<std::uint32_t> rows_;
    bool open_ = false;
};

// Gives a whole frame to decodeFrame as one band.
class WholeFrameSink final : public FrameRowSink {
public:
    explicit WholeFrameSink(DecodedFrame& frame) : frame_(frame) {}
    bool start(const FrameShape& shape) override {
        frame_.width = shape.width;
        frame_.height = shape.height;
        frame_.mode = shape.mode;
        frame_.pixels.resize(static_cast<std::size_t>(shape.width) * static_cast<std::size_t>(shape.height));
        return true;
    }
    std::span<std::uint32_t> openBand(std::int32_t firstRow, std::int32_t rows) override {
        const auto width = static_cast<std::size_t>(frame_.width);
        return std::span<std::uint32_t>(frame_.pixels)
            .subspan(static_cast<std::size_t>(firstRow) * width, static_cast<std::size_t>(rows) * width);
    }
    void closeBand(std::int32_t, std::span<const std::uint32_t>, bool) override {}

private:
    DecodedFrame& frame_;
};

// Puts a frame's rows straight into caller-owned pixels.
class SpanSink final : public FrameRowSink {
public:
    explicit SpanSink(std::span<std::uint32_t> pixels) : pixels_(pixels) {}
    bool start(const FrameShape& shape) override {
        width_ = static_cast<std::size_t>(shape.width);
        return pixels_.size() >= width_ * static_cast<std::size_t>(shape.height);
    }
    std::span<std::uint32_t> openBand(std::int32_t firstRow, std::int32_t rows) override {
        return pixels_.subspan(static_cast<std::size_t>(firstRow) * width_, static_cast<std::size_t>(rows) * width_);
    }
    void closeBand(std::int32_t, std::span<const std::uint32_t>, bool) override {}

private:
    std::span<std::uint32_t> pixels_;
    std::size_t width_ = 0;
};

}  // namespace

std::optional<FrameShape> decodeFrameInto(std::span<const std::uint8_t> file, std::int32_t index,
                                          std::span<std::uint32_t> pixels) {
    SpanSink sink(pixels);
    return decodeFrameRows(file, index, sink, std::numeric_limits<std::int32_t>::max());
}

std::optional<DecodedFrame> decodeFrame(std::span<const std::uint8_t> file, std::int32_t index) {
    DecodedFrame frame;
    WholeFrameSink sink(frame);
    if (!decodeFrameRows(file, index, sink, std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    return frame;
}

std::optional<FrameShape> decodeFrameRows(std::span<const std::uint8_t> file, std::int32_t index,
                                          FrameRowSink& sink, std::int32_t bandValues) {
    std::int32_t width = 0, height = 0;
    if (file.size() >= HEADER_SIZE) {
        width = static_cast<std::int32_t>(readBE32(file.data() + 8));
        height = static_cast<std::int32_t>(readBE32(file.data() + 12));
    }
    const auto chunk = findNthChunk(checkedFirstChunk(file), FRAME_PREFIX, static_cast<std::uint32_t>(index) + 1);
    if (!chunk) {
        reportAssertion(LINE_NO_FRAME);
        return std::nullopt;
    }
    const std::span<const std::uint8_t> stream = *chunk;
    if (stream.size() < STREAM_HEADER_SIZE) return std::nullopt;  // header cut short: nothing to decode

    if (!startsWithText(stream.data() + 4, STREAM_CODER)) reportAssertion(LINE_STREAM_CODER);
    const auto order = static_cast<char>(stream[7]);
    if (order != BYTE_ORDER_LITTLE && order != BYTE_ORDER_BIG) reportAssertion(LINE_BYTE_ORDER);
    const bool bigEndian = order == BYTE_ORDER_BIG;

    StreamFormat format;
    // "565 " is recognised by its first three bytes only.
    if (startsWithText(stream.data(), TAG_RGB565.substr(0, 3))) {
        format = StreamFormat::Rgb565;
    } else if (startsWithText(stream.data(), TAG_ARGB8888)) {
        format = StreamFormat::Argb8888;
    } else if (startsWithText(stream.data(), TAG_RGBA55X5)) {
        format = StreamFormat::Rgba55X5;
    } else {
        reportAssertion(LINE_FORMAT_TAG);
        return std::nullopt;
    }
    if (readBE32(stream.data() + 8) > STREAM_BLOCK_SIZE) reportAssertion(LINE_BLOCK_SIZE);

    const std::span<const std::uint8_t> blocks = stream.subspan(STREAM_HEADER_SIZE);
    if (!frameSizeAllowed(width, height, format == StreamFormat::Argb8888 ? 4 : 2, blocks.size()))
        return std::nullopt;

    try {
        // Every frame leaves as 32-bit ARGB ("565 " rows are always expanded, below), so mode 12.
        const FrameShape shape{width, height, MODE_ARGB8888};
        if (!sink.start(shape)) return std::nullopt;

        FrameDecoder decoder(blocks, format, bigEndian, width, height);
        const std::int32_t band = std::clamp(width > 0 ? bandValues / width : 1, 1, std::max(height, 1));
        std::vector<std::uint32_t> ownBand;  // for a sink that leaves the band to the decoder
        OpenBand current(sink);
        auto openBand = [&](std::int32_t firstRow) {
            const std::int32_t rows = std::min(band, height - firstRow);
            const std::size_t values = static_cast<std::size_t>(rows) * static_cast<std::size_t>(width);
            std::span<std::uint32_t> place = sink.openBand(firstRow, rows);
            if (place.size() < values) {
                ownBand.resize(values);
                place = ownBand;
            }
            place = current.open(firstRow, place.first(values));
            decoder.setFrameBand(place, firstRow);
            return place;
        };
        std::span<std::uint32_t> place;
        if (width > 0 && height > 0) place = openBand(0);

        decoder.start();
        if (format == StreamFormat::Rgb565) {
            // The first row was prepared before expansion was switched on; every "565 " frame is
            // expanded, so prepare it again.
            decoder.setExpand();
            decoder.prepareRow();
        }
        decoder.displayMode();  // asks as the reader always has (an unknown format would be reported)
        const auto rowBytes = static_cast<std::size_t>(decoder.bytesPerOutputPixel()) * static_cast<std::size_t>(width);
        if (width == 0) {
            // Rows of no pixels: nothing to deliver, but in-place rows are still missing (no block
            // holds a row of 0 bytes). Walking every row would change neither outcome.
            if (height > 0 && !decoder.rowAvailable()) {
                reportAssertion(LINE_ROW_MISSING);
                return std::nullopt;
            }
            return shape;
        }
        for (std::int32_t firstRow = 0; firstRow < height; firstRow += band) {
            if (firstRow > 0) place = openBand(firstRow);
            auto* const out = reinterpret_cast<std::uint8_t*>(place.data());
            const std::int32_t endRow = firstRow + std::min(band, height - firstRow);
            for (std::int32_t y = firstRow; y < endRow; ++y) {
                if (!decoder.rowAvailable()) {
                    reportAssertion(LINE_ROW_MISSING);
                    return std::nullopt;
                }
                const std::span<const std::uint8_t> row = decoder.currentRow();
                std::uint8_t* const destination = out + static_cast<std::size_t>(y - firstRow) * rowBytes;
                if (row.size() < rowBytes) return std::nullopt;  // cannot happen: rows fit the buffers
                if (rowBytes > 0 && row.data() != destination) std::memcpy(destination, row.data(), rowBytes);
                decoder.nextRow();
            }
            current.close();
        }
        return shape;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace zarp
