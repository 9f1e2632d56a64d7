/*
 * Turns a SWF file's bytes into the DoAction bodies that come before its first ShowFrame tag. The
 * header is checked first, then the rest is copied or inflated into one body buffer, and a single
 * position moves through it past the stage rectangle and from tag to tag. Each length is compared
 * with the bytes left before the position moves over it. A problem on the way returns through
 * failure(), so the caller gets a reason and no blocks.
 */
#include "bench/script/first_frame_actions.h"

#include <zlib.h>

namespace script_bench {
namespace {

constexpr std::size_t kHeaderBytes = 8;
// Bounds the buffer that readFirstFrameActions allocates on the word of the header's length field.
constexpr std::uint32_t kMaxMovieBytes = 64u << 20;
constexpr unsigned kTagShowFrame = 1;
constexpr unsigned kTagDoAction = 12;

FirstFrameActions failure(std::string why) {
    FirstFrameActions out;
    out.error = std::move(why);
    return out;
}

}  // namespace

FirstFrameActions readFirstFrameActions(std::span<const std::uint8_t> file) {
    if (file.size() < kHeaderBytes) return failure("shorter than a header");
    const bool compressed = file[0] == 'C';
    if (!(file[0] == 'F' || compressed) || file[1] != 'W' || file[2] != 'S') return failure("no FWS/CWS signature");
    const std::uint32_t total = file[4] | file[5] << 8 | file[6] << 16 | static_cast<std::uint32_t>(file[7]) << 24;
    if (total < kHeaderBytes || total > kMaxMovieBytes) return failure("implausible length");

    std::vector<std::uint8_t> body;  // everything after the header
    if (compressed) {
        body.resize(total - kHeaderBytes);
        uLongf produced = body.size();
        // produced goes in as the buffer's capacity and comes back as the number of bytes written,
        // hence the second resize.
        const int rc = uncompress(body.data(), &produced, file.data() + kHeaderBytes, file.size() - kHeaderBytes);
        // A stream that fills the buffer exactly but has trailing data reports Z_BUF_ERROR; keep what came out.
        if (rc != Z_OK && rc != Z_BUF_ERROR) return failure("bad zlib stream");
        body.resize(produced);
    } else {
        body.assign(file.begin() + kHeaderBytes, file.end());
    }

    // Stage RECT (5-bit field width, four fields), then frame rate and count.
    if (body.empty()) return failure("no stage rectangle");
    // A first byte of 0x78 gives a field width of 15, so 5 + 4 * 15 = 65 bits, rounded up to 9
    // bytes; with 4 bytes for rate and count, the tags start at 13.
    const std::size_t rectBits = 5 + 4 * static_cast<std::size_t>(body[0] >> 3);
    std::size_t pos = (rectBits + 7) / 8 + 4;
    if (pos > body.size()) return failure("truncated header");

    FirstFrameActions out;
    out.version = file[3];
    while (pos + 2 <= body.size()) {
        // The low 6 bits hold the length, the rest the code: bytes 3F 03 make 0x033F, code 12 with
        // length 0x3F, which means that the real length follows in four bytes.
        const unsigned codeAndLength = body[pos] | body[pos + 1] << 8;
        pos += 2;
        const unsigned code = codeAndLength >> 6;
        std::size_t length = codeAndLength & 0x3F;
        if (length == 0x3F) {
            if (pos + 4 > body.size()) return failure("truncated tag length");
            length = body[pos] | body[pos + 1] << 8 | body[pos + 2] << 16 | static_cast<std::size_t>(body[pos + 3]) << 24;
            pos += 4;
        }
        // pos is at most body.size() here, so the subtraction cannot wrap, whereas pos + length
        // could on a 32-bit size_t.
        if (length > body.size() - pos) return failure("tag runs past the end");
        if (code == 0 || code == kTagShowFrame) break;
        if (code == kTagDoAction) out.blocks.emplace_back(body.begin() + pos, body.begin() + pos + length);
        pos += length;
    }
    return out;
}

}  // namespace script_bench
