#include "codec/block_compressor.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "container/zarp_format.h"

namespace zarp {
namespace {

// matchLength, inlined into the searches: most comparisons end within the first eight bytes.
inline __attribute__((always_inline)) std::size_t commonLength(const std::uint8_t* a, const std::uint8_t* b,
                                                             const std::uint8_t* end) {
    const std::size_t limit = static_cast<std::size_t>(end - a);
    std::size_t i = 0;
    while (i + 8 <= limit) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) {
            const std::uint64_t diff = x ^ y;
            if constexpr (std::endian::native == std::endian::little)
                return i + static_cast<std::size_t>(std::countr_zero(diff)) / 8;
            else
                return i + static_cast<std::size_t>(std::countl_zero(diff)) / 8;
        }
        i += 8;
    }
    while (i < limit && a[i] == b[i]) ++i;
    return i;
}

// Sorts positions 0 .. N-2 by (block[p], block[p+1], p): two stable counting passes, the second
// byte first, over positions that start in ascending order.
void sortPositions(std::span<const std::uint8_t> block, std::vector<std::uint16_t>& sorted,
                   std::vector<std::uint16_t>& scratch) {
    const std::size_t count = block.size() - 1;
    sorted.resize(count);
    scratch.resize(count);
    std::array<std::uint32_t, 257> start{};

    for (std::size_t p = 0; p < count; ++p) ++start[block[p + 1] + 1u];
    for (std::size_t c = 0; c < 256; ++c) start[c + 1] += start[c];
    for (std::size_t p = 0; p < count; ++p) scratch[start[block[p + 1]]++] = static_cast<std::uint16_t>(p);

    start.fill(0);
    for (std::size_t p = 0; p < count; ++p) ++start[block[p] + 1u];
    for (std::size_t c = 0; c < 256; ++c) start[c + 1] += start[c];
    for (const std::uint16_t p : scratch) sorted[start[block[p]]++] = p;
}

// A string of flag bits, the first one highest in `value`.
struct Bits {
    std::uint64_t value;
    unsigned count;
};

constexpr Bits operator+(Bits a, Bits b) { return {a.value << b.count | b.value, a.count + b.count}; }

// The bits of g (2 <= g < 2^31) below its top 1 bit, high to low, each followed by a stop bit
// that is 1 only after the last one: the bits spread to the odd places, a 1 at the bottom.
constexpr Bits gammaBits(std::uint32_t g) {
    const unsigned top = static_cast<unsigned>(std::bit_width(g)) - 1;
    std::uint64_t x = g & ((std::uint32_t{1} << top) - 1);
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    x = (x | x << 8) & 0x00FF00FF00FF00FFull;
    x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | x << 2) & 0x3333333333333333ull;
    x = (x | x << 1) & 0x5555555555555555ull;
    return {x << 1 | 1, 2 * top};
}

// Writes the block bit stream into a fixed destination; a write beyond it fails the block.
// Flag bits gather in a register and go to their reserved byte when it is full or at the end.
// A flag byte is reserved where its first bit is written, so the bits of one put() that spill
// into new flag bytes reserve them one after the other at the current position.
class BitWriter {
public:
    explicit BitWriter(std::span<std::uint8_t> destination) : out_(destination.data()), limit_(destination.size()) {}

    // At most 56 bits at a time.
    void put(Bits b) {
        if (count_ == 0 && !reserveFlag()) return;
        bits_ = bits_ << b.count | b.value;
        count_ += b.count;
        while (count_ >= 8) [[unlikely]] {
            count_ -= 8;
            out_[flag_] = static_cast<std::uint8_t>(bits_ >> count_);
            if (count_ == 0 || !reserveFlag()) return;
        }
    }

    void byte(std::uint8_t b) {
        if (pos_ >= limit_) {
            failed_ = true;
            return;
        }
        out_[pos_++] = b;
    }

    // Stores the last flag byte, its unused low bits 0.
    void finish() {
        if (count_ != 0 && !failed_) out_[flag_] = static_cast<std::uint8_t>(bits_ << (8 - count_));
        count_ = 0;
    }

