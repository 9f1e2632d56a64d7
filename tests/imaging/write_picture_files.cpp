// Writes the project's own picture files: the sample pictures the main job converts and the
// imaging and converter fuzz seeds that stand for whole-file cases. Run by hand (target
// picture_files) when a case changes; the files are committed.
//
//   write_picture_files SAMPLES_FOLDER IMAGING_SEEDS_FOLDER CONVERTER_SEEDS_FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "picture_cases.h"

namespace {

namespace fs = std::filesystem;
using zarp::imaging::testing::Bytes;

// Replaces any earlier file of that name, so a shorter picture leaves no old tail behind. The
// folder must already exist, because an output stream does not create directories. A failed open,
// write or close leaves the stream in a failed state, so the one check further down catches all
// three.
bool write(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing here flushes the buffered bytes before the check. Left to the destructor, an error
    // such as a full disk would go unreported and the function would return true.
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
        return false;
    }
    std::printf("%s (%zu bytes)\n", path.string().c_str(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    namespace t = zarp::imaging::testing;
    // Four arguments are the program name and three folders. A wrong count exits with 2, a failed
    // write with 1.
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SAMPLES_FOLDER IMAGING_SEEDS_FOLDER CONVERTER_SEEDS_FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path samples = argv[1], imagingSeeds = argv[2], converterSeeds = argv[3];
    const struct {
        // Refers to one of the three paths declared above, which therefore have to outlive the
        // table.
        const fs::path& folder;
        const char* name;
        Bytes bytes;
    } files[] = {
        {samples, "rgb_gradient.png", t::rgbPng()},
        {samples, "rgba_gradient.png", t::rgbaPng()},
        {samples, "animated_transparent.gif", t::animatedTransparentGif()},
        {samples, "rings.wbmp", t::ringsWbmp(100, 100, 0)},

        {imagingSeeds, "rgb.png", t::rgbPng()},
        {imagingSeeds, "rgba.png", t::rgbaPng()},
        {imagingSeeds, "palette.png", t::palettePng()},
        {imagingSeeds, "palette_key.png", t::paletteKeyPng()},
        {imagingSeeds, "line_ends_damaged.png", t::lineEndDamagedPng()},
        {imagingSeeds, "grey_palette4.bmp", t::greyPalette4Bmp()},
        {imagingSeeds, "bitfields32.bmp", t::bitfields32Bmp()},
        {imagingSeeds, "rle4.bmp", t::rle4Bmp(false)},
        {imagingSeeds, "rle4_damaged.bmp", t::rle4Bmp(true)},
        {imagingSeeds, "baseline.jpg", t::baselineJpeg()},
        {imagingSeeds, "progressive_grey.jpg", t::progressiveGreyJpeg()},
        {imagingSeeds, "animated_transparent.gif", t::animatedTransparentGif()},
        {imagingSeeds, "keep_disposal.gif", t::keepDisposalGif()},
        {imagingSeeds, "transparent_still.gif", t::transparentStillGif()},
        {imagingSeeds, "code_size_11.gif", t::codeSize11Gif(t::WhenTableFull::Never)},
        {imagingSeeds, "rings.wbmp", t::ringsWbmp(100, 100, 0)},
        {imagingSeeds, "rings_trailing_byte.wbmp", t::ringsWbmp(100, 100, 1)},

        {converterSeeds, "rgb.png", t::rgbPng()},
        {converterSeeds, "rgba.png", t::rgbaPng()},
        {converterSeeds, "animated_transparent.gif", t::animatedTransparentGif()},
    };
    bool ok = true;
    // The call to write stands to the left of &&, so each file is attempted even after one has
    // failed. With ok first, short-circuiting would skip the rest after the first error.
    for (const auto& f : files) ok = write(f.folder / f.name, f.bytes) && ok;
    return ok ? 0 : 1;
}
