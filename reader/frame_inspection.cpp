/*
 * Looks into one frame of a container and returns the first fault as a value. describeFrame checks
 * the file header, finds the frame's chunk, parses its stream header and counts the blocks without
 * decompressing them. decodeFrameStrict runs describeFrame first, then takes the picture size from
 * the file header, decompresses block after block into one local buffer and expands the rows into
 * the caller's pixels. No state is kept between calls.
 */
#include "reader/frame_inspection.h"

#include <array>

#include "codec/block_decompressor.h"
#include "container/zarp_format.h"
#include "reader/container_parser.h"
#include "reader/pixel_expansion.h"

namespace zarp {
namespace {

bool hasHeader(std::span<const std::uint8_t> file) {
    // The size is tested first because startsWithText gets a bare pointer and cannot see where the
    // file ends.
    return file.size() >= HEADER_SIZE && startsWithText(file.data(), MAGIC);
}

std::size_t bytesPerPixel(StreamFormat format) { return format == StreamFormat::Argb8888 ? 4 : 2; }

// Little-endian "ARGB" values into native ARGB values, independent of the machine's byte order.
void littleRowArgb(std::span<const std::uint8_t> src, std::span<std::uint32_t> dst) {
    // A cut-off last value is dropped: with 7 source bytes, i = 0 passes (3 < 7) and i = 1 stops
    // the loop (7 < 7 fails).
    for (std::size_t i = 0; i < dst.size() && 4 * i + 3 < src.size(); ++i) {
        const std::uint8_t* p = src.data() + 4 * i;
        // The stored bytes 44 33 22 FF become 0xFF223344, so the last byte is the alpha.
        dst[i] = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                 (std::uint32_t{p[3]} << 24);
    }
}

void expandRow(const FrameLayout& layout, std::span<const std::uint8_t> src, std::span<std::uint32_t> dst) {
    switch (layout.format) {
        case StreamFormat::Rgb565: expandRow565(src, dst, layout.bigEndian); break;
        case StreamFormat::Rgba55X5: expandRow55X5(src, dst, layout.bigEndian); break;
        case StreamFormat::Argb8888:
            if (layout.bigEndian)
                swapRowArgb(src, dst);
            else
                littleRowArgb(src, dst);
            break;
    }
}

}  // namespace

std::string_view describeFault(FrameFault fault) {
    switch (fault) {
        case FrameFault::None: return "ok";
        case FrameFault::NotContainer: return "not a ZARP container (no ZRPM0001 header)";
        case FrameFault::NoFrame: return "frame chunk missing";
        case FrameFault::StreamHeaderShort: return "pixel stream shorter than its 12-byte header";
        case FrameFault::UnknownFormat: return "unknown pixel format tag";
        case FrameFault::BadCoderName: return "pixel stream does not name the UCL coder";
        case FrameFault::BadByteOrder: return "byte-order letter is neither L nor B";
        case FrameFault::BlockSizeTooLarge: return "nominal block size above 8192";
        case FrameFault::BadFrameSize: return "picture size cannot be stored (row above 8192 bytes or negative)";
        case FrameFault::PixelsTooSmall: return "pixel buffer smaller than the picture";
        case FrameFault::BlockPastEnd: return "block reaches past the end of the pixel stream";
        case FrameFault::BlockMalformed: return "block does not decompress";
        case FrameFault::BlockNotWholeRows: return "block does not hold a whole number of rows";
        case FrameFault::TooManyRows: return "blocks hold more rows than the picture's height";
        case FrameFault::MissingRows: return "frame incomplete: blocks hold fewer rows than the picture's height";
    }
    // Reached for a number that is no enumerator, which the JNI faultText can pass because it
    // casts any integer to FrameFault.
    return "unknown fault";
}

LayoutResult describeFrame(std::span<const std::uint8_t> file, std::int32_t index) {
    if (!hasHeader(file)) return {std::nullopt, FrameFault::NotContainer};
    // Must come before the cast below: index -1 would turn into 0xFFFFFFFF and wrap to 0 when 1 is
    // added.
    if (index < 0) return {std::nullopt, FrameFault::NoFrame};
    const auto chunk = findNthChunk(firstChunk(file), FRAME_PREFIX, static_cast<std::uint32_t>(index) + 1);
    if (!chunk) return {std::nullopt, FrameFault::NoFrame};
    const std::span<const std::uint8_t> stream = *chunk;
    // Covers all fixed reads that follow: tag in bytes 0 to 3, coder name in 4 to 6, byte-order
    // letter in 7, block size in 8 to 11.
    if (stream.size() < STREAM_HEADER_SIZE) return {std::nullopt, FrameFault::StreamHeaderShort};

    FrameLayout layout{};
    // The view points into the file's bytes, so a layout's tag must not be used after they are
    // gone.
    layout.tag = std::string_view(reinterpret_cast<const char*>(stream.data()), 4);
    // "565 " is recognised by its first three bytes, as the Java reader does.
    if (startsWithText(stream.data(), TAG_RGB565.substr(0, 3)))
        layout.format = StreamFormat::Rgb565;
    else if (startsWithText(stream.data(), TAG_ARGB8888))
        layout.format = StreamFormat::Argb8888;
    else if (startsWithText(stream.data(), TAG_RGBA55X5))
        layout.format = StreamFormat::Rgba55X5;
    else
        return {std::nullopt, FrameFault::UnknownFormat};
    if (!startsWithText(stream.data() + 4, STREAM_CODER)) return {std::nullopt, FrameFault::BadCoderName};
    layout.byteOrder = static_cast<char>(stream[7]);
    if (layout.byteOrder != BYTE_ORDER_LITTLE && layout.byteOrder != BYTE_ORDER_BIG)
        return {std::nullopt, FrameFault::BadByteOrder};
    layout.bigEndian = layout.byteOrder == BYTE_ORDER_BIG;
    // The declared size is only checked and reported; decodeFrameStrict sizes its buffer by
    // STREAM_BLOCK_SIZE whatever is stored here.
    layout.nominalBlockSize = readBE32(stream.data() + 8);
    if (layout.nominalBlockSize > STREAM_BLOCK_SIZE) return {std::nullopt, FrameFault::BlockSizeTooLarge};
    layout.streamBytes = stream.size();

    std::span<const std::uint8_t> rest = stream.subspan(STREAM_HEADER_SIZE);
    while (rest.size() >= BLOCK_HEADER_SIZE) {
        const std::uint64_t length = readBE32(rest.data());
        // A block reaching past the end only stops the count, and the layout is still returned.
        // decodeFrameStrict reports the same condition as BlockPastEnd if it still needs rows. The
        // loop condition keeps the subtraction from wrapping.
        if (length > rest.size() - BLOCK_HEADER_SIZE) break;
        rest = rest.subspan(BLOCK_HEADER_SIZE + static_cast<std::size_t>(length));
        ++layout.blockCount;
    }
    return {layout, FrameFault::None};
}

FrameCheck decodeFrameStrict(std::span<const std::uint8_t> file, std::int32_t index, std::span<std::uint32_t> pixels) {
    const LayoutResult described = describeFrame(file, index);
    if (!described.layout) return {described.fault, 0};
    const FrameLayout& layout = *described.layout;

    const auto width = static_cast<std::int32_t>(readBE32(file.data() + 8));
    const auto height = static_cast<std::int32_t>(readBE32(file.data() + 12));
    // Stored sizes from 0x80000000 up became negative in the casts above and are refused here,
    // before they are widened to size_t.
    if (width < 0 || height < 0) return {FrameFault::BadFrameSize, 0};
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel(layout.format);
    // Rows never span blocks, so one row must fit into one block: 8192 bytes hold 2048 "ARGB"
    // values or 4096 values of a 16-bit format.
    if (rowBytes > STREAM_BLOCK_SIZE) return {FrameFault::BadFrameSize, 0};
    const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Checked once for the whole picture, so the row loop can take its subspans without further
    // tests. An empty span passes because it asks for a check without output.
    if (!pixels.empty() && pixels.size() < pixelCount) return {FrameFault::PixelsTooSmall, 0};

    // describeFrame has already found this chunk with the same arguments and checked its length,
    // so the result is used without testing it again.
    const auto chunk = findNthChunk(firstChunk(file), FRAME_PREFIX, static_cast<std::uint32_t>(index) + 1);
    std::span<const std::uint8_t> rest = chunk->subspan(STREAM_HEADER_SIZE);
    std::array<std::uint8_t, STREAM_BLOCK_SIZE> block;
    std::size_t rowsDone = 0;
    std::uint32_t blockIndex = 0;
    const auto rowsWanted = static_cast<std::size_t>(height);
    // A zero-width picture has no bytes to store: it is complete without blocks.
    if (rowBytes == 0) return {FrameFault::None, 0};
    // Ends as soon as the height is reached, so bytes after the last needed block are not
    // examined. A height of 0 needs no block at all.
    for (; rowsDone < rowsWanted; ++blockIndex) {
        if (rest.size() < BLOCK_HEADER_SIZE) return {FrameFault::MissingRows, blockIndex};
        const std::uint64_t length = readBE32(rest.data());
        if (length > rest.size() - BLOCK_HEADER_SIZE) return {FrameFault::BlockPastEnd, blockIndex};
        const auto data = rest.subspan(BLOCK_HEADER_SIZE, static_cast<std::size_t>(length));
        rest = rest.subspan(BLOCK_HEADER_SIZE + static_cast<std::size_t>(length));

        const DecompressResult result = decompressBlock(data, block);
        if (result.status != DecompressStatus::Ok) return {FrameFault::BlockMalformed, blockIndex};
        // An empty block needs its own test because 0 % rowBytes is 0. With 100 values of 2 bytes
        // per row, 8000 bytes are 40 rows, while 8100 leave 100 bytes over and are refused.
        if (result.written == 0 || result.written % rowBytes != 0) return {FrameFault::BlockNotWholeRows, blockIndex};
        const std::size_t rows = result.written / rowBytes;
        // Tested before any row of this block is written. With height 100 and 40 rows per block,
        // the third block finds 80 rows done and 40 > 20 fails. rowsDone is below rowsWanted here,
        // so the difference cannot wrap.
        if (rows > rowsWanted - rowsDone) return {FrameFault::TooManyRows, blockIndex};
        if (!pixels.empty()) {
            for (std::size_t r = 0; r < rows; ++r) {
                const auto src = std::span<const std::uint8_t>(block).subspan(r * rowBytes, rowBytes);
                // The source offset counts bytes, the target offset values: for r = 3 with 40 rows
                // done and width 100, the row goes to value 4300.
                expandRow(layout, src, pixels.subspan((rowsDone + r) * static_cast<std::size_t>(width),
                                                      static_cast<std::size_t>(width)));
            }
        }
        rowsDone += rows;
    }
    // On success the block number is the count of blocks used, not the index of one.
    return {FrameFault::None, blockIndex};
}

}  // namespace zarp
