// Bounds-checked readers over bytes that come from a movie file. A read past the end yields zeros
// and sets a sticky failure flag, so a parser can read a whole record and check once. Nothing here
// trusts the input; a reader never reads outside its span.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace player {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool ok() const { return ok_; }
    void fail() { ok_ = false; }
    std::size_t left() const { return bytes_.size() - pos_; }
    std::size_t position() const { return pos_; }
    std::span<const std::uint8_t> rest() const { return bytes_.subspan(pos_); }
    std::span<const std::uint8_t> all() const { return bytes_; }

    std::uint8_t u8() {
        if (left() < 1) return failed();
        return bytes_[pos_++];
    }
    std::uint16_t u16() {
        if (left() < 2) return failed();
        const auto value = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
        pos_ += 2;
        return value;
    }
    std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32() {
        if (left() < 4) return failed();
        const std::uint32_t value = static_cast<std::uint32_t>(bytes_[pos_]) |
                                    (static_cast<std::uint32_t>(bytes_[pos_ + 1]) << 8) |
                                    (static_cast<std::uint32_t>(bytes_[pos_ + 2]) << 16) |
                                    (static_cast<std::uint32_t>(bytes_[pos_ + 3]) << 24);
        pos_ += 4;
        return value;
    }
    // Bytes up to a 0 byte, which is consumed; a string without terminator fails.
    std::string string() {
        std::string out;
        while (pos_ < bytes_.size()) {
            const auto c = static_cast<char>(bytes_[pos_++]);
            if (c == 0) return out;
            out.push_back(c);
        }
        ok_ = false;
        return out;
    }
    std::span<const std::uint8_t> take(std::size_t count) {
        if (left() < count) {
            ok_ = false;
            pos_ = bytes_.size();
            return {};
        }
        auto out = bytes_.subspan(pos_, count);
        pos_ += count;
        return out;
    }
    void skip(std::size_t count) { take(count); }
    void seek(std::size_t position) {
        if (position > bytes_.size()) {
            ok_ = false;
            position = bytes_.size();
        }
        pos_ = position;
    }

private:
    std::uint8_t failed() {
        ok_ = false;
        pos_ = bytes_.size();
        return 0;
    }
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Bit fields, most significant bit first, starting at a byte position of a span.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes, std::size_t bytePosition = 0)
        : bytes_(bytes), bit_(bytePosition * 8) {}

    bool ok() const { return ok_; }
    // Unsigned field of up to 32 bits; wider counts fail.
    std::uint32_t ub(unsigned count) {
        if (count > 32 || bit_ + count > bytes_.size() * 8) {
            ok_ = false;
            bit_ = bytes_.size() * 8;
            return 0;
        }
        std::uint32_t out = 0;
        for (unsigned i = 0; i < count; ++i, ++bit_) {
            out = (out << 1) | ((bytes_[bit_ / 8] >> (7 - bit_ % 8)) & 1u);
        }
        return out;
    }
    std::int32_t sb(unsigned count) {
        const std::uint32_t raw = ub(count);
        if (count == 0 || count > 32) return 0;
        if (count < 32 && ((raw >> (count - 1)) & 1u)) return static_cast<std::int32_t>(raw | ~((1u << count) - 1u));
        return static_cast<std::int32_t>(raw);
    }
    // 16.16 fixed point as a float.
    float fb(unsigned count) { return static_cast<float>(sb(count)) / 65536.0f; }
    bool flag() { return ub(1) != 0; }
    // Moves to the next byte boundary and returns that byte position.
    std::size_t align() {
        bit_ = (bit_ + 7) / 8 * 8;
        return bit_ / 8;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t bit_;
    bool ok_ = true;
};

}  // namespace player