    bool failed() const { return failed_; }
    std::size_t size() const { return pos_; }

private:
    bool reserveFlag() {
        if (pos_ >= limit_) {
            failed_ = true;
            count_ = 0;
            return false;
        }
        flag_ = pos_++;
        return true;
    }

    std::uint8_t* out_;
    std::size_t limit_;
    std::size_t pos_ = 0;
    std::size_t flag_ = 0;
    std::uint64_t bits_ = 0;  // the current flag byte's bits are the low count_ ones
    unsigned count_ = 0;
    bool failed_ = false;
};

// Candidate search with the same result as findLongestMatch. Positions with p's two-byte key are
// chained from the nearest one backwards. Since nearer positions come first, a candidate must be
// strictly longer to win, so a test of the byte at the current best length (of the eight ending
// there, once that many are matched) rules most candidates out.
//
// Once the best length reaches k - 1, only positions sharing p's first k bytes can still win, so
// the walk moves on to the chain of k-byte prefixes below the current candidate. The three-byte
// chain is always there: the nearest two-byte candidate usually wins at once, and in smooth
// pictures most positions share their two-byte key with many that cannot win. Smooth pictures and
// 32-bit pixels still give long chains of three-byte candidates that differ in the fourth byte:
// once a block's candidate visits outnumber the positions passed (by QUICK_VISIT_ALLOWANCE), a
// chain over 4-byte prefixes is added; literal-heavy blocks, with few visits, do not pay for it.
// Some inputs (few byte values, long equal prefixes that end in a difference) still give long
// chains of candidates that can never win; once a block has cost more candidate visits than its
// size times VISIT_BUDGET_PER_BYTE, chains over 8, 16 and 32-byte prefixes are added. The result
// stays the same; only positions that cannot win are left out.
class MatchFinder {
public:
    // A plain pair, no optional: it comes back in registers. Length 0 means no match.
    struct Found {
        std::size_t position = 0;
        std::size_t length = 0;
    };

    explicit MatchFinder(std::span<const std::uint8_t> block) : block_(block) {
        if (block.size() < 2) return;
        const std::uint8_t* b = block.data();
        // Keys from 16-bit loads: any one-to-one key of the two bytes gives the same chains.
        chain(0, block.size() - 1, [b](std::size_t p) { return load16(b + p); }, 16);
        chain(1, within(3), [b](std::size_t p) {
            return fold((load16(b + p) | (std::uint64_t{b[p + 2]} << 16)) * M1, THREE_BYTE_HASH_BITS);
        }, THREE_BYTE_HASH_BITS);
        budget_ = VISIT_BUDGET_PER_BYTE * block.size() + 512;
    }

