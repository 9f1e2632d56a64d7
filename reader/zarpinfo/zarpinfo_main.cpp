// zarpinfo: shows what a ZARP container holds, checks that it decodes, and exports its frames.
// Exit status: 0 done; 1 --check or --png found a frame that does not decode; 2 bad command line;
// 3 the file cannot be read; 4 the file is not a ZARP container; 5 a PNG cannot be written.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "reader/frame_inspection.h"
#include "reader/whole_file.h"
#include "reader/zarpinfo/container_summary.h"
#include "reader/zarpinfo/png_frames.h"
#include "reader/zarpinfo/summary_report.h"

namespace {

// The numbers are also written out in USAGE, so the two must change together. The enum is unscoped
// so that its values can be returned as int.
enum ExitStatus : int {
    EXIT_OK = 0,
    EXIT_BAD_FRAME = 1,
    EXIT_USAGE = 2,
    EXIT_UNREADABLE = 3,
    EXIT_NOT_CONTAINER = 4,
    EXIT_PNG_FAILED = 5,
};

constexpr std::string_view USAGE =
    "Usage: zarpinfo [--json] [--check] [--png DIR] FILE.zrp\n"
    "Shows a ZARP container's size, frame count, loop count, frame times and, per frame, the pixel\n"
    "format, byte order, block count, compressed size and compression ratio.\n"
    "\n"
    "  --json      print the same as JSON\n"
    "  --check     decode every block of every frame; report the first fault\n"
    "  --png DIR   write every frame as DIR/frame-NNNN.png (DIR is created when missing)\n"
    "  --help      show this text\n"
    "\n"
    "Exit status: 0 done, 1 a frame does not decode (--check, --png), 2 bad command line,\n"
    "3 file cannot be read, 4 not a ZARP container, 5 a PNG cannot be written.\n";

// Holds its own copies of the texts. An absent pngFolder means no export, and file may be unset
// when help is true, so main looks at help first.
struct Options {
    bool json = false;
    bool check = false;
    bool help = false;
    std::optional<std::string> pngFolder;
    std::string file;
};

// Options and the file may come in any order, and a repeated --png replaces the earlier folder. On
// a bad command line it prints the specific complaint and returns nothing; main adds the usage
// text.
std::optional<Options> parse(const std::vector<std::string_view>& args) {
    Options options;
    bool haveFile = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--check") {
            options.check = true;
        } else if (arg == "--png") {
            if (i + 1 >= args.size()) {
                std::cerr << "zarpinfo: --png needs a folder\n";
                return std::nullopt;
            }
            // Steps over the folder so that the loop does not take it for the file. The word is
            // used as it stands, even with a leading dash.
            options.pngFolder = std::string(args[++i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            // Only words of two or more characters get here; a lone dash counts as a file name.
            std::cerr << "zarpinfo: unknown option " << arg << "\n";
            return std::nullopt;
        } else if (haveFile) {
            std::cerr << "zarpinfo: one file at a time (" << options.file << ", " << arg << ")\n";
            return std::nullopt;
        } else {
            options.file = std::string(arg);
            haveFile = true;
        }
    }
    if (!haveFile && !options.help) {
        std::cerr << "zarpinfo: no file given\n";
        return std::nullopt;
    }
    return options;
}

// Pads to at least four digits, so names sort in frame order up to 9999: 7 gives frame-0007.png,
// 12345 gives frame-12345.png. Even a 20-digit index fits the 32 bytes with its closing zero.
std::string frameFileName(std::size_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04zu.png", index);
    return name;
}

// Every frame the animation table declares and every frame chunk must decode completely.
int checkFrames(std::span<const std::uint8_t> bytes, const zarpinfo::ContainerSummary& summary, std::string_view path) {
    // The count is compared before anything is decoded, in 64 bits so that neither side changes
    // value. A file that declares 3 frames and holds 2 fails here even if both decode.
    if (summary.declaredFrames < 0 || static_cast<std::int64_t>(summary.frameChunks) != summary.declaredFrames) {
        std::cerr << "zarpinfo: " << path << ": "
                  << (summary.loopCount
                          ? "the animation table declares " + std::to_string(summary.declaredFrames) + " frames"
                          : std::string("a still picture needs 1 frame"))
                  << ", the file holds " << summary.frameChunks << "\n";
        return EXIT_BAD_FRAME;
    }
    // Reached with zero chunks only when the table declares zero as well, which the test above
    // lets through.
    if (summary.frameChunks == 0) {
        std::cerr << "zarpinfo: " << path << ": no frames\n";
        return EXIT_BAD_FRAME;
    }
    for (std::uint32_t i = 0; i < summary.frameChunks; ++i) {
        // The empty last argument asks for a check without pixel output; writeFrames passes a
        // buffer in the same place. The first fault ends the loop.
        const zarp::FrameCheck check = zarp::decodeFrameStrict(bytes, static_cast<std::int32_t>(i), {});
        if (check.fault != zarp::FrameFault::None) {
            std::cerr << "zarpinfo: " << path << ": frame " << i << ", block " << check.block << ": "
                      << zarp::describeFault(check.fault) << "\n";
            return EXIT_BAD_FRAME;
        }
    }
    return EXIT_OK;
}

// Goes by the frame chunks found and does not compare them with the declared count, as checkFrames
// does. It stops at the first failure, and pictures already written stay in the folder.
int writeFrames(std::span<const std::uint8_t> bytes, const zarpinfo::ContainerSummary& summary, std::string_view path,
                const std::filesystem::path& folder) {
    // The error code is what gets tested, because create_directories also returns false when the
    // folder already exists.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::cerr << "zarpinfo: cannot create " << folder.string() << ": " << error.message() << "\n";
        return EXIT_PNG_FAILED;
    }
    for (std::uint32_t i = 0; i < summary.frameChunks; ++i) {
        const auto index = static_cast<std::int32_t>(i);
        // Checking first keeps a forged header from sizing the pixel buffer beyond the stream.
        zarp::FrameCheck check = zarp::decodeFrameStrict(bytes, index, {});
        // Starts empty for each frame and is sized only once the check has passed; the second
        // decode then fills it.
        std::vector<std::uint32_t> pixels;
        if (check.fault == zarp::FrameFault::None) {
            pixels.resize(static_cast<std::size_t>(summary.width) * static_cast<std::size_t>(summary.height));
            check = zarp::decodeFrameStrict(bytes, index, pixels);
        }
        if (check.fault != zarp::FrameFault::None) {
            std::cerr << "zarpinfo: " << path << ": frame " << i << ", block " << check.block << ": "
                      << zarp::describeFault(check.fault) << "\n";
            return EXIT_BAD_FRAME;
        }
        const std::filesystem::path target = folder / frameFileName(i);
        // writePng reports failure as text, so an empty string means the picture was written.
        const std::string failure = zarpinfo::writePng(target, pixels, static_cast<std::uint32_t>(summary.width),
                                                       static_cast<std::uint32_t>(summary.height));
        if (!failure.empty()) {
            std::cerr << "zarpinfo: cannot write " << target.string() << ": " << failure << "\n";
            return EXIT_PNG_FAILED;
        }
    }
    return EXIT_OK;
}

}  // namespace

