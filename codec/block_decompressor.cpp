// Decoder of one compressed block: literal and match tokens under MSB-first flag bytes,
// gamma-coded offsets and lengths, the end marker as offset 0xFFFFFFFF.
//
// The block is taken apart as it is decoded: its flag bytes into one run of bits, its data bytes
// into another (StreamSeparator). Tokens are read from a 64-bit window over the flag bits alone,
// most of them whole, literal run and match together, through one table lookup. Read straight
// from the stream, every token would wait for the place of the next flag byte, which depends on
// the data bytes before it; apart, the walk over the flag bytes and the token decoding are two
// short chains that the processor runs side by side, the walk a little ahead.
#include "codec/block_decompressor.h"

#include <array>
#include <bit>
#include <cstring>

#include "codec/stream_separator.h"
#include "container/zarp_format.h"

namespace zarp {
namespace {

// Separated bytes held at once; a longer block is separated piece by piece.
constexpr std::size_t FLAG_ROOM = 4096;
constexpr std::size_t DATA_ROOM = 8192;
// Flag bytes separated before decoding starts. After that the walk takes one flag byte with each
// token, two while it catches up: the walk and the decoding run interleaved, each a chain of its
// own. A token takes about one flag byte (0.9 in ARGB pictures, up to 1.5 in literal-heavy ones);
// a walk that runs much further ahead than that only holds up the decoding with work it does not
// need yet.
constexpr std::size_t FIRST_SEPARATED = 64;
constexpr std::ptrdiff_t MOST_SEPARATED_PER_TOKEN = 2;
// Under this lead the walk catches up: two flag bytes with each of the next CATCH_UP_TOKENS tokens.
constexpr std::ptrdiff_t CATCH_UP_LEAD = 48;
constexpr unsigned CATCH_UP_TOKENS = 64;
// Flag bytes kept separated ahead of the window, unless the source is used up: more than one
// token takes (1 + 48 + 2 + 48 bits) plus the 8 bytes a refill reads. Under it (long literal
// runs outpace even the catching up), TOP_UP more are separated at once.
constexpr std::ptrdiff_t FLAG_AHEAD = 32;
constexpr std::ptrdiff_t TOP_UP = 16;
// Zero bytes behind the separated ones once the source is used up. Flag bits that run into them
// are zeros, which never end a gamma number nor make a literal, so the token that reaches them
// or the next one is malformed, and no read goes further than this: a refill's 8 bytes past a
// long token's bits, and the data bytes of a cut-off flag byte, an offset byte and a literal
// copy's 16.
constexpr std::size_t FLAG_PAD = 64;
constexpr std::size_t DATA_PAD = 96;
// Output room under which literal runs are copied exactly instead of in steps of 16 bytes.
constexpr std::ptrdiff_t OUT_AHEAD = 80;

// Room the fast match copy may scribble past the match end (never past the destination).
constexpr std::size_t COPY_SLACK = 16;

// For a source fewer than 8 bytes back: the smallest multiple of its distance that is 8 or more.
// Bytes that far back repeat the same pattern and no longer overlap an 8-byte step.
constexpr std::array<std::uint8_t, 8> PATTERN_STRIDE = {8, 8, 8, 9, 8, 10, 12, 14};

// Copies `count` bytes from `offset` bytes back, writing up to COPY_SLACK bytes past the match end;
// the caller checked offset <= bytes written and that there is room for that. Copying forwards,
// each byte repeats the one just produced when they overlap.
inline void copyMatchWithSlack(std::uint8_t* out, std::size_t offset, std::size_t count) {
    const std::uint8_t* from = out - offset;
    std::uint8_t* const stop = out + count;
    if (offset < 4) [[unlikely]] {
        // The first 8 bytes one by one, so that they repeat the bytes just written; after them
        // the pattern is copied from a whole number of periods back.
        out[0] = from[0];
        out[1] = from[1];
        out[2] = from[2];
        out[3] = from[3];
        out[4] = from[4];
        out[5] = from[5];
        out[6] = from[6];
        out[7] = from[7];
        from = out + 8 - PATTERN_STRIDE[offset];
        out += 8;
        while (out < stop) {
            std::memcpy(out, from, 8);
            out += 8;
            from += 8;
        }
        return;
    }
    // Most matches are at most 16 bytes: four steps of four bytes without a test, each reading
    // bytes at least four back, all written already. Against eight-byte steps with a branch at
    // offset 8, this decodes ARGB blocks about 8% faster: an ARGB match copies whole pixels, most
    // often from 1 to 3 pixels back, so a step finds its bytes whole in one earlier four-byte
    // store instead of spread over two, and offset 4 (one match in twenty) no longer takes a
    // branch of its own.
    std::memcpy(out, from, 4);
    std::memcpy(out + 4, from + 4, 4);
    std::memcpy(out + 8, from + 8, 4);
    std::memcpy(out + 12, from + 12, 4);
    if (count <= 16) [[likely]]
        return;
    from = out + 16 - (offset >= 8 ? offset : PATTERN_STRIDE[offset]);
    out += 16;
    do {
        std::memcpy(out, from, 8);
        out += 8;
        from += 8;
    } while (out < stop);
}

// The same where the caller checked only offset <= bytes written; false when the match does not
// fit the destination. A match that ends near the destination's end (in a flat picture often the
// rest of the block, thousands of bytes) is copied the fast way up to the slack and one byte at a
// time after it; the bytes the fast part scribbles past its end are written again in order. One
// test covers both the room and the slack on the common path.
inline bool copyMatch(std::uint8_t* out, const std::uint8_t* outEnd, std::size_t offset, std::size_t count) {
    const auto room = static_cast<std::size_t>(outEnd - out);
    if (room < count + COPY_SLACK) [[unlikely]] {
        if (count > room) return false;
        const std::size_t fast = room > COPY_SLACK ? room - COPY_SLACK : 0;
        if (fast != 0) copyMatchWithSlack(out, offset, fast);
        const std::uint8_t* const from = out - offset;
        for (std::size_t i = fast; i < count; ++i) out[i] = from[i];
        return true;
    }
    copyMatchWithSlack(out, offset, count);
    return true;
}

// What the first 15 flag bits of the window hold: a literal run (0 to 14 literals), then the
// match bit and offset code of a match, and its length code when that fits too; or a literal run
// cut off by the window. Bits taken (0: none of these, read it the long way), literals, whether a
// match follows, its offset gamma G, and whether its length code k was read.
//
// 15 bits hold 99% of the tokens of ARGB pictures whole, among them the copies of 8 bytes from
// the row above (offset gamma 18 or 19, 15 bits with the length code), which miss a 13-bit table
// and then take a second lookup behind a branch that often guesses wrong. The table is 128 KiB;
// most ARGB, 565 and 55X5 frames decode 5 to 14% faster with it than with 13 bits (32 KiB),
// photos of many literals up to 3% slower.
constexpr unsigned TOKEN_BITS = 15;
constexpr std::uint32_t TAKEN_MASK = 0xF;
constexpr int LITERALS_SHIFT = 4;
constexpr std::uint32_t HAS_MATCH = 1u << 8;
constexpr std::uint32_t HAS_LENGTH = 1u << 9;
constexpr int GAMMA_SHIFT = 10;
// A gamma number after the match bit has at most (TOKEN_BITS - 1) / 2 data bits.
constexpr std::uint32_t GAMMA_MASK = (2u << ((TOKEN_BITS - 1) / 2)) - 1;
constexpr int LENGTH_SHIFT = GAMMA_SHIFT + std::bit_width(GAMMA_MASK);
// The fields hold what the table puts there: bits taken, literals (copied in one 16-byte step),
// and the longest length code, which follows a match bit and a two-bit offset code.
static_assert(TOKEN_BITS <= TAKEN_MASK && TOKEN_BITS - 1 <= 15);
static_assert(LENGTH_SHIFT + std::bit_width((2u << ((TOKEN_BITS - 5) / 2)) + 1) <= 32);

// A gamma number at bit p of a `width`-bit index (MSB first), advancing p past it; 0 when it runs
// past the index.
constexpr unsigned gammaInIndex(unsigned index, unsigned width, unsigned& p) {
    unsigned g = 1;
    for (;;) {
        if (p + 2 > width) return 0;
        g = 2 * g + ((index >> (width - 1 - p)) & 1u);
        const unsigned stop = (index >> (width - 2 - p)) & 1u;
        p += 2;
        if (stop != 0) return g;
    }
}

// A length code (two bits, then a gamma number when they are 0) at bit p; 0 when it runs past.
constexpr unsigned lengthInIndex(unsigned index, unsigned width, unsigned& p) {
    if (p + 2 > width) return 0;
    const unsigned k = 2 * ((index >> (width - 1 - p)) & 1u) + ((index >> (width - 2 - p)) & 1u);
    p += 2;
    if (k != 0) return k;
    const unsigned g = gammaInIndex(index, width, p);
    return g == 0 ? 0 : g + 2;
}

constexpr std::array<std::uint32_t, 1u << TOKEN_BITS> makeTokenTable() {
    std::array<std::uint32_t, 1u << TOKEN_BITS> table{};
    for (unsigned index = 0; index < table.size(); ++index) {
        unsigned p = 0;
        while (p < TOKEN_BITS && ((index >> (TOKEN_BITS - 1 - p)) & 1u) != 0) ++p;
        const unsigned literals = p;
        if (literals == TOKEN_BITS) continue;  // a longer run: the long way
        ++p;                                   // the match bit
        const unsigned g = gammaInIndex(index, TOKEN_BITS, p);
        if (g == 0) {
            table[index] = literals | (literals << LITERALS_SHIFT);  // 0 when no literal either
            continue;
        }
        const unsigned offsetEnd = p;
        const unsigned k = lengthInIndex(index, TOKEN_BITS, p);
        table[index] = (k != 0 ? p | HAS_LENGTH | (k << LENGTH_SHIFT) : offsetEnd) | (literals << LITERALS_SHIFT) |
                       HAS_MATCH | (g << GAMMA_SHIFT);
    }
    return table;
}

constexpr std::array<std::uint32_t, 1u << TOKEN_BITS> TOKENS = makeTokenTable();

// Length codes of up to 10 bits: bits taken (low 4 bits) and k; 0 for a longer one.
constexpr unsigned LENGTH_BITS = 10;
constexpr std::array<std::uint16_t, 1u << LENGTH_BITS> makeLengthTable() {
    std::array<std::uint16_t, 1u << LENGTH_BITS> table{};
    for (unsigned index = 0; index < table.size(); ++index) {
        unsigned p = 0;
        const unsigned k = lengthInIndex(index, LENGTH_BITS, p);
        if (k != 0) table[index] = static_cast<std::uint16_t>(p | (k << 4));
    }
    return table;
}

constexpr std::array<std::uint16_t, 1u << LENGTH_BITS> LENGTHS = makeLengthTable();

inline std::uint64_t loadBE64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

// The stop bits of gamma pairs in a window whose first pair starts at its top bit.
constexpr std::uint64_t STOP_BITS = 0x5555555555555555ull;
// Data bits of a gamma number beyond which it exceeds every limit (the end marker's has 24).
constexpr int MAX_GAMMA_PAIRS = 24;

// The (data, stop) pairs of the gamma number at the window's top bit, up to its first stop bit;
// 32 when there is none.
inline int gammaPairs(std::uint64_t window) { return (std::countl_zero((window & STOP_BITS) | 1) + 1) / 2; }

// The value of a gamma number of `pairs` (1 to 31) pairs at the window's top bit: 1 followed by
// the data bits, which are gathered from every other bit.
inline std::uint32_t gammaValue(std::uint64_t window, int pairs) {
    std::uint64_t x = (window >> 1) & STOP_BITS;  // the data bits, at the stop bits' places
    x = (x | (x >> 1)) & 0x3333333333333333ull;
    x = (x | (x >> 2)) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | (x >> 4)) & 0x00FF00FF00FF00FFull;
    x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
    x = (x | (x >> 16)) & 0x00000000FFFFFFFFull;  // first data bit at bit 31
    return static_cast<std::uint32_t>((std::uint64_t{1} << pairs) | (x >> (32 - pairs)));
}

}  // namespace

