/*
 * Walks the arguments once, filling the options as it goes, and then derives the run mode from
 * which paths were set. A repeated path option overwrites the earlier value, and what was parsed
 * before a bad argument stays in the result with ok false.
 */
#include "converter/command_line.h"

namespace zarp {

ParsedCommandLine parseCommandLine(std::span<const std::string_view> arguments) {
    ParsedCommandLine result;
    ConversionOptions& options = result.options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "-l") {
            options.littleEndian = true;
        } else if (argument == "-b") {
            options.littleEndian = false;
        } else if (argument == "-i" || argument == "-o" || argument == "-folder") {
            // A trailing option has no value and leaves its path as it was.
            if (i + 1 >= arguments.size()) break;
            // The increment steps over the value, so the loop does not look at it again: "-i -l"
            // sets the input path to "-l" and leaves littleEndian alone.
            std::string value(arguments[++i]);
            if (argument == "-i")
                options.inputPath = std::move(value);
            else if (argument == "-o")
                options.outputPath = std::move(value);
            else
                options.folderPath = std::move(value);
        } else {
            return result;  // ok stays false
        }
    }
    result.ok = true;
    return result;
}

std::optional<RunMode> selectRunMode(const ConversionOptions& options) {
    if (options.folderPath && options.outputPath) return RunMode::Folder;
    if (options.inputPath && options.outputPath) return RunMode::SingleFile;
    return std::nullopt;
}

}  // namespace zarp
