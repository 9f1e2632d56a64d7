// Compresses the input (up to one 8192-byte block), checks the tokens against the plain greedy
// search, decodes the block again and aborts on any difference.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec/block_compressor.h"
#include "codec/block_decompressor.h"
#include "tests/codec/reference_compressor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> raw(data, data + std::min<std::size_t>(size, 8192));
    std::vector<std::uint8_t> stream(zarp::maxCompressedBlockSize(raw.size()) + 1);
    const auto length = zarp::compressBlock(raw, stream, nullptr);
    if (!length) std::abort();
    stream.resize(*length);
    if (stream != zarp::test::referenceCompress(raw)) std::abort();

    std::vector<std::uint8_t> out(raw.size());
    const auto r = zarp::decompressBlock(stream, out);
    if (r.status != zarp::DecompressStatus::Ok || r.written != raw.size() || out != raw) std::abort();

    // Within the raw size it must fail exactly when the stream does not shrink.
    std::vector<std::uint8_t> tight(raw.size());
    if (zarp::compressBlock(raw, tight, nullptr).has_value() != (*length + 1 <= raw.size())) std::abort();
    return 0;
}