int main(int argc, char** argv) {
    // The views point into argv, which lasts as long as main.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const auto options = parse(args);
    if (!options) {
        // After a mistake the usage goes to the error stream, so that standard output stays empty;
        // with --help it is the requested output and goes there.
        std::cerr << USAGE;
        return EXIT_USAGE;
    }
    if (options->help) {
        std::cout << USAGE;
        return EXIT_OK;
    }
    const std::string& path = options->file;
    std::error_code error;
    // This test and the next serve to give clearer messages, as readWholeFile refuses a missing
    // file and a folder too. The overloads with an error code are used because they do not throw.
    if (!std::filesystem::exists(path, error)) {
        std::cerr << "zarpinfo: " << path << ": no such file\n";
        return EXIT_UNREADABLE;
    }
    if (std::filesystem::is_directory(path, error)) {
        std::cerr << "zarpinfo: " << path << ": is a folder\n";
        return EXIT_UNREADABLE;
    }
    // Owns the bytes that the later calls see through spans, so it has to stay alive until main
    // returns.
    const auto file = zarp::readWholeFile(path.c_str());
    if (!file) {
        std::cerr << "zarpinfo: " << path << ": cannot be read\n";
        return EXIT_UNREADABLE;
    }
    const auto summary = zarpinfo::summarise(file->bytes());
    if (!summary) {
        std::cerr << "zarpinfo: " << path << ": not a ZARP container (it does not start with ZRPM0001)\n";
        return EXIT_NOT_CONTAINER;
    }

    // The report comes before any decoding, so it is printed even when a frame then proves faulty.
    if (options->json)
        zarpinfo::writeJson(std::cout, path, *summary);
    else
        zarpinfo::writeText(std::cout, path, *summary);
    // Flushed so that the report precedes later messages on the error stream when both go to one
    // terminal.
    std::cout.flush();

    if (options->check) {
        const int status = checkFrames(file->bytes(), *summary, path);
        // With both --check and --png, a failed check ends the run before any picture is written.
        if (status != EXIT_OK) return status;
        // Left out with --json, so that standard output holds nothing but the JSON text.
        if (!options->json) std::cout << "check: every frame decodes completely\n";
    }
    if (options->pngFolder) return writeFrames(file->bytes(), *summary, path, *options->pngFolder);
    return EXIT_OK;
}
