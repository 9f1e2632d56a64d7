// The run of zarpconv: one picture file or every file of a folder, each written as a container.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "converter/command_line.h"
#include "converter/console_output.h"

namespace zarp {

inline constexpr int EXIT_STATUS_OK = 0;
inline constexpr int EXIT_STATUS_FAILED = -1;  // the process exits with 255

// Converts one input path into container bytes, or nothing when the input cannot be read or decoded.
using ConvertFileFunction =
    std::function<std::optional<std::vector<std::uint8_t>>(const std::string& inputPath, bool littleEndian)>;

// Runs the selected mode and returns the exit status. Prints only "Cannot open output file %s\n";
// all other console lines come from `convert`. Folder entries are visited in file-system order,
// directories skipped; output paths are the output folder + "/" + the entry name (never created).
int runConversions(const ConversionOptions& options, RunMode mode, const ConvertFileFunction& convert,
                   ConsoleOutput& console);

// Parses the arguments after the program name and runs; an unrecognised argument or an incomplete
// mode ends with EXIT_STATUS_FAILED before anything is converted or printed.
int runZarpconv(std::span<const std::string_view> arguments, const ConvertFileFunction& convert,
                ConsoleOutput& console);

}  // namespace zarp
