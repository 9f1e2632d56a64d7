// animsnap's command line: the movie, where its pictures go, the frame size, which frames and where
// the movie's trace lines go.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace animsnap {

inline constexpr std::int32_t DEFAULT_WIDTH = 320;
inline constexpr std::int32_t DEFAULT_HEIGHT = 240;
inline constexpr std::int32_t DEFAULT_MEMORY_KB = 32768;
inline constexpr std::int32_t MAX_FRAME_NUMBER = 65535;  // a movie counts its frames in 16 bits

struct SnapOptions {
    std::string moviePath;
    std::string outputPath;
    std::int32_t width = DEFAULT_WIDTH;
    std::int32_t height = DEFAULT_HEIGHT;
    std::int32_t firstFrame = 1;  // frames count from 1: frame N is what step N shows
    std::int32_t lastFrame = 1;   // may lie past the movie's frame count: scripts keep a movie going
    bool throughLastFrame = false;  // --frames all: lastFrame is the movie's frame count
    bool numberedFiles = false;   // --frames: one file per frame, named by frameFileName
    std::int32_t memoryKB = DEFAULT_MEMORY_KB;
    std::string tracePath;  // --trace: the file for the movie's trace lines; empty for none
};

struct ParsedCommandLine {
    std::optional<SnapOptions> options;  // set when the arguments describe a run
    bool helpWanted = false;             // --help or -h given
    std::string error;                   // why there is neither, for the user
};

// Examines the arguments after the program name. Two positional arguments (movie, output picture);
// --size WxH, --frame N, --frames A-B or all, --memory KB and --trace FILE, each with its value as the
// next argument; --frame and --frames exclude each other. Sizes and memory are checked against the
// host's limits.
// --help or -h anywhere asks for help and nothing else. Pure; trusts nothing about the texts.
ParsedCommandLine parseCommandLine(std::span<const std::string_view> arguments);

std::string usageText();

// The picture for one frame of a --frames run: "out.png" gives "out-0005.png" for frame 5; an output
// without extension gets ".png".
std::filesystem::path frameFileName(const std::filesystem::path& output, std::int32_t frame);

}  // namespace animsnap
