/*
 * Carries out one run from the movie file to the finished pictures: read, prepare the trace,
 * create the host, load, then step and write in a single loop. One pixel buffer serves all the
 * pictures. Failures to read, start, load or write end the run with a message, and pictures
 * written before that stay on disk; an error code from the player is only reported.
 */
#include "animhost/animsnap/snapshot_run.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "animhost/animsnap/png_picture_writer.h"
#include "animhost/core/host_lifecycle.h"

namespace animsnap {

using namespace zarp::animhost;
namespace {

// Far above any movie the player accepts; keeps a wrong path (a disk image, say) out of memory.
constexpr std::uintmax_t MAX_MOVIE_FILE_BYTES = 256u << 20;

// The size is checked before anything is read, so an oversized file costs no memory. An empty file
// is no failure here: it gives an empty vector, which is left for loadMovie to judge.
std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path) {
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > MAX_MOVIE_FILE_BYTES) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return bytes;
}

// The player appends to the file its trace variable names (player/trace_log.h); an existing file is
// emptied first so that it holds this run's lines only.
bool prepareTraceFile(const std::string& path, std::ostream& errors) {
    // Opening with trunc is enough to empty or create the file, and it also proves that the path
    // can be written before the movie is played.
    std::ofstream emptied(path, std::ios::binary | std::ios::trunc);
    if (!emptied) {
        errors << "animsnap: cannot write the trace file " << path << "\n";
        return false;
    }
    // The last argument, 1, replaces a value inherited from the shell.
    if (setenv("ZARP_PLAYER_TRACE", path.c_str(), 1) != 0) {
        errors << "animsnap: cannot hand the trace file " << path << " to the player\n";
        return false;
    }
    return true;
}

}  // namespace

bool runSnapshot(const SnapOptions& options, std::ostream& report, std::ostream& errors) {
    // Declared before the host, so the movie's bytes outlive it.
    auto movie = readFile(options.moviePath);
    if (!movie) {
        errors << "animsnap: cannot read " << options.moviePath << " (missing, not a file, or over "
               << (MAX_MOVIE_FILE_BYTES >> 20) << " MB)\n";
        return false;
    }
    if (!options.tracePath.empty() && !prepareTraceFile(options.tracePath, errors)) return false;
    HostPointer host = createHost(options.width, options.height, options.memoryKB);
    if (!host) {
        errors << "animsnap: the player could not be started (" << PLAYER_LIBRARY_NAME
               << " not found, or the frame size or memory refused)\n";
        return false;
    }
    // An absolute name, so the movie's relative URLs resolve beside it.
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(options.moviePath, ignored);
    // absolute gives an empty path when it fails; the name as typed is used then.
    if (!loadMovie(*host, *movie, absolute.empty() ? options.moviePath.c_str() : absolute.c_str())) {
        errors << "animsnap: the player did not accept " << options.moviePath << " as a movie\n";
        return false;
    }
    std::int32_t frames = frameCount(*host);
    std::int32_t lastFrame = options.throughLastFrame ? frames : options.lastFrame;
    // Without this check, --frames all on a movie without frames would skip the loop and report
    // success with no picture written.
    if (frames < 1) {
        errors << "animsnap: " << options.moviePath << " has no frames\n";
        return false;
    }
    // Widening both factors first keeps the product from being computed in 32 bits.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(options.width) *
                                      static_cast<std::size_t>(options.height));
    // Playing starts at step 1 even when the first chosen frame is later, because a frame is
    // defined by the steps before it. With --frames 3-5 the host makes five steps and pictures
    // follow the third, fourth and fifth.
    for (std::int32_t frame = 1; frame <= lastFrame; ++frame) {
        stepHost(*host);
        if (std::int16_t code = errorCode(*host); code != 0) {
            errors << "animsnap: the player reported error " << code << " at frame " << frame << "\n";
        }
        if (frame < options.firstFrame) continue;
        if (!copyPixels(*host, pixels)) {
            errors << "animsnap: no frame buffer to read at frame " << frame << "\n";
            return false;
        }
        std::filesystem::path picture = options.numberedFiles ? frameFileName(options.outputPath, frame)
                                                              : std::filesystem::path(options.outputPath);
        PngWriteResult written = writePng(picture, options.width, options.height, pixels);
        if (!written.ok) {
            errors << "animsnap: cannot write " << picture.string() << ": " << written.error << "\n";
            return false;
        }
        report << picture.string() << ": frame " << frame;
        // For a movie of 10 frames, step 10 reads "frame 10 of 10" and step 12 reads "frame 12
        // (past the movie's 10)".
        if (frame <= frames) {
            report << " of " << frames;
        } else {
            report << " (past the movie's " << frames << ")";
        }
        report << ", " << options.width << "x" << options.height << "\n";
    }
    return true;
}

}  // namespace animsnap
