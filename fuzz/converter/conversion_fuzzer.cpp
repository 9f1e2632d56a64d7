// Any bytes through the conversion pipeline. A produced container must parse, and every frame must
// decompress to exactly the packed rows the encoder compressed.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "converter/conversion_pipeline.h"
#include "tests/converter/container_walk.h"

namespace {

class QuietConsole final : public zarp::ConsoleOutput {
public:
    void write(std::string_view) override {}
    void flush() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietConsole console;
    zarp::NullTraceSink nowhere;
    zarp::TokenTrace trace(nowhere);
    zarp::ConversionContext context(console, &trace);
    context.maxPixels = std::size_t{1} << 18;  // keeps each run small and quick
    std::vector<std::vector<std::uint8_t>> packed;
    context.packedFrames = &packed;
    for (bool littleEndian : {false, true}) {
        packed.clear();
        const auto container = zarp::convertImageData(context, std::span<const std::uint8_t>(data, size), littleEndian,
                                                      "fuzz", "fuzz", "no-such-folder/fuzz.png");
        if (!container) continue;
        const auto walked = zarp::test::walkContainer(*container);
        if (!walked) std::abort();
        std::size_t frame = 0;
        for (const auto& chunk : walked->chunks) {
            if (chunk.id != "BMP0") continue;
            const auto raw = zarp::test::decompressPixelStream(chunk.data);
            if (frame >= packed.size() || !raw || *raw != packed[frame]) std::abort();
            ++frame;
        }
        if (frame != packed.size() || frame == 0) std::abort();
    }
    return 0;
}
