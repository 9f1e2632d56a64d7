// Conversion time per megapixel (in-process, trace to a null sink) and the peak resident memory of a
// zarpconv process, on the sample pictures and on a generated 2400 × 1600 photo.
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <cstddef>
#include <cstdio>  // jpeglib.h needs size_t and FILE first

#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "converter/conversion_pipeline.h"
#include "imaging/picture.h"

namespace {

namespace fs = std::filesystem;

// 2400 × 1600 is 3.84 megapixels, or 11,520,000 bytes as the RGB buffer that makePhotoJpeg fills.
constexpr int PHOTO_WIDTH = 2400;
constexpr int PHOTO_HEIGHT = 1600;

// Drops console output, so that terminal writes are not part of the measured conversion time.
class QuietConsole final : public zarp::ConsoleOutput {
public:
    void write(std::string_view) override {}
    void flush() override {}
};

// A file that cannot be opened gives an empty vector rather than an error, so the caller sees it
// only when the bytes are used.
std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A photo-like JPEG: smooth colour fields with sensor-like noise, quality 85.
std::vector<std::uint8_t> makePhotoJpeg(int width, int height) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    // The fixed seed makes repeated runs of the same build compress the same picture, which keeps
    // their timings comparable.
    std::mt19937 random(12345);
    std::normal_distribution<double> noise(0.0, 6.0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
            const double base[3] = {120 + 90 * std::sin(6.0 * u + 2.0 * v), 110 + 70 * std::cos(4.0 * v - 3.0 * u),
                                    100 + 80 * std::sin(9.0 * u * v + 1.0)};
            // Noise is drawn separately for each channel. The base stays within 20 to 210, but
            // noise has no bound, and converting a double outside 0 to 255 to a byte is undefined,
            // so the clamp has to come before the cast. At the top left pixel the base is 120, 180
            // and about 167.
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
                    static_cast<std::uint8_t>(std::clamp(base[c] + noise(random), 0.0, 255.0));
        }
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    // The error manager has to be in place before jpeg_create_compress, which already reports its
    // failures through it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0, libjpeg allocates the output itself and enlarges it as
    // needed; the caller then owns it.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so the input format is set first; the quality follows
    // because the defaults would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &rgb[static_cast<std::size_t>(cinfo.next_scanline) * width * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The buffer pointer and size are final only after jpeg_finish_compress. Destroying the
    // compressor does not release this buffer, hence the separate free.
    std::vector<std::uint8_t> jpeg(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return jpeg;
}

// Built on first use and then shared by the time and memory benchmarks. As nothing asks for it
// before main starts the spawner, the spawner's process does not carry the picture.
const std::vector<std::uint8_t>& photo() {
    static const std::vector<std::uint8_t> bytes = makePhotoJpeg(PHOTO_WIDTH, PHOTO_HEIGHT);
    return bytes;
}

// Pixels of frame 0 times the frame count: the work one conversion does.
double convertedPixels(const std::vector<std::uint8_t>& bytes) {
    zarp::imaging::Picture picture;
    if (picture.decodeFromMemory(bytes) != zarp::imaging::DecodeResult::Ok) return 0;
    // A picture that reports no frames still counts as one. For example, 100 × 50 pixels with 4
    // frames give 20,000.
    return static_cast<double>(picture.width()) * picture.height() * std::max(picture.frameCount(), 1);
}

void convertRepeatedly(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    QuietConsole console;
    zarp::NullTraceSink nowhere;
    zarp::TokenTrace trace(nowhere);
    zarp::ConversionContext context(console, &trace);
    for (auto _ : state) {
        auto container = zarp::convertImageData(context, bytes, false, "bench", "bench", "no-such-folder/bench.png");
        if (!container) state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(container);
    }
    // Decoding again just to count pixels happens after the timed loop, so it does not add to the
    // result.
    const double pixels = convertedPixels(bytes);
    state.counters["megapixels"] = pixels / 1e6;
    // Wall seconds per megapixel, shown as an inverted rate.
    state.counters["s_per_MP"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate |
                                                                      benchmark::Counter::kInvert);
}

void BM_ConvertSample(benchmark::State& state, const std::string& name) {
    convertRepeatedly(state, readFile(fs::path(ZARP_SAMPLES_DIR) / name));
}

void BM_ConvertLargePhoto(benchmark::State& state) { convertRepeatedly(state, photo()); }

// A child's peak resident size counts the memory of the process it was forked from, which exec
// hands on. So zarpconv is started by a spawner forked at start-up, before the benchmarks grow.
class Spawner {
public:
    // Forks the helper process and keeps one pipe end for each direction. If a pipe or the fork
    // fails, requests_ stays -1 and peakResidentBytes reports failure.
    void start() {
        int requests[2], replies[2];
        if (pipe(requests) != 0 || pipe(replies) != 0) return;
        const pid_t child = fork();
        if (child < 0) return;
        if (child == 0) {
            // The child must drop its own copy of the write end, or it would never see end of file
            // when the benchmark process exits, and serve would wait forever.
            close(requests[1]);
            close(replies[0]);
            serve(requests[0], replies[1]);
            // Leaves without running the exit handlers and static destructors copied from the
            // parent.
            _exit(0);
        }
        close(requests[0]);
        close(replies[1]);
        requests_ = requests[1];
        replies_ = replies[0];
    }

