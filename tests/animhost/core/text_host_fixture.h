// A host with its text services running and a white frame buffer attached, reached by the
// callbacks through a PlayerInstance whose host data is the host, as the player would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "animhost/core/host_callbacks.h"
#include "animhost/core/host_instance.h"

class TextHost : public ::testing::Test {
protected:
    static constexpr std::int32_t kWidth = 240;
    static constexpr std::int32_t kHeight = 120;

    void SetUp() override {
        host.codePage = 1252;
        host.codePageClass = 1;
        ASSERT_EQ(host.text.init(host.codePageClass), zarp::animhost::TextStatus::Ok);
        pixels.assign(static_cast<std::size_t>(kWidth) * kHeight, 0xFFFFFFFFu);
        ASSERT_EQ(host.text.attachFrameBuffer(pixels.data(), kWidth, kHeight, kWidth * 4), zarp::animhost::TextStatus::Ok);
    }

    static PlayerText utf16(const std::u16string& text, std::int32_t count = -1) {
        return PlayerText{text.c_str(), TEXT_ENCODING_UTF16,
                          count < 0 ? static_cast<std::int32_t>(text.size()) : count};
    }

    std::uint32_t pixel(std::int32_t x, std::int32_t y) const {
        return pixels[static_cast<std::size_t>(y) * kWidth + x];
    }

    zarp::animhost::HostInstance host;
    PlayerInstance player{nullptr, &host};
    std::vector<std::uint32_t> pixels;
};
