// Stored shared-object bytes as the player reads them back from the host's disk: whatever they
// hold, decoding ends in a status; a document that decodes writes again, and what it writes reads
// back and writes the same bytes a second time.
#include <cstdint>
#include <cstdlib>

#include "player/display/amf0_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace player::amf0;
    const DecodeResult first = decode({data, size});
    if (first.status != DecodeStatus::Ok) {
        if (!first.document.members.empty() || !first.document.complexes.empty()) std::abort();
        return 0;
    }
    for (const Complex& c : first.document.complexes) {
        for (const Member& m : c.members) {
            if (m.value.type == Value::Type::Complex && m.value.complex >= first.document.complexes.size()) std::abort();
        }
    }
    const EncodeResult written = encode(first.document);
    if (written.status == EncodeStatus::TooManyObjects) return 0;
    if (written.status != EncodeStatus::Ok) std::abort();
    const DecodeResult second = decode(written.bytes);
    if (second.status != DecodeStatus::Ok) std::abort();
    const EncodeResult again = encode(second.document);
    if (again.status != EncodeStatus::Ok || again.bytes != written.bytes) std::abort();
    return 0;
}