    // Peak resident bytes of zarpconv converting `input` to `output`, or -1 when it failed.
    long peakResidentBytes(const fs::path& input, const fs::path& output) const {
        if (requests_ < 0) return -1;
        // Each request is two lines, input then output, so neither path may contain a newline. One
        // reply follows each request, so replies need no label.
        const std::string request = input.string() + '\n' + output.string() + '\n';
        if (write(requests_, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return -1;
        long peak = -1;
        if (read(replies_, &peak, sizeof peak) != static_cast<ssize_t>(sizeof peak)) return -1;
        return peak;
    }

private:
    static bool readLine(int fd, std::string& line) {
        line.clear();
        char c;
        // Reads one byte at a time so that nothing beyond the newline is consumed; the rest
        // belongs to the next line.
        while (read(fd, &c, 1) == 1) {
            if (c == '\n') return true;
            line.push_back(c);
        }
        return false;
    }

    static void serve(int requests, int replies) {
        std::string input, output;
        while (readLine(requests, input) && readLine(requests, output)) {
            long peak = -1;
            const pid_t child = fork();
            if (child == 0) {
                // Only standard output is silenced; messages on standard error still reach the
                // terminal.
                const int quiet = open("/dev/null", O_WRONLY);
                if (quiet >= 0) dup2(quiet, 1);
                execl(ZARPCONV_PATH, ZARPCONV_PATH, "-i", input.c_str(), "-o", output.c_str(),
                      static_cast<char*>(nullptr));
                // Reached only when exec fails. The non-zero status makes the parent reply -1.
                _exit(127);
            }
            int status = 0;
            rusage usage{};
            // wait4 gives the usage of this one child, so earlier conversions do not raise the
            // figure. Linux reports ru_maxrss in KiB, hence the factor 1024.
            if (child > 0 && wait4(child, &status, 0, &usage) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
                peak = usage.ru_maxrss * 1024L;
            if (write(replies, &peak, sizeof peak) != static_cast<ssize_t>(sizeof peak)) return;
        }
    }

    int requests_ = -1;
    int replies_ = -1;
};

Spawner spawner;

// A still picture should stay within its file size + 48 bytes per pixel + 4 MiB.
void measurePeakMemory(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    // The process id keeps simultaneous benchmark runs out of each other's folders.
    const fs::path folder = fs::temp_directory_path() / ("zarpconv-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path input = folder / "input.jpg";
    // The temporary stream is closed at the end of this statement, so the whole file is written
    // before zarpconv opens it.
    std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
    long peak = 0;
    for (auto _ : state) peak = spawner.peakResidentBytes(input, folder / "output.zrp");
    // Comes before the failure check so that the folder is removed in either case.
    fs::remove_all(folder);
    if (peak < 0) {
        state.SkipWithError("zarpconv failed");
        return;
    }
    const double pixels = convertedPixels(bytes);
    // For the large photo this is 184,320,000 + 4,194,304 bytes, about 179.8 MiB, plus the JPEG's
    // own size.
    const double budget = static_cast<double>(bytes.size()) + 48.0 * pixels + 4.0 * 1024 * 1024;
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["budget_MiB"] = budget / (1024.0 * 1024.0);
    state.counters["bytes_per_pixel"] = static_cast<double>(peak) / pixels;
    state.counters["within_budget"] = peak <= budget ? 1 : 0;
}

void BM_PeakMemoryLargePhoto(benchmark::State& state) { measurePeakMemory(state, photo()); }

void BM_PeakMemorySamplePhoto(benchmark::State& state) {
    measurePeakMemory(state, readFile(fs::path(ZARP_SAMPLES_DIR) / "colorbox_ohoopee1.jpg"));
}

// Initialising this constant registers the benchmarks before main runs. The lambda copies the name
// pointer because the loop variable is gone when the benchmark is called. The memory benchmarks
// run one iteration, as each starts a whole process and keeps only the last peak.
const bool registered = [] {
    for (const char* name : {"rgb_gradient.png", "rgba_gradient.png", "animated_transparent.gif", "colorbox_ohoopee1.jpg",
                             "wx_image.bmp", "rings.wbmp"})
        benchmark::RegisterBenchmark((std::string("BM_ConvertSample/") + name).c_str(),
                                     [name](benchmark::State& state) { BM_ConvertSample(state, name); })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ConvertLargePhoto", BM_ConvertLargePhoto)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PeakMemoryLargePhoto", BM_PeakMemoryLargePhoto)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PeakMemorySamplePhoto", BM_PeakMemorySamplePhoto)->Iterations(1)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

int main(int argc, char** argv) {
    // Has to stay first: whatever this process allocates before the fork would count towards the
    // peak of each zarpconv.
    spawner.start();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
