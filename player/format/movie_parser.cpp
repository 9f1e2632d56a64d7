#include "player/format/movie_parser.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace player {
namespace {

constexpr std::size_t HEADER_BYTES = 8;
constexpr std::uint16_t TAG_END = 0;
constexpr std::uint16_t TAG_SHOW_FRAME = 1;
constexpr std::uint16_t TAG_SET_BACKGROUND_COLOR = 9;

// Little-endian byte reader; every read reports whether the bytes were there.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t left() const { return bytes_.size() - pos_; }
    std::size_t position() const { return pos_; }

    bool u8(std::uint8_t& out) {
        if (left() < 1) return false;
        out = bytes_[pos_++];
        return true;
    }
    bool u16(std::uint16_t& out) {
        if (left() < 2) return false;
        out = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }
    bool u32(std::uint32_t& out) {
        if (left() < 4) return false;
        out = static_cast<std::uint32_t>(bytes_[pos_]) | (static_cast<std::uint32_t>(bytes_[pos_ + 1]) << 8) |
              (static_cast<std::uint32_t>(bytes_[pos_ + 2]) << 16) |
              (static_cast<std::uint32_t>(bytes_[pos_ + 3]) << 24);
        pos_ += 4;
        return true;
    }
    bool skip(std::size_t count) {
        if (left() < count) return false;
        pos_ += count;
        return true;
    }
    std::span<const std::uint8_t> rest() const { return bytes_.subspan(pos_); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

struct Rect {
    std::int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

// A RECT: 5 bits of field width, four signed fields of that width, most significant bit first,
// padded to the next byte. Returns the bytes it used, or 0 when the data ends inside it.
std::size_t readRect(std::span<const std::uint8_t> bytes, Rect& rect) {
    std::size_t bitPos = 0;
    auto readBits = [&](unsigned count, std::uint32_t& out) {
        if (bitPos + count > bytes.size() * 8) return false;
        out = 0;
        for (unsigned i = 0; i < count; ++i, ++bitPos) {
            const unsigned bit = (bytes[bitPos / 8] >> (7 - bitPos % 8)) & 1u;
            out = (out << 1) | bit;
        }
        return true;
    };
    std::uint32_t nbits = 0;
    if (!readBits(5, nbits)) return 0;
    std::int32_t values[4] = {};
    for (auto& value : values) {
        std::uint32_t raw = 0;
        if (!readBits(nbits, raw)) return 0;
        if (nbits > 0 && (raw >> (nbits - 1)) & 1u) {
            // Sign-extend from nbits (at most 31) to 32 bits.
            raw |= ~((1u << nbits) - 1u);
        }
        value = static_cast<std::int32_t>(raw);
    }
    rect = {values[0], values[1], values[2], values[3]};
    return (bitPos + 7) / 8;
}

// Inflates everything after the 8 header bytes of a "CWS" movie into exactly `size` bytes.
std::optional<std::vector<std::uint8_t>> inflateBody(std::span<const std::uint8_t> compressed, std::uint32_t size) {
    std::vector<std::uint8_t> out(size);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return std::nullopt;
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    int result = Z_OK;
    while (result == Z_OK && stream.avail_out > 0) {
        result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_BUF_ERROR && stream.avail_in == 0) break;  // input ended early
    }
    const std::size_t produced = out.size() - stream.avail_out;
    inflateEnd(&stream);
    // A short stream is parsed as far as it goes; a corrupt one is refused.
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return std::nullopt;
    out.resize(produced);
    return out;
}

// Walks the body that follows the 8 header bytes: RECT, rate, count, then the tags.
bool parseBody(std::span<const std::uint8_t> body, MovieInfo& info) {
    Rect rect;
    const std::size_t rectBytes = readRect(body, rect);
    if (rectBytes == 0) return false;
    ByteReader reader(body.subspan(rectBytes));
    info.widthTwips = rect.xMax - rect.xMin;
    info.heightTwips = rect.yMax - rect.yMin;
    if (!reader.u16(info.frameRate88) || !reader.u16(info.declaredFrameCount)) return false;

    while (reader.left() > 0) {
        std::uint16_t codeAndLength = 0;
        if (!reader.u16(codeAndLength)) return false;
        const std::uint16_t code = codeAndLength >> 6;
        std::uint32_t length = codeAndLength & 0x3Fu;
        if (length == 0x3F && !reader.u32(length)) return false;
        if (length > reader.left()) return false;
        const auto tagBody = reader.rest().first(length);
        if (code == TAG_END) {
            info.hasEndTag = true;
            return true;  // bytes after End are not part of the movie
        }
        if (code == TAG_SHOW_FRAME) {
            ++info.shownFrames;
        } else if (code == TAG_SET_BACKGROUND_COLOR && !info.hasBackground) {
            if (length < 3) return false;
            info.backgroundRgb = (static_cast<std::uint32_t>(tagBody[0]) << 16) |
                                 (static_cast<std::uint32_t>(tagBody[1]) << 8) | tagBody[2];
            info.hasBackground = true;
        }
        reader.skip(length);
    }
    return true;  // a movie without End tag is played up to where its tags stop
}

}  // namespace

bool hasMovieHeader(std::span<const std::uint8_t> data) {
    return data.size() >= HEADER_BYTES && (data[0] == 'F' || data[0] == 'C') && data[1] == 'W' &&
           data[2] == 'S';
}

std::optional<MovieInfo> parseMovie(std::span<const std::uint8_t> data) {
    if (!hasMovieHeader(data)) return std::nullopt;
    MovieInfo info;
    ByteReader header(data);
    header.skip(3);
    header.u8(info.version);
    header.u32(info.declaredLength);
    if (info.declaredLength < HEADER_BYTES) return std::nullopt;

    const auto afterHeader = data.subspan(HEADER_BYTES);
    if (data[0] == 'F') {
        // A plain movie longer than its length field ends where the field says.
        const std::size_t bodyLength =
            std::min<std::size_t>(afterHeader.size(), info.declaredLength - HEADER_BYTES);
        if (!parseBody(afterHeader.first(bodyLength), info)) return std::nullopt;
        return info;
    }
    if (info.declaredLength > MAX_MOVIE_BYTES) return std::nullopt;
    auto body = inflateBody(afterHeader, info.declaredLength - HEADER_BYTES);
    if (!body || !parseBody(*body, info)) return std::nullopt;
    return info;
}

}  // namespace player
