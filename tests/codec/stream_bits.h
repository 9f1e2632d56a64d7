// Test-side writer of block bit streams, written straight from the grammar and independent of
// the compressor, so decoder tests can build any token sequence, valid or not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarp::test {

class StreamBits {
public:
    void bit(unsigned b) {
        if (mask_ == 0) {
            flagPos_ = out_.size();
            out_.push_back(0);
            mask_ = 0x80;
        }
        if (b) out_[flagPos_] = static_cast<std::uint8_t>(out_[flagPos_] | mask_);
        mask_ >>= 1;
    }
    void byte(std::uint8_t b) { out_.push_back(b); }

    // Bits of g below its top 1 bit, high to low, each followed by a stop bit (1 after the last).
    void gamma(std::uint64_t g) {
        int top = 63;
        while (((g >> top) & 1) == 0) --top;
        for (int i = top - 1; i >= 0; --i) {
            bit(static_cast<unsigned>((g >> i) & 1));
            bit(i == 0 ? 1 : 0);
        }
    }

    void literal(std::uint8_t b) {
        bit(1);
        byte(b);
    }

    // Length code k = count - 1 (count >= 2): two bits for 1..3, else 0,0 and gamma(k - 2).
    void lengthCode(std::uint64_t count) {
        const std::uint64_t k = count - 1;
        if (k >= 4) {
            bit(0);
            bit(0);
            gamma(k - 2);
        } else {
            bit(static_cast<unsigned>(k >> 1));
            bit(static_cast<unsigned>(k & 1));
        }
    }

    // `count` is the copy count the length code states; the decoder adds one for far offsets.
    void explicitMatchCount(std::uint64_t offset, std::uint64_t count) {
        bit(0);
        gamma(((offset - 1) >> 8) + 3);
        byte(static_cast<std::uint8_t>((offset - 1) & 0xFF));
        lengthCode(count);
    }
    void repeatMatchCount(std::uint64_t count) {
        bit(0);
        gamma(2);
        lengthCode(count);
    }

    void endMarker() {
        bit(0);
        gamma(0x1000002);
        byte(0xFF);
    }

    const std::vector<std::uint8_t>& bytes() const { return out_; }

private:
    std::vector<std::uint8_t> out_;
    std::size_t flagPos_ = 0;
    unsigned mask_ = 0;
};

}  // namespace zarp::test
