#include "converter/conversion_pipeline.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>

#include "container/zarp_format.h"
#include "converter/container_builder.h"
#include "converter/pixel_analysis.h"
#include "converter/pixel_encoder.h"
#include "imaging/picture.h"

namespace zarp {
namespace {

constexpr std::uint32_t PREVIEW_MARK = 0xFF00FF;   // magenta at preview pixel (0, 0)
constexpr std::uint32_t MISSING_FRAME = 0x00FFFF;  // cyan for a frame that no longer decodes
constexpr std::uint32_t ANIM_LOOP_COUNT = 1;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole file, or nothing when it cannot be opened or is a directory. A read error leaves the
// bytes read so far, which the decoder then refuses.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    struct stat status {};
    if (fstat(fileno(file.get()), &status) != 0 || S_ISDIR(status.st_mode)) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    if (S_ISREG(status.st_mode) && status.st_size > 0) bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::uint8_t chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    return bytes;
}

bool folderOfPathExists(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string_view::npos ? std::string(".") : std::string(path.substr(0, slash));
    struct stat status {};
    return stat(folder.empty() ? "/" : folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The before/after comparison picture: every frame as decoded and as encoded, in bands of h + 3 rows.
class PreviewImage {
public:
    // Builds nothing when the picture would exceed the imaging layer's limits or int coordinates.
    PreviewImage(int width, int height, int frameCount) : width_(width), height_(height) {
        const long long rows = 2LL * frameCount * (height + 3LL) - 1;
        if (rows > INT_MAX || width > INT_MAX - 2) return;
        if (!picture_.create(width + 2, static_cast<int>(rows))) return;
        picture_.createAlphaChannel();
        picture_.setPixelRgb(0, 0, PREVIEW_MARK);
        built_ = true;
    }

    bool built() const { return built_; }

    // Band 2·i is frame i before encoding, band 2·i + 1 after; the frame's top row lands lowest.
    void copyBand(const imaging::Picture& frame, int band) {
        if (!built_) return;
        const int baseRow = band * (height_ + 3) + 1;
        // Later frames are bounded by frame 0's size and by their own.
        const int rows = std::min(height_, frame.height());
        const int columns = std::min(width_, frame.width());
        for (int r = 0; r < rows; ++r) {
            const int y = frame.height() - 1 - r;
            for (int x = 0; x < columns; ++x) picture_.setPixel(x + 1, baseRow + r, frame.pixelWithAlpha(x, y), true);
        }
    }

    void save(std::string_view path) const {
        if (built_) (void)picture_.savePng(std::string(path));
    }

private:
    imaging::Picture picture_;
    int width_;
    int height_;
    bool built_ = false;
};

void paintFrame(imaging::Picture& picture, std::uint32_t rgb) {
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixelRgb(x, y, rgb);
}

std::string encodeFailureNote(const EncodedFrame& frame) {
    switch (frame.status) {
        case EncodeStatus::RowTooWide: return " Row too wide (" + std::to_string(frame.rowBytes) + " bytes)\n";
        case EncodeStatus::TooLarge: return " Too large\n";
        case EncodeStatus::StreamFailed:
        case EncodeStatus::Ok: break;
    }
    return " Not Converted\n";
}

// The conversion proper; may throw std::bad_alloc, which the caller turns into a note.
std::optional<std::vector<std::uint8_t>> convert(ConversionContext& context, std::span<const std::uint8_t> input,
                                                 bool littleEndian, std::string_view sourcePath,
                                                 std::string_view name, std::string_view previewPath,
                                                 bool& leadInPrinted) {
    ConsoleOutput& console = context.console;
    if (context.reportFile) *context.reportFile << formatLeadingReportCell(sourcePath);
    // Ends the line of a conversion that yields nothing; the report row ends as for invalid input.
    const auto refuse = [&](const std::string& note) {
        if (context.reportFile) *context.reportFile << "\n";
        console.write(note);
        return std::nullopt;
    };

    imaging::Picture picture;
    picture.setMaxPixels(context.maxPixels);
    const bool decoded = picture.decodeFromMemory(input) == imaging::DecodeResult::Ok && picture.isValid();
    console.write(formatNameLeadIn(name));
    leadInPrinted = true;
    if (!decoded) return refuse(formatNotValidNote(sourcePath));

    const int width = picture.width();
    const int height = picture.height();
    ChunkList list(width, height);

    std::vector<std::uint8_t> nameBytes(name.begin(), name.end());
    nameBytes.push_back(0);
    appendChunk(list, ChunkRecord(CHUNK_NAME, nameBytes, true));

    const bool hasTransparency = classifyTransparency(picture);
    const int frameCount = std::max(picture.frameCount(), 1);
    if (frameCount > MAX_FRAMES) return refuse(" Too many frames (" + std::to_string(frameCount) + ")\n");

    // The ANIM record refers to this table; it lives until the list has been serialised.
    std::vector<std::uint8_t> animTable;
    if (frameCount > 1) {
        animTable.resize(8 + 8 * static_cast<std::size_t>(frameCount));
        writeU32(animTable.data(), static_cast<std::uint32_t>(frameCount), false);
        writeU32(animTable.data() + 4, ANIM_LOOP_COUNT, false);
        appendChunk(list, ChunkRecord(CHUNK_ANIM, animTable, false));
    }

    // Without its folder the preview could not be saved, so it is not built at all.
    std::optional<PreviewImage> preview;
    if (folderOfPathExists(previewPath)) preview.emplace(width, height, frameCount);

    std::string_view formatLabel;
    for (int i = 0; i < frameCount; ++i) {
        if (preview) preview->copyBand(picture, 2 * i);
        EncodedFrame frame = encodeFrame(picture, hasTransparency, littleEndian, context.trace,
                                         context.packedFrames != nullptr);
        if (frame.status != EncodeStatus::Ok) return refuse(encodeFailureNote(frame));
        formatLabel = formatInfo(frame.format).label;
        if (context.packedFrames) context.packedFrames->push_back(std::move(frame.packedPixels));
        if (!appendChunk(list, std::move(*frame.record)))
            return refuse(" Too many frames (" + std::to_string(frameCount) + ")\n");
        if (preview) preview->copyBand(picture, 2 * i + 1);

        if (frameCount > 1) {
            const int delay = std::max(picture.frameDelay(), MIN_FRAME_DELAY);
            std::uint8_t* pair = animTable.data() + 8 + 8 * static_cast<std::size_t>(i);
            writeU32(pair, static_cast<std::uint32_t>(i), false);
            writeU32(pair + 4, static_cast<std::uint32_t>(2 * delay), false);
            // The decode after the last frame could only fail and paint a picture nobody uses.
            if (i + 1 < frameCount) {
                picture.selectFrame(i + 1);
                if (picture.decodeFromMemory(input) != imaging::DecodeResult::Ok || !picture.isValid())
                    paintFrame(picture, MISSING_FRAME);
            }
        }
    }

    if (preview) preview->save(previewPath);
    preview.reset();

    // The container is complete before its line is printed, so a failed allocation here leaves no
    // statistics behind.
    std::vector<std::uint8_t> container(serialisedSize(list));
    if (!serialise(list, container)) return refuse(" Not Converted\n");
    releaseChunks(list);

    ConversionFigures figures;
    figures.sourcePath = sourcePath;
    figures.inputLength = static_cast<std::int64_t>(input.size());
    figures.containerLength = static_cast<std::int64_t>(container.size());
    figures.width = width;
    figures.height = height;
    figures.frameCount = frameCount;
    figures.littleEndian = littleEndian;
    figures.formatLabel = formatLabel;
    console.write(recordStatistics(context.totals, figures));
    if (context.reportFile) writeReportCells(*context.reportFile, figures, picture, input);
    return container;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> convertImageData(ConversionContext& context,
                                                          std::span<const std::uint8_t> input, bool littleEndian,
                                                          std::string_view sourcePath, std::string_view name,
                                                          std::string_view previewPath) {
    bool leadInPrinted = false;
    try {
        return convert(context, input, littleEndian, sourcePath, name, previewPath, leadInPrinted);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Whatever trace the failed frame left goes out before the note that ends its line.
    if (context.trace) context.trace->flush();
    if (context.reportFile) *context.reportFile << "\n";
    if (!leadInPrinted) context.console.write(formatNameLeadIn(name));
    context.console.write(" Out of memory\n");
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> convertImageFile(ConversionContext& context, const std::string& inputPath,
                                                          bool littleEndian) {
    std::optional<std::vector<std::uint8_t>> input;
    try {
        input = readWholeFile(inputPath);
    } catch (const std::bad_alloc&) {
        context.console.write(formatNameLeadIn(inputPath) + " Out of memory\n");
        return std::nullopt;
    }
    if (!input) return std::nullopt;
    const std::string previewPath = "zarp/" + inputPath + ".png";
    return convertImageData(context, *input, littleEndian, inputPath, inputPath, previewPath);
}

}  // namespace zarp