    Found find(std::size_t p) {
        const std::size_t n = block_.size();
        if (p + 1 >= n) return {};
        if (levels_ == 2 && visits_ > p + QUICK_VISIT_ALLOWANCE) addFourBytePrefixChain();
        if (levels_ == 3 && visits_ > budget_) addLongPrefixChains();
        const std::uint8_t* const b = block_.data();
        const std::size_t longest = n - p;

        // A run of one byte value at p, ended by another value x before the block end: a match
        // longer than the run must end an earlier run of the same value just before an x. Those
        // positions have p's two-byte key at the run's last byte, a short chain even where the
        // value fills most of the block; if none of them wins, no position beats the run length.
        std::size_t cap = longest;
        if (b[p + 1] == b[p]) {
            const std::size_t run = 2 + commonLength(b + p + 2, b + p + 1, b + n);
            if (run >= RUN_MIN && run < longest && runSearchesGivenUp_ < RUN_GIVE_UPS) {
                if (const std::optional<Found> longer = findPastRun(p, run)) {
                    if (longer->length != 0) return *longer;
                    // The nearest position starting the run is the one just before p, when it can.
                    if (p > 0 && b[p - 1] == b[p]) return {p - 1, run};
                    cap = run;
                }
            }
        }

        Found best;
        std::size_t level = 0;
        const std::uint16_t* previous = previous_[0];
        std::size_t link = previous[p];
        // Where the three-byte walk starts, loaded now so the move to it need not wait for it.
        const std::size_t threeByteHead = previous_[1][p];
        std::size_t visits = 0;
        while (link != 0) {
            const std::size_t q = link - 1;
            ++visits;
            link = previous[q];
            // A winner must hold p's first best.length + 1 bytes: the 8 that end there rule out
            // most candidates at once, the last one alone when fewer are known.
            if (best.length >= 7) {
                if (load64(b + q + best.length - 7) != load64(b + p + best.length - 7)) continue;
            } else if (best.length >= 2 && b[q + best.length] != b[p + best.length]) {
                continue;
            }
            const std::size_t len = commonLength(b + p, b + q, b + n);
            const std::size_t far = p - q > FAR_MATCH_OFFSET ? 1 : 0;
            if (len > best.length && len > 1 + far) {
                best.position = q;
                best.length = len;
                if (len >= cap) break;
                // Every later winner shares p's first len + 1 bytes: follow the longest chain
                // that still holds all of them, from below q (the positions above were seen).
                bool moved = false;
                while (level + 1 < levels_ && len + 1 >= PREFIX[level + 1] && p + PREFIX[level + 1] <= n) {
                    ++level;
                    moved = true;
                }
                if (moved) {
                    previous = previous_[level];
                    if (len >= PREFIX[level]) {
                        // q holds p's whole prefix, so it is on p's chain: the walk goes on below it.
                        link = previous[q];
                    } else {
                        link = level == 1 ? threeByteHead : previous[p];
                        while (link != 0 && link - 1 >= q) link = previous[link - 1];
                    }
                }
            }
        }
        visits_ += visits;
        return best;
    }

private:
    static constexpr std::size_t QUICK_VISIT_ALLOWANCE = 512;
    static constexpr std::size_t VISIT_BUDGET_PER_BYTE = 4;
    static constexpr std::array<std::size_t, 6> PREFIX = {2, 3, 4, 8, 16, 32};
    static constexpr std::uint64_t M1 = 0x9E3779B97F4A7C15ull, M2 = 0xC2B2AE3D27D4EB4Full;
    // Runs this long take the run search; shorter ones are cheap for the chain walk.
    static constexpr std::size_t RUN_MIN = 3;
    static constexpr std::size_t RUN_VISIT_LIMIT = 64;
    // A block where the run search keeps giving up (few byte values) stops trying it.
    static constexpr std::size_t RUN_GIVE_UPS = 16;

    // The longest, nearest match longer than the run of `run` equal bytes at p (p + run < block
    // size), a match of length 0 if there is none, or nothing when the search gave up after
    // RUN_VISIT_LIMIT candidates (few byte values make the chain long; the plain walk then
    // decides). A winner q ends such a run right before the same byte as p's run: the two-byte key
    // at q + run - 1 is the one at p + run - 1, whose chain lists them nearest first.
    std::optional<Found> findPastRun(std::size_t p, std::size_t run) {
        const std::uint8_t* const b = block_.data();
        const std::size_t n = block_.size();
        const std::uint16_t* const previous = previous_[0];
        Found best;
        std::size_t atLeast = run;
        std::size_t visits = 0;
        for (std::size_t link = previous[p + run - 1]; link != 0; link = previous[link - 1]) {
            const std::size_t end = link - 1;
            if (end + 1 < run) break;  // earlier ones are nearer the block start still
            if (++visits > RUN_VISIT_LIMIT) {
                visits_ += visits;
                ++runSearchesGivenUp_;
                return std::nullopt;
            }
            const std::size_t q = end + 1 - run;
            if (b[q] != b[p] || b[q + atLeast] != b[p + atLeast]) continue;
            const std::size_t len = commonLength(b + p, b + q, b + n);
            if (len > atLeast) {
                best = {q, len};
                atLeast = len;
                if (len == n - p) break;
            }
        }
        visits_ += visits;
        return best;
    }

