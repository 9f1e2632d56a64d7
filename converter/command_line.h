// Parsing of zarpconv's arguments into the options of one run.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zarp {

struct ConversionOptions {
    std::optional<std::string> inputPath;   // -i
    std::optional<std::string> outputPath;  // -o
    std::optional<std::string> folderPath;  // -folder
    bool littleEndian = false;              // -l sets, -b clears; the last one wins
};

enum class RunMode {
    SingleFile,  // -i and -o given
    Folder,      // -folder and -o given (wins over -i)
};

struct ParsedCommandLine {
    bool ok = false;          // false: an unrecognised argument ended the parse
    ConversionOptions options;
};

// Examines the arguments after the program name, left to right. The value of -i, -o and -folder is
// taken unexamined (even "-l"); an option without a following value counts as not given. Any other
// argument makes the parse fail. Pure; trusts nothing about the texts.
ParsedCommandLine parseCommandLine(std::span<const std::string_view> arguments);

// The mode the options select, or none when neither mode has both of its paths.
std::optional<RunMode> selectRunMode(const ConversionOptions& options);

}  // namespace zarp
