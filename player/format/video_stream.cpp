/*
 * Reads video stream and frame records, and inspects the first bits of a packet to learn what a
 * decoder needs to know beforehand. The VP6 helpers share one header reader: its macroblock counts
 * are compared with the stream size, and that match both yields the crop adjustment and reveals a
 * stray leading byte. The key frame test goes by codec and, for screen video, walks the block
 * table. Nothing is kept between calls.
 */
#include "player/format/video_stream.h"

#include "player/format/bit_reader.h"

namespace player {
namespace {

struct Vp6KeyHeader {
    unsigned rows = 0, columns = 0;
};

// The macroblock counts of a VP6 key frame, or nullopt for an inter frame or cut data.
std::optional<Vp6KeyHeader> vp6KeyHeader(std::span<const std::uint8_t> frame) {
    BitReader in(frame);
    // A set first bit marks an inter frame, which carries no dimensions.
    const bool inter = in.flag();
    in.ub(6);  // quantizer
    const bool separated = in.flag();
    if (!in.ok() || inter) return std::nullopt;
    in.ub(5);  // version
    const unsigned profile = in.ub(2);
    in.ub(1);  // interlace
    // These 16 bits are present only in the two cases tested; skipping them wrongly would misplace
    // the counts below.
    if (separated || profile == 0) in.ub(16);
    Vp6KeyHeader header;
    header.rows = in.ub(8);
    header.columns = in.ub(8);
    // The last two bytes are unused, but reading them makes a header cut off here fail the check
    // below.
    in.ub(8);
    in.ub(8);
    if (!in.ok() || header.rows == 0 || header.columns == 0) return std::nullopt;
    return header;
}

// Coded size minus shown size, when it lies in what the adjustment byte can say.
std::optional<std::uint8_t> fittingAdjustment(const VideoStreamDef& stream, std::span<const std::uint8_t> frame) {
    const auto header = vp6KeyHeader(frame);
    if (!header) return std::nullopt;
    // Macroblocks are 16 pixels wide and high. A 316x236 stream coded as 20 by 15 blocks (320x240)
    // leaves 4 and 4, packed as 0x44.
    const int dx = int(header->columns) * 16 - stream.width;
    const int dy = int(header->rows) * 16 - stream.height;
    // Each difference must fit in four bits; a negative one would mean that the coded picture is
    // smaller than the stream.
    if (dx < 0 || dx > 15 || dy < 0 || dy > 15) return std::nullopt;
    return static_cast<std::uint8_t>((dx << 4) | dy);
}

// The colour frame of a VP6 packet: after the alpha offset for the alpha codec.
std::span<const std::uint8_t> colourFrame(std::uint8_t codec, std::span<const std::uint8_t> data) {
    if (codec != video_codec::Vp6Alpha) return data;
    // The size is tested first because subspan(3) on a shorter span is undefined.
    return data.size() < 3 ? std::span<const std::uint8_t>{} : data.subspan(3);
}

// The caller must make sure that three bytes are there.
std::uint32_t u24be(std::span<const std::uint8_t> d) {
    return (std::uint32_t{d[0]} << 16) | (std::uint32_t{d[1]} << 8) | d[2];
}

// Screen video: every block of the picture carries data (none kept from the previous frame).
bool allScreenBlocksPresent(std::uint8_t codec, std::span<const std::uint8_t> data) {
    BitReader bits(data);
    // Block sizes run from 16 to 256 in steps of 16: bytes 31 40 (hex) mean blocks 64 wide and an
    // image 320 wide.
    const unsigned blockWidth = (bits.ub(4) + 1) * 16;
    const unsigned imageWidth = bits.ub(12);
    const unsigned blockHeight = (bits.ub(4) + 1) * 16;
    const unsigned imageHeight = bits.ub(12);
    if (!bits.ok() || imageWidth == 0 || imageHeight == 0) return false;
    ByteReader in(data);
    // The four fields above fill exactly 32 bits, so the byte reader skips 4 bytes to reach the
    // same place.
    in.skip(4);
    if (codec == video_codec::ScreenVideo2) in.skip(1);
    // Rounded up so that partial blocks at the edges count: 320x240 with 64-pixel blocks makes 5
    // by 4, or 20.
    const std::size_t blocks = std::size_t{(imageWidth + blockWidth - 1) / blockWidth} *
                               ((imageHeight + blockHeight - 1) / blockHeight);
    for (std::size_t i = 0; i < blocks; ++i) {
        const std::uint8_t hi = in.u8();
        const std::uint8_t lo = in.u8();
        const std::size_t size = (std::size_t{hi} << 8) | lo;
        if (!in.ok() || size == 0) return false;
        if (codec == video_codec::ScreenVideo2) {
            // Difference blocks and zlib priming from the previous frame both lean on that frame.
            const std::uint8_t format = in.rest().empty() ? 0 : in.rest()[0];
            if (format & 0x05) return false;
        }
        // The format byte was only peeked at and belongs to the block's size, so the skip starts
        // from it.
        in.skip(size);
        if (!in.ok()) return false;
    }
    return true;
}

}  // namespace

std::optional<VideoStreamDef> parseVideoStream(std::span<const std::uint8_t> body) {
    ByteReader in(body);
    VideoStreamDef def;
    def.id = in.u16();
    def.numFrames = in.u16();
    def.width = in.u16();
    def.height = in.u16();
    const std::uint8_t flags = in.u8();
    def.codec = in.u8();
    if (!in.ok() || def.width == 0 || def.height == 0) return std::nullopt;
    // Flags of 0x05 give deblocking 2 with smoothing on.
    def.deblocking = static_cast<std::uint8_t>((flags >> 1) & 7);
    def.smoothing = (flags & 1) != 0;
    return def;
}

std::optional<VideoFrameTag> parseVideoFrame(std::span<const std::uint8_t> body) {
    ByteReader in(body);
    VideoFrameTag frame;
    frame.streamId = in.u16();
    frame.frameNum = in.u16();
    // A view, not a copy: the frame is valid only as long as the bytes behind body.
    frame.data = in.rest();
    if (!in.ok() || frame.data.empty()) return std::nullopt;
    return frame;
}

std::optional<std::uint8_t> vp6Adjustment(const VideoStreamDef& stream, std::span<const std::uint8_t> frame) {
    return fittingAdjustment(stream, colourFrame(stream.codec, frame));
}

bool vp6CarriesAdjustmentByte(const VideoStreamDef& stream, std::span<const std::uint8_t> firstFrame) {
    if (stream.codec != video_codec::Vp6 && stream.codec != video_codec::Vp6Alpha) return false;
    // The unshifted reading goes first, so a frame that already fits is never taken to have an
    // extra byte.
    if (vp6Adjustment(stream, firstFrame)) return false;
    // The byte is dropped before the codec is considered, so with alpha it is expected ahead of
    // the 3-byte offset.
    return firstFrame.size() > 1 && vp6Adjustment(stream, firstFrame.subspan(1)).has_value();
}

bool vp6AlphaOffsetIsLittleEndian(std::span<const std::uint8_t> data) {
    if (data.size() < 3) return false;
    const std::size_t room = data.size() - 3;
    const std::uint32_t little = (std::uint32_t{data[2]} << 16) | (std::uint32_t{data[1]} << 8) | data[0];
    // If both readings fit, big-endian wins. Bytes 10 00 00 (hex) before 100 bytes of data read as
    // 1048576 or 16, and only the latter fits.
    return u24be(data) > room && little <= room;
}

bool isVideoKeyFrame(std::uint8_t codec, std::uint16_t frameNum, std::span<const std::uint8_t> data) {
    switch (codec) {
    case video_codec::H263: {
        BitReader in(data);
        // The packet must open with the 17-bit start code, whose value is 1.
        if (in.ub(17) != 1) return false;
        in.ub(5);  // version
        in.ub(8);  // temporal reference
        const unsigned size = in.ub(3);
        // Size codes 0 and 1 are followed by explicit dimensions of 16 and 32 bits; the others
        // have none, and the picture type comes next.
        if (size == 0) in.ub(16);
        if (size == 1) in.ub(32);
        const unsigned type = in.ub(2);
        return in.ok() && type == 0;
    }
    case video_codec::ScreenVideo: case video_codec::ScreenVideo2:
        return frameNum == 0 || allScreenBlocksPresent(codec, data);
    case video_codec::Vp6: case video_codec::Vp6Alpha: {
        const auto frame = colourFrame(codec, data);
        // This is the inter bit that vp6KeyHeader reads; the dimensions are not checked here.
        return !frame.empty() && (frame[0] & 0x80) == 0;
    }
    default:
        return false;
    }
}

}  // namespace player
