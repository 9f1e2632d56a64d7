/*
 * Turns one frame into a chunk record: it picks a format, checks the sizes, dithers in place if
 * the format needs it, packs the rows, compresses them and wraps the stream. The order matters:
 * the format is chosen before dithering changes the picture, and both size checks come before the
 * picture is touched or a buffer is allocated here.
 */
#include "converter/pixel_encoder.h"

#include "converter/frame_dither.h"
#include "converter/frame_packing.h"
#include "converter/pixel_analysis.h"
#include "converter/pixel_stream_writer.h"
#include "imaging/picture.h"

namespace zarp {

PixelFormat choosePixelFormat(const imaging::Picture& picture, bool hasTransparency) {
    if (!hasTransparency) return PixelFormat::Rgb565;
    // The threshold is rounded down: a 10 × 10 frame keeps the 16-bit format with 5 partial pixels
    // and gets Argb8888 with 6, while in a 3 × 3 frame one is enough.
    const bool manyPartial = hasManyPartialAlpha(countPartialAlphaPixels(picture), picture.width(),
                                                 picture.height(), picture.transparentIndex() >= 0);
    return chooseFormat(hasTransparency, manyPartial);
}

EncodedFrame encodeFrame(imaging::Picture& picture, bool hasTransparency, bool littleEndian, TokenTrace* trace,
                         bool keepPackedPixels) {
    EncodedFrame result;
    result.format = choosePixelFormat(picture, hasTransparency);
    const PixelFormatInfo info = formatInfo(result.format);
    const std::size_t width = static_cast<std::size_t>(picture.width());
    const std::size_t height = static_cast<std::size_t>(picture.height());
    const std::size_t bytesPerPixel = static_cast<std::size_t>(info.bytesPerPixel);
    result.rowBytes = width * bytesPerPixel;

    // Tested first, because maxPixelStreamSize also returns 0 for such a row and it would be
    // reported as TooLarge.
    if (result.rowBytes > STREAM_BLOCK_SIZE) {
        result.status = EncodeStatus::RowTooWide;
        return result;
    }
    const std::size_t packedSize = packedFrameSize(picture.width(), picture.height(), result.format);
    const std::size_t streamCapacity = maxPixelStreamSize(width, height, bytesPerPixel);
    if (packedSize == 0 || streamCapacity == 0 || streamCapacity > MAX_CHUNK_LENGTH) {
        result.status = EncodeStatus::TooLarge;
        return result;
    }

    if (info.dithered) ditherFrame(picture);
    std::vector<std::uint8_t> packed(packedSize);
    // The status is still its initial StreamFailed on this return.
    if (!packFrame(picture, result.format, hasTransparency, littleEndian, packed)) return result;

    std::vector<std::uint8_t> stream(streamCapacity);
    const StreamResult written =
        writePixelStream(packed, width, height, stream, STREAM_BLOCK_SIZE, bytesPerPixel, info.tag, trace);
    if (written.status != StreamStatus::Ok) {
        result.status = written.status == StreamStatus::RowTooWide ? EncodeStatus::RowTooWide : EncodeStatus::StreamFailed;
        return result;
    }
    // The writer put the big-endian letter here. Only the letter changes, as packFrame was already
    // given the byte order.
    stream[7] = static_cast<std::uint8_t>(littleEndian ? BYTE_ORDER_LITTLE : BYTE_ORDER_BIG);

    if (keepPackedPixels)
        result.packedPixels = std::move(packed);
    else
        std::vector<std::uint8_t>().swap(packed);  // released before the record makes its copy
    result.record.emplace(CHUNK_FRAME, std::span<const std::uint8_t>(stream.data(), written.written), true);
    result.status = EncodeStatus::Ok;
    return result;
}

}  // namespace zarp