    static std::uint32_t load16(const std::uint8_t* p) {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    static std::uint64_t load64(const std::uint8_t* p) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    // A stream block holds at most 8192 bytes; a larger block only gets longer chains.
    static constexpr int HASH_BITS = 13;
    // The three-byte chain is walked at nearly every position. With 13 bits, most of a block's
    // positions share their hash with an earlier one of other bytes, and in literal-heavy blocks
    // those candidates (skipped or rejected one by one, each step a branch that often guesses
    // wrong) cost more than clearing 64 KiB of heads: photo-like blocks compress 11% faster.
    static constexpr int THREE_BYTE_HASH_BITS = 15;
    static std::size_t fold(std::uint64_t h, int bits = HASH_BITS) { return static_cast<std::size_t>(h >> (64 - bits)); }
    // Positions that have k bytes from them on.
    std::size_t within(std::size_t k) const { return block_.size() >= k ? block_.size() - k + 1 : 0; }

    // Links every position below `count` to the previous one with the same key (plus one, 0 for
    // none); keys have keyBits bits. Longer prefixes are hashed to keyBits: a shared hash without
    // a shared prefix only adds candidates, which the comparison then rejects. Two-byte keys are
    // used whole, so their chains hold no such candidates; clearing their 128 KiB of heads costs
    // less than visiting them.
    template <typename Key>
    void chain(std::size_t level, std::size_t count, Key key, int keyBits = HASH_BITS) {
        thread_local std::vector<std::uint16_t> heads(std::size_t{1} << 16);
        std::fill(heads.begin(), heads.begin() + (std::ptrdiff_t{1} << keyBits), 0);
        // The links live on from block to block, so a block neither allocates nor clears them.
        thread_local std::array<std::vector<std::uint16_t>, PREFIX.size()> links;
        auto& previous = links[level];
        if (previous.size() < block_.size()) previous.resize(block_.size());
        previous_[level] = previous.data();
        std::uint16_t* const head = heads.data();
        for (std::size_t p = 0; p < count; ++p) {
            std::uint16_t& slot = head[key(p)];
            previous[p] = slot;
            slot = static_cast<std::uint16_t>(p + 1);
        }
        std::fill(previous.begin() + static_cast<std::ptrdiff_t>(count),
                  previous.begin() + static_cast<std::ptrdiff_t>(block_.size()), 0);
    }

    // Chains over hashes of longer prefixes; a shared hash without a shared prefix only adds
    // candidates, which the comparison then rejects.
    void addFourBytePrefixChain() {
        const std::uint8_t* b = block_.data();
        chain(2, within(4), [b](std::size_t p) {
            std::uint32_t v;
            std::memcpy(&v, b + p, 4);
            return fold(v * M1);
        });
        levels_ = 3;
    }

    void addLongPrefixChains() {
        const std::uint8_t* b = block_.data();
        chain(3, within(8), [b](std::size_t p) { return fold(load64(b + p) * M1); });
        chain(4, within(16), [b](std::size_t p) { return fold(load64(b + p) * M1 ^ load64(b + p + 8) * M2); });
        chain(5, within(32), [b](std::size_t p) {
            return fold((load64(b + p) * M1 ^ load64(b + p + 8) * M2) * M1 ^ (load64(b + p + 16) * M1 ^ load64(b + p + 24) * M2));
        });
        levels_ = PREFIX.size();
    }

    std::span<const std::uint8_t> block_;
    std::array<const std::uint16_t*, PREFIX.size()> previous_{};  // per level, block size entries
    std::size_t levels_ = 2;
    std::size_t visits_ = 0;
    std::size_t budget_ = 0;
    std::size_t runSearchesGivenUp_ = 0;
};

}  // namespace

void buildMatchIndex(std::span<const std::uint8_t> block, MatchIndex& index) {
    index.block = block;
    index.first.fill(0);
    if (block.size() < 2) {
        index.sorted.clear();
        return;
    }
    std::vector<std::uint16_t> scratch;
    sortPositions(block, index.sorted, scratch);
    for (std::size_t i = 0; i < index.sorted.size(); ++i) {
        const std::uint8_t c = block[index.sorted[i]];
        if (i == 0 || block[index.sorted[i - 1]] != c) index.first[c] = static_cast<std::uint16_t>(i);
    }
}

MatchIndex buildMatchIndex(std::span<const std::uint8_t> block) {
    MatchIndex index;
    buildMatchIndex(block, index);
    return index;
}

