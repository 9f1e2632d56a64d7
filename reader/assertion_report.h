// The reader's report of a malformed container: "[BRISKO] assertion: ZarpDrawer, line N" on standard output.
#pragma once

namespace zarp {

// The source name every reader assertion carries; Java-side tools match on it.
inline constexpr const char* READER_SOURCE_NAME = "ZarpDrawer";

// The line numbers are part of the message format that existing log readers look for.
enum AssertionLine : int {
    LINE_BAD_HEADER = 243,         // magic does not match or the file holds no more than the header
    LINE_WIDE_ROW_EXPANDED = 399,  // a row wider than 256 pixels is expanded
    LINE_WIDE_ROW_SWAPPED = 452,   // a row wider than 256 pixels is byte-swapped
    LINE_STREAM_CODER = 489,       // pixel stream bytes 4..6 are not "UCL"
    LINE_BYTE_ORDER = 490,         // byte-order letter neither 'L' nor 'B'
    LINE_FORMAT_TAG = 515,         // unknown pixel format tag (ends the decode)
    LINE_BLOCK_SIZE = 519,         // nominal block size above 8192
    LINE_NO_FRAME = 531,           // no frame chunk for the requested index (ends the decode)
    LINE_ROW_MISSING = 557,        // a row is needed that the block buffer does not hold (ends the decode)
    LINE_DISPLAY_MODE = 584,       // display mode asked of an unknown format
    LINE_OUTPUT_PIXEL = 600,       // output pixel size asked of an unknown format
};

// Prints the message with no line break after it (buffered: a wide frame reports every row, so
// callers flush once when they are done). Thread-safe (one fwrite per message).
void reportAssertion(int line);

}  // namespace zarp