DecompressResult decompressBlock(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
    std::uint8_t* const begin = destination.data();
    std::uint8_t* const outEnd = begin + destination.size();
    std::uint8_t* out = begin;
    auto malformed = [&] { return DecompressResult{DecompressStatus::Malformed, static_cast<std::size_t>(out - begin)}; };

    std::array<std::uint8_t, FLAG_ROOM + FLAG_PAD> flags;
    std::array<std::uint8_t, DATA_ROOM + DATA_PAD> data;
    std::uint8_t* const flagLimit = flags.data() + FLAG_ROOM;
    std::uint8_t* const dataLimit = data.data() + DATA_ROOM;
    std::uint8_t* flagTail = flags.data();
    std::uint8_t* dataTail = data.data();
    StreamSeparator separator(source);
    // Below it, the walk may take flag bytes beside the decoding without checking its room.
    const std::uint8_t* walkLimit = nullptr;
    // Separates up to the given flag byte, and puts the zeros behind the separated bytes once the
    // source is used up (FLAG_PAD). Inlined, so that the walk's position, state and tails stay in
    // registers: anything passed by reference to a call would live in memory, since every byte
    // the walk stores might alias it.
    auto separateMore = [&](std::uint8_t* upTo) __attribute__((always_inline)) {
        separator.separate(flagTail, upTo < flagLimit ? upTo : flagLimit, dataTail, dataLimit);
        if (separator.done()) {
            std::memset(flagTail, 0, FLAG_PAD);
            std::memset(dataTail, 0, DATA_PAD);
        }
        walkLimit = separator.quickLimit(flagTail, flagLimit, dataTail, dataLimit, MOST_SEPARATED_PER_TOKEN);
    };
    separateMore(flagTail + FIRST_SEPARATED);

    // The window: `bits` unread flag bits at its top, then (not counted) the bits that follow
    // them. `fp` is the first flag byte not yet in it, `dp` the next data byte.
    const std::uint8_t* fp = flags.data();
    const std::uint8_t* dp = data.data();
    std::uint64_t window = 0;
    int bits = 0;
    auto refill = [&] {
        window |= loadBE64(fp) >> bits;
        fp += (63 - bits) >> 3;
        bits |= 56;
    };
    auto take = [&](int n) {
        window <<= n;
        bits -= n;
    };
    // Whether the window has used flag bits or data bytes that were not in the source.
    auto passedEnd = [&] { return (fp - flagTail) * 8 > bits || dp > dataTail; };

    const std::uint32_t lengthLimit =
        destination.size() < END_MARKER_GAMMA ? static_cast<std::uint32_t>(destination.size()) : END_MARKER_GAMMA;
    // A length code of any size, with at least 50 bits in the window; 0 when its gamma is over
    // the limit.
    auto longLength = [&]() -> std::uint32_t {
        const auto k = static_cast<std::uint32_t>(window >> 62);
        take(2);
        if (k != 0) return k;
        const int pairs = gammaPairs(window);
        if (pairs > MAX_GAMMA_PAIRS) return 0;
        const std::uint32_t g = gammaValue(window, pairs);
        if (g > lengthLimit) return 0;
        take(2 * pairs);
        return g + 2;
    };
    std::size_t lastOffset = 1;
    unsigned catchUp = 0;  // tokens left that take a second flag byte
    // Each step starts with at least TOKEN_BITS bits in the window: a token that took more than
    // the window held after one refill ends with another.
    refill();
    for (;;) {
        if (separator.before(walkLimit)) [[likely]] {
            separator.separateOne(flagTail, dataTail);
            if (catchUp != 0) {
                separator.separateOne(flagTail, dataTail);
                --catchUp;
            }
        } else if (!separator.done()) {
            separateMore(flagTail + MOST_SEPARATED_PER_TOKEN);
        }
        // One test on the common path; with more, the compiler ran out of registers and kept the
        // window in memory, which made every token wait for a store and a load.
        if (const std::ptrdiff_t lead = flagTail - fp; lead < CATCH_UP_LEAD) [[unlikely]] {
            // Once the source is used up the walk takes no more steps, so catchUp stays as it is.
            if (catchUp == 0) catchUp = CATCH_UP_TOKENS;
            if (lead < FLAG_AHEAD && !separator.done()) {
                if (flagLimit - flagTail >= TOP_UP && dataLimit - dataTail >= 8 * TOP_UP + 8) {
                    separateMore(flagTail + TOP_UP);
                    continue;
                }
                // Keep what is not yet read and separate more behind it.
                const std::ptrdiff_t flagsLeft = flagTail - fp;
                const std::ptrdiff_t dataLeft = dataTail - dp;
                std::memmove(flags.data(), fp, static_cast<std::size_t>(flagsLeft));
                std::memmove(data.data(), dp, static_cast<std::size_t>(dataLeft));
                fp = flags.data();
                dp = data.data();
                flagTail = flags.data() + flagsLeft;
                dataTail = data.data() + dataLeft;
                separateMore(flagLimit);
                continue;
            }
        }
        // The lookup reads bits already in the window, so it need not wait for the refill, which
        // only adds bits behind them.
        const std::uint32_t token = TOKENS[window >> (64 - TOKEN_BITS)];
        refill();
        const int taken = static_cast<int>(token & TAKEN_MASK);
        const std::ptrdiff_t room = outEnd - out;
        if (taken != 0) [[likely]] {
            const auto literals = static_cast<std::size_t>((token >> LITERALS_SHIFT) & 0xF);
            if (room >= OUT_AHEAD) [[likely]] {
                std::memcpy(out, dp, 16);
            } else if (literals != 0) {
                if (literals > static_cast<std::size_t>(room)) return malformed();
                std::memcpy(out, dp, literals);
            }
            out += literals;
            dp += literals;
            take(taken);
            if ((token & HAS_MATCH) != 0) {
                // Repeat or explicit offset chosen by selects: both are common and mixed.
                const std::uint32_t g = (token >> GAMMA_SHIFT) & GAMMA_MASK;
                std::uint32_t k = token >> LENGTH_SHIFT;
                if ((token & HAS_LENGTH) == 0) {
                    const std::uint32_t length = LENGTHS[window >> (64 - LENGTH_BITS)];
                    if (length != 0) [[likely]] {
                        take(static_cast<int>(length & 0xF));
                        k = length >> 4;
                    } else {
                        refill();
                        k = longLength();
                        if (k == 0) return malformed();
                        refill();
                    }
                }
                const bool explicitOffset = g != 2;
                const std::size_t given = std::size_t{g - 3} * 256 + *dp + 1;
                dp += explicitOffset ? 1 : 0;
                const std::size_t offset = explicitOffset ? given : lastOffset;
                lastOffset = offset;
                const std::size_t count = std::size_t{k} + 1 + (offset > FAR_MATCH_OFFSET ? 1 : 0);
                if (offset > static_cast<std::size_t>(out - begin) || !copyMatch(out, outEnd, offset, count)) [[unlikely]]
                    return malformed();
                out += count;
            }
        } else if (const int run = std::countl_zero(~window | 1); run != 0) {
            // A literal run longer than the table's: as far as the window goes.
            const auto literals = static_cast<std::size_t>(run < bits ? run : bits);
            if (room >= OUT_AHEAD) {
                for (std::size_t i = 0; i < literals; i += 16) std::memcpy(out + i, dp + i, 16);
            } else {
                if (literals > static_cast<std::size_t>(room)) return malformed();
                std::memcpy(out, dp, literals);
            }
            out += literals;
            dp += literals;
            take(static_cast<int>(literals));
            refill();
        } else {
            // A match with a long code (the end marker among them), its gammas gathered at once.
            take(1);
            const int offsetPairs = gammaPairs(window);
            if (offsetPairs > MAX_GAMMA_PAIRS) return malformed();
            const std::uint32_t g = gammaValue(window, offsetPairs);
            if (g > END_MARKER_GAMMA) return malformed();
            take(2 * offsetPairs);
            std::size_t offset = lastOffset;
            if (g != 2) {
                // g <= 0x1000002 keeps (g - 3) * 256 + 255 within 32 bits.
                const std::uint32_t v = (g - 3) * 256u + *dp++;
                if (v == 0xFFFFFFFFu) {
                    if (passedEnd()) return malformed();  // an end marker made of padding is none
                    return {DecompressStatus::Ok, static_cast<std::size_t>(out - begin)};
                }
                offset = std::size_t{v} + 1;
                lastOffset = offset;
            }
            refill();
            const std::uint32_t k = longLength();
            if (k == 0) return malformed();
            const std::size_t count = std::size_t{k} + 1 + (offset > FAR_MATCH_OFFSET ? 1 : 0);
            if (offset > static_cast<std::size_t>(out - begin) || !copyMatch(out, outEnd, offset, count)) [[unlikely]]
                return malformed();
            out += count;
            refill();
        }
    }
}

}  // namespace zarp
