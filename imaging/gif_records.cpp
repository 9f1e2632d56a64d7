/*
 * Parses a GIF held in memory into a screen description and then one image record per call, using
 * a position that only moves forward. The recordsStart that readGifScreen returns is where a
 * GifRecordReader has to begin. Each successful nextImage must be followed by one walk over the
 * image data, or the next call would take a sub-block length for a record introducer.
 */
#include "imaging/gif_records.h"

#include <algorithm>
#include <cstring>

#include "imaging/decoded_frame.h"

namespace zarp::imaging {

namespace {

constexpr std::uint8_t EXTENSION_INTRODUCER = 0x21;
constexpr std::uint8_t IMAGE_SEPARATOR = 0x2C;
constexpr std::uint8_t GRAPHIC_CONTROL_LABEL = 0xF9;
constexpr std::size_t SCREEN_END = 13;        // signature (6) and logical screen descriptor (7)
constexpr std::size_t DESCRIPTOR_SIZE = 9;    // after the separator
constexpr std::size_t CONTROL_BLOCK_SIZE = 4;

// Low byte first: 0x2C 0x01 gives 44 + 256 = 300. The caller must have checked that both bytes
// exist.
int le16(const std::uint8_t* p) { return p[0] | p[1] << 8; }

// A colour table of 2 << sizeBits entries at `pos`; moves `pos` past it.
bool readTable(std::span<const std::uint8_t> bytes, std::size_t& pos, int sizeBits, GifColourTable& table) {
    const int count = 2 << sizeBits;
    const std::size_t length = 3 * static_cast<std::size_t>(count);
    // Here pos is at most the size, so the subtraction cannot wrap. With sizeBits 7 the table has
    // 256 entries and needs 768 bytes.
    if (length > bytes.size() - pos) return false;
    resetPalette(table.entries);
    const std::uint8_t* rgb = bytes.data() + pos;
    for (int i = 0; i < count; ++i, rgb += 3) table.entries[static_cast<std::size_t>(i)] = Bgra{rgb[2], rgb[1], rgb[0], 255};
    table.count = count;
    pos += length;
    return true;
}

}  // namespace

std::optional<GifScreen> readGifScreen(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < SCREEN_END) return std::nullopt;
    if (std::memcmp(bytes.data(), "GIF87a", 6) != 0 && std::memcmp(bytes.data(), "GIF89a", 6) != 0) return std::nullopt;
    GifScreen screen;
    screen.width = le16(bytes.data() + 6);
    screen.height = le16(bytes.data() + 8);
    const std::uint8_t packed = bytes[10];
    screen.backgroundIndex = bytes[11];
    std::size_t pos = SCREEN_END;
    // Without the top bit no table follows: count stays 0 and the records start at byte 13.
    if ((packed & 0x80) != 0 && !readTable(bytes, pos, packed & 7, screen.global)) return std::nullopt;
    screen.recordsStart = pos;
    return screen;
}

bool GifRecordReader::nextImage(GifImage& image) {
    // Fresh for each call, so a control block affects only the next image and never carries over
    // to later ones.
    GifControl control;
    while (pos_ < bytes_.size()) {
        const std::uint8_t introducer = bytes_[pos_++];
        if (introducer == EXTENSION_INTRODUCER) {
            if (!readExtension(control)) return false;
            continue;
        }
        if (introducer != IMAGE_SEPARATOR) return false;  // the trailer, or a record nobody knows
        if (DESCRIPTOR_SIZE > bytes_.size() - pos_) return false;
        const std::uint8_t* d = bytes_.data() + pos_;
        image.left = le16(d);
        image.top = le16(d + 2);
        image.width = le16(d + 4);
        image.height = le16(d + 6);
        const std::uint8_t packed = d[8];
        pos_ += DESCRIPTOR_SIZE;
        image.interlaced = (packed & 0x40) != 0;
        // The caller may reuse the image, so a count left from an earlier frame must not pass for
        // a local table.
        image.local.count = 0;
        if ((packed & 0x80) != 0 && !readTable(bytes_, pos_, packed & 7, image.local)) return false;
        if (pos_ >= bytes_.size()) return false;
        image.minCodeSize = bytes_[pos_++];
        image.control = control;
        return true;
    }
    return false;
}

// An extension: its label, then sub-blocks up to an empty one. Only a graphic control block
// whose first sub-block has exactly its 4 bytes counts; a later one overrides an earlier one.
bool GifRecordReader::readExtension(GifControl& control) {
    if (pos_ >= bytes_.size()) return false;
    const std::uint8_t label = bytes_[pos_++];
    for (bool first = true;; first = false) {
        if (pos_ >= bytes_.size()) return false;
        const std::size_t length = bytes_[pos_++];
        if (length == 0) return true;
        if (length > bytes_.size() - pos_) return false;
        if (first && label == GRAPHIC_CONTROL_LABEL && length == CONTROL_BLOCK_SIZE) {
            const std::uint8_t* b = bytes_.data() + pos_;
            // A first byte of 0x09 gives disposal 2 and, with bit 0 set, a transparent index from
            // b[3]. The -1 cannot collide with an index, which is 0 to 255.
            control.disposal = (b[0] >> 2) & 7;
            control.delay = le16(b + 1);
            control.transparent = (b[0] & 1) != 0 ? b[3] : -1;
        }
        pos_ += length;
    }
}

void GifRecordReader::walkImageData(std::vector<std::uint8_t>* payload) {
    while (pos_ < bytes_.size()) {
        const std::size_t length = bytes_[pos_++];
        if (length == 0) return;
        // Cut-off data is kept, unlike in readExtension: a length of 200 with 50 bytes left yields
        // those 50, and the position lands on the end, so a further nextImage returns false.
        const std::size_t available = std::min(length, bytes_.size() - pos_);
        if (payload != nullptr) payload->insert(payload->end(), bytes_.data() + pos_, bytes_.data() + pos_ + available);
        pos_ += available;
    }
}

}  // namespace zarp::imaging
