// Band-by-band frame decoding against whole-frame decoding.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "container_fixture.h"
#include "reader/frame_decoder.h"

namespace zarp {
namespace {

using testing::Bytes;
using testing::container;
using testing::pixelStream;
using testing::printedBy;

// Collects the bands into a whole frame and records how they came: either decoded into its own
// storage (inPlace) or left in the decoder's buffer.
class CollectingSink final : public FrameRowSink {
public:
    explicit CollectingSink(bool inPlace) : inPlace_(inPlace) {}
    bool start(const FrameShape& shape) override {
        shape_ = shape;
        frame.assign(static_cast<std::size_t>(shape.width) * static_cast<std::size_t>(shape.height), 0xDEADBEEFu);
        return true;
    }
    std::span<std::uint32_t> openBand(std::int32_t firstRow, std::int32_t rows) override {
        EXPECT_FALSE(open_) << "a band opened before the last one was closed";
        EXPECT_EQ(firstRow, nextRow_) << "bands out of order";
        open_ = true;
        bandRows.push_back(rows);
        if (!inPlace_) return {};
        const auto w = static_cast<std::size_t>(shape_.width);
        return std::span<std::uint32_t>(frame).subspan(static_cast<std::size_t>(firstRow) * w,
                                                        static_cast<std::size_t>(rows) * w);
    }
    void closeBand(std::int32_t firstRow, std::span<const std::uint32_t> rows, bool complete) override {
        EXPECT_TRUE(open_);
        open_ = false;
        const auto w = static_cast<std::size_t>(shape_.width);
        EXPECT_EQ(rows.size() % w, 0u);
        nextRow_ = firstRow + static_cast<std::int32_t>(rows.size() / w);
        if (!complete) ++incomplete;
        if (!inPlace_) std::copy(rows.begin(), rows.end(), frame.begin() + static_cast<std::ptrdiff_t>(firstRow * w));
    }

    std::vector<std::uint32_t> frame;
    std::vector<std::int32_t> bandRows;
    int incomplete = 0;

private:
    bool inPlace_;
    bool open_ = false;
    std::int32_t nextRow_ = 0;
    FrameShape shape_;
};

Bytes storedValues(std::size_t count, std::size_t bytesPerValue) {
    Bytes raw(count * bytesPerValue);
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 11);
    return raw;
}

// Every format and byte order, frames narrow and wide (wide rows are reported per row, and their
// blocks end between bands), bands of one row, of a count that divides neither the height nor the
// rows per block, and of the whole frame; bands in the sink's storage and in the decoder's.
TEST(FrameBands, EveryBandingGivesTheWholeFrameAndItsMessages) {
    struct Format {
        const char* tag;
        char order;
        std::size_t bytesPerValue;
    };
    const Format formats[] = {{"565 ", 'B', 2}, {"565 ", 'L', 2}, {"55X5", 'B', 2},
                              {"55X5", 'L', 2}, {"ARGB", 'B', 4}, {"ARGB", 'L', 4}};
    const std::uint32_t height = 23;
    for (const Format& f : formats) {
        for (const std::uint32_t width : {7u, 257u}) {
            const Bytes raw = storedValues(width * height, f.bytesPerValue);
            const Bytes file = container(width, height, {{"BMP0", pixelStream(f.tag, f.order, raw, width * f.bytesPerValue)}});
            std::optional<DecodedFrame> whole;
            const std::string wholePrinted = printedBy([&] { whole = decodeFrame(file, 0); });
            ASSERT_TRUE(whole);
            for (const std::uint32_t bandRows : {1u, 5u, height}) {
                for (const bool inPlace : {true, false}) {
                    SCOPED_TRACE(::testing::Message() << f.tag << f.order << " width " << width << " band " << bandRows
                                                      << (inPlace ? " in place" : " aside"));
                    CollectingSink sink(inPlace);
                    std::optional<FrameShape> shape;
                    const std::string printed = printedBy(
                        [&] { shape = decodeFrameRows(file, 0, sink, static_cast<std::int32_t>(bandRows * width)); });
                    ASSERT_TRUE(shape);
                    EXPECT_EQ(shape->width, static_cast<std::int32_t>(width));
                    EXPECT_EQ(shape->height, static_cast<std::int32_t>(height));
                    EXPECT_EQ(sink.frame, whole->pixels);
                    EXPECT_EQ(printed, wholePrinted);
                    EXPECT_EQ(sink.incomplete, 0);
                    EXPECT_EQ(sink.bandRows.size(), (height + bandRows - 1) / bandRows);
                    EXPECT_EQ(sink.bandRows.back(), static_cast<std::int32_t>(height - (sink.bandRows.size() - 1) * bandRows));
                }
            }
        }
    }
}

// Little-endian "ARGB" rows that no block holds end the decode inside a band: that band is closed
// as incomplete, the bands before it were delivered whole, and the message is the whole-frame one.
TEST(FrameBands, DecodeEndingInsideABandClosesIt) {
    const std::uint32_t width = 3, height = 9;
    const Bytes raw = storedValues(width * height, 4);
    // One block of the first four rows; rows 4 to 8 are missing.
    const Bytes file = container(
        width, height,
        {{"BMP0", testing::streamWithBlocks("ARGB", 'L', 48, {testing::literalBlock(std::span(raw).first(4 * width * 4))})}});
    CollectingSink sink(true);
    std::optional<FrameShape> shape;
    const std::string printed = printedBy([&] { shape = decodeFrameRows(file, 0, sink, 3 * width); });
    EXPECT_FALSE(shape);
    EXPECT_EQ(printed, "[BRISKO] assertion: ZarpDrawer, line 557");
    EXPECT_EQ(sink.bandRows, (std::vector<std::int32_t>{3, 3}));
    EXPECT_EQ(sink.incomplete, 1);
    EXPECT_TRUE(std::equal(sink.frame.begin(), sink.frame.begin() + 3 * width,
                           reinterpret_cast<const std::uint32_t*>(raw.data())));
}

// A sink that refuses the frame stops the decode before any band.
TEST(FrameBands, SinkThatGivesUpGetsNoBands) {
    class Refusing final : public FrameRowSink {
    public:
        bool start(const FrameShape&) override { return false; }
        std::span<std::uint32_t> openBand(std::int32_t, std::int32_t) override {
            ADD_FAILURE() << "band after refusal";
            return {};
        }
        void closeBand(std::int32_t, std::span<const std::uint32_t>, bool) override {}
    } sink;
    const Bytes file = container(2, 2, {{"BMP0", pixelStream("565 ", 'B', storedValues(4, 2), 4)}});
    EXPECT_FALSE(decodeFrameRows(file, 0, sink));
}

// Into caller-owned pixels: the whole frame and nothing after it, or nothing at all when they are
// too few.
TEST(FrameBands, IntoCallerPixels) {
    const Bytes file = container(5, 4, {{"BMP0", pixelStream("55X5", 'L', storedValues(20, 2), 10)}});
    const auto whole = decodeFrame(file, 0);
    ASSERT_TRUE(whole);
    std::vector<std::uint32_t> pixels(21, 7);
    const auto shape = decodeFrameInto(file, 0, pixels);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->width, 5);
    EXPECT_EQ(shape->height, 4);
    EXPECT_TRUE(std::equal(whole->pixels.begin(), whole->pixels.end(), pixels.begin()));
    EXPECT_EQ(pixels[20], 7u);
    std::vector<std::uint32_t> few(19, 7);
    EXPECT_FALSE(decodeFrameInto(file, 0, few));
    EXPECT_EQ(few, std::vector<std::uint32_t>(19, 7));
}

}  // namespace
}  // namespace zarp
