/*
 * Turns parsed arguments into converted files: runZarpconv parses, picks a mode and hands over to
 * runConversions, which takes the single-file or the folder path. Both paths get the container
 * bytes from the caller's convert function and store them through writeContainer. They dereference
 * the optional paths without a check, which holds because selectRunMode returns a mode only when
 * both of its paths are set; a direct caller of runConversions must ensure the same. The console
 * is flushed after either path, whatever its status.
 */
#include "converter/batch_driver.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace zarp {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};
using DirectoryHandle = std::unique_ptr<DIR, DirectoryCloser>;

// Opens the output, writes the container in one call and closes it. A short write is not detected,
// as with any single fwrite; only a failed open is reported.
bool writeContainer(const std::string& outputPath, const std::vector<std::uint8_t>& container,
                    ConsoleOutput& console) {
    FileHandle file(std::fopen(outputPath.c_str(), "wb"));
    if (!file) {
        console.write("Cannot open output file " + outputPath + "\n");
        return false;
    }
    if (!container.empty()) std::fwrite(container.data(), 1, container.size(), file.get());
    return true;
}

// Relies on the type readdir gave where that settles the matter and calls stat only for unknown
// types and symbolic links. As stat follows links, a link to a directory counts as one; a failing
// stat, as for a dangling link, gives false.
bool isDirectory(const std::string& path, unsigned char entryType) {
    if (entryType == DT_DIR) return true;
    if (entryType != DT_UNKNOWN && entryType != DT_LNK) return false;
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int convertSingleFile(const ConversionOptions& options, const ConvertFileFunction& convert,
                      ConsoleOutput& console) {
    const auto container = convert(*options.inputPath, options.littleEndian);
    if (!container) return EXIT_STATUS_FAILED;
    return writeContainer(*options.outputPath, *container, console) ? EXIT_STATUS_OK : EXIT_STATUS_FAILED;
}

int convertFolder(const ConversionOptions& options, const ConvertFileFunction& convert, ConsoleOutput& console) {
    const std::string& folder = *options.folderPath;
    DirectoryHandle directory(opendir(folder.c_str()));
    if (!directory) return EXIT_STATUS_OK;
    while (const dirent* entry = readdir(directory.get())) {
        const std::string name = entry->d_name;
        const std::string inputPath = folder + "/" + name;
        if (isDirectory(inputPath, entry->d_type)) continue;
        const auto container = convert(inputPath, options.littleEndian);
        // An input that yields no container is passed over and the run goes on, whereas an output
        // that cannot be opened ends it, with the files written before left in place.
        if (!container) continue;
        if (!writeContainer(*options.outputPath + "/" + name, *container, console)) return EXIT_STATUS_FAILED;
    }
    return EXIT_STATUS_OK;
}

}  // namespace

int runConversions(const ConversionOptions& options, RunMode mode, const ConvertFileFunction& convert,
                   ConsoleOutput& console) {
    const int status = mode == RunMode::Folder ? convertFolder(options, convert, console)
                                               : convertSingleFile(options, convert, console);
    console.flush();
    return status;
}

int runZarpconv(std::span<const std::string_view> arguments, const ConvertFileFunction& convert,
                ConsoleOutput& console) {
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.ok) return EXIT_STATUS_FAILED;
    const auto mode = selectRunMode(parsed.options);
    if (!mode) return EXIT_STATUS_FAILED;
    return runConversions(parsed.options, *mode, convert, console);
}

}  // namespace zarp
