// The DoAction blocks of a movie's first frame, read from the file's bytes without the display: what
// the script benchmark runs. Trusts nothing: every length is checked against the bytes there are.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace script_bench {

struct FirstFrameActions {
    int version = 0;  // the header's version byte
    std::vector<std::vector<std::uint8_t>> blocks;  // DoAction bodies in tag order
    std::string error;  // empty when the file was read
};

// Reads an FWS or CWS (zlib after the 8-byte header) file.
FirstFrameActions readFirstFrameActions(std::span<const std::uint8_t> file);

}  // namespace script_bench
