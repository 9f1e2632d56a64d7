/*
 * Builds test containers from the innermost layer out: raw bytes become compressed blocks, blocks
 * become a stream with a header, and streams or tables become the chunks of a container. The
 * blocks hold literals only, so no real compressor is needed. One BitWriter puts flag bits and
 * whole bytes into the same vector, so the order of its calls is the order in which a reader must
 * ask for them.
 */
#include "container_fixture.h"

#include <bit>

#include "container/zarp_format.h"

namespace zarp::testing {
namespace {

// Flag bits are gathered into a byte reserved where its first bit is written.
class BitWriter {
public:
    explicit BitWriter(Bytes& out) : out_(out) {}
    void bit(bool b) {
        if (used_ == 8) {
            // The place is kept as an index because later push_backs may move the vector's
            // storage. used_ starts at 8, so the first bit reserves a flag byte.
            flagAt_ = out_.size();
            out_.push_back(0);
            used_ = 0;
        }
        if (b) out_[flagAt_] |= static_cast<std::uint8_t>(0x80 >> used_);
        ++used_;
    }
    void byte(std::uint8_t b) { out_.push_back(b); }
    // Writes the bits below the highest one, each followed by a bit that is 1 after the last. For
    // 5, binary 101, that gives 0 0 1 1. Values below 2 write nothing, so g must be at least 2.
    void gamma(std::uint32_t g) {
        const int top = 31 - std::countl_zero(g);
        for (int i = top - 1; i >= 0; --i) {
            bit((g >> i) & 1);
            bit(i == 0);
        }
    }

private:
    Bytes& out_;
    std::size_t flagAt_ = 0;
    int used_ = 8;
};

void appendBE32(Bytes& out, std::uint32_t v) {
    out.resize(out.size() + 4);
    writeBE32(out.data() + out.size() - 4, v);
}

}  // namespace

Bytes literalBlock(std::span<const std::uint8_t> raw) {
    Bytes out;
    BitWriter w(out);
    for (std::uint8_t b : raw) {
        w.bit(true);
        w.byte(b);
    }
    w.bit(false);
    w.gamma(END_MARKER_GAMMA);
    w.byte(255);
    return out;
}

Bytes streamWithBlocks(std::string_view tag, char order, std::uint32_t nominal, const std::vector<Bytes>& blocks) {
    Bytes out(tag.begin(), tag.end());
    out.resize(4, ' ');
    out.insert(out.end(), {'U', 'C', 'L', static_cast<std::uint8_t>(order)});
    appendBE32(out, nominal);
    for (const Bytes& block : blocks) {
        appendBE32(out, static_cast<std::uint32_t>(block.size()));
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

Bytes pixelStream(std::string_view tag, char order, std::span<const std::uint8_t> raw, std::size_t rowBytes) {
    // Rounds a block down to whole rows: with 8192 and rows of 300 bytes it is 27 * 300 = 8100, so
    // 21000 bytes make blocks of 8100, 8100 and 4800. A row must be neither empty nor longer than
    // a block, or the loop would not advance.
    const std::size_t nominal = raw.size() < STREAM_BLOCK_SIZE ? raw.size() : STREAM_BLOCK_SIZE / rowBytes * rowBytes;
    std::vector<Bytes> blocks;
    for (std::size_t at = 0; at < raw.size(); at += nominal)
        blocks.push_back(literalBlock(raw.subspan(at, std::min(nominal, raw.size() - at))));
    return streamWithBlocks(tag, order, static_cast<std::uint32_t>(nominal), blocks);
}

Bytes container(std::uint32_t width, std::uint32_t height, const std::vector<Chunk>& chunks) {
    Bytes out(MAGIC.begin(), MAGIC.end());
    appendBE32(out, width);
    appendBE32(out, height);
    for (const Chunk& chunk : chunks) {
        out.insert(out.end(), chunk.id.begin(), chunk.id.end());
        // The stated size leaves out the padding, which aligns to four bytes from the start of the
        // container.
        appendBE32(out, static_cast<std::uint32_t>(chunk.data.size()));
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
        while (out.size() % 4 != 0) out.push_back(0xEE);  // padding nobody may read
    }
    return out;
}

Bytes animTable(std::uint32_t loops, const std::vector<std::uint32_t>& times) {
    Bytes out;
    appendBE32(out, static_cast<std::uint32_t>(times.size()));
    appendBE32(out, loops);
    for (std::size_t i = 0; i < times.size(); ++i) {
        appendBE32(out, static_cast<std::uint32_t>(i));
        appendBE32(out, times[i]);
    }
    return out;
}

Bytes store16(const std::vector<std::uint16_t>& values, char order) {
    Bytes out(values.size() * 2);
    for (std::size_t i = 0; i < values.size(); ++i) writeU16(out.data() + 2 * i, values[i], order != 'B');
    return out;
}

Bytes store32(const std::vector<std::uint32_t>& values, char order) {
    Bytes out(values.size() * 4);
    for (std::size_t i = 0; i < values.size(); ++i) writeU32(out.data() + 4 * i, values[i], order != 'B');
    return out;
}

int assertionCount(const std::string& text, int line) {
    const std::string needle = "[BRISKO] assertion: ZarpDrawer, line " + std::to_string(line);
    int count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        // "line 24" must not count inside "line 243".
        const std::size_t end = at + needle.size();
        // A match at the very end of the text has no next character and counts.
        if (end < text.size() && text[end] >= '0' && text[end] <= '9') continue;
        ++count;
    }
    return count;
}

}  // namespace zarp::testing
