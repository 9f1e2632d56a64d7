// Writes the benchmark pictures as PNG and as ZARP containers, for the Java-side comparison: the
// 1024x768 one in the three pixel formats, the 4096x2304 one in the two 16-bit formats:
// write_bench_files <folder>.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "picture_fixture.h"

namespace {

bool writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_bench_files <folder>\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder);
    const auto picture = zarp::bench::makePhotoLikePicture(1024, 768);
    bool ok = writeFile(folder / "picture.png", zarp::bench::encodePng(picture));
    ok = writeFile(folder / "picture-565.zrp", zarp::bench::encodeContainer(picture, "565 ")) && ok;
    ok = writeFile(folder / "picture-55X5.zrp", zarp::bench::encodeContainer(picture, "55X5")) && ok;
    ok = writeFile(folder / "picture-ARGB.zrp", zarp::bench::encodeContainer(picture, "ARGB")) && ok;
    // A large frame: 16-bit formats only, as an "ARGB" row is limited to 2048 pixels.
    const auto large = zarp::bench::makePhotoLikePicture(4096, 2304);
    ok = writeFile(folder / "large.png", zarp::bench::encodePng(large)) && ok;
    ok = writeFile(folder / "large-565.zrp", zarp::bench::encodeContainer(large, "565 ")) && ok;
    ok = writeFile(folder / "large-55X5.zrp", zarp::bench::encodeContainer(large, "55X5")) && ok;
    return ok ? 0 : 1;
}
