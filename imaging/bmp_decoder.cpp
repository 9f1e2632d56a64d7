// Not written yet: refuses every input until the decoder lands.
#include "imaging/decoded_frame.h"

namespace zarp::imaging {

DecodeResult decodeBmp(std::span<const std::uint8_t>, const DecodeLimits&, DecodedFrame&) {
    return DecodeResult::Malformed;
}

}  // namespace zarp::imaging