Match findLongestMatch(const MatchIndex& index, std::size_t p) {
    const auto& b = index.block;
    const auto& s = index.sorted;
    if (p + 1 >= b.size()) return {};
    const std::uint8_t c0 = b[p];
    const std::uint8_t c1 = b[p + 1];
    std::size_t i = index.first[c0];
    // first[] is 0 for unused values, so the first byte is checked here as well.
    while (i < s.size() && b[s[i]] == c0 && b[s[i] + 1] != c1) ++i;
    Match best;
    for (; i < s.size(); ++i) {
        const std::size_t q = s[i];
        if (b[q] != c0 || b[q + 1] != c1 || q >= p) break;
        const std::size_t len = commonLength(b.data() + p, b.data() + q, b.data() + b.size());
        const std::size_t far = p - q > FAR_MATCH_OFFSET ? 1 : 0;
        if (len >= best.length && len > 1 + far) {
            best.position = q;
            best.length = len;
        }
    }
    return best;
}

std::size_t matchLength(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* end) {
    return commonLength(a, b, end);
}

std::optional<std::size_t> compressBlock(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                                         TokenTrace* trace) {
    // The last byte of the destination is never used: a block must end before it.
    if (destination.empty()) return std::nullopt;
    return compressBlockWithin(source, destination.first(destination.size() - 1), trace);
}

std::optional<std::size_t> compressBlockWithin(std::span<const std::uint8_t> source,
                                               std::span<std::uint8_t> destination, TokenTrace* trace) {
    const std::size_t n = source.size();
    if (n > MAX_COMPRESSOR_BLOCK) return std::nullopt;
    const std::size_t traceMark = trace ? trace->mark() : 0;
    if (trace) trace->newBlock();

    const std::uint8_t* const b = source.data();
    MatchFinder finder(source);
    BitWriter out(destination);
    std::size_t p = 0;
    std::size_t runStart = 0;
    bool runPending = true;
    std::size_t lastOffset = 1;

    // Inlined: as a call of its own it would keep the writer's state in memory for the whole loop.
    auto emitRun = [&](std::size_t end) __attribute__((always_inline)) {
        if (trace && end > runStart) trace->literalRun(source.subspan(runStart, end - runStart));
        for (std::size_t i = runStart; i < end; ++i) {
            out.put({1, 1});
            out.byte(b[i]);
        }
        runPending = false;
    };

    while (p < n && !out.failed()) {
        const MatchFinder::Found found = finder.find(p);
        std::size_t best = found.length;
        std::size_t offset = p - found.position;

        const std::size_t rep = p < lastOffset || b[p] != b[p - lastOffset] ? 0 : commonLength(b + p, b + p - lastOffset, b + n);
        if ((rep > 2 || lastOffset <= FAR_MATCH_OFFSET) && (rep == best || (rep + 1 >= best && best > 2))) {
            offset = lastOffset;
            best = rep;
        }

        if (best == 0) {
            if (!runPending) {
                runStart = p;
                runPending = true;
            }
            ++p;
            continue;
        }
        if (runPending) emitRun(p);
        p += best;

        const bool repeat = offset == lastOffset;
        const std::size_t far = offset > FAR_MATCH_OFFSET ? 1 : 0;
        if (trace) trace->match(offset, best, repeat);
        const std::size_t m = best - far;
        // Length 2 to 4 as two bits, longer ones as 00 and the gamma code of m - 3.
        const Bits length = m >= 5 ? Bits{0, 2} + gammaBits(static_cast<std::uint32_t>(m - 3)) : Bits{m - 1, 2};
        if (repeat) {
            out.put(Bits{0, 1} + gammaBits(2) + length);
        } else {
            out.put(Bits{0, 1} + gammaBits(static_cast<std::uint32_t>((offset - 1) / 256 + 3)));
            out.byte(static_cast<std::uint8_t>((offset - 1) % 256));
            out.put(length);
            lastOffset = offset;
        }
    }
    if (runPending) emitRun(n);

    out.put(Bits{0, 1} + gammaBits(END_MARKER_GAMMA));
    out.byte(0xFF);
    out.finish();

    if (out.failed()) {
        if (trace) trace->rollback(traceMark);
        return std::nullopt;
    }
    return out.size();
}

}  // namespace zarp
